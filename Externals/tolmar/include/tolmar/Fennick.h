#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "tolmar/BaseServiceManager.h"

namespace tolmar {

class TolmarRequest;

// The REST client of the matchmaker service ("matchmaker"): the rooms of the
// game, under "/rooms/" and the client id, listed by filters, joined at once
// (a room made when none matches) or matched by a named automatcher. Each
// operation is one exchange on the caller's thread; it answers 0 for HTTP
// 200 and 202, else the status or the transport's result, and hands the
// body back as a heap block (C allocator; the caller frees it), or null
// and 0.
class Fennick : public BaseServiceManager {
public:
    static constexpr int32_t kListRoomsCode = 5501;
    static constexpr int32_t kQuickJoinCode = 5502;
    static constexpr int32_t kAutomatchCode = 5503;

    using Filters = std::map<std::string, std::string>;

    // The service's address without its scheme.
    Fennick(const std::string& clientId, const std::string& serviceAddress);
    ~Fennick() override;

    // No token. The query is the filters in name order, each as name "="
    // encoded value with "&" before every one but the first; a filter with
    // an empty value adds nothing (so an empty first one leaves the query
    // to begin with "&").
    int32_t ListRooms(TolmarRequest* handle, const Filters& filters, uint8_t** data, int32_t* size);
    // "&http_room=true" only when the flag is set.
    int32_t QuickJoin(TolmarRequest* handle, const std::string& token, const std::string& filters,
                      const std::string& createCommand, const std::string& name, bool httpRoom, uint8_t** data,
                      int32_t* size);
    // Runs without the caller's handle, so cancelling the caller's request
    // does not stop a match under way. Timeout and fill go out when not 0.
    int32_t Automatch(const std::string& token, const std::string& automatcher, uint32_t timeout,
                      const std::string& filter, const std::string& user, const std::string& isolated, uint32_t fill,
                      const std::string& midgameJoin, uint8_t** data, int32_t* size);
};

}  // namespace tolmar
