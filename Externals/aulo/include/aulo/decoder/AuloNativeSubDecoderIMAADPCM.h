#pragma once

#include "aulo/decoder/AuloNativeSubDecoderADPCM.h"

namespace aulo {

// Native music segments of IMA ADPCM blocks, one to eight channels.
class AuloNativeSubDecoderIMAADPCM : public AuloNativeSubDecoderADPCM {
public:
    AuloNativeSubDecoderIMAADPCM(StreamCursorInterface* stream, const NativeMusicLayout& layout);

protected:
    int32_t DecodeBlock(const uint8_t* raw, int32_t bytes, int16_t* out) override;
    int32_t BlockFrames(int32_t bytes) const override;
};

}  // namespace aulo
