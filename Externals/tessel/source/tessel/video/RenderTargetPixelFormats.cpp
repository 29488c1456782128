/*
 * Computes how many bytes one row of pixels takes, from a small constant table indexed by format
 * value. A format past the end of the table gives 0.
 */
#include "RenderTargetPixelFormats.h"

namespace tessel::video::rendertarget {

namespace {

struct SRowFacts {
    u8 BitsPerPixel;
    // Bytes of one block; 0 for formats without blocks.
    u8 BlockBytes;
    u8 BlockWidth;
};

// By format value, 0 to 53.
constexpr SRowFacts kRowFacts[] = {
    {8, 0, 1},  {16, 0, 1}, {8, 0, 1},  {16, 0, 1},  {16, 0, 1}, {16, 0, 1}, {16, 0, 1}, {16, 0, 1},  {16, 0, 1},
    {16, 0, 1}, {16, 0, 1}, {24, 0, 1}, {24, 0, 1},  {32, 0, 1}, {32, 0, 1}, {32, 0, 1}, {32, 0, 1},  {32, 0, 1},
    {32, 0, 1}, {4, 8, 4},  {4, 8, 4},  {8, 16, 4},  {8, 16, 4}, {2, 8, 8},  {2, 8, 8},  {4, 8, 4},   {4, 8, 4},
    {2, 8, 8},  {2, 8, 8},  {4, 8, 4},  {4, 8, 4},   {4, 8, 4},  {4, 8, 4},  {8, 16, 4}, {4, 8, 4},   {8, 16, 4},
    {8, 16, 4}, {4, 8, 4},  {8, 16, 4}, {128, 0, 1}, {48, 0, 1}, {64, 0, 1}, {96, 0, 1}, {128, 0, 1}, {32, 0, 1},
    {16, 0, 1}, {16, 0, 1}, {32, 0, 1}, {32, 0, 1},  {32, 0, 1}, {32, 0, 1}, {1, 0, 1},  {4, 0, 1},   {8, 0, 1},
};
// Checks the number of rows alone; a row out of order would still compile and give wrong pitches.
static_assert(sizeof(kRowFacts) / sizeof(kRowFacts[0]) == PIXEL_FORMAT_NAME_COUNT);

}  // namespace

u32 rowPitch(u32 format, u32 width)
{
    if (format >= PIXEL_FORMAT_NAME_COUNT) {
        return 0;
    }
    const SRowFacts& facts = kRowFacts[format];
    if (facts.BlockWidth > 1) {
        // Width 5 in format 19 is (5 + 3) / 4 = 2 blocks of 8 bytes, so 16.
        return (width + facts.BlockWidth - 1) / facts.BlockWidth * facts.BlockBytes;
    }
    // The product needs 64 bits: at 128 bits per pixel it outgrows 32 bits from 33,554,432 pixels
    // on.
    return static_cast<u32>(static_cast<u64>(width) * facts.BitsPerPixel / 8);
}

}  // namespace tessel::video::rendertarget
