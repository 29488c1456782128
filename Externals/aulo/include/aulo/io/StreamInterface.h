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

}  // namespace aulo
