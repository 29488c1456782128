/*
 * Serialises a texture into a DDS file: 128 bytes of magic and header, then the raw bytes of each
 * level, face by face. writeData refuses unusable input first, builds the header in a zeroed word
 * array, and only then touches the file. Layout constants and FourCC codes are shared with
 * DDSLoader, which keeps both sides in step. A failure partway returns false and leaves what was
 * already written in the file.
 */
#include "DDSWriter.h"

#include <vector>

#include "DDSFormat.h"
#include "ImageFileIO.h"

#include "tessel/video/CImage.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/SPixelFormatDesc.h"
#include "tessel/video/STextureDesc.h"

namespace tessel::video {

bool DDSWriter::isAWriteableFileExtension(const char* fileName) const
{
    return imagefile::nameContains(fileName, ".dds") || imagefile::nameContains(fileName, ".DDS");
}

bool DDSWriter::writeData(io::IWriteFile* file, const STextureDesc& desc, const void* const* levels, u8 levelCount,
                          u32 /*parameter*/) const
{
    if (!file || !levels || levelCount == 0 || desc.width <= 0 || desc.height <= 0 || desc.depth <= 0 ||
        desc.pixelFormat >= EPF_UNKNOWN) {
        return false;
    }
    const u32 width = static_cast<u32>(desc.width);
    const u32 height = static_cast<u32>(desc.height);
    const u32 depth = static_cast<u32>(desc.depth);
    const u32 format = desc.pixelFormat;
    const SPixelFormatDesc& pixel = getPixelFormatDesc(format);
    u32 words[dds::EHW_COUNT] = {};
    words[dds::EHW_SIZE] = dds::HEADER_SIZE;
    words[dds::EHW_FLAGS] = dds::FLAG_CAPS | dds::FLAG_HEIGHT | dds::FLAG_WIDTH | dds::FLAG_PIXEL_FORMAT;
    // A flat texture carries no depth flag, and the loader then assumes a depth of 1.
    if (depth >= 2) {
        words[dds::EHW_FLAGS] |= dds::FLAG_DEPTH;
    }
    words[dds::EHW_HEIGHT] = height;
    words[dds::EHW_WIDTH] = width;
    words[dds::EHW_DEPTH] = depth >= 2 ? depth : 1;
    words[dds::EHW_CAPS] = dds::CAPS_TEXTURE;
    if (desc.type == ETT_3D) {
        words[dds::EHW_CAPS2] |= dds::CAPS2_VOLUME;
    }
    const bool cube = desc.type == ETT_CUBE_MAP;
    if (cube) {
        words[dds::EHW_CAPS] |= dds::CAPS_COMPLEX;
        // All six face bits are set together because the loader refuses a partial cube map.
        words[dds::EHW_CAPS2] |= dds::CAPS2_CUBE_MAP | dds::CAPS2_ALL_FACES;
    }
    if (desc.hasMipmaps) {
        // The loader accepts a count above 1 only for a complete chain, so a shorter one can be
        // written here but not read back through loadHeader.
        words[dds::EHW_MIPMAP_COUNT] = levelCount;
        words[dds::EHW_FLAGS] |= dds::FLAG_MIPMAP_COUNT;
        words[dds::EHW_CAPS] |= dds::CAPS_MIPMAP;
    }
    words[dds::EHW_PF_SIZE] = dds::PIXEL_FORMAT_SIZE;
    const dds::SFourCC* fourCC = nullptr;
    for (const dds::SFourCC& entry : dds::FOURCCS) {
        // Skipping the aliases makes the choice unique: the DXT3 format is saved as "DXT3", not
        // "DXT2".
        if (entry.written && entry.format == format) {
            fourCC = &entry;
        }
    }
    if (fourCC) {
        words[dds::EHW_PF_FLAGS] = dds::PF_FOURCC;
        words[dds::EHW_FOURCC] = dds::fourCCWord(fourCC->code);
        words[dds::EHW_FLAGS] |= dds::FLAG_LINEAR_SIZE;
    } else {
        if ((pixel.Flags & EPFF_LUMINANCE) != 0) {
            words[dds::EHW_PF_FLAGS] |= dds::PF_LUMINANCE;
            // One mask is enough for luminance, as the loader copies it to green and blue.
            words[dds::EHW_RED_MASK] = pixel.RedMask;
        } else if (pixel.ChannelCount > 2) {
            words[dds::EHW_PF_FLAGS] |= dds::PF_RGB;
            words[dds::EHW_RED_MASK] = pixel.RedMask;
            words[dds::EHW_RED_MASK + 1] = pixel.GreenMask;
            words[dds::EHW_RED_MASK + 2] = pixel.BlueMask;
        }
        if (pixel.AlphaBits > 0) {
            words[dds::EHW_PF_FLAGS] |= dds::PF_ALPHA_PIXELS | dds::PF_ALPHA;
            words[dds::EHW_ALPHA_MASK] = pixel.AlphaMask;
        }
        words[dds::EHW_BIT_COUNT] = pixel.BitsPerPixel;
        words[dds::EHW_FLAGS] |= dds::FLAG_PITCH;
    }
    // The same word has two meanings, told apart by the flag set above: the byte size of the top
    // level for compressed formats, the bytes per row for the others.
    words[dds::EHW_PITCH] = (pixel.Flags & EPFF_COMPRESSED) != 0 ? computeLayeredImageSize(format, width, height, depth)
                                                                 : computePitch(format, width);
    u8 header[dds::DATA_OFFSET] = {'D', 'D', 'S', ' '};
    for (u32 i = 0; i < dds::EHW_COUNT; ++i) {
        // Words start after the magic; the last, index 30, fills bytes 124 to 127 and so completes
        // the 128.
        imagefile::putLe32(header + 4 + 4 * i, words[i]);
    }
    // Every write is checked: a full disk is not a saved file.
    if (!imagefile::writeExact(file, header, sizeof header)) {
        return false;
    }
    for (u32 face = 0; face < (cube ? 6u : 1u); ++face) {
        for (u32 level = 0; level < levelCount; ++level) {
            // The caller supplies one pointer per face and level, with all levels of a face
            // together: with 3 levels, face 2 level 1 is entry 7. A cube map therefore needs 6 *
            // levelCount entries.
            const void* data = levels[face * levelCount + level];
            const u32 size = computeMipLevelSize3D(format, width, height, depth, static_cast<u8>(level), false);
            if (!data || !imagefile::writeExact(file, data, size)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace tessel::video
