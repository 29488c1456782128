#pragma once

#include "JPEGSupport.h"

#include "tessel/video/IImageDataReader.h"
#include "tessel/video/STextureDesc.h"

namespace tessel::video {

// Delivers the one level of a JPEG file: the decompressor, whose header is
// read, decodes its rows straight into the level target.
class JPEGDataReader : public IImageDataReader {
public:
    JPEGDataReader(io::IReadFile* file, j_decompress_ptr decompressor, jpeg::SErrorManager& errors,
                   const STextureDesc& desc);

    bool setLevelRange(u8 first, u8 end) override;
    bool readAllLevels(void* /*destination*/) override { return false; }
    bool readFace(ITexture* /*texture*/, u8* /*mappedBase*/) override { return false; }
    bool readNextLevel(CTextureLevelTarget& target, u8& face, u8& level) override;

private:
    j_decompress_ptr m_decompressor;
    jpeg::SErrorManager& m_errors;
    STextureDesc m_desc;
    bool m_levelRead = false;
};

// Decodes every row of a started decompression into rows `pitch` bytes
// apart; false on a library error or when the data stops delivering rows.
bool readJPEGRows(j_decompress_ptr decompressor, jpeg::SErrorManager& errors, u8* destination, size_t pitch);

}  // namespace tessel::video
