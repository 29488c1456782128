// WAV bytes from the fuzzer through the audio engine's WAV decoder: the
// chunk walk and every sub-decoder, read whole, looped, sought and read by a
// second cursor. Any input gives a zero format or a cursor that stays inside
// the bytes.
#include <cstddef>
#include <cstdint>
#include <limits>

#include "aulo/core/Memory.h"
#include "aulo/decoder/DecoderCursorInterface.h"
#include "aulo/decoder/DecoderMSWav.h"
#include "aulo/io/StreamCursorInterface.h"
#include "aulo/io/StreamMemoryBuffer.h"

namespace {

void ReadCursor(aulo::DecoderCursorInterface* cursor)
{
    if (cursor->GetFormat().channels < 1) {
        return;
    }
    // Odd sizes, so that partial frames are asked for too.
    int16_t buffer[2049];
    int32_t budget = 1 << 20;
    while (cursor->HasData() && budget > 0) {
        const int32_t n = cursor->Decode(buffer, sizeof(buffer) - 3);
        if (n <= 0) {
            break;
        }
        budget -= n;
    }
    const int32_t frames = cursor->GetFormat().frames;
    cursor->SetLoop(true);
    for (int32_t frame : {0, frames / 3, frames - 1, frames, frames + 7, -1}) {
        cursor->Seek(frame);
        cursor->Decode(buffer, 1001);
    }
    // A looping read much longer than the sound.
    cursor->Seek(0);
    cursor->Decode(buffer, sizeof(buffer));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
        return 0;
    }
    aulo::StreamMemoryBuffer stream(aulo::MemoryBufferDesc{data, static_cast<int32_t>(size)});
    aulo::DecoderInterface* decoder = aulo::DecoderMSWavFactory(nullptr);
    for (int pass = 0; pass < 2; ++pass) {
        aulo::StreamCursorInterface* streamCursor = stream.CreateNewCursor();
        if (!streamCursor) {
            break;
        }
        aulo::DecoderCursorInterface* cursor = decoder->CreateNewCursor(streamCursor);
        if (cursor) {
            ReadCursor(cursor);
        }
        decoder->DestroyCursor(cursor);
        stream.DestroyCursor(streamCursor);
    }
    aulo::Delete(decoder);
    return 0;
}
