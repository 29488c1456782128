#pragma once

#include "swfcore/core/String.h"
#include "swfcore/script/ASObject.h"

namespace swfcore {

struct FunctionCall;

// flash.net.URLRequest (class id 62): its url, the standard member `url`.
// Writing anything but a string stores the empty text.
class ASURLRequest : public ASObject {
public:
    static constexpr int32_t kURLRequestId = 62;

    explicit ASURLRequest(Player* player) : ASObject(player) {}

    bool is(int32_t classId) const override { return classId == kURLRequestId || ASObject::is(classId); }
    bool getStandardMember(int32_t index, ASValue& result) override;
    bool setStandardMember(int32_t index, const ASValue& value) override;

    const String& getUrl() const { return mUrl; }

private:
    String mUrl;
};

// flash.net.NetConnection and the ActionScript 2 global NetConnection
// (class id 33). The player makes no connections: the member `connect`
// accepts exactly connect(null), the local form, and refuses every other.
class ASNetConnection : public ASObject {
public:
    static constexpr int32_t kNetConnectionId = 33;

    explicit ASNetConnection(Player* player);

    bool is(int32_t classId) const override { return classId == kNetConnectionId || ASObject::is(classId); }
};

ASObject* make_url_request(Player* player);
// url := argument 0 when it is a string value, else the empty text.
void as_url_request_ctor(const FunctionCall& call);
ASObject* make_net_connection(Player* player);
// True exactly for one argument holding null.
void as_net_connection_connect(const FunctionCall& call);
// The ActionScript 2 global: a new connection as the call's result.
void as_global_netconnection(const FunctionCall& call);

// The ActionScript 2 global NetStream: the player plays no video streams,
// so every call logs that and makes nothing.
void as_netstream_ctor(const FunctionCall& call);
inline void as_global_netstream_ctor(const FunctionCall& call)
{
    as_netstream_ctor(call);
}

}  // namespace swfcore
