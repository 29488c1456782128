#pragma once

#include <cstdint>

#include "aulo/io/StreamInterface.h"

namespace aulo {

// A stream over one byte range of a music file, read through the file's
// stream cursor (not owned): the Musepack segments of native music are each
// a whole Musepack stream inside the file. Its GetSize answers 0; the range
// size is held apart.
class StreamNativeSegment : public StreamInterface {
public:
    StreamNativeSegment(StreamCursorInterface* base, int32_t start, int32_t size);

    // Null for an empty range.
    StreamCursorInterface* CreateNewCursor() override;
    bool IsFileStream() const override { return true; }

    StreamCursorInterface* GetBase() const { return mBase; }
    int32_t GetStart() const { return mStart; }
    int32_t GetRangeSize() const { return mRangeSize; }

private:
    StreamCursorInterface* mBase;
    int32_t mStart;
    int32_t mRangeSize;
};

}  // namespace aulo
