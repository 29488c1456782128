#pragma once

#include <cstdint>
#include <string>

namespace zkwebtools {

// One server-sent event: each field with a flag telling whether the stream
// gave it.
struct SseEvent {
    std::string type;
    bool hasType = false;
    std::string data;
    bool hasData = false;
    std::string id;
    bool hasId = false;
    int32_t retry = 0;
    bool hasRetry = false;

    // The given fields as "event:", "data:", "id:" and "retry:" lines, each
    // ended by a line feed.
    std::string ToText() const;
};

}  // namespace zkwebtools
