#pragma once

#include <cstdint>

namespace aulo {

class StreamInterface;

// A reading position on a stream. Seek origins: 0 from the start, 1 from the
// current position, 2 back from the end (position = size - offset); any
// other origin keeps the position. A position outside 0..size fails with -1.
class StreamCursorInterface {
public:
    explicit StreamCursorInterface(StreamInterface* stream) : mStream(stream) {}
    virtual ~StreamCursorInterface() = default;
    StreamCursorInterface(const StreamCursorInterface&) = delete;
    StreamCursorInterface& operator=(const StreamCursorInterface&) = delete;

    virtual void Open() {}
    virtual void Close() {}
    // 0, or -1 when the position would leave the stream.
    virtual int Seek(int32_t offset, int origin) = 0;
    virtual bool CanSeek() const { return true; }
    virtual int32_t Tell() = 0;
    // Bytes read.
    virtual int32_t Read(void* buffer, int32_t count) = 0;
    // Reads into the buffer *data names; a memory cursor points *data at its
    // bytes instead of copying.
    virtual int32_t ReadRef(void** data, int32_t count) { return data ? Read(*data, count) : 0; }
    virtual bool IsEnd() = 0;
    virtual bool IsMemoryBacked() const { return false; }
    // The stream's size; 0 without a stream.
    virtual int32_t GetSize() const;

protected:
    StreamInterface* mStream;
};

}  // namespace aulo
