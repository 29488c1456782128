#pragma once

#include "KTXFormat.h"

#include "tessel/video/IImageDataReader.h"

namespace tessel::video {

// Walks a KTX file's levels: each level's size word, then that many bytes
// per face, each face padded to a multiple of 4. Levels come level by level
// (all faces of one level before the next), so only the level-by-level path
// of loadTextureData serves it.
class KTXDataReader : public IImageDataReader {
public:
    // `file` stands at the first level's size word.
    KTXDataReader(io::IReadFile* file, const ktx::SHeader& header, u32 pixelFormat, bool hostOrder);

    bool setLevelRange(u8 first, u8 end) override;
    bool readAllLevels(void*) override { return false; }
    bool readFace(ITexture*, u8*) override { return false; }
    bool readNextLevel(CTextureLevelTarget& target, u8& face, u8& level) override;

    ktx::SHeader Header;
    u32 PixelFormat;
    u32 ImageSize = 0;
    u32 LevelCount;
    u32 FaceCount;
    u32 CurrentLevel = 0;
    u32 CurrentFace = 0;

private:
    // The size word of the current level; a size larger than the level can
    // hold is refused, as it would write past the level's memory.
    bool readImageSize();
};

}  // namespace tessel::video
