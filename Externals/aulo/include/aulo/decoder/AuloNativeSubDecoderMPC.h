#pragma once

#include "aulo/decoder/AuloNativeSubDecoder.h"

namespace aulo {

class DecoderCursorInterface;
class DecoderMPC8;
class StreamNativeSegment;

// Native music segments that are each a whole Musepack SV8 stream: every
// slot kind has its own Musepack cursor over its segment's bytes.
class AuloNativeSubDecoderMPC : public AuloNativeSubDecoder {
public:
    // The Musepack decoder of one slot: a window on the music file, its
    // cursor, and the decoding cursor reading it.
    struct MpcSegmentDecoder {
        StreamNativeSegment* stream = nullptr;
        StreamCursorInterface* streamCursor = nullptr;
        DecoderCursorInterface* cursor = nullptr;
        // Where the decoding cursor stands, so that it is sought only when
        // the slot moved elsewhere.
        int32_t position = -1;
    };

    AuloNativeSubDecoderMPC(StreamCursorInterface* stream, const NativeMusicLayout& layout);
    ~AuloNativeSubDecoderMPC() override;

    int SeekSegment(int32_t frame, int slot) override;
    void Reset() override;
    int32_t DecodeSegment(void* buffer, int32_t bytes, int slot) override;

    // Opens the decoder of the slot's segment, replacing the one kept for
    // the slot's kind; false (and nothing kept) when it cannot be read.
    bool CreateSegmentDecoder(int slot);

private:
    void DestroySegmentDecoder(MpcSegmentDecoder& entry);
    // The slot's decoder, made first when the slot has a new segment; null
    // when there is none.
    MpcSegmentDecoder* FetchSegmentDecoder(int slot);

    DecoderMPC8* mDecoder = nullptr;
    // By slot kind (1 current, 2 fading, 3 dropped).
    MpcSegmentDecoder mSegmentDecoders[4];
};

}  // namespace aulo
