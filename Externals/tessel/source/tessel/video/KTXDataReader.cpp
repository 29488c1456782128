/*
 * Feeds the faces of a KTX file to a level target one at a time, reading forward from the first
 * size word. setLevelRange skips the levels below the range and reads the next size word ahead.
 * Each readNextLevel call then spends that size on one face and, after a level's last face,
 * fetches the following size.
 */
#include "KTXDataReader.h"

#include <algorithm>

#include "CTextureLevelTarget.h"
#include "ImageFileIO.h"

#include "tessel/os/Printer.h"
#include "tessel/video/SPixelFormatDesc.h"

namespace tessel::video {

namespace {

bool skipBytes(io::IReadFile* file, u64 bytes)
{
    // The sum is made in 64 bits so that a large count cannot wrap past the size check.
    const u64 target = static_cast<u64>(file->getPos()) + bytes;
    return target <= static_cast<u64>(file->getSize()) && file->seek(static_cast<s32>(target));
}

// Rounds up to a multiple of 4: 5 gives 8 - 0 = 8, and 8 gives 11 - 3 = 8.
u32 padded(u32 size)
{
    return size + 3 - ((size + 3) % 4);
}

}  // namespace

KTXDataReader::KTXDataReader(io::IReadFile* file, const ktx::SHeader& header, u32 pixelFormat, bool hostOrder)
    : IImageDataReader(file, header.pixelWidth, std::max(header.pixelHeight, 1u), std::max(header.pixelDepth, 1u),
                       false, hostOrder),
      Header(header),
      PixelFormat(pixelFormat),
      LevelCount(ktx::levelCountOf(header)),
      FaceCount(header.numberOfFaces)
{
}

bool KTXDataReader::readImageSize()
{
    u8 bytes[4];
    const char* name = imagefile::nameOf(File);
    if (!imagefile::readExact(File, bytes, 4)) {
        os::Printer::logf(ELL_ERROR, "loading %s: read error", name);
        return false;
    }
    const u32 stored = imagefile::le32(bytes);
    ImageSize = HostByteOrder ? stored : ktx::swap32(stored);
    const u32 computed = computeMipLevelSize3D(PixelFormat, Width, Height, Depth, static_cast<u8>(CurrentLevel), false);
    if (ImageSize > computed) {
        os::Printer::logf(ELL_ERROR, "loading %s: read error", name);
        return false;
    }
    return true;
}

bool KTXDataReader::setLevelRange(u8 first, u8 end)
{
    IImageDataReader::setLevelRange(first, end);
    // Counts from level 0 without seeking back, so the file must still stand at the first level's
    // size word.
    for (CurrentLevel = 0; CurrentLevel < first && CurrentLevel < LevelCount; ++CurrentLevel) {
        if (!readImageSize()) {
            return false;
        }
        if (!skipBytes(File, static_cast<u64>(padded(ImageSize)) * FaceCount)) {
            os::Printer::logf(ELL_ERROR, "loading %s: seek error", imagefile::nameOf(File));
            return false;
        }
    }
    CurrentFace = 0;
    return CurrentLevel >= LevelCount || readImageSize();
}

bool KTXDataReader::readNextLevel(CTextureLevelTarget& target, u8& face, u8& level)
{
    if (CurrentLevel >= std::min<u32>(EndLevel, LevelCount)) {
        return false;
    }
    face = static_cast<u8>(CurrentFace);
    // The target numbers levels from the start of the range: file level 3 with FirstLevel 2 is
    // level 1.
    level = static_cast<u8>(CurrentLevel - FirstLevel);
    u8* destination = target.getReadPointer(face, level);
    if (!destination || !imagefile::readExact(File, destination, ImageSize) ||
        !skipBytes(File, padded(ImageSize) - ImageSize)) {
        return false;
    }
    if (++CurrentFace < FaceCount) {
        return true;
    }
    CurrentFace = 0;
    ++CurrentLevel;
    // Past the range no size word is read, since the file may end there.
    return CurrentLevel >= std::min<u32>(EndLevel, LevelCount) || readImageSize();
}

}  // namespace tessel::video
