#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zkwebtools/Handle.h"
#include "zkwebtools/SseEvent.h"

namespace zkwebtools {

// A second handle on a connection, reading its last response. While a
// transfer runs, and after one failed, there is no response to read.
// Every call is safe while another thread starts the connection again (it
// then answers from the old response or from none); the pointers handed out
// stay valid only until that start, so a reader on another thread than the
// starter's uses the forms that copy.
class UrlResponse : public Handle {
public:
    UrlResponse() = default;
    explicit UrlResponse(uint32_t identifier) : Handle(identifier) {}

    // Sets `data` and `size` to null and 0 first; the bytes stay valid until
    // the connection's next start. kResultInvalidState while running or
    // without response, kResultOutOfMemory when the body went elsewhere.
    int32_t GetResponseData(const uint8_t** data, uint32_t* size) const;
    // Appends the body to `out`; same results. The copy is whole even when
    // another thread starts the connection meanwhile.
    int32_t GetResponseData(std::string* out) const;
    // 0 when invalid, running or without response.
    int32_t GetResponseCode() const;
    // Names match without regard to case; null when absent. Valid until the
    // connection's next start.
    const char* GetResponseHeader(const char* name) const;
    // The same header copied to `value`; false (and `value` untouched) when
    // there is none.
    bool GetResponseHeader(const char* name, std::string* value) const;
    // Status code above 399.
    bool IsHttpError() const;
    // On a connection made with queueDataPackets: moves the body blocks
    // received so far to the end of `packets`, oldest first, also while the
    // transfer runs. kResultInvalidState on other connections.
    int32_t TakeDataPackets(std::vector<std::string>* packets) const;
    // On a streaming connection: takes the oldest server-sent event received
    // so far, also while the transfer runs; false when there is none. The
    // connection keeps at most 1024 unread events, dropping the oldest.
    bool PopEvent(SseEvent* event) const;
};

}  // namespace zkwebtools
