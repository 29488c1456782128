/*
 * Turns bitmap tags into bitmap characters registered with the movie definition. A loader reads
 * the id and header fields from the stream, obtains pixels or file bytes, and ends in
 * add_bitmap(). Zlib data goes through inflate_wrapper(), after its claimed size has been weighed
 * against the bytes left in the tag. When pixels are skipped or cannot be decoded, an empty bitmap
 * takes their place, so the id can still be looked up. A separate function swaps a host-supplied
 * texture into an existing bitmap.
 */
#include "swfcore/swf/BitmapLoaders.h"

#include <zlib.h>

#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/HostInterface.h"
#include "swfcore/core/Library.h"
#include "swfcore/core/Log.h"
#include "swfcore/core/MemBuf.h"
#include "swfcore/core/Stream.h"
#include "swfcore/render/BitmapFactories.h"
#include "swfcore/swf/BitmapCharacterDef.h"
#include "swfcore/swf/Image.h"
#include "swfcore/swf/MovieDefinition.h"

namespace swfcore {

namespace {

constexpr int32_t kTagLossless2 = 36;
constexpr int32_t kInflateBlock = 4096;
// zlib never packs more than about 1032 bytes into one; an image that
// would need more than that from the bytes left in its tag cannot be there,
// and is refused before anything is allocated for it.
constexpr int64_t kMaxInflateRatio = 1032;

// A position at or past the tag end counts as zero bytes, so the size limits built on this never
// go negative.
int32_t bytes_left(Stream& in)
{
    const int32_t left = in.getTagEndPosition() - in.getPosition();
    return left > 0 ? left : 0;
}

bool fits_in_tag(Stream& in, int64_t inflatedBytes)
{
    // The multiplication is done in 64 bits because a large tag would overflow 32. The extra 1024
    // gives tiny tags some slack: with 10 bytes left, up to 10 * 1032 + 1024 = 11344 inflated
    // bytes are accepted.
    return inflatedBytes <= int64_t(bytes_left(in)) * kMaxInflateRatio + 1024;
}

void add_bitmap(MovieDefinition* definition, int32_t id, const StrongRef<BitmapInfo>& bitmap)
{
    void* memory = swf_new(sizeof(BitmapCharacterDef));
    // Constructing in place needs real memory, so on a failed allocation the id is left
    // unregistered.
    if (memory == nullptr) {
        return;
    }
    StrongRef<BitmapCharacterDef> character(new (memory) BitmapCharacterDef(definition->getPlayer(), id, bitmap.get()));
    definition->addBitmapCharacter(id, character.get());
}

// Divides alpha back out of a colour channel, rounding down: channel 64 at alpha 128 gives 64 *
// 255 / 128 = 127. Alpha 0 has no colour to recover and would divide by zero, so it yields 0.
uint8_t unpremultiply(uint32_t channel, uint32_t alpha)
{
    if (alpha == 0) {
        return 0;
    }
    // A channel above its alpha is corrupt data; it saturates.
    const uint32_t value = channel * 255 / alpha;
    return uint8_t(value > 255 ? 255 : value);
}

}  // namespace

// Inflates up to size bytes into destination and returns how many were written. Errors and early
// end of input show up only as a short count, so callers must compare it with what they need.
// Input is pulled in blocks, which may leave the stream beyond the end of the zlib data.
int32_t inflate_wrapper(Stream& in, uint8_t* destination, int32_t size, int32_t blockSize)
{
    if (size <= 0) {
        return 0;
    }
    // The block size may not exceed the input array below; anything out of range becomes the full
    // 4096.
    if (blockSize < 1 || blockSize > kInflateBlock) {
        blockSize = kInflateBlock;
    }
    // Zeroed fields make zlib use its own allocator and start with no input, so the loop's first
    // pass reads a block.
    z_stream zs = z_stream();
    int result = inflateInit(&zs);
    if (result != Z_OK) {
        log_error("error: inflate_wrapper() inflateInit() returned %d\n", result);
        return 0;
    }
    uint8_t input[kInflateBlock];
    zs.next_out = destination;
    zs.avail_out = uInt(size);
    while (zs.avail_out > 0) {
        if (zs.avail_in == 0) {
            const int32_t got = in.readBytes(input, blockSize);
            if (got <= 0) {
                break;
            }
            zs.next_in = input;
            zs.avail_in = uInt(got);
        }
        result = inflate(&zs, Z_SYNC_FLUSH);
        if (result == Z_STREAM_END) {
            break;
        }
        // Z_BUF_ERROR with no input left only means that zlib wants more, so the loop goes on to
        // read the next block. With input still pending it is a real failure.
        if (result != Z_OK && !(result == Z_BUF_ERROR && zs.avail_in == 0)) {
            log_error("error: inflate_wrapper() inflate() returned %d\n", result);
            break;
        }
    }
    const int32_t produced = size - int32_t(zs.avail_out);
    result = inflateEnd(&zs);
    if (result != Z_OK) {
        log_error("error: inflate_wrapper() inflateEnd() return %d\n", result);
    }
    return produced;
}

// Decodes a palette (3), 16-bit (4) or 32-bit (5) image, returning null on any failure. The caller
// owns the result and must release it with Image::destroy().
Image* read_lossless_image(Stream& in, int32_t tagCode, int32_t format, int32_t width, int32_t height)
{
    const bool rgba = tagCode == kTagLossless2;
    int32_t paletteEntries = 0;
    int64_t rowBytes = 0;
    switch (format) {
    case 3:
        // The byte holds the entry count minus one, so 255 means 256 colours. It lies outside the
        // zlib data and must be read before the size check and the inflate.
        paletteEntries = in.readU8() + 1;
        // Rows are padded to a multiple of four bytes: a width of 5 takes (5 + 3) & ~3 = 8.
        // Ignoring the padding would skew each following row.
        rowBytes = (int64_t(width) + 3) & ~int64_t(3);
        break;
    case 4:
        rowBytes = (int64_t(width) * 2 + 3) & ~int64_t(3);
        break;
    case 5:
        rowBytes = int64_t(width) * 4;
        break;
    default:
        log_error("error: bitmap format %d is unknown; a placeholder stands in\n", format);
        return nullptr;
    }
    const int32_t entryBytes = rgba ? 4 : 3;
    const int64_t paletteBytes = int64_t(paletteEntries) * entryBytes;
    // The palette and the rows share one zlib stream, palette first, which is why pixel rows start
    // at paletteBytes.
    const int64_t total = paletteBytes + rowBytes * height;
    if (!fits_in_tag(in, total)) {
        log_error("error: a bitmap of %d x %d cannot come from %d bytes; a placeholder stands in\n", width, height,
                  bytes_left(in));
        return nullptr;
    }
    auto* data = static_cast<uint8_t*>(swf_malloc(size_t(total)));
    if (data == nullptr) {
        return nullptr;
    }
    const int32_t produced = inflate_wrapper(in, data, int32_t(total));
    // A partly inflated image is refused as a whole, since the rest of the buffer was never
    // written.
    if (produced < total) {
        log_error("error: the bitmap data holds %d of %d bytes; a placeholder stands in\n", produced, int32_t(total));
        swf_free(data, size_t(total));
        return nullptr;
    }
    Image* image = rgba ? Image::createRGBA(width, height) : Image::createRGB(width, height);
    if (image == nullptr) {
        swf_free(data, size_t(total));
        return nullptr;
    }
    const int32_t outBytes = rgba ? 4 : 3;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* src = data + paletteBytes + rowBytes * y;
        uint8_t* out = image->row(y);
        for (int32_t x = 0; x < width; ++x, out += outBytes) {
            uint8_t r = 0, g = 0, b = 0, a = 255;
            if (format == 3) {
                const int32_t index = src[x];
                // An index beyond the palette would read pixel data as a colour. It becomes black
                // instead, and transparent where the image has alpha.
                if (index < paletteEntries) {
                    const uint8_t* entry = data + index * entryBytes;
                    r = entry[0];
                    g = entry[1];
                    b = entry[2];
                    a = rgba ? entry[3] : 255;
                } else {
                    a = 0;
                }
            } else if (format == 4) {
                const uint8_t b0 = src[x * 2];
                const uint8_t b1 = src[x * 2 + 1];
                const uint32_t v = uint32_t(b1) * 256 + b0;
                r = b1 & 0xF8;
                g = uint8_t((v >> 3) & 0xFC);
                b = uint8_t((b0 * 8) & 0xFF);
            } else {
                const uint8_t* p = src + x * 4;
                a = p[0];
                r = p[1];
                g = p[2];
                b = p[3];
                // Lossless2 colours are stored multiplied by alpha, so they are divided out here.
                if (rgba) {
                    r = unpremultiply(r, a);
                    g = unpremultiply(g, a);
                    b = unpremultiply(b, a);
                }
            }
            out[0] = r;
            out[1] = g;
            out[2] = b;
            if (rgba) {
                out[3] = a;
            }
        }
    }
    swf_free(data, size_t(total));
    return image;
}

