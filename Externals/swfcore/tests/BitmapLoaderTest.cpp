/*
 * Packs image tags into small SWF files in memory, loads them as movies and checks the bitmap that
 * comes out of each tag. BitmapMovie carries one such run: it starts the library with a
 * TextureHost, installs record_bitmap as the bitmap maker and reads the file, so what the loader
 * describes ends up copied in a RecordedBitmap. The tests then fetch bitmaps by character id and
 * compare pixels, sizes, textures and the messages the host printed. The maker is a library-wide
 * setting, so it has to be in place before the movie is read and is put back afterwards.
 */
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <vector>

#include "SwfTestSupport.h"
#include "SwfWriter.h"
#include "swfcore/core/Alloc.h"
#include "swfcore/core/Library.h"
#include "swfcore/core/MemBuf.h"
#include "swfcore/render/BitmapDescription.h"
#include "swfcore/render/BitmapFactories.h"
#include "swfcore/script/Player.h"
#include "swfcore/swf/BitmapCharacterDef.h"
#include "swfcore/swf/Image.h"
#include "swfcore/swf/MovieDefImpl.h"
#include "swfcore/swf/MovieReader.h"

namespace {

using swfcore::BitmapDescription;
using swfcore::MovieDefImpl;
using swfcore::StrongRef;
using swftest::ScopedLibrary;
using swfwrite::SwfWriter;

// A bitmap that keeps what it was made from and the texture it was given.
class RecordedBitmap : public swfcore::BitmapInfo {
public:
    // Copies the pixels and file bytes instead of keeping the description's pointers, so a test
    // can read them at any time after the load. The RGBA image wins if both are set; with neither,
    // pitch stays 0 and pixels stays empty.
    explicit RecordedBitmap(const BitmapDescription& d) : BitmapInfo(d.kind, d.width, d.height, d.name)
    {
        const swfcore::Image* image = d.rgbaImage != nullptr ? d.rgbaImage : d.rgbImage;
        if (image != nullptr) {
            pitch = image->pitch();
            // Whole rows are copied, padding included: a 3-pixel RGB row with a pitch of 12 gives
            // 12 bytes, not 9.
            pixels.assign(image->data(), image->data() + size_t(image->pitch()) * size_t(image->height()));
        }
        if (d.fileData != nullptr) {
            file.assign(d.fileData->data(), d.fileData->data() + d.fileData->size());
        }
        dataWidth = d.dataWidth;
    }
    void setTexture(tessel::video::ITexture* t, int32_t w, int32_t h) override
    {
        texture = t;
        textureWidth = w;
        textureHeight = h;
    }

    int32_t pitch = 0;
    int32_t dataWidth = 0;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> file;
    tessel::video::ITexture* texture = nullptr;
    int32_t textureWidth = 0;
    int32_t textureHeight = 0;
};

// The object is built in memory from swf_new, as BitmapMovie does for its Player.
// BitmapMovie::bitmap() relies on this maker when it casts to RecordedBitmap.
swfcore::BitmapInfo* record_bitmap(const BitmapDescription& d)
{
    return new (swfcore::swf_new(sizeof(RecordedBitmap))) RecordedBitmap(d);
}

// A host that hands out one texture by name.
class TextureHost : public swftest::RecordingHost {
public:
    // The name is noted before it is compared, so misses are recorded too. The comparison is
    // exact, case included.
    void loadTexture(tessel::video::ITexture*& out, const char* name, swfcore::TextureSize& size) override
    {
        asked.emplace_back(name);
        out = nullptr;
        if (name == textureName) {
            // The address of size is just a non-null marker: the tests compare it with null and
            // never use it as a texture. The unequal factors would expose swapped sides, as 1 by 1
            // becomes 2 by 4.
            out = reinterpret_cast<tessel::video::ITexture*>(&size);
            size.width *= 2;
            size.height *= 4;
        }
    }
    std::vector<std::string> asked;
    std::string textureName;
};

struct BitmapMovie {
    // The host gets its texture name first because names are looked up while read_movie runs.
    explicit BitmapMovie(const SwfWriter& w, const std::string& textureName = "")
    {
        host.textureName = textureName;
        swfcore::init_library(&host);
        previous = swfcore::set_bitmap_info_maker(record_bitmap);
        host.files["bitmaps.swf"] = w.finish(false);
        player = new (swfcore::swf_new(sizeof(swfcore::Player))) swfcore::Player();
        movie = swfcore::read_movie(player.get(), "bitmaps.swf");
    }
    // The references are dropped by hand because members are destroyed only after this body has
    // run, which would release the movie and the player after shutdown_library().
    ~BitmapMovie()
    {
        movie = nullptr;
        player = nullptr;
        swfcore::set_bitmap_info_maker(previous);
        swfcore::shutdown_library();
    }
    // Gives null when the movie returns no bitmap character for the id, so tests assert on the
    // result before reading it.
    RecordedBitmap* bitmap(int32_t id)
    {
        auto* character = static_cast<swfcore::BitmapCharacterDef*>(movie->getBitmapCharacter(id));
        return character != nullptr ? static_cast<RecordedBitmap*>(character->getBitmapInfo()) : nullptr;
    }

