#pragma once

#include <cstdint>

#include "aulo/engine/TrackParams.h"

namespace aulo {

class StreamCursorInterface;
struct DataNode;
struct MSWavHeader;

// Decodes the samples of one WAV cursor in the encoding of the format tag.
// The header is shared with the other cursors of the file and only read; the
// chunk being read and its size belong to this sub-decoder.
class AuloMSWavSubDecoder {
public:
    AuloMSWavSubDecoder(StreamCursorInterface* stream, const MSWavHeader* header);
    virtual ~AuloMSWavSubDecoder() = default;
    AuloMSWavSubDecoder(const AuloMSWavSubDecoder&) = delete;
    AuloMSWavSubDecoder& operator=(const AuloMSWavSubDecoder&) = delete;

    // Whole interleaved 16-bit frames only; answers the bytes written.
    virtual int32_t Decode(void* buffer, int32_t bytes) = 0;
    // A frame past the end wraps when looping, else stands at the end.
    virtual int Seek(int32_t frame) = 0;
    virtual bool HasData();

    void SetLoop(bool loop) { mLoop = loop ? 1 : 0; }
    // All zero when the sub-decoder cannot play its data.
    TrackParams GetTrackParams() const;

protected:
    // The frame a seek lands on: wrapped when looping, else at most the total.
    int32_t WrapFrame(int32_t frame) const;
    int32_t FrameBytes() const { return mChannels * 2; }

    StreamCursorInterface* mStream;
    const MSWavHeader* mHeader;
    const DataNode* mChunk = nullptr;
    int32_t mChannels = 0;
    int32_t mSampleRate = 0;
    int32_t mBitsPerSample = 16;
    int32_t mTotalFrames = 0;
    // Frames delivered since the start (or the frame a seek landed on).
    int32_t mPosition = 0;
    uint8_t mLoop = 0;
    uint8_t mEnded = 0;
};

}  // namespace aulo
