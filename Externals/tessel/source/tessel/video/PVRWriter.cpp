/*
 * Serialises a texture held in memory as a PVR file: a header of little-endian 32-bit words, then
 * the pixel data surface by surface. writeData looks the pixel format up in the table of written
 * formats, fills the header from the texture description and then writes each surface's mip chain,
 * largest level first. Flat textures have one surface and cube maps six, while volumes go through
 * writeVolumeSurfaces, which writes one surface per depth slice. A missing level or a failed write
 * ends the job with false, and what was written before it stays in the file.
 */
#include "PVRWriter.h"

#include <algorithm>
#include <vector>

#include "ImageFileIO.h"
#include "PVRFormat.h"

#include "tessel/os/Printer.h"
#include "tessel/video/CImage.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/SPixelFormatDesc.h"
#include "tessel/video/STextureDesc.h"

namespace tessel::video {

namespace {

// A volume is kept slice by slice: surface s holds its own chain, whose level
// l is the level-l slice covering s (slice s >> l of that level).
bool writeVolumeSurfaces(io::IWriteFile* file, u32 format, u32 width, u32 height, u32 depth, const void* const* levels,
                         u8 count)
{
    for (u32 surface = 0; surface < depth; ++surface) {
        for (u8 level = 0; level < count; ++level) {
            // For a volume there is one pointer per level, to all slices of that level packed one
            // after another.
            const u8* data = static_cast<const u8*>(levels[level]);
            const u32 sliceSize = computeMipLevelSize(format, width, height, level, false);
            const u32 slices = level < 32 ? std::max(1u, depth >> level) : 1u;
            // Smaller levels have fewer slices, so neighbouring surfaces repeat one. With depth 5,
            // level 1 has 2 slices: surfaces 0 and 1 take slice 0, 2 and 3 take slice 1, and
            // surface 4 would give 2, which the clamp brings back to 1.
            const u32 slice = std::min(level < 32 ? surface >> level : 0u, slices - 1);
            if (!data || !imagefile::writeExact(file, data + static_cast<u64>(slice) * sliceSize, sliceSize)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

bool PVRWriter::isAWriteableFileExtension(const char* fileName) const
{
    return imagefile::nameContains(fileName, ".pvr") || imagefile::nameContains(fileName, ".PVR");
}

bool PVRWriter::writeData(io::IWriteFile* file, const STextureDesc& desc, const void* const* levels, u8 levelCount,
                          u32 /*parameter*/) const
{
    const pvr::SWrittenFormat* written = nullptr;
    for (const pvr::SWrittenFormat& entry : pvr::WRITTEN_FORMATS) {
        if (entry.format == desc.pixelFormat) {
            written = &entry;
        }
    }
    if (!written) {
        os::Printer::logf(ELL_ERROR, "Pixel format 0x%04x not supported by PVR", desc.pixelFormat);
        return false;
    }
    if (!file || !levels || levelCount == 0 || desc.width <= 0 || desc.height <= 0) {
        return false;
    }
    const u32 width = static_cast<u32>(desc.width);
    const u32 height = static_cast<u32>(desc.height);
    const u32 format = desc.pixelFormat;
    // Without mipmaps just the top level is written, even if the caller passes more.
    const u8 count = desc.hasMipmaps ? levelCount : 1;
    const bool cube = desc.type == ETT_CUBE_MAP;
    const SPixelFormatDesc& pixel = getPixelFormatDesc(format);
    u32 words[pvr::EHW_COUNT] = {};
    words[pvr::EHW_HEADER_SIZE] = pvr::HEADER_SIZE;
    words[pvr::EHW_HEIGHT] = height;
    words[pvr::EHW_WIDTH] = width;
    // The header counts the levels below the top one, so a single level is stored as 0.
    words[pvr::EHW_MIPMAP_COUNT] = count - 1u;
    // A 3D texture of depth 1 takes the ordinary path as one surface without the volume flag.
    const bool volume = desc.type == ETT_3D && desc.depth > 1;
    const u32 depth = volume ? static_cast<u32>(desc.depth) : 1u;
    words[pvr::EHW_FLAGS] = written->flags | (desc.hasMipmaps ? pvr::FLAG_MIPMAPS : 0u) |
                            (cube ? pvr::FLAG_CUBE_MAP : 0u) | (volume ? pvr::FLAG_VOLUME : 0u);
    // This is the size of one surface's chain, not of the whole file's data.
    words[pvr::EHW_DATA_SIZE] = computeMipChainSize(format, width, height, count, false);
    words[pvr::EHW_BIT_COUNT] = pixel.BitsPerPixel;
    words[pvr::EHW_RED_MASK] = pixel.RedMask;
    words[pvr::EHW_GREEN_MASK] = pixel.GreenMask;
    words[pvr::EHW_BLUE_MASK] = pixel.BlueMask;
    words[pvr::EHW_ALPHA_MASK] = pixel.AlphaMask;
    words[pvr::EHW_MAGIC] = pvr::MAGIC;
    words[pvr::EHW_SURFACE_COUNT] = cube ? 6 : depth;
    u8 header[pvr::HEADER_SIZE];
    for (u32 i = 0; i < pvr::EHW_COUNT; ++i) {
        imagefile::putLe32(header + 4 * i, words[i]);
    }
    // Every write is checked: a full disk is not a saved file.
    if (!imagefile::writeExact(file, header, sizeof header)) {
        return false;
    }
    if (volume) {
        return writeVolumeSurfaces(file, format, width, height, depth, levels, count);
    }
    for (u32 surface = 0; surface < words[pvr::EHW_SURFACE_COUNT]; ++surface) {
        for (u8 level = 0; level < count; ++level) {
            // The stride is the caller's levelCount, not count: the array keeps its full layout
            // even when fewer levels are written.
            const void* data = levels[surface * levelCount + level];
            if (!data || !imagefile::writeExact(file, data, computeMipLevelSize(format, width, height, level, false))) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace tessel::video
