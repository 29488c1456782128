/*
 * Reads uncompiled level data of an image file into a texture, face after face and, within a face,
 * level after level. setLevelRange comes first: it moves the file to the first wanted level and
 * works out how many bytes separate one face's wanted levels from the next face's. readFace or
 * readNextLevel then walk through the data. They share the file position with CurrentFace and
 * CurrentLevel, so a successful read leaves all three in step.
 */
#include "tessel/video/CImageDataReader.h"

#include <algorithm>

#include "CTextureLevelTarget.h"

#include "tessel/io/IReadFile.h"
#include "tessel/os/Printer.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/SPixelFormatDesc.h"

namespace tessel::video {

namespace {

// Cube faces are stored this many bytes apart at least in a texture's copy.
constexpr u64 CUBE_FACE_ALIGNMENT = 128;

const char* imageReaderFileName(io::IReadFile* file)
{
    return file && file->getFileName() ? file->getFileName() : "";
}

bool skipForward(io::IReadFile* file, u64 bytes)
{
    if (bytes == 0) {
        return true;
    }
    // The sum is made in 64 bits, so a large skip is compared with the file size before it is
    // narrowed for the seek.
    const u64 target = static_cast<u64>(file->getPos()) + bytes;
    // A seek to exactly the end succeeds; the read that follows finds nothing.
    return target <= static_cast<u64>(file->getSize()) && file->seek(static_cast<s32>(target));
}

}  // namespace

// A depth of 0 counts as 1, and the level count is taken from the base's dimensions, which are set
// before these members.
CImageDataReader::CImageDataReader(io::IReadFile* file, const STextureDesc& fileDesc, bool flip, bool hostByteOrder)
    : IImageDataReader(file, static_cast<u32>(fileDesc.width), static_cast<u32>(fileDesc.height),
                       static_cast<u32>(fileDesc.depth > 0 ? fileDesc.depth : 1), flip, hostByteOrder),
      FileDesc(fileDesc),
      FaceCount(fileDesc.type == ETT_CUBE_MAP ? 6 : 1),
      LevelCount(fileDesc.hasMipmaps ? static_cast<u8>(getMipmapLevelCount(Width, Height, Depth)) : 1)
{
    WholeLevels = true;
}

u32 CImageDataReader::levelSize(u8 level) const
{
    return computeMipLevelSize3D(FileDesc.pixelFormat, Width, Height, Depth, level, false);
}

u64 CImageDataReader::levelsSize(u8 first, u8 end) const
{
    u64 size = 0;
    for (u8 level = first; level < end; ++level) {
        size += levelSize(level);
    }
    return size;
}

bool CImageDataReader::setLevelRange(u8 first, u8 end)
{
    IImageDataReader::setLevelRange(first, end);
    const u64 chain = levelsSize(0, LevelCount);
    // A whole chain can be copied in one piece if the faces also lie end to end in the texture. A
    // cube chain of 1364 bytes leaves 84 over 128, so it cannot; one of 1280 bytes can.
    Contiguous = first == 0 && end >= LevelCount && (FaceCount == 1 || chain % CUBE_FACE_ALIGNMENT == 0);
    // The levels after the wanted ones, then those before them in the next face.
    const u8 last = std::min(end, LevelCount);
    // With four levels and the range 1 to 3, this is level 3 of one face plus level 0 of the next.
    FaceSkip = static_cast<u32>(levelsSize(std::min(last, LevelCount), LevelCount) + levelsSize(0, first));
    CurrentLevel = first;
    CurrentFace = 0;
    if (!skipForward(File, levelsSize(0, first))) {
        os::Printer::logf(ELL_ERROR, "loading %s: seek error", imageReaderFileName(File));
        return false;
    }
    return true;
}

bool CImageDataReader::readAllLevels(void* destination)
{
    const u64 size = levelsSize(0, LevelCount) * FaceCount;
    // Refuses a size the file cannot hold before the read is tried.
    if (size > static_cast<u64>(File->getSize())) {
        return false;
    }
    return File->read(destination, static_cast<u32>(size)) == static_cast<s32>(size);
}

bool CImageDataReader::skipToNextFace()
{
    ++CurrentFace;
    CurrentLevel = FirstLevel;
    // After the last face there is nothing to skip, so the file may end right behind the last
    // wanted level.
    return CurrentFace >= FaceCount || skipForward(File, FaceSkip);
}

bool CImageDataReader::readFace(ITexture* texture, u8* mappedBase)
{
    if (CurrentFace >= FaceCount || CurrentFace >= texture->getFaceCount()) {
        return false;
    }
    // Only the levels both the file holds and the texture keeps.
    const u8 textureLevels = (texture->getFlags() & ITexture::EF_LEVEL0_ONLY) ? 1 : texture->getLevelCount();
    // With FirstLevel 1, five levels in the file and a texture that keeps one, this gives 2, so
    // just level 1 is read.
    const u8 last =
        static_cast<u8>(std::min<u32>({EndLevel, LevelCount, static_cast<u32>(FirstLevel + textureLevels)}));
    if (last <= FirstLevel) {
        return false;
    }
    const u64 size = levelsSize(FirstLevel, last);
    u8* face = static_cast<u8*>(texture->getData(CurrentFace, 0));
    u8* start = static_cast<u8*>(texture->getData(0, 0));
    if (!face || !start || size > static_cast<u64>(File->getSize())) {
        return false;
    }
    // The face's offset within the texture's own data is applied to the mapped memory.
    const s32 read = File->read(mappedBase + (face - start), static_cast<u32>(size));
    if (read != static_cast<s32>(size)) {
        return false;
    }
    // Levels the texture does not keep stay in the file.
    if (!skipForward(File, levelsSize(last, std::min(EndLevel, LevelCount)))) {
        return false;
    }
    return skipToNextFace();
}

bool CImageDataReader::readNextLevel(CTextureLevelTarget& target, u8& face, u8& level)
{
    if (CurrentFace >= FaceCount) {
        return false;
    }
    face = CurrentFace;
    // The target counts levels from the start of the range, so file level 2 of a range starting at
    // 1 is its level 1.
    level = static_cast<u8>(CurrentLevel - FirstLevel);
    u8* destination = target.getReadPointer(face, level);
    const u32 size = levelSize(CurrentLevel);
    if (!destination || File->read(destination, size) != static_cast<s32>(size)) {
        return false;
    }
    ++CurrentLevel;
    if (CurrentLevel >= std::min(EndLevel, LevelCount)) {
        return skipToNextFace();
    }
    return true;
}

}  // namespace tessel::video
