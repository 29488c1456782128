/*
 * Streams block-based ADPCM from a WAV data chunk. Start allocates the buffers and works out the
 * frame total; Decode then drains one decoded block at a time and calls NextBlock when it is
 * empty. Seek repositions by whole blocks and skips into the decoded one. mDataRead, mBlockTaken
 * and mPosition have to move together, since Decode judges the end of the data from all three.
 */
#include "AuloMSWavSubDecoderADPCM.h"

#include <cstring>

#include "aulo/core/Memory.h"
#include "aulo/decoder/MSWavHeader.h"
#include "aulo/io/StreamCursorInterface.h"

namespace aulo {

AuloMSWavSubDecoderADPCM::AuloMSWavSubDecoderADPCM(StreamCursorInterface* stream, const MSWavHeader* header)
    : AuloMSWavSubDecoder(stream, header)
{
    mBlockAlign = header->blockAlign;
    mChunk = header->dataChunks;
    if (mChunk) {
        // Skips the chunk's 8-byte header, its id and size.
        mDataStart = mChunk->position + 8;
        mDataSize = mChunk->size;
    }
}

AuloMSWavSubDecoderADPCM::~AuloMSWavSubDecoderADPCM()
{
    MemoryImpl::Free(mDecoded);
    MemoryImpl::Free(mRaw);
}

bool AuloMSWavSubDecoderADPCM::Start(int32_t samplesPerBlock)
{
    if (!mStream || !mChunk || mChannels < 1 || mBlockAlign < 1 || samplesPerBlock < 1) {
        // Zero channels makes Decode, Seek and HasData refuse from here on and leaves the track
        // parameters at their defaults.
        mChannels = 0;
        return false;
    }
    mSamplesPerBlock = samplesPerBlock;
    // Each input byte can yield two 16-bit samples, hence four bytes of output for every byte of a
    // block.
    mDecoded = static_cast<int16_t*>(AULO_ALLOC(size_t(mBlockAlign) * 4));
    mRaw = static_cast<uint8_t*>(AULO_ALLOC(size_t(mBlockAlign)));
    if (!mDecoded || !mRaw || mStream->Seek(mDataStart, 0) != 0) {
        mChannels = 0;
        return false;
    }
    // A short last block holds fewer frames than a whole one; the "fact"
    // count, when there is one, says exactly how many.
    const int64_t whole = mDataSize / mBlockAlign;
    // With 1000 data bytes, 256-byte blocks and 500 frames per block, three blocks give 1500
    // frames and 232 bytes remain. As mono Microsoft ADPCM those decode to 452 more, 1952 in
    // total.
    int64_t total = whole * samplesPerBlock;
    const int32_t rest = mDataSize % mBlockAlign;
    if (rest > 0) {
        // Counting needs no samples: decode into the scratch buffer.
        const int32_t got = mStream->Seek(static_cast<int32_t>(mDataStart + whole * mBlockAlign), 0) == 0
                                ? mStream->Read(mRaw, rest)
                                : 0;
        total += got > 0 ? DecodeBlock(mRaw, got, mDecoded) : 0;
        // Counting moved the stream to the last block, so it goes back for the first Decode.
        if (mStream->Seek(mDataStart, 0) != 0) {
            mChannels = 0;
            return false;
        }
    }
    // The stored count can only lower the total, never promise frames beyond the data.
    if (mHeader->factSize >= 4 && mHeader->factSamples > 0 && mHeader->factSamples < total) {
        total = mHeader->factSamples;
    }
    mTotalFrames = total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total);
    return true;
}

int32_t AuloMSWavSubDecoderADPCM::NextBlock(int32_t blockStart)
{
    mBlockFrames = 0;
    mBlockTaken = 0;
    const int32_t left = mDataSize - mDataRead;
    if (left <= 0) {
        return 0;
    }
    const int32_t want = left < mBlockAlign ? left : mBlockAlign;
    const int32_t got = mStream->Read(mRaw, want);
    // Advances by the bytes asked for, even after a short read, which keeps the count in step with
    // the block layout.
    mDataRead += want;
    if (got <= 0) {
        return 0;
    }
    int32_t frames = DecodeBlock(mRaw, got, mDecoded);
    // Trims padding in the last block: with a total of 1900 and a block starting at 1500, only 400
    // frames count. The start is a parameter because Seek calls this before it updates mPosition.
    if (frames > mTotalFrames - blockStart) {
        frames = mTotalFrames - blockStart > 0 ? mTotalFrames - blockStart : 0;
    }
    mBlockFrames = frames;
    return frames;
}

int32_t AuloMSWavSubDecoderADPCM::Decode(void* buffer, int32_t bytes)
{
    if (!buffer || mChannels < 1 || bytes < 0) {
        return 0;
    }
    const int32_t frameBytes = FrameBytes();
    const int32_t wanted = bytes / frameBytes;
    auto* out = static_cast<uint8_t*>(buffer);
    int32_t done = 0;
    int32_t doneAtWrap = -1;
    while (done < wanted && !mEnded) {
        if (mPosition >= mTotalFrames || (mDataRead >= mDataSize && mBlockTaken >= mBlockFrames)) {
            // A wrap that brought nothing since the last one would spin.
            if (!mLoop || doneAtWrap == done || Seek(0) != 0) {
                break;
            }
            doneAtWrap = done;
            continue;
        }
        if (mBlockTaken >= mBlockFrames) {
            if (NextBlock(mPosition) <= 0) {
                mEnded = 1;
            }
            continue;
        }
        int32_t n = wanted - done;
        // One copy is bounded by the room left in the buffer, the rest of the block and the rest
        // of the sound.
        n = n < mBlockFrames - mBlockTaken ? n : mBlockFrames - mBlockTaken;
        n = n < mTotalFrames - mPosition ? n : mTotalFrames - mPosition;
        std::memcpy(out + int64_t{done} * frameBytes, mDecoded + int64_t{mBlockTaken} * mChannels,
                    size_t(n) * frameBytes);
        mBlockTaken += n;
        mPosition += n;
        done += n;
    }
    return done * frameBytes;
}

int AuloMSWavSubDecoderADPCM::Seek(int32_t frame)
{
    if (!mStream || mChannels < 1 || frame < 0) {
        return -1;
    }
    frame = WrapFrame(frame);
    if (frame >= mTotalFrames) {
        // The end needs no stream access: an empty block and fully read data make the next Decode
        // stop, or wrap when looping.
        mBlockFrames = 0;
        mBlockTaken = 0;
        mDataRead = mDataSize;
        mPosition = mTotalFrames;
        return 0;
    }
    // At 500 frames and 256 bytes per block, frame 1200 lies in block 2: offset 512, block start
    // 1000, 200 frames to skip.
    const int32_t block = frame / mSamplesPerBlock;
    const int64_t offset = int64_t{block} * mBlockAlign;
    if (mStream->Seek(static_cast<int32_t>(mDataStart + offset), 0) != 0) {
        return -1;
    }
    // Has to be set before NextBlock, which derives the bytes left from it.
    mDataRead = static_cast<int32_t>(offset);
    const int32_t blockStart = block * mSamplesPerBlock;
    // The block must reach past the wanted frame; a damaged or short one fails the seek.
    if (NextBlock(blockStart) <= frame - blockStart) {
        return -1;
    }
    mBlockTaken = frame - blockStart;
    mPosition = frame;
    return 0;
}

}  // namespace aulo
