/*
 * Presents a byte range of a base stream as a stream of its own, each cursor keeping its own
 * position; an empty range gives no cursor.
 */
#include "aulo/decoder/StreamNativeSegment.h"

#include "StreamNativeSegmentCursor.h"
#include "aulo/core/Memory.h"

namespace aulo {

StreamNativeSegment::StreamNativeSegment(StreamCursorInterface* base, int32_t start, int32_t size)
    : mBase(base), mStart(start), mRangeSize(size)
{
}

StreamCursorInterface* StreamNativeSegment::CreateNewCursor()
{
    return mRangeSize > 0 ? AULO_NEW(StreamNativeSegmentCursor, this) : nullptr;
}

}  // namespace aulo
