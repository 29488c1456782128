#pragma once

#include "tessel/video/IImageDataReader.h"
#include "tessel/video/STextureDesc.h"

namespace tessel::video {

// The reader of files whose faces follow one another, each holding its
// levels back to back at exactly computeMipLevelSize3D bytes.
class CImageDataReader : public IImageDataReader {
public:
    CImageDataReader(io::IReadFile* file, const STextureDesc& fileDesc, bool flip, bool hostByteOrder);

    bool setLevelRange(u8 first, u8 end) override;
    bool readAllLevels(void* destination) override;
    bool readFace(ITexture* texture, u8* mappedBase) override;
    bool readNextLevel(CTextureLevelTarget& target, u8& face, u8& level) override;

    STextureDesc FileDesc;
    // Bytes between the last wanted level of a face and the first of the next.
    u32 FaceSkip = 0;
    u8 FaceCount;
    u8 LevelCount;
    u8 CurrentFace = 0;
    u8 CurrentLevel = 0;

private:
    u32 levelSize(u8 level) const;
    // Sum of the sizes of levels [first, end).
    u64 levelsSize(u8 first, u8 end) const;
    bool skipToNextFace();
};

}  // namespace tessel::video
