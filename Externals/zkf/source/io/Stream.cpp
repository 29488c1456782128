/*
 * Gives streams their defaults, where transfers and seeks do nothing, and the bookkeeping that
 * subclasses share: SeekPosition sets mPosition, and the Advance methods move it after a transfer.
 */
#include "zkf/io/Stream.h"

namespace zkf {

Stream::~Stream() = default;

int32_t Stream::Read(void*, uint32_t)
{
    return 0;
}

int32_t Stream::ReadAt(void*, uint32_t, uint32_t)
{
    return 0;
}

int32_t Stream::Write(const void*, uint32_t)
{
    return 0;
}

bool Stream::ReadASync(void*, uint32_t, uint32_t, ReadCallback, void*)
{
    return false;
}

bool Stream::IsOpened()
{
    return mOpened;
}

bool Stream::Seek(int32_t, int)
{
    return false;
}

int32_t Stream::Peek(void*, uint32_t)
{
    return 0;
}

bool Stream::SeekPosition(int32_t offset, int origin)
{
    // Unsigned wraparound handles negative offsets: -4 becomes 0xFFFFFFFC, which added to position
    // 10 gives 6. The result is not checked against mSize.
    const uint32_t delta = static_cast<uint32_t>(offset);
    switch (origin) {
    case 1:
        mPosition += delta;
        break;
    case 2:
        mPosition = mSize + delta;
        break;
    default:
        mPosition = delta;
        break;
    }
    return true;
}

void Stream::AdvanceRead(int32_t count)
{
    if (count > 0) {
        mPosition += static_cast<uint32_t>(count);
    }
}

void Stream::AdvanceWrite(int32_t count)
{
    if (count > 0) {
        mPosition += static_cast<uint32_t>(count);
    }
    if (mPosition > mSize) {
        mSize = mPosition;
    }
}

}  // namespace zkf
