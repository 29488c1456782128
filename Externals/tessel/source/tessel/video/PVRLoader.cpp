/*
 * Turns PVR files into texture descriptions, texture data or a CImage. Every operation starts from
 * readWords, which reads the header from the start of the file; loadHeader, loadData and loadImage
 * add the checks of readPVRHeader. loadHeader maps the flags to a type, layout and pixel format,
 * and loadData runs it again before choosing a reader for the surfaces. loadImage takes a separate
 * path: it uses the image formats of the pixel type table and reads a single surface into memory.
 */
#include "PVRLoader.h"

#include <cstring>

#include "ImageFileIO.h"
#include "PVRFormat.h"
#include "PVRVolumeReader.h"

#include "tessel/os/Printer.h"
#include "tessel/video/CImage.h"
#include "tessel/video/CImageDataReader.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/SPixelFormatDesc.h"
#include "tessel/video/STextureDesc.h"
#include "tessel/video/loadTextureData.h"

namespace tessel::video {

namespace {

// Seeks to 0 itself, so the caller's file position does not matter, and leaves the file just past
// the header. loadImage relies on that position when it reads the first surface.
bool readWords(io::IReadFile* file, u32 (&words)[pvr::EHW_COUNT])
{
    u8 bytes[pvr::HEADER_SIZE];
    if (!file || !file->seek(0) || file->read(bytes, sizeof bytes) != static_cast<s32>(sizeof bytes)) {
        return false;
    }
    for (u32 i = 0; i < pvr::EHW_COUNT; ++i) {
        words[i] = imagefile::le32(bytes + 4 * i);
    }
    return words[pvr::EHW_HEADER_SIZE] == pvr::HEADER_SIZE && words[pvr::EHW_MAGIC] == pvr::MAGIC;
}

// The header every operation reads first: its size and magic, a mipmap flag
// with levels, six surfaces for a cube map, a whole mip chain.
bool readPVRHeader(io::IReadFile* file, u32 (&words)[pvr::EHW_COUNT])
{
    if (!readWords(file, words)) {
        return false;
    }
    const u32 flags = words[pvr::EHW_FLAGS];
    if (((flags & pvr::FLAG_MIPMAPS) != 0 && words[pvr::EHW_MIPMAP_COUNT] == 0) ||
        ((flags & pvr::FLAG_CUBE_MAP) != 0 && words[pvr::EHW_SURFACE_COUNT] != 6)) {
        return false;
    }
    const char* name = imagefile::nameOf(file);
    if (words[pvr::EHW_WIDTH] == 0 || words[pvr::EHW_HEIGHT] == 0 || words[pvr::EHW_SURFACE_COUNT] == 0) {
        os::Printer::logf(ELL_ERROR, "loading %s: read error", name);
        return false;
    }
    if ((flags & pvr::FLAG_MIPMAPS) != 0) {
        const u32 depth = (flags & pvr::FLAG_VOLUME) != 0 ? words[pvr::EHW_SURFACE_COUNT] : 1;
        // The header's count leaves out the base level: a full 256x256 chain has 9 levels, so the
        // count must be 8. The sum is made in 64 bits because a count of 0xFFFFFFFF plus 1 would
        // wrap to 0.
        if (getMipmapLevelCount(words[pvr::EHW_WIDTH], words[pvr::EHW_HEIGHT], depth) !=
            static_cast<u64>(words[pvr::EHW_MIPMAP_COUNT]) + 1) {
            os::Printer::logf(ELL_ERROR, "loading %s: incomplete mipmap chain not supported", name);
            return false;
        }
    }
    return true;
}

// Gives null for a type that is not in the table; both callers turn that into an unsupported
// format error.
const pvr::SPixelType* findPixelType(u32 flags)
{
    for (const pvr::SPixelType& entry : pvr::PIXEL_TYPES) {
        if (entry.type == (flags & pvr::FLAG_TYPE_MASK)) {
            return &entry;
        }
    }
    return nullptr;
}

// The type codes that loadHeader holds to power-of-two sides. A code left out of this list skips
// that check.
bool isPVRTCType(u32 type)
{
    return type == 12 || type == 13 || type == 24 || type == 25 || type == 28 || type == 29;
}

bool isPowerOfTwo(u32 value)
{
    // value & (value - 1) clears the lowest set bit: 8 & 7 is 0, while 12 & 11 leaves 8. Zero has
    // no bit to clear and needs its own test.
    return value != 0 && (value & (value - 1)) == 0;
}

}  // namespace

bool PVRLoader::isALoadableFileExtension(const char* fileName) const
{
    return imagefile::nameContains(fileName, ".pvr");
}

// Tests just the header size and magic, so a file accepted here can still be refused by loadHeader
// or loadImage.
bool PVRLoader::isALoadableFileFormat(io::IReadFile* file) const
{
    u32 words[pvr::EHW_COUNT];
    return readWords(file, words);
}

// Fills desc while it is still checking, so after a false the description may be partly written
// and must not be used.
bool PVRLoader::loadHeader(io::IReadFile* file, STextureDesc& desc) const
{
    u32 words[pvr::EHW_COUNT];
    if (!readPVRHeader(file, words)) {
        return false;
    }
    const char* name = imagefile::nameOf(file);
    const u32 flags = words[pvr::EHW_FLAGS];
    const u32 surfaces = words[pvr::EHW_SURFACE_COUNT];
    if ((flags & pvr::FLAG_CUBE_MAP) != 0) {
        desc.type = ETT_CUBE_MAP;
    } else {
        desc.type = (flags & pvr::FLAG_VOLUME) != 0 ? ETT_3D : ETT_2D;
    }
    desc.layout = (flags & pvr::FLAG_TWIDDLED) != 0 ? ETL_SWIZZLED : ETL_LINEAR;
    desc.width = static_cast<s32>(words[pvr::EHW_WIDTH]);
    desc.height = static_cast<s32>(words[pvr::EHW_HEIGHT]);
    desc.depth = (flags & pvr::FLAG_VOLUME) != 0 ? static_cast<s32>(surfaces) : 1;
    desc.hasMipmaps = (flags & pvr::FLAG_MIPMAPS) != 0;
    // The data size word counts the bytes of one surface. Six cube faces of 1000 bytes need
    // exactly 6000 bytes after the header; trailing bytes are refused as well as missing ones.
    if (static_cast<u64>(file->getSize()) !=
        pvr::HEADER_SIZE + static_cast<u64>(surfaces) * words[pvr::EHW_DATA_SIZE]) {
        os::Printer::logf(ELL_ERROR, "loading %s: file size mismatches header info", name);
        return false;
    }
    const pvr::SPixelType* type = findPixelType(flags);
    if (type && isPVRTCType(type->type) &&
        (!isPowerOfTwo(words[pvr::EHW_WIDTH]) || !isPowerOfTwo(words[pvr::EHW_HEIGHT]))) {
        os::Printer::logf(ELL_ERROR, "loading %s: NPOT PVRTC tetures not supported", name);
        return false;
    }
    if (!type) {
        os::Printer::logf(ELL_ERROR, "loading %s: pixel format 0x%02x not supported", name,
                          flags & pvr::FLAG_TYPE_MASK);
        return false;
    }
    desc.pixelFormat = (flags & pvr::FLAG_ALPHA) != 0 ? type->textureAlphaFormat : type->textureFormat;
    if ((flags & pvr::FLAG_TWIDDLED) != 0 && !isCompressedPixelFormat(desc.pixelFormat)) {
        os::Printer::logf(ELL_ERROR, "loading %s: twiddled format not supported", name);
        return false;
    }
    return true;
}

// The file's own description decides what is read; the caller's is the one
// the texture was made for from the same header.
bool PVRLoader::loadData(io::IReadFile* file, const STextureDesc& /*desc*/,
                         const boost::intrusive_ptr<ITexture>& texture) const
{
    STextureDesc fileDesc;
    if (!loadHeader(file, fileDesc) || !file->seek(static_cast<s32>(pvr::HEADER_SIZE))) {
        return false;
    }
    // Each slice of a mipmapped volume is a surface with its own chain, so the slices of one level
    // lie apart in the file and need a reader that gathers them. The header is read again because
    // the description does not carry the surface size; the file position this moves is of no
    // concern, as that reader seeks to each slice.
    if (fileDesc.type == ETT_3D && fileDesc.hasMipmaps) {
        u32 words[pvr::EHW_COUNT];
        if (!readWords(file, words)) {
            return false;
        }
        const u32 depth = static_cast<u32>(fileDesc.depth);
        const u32 width = static_cast<u32>(fileDesc.width);
        const u32 height = static_cast<u32>(fileDesc.height);
        PVRVolumeReader reader(file, fileDesc.pixelFormat, width, height, depth,
                               static_cast<u8>(getMipmapLevelCount(width, height, depth)), pvr::HEADER_SIZE,
                               words[pvr::EHW_DATA_SIZE]);
        return loadTextureData(reader, fileDesc, texture.get());
    }
    CImageDataReader reader(file, fileDesc, false, true);
    return loadTextureData(reader, fileDesc, texture.get());
}

boost::intrusive_ptr<CImage> PVRLoader::loadImage(io::IReadFile* file) const
{
    u32 words[pvr::EHW_COUNT];
    if (!readPVRHeader(file, words)) {
        return nullptr;
    }
    const u32 flags = words[pvr::EHW_FLAGS];
    const pvr::SPixelType* type = findPixelType(flags);
    const u32 format = !type                            ? EPF_UNKNOWN
                       : (flags & pvr::FLAG_ALPHA) != 0 ? type->imageAlphaFormat
                                                        : type->imageFormat;
    if (format == EPF_UNKNOWN) {
        os::Printer::log("PVR loader", "unsupported format", ELL_ERROR);
        return nullptr;
    }
    const u32 width = words[pvr::EHW_WIDTH];
    const u32 height = words[pvr::EHW_HEIGHT];
    // Levels after the base; the count word is ignored when the mipmap flag is clear. The limit of
    // 32 below also keeps further + 1 within a u8.
    const u32 further = (flags & pvr::FLAG_MIPMAPS) != 0 ? words[pvr::EHW_MIPMAP_COUNT] : 0;
    const u32 size = words[pvr::EHW_DATA_SIZE];
    // The level table follows from the format: a surface smaller than its
    // chain would put level pointers past the block.
    const u64 chain = further < 32 && width <= 0xFFFFu && height <= 0xFFFFu
                          ? computeMipChainSize(format, width, height, static_cast<u8>(further + 1), false)
                          : 0;
    // Checking against the bytes left comes before the allocation, so a wrong size word cannot ask
    // for up to 4 GB that the file does not hold.
    if (chain == 0 || size < chain || size > imagefile::bytesLeft(file)) {
        os::Printer::log("corrupt PVR file", imagefile::nameOf(file), ELL_ERROR);
        return nullptr;
    }
    // Deleted here only if the read fails; otherwise the pointer is passed on to the CImage.
    u8* block = new u8[size];
    if (!imagefile::readExact(file, block, size)) {
        delete[] block;
        os::Printer::log("corrupt PVR file", imagefile::nameOf(file), ELL_ERROR);
        return nullptr;
    }
    return new CImage(format, core::dimension2du(width, height), block, size, further, true, true);
}

}  // namespace tessel::video