    swftest::CountingAllocator allocator;
    TextureHost host;
    swfcore::BitmapInfoMaker previous = nullptr;
    StrongRef<swfcore::Player> player;
    StrongRef<MovieDefImpl> movie;
};

// 32-bit pixels arrive as alpha, red, green, blue and are stored with alpha last and
// premultiplication undone: 64 at alpha 128 becomes 64 * 255 / 128 = 127, rounded down. Alpha 0
// gives four zero bytes whatever colour came with it. The 16-bit value 0x07E0, low byte first, has
// all six green bits set, which gives 63 * 4 = 0xFC.
TEST(BitmapLoaders, LosslessFormats)
{
    const struct {
        const char* name;
        bool alpha;
        uint8_t format;
        uint16_t width, height;
        std::vector<uint8_t> data;
        // Number of palette entries ahead of the pixel indices, 3 bytes each or 4 with alpha.
        int palette;
        std::vector<uint8_t> firstRow;  // the pixels read, as the image stores them
        // Bytes per stored row, rounded up to a multiple of 4: one RGB pixel takes 4, three take
        // 12.
        int32_t pitch;
    } cases[] = {
        {"premultiplied 32-bit", true, 5, 2, 1, {128, 64, 32, 0, 0, 9, 9, 9}, 0, {127, 63, 0, 128, 0, 0, 0, 0}, 8},
        // A channel above its alpha saturates instead of wrapping.
        {"premultiplied channel above alpha", true, 5, 1, 1, {16, 200, 16, 8}, 0, {255, 255, 127, 16}, 4},
        {"32-bit without alpha", false, 5, 1, 1, {7, 1, 2, 3}, 0, {1, 2, 3}, 4},
        // A 3-pixel row is stored as 4 index bytes.
        {"colour-mapped rows of 4 bytes",
         false,
         3,
         3,
         2,
         {10, 11, 12, 20, 21, 22, 0, 1, 0, 0xEE, 1, 1, 0, 0xEE},
         2,
         {10, 11, 12, 20, 21, 22, 10, 11, 12},
         12},
        {"colour-mapped with alpha", true, 3, 1, 1, {1, 2, 3, 4, 0, 0, 0, 0}, 1, {1, 2, 3, 4}, 4},
        {"16-bit", false, 4, 1, 1, {0xE0, 0x07, 0, 0}, 0, {0x00, 0xFC, 0x00}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SwfWriter w;
        w.addLossless(9, c.alpha, c.format, c.width, c.height, c.data, c.palette);
        BitmapMovie m(w);
        RecordedBitmap* bitmap = m.bitmap(9);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->getKind(), c.alpha ? BitmapDescription::kRGBA : BitmapDescription::kRGB);
        EXPECT_STREQ(bitmap->getName().c_str(), c.alpha ? "RGBA" : "RGB");
        EXPECT_EQ(bitmap->getWidth(), c.width);
        EXPECT_EQ(bitmap->pitch, c.pitch);
        // Ends the test on too few bytes, since the range below would run past the end of pixels.
        ASSERT_GE(bitmap->pixels.size(), c.firstRow.size());
        EXPECT_EQ(std::vector<uint8_t>(bitmap->pixels.begin(), bitmap->pixels.begin() + long(c.firstRow.size())),
                  c.firstRow);
        EXPECT_EQ(m.host.printed(), "");
        EXPECT_EQ(m.movie->getBitmapInfoCount(), 1);
    }
}

// Images the data cannot hold get a placeholder of the right id and a message.
TEST(BitmapLoaders, BrokenLosslessImagesGetAPlaceholder)
{
    std::vector<uint8_t> corrupt = {0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const struct {
        const char* name;
        std::function<void(SwfWriter&)> build;
        std::string log;
        // The placeholder keeps the width from the tag, except that a size too big for a texture
        // falls back to 1.
        int32_t width;
    } cases[] = {
        {"short data",
         [](SwfWriter& w) {
             // 4 by 4 pixels of 4 bytes need 64 bytes, and the data has 4.
             w.addLossless(9, true, 5, 4, 4, {1, 2, 3, 4});
         },
         "error: the bitmap data holds 4 of 64 bytes; a placeholder stands in\n", 4},
        {"a header asking for gigabytes",
         [](SwfWriter& w) {
             w.addLossless(9, true, 5, 65535, 65535, {1, 2, 3, 4});
         },
         "does not fit a texture", 1},
        {"more than the tag can hold",
         [](SwfWriter& w) {
             w.addLossless(9, true, 5, 8000, 8000, {1, 2, 3, 4});
         },
         "cannot come from", 8000},
        {"unknown format", [](SwfWriter& w) { w.addLossless(9, false, 7, 2, 2, {1}); },
         "error: bitmap format 7 is unknown", 2},
        {"corrupt zlib",
         [&](SwfWriter& w) {
             // Spelled out byte by byte: id 9, format 5, width 2 and height 2, low byte first,
             // then a stream that cannot be inflated.
             w.addTag(36, {9, 0, 5, 2, 0, 2, 0, 0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
         },
         "error: inflate_wrapper() inflate() returned", 2},
        {"nothing after the header",
         [](SwfWriter& w) {
             w.addTag(36, {9, 0, 5, 3, 0, 2, 0});
         },
         "", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SwfWriter w;
        c.build(w);
        BitmapMovie m(w);
        RecordedBitmap* bitmap = m.bitmap(9);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->getKind(), BitmapDescription::kAlpha);
        EXPECT_EQ(bitmap->getWidth(), c.width);
        // The placeholder's own data is 8 wide whatever width the bitmap reports.
        EXPECT_EQ(bitmap->dataWidth, 8);
        // An empty log asks for silence and needs its own branch, because find() with an empty
        // string matches any output.
        if (c.log.empty()) {
            EXPECT_EQ(m.host.printed(), "");
        } else {
            EXPECT_NE(m.host.printed().find(c.log), std::string::npos) << m.host.printed();
        }
    }
}

// Each of the three JPEG tag kinds yields a 1 by 1 placeholder and the load carries on. The host
// is asked for the exported names first and then for the symbol's class name, following the order
// of the tags.
TEST(BitmapLoaders, JpegTagsGiveAPlaceholderAndTheHostsTexture)
{
    SwfWriter w;
    w.addJpeg(6, 1, {0xFF, 0xD8, 0xFF, 0xD9});
    w.addJpeg(21, 2, {0xFF, 0xD8, 0xFF, 0xD9});
    w.addJpeg(35, 3, {0xFF, 0xD8, 0xFF, 0xD9});
    w.addExports({{1, "logo"}, {2, "absent"}});
    w.addSymbols({{3, "game.Banner"}});
    w.addTag(8, {1, 2, 3});  // JPEGTables: skipped
    BitmapMovie m(w);
    const std::string log = m.host.printed();
    EXPECT_NE(log.find("swfcore is not linked to jpeglib -- can't load jpeg image data!\n"), std::string::npos);
    EXPECT_NE(log.find("swfcore is not linked to jpeglib/zlib -- can't load jpeg/zipped image data!\n"),
              std::string::npos);
    EXPECT_EQ(m.host.asked, (std::vector<std::string>{"logo", "absent", "game.Banner"}));
    for (int32_t id : {1, 2, 3}) {
        ASSERT_NE(m.bitmap(id), nullptr);
        EXPECT_EQ(m.bitmap(id)->getWidth(), 1);
        EXPECT_EQ(m.bitmap(id)->getHeight(), 1);
    }
    // Exported as "logo" and found as "LOGO", so this lookup ignores case.
    EXPECT_NE(m.movie->getExportedResource("LOGO"), nullptr);
    EXPECT_EQ(m.bitmap(1)->texture, nullptr);  // the host had no "logo"
}

TEST(BitmapLoaders, AHostTextureReplacesTheBitmap)
{
    SwfWriter w;
    w.addJpeg(21, 4, {0xFF, 0xD8});
    w.addExports({{4, "Skin"}});
    BitmapMovie m(w, "Skin");
    RecordedBitmap* bitmap = m.bitmap(4);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_NE(bitmap->texture, nullptr);
    EXPECT_EQ(bitmap->textureWidth, 2);
    EXPECT_EQ(bitmap->textureHeight, 4);
    // The 1 by 1 placeholder was answered with a 2 by 4 texture, so the limits are 2 / 1 and 4 /
    // 1.
    EXPECT_EQ(bitmap->uMax, 2.0f);
    EXPECT_EQ(bitmap->vMax, 4.0f);
}

// A native image hands on its file bytes undecoded, so they can be compared with the PNG itself.
// The width comes from the tag's header and holds even when no data follows.
TEST(BitmapLoaders, NativeImages)
{
    const std::vector<uint8_t> png = SwfWriter::makePng(2, 2, std::vector<uint8_t>(16, 0x80));
    ASSERT_GT(png.size(), 8u);
    const struct {
        const char* name;
        std::function<void(SwfWriter&)> build;
        size_t fileSize;
        std::string log;
    } cases[] = {
        {"raw", [&](SwfWriter& w) { w.addNativeImage(5, 2, 2, png, false); }, png.size(), ""},
        {"deflated", [&](SwfWriter& w) { w.addNativeImage(5, 2, 2, png, true); }, png.size(), ""},
        // A raw length past the tag is cut to the tag.
        {"raw length past the tag",
         [&](SwfWriter& w) {
             // Id 5, width 2, height 2, flag 0 for raw, then a length of 0x7FFFFFFF with just 4
             // bytes behind it.
             w.addTag(200, {5, 0, 2, 0, 2, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0x89, 'P', 'N', 'G'});
         },
         4, ""},
        {"deflated length past a fixed limit",
         [&](SwfWriter& w) {
             // Flag 1 marks deflated data, and the length field claims 0xFFFFFFFF bytes. The whole
             // PNG still comes out.
             std::vector<uint8_t> body = {5, 0, 2, 0, 2, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF};
             const std::vector<uint8_t> packed = SwfWriter::deflate(png);
             body.insert(body.end(), packed.begin(), packed.end());
             w.addTag(200, body);
         },
         png.size(), ""},
        {"no data",
         [&](SwfWriter& w) {
             w.addTag(200, {5, 0, 2, 0, 2, 0, 0, 0, 0, 0, 0});
         },
         0, "error: image 5 holds no data; a placeholder stands in\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SwfWriter w;
        c.build(w);
        BitmapMovie m(w);
        RecordedBitmap* bitmap = m.bitmap(5);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->getWidth(), 2);
        EXPECT_EQ(bitmap->file.size(), c.fileSize);
        // The cut and the empty case do not hold the whole PNG, so only their size is compared.
        if (c.fileSize == png.size()) {
            EXPECT_EQ(bitmap->file, png);
            EXPECT_STREQ(bitmap->getName().c_str(), "Native");
        }
        EXPECT_EQ(m.host.printed(), c.log);
    }
}

}  // namespace
