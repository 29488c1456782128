/*
 * Reads glyphs from bitmap font files and finds such fonts by name and style. A file has a fixed
 * header, a table of offsets and one run-length coded record per glyph. The constructor checks and
 * loads the header and table, and then either loads the records too or keeps the file open for
 * them. BitmapFontFile::decodeGlyph turns a record into pixels, metrics or both, and getGlyph
 * derives placements from the metrics and keeps them. find_device_font asks the host for a file
 * and remembers the answer in the cache's font table.
 */
#include "swfcore/render/BitmapFont.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/FileStream.h"
#include "swfcore/core/HostInterface.h"
#include "swfcore/core/Library.h"
#include "swfcore/core/Log.h"
#include "swfcore/render/BitmapTextureCache.h"
#include "swfcore/render/GlyphCache.h"

namespace swfcore {

namespace {

// Fields of the fixed header, big-endian 32-bit numbers.
constexpr int32_t kCountField = 12;
constexpr int32_t kCellWidthField = 16;
constexpr int32_t kCellHeightField = 20;
constexpr int32_t kBaselineField = 24;
constexpr int32_t kLineHeightField = 28;
constexpr int32_t kSpacingField = 32;
constexpr int32_t kFirstCodeField = 36;
// A cell beyond this side fits no cache texture the player makes.
constexpr uint32_t kLargestCell = 4096;

// The bytes 00 00 04 00 give 1024. Widening to unsigned before the shift keeps a first byte of
// 0x80 or more out of the sign bit of an int.
uint32_t big_endian(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Rounds up to a multiple of 16, with 16 as the least: 16 stays 16, 25 becomes 32 and 0 becomes
// 16.
int32_t round_cell(int32_t n)
{
    const int32_t rounded = (n + 15) & ~15;
    return rounded < 16 ? 16 : rounded;
}

}  // namespace

BitmapFont::BitmapFont(BitmapTextureCache* owner, const char* path) : mOwner(owner), mPath(path) {}

BitmapFont::~BitmapFont()
{
    // The table holds plain pointers to memory that getGlyph took from swf_malloc, so clearing it
    // alone would leak the placements.
    for (auto& entry : mPlacements) {
        swf_free(entry.value, sizeof(BitmapGlyphPlacement));
    }
    mPlacements.clear();
}

// The first request for a code and size decodes just the metrics, by passing no image, and stores
// the placement. Later requests answer from the table. A failed decode is not stored, so it is
// tried again next time. The result is the glyph cache's texture, or null.
BitmapInfo* BitmapFont::getGlyph(uint16_t code, int32_t size, float rect[4], float& advance)
{
    // Size and code share one key, the code in the low 16 bits: size 24 and code 65 give 24 *
    // 65536 + 65 = 1572929.
    const int32_t key = int32_t(uint32_t(size) << 16 | code);
    const int32_t at = mPlacements.find(key);
    BitmapGlyphPlacement* placement = at >= 0 ? mPlacements.entryAt(at).value : nullptr;
    GlyphCache* cache = mOwner != nullptr ? mOwner->getGlyphCache() : nullptr;
    if (placement == nullptr) {
        BitmapGlyphMetrics metrics;
        if (!decodeGlyph(nullptr, code, size, &metrics)) {
            return nullptr;
        }
        if (cache == nullptr) {
            log_error("bitmap texture cache not initialized\n");
            return nullptr;
        }
        void* memory = swf_malloc(sizeof(BitmapGlyphPlacement));
        if (memory == nullptr) {
            return nullptr;
        }
        placement = new (memory) BitmapGlyphPlacement();
        // The extra pixel makes the rounded cell larger than the glyph. A width of 24 gives 32 and
        // a uScale of 0.75, while a width of 32 gives 48, not 32.
        const float w = float(round_cell(metrics.width + 1));
        const float h = float(round_cell(metrics.height + 1));
        placement->uScale = float(metrics.width) / w;
        placement->vScale = float(metrics.height) / h;
        // This comes down to left / w: with left 3, width 24 and w 32 it is 0.09375. In the same
        // way y0 is baseline / h, so 18 / 32 gives 0.5625.
        placement->x0 = -placement->uScale * (-float(metrics.left) / float(metrics.width));
        placement->y0 = (float(metrics.baseline) / float(metrics.height)) * placement->vScale;
        placement->advance = float(metrics.advance);
        mPlacements.add(key, placement);
    }
    rect[0] = placement->x0;
    rect[1] = placement->uScale;
    rect[2] = placement->y0;
    rect[3] = placement->vScale;
    advance = placement->advance;
    return cache != nullptr ? cache->getTexture() : nullptr;
}

// A constructor cannot report failure, so a font that fails to load is left without glyphs and
// decodeGlyph refuses its codes. On success the file is closed if the records were loaded and
// stays open otherwise.
BitmapFontFile::BitmapFontFile(BitmapTextureCache* owner, const char* path, bool loadIntoMemory)
    : BitmapFont(owner, path)
{
    void* memory = swf_malloc(sizeof(FileStream));
    if (memory == nullptr) {
        return;
    }
    mFile = new (memory) FileStream();
    const auto drop = [this]() {
        mFile->close();
        mFile->~FileStream();
        swf_free(mFile, sizeof(FileStream));
        // Null tells the destructor that the stream is already gone and keeps it from being
        // released twice.
        mFile = nullptr;
    };
    if (!mFile->open(path, "rb")) {
        drop();
        return;
    }
    mFile->seekToEnd();
    mFileSize = mFile->tell();
    mFile->seek(0);
    uint8_t fixed[kHeaderSize];
    // The file has to hold the fixed header and at least one 4-byte offset.
    if (mFileSize < kHeaderSize + 4 || mFile->readBytes(fixed, kHeaderSize) != kHeaderSize) {
        log_error("bitmap font '%s': header missing\n", path);
        drop();
        return;
    }
    const uint32_t lineHeightBase = big_endian(fixed + kLineHeightField);
    // 1024 up to rounding, whatever the base; a base of 0 means the same.
    mLineHeight = lineHeightBase != 0 ? float(lineHeightBase) * (1024.0f / float(lineHeightBase)) : 1024.0f;
    const uint32_t count = big_endian(fixed + kCountField);
    // The table has one offset more than there are glyphs, since a record ends where the next
    // begins: 95 glyphs take 4 * 96 = 384 bytes. The 64-bit sum keeps a huge count from wrapping
    // past the size check.
    const int64_t tableEnd = int64_t(kHeaderSize) + 4 * (int64_t(count) + 1);
    if (tableEnd > mFileSize) {
        log_error("bitmap font '%s': %u glyphs announced, the file is shorter\n", path, unsigned(count));
        drop();
        return;
    }
    mHeader.resize(int32_t(tableEnd));
    // Reading again from the start puts the header and the table into one block, so the field
    // offsets index mHeader directly.
    mFile->seek(0);
    if (mFile->readBytes(mHeader.data(), int32_t(tableEnd)) != int32_t(tableEnd)) {
        mHeader.clear();
        drop();
        return;
    }
    // Set once the table is complete, because decodeGlyph takes a nonzero count to mean that the
    // offsets can be read.
    mCount = count;
    if (!loadIntoMemory) {
        return;
    }
    const int64_t rest = mFileSize - tableEnd;
    mBody.resize(int32_t(rest));
    if (rest > 0 && mFile->readBytes(mBody.data(), int32_t(rest)) != int32_t(rest)) {
        // A partly read body makes the whole font empty, as offsets into the missing part would
        // otherwise pass decodeGlyph's checks against the file size.
        mBody.clear();
        mHeader.clear();
        mCount = 0;
    }
    // Tells decodeGlyph to take records from memory, which it must do here because the file is
    // dropped next.
    mHasBody = mCount > 0;
    drop();
}

BitmapFontFile::~BitmapFontFile()
{
    if (mFile != nullptr) {
        mFile->close();
        mFile->~FileStream();
        swf_free(mFile, sizeof(FileStream));
    }
}

uint32_t BitmapFontFile::field(int32_t offset) const
{
    return offset + 4 <= mHeader.size() ? big_endian(mHeader.data() + offset) : 0;
}

// Either output may be null, and the pixels are then not unpacked or the metrics not filled in.
// The image points into mPixels, which the next decode with an image overwrites, so the caller has
// to use it before then.
bool BitmapFontFile::decodeGlyph(BitmapGlyphImage* image, uint16_t code, int32_t size, BitmapGlyphMetrics* metrics)
{
    if (mCount == 0 || size < 1) {
        return false;
    }
    // With a first code of 32, code 65 has index 33. The signed 64-bit difference makes lower
    // codes negative, not huge.
    const int64_t index = int64_t(code) - int64_t(field(kFirstCodeField));
    if (index < 0 || index >= int64_t(mCount)) {
        return false;
    }
    const int64_t tableEnd = int64_t(mHeader.size());
    const int64_t start = offsetOf(uint32_t(index));
    // For the last glyph this reads the extra offset that closes the table.
    const int64_t end = offsetOf(uint32_t(index + 1));
    // A record before the body, past the file or running backwards is no glyph.
    if (end == start || start < tableEnd || end < start + 4 || end > mFileSize) {
        return false;
    }
    const uint32_t cellWidth = field(kCellWidthField);
    const uint32_t cellHeight = field(kCellHeightField);
    GlyphCache* cache = mOwner != nullptr ? mOwner->getGlyphCache() : nullptr;
    const uint32_t widest = cache != nullptr ? uint32_t(cache->getWidth()) : kLargestCell;
    const uint32_t tallest = cache != nullptr ? uint32_t(cache->getHeight()) : kLargestCell;
    // Both sides have to be smaller than the cache. The test also comes before the product of the
    // two sides is used as a buffer size.
    if (cellWidth == 0 || cellHeight == 0 || cellWidth >= widest || cellHeight >= tallest) {
        return false;
    }
    const uint8_t* record = nullptr;
    const int32_t length = int32_t(end - start);
    if (mHasBody) {
        // mBody begins right after the table, so the file offset is shifted back by the table's
        // end.
        record = mBody.data() + (start - tableEnd);
    } else {
        if (mFile == nullptr) {
            return false;
        }
        // The buffer grows but does not shrink, so glyphs read from the file reuse the largest
        // size needed so far.
        if (mGlyphBytes.size() < length) {
            mGlyphBytes.resize(length);
        }
        if (mFile->seek(int32_t(start)) != 0 || mFile->readBytes(mGlyphBytes.data(), length) != length) {
            return false;
        }
        record = mGlyphBytes.data();
    }
    // A record opens with two big-endian 16-bit numbers, the left and right edges of the glyph: 00
    // 03 00 0E means 3 and 14. The coded pixels follow from byte 4.
    const int32_t left = int32_t(uint32_t(record[0]) << 8 | record[1]);
    const int32_t right = int32_t(uint32_t(record[2]) << 8 | record[3]);
    if (image != nullptr) {
        const int32_t total = int32_t(cellWidth * cellHeight);
        if (mPixels.size() < total) {
            mPixels.resize(total);
        }
        uint8_t* out = reinterpret_cast<uint8_t*>(mPixels.data());
        int32_t written = 0;
        int32_t at = 4;
        while (written < total && at < length) {
            // The low seven bits plus one give a run of 1 to 128 pixels. With the high bit set,
            // one 4-byte pixel is repeated: 0x83 writes the next pixel 4 times. Otherwise the
            // pixels are stored one by one: 0x02 is followed by 3 pixels in 12 bytes.
            const uint8_t control = record[at++];
            int32_t n = (control & 0x7F) + 1;
            if (n > total - written) {
                // A run that goes past the cell is cut to what is left, so that it cannot write
                // beyond mPixels.
                n = total - written;
            }
            if ((control & 0x80) != 0) {
                if (at + 4 > length) {
                    break;
                }
                for (int32_t i = 0; i < n; ++i) {
                    std::memcpy(out + 4 * size_t(written + i), record + at, 4);
                }
                at += 4;
            } else {
                // Counts whole pixels left in the record, so a copy cannot read past its end.
                const int32_t available = (length - at) / 4;
                if (n > available) {
                    n = available;
                }
                std::memcpy(out + 4 * size_t(written), record + at, 4 * size_t(n));
                at += 4 * n;
                if (n == 0) {
                    // Fewer than four bytes remain, and stopping keeps them from being taken for
                    // control bytes.
                    break;
                }
            }
            written += n;
        }
        // A record that ends early leaves the rest of the cell clear.
        std::memset(out + 4 * size_t(written), 0, 4 * size_t(total - written));
        image->pitch = int32_t(cellWidth) * 4;
        image->width = int32_t(cellWidth);
        image->height = int32_t(cellHeight);
        image->pixels = out;
    }
    if (metrics != nullptr) {
        // Advances are given in units of 1024 per font size. At size 32 the scale is 32, so edges
        // 3 and 14 with a spacing of 1 give 32 * (14 - 3 + 1 + 1) = 416.
        const float s = float(1024.0 / double(size));
        const int32_t spacing = int32_t(field(kSpacingField));
        metrics->left = left;
        metrics->baseline = int32_t(field(kBaselineField));
        metrics->width = int32_t(cellWidth);
        metrics->height = int32_t(cellHeight);
        // A hostile spacing may take the product past the int range.
        const float product = s * float(int64_t(right) - left + 1 + spacing);
        // 2147483520 is the largest float below 2 to the power of 31. Converting a float outside
        // the int range is undefined, so the limits are tested before the cast.
        metrics->advance = product >= 2147483520.0f    ? INT32_MAX
                           : product <= -2147483648.0f ? INT32_MIN
                                                       : int32_t(product);
    }
    return true;
}

// Looks up the style's key in the cache's table first and asks the host just once per key, since
// failures are stored too. The table owns the font, and the caller gets a plain pointer.
BitmapFont* find_device_font(BitmapTextureCache* cache, const char* name, bool bold, bool italic)
{
    if (cache == nullptr) {
        return nullptr;
    }
    // The style letters make separate keys: "Body" in bold italic is looked up as "BodyBI".
    String key(name);
    if (bold) {
        key.append("B");
    }
    if (italic) {
        key.append("I");
    }
    BitmapTextureCache::FontTable& fonts = cache->fonts();
    const int32_t at = fonts.find(key);
    if (at >= 0) {
        // A stored null means that an earlier search failed, and it is returned without asking the
        // host again.
        return fonts.entryAt(at).value.get();
    }
    HostInterface* host = get_host_interface();
    FontDescription description;
    description.name = name;
    description.bold = bold;
    description.italic = italic;
    FontFileInfo found;
    // Loading into memory is the preset, which the host can change while it fills in the path.
    found.loadIntoMemory = true;
    if (host == nullptr || !host->findFontFile(description, found) ||
        (std::strstr(found.path.c_str(), ".fnt") == nullptr && std::strstr(found.path.c_str(), ".FNT") == nullptr)) {
        // The empty entry records the failure, also for a file of another type, so the next call
        // returns early.
        fonts.set(key, StrongRef<BitmapFont>());
        return nullptr;
    }
    for (auto& entry : fonts) {
        BitmapFont* font = entry.value.get();
        // Two styles may resolve to the same file. They then share one font, and with it the
        // loaded data and placements.
        if (font != nullptr && font->getPath() == found.path) {
            StrongRef<BitmapFont> shared(font);
            fonts.set(key, shared);
            return font;
        }
    }
    // The font is stored even if its file could not be read. It then yields no glyphs, and the
    // file is not opened again for this key.
    StrongRef<BitmapFont> font = cache->createFont(found.path.c_str(), found.loadIntoMemory);
    fonts.set(key, font);
    return font.get();
}

}  // namespace swfcore
