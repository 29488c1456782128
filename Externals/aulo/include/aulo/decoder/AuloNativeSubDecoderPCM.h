#pragma once

#include "aulo/decoder/AuloNativeSubDecoder.h"

namespace aulo {

// Native music segments of 16-bit PCM frames.
class AuloNativeSubDecoderPCM : public AuloNativeSubDecoder {
public:
    using AuloNativeSubDecoder::AuloNativeSubDecoder;

    int SeekSegment(int32_t frame, int slot) override;
    int32_t DecodeSegment(void* buffer, int32_t bytes, int slot) override;
};

}  // namespace aulo
