#pragma once

#include <png.h>

#include "tessel/video/IImageDataReader.h"
#include "tessel/video/STextureDesc.h"

namespace tessel::video {

// Delivers the one level of a PNG file: libpng decodes the rows straight
// into the level target, in the description's pixel format.
class PNGDataReader : public IImageDataReader {
public:
    // `png` and `info` have read the header and set their transformations.
    PNGDataReader(io::IReadFile* file, png_structp png, png_infop info, const STextureDesc& desc);

    bool setLevelRange(u8 first, u8 end) override;
    bool readAllLevels(void* /*destination*/) override { return false; }
    bool readFace(ITexture* /*texture*/, u8* /*mappedBase*/) override { return false; }
    bool readNextLevel(CTextureLevelTarget& target, u8& face, u8& level) override;

private:
    png_structp m_png;
    png_infop m_info;
    STextureDesc m_desc;
    bool m_levelRead = false;
};

}  // namespace tessel::video
