// Streaming a file's levels into a texture: which file levels the texture
// wants, and whether they can be read straight into its storage.
#include "tessel/video/loadTextureData.h"

#include "CTextureLevelTarget.h"

#include "tessel/io/IReadFile.h"
#include "tessel/os/Printer.h"
#include "tessel/video/IImageDataReader.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/PixelConversion.h"
#include "tessel/video/SPixelFormatDesc.h"
#include "tessel/video/SScopedDriverOption.h"
#include "tessel/video/STextureDesc.h"

namespace tessel::video {

namespace {

// The driver option that loads keep off while they fill a texture.
constexpr u32 LOADING_DRIVER_OPTION = 0x200;
// Lock mode of a write.
constexpr u32 LOCK_WRITE = 2;

// Gives an empty string when there is no file or the file has no name, so the %s of the log calls
// never receives a null pointer.
const char* readerFileName(const IImageDataReader& reader)
{
    return reader.File && reader.File->getFileName() ? reader.File->getFileName() : "";
}

// Size of the next smaller level, held at 1: 5 becomes 2, then 1, and stays 1 while the other
// sides go on shrinking.
u32 halved(u32 size)
{
    return size > 1 ? size >> 1 : 1u;
}

// Whole levels straight into the storage mapped at face 0, level 0.
bool readWholeLevels(IImageDataReader& reader, ITexture* texture, u8* base)
{
    const char* name = readerFileName(reader);
    // One read can fill the block only when the file's levels lie back to back and there is a
    // single face; otherwise the faces are read one by one.
    if (reader.Contiguous && texture->getFaceCount() == 1) {
        if (reader.readAllLevels(base)) {
            return true;
        }
        os::Printer::logf(ELL_ERROR, "loading %s: read error", name);
        return false;
    }
    // readFace stops with false both at the end and on an error, so only the count tells them
    // apart. For six faces, stopping after four is a read error and a seventh means a corrupt
    // reader.
    u32 faces = 0;
    while (reader.readFace(texture, base)) {
        ++faces;
    }
    if (faces == texture->getFaceCount()) {
        return true;
    }
    os::Printer::logf(ELL_ERROR,
                      faces > texture->getFaceCount() ? "loading %s: corrupt reader" : "loading %s: read error", name);
    return false;
}

// Reads one level at a time through the target. A level either lands directly in the texture or in
// staging memory, from where it is byte-swapped if needed and converted into the texture.
bool readConvertedLevels(IImageDataReader& reader, const STextureDesc& desc, ITexture* texture, u8 first, u8 end)
{
    const char* name = readerFileName(reader);
    const u32 fileFormat = desc.pixelFormat;
    // Staging can be skipped only when the bytes need no conversion, no flip and no byte swap.
    const bool direct = fileFormat == texture->getPixelFormat() && !reader.Flip && reader.HostByteOrder;
    CTextureLevelTarget target(texture, computeLayeredImageSize(fileFormat, reader.Width, reader.Height, reader.Depth),
                               direct, fileFormat);
    // Counts down one per level read: levels 1 to 4 (end excluded) of a six-face texture allow 3 *
    // 6 = 18. Reaching zero exactly is success, and one level more is refused before it is
    // converted.
    u32 expected = static_cast<u32>(end - first) * texture->getFaceCount();
    u8 face = 0;
    u8 level = 0;
    while (reader.readNextLevel(target, face, level)) {
        if (expected == 0) {
            os::Printer::logf(ELL_ERROR, "loading %s: corrupt reader", name);
            return false;
        }
        --expected;
        if (!target.isStaged()) {
            continue;
        }
        const core::dimension2di size = texture->getLevelDimension(level);
        const u32 width = static_cast<u32>(size.Width);
        // The shift can reach 0 on small levels, which still hold one slice. Slices are converted
        // as stacked rows: 16 rows with depth 4 make 64.
        const u32 depth = static_cast<u32>(texture->getDepth()) >> level;
        const u32 rows = static_cast<u32>(size.Height) * (depth > 0 ? depth : 1u);
        u8* staged = target.getStaging();
        if (!reader.HostByteOrder) {
            swapPixelBytes(fileFormat, staged, computeImageSize(fileFormat, width, rows), false, staged);
        }
        if (!convertPixels(fileFormat, staged, 0, texture->getPixelFormat(), target.getTexturePointer(),
                           texture->getLevelPitch(level), width, rows, reader.Flip, 0)) {
            return false;
        }
    }
    if (expected == 0) {
        return true;
    }
    os::Printer::logf(ELL_ERROR, "loading %s: read error", name);
    return false;
}

}  // namespace

// Halves the file's size until it equals the texture's, skipping one file level per step. A
// 1024x512 file for a 256x128 texture with three levels gives first 2 and end 5. A file of width
// 1000 passes from 500 to 250, misses 256 and fails. On failure first and end stay unset.
bool selectLevelRange(u32 fileWidth, u32 fileHeight, u32 fileDepth, const ITexture& texture, u8& first, u8& end)
{
    const u32 width = static_cast<u32>(texture.getSize().Width);
    const u32 height = static_cast<u32>(texture.getSize().Height);
    const u32 depth = static_cast<u32>(texture.getDepth() > 0 ? texture.getDepth() : 1);
    if (fileWidth < width || fileHeight < height || fileDepth < depth) {
        return false;
    }
    u32 steps = 0;
    while (fileWidth != width || fileHeight != height || fileDepth != depth) {
        fileWidth = halved(fileWidth);
        fileHeight = halved(fileHeight);
        fileDepth = halved(fileDepth);
        if (fileWidth < width || fileHeight < height || fileDepth < depth) {
            return false;
        }
        ++steps;
    }
    first = static_cast<u8>(steps);
    const bool oneLevel = (texture.getFlags() & ITexture::EF_LEVEL0_ONLY) || texture.getLevelCount() <= 1;
    end = static_cast<u8>(oneLevel ? steps + 1 : steps + texture.getLevelCount());
    return true;
}

void* mapTextureData(ITexture* texture, u8 face, u8 level)
{
    return texture ? texture->lock(LOCK_WRITE, face, level) : nullptr;
}

void unmapTextureData(ITexture* texture)
{
    if (texture) {
        texture->unlock();
    }
}

bool loadTextureData(IImageDataReader& reader, const STextureDesc& desc, ITexture* texture)
{
    if (!texture) {
        return false;
    }
    u8 first = 0;
    u8 end = 0;
    if (!selectLevelRange(reader.Width, reader.Height, reader.Depth, *texture, first, end)) {
        os::Printer::logf(ELL_ERROR, "loading %s: requested texture size too large", readerFileName(reader));
        return false;
    }
    if (!reader.setLevelRange(first, end)) {
        return false;
    }
    // Declared before either path is chosen, so it covers both of them up to the return.
    SScopedDriverOption option(texture->getDriver(), LOADING_DRIVER_OPTION, false);
    const bool sameLayout =
        reader.WholeLevels && reader.HostByteOrder && !reader.Flip && desc.pixelFormat == texture->getPixelFormat();
    if (sameLayout) {
        // Whole levels need the storage as one block: a CPU copy of it.
        u8* base = static_cast<u8*>(mapTextureData(texture, 0, 0));
        // Mapped memory that is not the client copy may not be one block, so the lock is released
        // and the levels go one by one. A failed whole read, however, is final and is not retried
        // that way.
        if (base && texture->getClientData() == base) {
            const bool read = readWholeLevels(reader, texture, base);
            unmapTextureData(texture);
            return read;
        }
        if (base) {
            unmapTextureData(texture);
        }
    }
    return readConvertedLevels(reader, desc, texture, first, end);
}

}  // namespace tessel::video
