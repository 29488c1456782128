/*
 * Runs the font generator by command line and checks the bitmap it writes, first as raw bytes and
 * then through the engine's own BMP loader. The fixture owns a temporary folder, and its helper
 * runs the program on a name in that folder and hands back the file's bytes. One test compares
 * header fields, palette and two runs; another decodes pixels and compares them with known glyph
 * positions. The last starts the program itself, since it expects failing exit codes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "tessel/io/CMemoryReadFile.h"
#include "tessel/video/CImage.h"
#include "tessel/video/E_PIXEL_FORMAT.h"
#include "tessel/video/IImageLoader.h"
#include "tessel/video/ImageFormats.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

namespace {

// The lowest byte comes first, so the loop starts at the last one: 42 4D becomes 0x4D42. The
// caller keeps at + count inside the string and count at 4 or less.
uint32_t LittleEndian(const std::string& bytes, size_t at, int count)
{
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) {
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

class GuifontTest : public ::testing::Test {
protected:
    std::string Run(const std::string& name)
    {
        const zktest::CommandOutcome outcome =
            zktest::RunCommand(std::string(GUIFONT_PROGRAM) + " '" + (folder / name) + "'");
        // A wrong exit code is only recorded here; the test goes on to read the file.
        EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
        return folder.Read(name);
    }

    zktest::TempFolder folder{"guifont"};
};

TEST_F(GuifontTest, TheImageHasItsHeaderAndPaletteAndTheSameBytesEveryRun)
{
    const std::string image = Run("font.bmp");
    // 74 bytes of headers and palette plus 128 * 128 pixels at half a byte each, 8192. Stopping on
    // a mismatch keeps the offsets below inside the string.
    ASSERT_EQ(image.size(), 8266u);
    EXPECT_EQ(image, Run("again.bmp"));
    EXPECT_FALSE(folder.Has("font.bmp.part"));

    // The pixel offset is 14 + 40 bytes of headers plus five palette entries of 4 bytes: 74.
    const struct {
        const char* field;
        size_t at;
        int bytes;
        uint32_t value;
    } fields[] = {
        {"magic", 0, 2, 0x4D42},      {"file size", 2, 4, 8266},    {"pixel offset", 10, 4, 74},
        {"header size", 14, 4, 40},   {"width", 18, 4, 128},        {"height", 22, 4, 128},
        {"planes", 26, 2, 1},         {"bits per pixel", 28, 2, 4}, {"compression", 30, 4, 0},
        {"pixel bytes", 34, 4, 8192}, {"colours used", 46, 4, 5},
    };
    for (const auto& f : fields) {
        EXPECT_EQ(LittleEndian(image, f.at, f.bytes), f.value) << f.field;
    }
    // Blue, green, red, 0: black, red, green, yellow, white.
    const uint32_t palette[] = {0x00000000, 0x00FF0000, 0x0000FF00, 0x00FFFF00, 0x00FFFFFF};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(LittleEndian(image, 54 + 4 * i, 4), palette[i]) << i;
    }
}

TEST_F(GuifontTest, TheEngineLoadsTheGlyphsWithTheirMarks)
{
    const std::string bytes = Run("font.bmp");
    boost::intrusive_ptr<tessel::video::IImageLoader> loader(tessel::video::createBMPImageLoader());
    boost::intrusive_ptr<tessel::io::IReadFile> file(
        new tessel::io::CMemoryReadFile(bytes.data(), static_cast<tessel::s32>(bytes.size()), "font.bmp", false));
    const boost::intrusive_ptr<tessel::video::CImage> loaded = loader->loadImage(file.get());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->getDimension(), tessel::core::dimension2du(128, 128));
    // Paletted files load as R5G5B5A1, which is read here word by word.
    ASSERT_EQ(loaded->getPixelFormat(), tessel::video::EPF_R5G5B5A1);
    // Red sits in bits 11 to 15, green in 6 to 10, blue in 1 to 5 and alpha in bit 0. A word of
    // 0xFFC1 thus has red and green at 31 and blue at 0, giving 0xFFFF00.
    auto rgb = [&loaded](tessel::u32 x, tessel::u32 y) {
        const tessel::u8* p = loaded->getData() + y * loaded->getPitch() + x * 2;
        const uint32_t w = p[0] | p[1] << 8;
        // Each channel on or off: the palette's colours are pure.
        return ((w >> 11) >= 16 ? 0xFF0000u : 0u) | (((w >> 6) & 31) >= 16 ? 0xFF00u : 0u) |
               (((w >> 1) & 31) >= 16 ? 0xFFu : 0u);
    };

    // The key: upper-left mark, lower-right mark, background. 'A' (65, the
    // 34th glyph) is the 13th box of the second row, which is moved right by
    // 3: its box from (75, 10) to (81, 20), its apex at (77, 12) and its
    // left foot at (75, 18). The check-mark icon (265) is the 8th box of the
    // last full row; the folder (278) sits alone in the strip below.
    const struct {
        const char* what;
        // Boxes step 6 pixels across: the 13th on the moved row starts at 3 + 12 * 6 = 75, the 8th
        // at 3 + 7 * 6 = 45.
        tessel::u32 x, y;
        uint32_t rgb;
    } pixels[] = {
        {"key: upper-left", 0, 0, 0xFF0000},
        {"key: lower-right", 1, 0, 0xFFFF00},
        {"key: background", 2, 0, 0x000000},
        {"space closes", 6, 10, 0xFFFF00},
        {"A's upper-left mark", 75, 10, 0xFF0000},
        {"A's lower-right mark", 81, 20, 0xFFFF00},
        {"A's apex", 77, 12, 0xFFFFFF},
        {"A's left foot", 75, 18, 0xFFFFFF},
        {"inside A", 77, 17, 0x000000},
        {"'~' (126) mark", 72, 40, 0xFF0000},
        {"check mark's box", 45, 110, 0xFF0000},
        {"check mark's tip", 50, 113, 0xFFFFFF},
        {"folder's box", 0, 120, 0xFF0000},
        {"folder closes", 6, 127, 0xFFFF00},
        {"folder's tab", 1, 121, 0xFFFFFF},
        {"past the folder", 12, 120, 0x000000},
    };
    for (const auto& p : pixels) {
        EXPECT_EQ(rgb(p.x, p.y), p.rgb) << p.what;
    }
}

TEST_F(GuifontTest, WithoutAnOutputItExplainsItselfAndWritesNothing)
{
    const zktest::CommandOutcome outcome = zktest::RunCommand(std::string(GUIFONT_PROGRAM));
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_NE(outcome.output.find("usage: guifont OUTPUT.bmp"), std::string::npos);
    // The parent folder does not exist, so the output cannot be opened: exit code 1, apart from
    // the 2 for a missing argument.
    const zktest::CommandOutcome unwritable =
        zktest::RunCommand(std::string(GUIFONT_PROGRAM) + " '" + (folder / "missing/font.bmp") + "'");
    EXPECT_EQ(unwritable.exitCode, 1);
    EXPECT_FALSE(folder.Has("missing"));
}

}  // namespace
