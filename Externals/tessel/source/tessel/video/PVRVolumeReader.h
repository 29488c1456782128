#pragma once

#include "tessel/video/IImageDataReader.h"

namespace tessel::video {

// The reader of PVR volumes with mipmaps. The container keeps a volume slice
// by slice: surface s holds its own chain, whose level l is the level-l slice
// covering s (slice s >> l). A level of the volume is therefore gathered from
// surfaces 0, 2^l, 2*2^l ... rather than read in one piece.
class PVRVolumeReader : public IImageDataReader {
public:
    // `dataStart` is the file offset of surface 0; `surfaceSize` the bytes of
    // one surface with all its levels.
    PVRVolumeReader(io::IReadFile* file, u32 format, u32 width, u32 height, u32 depth, u8 levelCount, u64 dataStart,
                    u64 surfaceSize);

    bool readAllLevels(void* destination) override;
    bool readFace(ITexture* texture, u8* mappedBase) override;
    bool readNextLevel(CTextureLevelTarget& target, u8& face, u8& level) override;

private:
    u32 m_format;
    u8 m_levelCount;
    u8 m_nextLevel = 0;
    bool m_started = false;
    u64 m_dataStart;
    u64 m_surfaceSize;
};

}  // namespace tessel::video
