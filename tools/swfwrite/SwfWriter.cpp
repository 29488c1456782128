/*
 * Builds SWF files in memory, tag by tag. The add methods each encode one tag body and hand it to
 * addTag, which appends it with its header to mTags; addRaw appends ready bytes there as they are.
 * showFrame also counts frames in mFrames, and finish later puts header, rectangle, rate and frame
 * count in front of the collected tags and packs the result if asked. A second writer can serve as
 * a sprite's timeline: addSprite copies its tags and frame count into one tag of the outer writer,
 * so the inner one must be filled first.
 */
#include "SwfWriter.h"

#include "BitWriter.h"

#include <png.h>
#include <zlib.h>

#include <cmath>

namespace swfwrite {

namespace {

// Low byte first, as SWF stores integers. Bits above the sixteenth are dropped, so a count or size
// over 65535 wraps.
void put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// A tag header packs the code above six bits of length. The length value 0x3F marks the long form
// with a 32-bit length after it, so a body of 62 bytes still fits the short form and one of 63
// does not.
void putTag(std::vector<uint8_t>& out, uint16_t code, const std::vector<uint8_t>& body, bool forceLong = false)
{
    if (body.size() < 0x3F && !forceLong) {
        put16(out, uint32_t(code << 6) | uint32_t(body.size()));
    } else {
        put16(out, uint32_t(code << 6) | 0x3F);
        put32(out, uint32_t(body.size()));
    }
    out.insert(out.end(), body.begin(), body.end());
}

// The frame rectangle in twips: a 5-bit field width, then four signed fields.
std::vector<uint8_t> rect(int32_t xMax, int32_t yMax)
{
    // Finds the smallest width that leaves a zero sign bit above the larger value. For 11000 twips
    // (550 pixels) 11000 >> 13 is 1 and 11000 >> 14 is 0, so it stops at 15. The cap of 31 is the
    // most the 5-bit width field can hold.
    int bits = 1;
    while (bits < 31 && (std::max(xMax, yMax) >> (bits - 1)) != 0) {
        ++bits;
    }
    std::vector<uint8_t> out;
    uint64_t acc = 0;
    int used = 0;
    // Writes the highest bit first and carries a partly filled byte over to the next call, so
    // fields need not start on byte boundaries.
    auto field = [&](uint32_t value, int width) {
        for (int i = width - 1; i >= 0; --i) {
            acc = (acc << 1) | ((value >> i) & 1);
            if (++used == 8) {
                out.push_back(uint8_t(acc));
                acc = 0;
                used = 0;
            }
        }
    };
    field(uint32_t(bits), 5);
    field(0, bits);
    field(uint32_t(xMax), bits);
    field(0, bits);
    field(uint32_t(yMax), bits);
    // The tags after the rectangle start on a whole byte, so leftover bits move to the top and
    // zeros fill the rest. With 15-bit fields there are 65 bits: eight full bytes and one bit
    // shifted up by seven.
    if (used != 0) {
        out.push_back(uint8_t(acc << (8 - used)));
    }
    return out;
}

}  // namespace

// longHeaders forces the long form for the whole writer, forceLong for this one tag.
void SwfWriter::addTag(uint16_t code, const std::vector<uint8_t>& body, bool forceLong)
{
    putTag(mTags, code, body, forceLong || longHeaders);
}

// No header is added and mFrames does not change, even if the bytes hold a ShowFrame tag.
void SwfWriter::addRaw(const std::vector<uint8_t>& bytes)
{
    mTags.insert(mTags.end(), bytes.begin(), bytes.end());
}

std::vector<uint8_t> SwfWriter::stringBody(const std::string& text)
{
    std::vector<uint8_t> body(text.begin(), text.end());
    body.push_back(0);
    return body;
}

// Encodes a tag without adding it to the writer. Only forceLong picks the long form here;
// longHeaders has no effect.
std::vector<uint8_t> SwfWriter::tagBytes(uint16_t code, const std::vector<uint8_t>& body, bool forceLong)
{
    std::vector<uint8_t> out;
    putTag(out, code, body, forceLong);
    return out;
}

namespace {

void put_named_ids(std::vector<uint8_t>& body, const std::vector<std::pair<uint16_t, std::string>>& entries)
{
    put16(body, uint32_t(entries.size()));
    for (const auto& [id, name] : entries) {
        put16(body, id);
        body.insert(body.end(), name.begin(), name.end());
        body.push_back(0);
    }
}

// Seven bits per byte, lowest group first, with the top bit set while more follow: 300 becomes
// 0xAC 0x02. The loop tests at its end so that zero still yields one byte.
void put_encoded(std::vector<uint8_t>& body, uint32_t value)
{
    do {
        uint8_t byte = value & 0x7F;
        value >>= 7;
        body.push_back(value != 0 ? uint8_t(byte | 0x80) : byte);
    } while (value != 0);
}

}  // namespace

void SwfWriter::addExports(const std::vector<std::pair<uint16_t, std::string>>& exports)
{
    std::vector<uint8_t> body;
    put_named_ids(body, exports);
    addTag(kTagExportAssets, body);
}

void SwfWriter::addImports(const std::string& url, const std::vector<std::pair<uint16_t, std::string>>& imports,
                           bool version2)
{
    std::vector<uint8_t> body = stringBody(url);
    if (version2) {
        // ImportAssets2 has two reserved bytes after the URL, fixed at 1 and 0.
        body.push_back(1);
        body.push_back(0);
    }
    put_named_ids(body, imports);
    addTag(version2 ? kTagImportAssets2 : kTagImportAssets, body);
}

void SwfWriter::addSceneAndFrameLabels(const std::vector<std::pair<uint32_t, std::string>>& scenes,
                                       const std::vector<std::pair<uint32_t, std::string>>& labels)
{
    std::vector<uint8_t> body;
    // Both lists share one layout, a count and then number and name pairs, and the scenes must
    // come first.
    for (const auto* list : {&scenes, &labels}) {
        put_encoded(body, uint32_t(list->size()));
        for (const auto& [number, name] : *list) {
            put_encoded(body, number);
            body.insert(body.end(), name.begin(), name.end());
            body.push_back(0);
        }
    }
    addTag(kTagSceneAndFrameLabels, body);
}

// Version 1 has a fixed layout with no flags. Later versions announce each optional field by a
// flag bit, so the conditions in the flag bytes and those around the writes below must stay the
// same, and the fields must keep their order. Negative numbers mean absent, so a ratio or clip
// depth of 0 is still written.
void SwfWriter::addPlaceObject(const PlaceObject& p)
{
    BitWriter w;
    const bool hasColor = !p.colorMul.empty() || !p.colorAdd.empty();
    if (p.version == 1) {
        w.u16(uint32_t(p.characterId));
        w.u16(p.depth);
        w.matrix(p.a, p.b, p.c, p.d, p.tx, p.ty);
        // No flag tells of the colour transform here; a reader knows it is present because the tag
        // has bytes left after the matrix.
        if (hasColor) {
            w.cxform(p.colorMul, p.colorAdd, false);
        }
        addTag(4, w.data());
        return;
    }
    const bool hasCharacter = p.characterId >= 0;
    uint32_t flags = (p.clipActions.empty() ? 0 : 0x80) | (p.clipDepth >= 0 ? 0x40 : 0) | (p.name.empty() ? 0 : 0x20) |
                     (p.ratio >= 0 ? 0x10 : 0) | (hasColor ? 0x08 : 0) | (p.hasMatrix ? 0x04 : 0) |
                     (hasCharacter ? 0x02 : 0) | (p.move ? 0x01 : 0);
    w.u8(flags);
    if (p.version == 3) {
        w.u8((p.className.empty() ? 0 : 0x08) | (p.cacheAsBitmap >= 0 ? 0x04 : 0) | (p.blendMode >= 0 ? 0x02 : 0) |
             (p.filterList.empty() ? 0 : 0x01));
    }
    w.u16(p.depth);
    if (p.version == 3 && !p.className.empty()) {
        w.string(p.className);
    }
    if (hasCharacter) {
        w.u16(uint32_t(p.characterId));
    }
    if (p.hasMatrix) {
        w.matrix(p.a, p.b, p.c, p.d, p.tx, p.ty);
    }
    if (hasColor) {
        w.cxform(p.colorMul, p.colorAdd, true);
    }
    if (p.ratio >= 0) {
        w.u16(uint32_t(p.ratio));
    }
    if (!p.name.empty()) {
        w.string(p.name);
    }
    if (p.clipDepth >= 0) {
        w.u16(uint32_t(p.clipDepth));
    }
    if (p.version == 3) {
        // The list is written as given, so it must already be encoded, including its leading
        // filter count. It is empty exactly when its flag is clear.
        w.bytes(p.filterList);
        if (p.blendMode >= 0) {
            w.u8(uint32_t(p.blendMode));
        }
        if (p.cacheAsBitmap >= 0) {
            w.u8(uint32_t(p.cacheAsBitmap));
        }
    }
    if (!p.clipActions.empty()) {
        // The event field width must be the same for the union, each record and the terminator, so
        // all three go through this helper.
        auto events = [&](uint32_t value) {
            if (p.wideEvents) {
                w.u32(value);
            } else {
                w.u16(value);
            }
        };
        // The record list is preceded by the union of all events handled in it.
        uint32_t all = 0;
        for (const auto& action : p.clipActions) {
            all |= action.events;
        }
        w.u16(0);
        events(all);
        for (const auto& action : p.clipActions) {
            events(action.events);
            const bool key = (action.events & 0x20000) != 0;
            // A key press event carries its key code before the actions, and the size counts that
            // byte: 10 bytes of actions give 11.
            w.u32(uint32_t(action.actions.size() + (key ? 1 : 0)));
            if (key) {
                w.u8(action.keyCode);
            }
            w.bytes(action.actions);
        }
        // An event field of zero ends the list.
        events(0);
    }
    addTag(p.version == 3 ? 70 : 26, w.data());
}

// With a character id this is the older RemoveObject, id before depth; a negative id selects
// RemoveObject2, which names the depth alone.
void SwfWriter::addRemoveObject(uint16_t depth, int32_t characterId)
{
    std::vector<uint8_t> body;
    if (characterId >= 0) {
        put16(body, uint32_t(characterId));
    }
    put16(body, depth);
    addTag(characterId >= 0 ? 5 : 28, body);
}

// Returns a zlib stream, or an empty vector on failure. Empty input still gives a few bytes of
// stream, so an empty result can't be mistaken for success.
std::vector<uint8_t> SwfWriter::deflate(const std::vector<uint8_t>& data)
{
    // compressBound is the worst case; compress2 then lowers size to the bytes really used.
    uLongf size = compressBound(uLong(data.size()));
    std::vector<uint8_t> packed(size);
    if (compress2(packed.data(), &size, data.data(), uLong(data.size()), Z_BEST_COMPRESSION) != Z_OK) {
        return {};
    }
    packed.resize(size);
    return packed;
}

// Takes data unpacked and compresses it here; for format 3 that includes the colour table ahead of
// the pixel indices.
void SwfWriter::addLossless(uint16_t id, bool alpha, uint8_t format, uint16_t width, uint16_t height,
                            const std::vector<uint8_t>& data, int paletteEntries)
{
    std::vector<uint8_t> body;
    put16(body, id);
    body.push_back(format);
    put16(body, width);
    put16(body, height);
    if (format == 3) {
        // Stored as the count less one, so 256 entries fit in a byte as 255.
        body.push_back(uint8_t(paletteEntries - 1));
    }
    const std::vector<uint8_t> packed = deflate(data);
    body.insert(body.end(), packed.begin(), packed.end());
    addTag(alpha ? 36 : 20, body);
}

void SwfWriter::addJpeg(uint16_t code, uint16_t id, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> body;
    put16(body, id);
    if (code == 35) {
        // DefineBitsJPEG3 gives the size of the image part, after which alpha data would start.
        // Here it spans all of data, so no alpha follows.
        put32(body, uint32_t(data.size()));
    }
    body.insert(body.end(), data.begin(), data.end());
    addTag(code, body);
}

void SwfWriter::addNativeImage(uint16_t id, uint16_t width, uint16_t height, const std::vector<uint8_t>& file,
                               bool compressed)
{
    std::vector<uint8_t> body;
    put16(body, id);
    put16(body, width);
    put16(body, height);
    body.push_back(compressed ? 1 : 0);
    // The size before compression, also when the bytes that follow are packed.
    put32(body, uint32_t(file.size()));
    const std::vector<uint8_t> data = compressed ? deflate(file) : file;
    body.insert(body.end(), data.begin(), data.end());
    addTag(200, body);
}

void SwfWriter::addDefineSound(uint16_t id, uint8_t flags, uint32_t sampleCount, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> body;
    put16(body, id);
    body.push_back(flags);
    put32(body, sampleCount);
    body.insert(body.end(), data.begin(), data.end());
    addTag(14, body);
}

void SwfWriter::addSoundStreamHead(bool version2, uint8_t flags, uint16_t sampleCount)
{
    // The first byte describes playback and the second the stream itself; both get the same
    // format.
    std::vector<uint8_t> body = {flags, flags};
    put16(body, sampleCount);
    // MP3 streams carry a latency seek.
    if ((flags >> 4) == 2) {
        put16(body, 0);
    }
    addTag(version2 ? 45 : 18, body);
}

namespace {

// The io pointer is the output vector that makePng registers.
void png_append(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Must be passed even though there is nothing to flush: given null, libpng would fall back to its
// own flush, which treats the io pointer as a FILE.
void png_no_flush(png_structp) {}

}  // namespace

// Expects four bytes per pixel, top row first, with no padding between rows. Too little data or a
// libpng error gives an empty result; surplus bytes are ignored.
std::vector<uint8_t> SwfWriter::makePng(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba)
{
    // Widening to size_t first keeps the product from wrapping at 32 bits.
    if (rgba.size() < size_t(width) * height * 4) {
        return {};
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return {};
    }
    std::vector<uint8_t> out;
    std::vector<png_bytep> rows(height);
    for (uint32_t y = 0; y < height; ++y) {
        rows[y] = const_cast<png_bytep>(rgba.data() + size_t(y) * width * 4);
    }
    // libpng reports errors by jumping back here. The vectors are declared above this point so
    // that the jump does not skip their destructors.
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, png_append, png_no_flush);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

void SwfWriter::addSprite(uint16_t id, const SwfWriter& inner)
{
    std::vector<uint8_t> body;
    put16(body, id);
    // An override of 0 counts as set, since only negative values mean none. Without one, a sprite
    // with no shown frames is written with a count of 0; unlike finish, no frame is supplied.
    put16(body, uint32_t(inner.frameCountOverride >= 0 ? inner.frameCountOverride : inner.mFrames));
    body.insert(body.end(), inner.mTags.begin(), inner.mTags.end());
    if (inner.endTag) {
        putTag(body, kTagEnd, {}, inner.longHeaders);
    }
    addTag(kTagDefineSprite, body);
}

// Both tag codes get the same layout: flags, zero-terminated name, then the bytecode to the end of
// the tag.
void SwfWriter::addAbc(const std::vector<uint8_t>& block, const std::string& name, bool optimized, uint32_t flags)
{
    std::vector<uint8_t> body;
    put32(body, flags);
    body.insert(body.end(), name.begin(), name.end());
    body.push_back(0);
    body.insert(body.end(), block.begin(), block.end());
    addTag(optimized ? kTagDoAbcOptimized : kTagDoAbc, body);
}

void SwfWriter::addSymbols(const std::vector<std::pair<uint16_t, std::string>>& symbols)
{
    std::vector<uint8_t> body;
    put16(body, uint32_t(symbols.size()));
    for (const auto& [id, name] : symbols) {
        put16(body, id);
        body.insert(body.end(), name.begin(), name.end());
        body.push_back(0);
    }
    addTag(kTagSymbolClass, body);
}

// Frames are counted only here, so a ShowFrame tag added through addTag leaves the written frame
// count unchanged.
void SwfWriter::showFrame()
{
    addTag(kTagShowFrame, {});
    ++mFrames;
}

// Offset of the first added tag in the uncompressed file. It repeats the layout of finish and must
// change with it; the attribute bytes are zero because only their length matters. For 550 x 400
// pixels with attributes and short headers: 8 + 9 + 6 + 4 = 27.
size_t SwfWriter::firstTagPosition() const
{
    std::vector<uint8_t> head = rect(width * 20, height * 20);
    if (fileAttributes) {
        putTag(head, kTagFileAttributes, {0, 0, 0, 0}, longHeaders);
    }
    // Signature, version and length; the rectangle; rate and frame count.
    return 8 + head.size() + 4;
}

// Leaves the writer unchanged, so it can be called again, or after more tags. Returns an empty
// vector if compression fails.
std::vector<uint8_t> SwfWriter::finish(bool compressed) const
{
    std::vector<uint8_t> rest = rect(width * 20, height * 20);
    // Frame rate as 8.8 fixed point: 24 becomes 6144, and 29.97 rounds to 7672.
    const uint32_t rate = uint32_t(std::lround(frameRate * 256.0));
    put16(rest, rate & 0xFFFF);
    put16(rest, frameCountOverride >= 0 ? uint32_t(frameCountOverride) : mFrames == 0 ? 1 : mFrames);
    if (fileAttributes) {
        // FileAttributes: the ActionScript 3 bit.
        putTag(rest, kTagFileAttributes, {uint8_t(as3 ? 0x08 : 0x00), 0, 0, 0}, longHeaders);
    }
    rest.insert(rest.end(), mTags.begin(), mTags.end());
    if (endTag) {
        // A file without frames has a count of 1 in its header unless overridden, and this
        // supplies the matching ShowFrame.
        if (mFrames == 0) {
            putTag(rest, kTagShowFrame, {}, longHeaders);
        }
        putTag(rest, kTagEnd, {}, longHeaders);
    }

    std::vector<uint8_t> out = {uint8_t(compressed ? 'C' : 'F'), 'W', 'S', version};
    // The length is that of the whole uncompressed file, header included, for both signatures.
    // These first 8 bytes stay unpacked; compression covers only what follows.
    put32(out, uint32_t(8 + rest.size()));
    if (!compressed) {
        out.insert(out.end(), rest.begin(), rest.end());
        return out;
    }
    uLongf size = compressBound(uLong(rest.size()));
    std::vector<uint8_t> packed(size);
    if (compress2(packed.data(), &size, rest.data(), uLong(rest.size()), Z_BEST_COMPRESSION) != Z_OK) {
        return {};
    }
    out.insert(out.end(), packed.begin(), packed.begin() + long(size));
    return out;
}

}  // namespace swfwrite
