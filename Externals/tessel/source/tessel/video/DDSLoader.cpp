/*
 * Recognises DDS files and turns them into texture descriptions, filled textures or standalone
 * images. For textures, loadHeader translates the header words into an STextureDesc, and loadData
 * runs it again before handing a reader placed on the pixel data to loadTextureData. loadImage is
 * a separate, narrower path that parses the header itself and accepts S3TC codes alone. Both paths
 * start from readDDSHeader, which seeks to offset 4 and, after a full read, leaves the file at
 * offset 128 where the pixels begin. Failures come back as false or null, some of them with a log
 * message.
 */
#include "DDSLoader.h"

#include <cstring>

#include "DDSFormat.h"
#include "ImageFileIO.h"

#include "tessel/os/Printer.h"
#include "tessel/video/CImage.h"
#include "tessel/video/CImageDataReader.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/SPixelFormatDesc.h"
#include "tessel/video/STextureDesc.h"
#include "tessel/video/loadTextureData.h"

namespace tessel::video {

namespace {

// The 31 header words from offset 4; false without a message when the read
// is short or the sizes are not the header's own.
bool readDDSHeader(io::IReadFile* file, u32 (&words)[dds::EHW_COUNT])
{
    u8 bytes[dds::HEADER_SIZE];
    // Steps over the four magic bytes without checking them; that test is left to
    // isALoadableFileFormat.
    if (!file || !file->seek(4)) {
        return false;
    }
    const s32 count = file->read(bytes, sizeof bytes);
    for (u32 i = 0; i < dds::EHW_COUNT; ++i) {
        words[i] = imagefile::le32(bytes + 4 * i);
    }
    // The count is held against both the stored size and 124, so a header cut to 100 bytes fails
    // even when its size word also says 100.
    return count == static_cast<s32>(words[dds::EHW_SIZE]) && count == static_cast<s32>(dds::HEADER_SIZE) &&
           words[dds::EHW_PF_SIZE] == dds::PIXEL_FORMAT_SIZE;
}

bool isPowerOfTwo(u32 value)
{
    // Clearing the lowest set bit leaves 0 for a power of two: 8 & 7 is 0, while 12 & 11 is 8.
    // Zero would pass that test, hence its own check.
    return value != 0 && (value & (value - 1)) == 0;
}

}  // namespace

bool DDSLoader::isALoadableFileExtension(const char* fileName) const
{
    return imagefile::nameContains(fileName, ".dds");
}

bool DDSLoader::isALoadableFileFormat(io::IReadFile* file) const
{
    char magic[4] = {};
    // Reads from the current position without seeking, so the file has to stand at its start; the
    // position is not put back afterwards.
    return file && file->read(magic, 4) == 4 && std::memcmp(magic, "DDS ", 4) == 0;
}

// Fills desc field by field while checking, so after a false return it may be partly written and
// must not be used.
bool DDSLoader::loadHeader(io::IReadFile* file, STextureDesc& desc) const
{
    u32 words[dds::EHW_COUNT];
    if (!readDDSHeader(file, words)) {
        return false;
    }
    const char* name = imagefile::nameOf(file);
    const u32 caps2 = words[dds::EHW_CAPS2];
    if ((caps2 & dds::CAPS2_CUBE_MAP) != 0) {
        // The mask has six bits, one per face, and comparing with the whole mask refuses a file
        // that lacks even one of them.
        if ((caps2 & dds::CAPS2_ALL_FACES) != dds::CAPS2_ALL_FACES) {
            os::Printer::logf(ELL_ERROR, "loading %s: partial cube map not supported", name);
            return false;
        }
        desc.type = ETT_CUBE_MAP;
    } else {
        // The cube bit was tested first, so a header with both bits set counts as a cube map
        // rather than a volume.
        desc.type = (caps2 & dds::CAPS2_VOLUME) != 0 ? ETT_3D : ETT_2D;
    }
    desc.layout = ETL_LINEAR;
    desc.width = static_cast<s32>(words[dds::EHW_WIDTH]);
    desc.height = static_cast<s32>(words[dds::EHW_HEIGHT]);
    // The depth word counts only when its flag is set; otherwise the texture is one slice deep,
    // which also suits the level count below.
    desc.depth = (words[dds::EHW_FLAGS] & dds::FLAG_DEPTH) != 0 ? static_cast<s32>(words[dds::EHW_DEPTH]) : 1;
    // The words are unsigned in the file, so a value of 0x80000000 or more turns negative in the
    // cast and is refused here together with zero.
    if (desc.width <= 0 || desc.height <= 0 || desc.depth <= 0) {
        os::Printer::logf(ELL_ERROR, "loading %s: read error", name);
        return false;
    }
    const u32 mipmaps = words[dds::EHW_MIPMAP_COUNT];
    // Counts of 0 and 1 both mean the base level alone.
    desc.hasMipmaps = mipmaps > 1;
    if (desc.hasMipmaps) {
        const u32 expected =
            getMipmapLevelCount(words[dds::EHW_WIDTH], words[dds::EHW_HEIGHT], static_cast<u32>(desc.depth));
        if (mipmaps != expected) {
            os::Printer::logf(ELL_ERROR, "loading %s: only complete mipmap chains are supported; expected %u, got %u",
                              name, expected, mipmaps);
            return false;
        }
    }
    const u32 flags = words[dds::EHW_PF_FLAGS];
    if ((flags & dds::PF_FOURCC) == 0) {
        u32 masks[4] = {};
        // A luminance file stores its mask in the red word alone, and it is repeated for green and
        // blue: 0xFF is looked up as 0xFF, 0xFF, 0xFF. PF_RGB wins if both flags are set; with
        // neither, the colour masks stay 0 and alpha may still be set.
        if ((flags & (dds::PF_RGB | dds::PF_LUMINANCE)) != 0) {
            const bool luminance = (flags & dds::PF_RGB) == 0;
            masks[0] = words[dds::EHW_RED_MASK];
            masks[1] = luminance ? masks[0] : words[dds::EHW_RED_MASK + 1];
            masks[2] = luminance ? masks[0] : words[dds::EHW_RED_MASK + 2];
        }
        if ((flags & (dds::PF_ALPHA_PIXELS | dds::PF_ALPHA)) != 0) {
            masks[3] = words[dds::EHW_ALPHA_MASK];
        }
        desc.pixelFormat = findPixelFormatByMasks(masks[0], masks[1], masks[2], masks[3]);
        // The message prints the raw header words, which can differ from the adjusted masks used
        // in the search.
        if (desc.pixelFormat >= EPF_UNKNOWN) {
            os::Printer::logf(ELL_ERROR, "loading %s: unknown pixel format (0x%08x, 0x%08x, 0x%08x, 0x%08x)", name,
                              words[dds::EHW_RED_MASK], words[dds::EHW_RED_MASK + 1], words[dds::EHW_RED_MASK + 2],
                              words[dds::EHW_ALPHA_MASK]);
            return false;
        }
        return true;
    }
    const u32 code = words[dds::EHW_FOURCC];
    for (const dds::SFourCC& entry : dds::FOURCCS) {
        if (dds::fourCCWord(entry.code) != code) {
            continue;
        }
        const bool pvrtc =
            entry.format == EPF_COMPRESSED_RGBA_PVRTC_2BPP || entry.format == EPF_COMPRESSED_RGBA_PVRTC_4BPP;
        // Each side is tested by itself, so 256 by 128 passes and 256 by 100 does not.
        if (pvrtc && (!isPowerOfTwo(words[dds::EHW_WIDTH]) || !isPowerOfTwo(words[dds::EHW_HEIGHT]))) {
            os::Printer::logf(ELL_ERROR, "loading %s: NPOT PVRTC tetures not supported", name);
            return false;
        }
        desc.pixelFormat = entry.format;
        return true;
    }
    // The low byte is the first character in the file, so shifting upwards prints the code in
    // reading order.
    os::Printer::logf(ELL_ERROR, "loading %s: unknown FourCC -- %c%c%c%c", name, static_cast<char>(code),
                      static_cast<char>(code >> 8), static_cast<char>(code >> 16), static_cast<char>(code >> 24));
    return false;
}

// The file's own description decides what is read; the caller's is the one
// the texture was made for from the same header.
bool DDSLoader::loadData(io::IReadFile* file, const STextureDesc& /*desc*/,
                         const boost::intrusive_ptr<ITexture>& texture) const
{
    STextureDesc fileDesc;
    // The header read does its own seek, so the position on entry does not matter; the second seek
    // puts the reader on the first pixel byte.
    if (!loadHeader(file, fileDesc) || !file->seek(static_cast<s32>(dds::DATA_OFFSET))) {
        return false;
    }
    CImageDataReader reader(file, fileDesc, false, true);
    return loadTextureData(reader, fileDesc, texture.get());
}

boost::intrusive_ptr<CImage> DDSLoader::loadImage(io::IReadFile* file) const
{
    u32 words[dds::EHW_COUNT];
    const u32 required = dds::FLAG_CAPS | dds::FLAG_PIXEL_FORMAT;
    // Stricter than loadHeader, which does not look at these two flags; a header lacking either
    // gives null without a message.
    if (!readDDSHeader(file, words) || (words[dds::EHW_FLAGS] & required) != required) {
        return nullptr;
    }
    // Any non-zero depth is refused once the flag is set, even 1. DDSWriter sets the flag from
    // depth 2 upwards, so its flat textures get past this test.
    if ((words[dds::EHW_FLAGS] & dds::FLAG_DEPTH) != 0 && words[dds::EHW_DEPTH] > 0) {
        os::Printer::log("UNSUPORTED DDS FORMAT TEXTURE", ELL_ERROR);
        return nullptr;
    }
    if ((words[dds::EHW_PF_FLAGS] & dds::PF_FOURCC) == 0) {
        os::Printer::log("UNKNOWN DDS FORMAT TEXTURE", ELL_ERROR);
        return nullptr;
    }
    u32 format = EPF_UNKNOWN;
    const u32 code = words[dds::EHW_FOURCC];
    if (code == dds::fourCCWord("DXT1")) {
        os::Printer::log("DDS : EPF_DXT1 format", ELL_INFORMATION);
        format = EPF_COMPRESSED_RGBA_S3TC_DXT1;
    } else if (code == dds::fourCCWord("DXT2") || code == dds::fourCCWord("DXT3")) {
        os::Printer::log("DDS : EPF_DXT3 format", ELL_INFORMATION);
        format = EPF_COMPRESSED_RGBA_S3TC_DXT3;
    } else if (code == dds::fourCCWord("DXT4") || code == dds::fourCCWord("DXT5")) {
        os::Printer::log("DDS : EPF_DXT5 format", ELL_INFORMATION);
        format = EPF_COMPRESSED_RGBA_S3TC_DXT5;
    } else {
        // Codes that loadHeader would accept, such as "ATI2", also end here, without a message.
        return nullptr;
    }
    const u32 width = words[dds::EHW_WIDTH];
    const u32 height = words[dds::EHW_HEIGHT];
    const u32 levels = words[dds::EHW_MIPMAP_COUNT] > 1 ? words[dds::EHW_MIPMAP_COUNT] : 1;
    // Sizes past the file are refused before anything is allocated; a short
    // read is an error rather than an image of undefined bytes.
    const u64 size = levels <= 32 && width > 0 && height > 0 && width <= 0xFFFFu && height <= 0xFFFFu
                         ? computeMipChainSize(format, width, height, static_cast<u8>(levels), false)
                         : 0;
    // A size of 0 stands for the limits failing above. They keep the level count intact in its
    // cast to u8, where 257 would become 1. bytesLeft counts from offset 128, where readDDSHeader
    // left the file.
    if (size == 0 || size > imagefile::bytesLeft(file)) {
        os::Printer::logf(ELL_ERROR, "loading %s: read error", imagefile::nameOf(file));
        return nullptr;
    }
    u8* block = new u8[size];
    if (!imagefile::readExact(file, block, size)) {
        // The block still belongs to this function here; after a full read its pointer goes to the
        // image instead.
        delete[] block;
        os::Printer::logf(ELL_ERROR, "loading %s: read error", imagefile::nameOf(file));
        return nullptr;
    }
    // The image takes the number of levels beyond the base, so a file with one level passes 0.
    return new CImage(format, core::dimension2du(width, height), block, static_cast<u32>(size), levels - 1, true, true);
}

}  // namespace tessel::video
