/*
 * Decodes Musepack data to 16-bit PCM through libmpcdec, which reads the stream by way of the
 * callbacks below. Decode first hands out what is left in the sample buffer, then decodes one
 * Musepack frame at a time until the request is met. mPosition follows the frames delivered, while
 * mBufferTaken and mBufferFrames bound what the buffer still owes, so a seek or a wrap has to set
 * all three.
 */
#include "DecoderMPC8Cursor.h"

#include "aulo/core/Memory.h"
#include "aulo/decoder/DecoderMPC8.h"
#include "aulo/io/StreamCursorInterface.h"

namespace aulo {

namespace {

StreamCursorInterface* MpcStream(mpc_reader* reader)
{
    return static_cast<StreamCursorInterface*>(reader->data);
}

mpc_int32_t MpcRead(mpc_reader* reader, void* buffer, mpc_int32_t size)
{
    return MpcStream(reader)->Read(buffer, size);
}

mpc_bool_t MpcSeek(mpc_reader* reader, mpc_int32_t offset)
{
    return MpcStream(reader)->Seek(offset, 0) == 0 ? MPC_TRUE : MPC_FALSE;
}

mpc_int32_t MpcTell(mpc_reader* reader)
{
    return MpcStream(reader)->Tell();
}

mpc_int32_t MpcSize(mpc_reader* reader)
{
    return MpcStream(reader)->GetSize();
}

mpc_bool_t MpcCanSeek(mpc_reader*)
{
    return MPC_TRUE;
}

}  // namespace

// A failure leaves mDemux null, which Decode, HasData and Seek test before anything else.
DecoderMPC8Cursor::DecoderMPC8Cursor(DecoderMPC8* decoder, StreamCursorInterface* stream)
    : DecoderCursorInterface(decoder, stream)
{
    mSamples = static_cast<float*>(AULO_ALLOC(sizeof(float) * kBufferFloats));
    if (!mSamples || !stream) {
        return;
    }
    // The demuxer keeps a pointer to the reader, so this has to be a member that lives as long as
    // the demuxer does.
    mReader = {MpcRead, MpcSeek, MpcTell, MpcSize, MpcCanSeek, stream};
    mDemux = mpc_demux_init(&mReader);
    if (!mDemux) {
        return;
    }
    mpc_streaminfo info;
    mpc_demux_get_info(mDemux, &info);
    const mpc_int64_t frames = mpc_streaminfo_get_length_samples(&info);
    // A frame of more channels than the buffer holds could not be decoded.
    if (info.channels < 1 || info.channels * MPC_FRAME_LENGTH > kBufferFloats || frames < 0 || frames > INT32_MAX) {
        mpc_demux_exit(mDemux);
        mDemux = nullptr;
        return;
    }
    const int32_t rateOverride = decoder->GetSampleRateOverride();
    mFormat.channels = static_cast<int32_t>(info.channels);
    // An override only changes the rate reported; the samples are not resampled.
    mFormat.sampleRate = rateOverride > 0 ? rateOverride : static_cast<int32_t>(info.sample_freq);
    mFormat.bitsPerSample = 16;
    mFormat.frames = static_cast<int32_t>(frames);
}

DecoderMPC8Cursor::~DecoderMPC8Cursor()
{
    if (mDemux) {
        mpc_demux_exit(mDemux);
    }
    MemoryImpl::Free(mSamples);
}

// Relies on the caller to ask for no more frames than the buffer still holds and than fit in the
// output.
void DecoderMPC8Cursor::Deliver(int16_t* out, int32_t frames)
{
    const float* from = mSamples + int64_t{mBufferTaken} * mFormat.channels;
    const int32_t count = frames * mFormat.channels;
    for (int32_t i = 0; i < count; ++i) {
        out[i] = FloatToPCM16(from[i]);
    }
    mBufferTaken += frames;
    mPosition += frames;
}

int32_t DecoderMPC8Cursor::Decode(void* buffer, int32_t bytes)
{
    if (!mDemux || !buffer || bytes < 0) {
        return 0;
    }
    const int32_t channels = mFormat.channels;
    // Samples are 16-bit, so a stereo request of 1026 bytes gives 256 frames and the last 2 bytes
    // stay unwritten.
    const int32_t wanted = bytes / (channels * 2);
    auto* out = static_cast<int16_t*>(buffer);
    int32_t done = 0;

    // First what the last Musepack frame left.
    int32_t left = mBufferFrames - mBufferTaken;
    if (left > 0) {
        const int32_t n = left < wanted ? left : wanted;
        Deliver(out, n);
        done = n;
    }
    // Reached when the leftovers ran up to the end, or when looping was turned on after playback
    // had ended.
    if (mPosition >= mFormat.frames) {
        if (!mLoop) {
            return done * channels * 2;
        }
        mStatus = mpc_demux_seek_sample(mDemux, 0);
        if (mStatus != MPC_STATUS_OK) {
            return done * channels * 2;
        }
        mPosition = 0;
        mBufferFrames = 0;
        mBufferTaken = 0;
    }
    // No count of frames equals -1, so the first wrap always passes the test below.
    int32_t doneAtWrap = -1;
    while (done < wanted) {
        mpc_frame_info frame = {};
        frame.buffer = mSamples;
        mStatus = mpc_demux_decode(mDemux, &frame);
        mBufferTaken = 0;
        mBufferFrames = frame.bits == -1 ? 0 : static_cast<int32_t>(frame.samples);
        // libmpcdec marks the end of the stream with -1 bits. Moving the position to the end lets
        // the test below stop or wrap, even if fewer frames came than the header promised.
        if (frame.bits == -1) {
            mPosition = mFormat.frames;
        }
        if (mStatus != MPC_STATUS_OK) {
            break;
        }
        // Whatever the stream says, no more frames than its length.
        if (mBufferFrames > mFormat.frames - mPosition) {
            mBufferFrames = mFormat.frames - mPosition;
        }
        left = wanted - done;
        // What goes beyond the request waits in the buffer: of 1152 frames with 1000 wanted, 152
        // are left for the next call.
        const int32_t n = mBufferFrames < left ? mBufferFrames : left;
        Deliver(out + int64_t{done} * channels, n);
        done += n;
        if (mPosition >= mFormat.frames) {
            // A wrap that brought nothing since the last one would spin.
            if (!mLoop || doneAtWrap == done) {
                break;
            }
            doneAtWrap = done;
            mStatus = mpc_demux_seek_sample(mDemux, 0);
            if (mStatus != MPC_STATUS_OK) {
                break;
            }
            mPosition = 0;
            mBufferFrames = 0;
            mBufferTaken = 0;
        }
    }
    return done * channels * 2;
}

// This can move the stream, since it performs the rewind of a looping cursor. After a failed
// decode it stays false until a Seek succeeds.
bool DecoderMPC8Cursor::HasData()
{
    if (!mStream || !mDemux || mStatus != MPC_STATUS_OK) {
        return false;
    }
    if (mPosition >= mFormat.frames && mLoop) {
        Seek(0);
    }
    return mPosition < mFormat.frames;
}

int DecoderMPC8Cursor::Seek(int32_t frame)
{
    if (!mDemux || frame < 0) {
        return -1;
    }
    // In a stream of 1000 frames, a seek to 2300 goes to 300 when looping and to the end
    // otherwise. Exactly 1000 means the end in both cases.
    if (frame > mFormat.frames) {
        frame = mLoop && mFormat.frames > 0 ? frame % mFormat.frames : mFormat.frames;
    }
    mStatus = mpc_demux_seek_sample(mDemux, static_cast<mpc_uint64_t>(frame));
    if (mStatus != MPC_STATUS_OK) {
        return -1;
    }
    mPosition = frame;
    // The buffered frames belong to the old position and would be heard before the new one.
    mBufferFrames = 0;
    mBufferTaken = 0;
    return 0;
}

}  // namespace aulo
