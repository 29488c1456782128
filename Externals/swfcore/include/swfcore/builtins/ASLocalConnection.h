#pragma once

#include <cstdint>

#include "swfcore/core/String.h"
#include "swfcore/script/ASObject.h"

namespace swfcore {

struct FunctionCall;

// An ActionScript 2 LocalConnection (class id 34). connect(name) puts it in
// its root movie's list of connections under that name, once; send(name,
// method, arguments...) queues a call for the connections of that name in
// every player of the library context, which their root movies deliver at
// their next advance. Objects do not travel between movies: they arrive as
// undefined.
class ASLocalConnection : public ASObject {
public:
    static constexpr int32_t kLocalConnectionId = 34;

    explicit ASLocalConnection(Player* player);

    bool is(int32_t classId) const override { return classId == kLocalConnectionId || ASObject::is(classId); }

    const String& getName() const { return mName; }
    void connect(const FunctionCall& call);
    void send(const FunctionCall& call);

protected:
    ~ASLocalConnection() override = default;

private:
    String mName;
};

ASObject* make_local_connection(Player* player);
// The global LocalConnection: a new connection as the call's result.
void as_local_connection_ctor(const FunctionCall& call);
inline void as_global_localconnection_ctor(const FunctionCall& call)
{
    as_local_connection_ctor(call);
}
void as_local_connection_connect(const FunctionCall& call);
void as_local_connection_send(const FunctionCall& call);

}  // namespace swfcore
