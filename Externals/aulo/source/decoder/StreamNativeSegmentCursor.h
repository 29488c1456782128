#pragma once

#include "aulo/io/StreamCursorInterface.h"

namespace aulo {

class StreamNativeSegment;

// A reading position inside a segment's byte range. Origin 2 adds the
// offset to the range size; positions outside 0..size-1 fail.
class StreamNativeSegmentCursor : public StreamCursorInterface {
public:
    explicit StreamNativeSegmentCursor(StreamNativeSegment* segment);

    int Seek(int32_t offset, int origin) override;
    int32_t Tell() override;
    int32_t Read(void* buffer, int32_t count) override;
    bool IsEnd() override;

private:
    StreamNativeSegment* mSegment;
    int32_t mPosition = 0;
};

}  // namespace aulo
