#pragma once

#include "tessel/video/IImageWriter.h"

namespace tessel::video {

// Writes version-2 PVR files in the layout the PVR loader reads: every
// surface's whole mip chain, with the pixel type and flags of its format and
// the format's channel masks.
class PVRWriter : public IImageWriter {
public:
    bool isAWriteableFileExtension(const char* fileName) const override;
    bool writeData(io::IWriteFile* file, const STextureDesc& desc, const void* const* levels, u8 levelCount,
                   u32 parameter) const override;
};

}  // namespace tessel::video
