/*
 * Reads a segment's byte range through the base cursor that the segment holds. Positions count
 * from the start of the range, and the segment's start is added only when the base is moved.
 */
#include "StreamNativeSegmentCursor.h"

#include "aulo/decoder/StreamNativeSegment.h"

namespace aulo {

StreamNativeSegmentCursor::StreamNativeSegmentCursor(StreamNativeSegment* segment)
    : StreamCursorInterface(segment), mSegment(segment)
{
}

int StreamNativeSegmentCursor::Seek(int32_t offset, int origin)
{
    StreamCursorInterface* base = mSegment->GetBase();
    if (!base) {
        return -1;
    }
    const int32_t size = mSegment->GetRangeSize();
    int64_t target = mPosition;
    if (origin == 0) {
        target = offset;
    } else if (origin == 1) {
        if (mPosition < 0) {
            return -1;
        }
        target = int64_t{mPosition} + offset;
    } else if (origin == 2) {
        // With start 1000 and size 200, an offset of -50 gives 150 and moves the base to 1150.
        target = int64_t{size} + offset;
    }
    if (target < 0 || target > size - 1) {
        // From -1, Read gives 0 and a relative seek fails until a seek from the start or the end
        // succeeds.
        mPosition = -1;
        return -1;
    }
    mPosition = static_cast<int32_t>(target);
    return base->Seek(static_cast<int32_t>(mSegment->GetStart() + target), 0);
}

int32_t StreamNativeSegmentCursor::Tell()
{
    return mSegment->GetBase() ? mPosition : -1;
}

int32_t StreamNativeSegmentCursor::Read(void* buffer, int32_t count)
{
    StreamCursorInterface* base = mSegment->GetBase();
    const int32_t size = mSegment->GetRangeSize();
    if (!base || !buffer || count <= 0 || mPosition < 0 || mPosition >= size) {
        return 0;
    }
    // The base is moved before each read, since other users of it may have left it elsewhere.
    if (base->Seek(mSegment->GetStart() + mPosition, 0) != 0) {
        return 0;
    }
    const int32_t want = count < size - mPosition ? count : size - mPosition;
    const int32_t got = base->Read(buffer, want);
    if (got > 0) {
        mPosition += got;
    }
    return got > 0 ? got : 0;
}

bool StreamNativeSegmentCursor::IsEnd()
{
    return !mSegment->GetBase() || mPosition < 0 || mPosition >= mSegment->GetRangeSize();
}

}  // namespace aulo
