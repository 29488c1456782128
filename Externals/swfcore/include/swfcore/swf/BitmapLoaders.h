#pragma once

#include <cstdint>

namespace swfcore {

class BitmapCharacterDef;
class Image;
class MovieDefinition;
class Stream;

// The largest bitmap side a movie may ask for; larger headers are hostile.
inline constexpr int32_t kMaxBitmapSide = 8192;
// The most an inflated tag-200 image may take.
inline constexpr int32_t kMaxNativeImageBytes = 64 << 20;

void define_bits_jpeg_loader(Stream& in, int32_t tagCode, MovieDefinition* definition);
void define_bits_jpeg3_loader(Stream& in, int32_t tagCode, MovieDefinition* definition);
void define_bits_lossless_loader(Stream& in, int32_t tagCode, MovieDefinition* definition);
void define_native_loader(Stream& in, int32_t tagCode, MovieDefinition* definition);

// Inflates the zlib data that follows in the stream into `size` bytes at
// `destination`, never reading past the innermost tag end; the input is fed
// `blockSize` bytes at a time. The bytes produced; errors are logged.
int32_t inflate_wrapper(Stream& in, uint8_t* destination, int32_t size, int32_t blockSize = 4096);

// The pixels of a DefineBitsLossless (20: RGB) or DefineBitsLossless2 (36:
// RGBA) body after its header, or null with a logged reason (unknown
// format, data shorter than the image). The caller destroys the image.
Image* read_lossless_image(Stream& in, int32_t tagCode, int32_t format, int32_t width, int32_t height);

// Offers the bitmap of `bitmap` to the host under `name`; a texture the
// host supplies replaces the bitmap's.
void attachHostTexture(const char* name, BitmapCharacterDef* bitmap, MovieDefinition* definition);

}  // namespace swfcore
