#pragma once

#include <cstdint>

#include "aulo/engine/TrackParams.h"

namespace aulo {

class DecoderInterface;
class StreamCursorInterface;

// One reader's position in a decoded source: delivers interleaved 16-bit
// frames of the format it reports. A channel count below 1 means the source
// cannot be played. One thread uses a cursor at a time.
class DecoderCursorInterface {
public:
    DecoderCursorInterface(DecoderInterface* decoder, StreamCursorInterface* stream)
        : mDecoder(decoder), mStream(stream)
    {
    }
    virtual ~DecoderCursorInterface() = default;
    DecoderCursorInterface(const DecoderCursorInterface&) = delete;
    DecoderCursorInterface& operator=(const DecoderCursorInterface&) = delete;

    virtual void OnAttach() {}
    virtual void OnDetach() {}
    // Decodes up to `bytes` bytes into the buffer; answers the bytes written.
    virtual int32_t Decode(void* buffer, int32_t bytes) = 0;
    // Decodes into the buffer *holder names; a memory-resident cursor may
    // point *holder at its own memory instead.
    virtual int32_t DecodeInto(void** holder, int32_t bytes) { return holder ? Decode(*holder, bytes) : 0; }
    virtual bool HasData() = 0;
    virtual void Rewind() { Seek(0); }
    // Output that could be taken back; only the native cursor has any.
    virtual int32_t GetRewindableBytes() { return 0; }
    virtual void RewindBytes(int32_t /*bytes*/) {}
    // 0 when the cursor now stands at that frame, -1 otherwise.
    virtual int Seek(int32_t frame) = 0;
    virtual void SetLoop(bool loop) { mLoop = loop ? 1 : 0; }
    StreamCursorInterface* GetStreamCursor() const { return mStream; }
    virtual bool IsMemoryResident() const { return false; }

    const TrackParams& GetFormat() const { return mFormat; }
    DecoderInterface* GetDecoder() const { return mDecoder; }
    int32_t FrameBytes() const { return mFormat.channels * 2; }

protected:
    TrackParams mFormat;
    DecoderInterface* mDecoder;
    StreamCursorInterface* mStream;
    int32_t mLoop = 0;
};

// x * 32768 truncated toward zero and saturated to 16 bits.
int16_t FloatToPCM16(float value);

}  // namespace aulo
