/*
 * Holds the pixels of one image in memory, optionally with smaller mipmap levels, and copies,
 * converts, fills and scales them. Level 0 is m_data; further levels are reached through
 * m_mipLevels and are either separate buffers or, when m_levelsInBlock is set, addresses inside
 * m_data. The constructors decide who owns the memory and clear() frees it accordingly. A failed
 * allocation does not throw but leaves m_data null, which the pixel methods test before they work.
 * copyTo clips a rectangle and leaves the format change to convertPixels, while copyToScaled
 * averages on 4-byte pixels and converts before and after where needed.
 */
#include "tessel/video/CImage.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "tessel/video/ITexture.h"
#include "tessel/video/PixelConversion.h"
#include "tessel/video/SPixelFormatDesc.h"

namespace tessel::video {

namespace {

// Returns null on failure instead of throwing. A request for 0 bytes still allocates one.
u8* allocateBytes(size_t bytes)
{
    return new (std::nothrow) u8[bytes > 0 ? bytes : 1];
}

// Byte offset of pixel (x, y) in rows `pitch` apart; whole blocks for
// block formats.
size_t pixelOffset(u32 format, u32 pitch, u32 x, u32 y)
{
    // For block formats BytesPerPixel is the size of a whole block. With 4x4 blocks of 8 bytes,
    // pixel (9, 6) lies in block row 1 and block column 2, so its offset is one pitch plus 16.
    const SPixelFormatDesc& desc = getPixelFormatDesc(format);
    const u32 row = desc.BlockHeight > 1 ? y / desc.BlockHeight : y;
    const size_t column =
        desc.BlockWidth > 1 ? size_t{x / desc.BlockWidth} * desc.BytesPerPixel : size_t{x} * desc.BitsPerPixel / 8;
    return size_t{row} * pitch + column;
}

// Widens a 5- or 6-bit channel to 8 bits by repeating its top bits in the gap below, so that full
// intensity stays full. For 5 bits, 31 becomes 248 | 7 = 255 and 16 becomes 128 | 4 = 132; a plain
// shift would stop at 248. The second shift needs at least 4 bits.
u32 widenChannel(u32 value, u32 bits)
{
    return ((value << (8 - bits)) | (value >> (2 * bits - 8))) & 0xFFu;
}

// A 32-bit (not packed) format the scaler reads and writes byte by byte.
bool isScalerFormat(u32 format)
{
    const SPixelFormatDesc& desc = getPixelFormatDesc(format);
    return (desc.Flags & EPFF_PACKED) == 0 && desc.BitsPerPixel == 32;
}

// Pitch x height bytes, but never less than the format's own size: a small
// PVRTC image still holds its 32 bytes.
u32 wholeImageSize(u32 format, u32 width, u32 height)
{
    const u32 rows = computePitch(format, width) * height;
    const u32 minimum = computeImageSize(format, width, height);
    return rows > minimum ? rows : minimum;
}

// Division rounded up: 9 pixels in blocks of 4 need (9 + 3) / 4 = 3 blocks.
u32 blocksCovering(u32 value, u32 divisor)
{
    return (value + divisor - 1) / divisor;
}

}  // namespace

// The pixels are left uninitialised. If memory runs out, the size in pixels stays but the byte
// count drops to 0, so range checks against m_dataSize fail as well.
CImage::CImage(u32 format, const core::dimension2du& size)
    : m_width(size.Width), m_height(size.Height), m_pitch(computePitch(format, size.Width)), m_format(format)
{
    m_dataSize = wholeImageSize(format, m_width, m_height);
    m_data = allocateBytes(m_dataSize);
    if (m_data == nullptr) {
        m_dataSize = 0;
    }
}

CImage::CImage(u32 format, const core::dimension2du& size, bool hasMipmaps) : CImage(format, size)
{
    // m_hasMipmaps records what was asked for, while m_mipLevelCount tells how many level buffers
    // exist. The two can disagree when memory runs out or a side is 0.
    m_hasMipmaps = hasMipmaps;
    if (hasMipmaps) {
        allocateLevelBuffers();
    }
}

// Either adopts the caller's block or copies from it. An adopted block with ownsData set is later
// freed with delete[], so it must come from an array new of bytes. When copying, the caller's
// block has to hold at least the computed image size; null data leaves the new pixels
// uninitialised.
CImage::CImage(u32 format, const core::dimension2du& size, void* data, bool adopt, bool ownsData)
    : m_width(size.Width), m_height(size.Height), m_pitch(computePitch(format, size.Width)), m_format(format)
{
    m_dataSize = wholeImageSize(format, m_width, m_height);
    if (adopt) {
        m_data = static_cast<u8*>(data);
        m_ownsData = ownsData;
        return;
    }
    m_data = allocateBytes(m_dataSize);
    if (m_data == nullptr) {
        m_dataSize = 0;
        return;
    }
    if (data != nullptr) {
        std::memcpy(m_data, data, m_dataSize);
    }
}

// Takes one block that holds level 0 followed directly by its smaller levels. The byte count comes
// from the caller and is not computed, and levelCount counts the levels after level 0.
CImage::CImage(u32 format, const core::dimension2du& size, void* data, u32 dataSize, u32 levelCount, bool adopt,
               bool ownsData)
    : m_width(size.Width),
      m_height(size.Height),
      m_pitch(computePitch(format, size.Width)),
      m_dataSize(dataSize),
      m_format(format)
{
    if (adopt) {
        m_data = static_cast<u8*>(data);
        m_ownsData = ownsData;
    } else {
        m_data = allocateBytes(dataSize);
        if (m_data == nullptr) {
            m_dataSize = 0;
            return;
        }
        if (data != nullptr) {
            std::memcpy(m_data, data, dataSize);
        }
    }
    // Without levels, or without an area to halve, the image is complete with level 0 alone.
    if (levelCount == 0 || m_width == 0 || m_height == 0 || m_data == nullptr) {
        return;
    }
    // Keep the levels that end inside the block; levels past 255 would only
    // repeat the 1x1 size.
    u32 kept = 0;
    // The size of level 0 is also the offset of level 1.
    size_t start = computeMipLevelSize(format, m_width, m_height, 0, false);
    size_t starts[256];
    for (u32 level = 1; level <= levelCount && level < 256; ++level) {
        const u32 size = computeMipLevelSize(format, m_width, m_height, static_cast<u8>(level), false);
        // The first level that does not fit ends the list. For a 4x4 image of 4-byte pixels the
        // levels take 64, 16 and 4 bytes; a block of 80 bytes keeps level 1 at offset 64 and drops
        // level 2, which would end at 84.
        if (size == 0 || start + size > dataSize) {
            break;
        }
        starts[kept++] = start;
        start += size;
    }
    if (kept == 0) {
        return;
    }
    // One extra entry holds the closing null. If this small array cannot be allocated, the image
    // remains usable with level 0.
    m_mipLevels = new (std::nothrow) u8*[kept + 1];
    if (m_mipLevels == nullptr) {
        return;
    }
    for (u32 i = 0; i < kept; ++i) {
        m_mipLevels[i] = m_data + starts[i];
    }
    m_mipLevels[kept] = nullptr;
    m_mipLevelCount = kept;
    m_hasMipmaps = true;
    // Marks the level pointers as parts of m_data, so clear() must not delete them one by one.
    m_levelsInBlock = true;
}

// Makes a converted copy of level 0. On failure the result is an empty image with null data and no
// format, which copyToScaled recognises by its null m_data.
CImage::CImage(u32 format, const CImage& source) : CImage(format, source.getDimension(), source.hasMipmaps())
{
    if (m_data != nullptr && source.m_data != nullptr &&
        convertPixels(source.m_format, source.m_data, source.m_pitch, format, m_data, m_pitch, m_width, m_height, false,
                      0)) {
        return;
    }
    // The other constructor has already allocated the pixels and perhaps level buffers, so they
    // are freed before the fields are reset.
    clear();
    m_format = EPF_UNKNOWN;
    m_width = 0;
    m_height = 0;
    m_pitch = 0;
    m_dataSize = 0;
    m_hasMipmaps = false;
    m_ownsData = false;
}

CImage::~CImage()
{
    clear();
}

// Frees the levels before the pixels and resets the count after the loop that needs it. Pointers
// are set to null, so the destructor may run after an earlier call. The size and format fields are
// not touched.
void CImage::clear()
{
    if (m_mipLevels != nullptr) {
        if (!m_levelsInBlock) {
            for (u32 i = 0; i < m_mipLevelCount; ++i) {
                delete[] m_mipLevels[i];
            }
        }
        delete[] m_mipLevels;
        m_mipLevels = nullptr;
    }
    m_mipLevelCount = 0;
    if (m_ownsData) {
        // Adopted pixels that still belong to the caller are merely forgotten.
        delete[] m_data;
    }
    m_data = nullptr;
}

// Level k's buffer is filled with 15 x (k - 1), the pattern an image shows
// until someone writes its levels. An image with a zero side has no levels.
void CImage::allocateLevelBuffers()
{
    if (m_mipLevels != nullptr || m_width == 0 || m_height == 0) {
        return;
    }
    // Halving until both sides are 1 takes one step per level after level 0.
    const u32 count = getMipmapLevelCount(m_width, m_height, 1) - 1;
    m_mipLevels = new (std::nothrow) u8*[count + 1]();
    if (m_mipLevels == nullptr) {
        return;
    }
    const u32 bytesPerPixel = getPixelFormatDesc(m_format).BytesPerPixel;
    u32 w = m_width;
    u32 h = m_height;
    for (u32 k = 1; k <= count; ++k) {
        if (w > 1) {
            w >>= 1;
        }
        if (h > 1) {
            h >>= 1;
        }
        // Never less than the level's own size, so that block formats with
        // a minimum size can be read whole.
        size_t bytes = size_t{w} * h * bytesPerPixel;
        const size_t formatSize = computeImageSize(m_format, w, h);
        bytes = bytes < formatSize ? formatSize : bytes;
        u8* buffer = allocateBytes(bytes);
        // Levels allocated so far are kept. The count grows with each stored buffer, so it matches
        // the entries even after an early end.
        if (buffer == nullptr) {
            break;
        }
        std::memset(buffer, static_cast<int>((15 * (k - 1)) & 0xFF), bytes);
        m_mipLevels[m_mipLevelCount++] = buffer;
    }
    m_mipLevels[m_mipLevelCount] = nullptr;
}

// Level 0 is not in the table, so level k is found at index k - 1. Levels beyond the stored ones
// give null.
u8* CImage::getLevelData(u32 level) const
{
    if (level == 0) {
        return m_data;
    }
    return level <= m_mipLevelCount ? m_mipLevels[level - 1] : nullptr;
}

core::dimension2du CImage::getMipLevelSize(u32 level) const
{
    auto side = [level](u32 size) -> u32 {
        if (size == 0) {
            return 0;
        }
        // Shifting a 32-bit value by 32 or more is undefined in C++, hence the test. A 13x5 image
        // has 3x1 at level 2, and a side shifted down to 0 counts as 1.
        const u32 shifted = level < 32 ? size >> level : 0;
        return shifted > 0 ? shifted : 1;
    };
    return {side(m_width), side(m_height)};
}

// Reads one pixel of level 0 as 8-bit channels. Positions outside the image and formats not listed
// below give the zero colour, as does an image without pixels.
SColor CImage::getPixel(u32 x, u32 y) const
{
    const SPixelFormatDesc& desc = getPixelFormatDesc(m_format);
    if (x >= m_width || y >= m_height || m_data == nullptr) {
        return SColor(0);
    }
    const size_t offset = size_t{y} * m_pitch + size_t{x} * desc.BytesPerPixel;
    // The byte count may come from the caller and be smaller than the dimensions suggest, so the
    // position alone does not prove that the pixel is stored.
    if (offset + desc.BytesPerPixel > m_dataSize) {
        return SColor(0);
    }
    const u8* p = m_data + offset;
    switch (m_format) {
    case EPF_A8:
        return SColor(p[0], 0, 0, 0);
    case EPF_R5G6B5: {
        // The 16-bit pixel is put together low byte first, which makes the result independent of
        // the host's byte order.
        const u32 w = u32{p[0]} | (u32{p[1]} << 8);
        return SColor(255, widenChannel(w >> 11, 5), widenChannel((w >> 5) & 0x3F, 6), widenChannel(w & 0x1F, 5));
    }
    case EPF_A1R5G5B5: {
        const u32 w = u32{p[0]} | (u32{p[1]} << 8);
        // The single alpha bit becomes fully opaque or fully transparent.
        return SColor((w & 0x8000) != 0 ? 255 : 0, widenChannel((w >> 10) & 0x1F, 5), widenChannel((w >> 5) & 0x1F, 5),
                      widenChannel(w & 0x1F, 5));
    }
    case EPF_R8G8B8:
        return SColor(255, p[0], p[1], p[2]);
    case EPF_A8R8G8B8:
    case EPF_B8G8R8A8:
    case EPF_R8G8B8A8:
        // These three formats differ in byte order alone, which the format description supplies.
        return SColor(p[desc.AlphaIndex], p[desc.RedIndex], p[desc.GreenIndex], p[desc.BlueIndex]);
    default:
        return SColor(0);
    }
}

// Builds a 4-byte pattern for the format and repeats it over the pixel block. Formats not listed
// leave the image unchanged.
void CImage::fill(SColor colour)
{
    const u32 r = colour.getRed();
    const u32 g = colour.getGreen();
    const u32 b = colour.getBlue();
    const u32 a = colour.getAlpha();
    u32 word = 0;
    switch (m_format) {
    case EPF_R5G6B5:
        word = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
        // A 16-bit pixel is doubled so that one 4-byte write sets two pixels. Pure red gives
        // 0xF800 and then 0xF800F800.
        word |= word << 16;
        break;
    case EPF_A1R5G5B5:
        // One bit is left for alpha: values from 128 set it, lower ones clear it.
        word = ((a >> 7) << 15) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
        word |= word << 16;
        break;
    case EPF_A8R8G8B8:
    case EPF_B8G8R8A8:
    case EPF_R8G8B8A8: {
        const SPixelFormatDesc& desc = getPixelFormatDesc(m_format);
        u8 bytes[4];
        bytes[desc.RedIndex] = static_cast<u8>(r);
        bytes[desc.GreenIndex] = static_cast<u8>(g);
        bytes[desc.BlueIndex] = static_cast<u8>(b);
        bytes[desc.AlphaIndex] = static_cast<u8>(a);
        // The bytes are already in memory order, so copying them keeps that order on every host.
        std::memcpy(&word, bytes, 4);
        break;
    }
    default:
        return;
    }
    if (m_data == nullptr) {
        return;
    }
    for (u32 i = 0; i < m_dataSize / 4; ++i) {
        std::memcpy(m_data + size_t{i} * 4, &word, 4);
    }
}

void CImage::copyTo(CImage* target, const core::vector2di& position, u32 level) const
{
    copyTo(target, position, core::recti(0, 0, static_cast<s32>(m_width), static_cast<s32>(m_height)), nullptr, level);
}

// Copies a rectangle of level 0 into a level of the target, cut first to the clip area and then to
// this image. With position (-3, 0), a 10x10 source and an 8x8 target, the left edge moves to 3
// and the height drops to 8, so 7x8 pixels from (3, 0) land at (0, 0).
void CImage::copyTo(CImage* target, const core::vector2di& position, const core::recti& sourceRect,
                    const core::recti* clipRect, u32 level) const
{
    if (target == nullptr || level > target->m_mipLevelCount || m_data == nullptr) {
        return;
    }
    const core::dimension2du levelSize = target->getMipLevelSize(level);
    const core::recti levelArea(0, 0, static_cast<s32>(levelSize.Width), static_cast<s32>(levelSize.Height));
    core::recti clip = clipRect != nullptr ? *clipRect : levelArea;
    // Never outside the target level, whatever clip rectangle is given.
    clip.clipAgainst(levelArea);
    core::vector2di at = position;
    core::recti from = sourceRect;
    // A position exactly on the right or bottom edge passes here but is left with no width or
    // height below, where the copy ends.
    if (at.X > clip.LowerRightCorner.X || at.Y > clip.LowerRightCorner.Y) {
        return;
    }
    // Cutting at the left must skip the same number of source columns, or the picture would shift
    // instead of being cropped.
    if (at.X < clip.UpperLeftCorner.X) {
        from.UpperLeftCorner.X += clip.UpperLeftCorner.X - at.X;
        at.X = clip.UpperLeftCorner.X;
    }
    if (at.Y < clip.UpperLeftCorner.Y) {
        from.UpperLeftCorner.Y += clip.UpperLeftCorner.Y - at.Y;
        at.Y = clip.UpperLeftCorner.Y;
    }
    if (at.X + from.getWidth() > clip.LowerRightCorner.X) {
        from.LowerRightCorner.X -= at.X + from.getWidth() - clip.LowerRightCorner.X;
    }
    if (at.Y + from.getHeight() > clip.LowerRightCorner.Y) {
        from.LowerRightCorner.Y -= at.Y + from.getHeight() - clip.LowerRightCorner.Y;
    }
    // Nor outside this image: a source rectangle reaching past it is cut,
    // moving the target position with its left and top edges.
    if (from.UpperLeftCorner.X < 0) {
        at.X -= from.UpperLeftCorner.X;
        from.UpperLeftCorner.X = 0;
    }
    if (from.UpperLeftCorner.Y < 0) {
        at.Y -= from.UpperLeftCorner.Y;
        from.UpperLeftCorner.Y = 0;
    }
    // Moving the left edge and the target position together left the right edge in the target
    // where it was, so the earlier clipping still holds. This step can merely shrink the
    // rectangle.
    from.LowerRightCorner.X = core::min_(from.LowerRightCorner.X, static_cast<s32>(m_width));
    from.LowerRightCorner.Y = core::min_(from.LowerRightCorner.Y, static_cast<s32>(m_height));
    if (from.getWidth() < 1 || from.getHeight() < 1) {
        return;
    }
    // PVRTC data is copied as whole blocks, which works between equal formats and is done for
    // level 0. Other PVRTC requests copy nothing.
    if (isPVRTCFormat(m_format)) {
        if (target->m_format == m_format && level == 0) {
            copyPVRTCBlocks(target, at, from);
        }
        return;
    }
    u8* targetLevel = target->getLevelData(level);
    if (targetLevel == nullptr) {
        return;
    }
    // The stored pitch belongs to level 0; smaller levels have shorter rows, computed from their
    // own width.
    const u32 targetPitch = level == 0 ? target->m_pitch : computePitch(target->m_format, levelSize.Width);
    const u32 x = static_cast<u32>(from.UpperLeftCorner.X);
    const u32 y = static_cast<u32>(from.UpperLeftCorner.Y);
    convertPixels(
        m_format, m_data + pixelOffset(m_format, m_pitch, x, y), m_pitch, target->m_format,
        targetLevel + pixelOffset(target->m_format, targetPitch, static_cast<u32>(at.X), static_cast<u32>(at.Y)),
        targetPitch, static_cast<u32>(from.getWidth()), static_cast<u32>(from.getHeight()), false, 0);
}

// PVRTC blocks lie in twiddled order over the whole image, so a rectangle is
// copied block by block, widened to whole blocks.
void CImage::copyPVRTCBlocks(CImage* target, const core::vector2di& position, const core::recti& sourceRect) const
{
    const SPixelFormatDesc& desc = getPixelFormatDesc(m_format);
    const u32 bw = desc.BlockWidth;
    const u32 bh = desc.BlockHeight;
    const u32 blockBytes = desc.BytesPerPixel;
    // The left and top edges round down and the right and bottom edges round up. With blocks 4
    // wide, pixels 5 to 9 become blocks 1 and 2, which are pixels 4 to 11.
    const u32 left = static_cast<u32>(sourceRect.UpperLeftCorner.X) / bw;
    const u32 top = static_cast<u32>(sourceRect.UpperLeftCorner.Y) / bh;
    const u32 right = blocksCovering(static_cast<u32>(sourceRect.LowerRightCorner.X), bw);
    const u32 bottom = blocksCovering(static_cast<u32>(sourceRect.LowerRightCorner.Y), bh);
    const u32 sourceAcross = blocksCovering(m_width, bw);
    const u32 sourceDown = blocksCovering(m_height, bh);
    const u32 targetAcross = blocksCovering(target->m_width, bw);
    const u32 targetDown = blocksCovering(target->m_height, bh);
    // The target position also rounds down to a block start, so x = 6 with blocks 4 wide writes
    // from x = 4.
    const u32 targetLeft = static_cast<u32>(position.X) / bw;
    const u32 targetTop = static_cast<u32>(position.Y) / bh;
    for (u32 by = top; by < bottom; ++by) {
        for (u32 bx = left; bx < right; ++bx) {
            const u32 tx = targetLeft + bx - left;
            const u32 ty = targetTop + by - top;
            // Widening to whole blocks can push the rectangle past the target's edge, so those
            // blocks are left out.
            if (tx >= targetAcross || ty >= targetDown) {
                continue;
            }
            // A block's index depends on the block dimensions of the whole image, so the same
            // position can have different indexes in source and target. Each side is computed with
            // its own size.
            const size_t from = size_t{getTwiddledBlockIndex(sourceAcross, sourceDown, bx, by)} * blockBytes;
            const size_t to = size_t{getTwiddledBlockIndex(targetAcross, targetDown, tx, ty)} * blockBytes;
            // Both ends are checked against the stored bytes. An image whose allocation failed has
            // a byte count of 0, so none of its blocks pass.
            if (from + blockBytes > m_dataSize || to + blockBytes > target->m_dataSize) {
                continue;
            }
            std::memcpy(target->m_data + to, m_data + from, blockBytes);
        }
    }
}

// Area averaging: each target pixel is the weighted mean of the source
// pixels its area covers, partly covered pixels weighing by the part
// covered. Steps, edges, weights and sums are single-precision values, each
// rounded as it is formed, so that results match on every machine.
void CImage::copyToScaled(CImage* target, u32 targetPitch) const
{
    if (target == nullptr || target->m_data == nullptr || m_data == nullptr) {
        return;
    }
    if (target->m_width == m_width && target->m_height == m_height) {
        copyTo(target);
        return;
    }
    const u32 targetWidth = target->m_width;
    const u32 targetHeight = target->m_height;
    if (targetWidth == 0 || targetHeight == 0 || m_width == 0 || m_height == 0) {
        return;
    }
    // A pitch of 0 asks for the target format's own row length.
    const u32 pitch = targetPitch != 0 ? targetPitch : computePitch(target->m_format, targetWidth);

    std::unique_ptr<CImage> converted;
    const CImage* source = this;
    // Averaging works on four separate bytes per pixel, so packed, compressed and narrower formats
    // are converted first. The unique_ptr keeps the converted copy alive until the scaling is
    // done.
    if (!isScalerFormat(m_format)) {
        converted = std::make_unique<CImage>(EPF_R8G8B8A8, *this);
        if (converted->m_data == nullptr) {
            return;
        }
        source = converted.get();
    }
    const bool direct = isScalerFormat(target->m_format);
    std::unique_ptr<u8[]> temporary;
    u8* out = target->m_data;
    u32 outPitch = pitch;
    u32 outFormat = target->m_format;
    // A target the scaler cannot write directly gets its pixels through a 4-byte buffer, which is
    // converted in one go at the end.
    if (!direct) {
        temporary.reset(allocateBytes(size_t{targetWidth} * targetHeight * 4));
        if (!temporary) {
            return;
        }
        out = temporary.get();
        outPitch = targetWidth * 4;
        outFormat = EPF_R8G8B8A8;
    }
    u8 permutation[4];
    makeComponentPermutation(source->m_format, outFormat, permutation);

    // Source pixels per target pixel. Scaling 5 columns to 2 gives 2.5: the first target pixel
    // takes columns 0 and 1 whole and half of column 2, the second takes the other half and
    // columns 3 and 4.
    const f32 stepX = static_cast<f32>(m_width) / static_cast<f32>(targetWidth);
    const f32 stepY = static_cast<f32>(m_height) / static_cast<f32>(targetHeight);
    // Rounding can put an edge just below a whole number. With the nudge, an edge at 2.99999
    // starts at row 3 and not at row 2, of which practically nothing is covered.
    const f32 nudge = 0.0001f;
    f32 y0 = 0.0f;
    for (u32 j = 0; j < targetHeight; ++j) {
        // Edges are computed from the index and not by adding steps, so rounding errors do not
        // pile up. Each row then starts exactly where the last one ended.
        const f32 y1 = static_cast<f32>(j + 1) * stepY;
        const f32 firstRow = std::floor(static_cast<f32>(y0 + nudge));
        f32 x0 = 0.0f;
        for (u32 i = 0; i < targetWidth; ++i) {
            const f32 x1 = static_cast<f32>(i + 1) * stepX;
            const f32 firstColumn = std::floor(static_cast<f32>(x0 + nudge));
            f32 sums[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            f32 weightSum = 0.0f;
            // The second condition is needed because rounding may place the last edge slightly
            // beyond the image.
            for (u32 r = static_cast<u32>(firstRow); static_cast<f32>(r) < y1 && r < m_height; ++r) {
                const f32 row = static_cast<f32>(r);
                f32 rowWeight = 1.0f;
                // The first row counts from y0 down to its end, the last from its start to y1.
                // When enlarging, one source row can reach past both edges; its weight is then the
                // same for all the sums and divides out again.
                if (row < y0) {
                    rowWeight = static_cast<f32>(row + 1.0f) - y0;
                } else if (y1 < row + 1.0f) {
                    rowWeight = y1 - row;
                }
                const u8* line = source->m_data + size_t{r} * source->m_pitch;
                for (u32 c = static_cast<u32>(firstColumn); static_cast<f32>(c) < x1 && c < m_width; ++c) {
                    const f32 column = static_cast<f32>(c);
                    f32 columnWeight = 1.0f;
                    if (column < x0) {
                        columnWeight = static_cast<f32>(column + 1.0f) - x0;
                    } else if (x1 < column + 1.0f) {
                        columnWeight = x1 - column;
                    }
                    const f32 weight = rowWeight * columnWeight;
                    const u8* pixel = line + size_t{c} * 4;
                    for (u32 k = 0; k < 4; ++k) {
                        sums[k] += weight == 1.0f ? static_cast<f32>(pixel[k]) : static_cast<f32>(pixel[k]) * weight;
                    }
                    // Dividing by the weights actually added keeps the mean right even when
                    // rounding makes them differ slightly from the exact area. In the 5 to 2
                    // example, columns of 10, 20 and 30 give (10 + 20 + 15) / 2.5 = 18.
                    weightSum += weight;
                }
            }
            u8* written = out + size_t{j} * outPitch + size_t{i} * 4;
            for (u32 k = 0; k < 4; ++k) {
                const double value =
                    weightSum > 0.0f ? static_cast<double>(sums[permutation[k] & 3]) / static_cast<double>(weightSum)
                                     : 0.0;
                // The fraction is cut off, not rounded: a mean of 127.5 is stored as 127.
                written[k] = static_cast<u8>(static_cast<u32>(value));
            }
            x0 = x1;
        }
        y0 = y1;
    }
    if (!direct) {
        convertPixels(EPF_R8G8B8A8, out, outPitch, target->m_format, target->m_data, pitch, targetWidth, targetHeight,
                      false, 0);
    }
}

}  // namespace tessel::video
