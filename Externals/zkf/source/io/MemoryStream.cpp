/*
 * Presents a block of memory as a stream of fixed capacity. Open sets the buffer, size and
 * ownership that Read and Write work within, and both move the same position. Close frees an owned
 * block and resets the state; it also runs before a reopen and on destruction.
 */
#include "zkf/io/MemoryStream.h"

#include <cstring>
#include <new>

namespace zkf {

MemoryStream::MemoryStream(void* buffer, uint32_t size, bool owns)
{
    Open(buffer, size, owns);
}

MemoryStream::MemoryStream(Stream& source)
{
    if (!source.IsOpened() || !source.CanRead()) {
        return;
    }
    const uint32_t size = source.GetSize();
    if (size == 0) {
        return;
    }
    uint8_t* block = new (std::nothrow) uint8_t[size];
    if (!block) {
        ZKF_ASSERT_MSG(false, "out of memory copying a stream of %u bytes", size);
        return;
    }
    Open(block, size, true);
    // Only what was actually read is content.
    const int32_t read = source.Read(block, size);
    if (read < 0) {
        Close();
        return;
    }
    mSize = static_cast<uint32_t>(read);
}

MemoryStream::~MemoryStream()
{
    Close();
}

bool MemoryStream::Open(void* buffer, uint32_t size, bool owns)
{
    Close();
    mBuffer = static_cast<uint8_t*>(buffer);
    mOwnsBuffer = owns && buffer != nullptr;
    mSize = buffer ? size : 0;
    mPosition = 0;
    mOpened = buffer != nullptr;
    return mOpened;
}

void MemoryStream::Close()
{
    // An owned buffer must come from new uint8_t[], because it is released with delete[].
    if (mOwnsBuffer) {
        delete[] mBuffer;
    }
    mBuffer = nullptr;
    mOwnsBuffer = false;
    mPosition = 0;
    mSize = 0;
    mOpened = false;
}

int32_t MemoryStream::Read(void* buffer, uint32_t count)
{
    ZKF_ASSERT(buffer);
    ZKF_ASSERT(IsOpened());
    // A position at or past the end has to stop here, or the unsigned subtraction below would wrap
    // to a huge count.
    if (!buffer || !mBuffer || mPosition >= mSize) {
        return 0;
    }
    uint32_t n = mSize - mPosition;
    if (count < n) {
        n = count;
    }
    if (n > INT32_MAX) {
        n = INT32_MAX;
    }
    std::memcpy(buffer, mBuffer + mPosition, n);
    AdvanceRead(static_cast<int32_t>(n));
    return static_cast<int32_t>(n);
}

int32_t MemoryStream::Write(const void* buffer, uint32_t count)
{
    ZKF_ASSERT(buffer);
    if (!buffer || !mBuffer || mPosition >= mSize) {
        return 0;
    }
    // Writing never grows the buffer: with size 100 and position 90, a request for 20 bytes stores
    // 10 and returns 10.
    uint32_t n = mSize - mPosition;
    if (count < n) {
        n = count;
    }
    if (n > INT32_MAX) {
        n = INT32_MAX;
    }
    std::memcpy(mBuffer + mPosition, buffer, n);
    AdvanceWrite(static_cast<int32_t>(n));
    return static_cast<int32_t>(n);
}

}  // namespace zkf
