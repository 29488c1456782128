/*
 * Turns block-compressed images into plain pixels. decompressBlocks picks the path from the source
 * format: ETC data is decoded block by block to R8G8B8, PVRTC data goes to decodePVRTC as
 * R8G8B8A8, and other formats are logged and refused with false. Both decoders write straight into
 * the destination when its layout fits. Otherwise they fill a temporary buffer, which
 * convertPixels then turns into the requested format and pitch.
 */
#include <memory>

#include "tessel/os/Printer.h"
#include "tessel/video/E_PIXEL_FORMAT.h"
#include "tessel/video/PixelConversion.h"
#include "tessel/video/SPixelFormatDesc.h"

namespace tessel::video {

namespace {

// The intensity modifiers of the ETC1 table codewords, for the pixel index
// values 0 to 3 (+small, +large, -small, -large).
constexpr int ETC1_MODIFIERS[8][4] = {
    {2, 8, -2, -8},     {5, 17, -5, -17},   {9, 29, -9, -29},     {13, 42, -13, -42},
    {18, 60, -18, -60}, {24, 80, -24, -80}, {33, 106, -33, -106}, {47, 183, -47, -183},
};

// A base colour plus a modifier can leave the byte range: 255 + 183 gives 438, which becomes 255,
// and 0 - 183 becomes 0. A bare cast would wrap around instead.
u8 clampToByte(int value)
{
    return static_cast<u8>(value < 0 ? 0 : value > 255 ? 255 : value);
}

// One 8-byte block, read as a big-endian word, into 4x4 pixels of R8G8B8
// (`pixels[y][x]`).
void decodeETC1Block(const u8* block, u8 pixels[4][4][3])
{
    // After the loop the first byte sits in bits 56 to 63. The upper 32 bits then hold the
    // colours, table numbers and mode bits, and the lower 32 bits hold two index bits for each of
    // the 16 pixels.
    u64 word = 0;
    for (int i = 0; i < 8; ++i) {
        word = word << 8 | block[i];
    }
    const auto bits = [word](int low, int count) { return static_cast<int>((word >> low) & ((1u << count) - 1u)); };
    int base[2][3];
    if (bits(33, 1) != 0) {
        // Differential: a 5-bit colour and a signed 3-bit offset for the second.
        for (int c = 0; c < 3; ++c) {
            const int first = bits(59 - 8 * c, 5);
            // The three bits are two's complement, so 4 to 7 mean -4 to -1. With first = 10 and a
            // stored 6, delta is -2 and second is 8.
            int delta = bits(56 - 8 * c, 3);
            delta = delta >= 4 ? delta - 8 : delta;
            const int second = (first + delta) & 31;
            // Repeating the top bits in the low ones stretches 0..31 over the full 0..255: 31
            // becomes 248 | 7 = 255, and 16 becomes 128 | 4 = 132.
            base[0][c] = first << 3 | first >> 2;
            base[1][c] = second << 3 | second >> 2;
        }
    } else {
        for (int c = 0; c < 3; ++c) {
            // Individual mode has two independent 4-bit colours. Multiplying by 17 copies the
            // nibble into both halves of the byte, so 15 becomes 255.
            base[0][c] = bits(60 - 8 * c, 4) * 17;
            base[1][c] = bits(56 - 8 * c, 4) * 17;
        }
    }
    const int table[2] = {bits(37, 3), bits(34, 3)};
    const bool flipped = bits(32, 1) != 0;
    for (int x = 0; x < 4; ++x) {
        for (int y = 0; y < 4; ++y) {
            // Pixels are numbered down the columns, not along the rows: x = 1, y = 2 is index 6,
            // whose high bit is bit 22 and low bit is bit 6.
            const int index = x * 4 + y;
            const int value = bits(16 + index, 1) << 1 | bits(index, 1);
            // The flip bit splits the block into an upper and a lower half; without it the halves
            // are left and right. Each half has its own base colour and modifier table.
            const int half = flipped ? (y >= 2) : (x >= 2);
            const int modifier = ETC1_MODIFIERS[table[half]][value];
            for (int c = 0; c < 3; ++c) {
                pixels[y][x][c] = clampToByte(base[half][c] + modifier);
            }
        }
    }
}

// A range test, so it depends on the DXT enumerators being contiguous and in this order in the
// enumeration. isPVRTC relies on the same for its formats.
bool isDXT(u32 format)
{
    return format >= EPF_COMPRESSED_RGB_S3TC_DXT1 && format <= EPF_COMPRESSED_RGBA_S3TC_DXT5;
}

bool isPVRTC(u32 format)
{
    return format >= EPF_COMPRESSED_RGB_PVRTC_2BPP && format <= EPF_COMPRESSED_RGBA_PVRTC_4BPP;
}

}  // namespace

// sourcePitch is the byte distance between rows of blocks, not rows of pixels. Sizes need not be
// multiples of 4: a width of 5 reads two blocks per row, and the x < width test keeps only one
// column of the second.
void decodeETC1(const void* source, u32 sourcePitch, void* destination, u32 destinationPitch, u32 width, u32 height,
                bool flip)
{
    const u8* blocks = static_cast<const u8*>(source);
    u8* out = static_cast<u8*>(destination);
    u8 pixels[4][4][3];
    for (u32 by = 0; by < (height + 3) / 4; ++by) {
        for (u32 bx = 0; bx < (width + 3) / 4; ++bx) {
            decodeETC1Block(blocks + static_cast<size_t>(by) * sourcePitch + static_cast<size_t>(bx) * 8, pixels);
            for (u32 y = by * 4; y < by * 4 + 4 && y < height; ++y) {
                // Flipping happens while writing, so no second pass is needed: with height 6, y =
                // 5 lands in row 0.
                const u32 row = flip ? height - 1 - y : y;
                u8* line = out + static_cast<size_t>(row) * destinationPitch;
                for (u32 x = bx * 4; x < bx * 4 + 4 && x < width; ++x) {
                    const u8* pixel = pixels[y - by * 4][x - bx * 4];
                    line[x * 3] = pixel[0];
                    line[x * 3 + 1] = pixel[1];
                    line[x * 3 + 2] = pixel[2];
                }
            }
        }
    }
}

bool decompressBlocks(u32 sourceFormat, const void* source, u32 sourcePitch, u32 destinationFormat, void* destination,
                      u32 destinationPitch, u32 width, u32 height, bool flip, u32 /*rotation*/)
{
    if (isDXT(sourceFormat)) {
        os::Printer::log("decompression of DXT formats not implemented", ELL_ERROR);
        return false;
    }
    if (sourceFormat == EPF_COMPRESSED_RGB8_ETC) {
        if (destinationFormat == EPF_R8G8B8) {
            decodeETC1(source, sourcePitch, destination, destinationPitch, width, height, flip);
            return true;
        }
        const u32 pitch = width * 3;
        std::unique_ptr<u8[]> decoded(new u8[static_cast<size_t>(pitch) * height]);
        decodeETC1(source, sourcePitch, decoded.get(), pitch, width, height, flip);
        // The rows were already flipped by decodeETC1, so false is passed here; passing flip again
        // would undo it.
        return convertPixels(EPF_R8G8B8, decoded.get(), pitch, destinationFormat, destination, destinationPitch, width,
                             height, false, 0);
    }
    // Only PVRTC goes to the PVRTC decoder: other data read as PVRTC would
    // be garbage, and could be smaller than the PVRTC image of its size.
    if (!isPVRTC(sourceFormat)) {
        os::Printer::log("decompression of this compressed format not implemented", getPixelFormatName(sourceFormat),
                         ELL_ERROR);
        return false;
    }
    // decodePVRTC takes no pitch, so the source has to be laid out exactly as computePitch gives
    // it.
    if (sourcePitch != computePitch(sourceFormat, width)) {
        os::Printer::log("decompressing PVRTC formats with non \"natural\" pitch size not supported", ELL_ERROR);
        return false;
    }
    // The block grid of other sizes is not the one the data size assumes.
    if ((width & (width - 1)) != 0 || (height & (height - 1)) != 0) {
        // x & (x - 1) clears the lowest set bit, so it is zero for 64 but 32 for 48.
        os::Printer::log("decompressing PVRTC formats with non power of two size not supported", ELL_ERROR);
        return false;
    }
    const u32 pitch = width * 4;
    std::unique_ptr<u8[]> temporary;
    u8* target = static_cast<u8*>(destination);
    // The decoder is not told a destination pitch either, so it can write directly only to
    // R8G8B8A8 rows of exactly width * 4 bytes.
    if (destinationFormat != EPF_R8G8B8A8 || destinationPitch != pitch) {
        os::Printer::log("slow path decompression",
                         "destination is not R8G8B8A8 or does not have the \"natural\" pitch of that format",
                         ELL_WARNING);
        temporary.reset(new u8[static_cast<size_t>(pitch) * height]);
        target = temporary.get();
    }
    const bool twoBits =
        sourceFormat == EPF_COMPRESSED_RGB_PVRTC_2BPP || sourceFormat == EPF_COMPRESSED_RGBA_PVRTC_2BPP;
    decodePVRTC(source, twoBits, width, height, target);
    // Unlike the ETC path, the decoded rows are still unflipped here, so flip is handed to
    // convertPixels.
    if (temporary || flip) {
        return convertPixels(EPF_R8G8B8A8, target, pitch, destinationFormat, destination, destinationPitch, width,
                             height, flip, 0);
    }
    return true;
}

}  // namespace tessel::video
