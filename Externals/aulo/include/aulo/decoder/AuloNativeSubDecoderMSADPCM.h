#pragma once

#include "aulo/decoder/AuloNativeSubDecoderADPCM.h"

namespace aulo {

// Native music segments of Microsoft ADPCM blocks, with the file's "Msae"
// coefficient table.
class AuloNativeSubDecoderMSADPCM : public AuloNativeSubDecoderADPCM {
public:
    // Without a table (or with an empty or oversized one) the format is zero.
    AuloNativeSubDecoderMSADPCM(StreamCursorInterface* stream, const NativeMusicLayout& layout,
                                const FmtExtendedInfos* extension);

protected:
    int32_t DecodeBlock(const uint8_t* raw, int32_t bytes, int16_t* out) override;
    int32_t BlockFrames(int32_t bytes) const override;

private:
    const FmtExtendedInfos* mExtension;
};

}  // namespace aulo
