/*
 * Holds what the WAV sub-decoders share: the format taken from the header, the end-of-data test
 * and the wrapping of seek positions. A channel count of 0 marks a sub-decoder that cannot play.
 */
#include "AuloMSWavSubDecoder.h"

#include "aulo/decoder/MSWavHeader.h"

namespace aulo {

AuloMSWavSubDecoder::AuloMSWavSubDecoder(StreamCursorInterface* stream, const MSWavHeader* header)
    : mStream(stream), mHeader(header)
{
    mChannels = header->channels;
    mSampleRate = static_cast<int32_t>(header->sampleRate);
}

bool AuloMSWavSubDecoder::HasData()
{
    if (!mStream || mEnded || mChannels < 1) {
        return false;
    }
    // This query can move the stream: a looping sound at its end is rewound here, and a failed
    // rewind counts as no data.
    if (mLoop && mPosition >= mTotalFrames && Seek(0) != 0) {
        return false;
    }
    return mPosition < mTotalFrames;
}

TrackParams AuloMSWavSubDecoder::GetTrackParams() const
{
    TrackParams params;
    if (mChannels < 1) {
        return params;
    }
    params.channels = mChannels;
    params.sampleRate = mSampleRate;
    params.bitsPerSample = mBitsPerSample;
    params.frames = mTotalFrames;
    return params;
}

int32_t AuloMSWavSubDecoder::WrapFrame(int32_t frame) const
{
    if (frame <= mTotalFrames) {
        return frame;
    }
    // With 100 frames in total, frame 250 becomes 50 when looping and 100 otherwise. Frame 100
    // itself is left as the end either way.
    return mLoop && mTotalFrames > 0 ? frame % mTotalFrames : mTotalFrames;
}

}  // namespace aulo
