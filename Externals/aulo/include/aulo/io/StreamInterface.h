#pragma once

#include <cstdint>

namespace aulo {

class StreamCursorInterface;

// A source of bytes that a data source reads through cursors, one per reader.
class StreamInterface {
public:
    virtual ~StreamInterface() = default;
    StreamInterface(const StreamInterface&) = delete;
    StreamInterface& operator=(const StreamInterface&) = delete;

    virtual void OnAttach() {}
    virtual void OnDetach() {}
    virtual int32_t GetSize() const { return mSize; }
    // A new cursor owned by the caller (give it back with DestroyCursor), or null.
    virtual StreamCursorInterface* CreateNewCursor() = 0;
    virtual void DestroyCursor(StreamCursorInterface* cursor);
    // True for a stream over a named file.
    virtual bool IsFileStream() const = 0;

protected:
    StreamInterface() = default;

    int32_t mSize = 0;
};

// The absolute position a seek names: from the start (origin 0), from
// `position` (1) or back from the last of `size` bytes (2); false for another
// origin. The caller checks the range, which differs between streams.
inline bool ResolveSeek(int64_t offset, int origin, int64_t position, int64_t size, int64_t& target)
{
    switch (origin) {
    case 0:
        target = offset;
        return true;
    case 1:
        target = position + offset;
        return true;
    case 2:
        target = size - offset - 1;
        return true;
    default:
        return false;
    }
}

}  // namespace aulo
