/*
 * Checks a KTX header, maps its OpenGL enumerants to an engine pixel format and streams the levels
 * into a texture. readHeader parses and validates the raw words, pixelFormatOf picks the format,
 * and loadHeader turns both into a texture description. loadData runs loadHeader, reads the header
 * again for the raw fields, steps over the key and value data and hands the file to a
 * KTXDataReader. No state is kept between calls, and both header reads seek to offset 0.
 */
#include "KTXLoader.h"

#include <algorithm>
#include <cstring>

#include "ImageFileIO.h"
#include "KTXDataReader.h"
#include "KTXFormat.h"

#include "tessel/os/Printer.h"
#include "tessel/video/CImage.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/STextureDesc.h"
#include "tessel/video/loadTextureData.h"

namespace tessel::video {

namespace ktx {

namespace {

// OpenGL enumerants of the format table.
enum : u32 {
    // These numbers are stored in the files themselves, so they are fixed by OpenGL and must not
    // be renumbered.
    GL_UNSIGNED_BYTE = 0x1401,
    GL_UNSIGNED_SHORT = 0x1403,
    GL_INT = 0x1404,
    GL_UNSIGNED_INT = 0x1405,
    GL_FLOAT = 0x1406,
    GL_DEPTH_COMPONENT = 0x1902,
    GL_ALPHA = 0x1906,
    GL_RGB = 0x1907,
    GL_RGBA = 0x1908,
    GL_LUMINANCE = 0x1909,
    GL_LUMINANCE_ALPHA = 0x190A,
    GL_UNSIGNED_SHORT_4_4_4_4 = 0x8033,
    GL_UNSIGNED_SHORT_5_5_5_1 = 0x8034,
    GL_UNSIGNED_INT_8_8_8_8 = 0x8035,
    GL_BGR = 0x80E0,
    GL_BGRA = 0x80E1,
    GL_UNSIGNED_SHORT_5_6_5 = 0x8363,
    GL_UNSIGNED_SHORT_4_4_4_4_REV = 0x8365,
    GL_UNSIGNED_SHORT_1_5_5_5_REV = 0x8366,
    GL_UNSIGNED_INT_8_8_8_8_REV = 0x8367,
    GL_UNSIGNED_INT_2_10_10_10_REV = 0x8368,
    GL_DEPTH_STENCIL = 0x84F9,
    GL_UNSIGNED_INT_24_8 = 0x84FA,
    GL_HALF_FLOAT_OES = 0x8D61,
    GL_RGBA_INTEGER = 0x8D99,
};

struct SFormatEntry {
    u32 glFormat;
    u32 glType;  // the internal format for compressed entries (glFormat 0)
    u32 format;
};

// Formats whose byte layout does not depend on the file's byte order; the
// packed 8-8-8-8 types are settled in pixelFormatOf.
constexpr SFormatEntry FORMATS[] = {
    {0, 0x83F0, EPF_COMPRESSED_RGB_S3TC_DXT1},
    {0, 0x83F1, EPF_COMPRESSED_RGBA_S3TC_DXT1},
    {0, 0x83F2, EPF_COMPRESSED_RGBA_S3TC_DXT3},
    {0, 0x83F3, EPF_COMPRESSED_RGBA_S3TC_DXT5},
    {0, 0x8C00, EPF_COMPRESSED_RGB_PVRTC_4BPP},
    {0, 0x8C01, EPF_COMPRESSED_RGB_PVRTC_2BPP},
    {0, 0x8C02, EPF_COMPRESSED_RGBA_PVRTC_4BPP},
    {0, 0x8C03, EPF_COMPRESSED_RGBA_PVRTC_2BPP},
    {0, 0x8C92, EPF_COMPRESSED_ATC_RGB},
    {0, 0x8C93, EPF_COMPRESSED_ATC_RGBA_EXPLICIT_ALPHA},
    {0, 0x87EE, EPF_COMPRESSED_ATC_RGBA_INTERPOLATED_ALPHA},
    {0, 0x87F9, EPF_COMPRESSED_3DC_X},
    {0, 0x87FA, EPF_COMPRESSED_3DC_XY},
    {0, 0x8D64, EPF_COMPRESSED_RGB8_ETC},
    {GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, EPF_DEPTH16},
    {GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, EPF_DEPTH32},
    {GL_ALPHA, GL_UNSIGNED_BYTE, EPF_A8},
    {GL_RGB, GL_UNSIGNED_BYTE, EPF_R8G8B8},
    {GL_RGB, GL_FLOAT, EPF_RGB32F},
    {GL_RGB, GL_UNSIGNED_SHORT_5_6_5, EPF_R5G6B5},
    {GL_RGB, GL_HALF_FLOAT_OES, EPF_RGB16F},
    {GL_RGBA, GL_UNSIGNED_BYTE, EPF_R8G8B8A8},
    {GL_RGBA, GL_FLOAT, EPF_RGBA32F},
    {GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, EPF_R4G4B4A4},
    {GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, EPF_R5G5B5A1},
    {GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, EPF_A2B10G10R10},
    {GL_RGBA, GL_HALF_FLOAT_OES, EPF_RGBA16F},
    {GL_LUMINANCE, GL_UNSIGNED_BYTE, EPF_L8},
    {GL_LUMINANCE, GL_UNSIGNED_SHORT, EPF_L16},
    {GL_LUMINANCE, GL_FLOAT, EPF_LF},
    {GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, EPF_L8A8},
    {GL_BGR, GL_UNSIGNED_BYTE, EPF_B8G8R8},
    {GL_BGRA, GL_UNSIGNED_BYTE, EPF_B8G8R8A8},
    {GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, EPF_A4R4G4B4},
    {GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, EPF_A1R5G5B5},
    {GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, EPF_DEPTH24_STENCIL8},
    {GL_RGBA_INTEGER, GL_INT, EPF_RGBA32I},
};

// A range test: it holds only while the PVRTC formats lie together in the enumeration, with RGB
// 2BPP first and RGBA 4BPP last.
bool isPVRTC(u32 format)
{
    return format >= EPF_COMPRESSED_RGB_PVRTC_2BPP && format <= EPF_COMPRESSED_RGBA_PVRTC_4BPP;
}

bool isPowerOfTwo(u32 value)
{
    // Clearing the lowest set bit leaves 0 for a power of two: 8 & 7 is 0, but 12 & 11 is 8. Zero
    // needs its own test because it would pass the second one.
    return value != 0 && (value & (value - 1)) == 0;
}

}  // namespace

bool readHeader(io::IReadFile* file, SHeader& header, bool& hostOrder)
{
    u8 bytes[HEADER_SIZE];
    // A null file, a short read or a wrong identifier fails without a message, while the later
    // checks log their reason. Those later checks run after header is filled, so callers must go
    // by the result and not by the contents.
    if (!file || !file->seek(0) || file->read(bytes, HEADER_SIZE) != static_cast<s32>(HEADER_SIZE) ||
        std::memcmp(bytes, IDENTIFIER, sizeof IDENTIFIER) != 0) {
        return false;
    }
    // The endianness word reads 0x04030201 in the writer's byte order; a
    // first byte of 1 means the writer's order is this machine's.
    hostOrder = bytes[12] == 1;
    // A big-endian file holds the bytes 04 03 02 01, which le32 assembles as 0x01020304; its words
    // then need swapping.
    const bool swap = imagefile::le32(bytes + 12) == 0x01020304u;
    u32 words[12];
    for (u32 i = 0; i < 12; ++i) {
        const u32 word = imagefile::le32(bytes + 16 + 4 * i);
        words[i] = swap ? swap32(word) : word;
    }
    // The words are copied over the struct in one go, so SHeader's members must keep the file's
    // order and have no padding.
    static_assert(sizeof(SHeader) == sizeof words);
    std::memcpy(&header, words, sizeof words);

    const char* name = imagefile::nameOf(file);
    if (header.numberOfArrayElements != 0) {
        os::Printer::logf(ELL_ERROR, "loading %s: texture arrays not supported", name);
        return false;
    }
    if (header.pixelWidth == 0) {
        os::Printer::logf(ELL_ERROR, "loading %s: null width in file", name);
        return false;
    }
    if (header.pixelHeight == 0 && header.pixelDepth != 0) {
        os::Printer::logf(ELL_ERROR, "loading %s: invalid dimensions in file (height == 0 while detph > 0)", name);
        return false;
    }
    // Counts of 0 and 1 both mean a single level and pass; a larger count must equal the full
    // chain for the extents, with an absent height or depth taken as 1.
    if (header.numberOfMipmapLevels > 1 &&
        header.numberOfMipmapLevels !=
            getMipmapLevelCount(header.pixelWidth, std::max(header.pixelHeight, 1u), std::max(header.pixelDepth, 1u))) {
        os::Printer::logf(ELL_ERROR, "loading %s: incomplete mipmap chain not supported", name);
        return false;
    }
    if (header.numberOfFaces == 6 && (header.pixelHeight == 0 || header.pixelDepth != 0)) {
        os::Printer::logf(ELL_ERROR, "loading %s: invalid cube map dimensions", name);
        return false;
    }
    if (header.numberOfFaces != 1 && header.numberOfFaces != 6) {
        os::Printer::logf(ELL_ERROR, "loading %s: invalid number of faces in file", name);
        return false;
    }
    return true;
}

u32 pixelFormatOf(const SHeader& header, bool hostOrder)
{
    // Packed 8-8-8-8 words name their bytes from the most significant one:
    // in memory they come reversed when the file's order is this machine's.
    if (header.glType == GL_UNSIGNED_INT_8_8_8_8 || header.glType == GL_UNSIGNED_INT_8_8_8_8_REV) {
        // GL_UNSIGNED_INT_8_8_8_8 in host order gives true == true, so RGBA is taken as reversed
        // and becomes EPF_A8B8G8R8. The _REV type or a foreign order flips the result once, and
        // both together flip it back.
        const bool reversed = (header.glType == GL_UNSIGNED_INT_8_8_8_8) == hostOrder;
        if (header.glFormat == GL_RGBA) {
            return reversed ? EPF_A8B8G8R8 : EPF_R8G8B8A8;
        }
        if (header.glFormat == GL_BGRA) {
            return reversed ? EPF_A8R8G8B8 : EPF_B8G8R8A8;
        }
        return EPF_UNKNOWN;
    }
    // Compressed data has glFormat 0 and is told apart by its internal format: 0x83F1 finds
    // EPF_COMPRESSED_RGBA_S3TC_DXT1.
    const u32 type = header.glFormat == 0 ? header.glInternalFormat : header.glType;
    for (const SFormatEntry& entry : FORMATS) {
        if (entry.glFormat == header.glFormat && entry.glType == type) {
            return entry.format;
        }
    }
    return EPF_UNKNOWN;
}

}  // namespace ktx

bool KTXLoader::isALoadableFileExtension(const char* fileName) const
{
    return imagefile::nameContains(fileName, ".ktx");
}

// Reads from the file's current position without seeking, so the file must stand at its start.
bool KTXLoader::isALoadableFileFormat(io::IReadFile* file) const
{
    u8 identifier[sizeof ktx::IDENTIFIER] = {};
    return file && file->read(identifier, sizeof identifier) == static_cast<s32>(sizeof identifier) &&
           std::memcmp(identifier, ktx::IDENTIFIER, sizeof identifier) == 0;
}

boost::intrusive_ptr<CImage> KTXLoader::loadImage(io::IReadFile* /*file*/) const
{
    return nullptr;
}

bool KTXLoader::loadHeader(io::IReadFile* file, STextureDesc& desc) const
{
    ktx::SHeader header{};
    bool hostOrder = true;
    if (!ktx::readHeader(file, header, hostOrder)) {
        return false;
    }
    const u32 format = ktx::pixelFormatOf(header, hostOrder);
    // A height of 0 is no power of two, so one-dimensional PVRTC files are refused here too.
    if (ktx::isPVRTC(format) && (!ktx::isPowerOfTwo(header.pixelWidth) || !ktx::isPowerOfTwo(header.pixelHeight))) {
        os::Printer::logf(ELL_ERROR, "loading %s: NPOT PVRTC tetures not supported", imagefile::nameOf(file));
        return false;
    }
    // Faces are tested first because a cube map has a height and no depth, which would otherwise
    // pass for 2D.
    if (header.numberOfFaces == 6) {
        desc.type = ETT_CUBE_MAP;
    } else if (header.pixelHeight == 0) {
        desc.type = ETT_1D;
    } else {
        desc.type = header.pixelDepth != 0 ? ETT_3D : ETT_2D;
    }
    // The description has no zero extents: a 1D file of width 256 becomes 256 x 1 x 1.
    desc.width = static_cast<s32>(header.pixelWidth);
    desc.height = static_cast<s32>(std::max(header.pixelHeight, 1u));
    desc.depth = static_cast<s32>(std::max(header.pixelDepth, 1u));
    desc.hasMipmaps = header.numberOfMipmapLevels > 1;
    desc.pixelFormat = format;
    desc.layout = ktx::isPVRTC(format) ? ETL_SWIZZLED : ETL_LINEAR;
    return true;
}

bool KTXLoader::loadData(io::IReadFile* file, const STextureDesc& /*desc*/,
                         const boost::intrusive_ptr<ITexture>& texture) const
{
    ktx::SHeader header{};
    bool hostOrder = true;
    STextureDesc fileDesc;
    if (!loadHeader(file, fileDesc) || !ktx::readHeader(file, header, hostOrder)) {
        return false;
    }
    // The sum is 64-bit because the length comes from the file and could wrap 32 bits. With 20
    // bytes of key and value data the first size word is at 64 + 20 = 84.
    const u64 keyValueEnd = static_cast<u64>(ktx::HEADER_SIZE) + header.bytesOfKeyValueData;
    if (keyValueEnd > static_cast<u64>(file->getSize()) || !file->seek(static_cast<s32>(keyValueEnd))) {
        return false;
    }
    // The reader and the upload use the file's own description, not the caller's.
    KTXDataReader reader(file, header, fileDesc.pixelFormat, hostOrder);
    return loadTextureData(reader, fileDesc, texture.get());
}

}  // namespace tessel::video
