#pragma once

#include "tessel/core/tessel_types.h"

namespace tessel::video {

// The engine's one converter between pixel formats, and the small pixel
// utilities of the image loaders. Every function is stateless and may run on
// any thread; failures are logged through os::Printer and answered false,
// leaving the destination partly written or untouched.
//
// A conversion request: the source rectangle (`width` x `height` pixels of
// `sourceFormat` at `source`, rows `sourcePitch` bytes apart) goes to
// `destination` in `destinationFormat`, rows `destinationPitch` bytes apart.
// A pitch of 0 means the natural pitch of the format: of a width-pixel row,
// or for rotations 1 and 3 of the destination's height-pixel row. `flip`
// mirrors the source vertically; `rotation` turns it by quarter turns: 0
// none, 1 counter-clockwise, 2 a half turn, 3 clockwise (1 and 3 make the
// destination height pixels wide). Equal source and destination pointers
// convert in place.
bool convertPixels(u32 sourceFormat, const void* source, u32 sourcePitch, u32 destinationFormat, void* destination,
                   u32 destinationPitch, u32 width, u32 height, bool flip, u32 rotation);

// convertPixels between equal formats: byte copies of rows (of blocks for
// compressed formats) or of pixels when rotating.
bool copyPixels(u32 sourceFormat, const void* source, u32 sourcePitch, u32 destinationFormat, void* destination,
                u32 destinationPitch, u32 width, u32 height, bool flip, u32 rotation);

// convertPixels from a block-compressed source (pitches already resolved):
// ETC1 and PVRTC data are decoded, through a temporary true-colour image
// unless the destination has its layout, and brought into the destination's
// format. The rotation is not applied. DXT and the formats without a decoder
// are refused with a message.
bool decompressBlocks(u32 sourceFormat, const void* source, u32 sourcePitch, u32 destinationFormat, void* destination,
                      u32 destinationPitch, u32 width, u32 height, bool flip, u32 rotation);

// Decodes ETC1 blocks (rows of blocks `sourcePitch` bytes apart) into
// width x height pixels of EPF_R8G8B8; `flip` writes the rows bottom-up.
// Pixels of edge blocks past the width or height are not written.
void decodeETC1(const void* source, u32 sourcePitch, void* destination, u32 destinationPitch, u32 width, u32 height,
                bool flip);

// Decodes PVRTC data of 2 or 4 bits per pixel into width x height pixels of
// EPF_R8G8B8A8, rows of width x 4 bytes, top row first. Images smaller than
// the block grid (8x8 blocks of 4 bits, 16x8 of 2 bits) read that grid.
void decodePVRTC(const void* source, bool twoBitsPerPixel, u32 width, u32 height, void* destination);

// Expands palette indices of `bitsPerIndex` bits (0, 1, 2, 4 or 8; the first
// pixel of a byte in its most significant bits) into copies of the palette's
// entries, which are of `paletteFormat` (1, 2 or 4 bytes each). Never in
// place; `flip` fills the destination rows from the last upwards.
bool unpackPalettedPixels(const void* indices, u32 indexPitch, u32 bitsPerIndex, u32 paletteFormat, const void* palette,
                          void* destination, u32 destinationPitch, u32 width, u32 height, bool flip);

// Reverses the bytes of every 16- or 32-bit component of `byteCount` bytes of
// pixel data read in the other byte order; `output` may be `data`. False, with
// nothing changed, for compressed and byte formats and when `skip` is set.
bool swapPixelBytes(u32 format, const void* data, u32 byteCount, bool skip, void* output);

// How the bit-field converters read a whole pixel as one unsigned word.
enum E_PIXEL_WORD_TYPE : u8 {
    EPWT_8BIT = 0,
    EPWT_16BIT = 1,
    // Pixels of 3 bytes read into the low bytes of a 32-bit word.
    EPWT_32BIT = 2,
    EPWT_NONE = 255,
};
u8 getPixelWordType(u32 format);

// For each destination component position, the source component position it
// copies (positions counted in components of the storage type).
void makeComponentPermutation(u32 sourceFormat, u32 destinationFormat, u8 permutation[4]);

}  // namespace tessel::video
