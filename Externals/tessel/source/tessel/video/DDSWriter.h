#pragma once

#include "tessel/video/IImageWriter.h"

namespace tessel::video {

// Writes DirectDraw Surface files in the layout the DDS loader reads: every
// face's whole mip chain, FourCC codes for the block formats that have one,
// channel masks for the others.
class DDSWriter : public IImageWriter {
public:
    bool isAWriteableFileExtension(const char* fileName) const override;
    bool writeData(io::IWriteFile* file, const STextureDesc& desc, const void* const* levels, u8 levelCount,
                   u32 parameter) const override;
};

}  // namespace tessel::video
