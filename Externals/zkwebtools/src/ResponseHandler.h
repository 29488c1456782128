#pragma once

#include <cstddef>
#include <string>

#include "SseParser.h"
#include "UrlConnectionCurlCB.h"

namespace zkwebtools {

// The callbacks of a streaming connection: a body declared as an event
// stream goes to the event parser as it arrives; any other body lands in the
// response, except a chunked one, which would never end. Incoming bytes do
// not reset the stall count, so on these connections the stall limit bounds
// the whole transfer.
class ResponseHandler : public UrlConnection_CurlCB {
public:
    size_t HeaderWrite(const char* text, size_t length) override;
    size_t DataWrite(const void* data, size_t length) override;
    void Reset() override;
    SseParser* GetEventParser() override { return &mParser; }

private:
    std::string mContentType;
    std::string mTransferEncoding;
    SseParser mParser;
};

}  // namespace zkwebtools
