/*
 * Reads linear PCM that may be spread over several data chunks as if it were one run of frames.
 * NextChunk places the stream at a chunk's samples, and Decode and Seek count frames from there.
 * mPosition counts over all chunks, mChunkConsumed within the current one, so both must move
 * together.
 */
#include "AuloMSWavSubDecoderPCM.h"

#include "aulo/decoder/MSWavHeader.h"
#include "aulo/io/StreamCursorInterface.h"

namespace aulo {

AuloMSWavSubDecoderPCM::AuloMSWavSubDecoderPCM(StreamCursorInterface* stream, const MSWavHeader* header)
    : AuloMSWavSubDecoder(stream, header)
{
    if (mChannels < 1) {
        mChannels = 0;
        return;
    }
    int64_t total = 0;
    for (const DataNode* node = header->dataChunks; node; node = node->next) {
        // Rounded down for each chunk, as Decode and Seek do: 10 bytes of 4-byte frames count as 2
        // frames.
        total += node->size / FrameBytes();
    }
    if (total > INT32_MAX || !NextChunk()) {
        mChannels = 0;
        return;
    }
    mTotalFrames = static_cast<int32_t>(total);
}

bool AuloMSWavSubDecoderPCM::NextChunk()
{
    const DataNode* next = mChunk ? mChunk->next : mHeader->dataChunks;
    // The samples start after the 8-byte chunk header. The current chunk changes only once the
    // seek has worked.
    if (!next || mStream->Seek(next->position + 8, 0) != 0) {
        return false;
    }
    mChunk = next;
    mChunkSize = next->size;
    mChunkConsumed = 0;
    return true;
}

int32_t AuloMSWavSubDecoderPCM::Decode(void* buffer, int32_t bytes)
{
    if (!mStream || !buffer || mChannels < 1 || bytes < 0) {
        return 0;
    }
    const int32_t frameBytes = FrameBytes();
    const int32_t wanted = bytes / frameBytes;
    auto* out = static_cast<uint8_t*>(buffer);
    int32_t done = 0;
    int32_t doneAtWrap = -1;
    while (done < wanted && !mEnded) {
        if (mPosition >= mTotalFrames) {
            // A wrap that brought nothing since the last one would spin.
            if (!mLoop || doneAtWrap == done || Seek(0) != 0) {
                break;
            }
            doneAtWrap = done;
            continue;
        }
        const int32_t chunkFrames = (mChunkSize - mChunkConsumed) / frameBytes;
        if (chunkFrames <= 0) {
            if (!NextChunk()) {
                mEnded = 1;
            }
            continue;
        }
        int32_t n = wanted - done;
        n = n < chunkFrames ? n : chunkFrames;
        // The smallest of three limits: the room in the buffer, the rest of the chunk and the rest
        // of the track.
        n = n < mTotalFrames - mPosition ? n : mTotalFrames - mPosition;
        const int32_t got = mStream->Read(out + int64_t{done} * frameBytes, n * frameBytes);
        const int32_t gotFrames = got > 0 ? got / frameBytes : 0;
        mChunkConsumed += gotFrames * frameBytes;
        mPosition += gotFrames;
        done += gotFrames;
        if (gotFrames < n) {
            // The stream ended inside the chunk.
            mEnded = 1;
        }
    }
    return done * frameBytes;
}

int AuloMSWavSubDecoderPCM::Seek(int32_t frame)
{
    if (!mStream || mChannels < 1 || frame < 0) {
        return -1;
    }
    frame = WrapFrame(frame);
    mChunk = nullptr;
    if (!NextChunk()) {
        return -1;
    }
    int32_t remaining = frame;
    // With chunks of 100 and 50 frames, frame 120 skips the first chunk and leaves 20 to skip in
    // the second.
    while (remaining > 0 && remaining >= mChunkSize / FrameBytes()) {
        remaining -= mChunkSize / FrameBytes();
        if (!NextChunk()) {
            break;
        }
    }
    if (remaining > 0) {
        if (remaining >= mChunkSize / FrameBytes() || mStream->Seek(remaining * FrameBytes(), 1) != 0) {
            return -1;
        }
        mChunkConsumed = remaining * FrameBytes();
    }
    mPosition = frame;
    return 0;
}

}  // namespace aulo