// Reads the id alone and registers a 1 x 1 empty bitmap; the JPEG data is left unread.
void define_bits_jpeg_loader(Stream& in, int32_t, MovieDefinition* definition)
{
    const int32_t id = in.readU16();
    if (!definition->getSkipBitmaps()) {
        log_message("swfcore is not linked to jpeglib -- can't load jpeg image data!\n");
    }
    add_bitmap(definition, id, createEmptyBitmapInfo(1, 1));
}

void define_bits_jpeg3_loader(Stream& in, int32_t, MovieDefinition* definition)
{
    const int32_t id = in.readU16();
    in.readU32();
    if (!definition->getSkipBitmaps()) {
        log_message("swfcore is not linked to jpeglib/zlib -- can't load jpeg/zipped image data!\n");
    }
    add_bitmap(definition, id, createEmptyBitmapInfo(1, 1));
}

void define_bits_lossless_loader(Stream& in, int32_t tagCode, MovieDefinition* definition)
{
    const int32_t id = in.readU16();
    const int32_t format = in.readU8();
    const int32_t width = in.readU16();
    const int32_t height = in.readU16();
    // The declared size is kept even without pixels, so the character's bounds still match the
    // tag.
    if (definition->getSkipBitmaps() || bytes_left(in) == 0) {
        add_bitmap(definition, id, createEmptyBitmapInfo(width, height));
        return;
    }
    // Checked before decoding, which keeps the row and buffer sizes bounded. Here the declared
    // size is unusable, so the placeholder is 1 x 1.
    if (width == 0 || height == 0 || width > kMaxBitmapSide || height > kMaxBitmapSide) {
        log_error("error: bitmap %d of %d x %d does not fit a texture; a placeholder stands in\n", id, width, height);
        add_bitmap(definition, id, createEmptyBitmapInfo(1, 1));
        return;
    }
    Image* image = read_lossless_image(in, tagCode, format, width, height);
    if (image == nullptr) {
        add_bitmap(definition, id, createEmptyBitmapInfo(width, height));
        return;
    }
    const bool rgba = tagCode == kTagLossless2;
    add_bitmap(definition, id, rgba ? createRgbaBitmapInfo(image, "RGBA") : createRgbBitmapInfo(image, "RGB"));
    Image::destroy(image);
}

