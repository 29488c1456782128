#pragma once

#include "aulo/decoder/DecoderCursorInterface.h"

namespace aulo {

class DecoderRaw;

// Reads the stream as it is; a memory stream is served by reference.
class DecoderRawCursor : public DecoderCursorInterface {
public:
    DecoderRawCursor(DecoderRaw* decoder, StreamCursorInterface* stream);

    int32_t Decode(void* buffer, int32_t bytes) override;
    int32_t DecodeInto(void** holder, int32_t bytes) override;
    bool HasData() override;
    int Seek(int32_t frame) override;
    bool IsMemoryResident() const override;

private:
    // Never cleared: a cursor that ran out without looping stays ended.
    bool mEnded = false;
};

}  // namespace aulo
