#pragma once

#include <cstdint>

#include "aulo/io/StreamInterface.h"

namespace aulo {

// The argument of stream type 0.
struct MemoryBufferDesc {
    const void* data = nullptr;
    int32_t size = 0;
    // Copy the bytes (and own the copy)...
    bool copy = false;
    // ...or own the given block (from MemoryImpl), freeing it at the end.
    bool takeOwnership = false;
};

// A stream over bytes in memory.
class StreamMemoryBuffer : public StreamInterface {
public:
    // A failed copy leaves the stream empty.
    explicit StreamMemoryBuffer(const MemoryBufferDesc& desc);
    ~StreamMemoryBuffer() override;

    // Null when the stream has no data.
    StreamCursorInterface* CreateNewCursor() override;
    bool IsFileStream() const override { return false; }
    const uint8_t* GetData() const { return mData; }

private:
    const uint8_t* mData = nullptr;
    bool mOwnsData = false;
};

// Stream factory 0: `argument` is a MemoryBufferDesc.
StreamInterface* StreamMemoryBufferFactory(void* argument);

// A stream that owns `block` (from MemoryImpl); the block is freed when the
// stream cannot be made.
StreamInterface* MakeOwningMemoryStream(void* block, int32_t size);

}  // namespace aulo