// Loads an image kept as file bytes, raw or zlib-packed. The bytes are passed on undecoded
// together with the width and height from the tag.
void define_native_loader(Stream& in, int32_t, MovieDefinition* definition)
{
    const int32_t id = in.readU16();
    const int32_t width = in.readU16();
    const int32_t height = in.readU16();
    const bool compressed = in.readU8() != 0;
    uint32_t length = in.readU32();
    // A raw image cannot be longer than its tag; an inflated one is bounded
    // by a fixed limit and by what its compressed bytes can hold.
    int64_t limit = compressed ? kMaxNativeImageBytes : bytes_left(in);
    // The smaller bound wins: 100 compressed bytes allow at most 100 * 1032 + 1024 = 104224, if
    // that is below the fixed limit.
    if (compressed && !fits_in_tag(in, limit)) {
        limit = int64_t(bytes_left(in)) * kMaxInflateRatio + 1024;
    }
    // An excessive length is cut rather than refused, so the bytes that are present still load.
    if (length > limit) {
        length = uint32_t(limit);
    }
    MemBuf file;
    int32_t got = 0;
    if (length > 0 && file.resize(int32_t(length))) {
        got =
            compressed ? inflate_wrapper(in, file.data(), int32_t(length)) : in.readBytes(file.data(), int32_t(length));
        // Trims the buffer to the bytes obtained, so its size does not cover an unfilled tail.
        file.resize(got);
    }
    if (got == 0) {
        log_error("error: image %d holds no data; a placeholder stands in\n", id);
        add_bitmap(definition, id, createEmptyBitmapInfo(width, height));
        return;
    }
    add_bitmap(definition, id, createFileBitmapInfo(width, height, &file, "Native"));
}

// Asks the host for a texture by name and puts it on the bitmap. Without a host, a bitmap or a
// returned texture, the bitmap stays as it was.
void attachHostTexture(const char* name, BitmapCharacterDef* bitmap, MovieDefinition*)
{
    HostInterface* host = get_host_interface();
    BitmapInfo* info = bitmap != nullptr ? bitmap->getBitmapInfo() : nullptr;
    if (host == nullptr || info == nullptr) {
        return;
    }
    TextureSize size;
    size.width = info->getWidth();
    size.height = info->getHeight();
    tessel::video::ITexture* texture = nullptr;
    host->loadTexture(texture, name, size);
    if (texture == nullptr) {
        return;
    }
    // The ratios are taken before setTexture() is given the new size. If size.width is 50 after
    // the call for a bitmap 100 wide, uMax becomes 0.5. A zero dimension gives ratio 0, and then
    // both uMax and vMax are left alone.
    const float scaleX = info->getWidth() > 0 ? float(size.width) / float(info->getWidth()) : 0.0f;
    const float scaleY = info->getHeight() > 0 ? float(size.height) / float(info->getHeight()) : 0.0f;
    info->setTexture(texture, size.width, size.height);
    if (scaleX > 0.0f && scaleY > 0.0f) {
        info->uMax = scaleX;
        info->vMax = scaleY;
    }
}

}  // namespace swfcore
