/*
 * Converts blocks of pixels between formats, with an optional flip and quarter-turn rotation.
 * convertPixels checks the arguments, fills in zero pitches and picks a route: a plain copy for
 * equal formats, block decompression, luminance, a component swizzle, or a bit-field conversion.
 * The last three turn the two format descriptions into a small table of shifts, masks, weights or
 * positions and pass it with the geometry to a loop from PixelKernels.h, so format decisions are
 * made once per image. Palette unpacking and byte swapping are separate entry points. Functions
 * that can refuse a request return false.
 */
#include "tessel/video/PixelConversion.h"

#include <cstring>
#include <memory>
#include <new>

#include "PixelKernels.h"
#include "tessel/core/ProcessBuffer.h"
#include "tessel/os/Printer.h"
#include "tessel/video/SPixelFormatDesc.h"

namespace tessel::video {

namespace {

using namespace pixelkernels;

// Expansion of a 1-, 2- or 4-bit channel to 16 bits; a destination of d bits
// takes the top d bits of the entry.
constexpr u16 kExpand1[2] = {0x0000, 0xFFFF};
constexpr u16 kExpand2[4] = {0x0000, 0x5555, 0xAAAA, 0xFFFF};
constexpr u16 kExpand4[16] = {0x0000, 0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666, 0x7777,
                              0x8888, 0x9999, 0xAAAA, 0xBBBB, 0xCCCC, 0xDDDD, 0xEEEE, 0xFFFF};

// Widths without a table give null, and mapChannel then falls back to plain shifting.
const u16* expansionTable(u32 bits)
{
    switch (bits) {
    case 1:
        return kExpand1;
    case 2:
        return kExpand2;
    case 4:
        return kExpand4;
    default:
        return nullptr;
    }
}

void logConversionError(const char* text, const char* hint = nullptr)
{
    if (hint != nullptr) {
        os::Printer::log(text, hint, ELL_ERROR);
    } else {
        os::Printer::log(text, ELL_ERROR);
    }
}

// Compares start addresses only. Buffers that overlap at different starts count as separate, and
// the copies and row loops for separate buffers do not allow overlap.
bool isInPlace(const void* source, const void* destination)
{
    return source == destination;
}

// A shift by 32 is undefined for a 32-bit value, hence the separate case. lowBits(5) is 31 and
// lowBits(0) is 0.
u32 lowBits(u32 count)
{
    return count >= 32 ? 0xFFFFFFFFu : (1u << count) - 1;
}

// The channel's columns of the table, by channel 0 red to 3 alpha.
struct SChannel {
    u32 Bits;
    u32 Shift;
    u32 Mask;
};

SChannel channelOf(const SPixelFormatDesc& desc, u32 c)
{
    switch (c) {
    case 0:
        return {desc.RedBits, desc.RedShift, desc.RedMask};
    case 1:
        return {desc.GreenBits, desc.GreenShift, desc.GreenMask};
    case 2:
        return {desc.BlueBits, desc.BlueShift, desc.BlueMask};
    default:
        return {desc.AlphaBits, desc.AlphaShift, desc.AlphaMask};
    }
}

// Going from 8 to 5 bits needs no widening. From 5 to 8 the value can be repeated, since 8 is at
// most 10. From 4 to 10 one repeat would leave gaps, so a table is asked for.
EWidening wideningFor(u32 sourceBits, u32 destinationBits)
{
    if (destinationBits <= sourceBits) {
        return EW_NONE;
    }
    return destinationBits <= 2 * sourceBits ? EW_REPLICATE : EW_TABLE;
}

// Fills the map's terms of channel c. A channel the source lacks reads with
// the destination's width from bit 0 (so an A8 source fills every channel
// with its byte); one the destination lacks keeps nothing.
void mapChannel(SChannelMap& map, u32 c, SChannel from, const SChannel& to, EWidening method)
{
    map.Mask[c] = 0;
    map.Shift[c] = 0;
    map.DestinationShift[c] = 0;
    map.ReplicateMask[c] = 0;
    map.ReplicateShift[c] = 0;
    map.ReplicateDestinationShift[c] = 0;
    map.Table[c] = nullptr;
    map.TableIndexMask[c] = 0;
    map.TableShift[c] = 0;
    const u32 d = to.Bits;
    if (d == 0 || d > 32) {
        return;
    }
    if (from.Bits == 0) {
        from = {d, 0, 0};
    }
    const u32 s = from.Bits;
    map.Mask[c] = lowBits(d) << to.Shift;
    if (d <= s) {
        // Narrowing drops the low bits: from 8 to 5 bits the shift grows by 3, so 255 becomes 31.
        // Equal widths just move the field.
        map.Shift[c] = from.Shift + s - d;
        map.DestinationShift[c] = to.Shift;
        return;
    }
    // The method was chosen from green for all colours, so each channel checks again whether its
    // own widths call for a table. If not, the table stays null and the kernel uses the shift
    // terms set below.
    if (method == EW_TABLE && d > 2 * s && expansionTable(s) != nullptr) {
        map.Table[c] = expansionTable(s);
        map.TableIndexMask[c] = lowBits(s);
        map.Shift[c] = from.Shift;
        // Entries are 16 bits wide and the field takes their top d bits: for 8 bits, 0xFFFF
        // shifted by 8 gives 0xFF. Fields of 16 bits or more take the entry unshifted.
        map.TableShift[c] = d >= 16 ? 0 : 16 - d;
        map.DestinationShift[c] = to.Shift;
        return;
    }
    // The value moves to the top of the field; with replication its top
    // d - s bits are repeated below it.
    map.Shift[c] = from.Shift;
    map.DestinationShift[c] = to.Shift + d - s;
    // From 5 to 8 bits, 22 is moved up by 3 to 176, and its top 3 bits, 22 >> 2 = 5, fill the gap,
    // giving 181. Thus 0 stays 0 and 31 becomes 255. If 2 * s were below d, the shift would reach
    // below the channel's own bits, so the repeat is left out.
    if (method != EW_NONE && 2 * s >= d) {
        map.ReplicateMask[c] = lowBits(d - s) << to.Shift;
        map.ReplicateShift[c] = from.Shift + 2 * s - d;
        map.ReplicateDestinationShift[c] = to.Shift;
    }
}

// The word's bytes: 1, 2, or the pixel's own 3 or 4 for 32-bit words.
u32 wordBytes(u32 format)
{
    switch (getPixelWordType(format)) {
    case EPWT_8BIT:
        return 1;
    case EPWT_16BIT:
        return 2;
    case EPWT_32BIT:
        return getPixelFormatDesc(format).BytesPerPixel == 3 ? 3 : 4;
    default:
        return 0;
    }
}

bool hasAlpha(const SPixelFormatDesc& desc)
{
    return (desc.Flags & EPFF_ALPHA) != 0;
}

// Bit fields in and out. 24-bit sources widen by replication only, and only
// for destinations whose green is 9 bits or wider.
bool convertPackedPixels(u32 sourceFormat, u32 destinationFormat, const SGeometry& g, bool from24Bits)
{
    const u32 sourceBytes = wordBytes(sourceFormat);
    const u32 destinationBytes = wordBytes(destinationFormat);
    // A size of 0 marks a format that does not fit one word. It must stop here, because the kernel
    // index subtracts 1 from each size and would leave the table.
    if (sourceBytes == 0 || destinationBytes == 0) {
        return false;
    }
    const SPixelFormatDesc& from = getPixelFormatDesc(sourceFormat);
    const SPixelFormatDesc& to = getPixelFormatDesc(destinationFormat);
    EWidening colour = EW_NONE;
    EWidening alpha = EW_NONE;
    if (from24Bits) {
        colour = to.GreenBits >= 9 ? EW_REPLICATE : EW_NONE;
    } else {
        // One method for red, green and blue, chosen by green; one for alpha.
        // A channel the source lacks counts as wide as the destination's.
        colour = wideningFor(from.GreenBits != 0 ? from.GreenBits : to.GreenBits, to.GreenBits);
        alpha = wideningFor(from.AlphaBits != 0 ? from.AlphaBits : to.AlphaBits, to.AlphaBits);
    }
    SChannelMap map{};
    for (u32 c = 0; c < 3; ++c) {
        mapChannel(map, c, channelOf(from, c), channelOf(to, c), colour);
    }
    mapChannel(map, 3, channelOf(from, 3), channelOf(to, 3), alpha);
    map.AlphaFill = 0;
    if (hasAlpha(to) && !hasAlpha(from)) {
        // Opaque: the whole alpha field, whatever the source word holds.
        map.AlphaFill = to.AlphaMask;
        // The kernel ORs the fill and the channel terms together, so the alpha terms are cleared
        // to leave the fill alone in the field.
        map.Mask[3] = 0;
        map.ReplicateMask[3] = 0;
        map.Table[3] = nullptr;
    }
    // No alpha bits to move, either because the destination has none or because they are filled.
    // The kernel chosen for this leaves out the alpha term but still ORs in AlphaFill.
    if (map.Mask[3] == 0) {
        alpha = EW_ABSENT;
    }
    findBitFieldKernel(sourceBytes, destinationBytes, colour, alpha)(g, map);
    return true;
}

u32 componentBytes(u8 storage)
{
    switch (storage) {
    case EPS_UBYTE:
        return 1;
    case EPS_USHORT:
    case EPS_HALF:
        return 2;
    case EPS_UINT:
    case EPS_FLOAT:
        return 4;
    default:
        return 0;
    }
}

// Reorders whole components without changing their values. The caller has checked that both
// formats share one storage type, so the component size is taken from the destination alone.
bool swizzle(u32 sourceFormat, u32 destinationFormat, const SGeometry& g)
{
    const SPixelFormatDesc& from = getPixelFormatDesc(sourceFormat);
    const SPixelFormatDesc& to = getPixelFormatDesc(destinationFormat);
    const u32 size = componentBytes(to.Storage);
    // The kernel table covers 2 to 4 channels, and a kernel writes exactly size * ChannelCount
    // bytes per pixel, so formats with any other pixel size are refused.
    if (size == 0 || to.ChannelCount < 2 || to.ChannelCount > 4 || to.BytesPerPixel != size * to.ChannelCount) {
        return false;
    }
    u8 permutation[4];
    makeComponentPermutation(sourceFormat, destinationFormat, permutation);
    for (u32 i = 0; i < to.ChannelCount; ++i) {
        // Never past the source pixel, whatever the table says.
        if ((permutation[i] + 1u) * size > from.BytesPerPixel) {
            return false;
        }
    }
    // Component sizes 1, 2 and 4 select rows 0, 1 and 2 of the table; channel counts 2 to 4 select
    // columns 0 to 2.
    const u32 sizeIndex = size == 1 ? 0 : size == 2 ? 1 : 2;
    kComponentKernels[sizeIndex][to.ChannelCount - 2](g, permutation, from.BytesPerPixel);
    return true;
}

// Scales a weight so that it applies to the raw channel value: for a 6-bit green, 0.59 / 63 makes
// the full value 63 contribute 0.59. The division is done in double and rounded once to single
// precision.
f32 luminanceFactor(f32 weight, u32 maximum)
{
    // A channel without values weighs nothing (no division by zero).
    return maximum == 0 ? 0.0f : static_cast<f32>(static_cast<double>(weight) / maximum);
}

bool convertToLuminance(u32 sourceFormat, u32 destinationFormat, const SGeometry& g)
{
    const SPixelFormatDesc& from = getPixelFormatDesc(sourceFormat);
    const SPixelFormatDesc& to = getPixelFormatDesc(destinationFormat);
    const u32 sourceBytes = wordBytes(sourceFormat);
    const u8 wordType = getPixelWordType(sourceFormat);
    // Kernels exist for source pixels of 2 to 4 bytes and for byte or 16-bit destinations.
    // Anything else is refused here, one-byte sources included.
    const bool servedSource = wordType == EPWT_16BIT || wordType == EPWT_32BIT;
    const bool servedDestination = to.Storage == EPS_UBYTE || to.Storage == EPS_USHORT;
    if (!servedSource || !servedDestination || sourceBytes < 2) {
        logConversionError("conversion to luminance from float format not implemented yet");
        return false;
    }
    ELuminanceDestination kind = ELD_L8;
    if (to.Storage == EPS_USHORT) {
        kind = ELD_L16;
    } else if (hasAlpha(to)) {
        kind = ELD_LUMINANCE_ALPHA;
    }
    // The kernel writes one byte for ELD_L8 and two for the other kinds, so the pixel size must
    // agree or neighbouring pixels would be overwritten.
    if (to.BytesPerPixel != (kind == ELD_L8 ? 1u : 2u)) {
        logConversionError("conversion to luminance from float format not implemented yet");
        return false;
    }
    SLuminanceWeights weights{};
    // Depth and stencil formats have no colour: their luminance is 0.
    const bool colourless = (from.Flags & (EPFF_DEPTH | EPFF_STENCIL)) != 0;
    const f32 kWeights[3] = {0.3f, 0.59f, 0.11f};
    for (u32 c = 0; c < 3; ++c) {
        const SChannel channel = channelOf(from, c);
        weights.Mask[c] = colourless ? 0 : channel.Mask;
        weights.Shift[c] = channel.Shift;
        weights.Factor[c] = luminanceFactor(kWeights[c], colourless ? 0 : channel.Mask >> channel.Shift);
    }
    weights.HasAlpha = hasAlpha(from);
    weights.AlphaMask = from.AlphaMask;
    weights.AlphaShift = from.AlphaShift;
    // Alpha is scaled to a byte rather than to 1: for 4 bits the factor is 255 / 15 = 17, so 15
    // becomes 255.
    weights.AlphaFactor = luminanceFactor(255.0f, from.AlphaMask >> from.AlphaShift);
    weights.LuminanceIndex = to.RedIndex;
    weights.AlphaIndex = to.AlphaIndex;
    kLuminanceKernels[sourceBytes - 2][kind](g, weights);
    return true;
}

}  // namespace

// Names the integer word that holds a whole pixel, or EPWT_NONE if the format has none. wordBytes
// turns the answer into a byte count for the bit-field and luminance routes.
u8 getPixelWordType(u32 format)
{
    const SPixelFormatDesc& desc = getPixelFormatDesc(format);
    if ((desc.Flags & EPFF_PACKED) != 0 || desc.ChannelCount == 1) {
        // The storage value is returned as the word type, so the EPS_ and EPWT_ values have to
        // agree for these formats.
        return desc.Storage;
    }
    if (desc.Storage == EPS_UBYTE && desc.ChannelCount == 2) {
        return EPWT_16BIT;
    }
    // Three-byte pixels are also handled as 32-bit words; wordBytes tells them apart so that just
    // 3 bytes are read or written.
    if (desc.Storage == EPS_UBYTE && (desc.ChannelCount == 3 || desc.ChannelCount == 4)) {
        return EPWT_32BIT;
    }
    if (desc.Storage == EPS_USHORT && desc.ChannelCount == 2) {
        return EPWT_32BIT;
    }
    return EPWT_NONE;
}

// Entry i is the source position of the component that goes to destination position i. From red,
// green, blue, alpha order to blue, green, red, alpha the result is 2, 1, 0, 3.
void makeComponentPermutation(u32 sourceFormat, u32 destinationFormat, u8 permutation[4])
{
    const SPixelFormatDesc& from = getPixelFormatDesc(sourceFormat);
    const SPixelFormatDesc& to = getPixelFormatDesc(destinationFormat);
    permutation[0] = permutation[1] = permutation[2] = permutation[3] = 0;
    auto set = [permutation](u8 position, u8 value) {
        // An index of 4 or more is ignored, which keeps the write inside the array. Positions that
        // are never set read source component 0.
        if (position < 4) {
            permutation[position] = value;
        }
    };
    set(to.RedIndex, from.RedIndex);
    // In a luminance destination the red index is the place of the luminance, so green and blue
    // are not allowed to overwrite it.
    if ((to.Flags & EPFF_LUMINANCE) == 0) {
        set(to.GreenIndex, from.GreenIndex);
        set(to.BlueIndex, from.BlueIndex);
    }
    if (hasAlpha(from) && hasAlpha(to)) {
        set(to.AlphaIndex, from.AlphaIndex);
    }
}

// Moves pixels without changing their format; both pitches are measured in the source format. In
// place it does no more than a flip, which is why convertPixels first copies an image that is to
// be rotated in place into a temporary buffer.
bool copyPixels(u32 sourceFormat, const void* source, u32 sourcePitch, u32 destinationFormat, void* destination,
                u32 destinationPitch, u32 width, u32 height, bool flip, u32 rotation)
{
    (void)destinationFormat;
    const SPixelFormatDesc& desc = getPixelFormatDesc(sourceFormat);
    const bool compressed = (desc.Flags & EPFF_COMPRESSED) != 0;
    // Pixels inside a compressed block cannot be moved by copying bytes, so compressed data can
    // only be copied upright.
    if (compressed && (flip || rotation != 0)) {
        char text[64];
        std::snprintf(text, sizeof text, "%s compressed pixel format not supported", flip ? "flipping" : "rotating");
        logConversionError(text);
        return false;
    }
    const u32 rowSize = computePitch(sourceFormat, width);
    if (sourcePitch == 0) {
        sourcePitch = rowSize;
    }
    if (destinationPitch == 0) {
        destinationPitch = rotation == 1 || rotation == 3 ? computePitch(sourceFormat, height) : rowSize;
    }
    // Compressed formats are copied by rows of blocks, rounded up: a height of 10 with blocks of 4
    // gives 3 rows.
    const u32 rows = desc.BlockHeight > 1 ? (height + desc.BlockHeight - 1) / desc.BlockHeight : height;
    const u8* from = static_cast<const u8*>(source);
    u8* to = static_cast<u8*>(destination);
    if (isInPlace(source, destination)) {
        // Rows are exchanged within one buffer, so both sides must agree on where each row starts.
        if (sourcePitch != destinationPitch) {
            logConversionError("Bad conversion parameters", "in-place conversion with different pitch");
            return false;
        }
        if (!flip || rows < 2) {
            return true;
        }
        core::ScopedThreadFlagRestore restore;
        core::setProcessBufferHeapFallbackEnabled(true);
        core::SScopedProcessArray<u8> swap(rowSize);
        if (!swap) {
            logConversionError("Bad conversion parameters", "no memory for a row of an in-place flip");
            return false;
        }
        // Rows are exchanged from the outside in. With 5 rows, 0 swaps with 4 and 1 with 3, while
        // row 2 stays. Only rowSize bytes move, so padding between rows is left as it was.
        for (u32 top = 0, bottom = rows - 1; top < bottom; ++top, --bottom) {
            u8* upper = to + size_t{top} * destinationPitch;
            u8* lower = to + size_t{bottom} * destinationPitch;
            std::memcpy(swap.get(), upper, rowSize);
            std::memcpy(upper, lower, rowSize);
            std::memcpy(lower, swap.get(), rowSize);
        }
        return true;
    }
    if (rotation != 0) {
        // The rotating loop addresses single pixels, so each must take up whole bytes.
        if (desc.BitsPerPixel < 8 || desc.BytesPerPixel == 0) {
            logConversionError("Bad conversion parameters", "rotating pixels smaller than a byte");
            return false;
        }
        runPixels({from, sourcePitch, to, destinationPitch, width, height, flip, rotation},
                  SPixelCopyOp{desc.BytesPerPixel});
        return true;
    }
    // Without padding on either side the image is one run of bytes. Otherwise it goes row by row,
    // which leaves the destination's padding untouched.
    if (!flip && sourcePitch == rowSize && destinationPitch == rowSize) {
        std::memcpy(to, from, size_t{rowSize} * rows);
        return true;
    }
    for (u32 row = 0; row < rows; ++row) {
        const u32 target = flip ? rows - 1 - row : row;
        std::memcpy(to + size_t{target} * destinationPitch, from + size_t{row} * sourcePitch, rowSize);
    }
    return true;
}

// The flip comes before the rotation: with rotation 1, pixel x, y of the flipped image lands in
// column y, row width - 1 - x. A pitch of 0 means tightly computed rows. The order of the checks
// below matters, as later routes rely on cases that earlier ones have taken out.
bool convertPixels(u32 sourceFormat, const void* source, u32 sourcePitch, u32 destinationFormat, void* destination,
                   u32 destinationPitch, u32 width, u32 height, bool flip, u32 rotation)
{
    if (sourceFormat >= EPF_UNKNOWN || destinationFormat >= EPF_UNKNOWN) {
        logConversionError("Bad conversion parameters", "unknown pixel format");
        return false;
    }
    if (rotation > 3) {
        logConversionError("Bad conversion parameters", "rotation must be 0 to 3");
        return false;
    }
    // An empty image succeeds even with null pointers, because this comes before the pointer
    // check.
    if (width == 0 || height == 0) {
        return true;
    }
    if (source == nullptr || destination == nullptr) {
        logConversionError("Bad conversion parameters", "no pixels");
        return false;
    }
    const bool turned = rotation == 1 || rotation == 3;
    if (sourcePitch == 0) {
        sourcePitch = computePitch(sourceFormat, width);
    }
    if (destinationPitch == 0) {
        // A quarter turn makes the destination height pixels wide.
        destinationPitch = computePitch(destinationFormat, turned ? height : width);
    }
    // Declared at function scope because source may point into it until the conversion is done.
    std::unique_ptr<u8[]> temporary;
    if (isInPlace(source, destination) && rotation != 0) {
        os::Printer::log("slow path conversion: in place rotation needs copying to a temporary buffer", ELL_WARNING);
        const u32 naturalPitch = computePitch(sourceFormat, width);
        // Enough for compressed sources too, since they never have more block rows than pixel
        // rows.
        temporary.reset(new (std::nothrow) u8[size_t{naturalPitch} * height]);
        if (!temporary) {
            logConversionError("Bad conversion parameters", "no memory for an in-place rotation");
            return false;
        }
        if (!copyPixels(sourceFormat, source, sourcePitch, sourceFormat, temporary.get(), naturalPitch, width, height,
                        flip, 0)) {
            return false;
        }
        source = temporary.get();
        sourcePitch = naturalPitch;
        // The copy above has already flipped the image; leaving the flag set would turn it back.
        flip = false;
    }
    if (sourceFormat == destinationFormat) {
        return copyPixels(sourceFormat, source, sourcePitch, destinationFormat, destination, destinationPitch, width,
                          height, flip, rotation);
    }
    const SPixelFormatDesc& from = getPixelFormatDesc(sourceFormat);
    const SPixelFormatDesc& to = getPixelFormatDesc(destinationFormat);
    // In place, the kernels walk source and destination with a single pitch and convert each pixel
    // where it lies. Rows of different size or spacing would overwrite pixels not yet read.
    if (isInPlace(source, destination) &&
        (computePitch(sourceFormat, width) != computePitch(destinationFormat, width) ||
         sourcePitch != destinationPitch)) {
        logConversionError("in place conversion with different format pitches not supported");
        return false;
    }
    if ((to.Flags & EPFF_COMPRESSED) != 0) {
        logConversionError("Compressed destination format not supported", getPixelFormatName(destinationFormat));
        return false;
    }
    if ((from.Flags & EPFF_COMPRESSED) != 0) {
        return decompressBlocks(sourceFormat, source, sourcePitch, destinationFormat, destination, destinationPitch,
                                width, height, flip, rotation);
    }
    const SGeometry geometry{static_cast<const u8*>(source),
                             sourcePitch,
                             static_cast<u8*>(destination),
                             destinationPitch,
                             width,
                             height,
                             flip,
                             rotation};
    // A source that is itself luminance needs no weighting and goes on to the swizzle or bit-field
    // route.
    if ((to.Flags & EPFF_LUMINANCE) != 0 && (from.Flags & EPFF_LUMINANCE) == 0) {
        return convertToLuminance(sourceFormat, destinationFormat, geometry);
    }
    const bool packed = ((from.Flags | to.Flags) & EPFF_PACKED) != 0;
    // A swizzle can only move components that exist. A destination alpha missing from the source
    // needs a fill, and an A8 source has to spread its byte over the channels, so both are left to
    // the bit-field route.
    if (from.Storage == to.Storage && !packed && (!hasAlpha(to) || hasAlpha(from)) && sourceFormat != EPF_A8 &&
        destinationFormat != EPF_A8) {
        return swizzle(sourceFormat, destinationFormat, geometry);
    }
    // Past the swizzle only bit shifting remains, which means nothing for floating-point values.
    // Testing earlier would also refuse the float swizzles that do work.
    if (((from.Flags | to.Flags) & EPFF_FLOAT) != 0) {
        logConversionError(
            "handling floating point conversion (except swizzle from RGBA to RGB with same component type) not "
            "implemented yet");
        return false;
    }
    if (from.Storage == EPS_UINT || to.Storage == EPS_UINT) {
        logConversionError(
            "handling integer (32 bits per component) conversion (except swizzle from RGBA to RGB with same "
            "component type) not implemented yet");
        return false;
    }
    const bool from24Bits = sourceFormat == EPF_R8G8B8 || sourceFormat == EPF_B8G8R8;
    return convertPackedPixels(sourceFormat, destinationFormat, geometry, from24Bits);
}

// Looks up each index and writes the palette entry unchanged, so the output is in the palette's
// format. A destinationPitch of 0 is computed from the width, but indexPitch is used as given: 0
// would read the same index row for every line.
bool unpackPalettedPixels(const void* indices, u32 indexPitch, u32 bitsPerIndex, u32 paletteFormat, const void* palette,
                          void* destination, u32 destinationPitch, u32 width, u32 height, bool flip)
{
    if (indices == destination) {
        logConversionError("in-place unpacking of palettized image not supported");
        return false;
    }
    if (bitsPerIndex != 0 && bitsPerIndex != 1 && bitsPerIndex != 2 && bitsPerIndex != 4 && bitsPerIndex != 8) {
        logConversionError("invalid bpp value", "should be 1, 2, 4 or 8");
        return false;
    }
    const u32 entryBytes = getPixelFormatDesc(paletteFormat).BytesPerPixel;
    if (entryBytes != 1 && entryBytes != 2 && entryBytes != 4) {
        logConversionError("palette format not supported", getPixelFormatName(paletteFormat));
        return false;
    }
    if (width == 0 || height == 0) {
        return true;
    }
    if (indices == nullptr || palette == nullptr || destination == nullptr) {
        logConversionError("Bad conversion parameters", "no pixels");
        return false;
    }
    if (destinationPitch == 0) {
        destinationPitch = computePitch(paletteFormat, width);
    }
    const u8* entries = static_cast<const u8*>(palette);
    const u32 indexMask = lowBits(bitsPerIndex);
    for (u32 y = 0; y < height; ++y) {
        const u8* in = static_cast<const u8*>(indices) + size_t{y} * indexPitch;
        u8* out = static_cast<u8*>(destination) + size_t{flip ? height - 1 - y : y} * destinationPitch;
        // With 0 bits per index there are no indices to read, and the whole image takes palette
        // entry 0.
        if (bitsPerIndex == 0) {
            for (u32 x = 0; x < width; ++x) {
                std::memcpy(out + size_t{x} * entryBytes, entries, entryBytes);
            }
            continue;
        }
        // Indices are packed from the top bits down, and each row starts on a new byte. With 2
        // bits the cursor runs 6, 4, 2, 0, so the byte 0x1B yields 0, 1, 2, 3. With 8 bits it
        // stays at 0 and every pixel takes the next byte.
        u32 cursor = 8 - bitsPerIndex;
        for (u32 x = 0; x < width; ++x) {
            const u32 index = (*in >> cursor) & indexMask;
            std::memcpy(out + size_t{x} * entryBytes, entries + size_t{index} * entryBytes, entryBytes);
            if (cursor == 0) {
                ++in;
                cursor = 8 - bitsPerIndex;
            } else {
                cursor -= bitsPerIndex;
            }
        }
    }
    return true;
}

// Reverses the byte order of each 16- or 32-bit component; data and output may be the same buffer.
// False means that no swap applies and output has not been written, so the caller has to go on
// using data.
bool swapPixelBytes(u32 format, const void* data, u32 byteCount, bool skip, void* output)
{
    const SPixelFormatDesc& desc = getPixelFormatDesc(format);
    if ((desc.Flags & EPFF_COMPRESSED) != 0 || skip || desc.Storage == EPS_UBYTE || desc.Storage == EPS_NONE ||
        format >= EPF_UNKNOWN) {
        return false;
    }
    const u8* in = static_cast<const u8*>(data);
    u8* out = static_cast<u8*>(output);
    const u32 words = byteCount / 4;
    for (u32 i = 0; i < words; ++i) {
        u32 word;
        std::memcpy(&word, in + size_t{i} * 4, 4);
        if (desc.Storage == EPS_USHORT || desc.Storage == EPS_HALF) {
            // Two 16-bit components are swapped at once, each within its own half: 0x11223344
            // becomes 0x22114433.
            word = ((word & 0x00FF00FFu) << 8) | ((word >> 8) & 0x00FF00FFu);
        } else {
            word = __builtin_bswap32(word);
        }
        std::memcpy(out + size_t{i} * 4, &word, 4);
    }
    const size_t done = size_t{words} * 4;
    if (desc.Storage == EPS_USHORT || desc.Storage == EPS_HALF) {
        // A 16-bit component can remain after the last full word, as with 6 bytes. The first byte
        // is saved before writing so that this also works in place.
        if (byteCount - done >= 2) {
            const u8 low = in[done];
            out[done] = in[done + 1];
            out[done + 1] = low;
        }
    } else if (out != in) {
        // Up to 3 bytes short of a full 32-bit component are carried over unswapped; in place they
        // are already there.
        std::memcpy(out + done, in + done, byteCount - done);
    }
    // An odd last byte has no partner and is copied as it is: of 7 bytes, 4 go as a word, 2 as a
    // pair and the last one here.
    if (out != in && (desc.Storage == EPS_USHORT || desc.Storage == EPS_HALF) && (byteCount - done) % 2 != 0) {
        out[byteCount - 1] = in[byteCount - 1];
    }
    return true;
}

}  // namespace tessel::video
