/*
 * Uses the response headers to decide where body bytes go. HeaderWrite stores each line and
 * remembers the content type and transfer encoding; DataWrite reads both to choose between the
 * event parser, refusal and the base class. The headers must therefore arrive before their body.
 * When an output file is set, the base class gets the body whatever the headers say.
 */
#include "ResponseHandler.h"

#include <cstdint>

#include "zkwebtools/Log.h"

namespace zkwebtools {

namespace {

bool IsTokenChar(char c)
{
    // Spaces and ';' end a token, so "text/event-stream; charset=utf-8" is remembered as
    // "text/event-stream", which is what DataWrite compares with.
    return c >= '!' && c <= '~' && c != ':' && c != ';' && c != '\\';
}

// Header names are compared without regard to case: over HTTP/2 they arrive
// in lower case.
bool NameEquals(const std::string& name, const char* expected)
{
    size_t i = 0;
    for (; i < name.size() && expected[i] != '\0'; ++i) {
        char c = name[i];
        char e = expected[i];
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        e = e >= 'A' && e <= 'Z' ? static_cast<char>(e - 'A' + 'a') : e;
        if (c != e) {
            return false;
        }
    }
    return i == name.size() && expected[i] == '\0';
}

}  // namespace

size_t ResponseHandler::HeaderWrite(const char* text, size_t length)
{
    const size_t stored = StoreHeaderLine(text, length);
    if (stored == 0 || mHeaderLines.empty()) {
        return stored;
    }
    const std::string& line = mHeaderLines.back();
    // A status line begins a new response, for example after a redirect, so values from the
    // previous one must not steer this body.
    if (line.compare(0, 4, "HTTP") == 0) {
        mContentType.clear();
        mTransferEncoding.clear();
        return stored;
    }
    size_t nameEnd = 0;
    while (nameEnd < line.size() && IsTokenChar(line[nameEnd])) {
        ++nameEnd;
    }
    const size_t colon = line.find(':');
    if (nameEnd == line.size() || colon == std::string::npos) {
        return stored;
    }
    size_t valueBegin = colon + 1;
    while (valueBegin < line.size() && !IsTokenChar(line[valueBegin])) {
        ++valueBegin;
    }
    size_t valueEnd = valueBegin;
    while (valueEnd < line.size() && IsTokenChar(line[valueEnd])) {
        ++valueEnd;
    }
    const std::string name = line.substr(0, nameEnd);
    if (NameEquals(name, "Content-Type")) {
        mContentType = line.substr(valueBegin, valueEnd - valueBegin);
    } else if (NameEquals(name, "Transfer-Encoding")) {
        mTransferEncoding = line.substr(valueBegin, valueEnd - valueBegin);
    }
    return stored;
}

size_t ResponseHandler::DataWrite(const void* data, size_t length)
{
    // Returning 0 says that no byte was taken, which libcurl treats as a write error when its
    // callback reports it. The length limit keeps the uint32_t cast below from losing bits.
    if (mCancel.load() || length > UINT32_MAX) {
        return 0;
    }
    // Saved here and written back at the end, which undoes any change the base class's DataWrite
    // makes to it.
    const uint32_t stallCount = mStallCount;
    size_t result = 0;
    if (mOutputFile == nullptr && NameEquals(mContentType, "text/event-stream")) {
        if (mParser.Push(static_cast<const uint8_t*>(data), length) != 0) {
            Log(kLogMajor, "[%p] Cannot push the stream of Server Side Events in the parser.",
                static_cast<void*>(this));
        } else {
            mBytesReceived += static_cast<uint32_t>(length);
            result = length;
        }
    } else if (mOutputFile == nullptr && NameEquals(mTransferEncoding, "chunked")) {
        // Tested after the event stream, so a chunked event stream is still accepted. Here
        // `result` stays 0 and the body is refused.
        Log(kLogMinor, "[%p] Server Side Event cannot provide a chunked response.", static_cast<void*>(this));
    } else {
        result = UrlConnection_CurlCB::DataWrite(data, length);
        if (result == 0 && mOutputFile == nullptr) {
            Log(kLogMajor, "[%p] Cannot append data in the response.", static_cast<void*>(this));
        }
    }
    mStallCount = stallCount;
    return result;
}

void ResponseHandler::Reset()
{
    UrlConnection_CurlCB::Reset();
    mContentType.clear();
    mTransferEncoding.clear();
    mParser.Reset();
}

}  // namespace zkwebtools
