/*
 * Reads a window of a VSStream as if it were a stream of its own: positions run from 0 to mSize,
 * and ReadAt gets window positions, not stream ones.
 */
#include "aulo/vs/VSStreamCursor.h"

#include "aulo/vs/VSStream.h"

namespace aulo::vs {

VSStreamCursor::VSStreamCursor(VSStream* stream, int32_t offset, int32_t size)
    : StreamCursorInterface(stream),
      mVSStream(stream),
      mBase(int64_t(offset) + (stream ? stream->GetDataBase() : 0)),
      mSize(size < 0 ? 0 : size)
{
}

int VSStreamCursor::Seek(int32_t offset, int origin)
{
    int64_t target = 0;
    if (!ResolveSeek(offset, origin, mPosition, mSize, target)) {
        return -1;
    }
    // The end itself is a valid target; a refused seek leaves the position alone.
    if (target < 0 || target > mSize) {
        return -1;
    }
    mPosition = int32_t(target);
    return 0;
}

int32_t VSStreamCursor::Read(void* buffer, int32_t count)
{
    if (count < 1 || !buffer || !HasData()) {
        return 0;
    }
    // With size 100 and position 90, a request for 20 bytes becomes 10.
    if (count > mSize - mPosition) {
        count = mSize - mPosition;
    }
    const int32_t read = count > 0 ? ReadAt(mPosition, buffer, count) : 0;
    mPosition += read;
    return read;
}

// Takes over the window of the other cursor and rewinds. The stream is not taken over, so both
// cursors must read the same one.
void VSStreamCursor::Retarget(VSStreamCursor& other)
{
    mBase = other.mBase;
    mSize = other.mSize;
    mPosition = 0;
}

}  // namespace aulo::vs
