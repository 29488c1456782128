/*
 * Hands the stream's bytes out unchanged, in the format given to the decoder. DecodeInto passes a
 * reference when the stream lies in memory and otherwise copies through Decode; in looping mode
 * the end of the stream leads back to byte 0.
 */
#include "DecoderRawCursor.h"

#include <cstdint>

#include "aulo/decoder/DecoderRaw.h"
#include "aulo/io/StreamCursorInterface.h"

namespace aulo {

DecoderRawCursor::DecoderRawCursor(DecoderRaw* decoder, StreamCursorInterface* stream)
    : DecoderCursorInterface(decoder, stream)
{
    mFormat = decoder->GetFormat();
}

int32_t DecoderRawCursor::Decode(void* buffer, int32_t bytes)
{
    if (!mStream || !buffer) {
        return 0;
    }
    auto* out = static_cast<uint8_t*>(buffer);
    int32_t done = 0;
    while (done < bytes) {
        const int32_t n = mStream->Read(out + done, bytes - done);
        if (n < 1) {
            break;
        }
        done += n;
        // Going back at once lets one call run past the end and fill the rest of the buffer from
        // the start.
        if (mLoop && mStream->IsEnd() && mStream->Seek(0, 0) != 0) {
            break;
        }
    }
    return done;
}

int32_t DecoderRawCursor::DecodeInto(void** holder, int32_t bytes)
{
    if (!holder) {
        return 0;
    }
    int32_t n = 0;
    if (mStream && mStream->IsMemoryBacked()) {
        n = mStream->ReadRef(holder, bytes);
        if (mLoop && mStream->IsEnd()) {
            mStream->Seek(0, 0);
        }
    } else {
        n = Decode(*holder, bytes);
    }
    if (n == 0) {
        mEnded = true;
    }
    return n;
}

bool DecoderRawCursor::HasData()
{
    if (mEnded || !mStream) {
        return false;
    }
    if (mLoop && mStream->IsEnd()) {
        Seek(0);
    }
    return !mStream->IsEnd();
}

int DecoderRawCursor::Seek(int32_t frame)
{
    if (!mStream || frame < 0 || frame > mFormat.frames) {
        return -1;
    }
    // Frame 1000 of 16-bit stereo starts at byte 1000 * 2 * 2 = 4000; 64 bits keep a large product
    // from wrapping before the check.
    const int64_t offset = int64_t{frame} * mFormat.channels * (mFormat.bitsPerSample / 8);
    if (offset > INT32_MAX) {
        return -1;
    }
    return mStream->Seek(static_cast<int32_t>(offset), 0) == 0 ? 0 : -1;
}

bool DecoderRawCursor::IsMemoryResident() const
{
    return mStream && mStream->IsMemoryBacked();
}

}  // namespace aulo
