/*
 * Reads a mipmapped volume whose slices are stored as separate surfaces, each with its own mip
 * chain. Each call of readNextLevel collects the slices of one level into the target and moves
 * m_nextLevel on; the two whole-block methods refuse, since no level lies in one piece.
 */
#include "PVRVolumeReader.h"

#include <algorithm>

#include "CTextureLevelTarget.h"

#include "tessel/io/IReadFile.h"
#include "tessel/video/SPixelFormatDesc.h"

namespace tessel::video {

PVRVolumeReader::PVRVolumeReader(io::IReadFile* file, u32 format, u32 width, u32 height, u32 depth, u8 levelCount,
                                 u64 dataStart, u64 surfaceSize)
    : IImageDataReader(file, width, height, depth, false, true),
      m_format(format),
      m_levelCount(levelCount),
      m_dataStart(dataStart),
      m_surfaceSize(surfaceSize)
{
    // Levels are gathered slice by slice, never mapped whole.
    WholeLevels = false;
}

bool PVRVolumeReader::readAllLevels(void* /*destination*/)
{
    return false;
}

bool PVRVolumeReader::readFace(ITexture* /*texture*/, u8* /*mappedBase*/)
{
    return false;
}

bool PVRVolumeReader::readNextLevel(CTextureLevelTarget& target, u8& face, u8& level)
{
    // The start is taken at the first call, not in the constructor, so a FirstLevel set in between
    // still counts.
    if (!m_started) {
        m_started = true;
        m_nextLevel = FirstLevel;
    }
    const u8 end = std::min(EndLevel, m_levelCount);
    if (m_nextLevel >= end) {
        return false;
    }
    // A surface too small for its chain would mix neighbouring slices.
    if (computeMipChainSize(m_format, Width, Height, m_levelCount, false) > m_surfaceSize) {
        return false;
    }
    const u8 fileLevel = m_nextLevel++;
    face = 0;
    // Target levels count from FirstLevel: with FirstLevel 2, file level 3 becomes level 1.
    level = static_cast<u8>(fileLevel - FirstLevel);
    u8* destination = target.getReadPointer(face, level);
    if (!destination) {
        return false;
    }
    // Where level `fileLevel` sits inside every surface's chain.
    const u64 offset = m_dataStart + computeMipChainSize(m_format, Width, Height, fileLevel, false);
    const u32 sliceSize = computeMipLevelSize(m_format, Width, Height, fileLevel, false);
    const u32 slices = fileLevel < 32 ? std::max(1u, Depth >> fileLevel) : 1u;
    const u64 fileSize = static_cast<u64>(File->getSize());
    for (u32 slice = 0; slice < slices; ++slice) {
        // Level n uses every 2^n-th surface. With depth 8, level 2 has 8 >> 2 = 2 slices, taken
        // from surfaces 0 and 4, and they are packed one after the other in the destination.
        const u64 at = offset + (static_cast<u64>(slice) << fileLevel) * m_surfaceSize;
        if (at + sliceSize > fileSize || !File->seek(static_cast<s32>(at)) ||
            File->read(destination + static_cast<u64>(slice) * sliceSize, sliceSize) != static_cast<s32>(sliceSize)) {
            return false;
        }
    }
    return true;
}

}  // namespace tessel::video
