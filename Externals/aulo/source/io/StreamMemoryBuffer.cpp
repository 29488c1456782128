/*
 * Serves a block of memory as a stream, either borrowed, copied or taken over from the caller as
 * the descriptor says. Cursors keep only a position and read straight from the stream's block, so
 * the stream must outlive them. The two factories differ in who cleans up: the owning one also
 * disposes of the block when no stream can be made.
 */
#include "aulo/io/StreamMemoryBuffer.h"

#include <cstring>

#include "aulo/core/Memory.h"
#include "aulo/io/StreamCursorInterface.h"

namespace aulo {

namespace {

class MemoryBufferCursor : public StreamCursorInterface {
public:
    explicit MemoryBufferCursor(StreamMemoryBuffer* stream) : StreamCursorInterface(stream), mBuffer(stream) {}

    int Seek(int32_t offset, int origin) override
    {
        const int64_t size = mBuffer->GetSize();
        int64_t target;
        switch (origin) {
        case 0:
            target = offset;
            break;
        case 1:
            target = int64_t(mPosition) + offset;
            break;
        case 2:
            target = size - offset;
            break;
        default:
            return 0;
        }
        // The end itself is a valid position, and a refused seek leaves the position where it was.
        if (target < 0 || target > size) {
            return -1;
        }
        mPosition = static_cast<int32_t>(target);
        return 0;
    }

    int32_t Tell() override { return mPosition; }

    int32_t Read(void* buffer, int32_t count) override
    {
        const void* data = nullptr;
        const int32_t n = Take(count, &data);
        if (n > 0 && buffer) {
            std::memcpy(buffer, data, static_cast<size_t>(n));
        }
        return buffer ? n : 0;
    }

    // Lends a pointer into the stream's block instead of copying, so the result must not be used
    // once the block is gone.
    int32_t ReadRef(void** data, int32_t count) override
    {
        const void* at = nullptr;
        const int32_t n = data ? Take(count, &at) : 0;
        if (n > 0) {
            *data = const_cast<void*>(at);
        }
        return n;
    }

    bool IsEnd() override { return mPosition == mBuffer->GetSize(); }
    bool IsMemoryBacked() const override { return true; }

private:
    // Both kinds of read advance through here. The count is cut to what is left: at position 90 of
    // 100 a request for 20 yields 10, and at the end it yields 0.
    int32_t Take(int32_t count, const void** data)
    {
        if (!mBuffer->GetData() || count <= 0) {
            return 0;
        }
        const int32_t left = mBuffer->GetSize() - mPosition;
        const int32_t n = count < left ? count : left;
        *data = mBuffer->GetData() + mPosition;
        mPosition += n;
        return n;
    }

    StreamMemoryBuffer* mBuffer;
    int32_t mPosition = 0;
};

}  // namespace

StreamMemoryBuffer::StreamMemoryBuffer(const MemoryBufferDesc& desc)
{
    mOwnsData = desc.copy || desc.takeOwnership;
    if (desc.size <= 0 || !desc.data) {
        // An empty block that was handed over is still kept, so that the destructor frees it.
        mData = mOwnsData && desc.takeOwnership ? static_cast<const uint8_t*>(desc.data) : nullptr;
        return;
    }
    // Ownership wins over copying: with both flags set the block is taken as it is, without a
    // second allocation.
    if (desc.copy && !desc.takeOwnership) {
        auto* copy = static_cast<uint8_t*>(AULO_ALLOC(static_cast<size_t>(desc.size)));
        if (!copy) {
            return;
        }
        std::memcpy(copy, desc.data, static_cast<size_t>(desc.size));
        mData = copy;
    } else {
        mData = static_cast<const uint8_t*>(desc.data);
    }
    mSize = desc.size;
}

StreamMemoryBuffer::~StreamMemoryBuffer()
{
    if (mOwnsData) {
        MemoryImpl::Free(const_cast<uint8_t*>(mData));
    }
}

StreamCursorInterface* StreamMemoryBuffer::CreateNewCursor()
{
    return mData ? AULO_NEW(MemoryBufferCursor, this) : nullptr;
}

StreamInterface* StreamMemoryBufferFactory(void* argument)
{
    if (!argument) {
        return nullptr;
    }
    return AULO_NEW(StreamMemoryBuffer, *static_cast<const MemoryBufferDesc*>(argument));
}

StreamInterface* MakeOwningMemoryStream(void* block, int32_t size)
{
    MemoryBufferDesc desc;
    desc.data = block;
    desc.size = size;
    desc.takeOwnership = true;
    StreamInterface* stream = StreamMemoryBufferFactory(&desc);
    // The block is used up on failure too, so the caller must not free it in either case.
    if (!stream) {
        MemoryImpl::Free(block);
    }
    return stream;
}

}  // namespace aulo
