/*
 * Checks a TrueType font from loading the face to drawing glyphs, using a DejaVu face installed on
 * the machine. The bytes go through a memory file into a face, and a font is made from that face
 * at a given size. Drawing ends in the recording driver, whose rectangles show pen movement and
 * glyph placement. Expected values are mostly relations between measured numbers, since exact
 * widths depend on the face. The last test covers the helper that finds the face file.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <source_location>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/gui/CGUITTFont.h"
#include "tessel/gui/CGUITTFontFace.h"
#include "tessel/io/CMemoryReadFile.h"
#include "tessel/video/C2DDrawer.h"
#include "tessel/video/CNullDriver.h"
#include "zktest/SystemFont.h"
#include "zktest/tessel/SharedStringHeapScope.h"

namespace {

using namespace tessel;

// The TrueType face the sample data ships as the game's font.
std::vector<char> ReadFace(const std::source_location& caller = std::source_location::current())
{
    // The caller's location is a default argument, so it is taken where ReadFace is called and
    // passed on to the lookup. If the file cannot be opened, the result is an empty vector.
    std::ifstream in(zktest::SystemFont("DejaVuSans-BoldOblique.ttf", caller), std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes down the rectangles and colours the 2D drawer hands it.
class GlyphRecordingDriver : public video::CNullDriver {
public:
    GlyphRecordingDriver() : CNullDriver(nullptr) {}
    void draw2DImageImpl(const core::recti& destination, const core::recti& source, const video::SColor* colors,
                         const core::recti*) override
    {
        destinations.push_back(destination);
        sources.push_back(source);
        firstColors.push_back(colors != nullptr ? colors[0].color : 0u);
    }
    std::vector<core::recti> destinations;
    std::vector<core::recti> sources;
    std::vector<u32> firstColors;
};

class GUITTFontTest : public ::testing::Test {
protected:
    boost::intrusive_ptr<gui::CGUITTFontFace> Face(const std::vector<char>& bytes)
    {
        boost::intrusive_ptr<io::IReadFile> file(
            new io::CMemoryReadFile(bytes.data(), static_cast<s32>(bytes.size()), "face.ttf", false));
        return new gui::CGUITTFontFace(file.get());
    }

    zktest::tessel::SharedStringHeapScope mHeap;
    boost::intrusive_ptr<GlyphRecordingDriver> mDriver{new GlyphRecordingDriver()};
    boost::intrusive_ptr<video::C2DDrawer> mDrawer{new video::C2DDrawer(mDriver.get())};
};

TEST_F(GUITTFontTest, BadFacesGiveFontsThatMeasureNothing)
{
    struct Case {
        const char* name;
        std::vector<char> bytes;
        u32 size;
    };
    const std::vector<char> face = ReadFace();
    // Must stop the test here, because the truncated case takes the first 100 bytes of this
    // vector.
    ASSERT_FALSE(face.empty());
    // The last case uses the whole face, so the size of 0 is what makes the font invalid.
    const Case cases[] = {
        {"not a face", std::vector<char>(200, 'x'), 20},
        {"a truncated face", std::vector<char>(face.begin(), face.begin() + 100), 20},
        {"size 0", face, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boost::intrusive_ptr<gui::CGUITTFontFace> ttf = Face(c.bytes);
        boost::intrusive_ptr<gui::CGUITTFont> font(new gui::CGUITTFont(mDriver.get(), ttf.get(), c.size));
        EXPECT_FALSE(font->isValid());
        EXPECT_EQ(font->getDimension(L"abc"), core::dimension2di(0, 0));
        font->draw(L"abc", core::recti(0, 0, 10, 10), video::SColor(0xFFFFFFFFu));
        // The driver is shared and not cleared between cases, so a draw in one case would fail the
        // later ones too.
        EXPECT_TRUE(mDriver->destinations.empty());
    }
    // A face made without a file can be constructed and reports itself invalid.
    gui::CGUITTFontFace none(nullptr);
    EXPECT_FALSE(none.isValid());
}

TEST_F(GUITTFontTest, MeasuresAndDrawsOneLine)
{
    boost::intrusive_ptr<gui::CGUITTFontFace> ttf = Face(ReadFace());
    ASSERT_TRUE(ttf->isValid());
    boost::intrusive_ptr<gui::CGUITTFont> font(new gui::CGUITTFont(mDriver.get(), ttf.get(), 57));
    ASSERT_TRUE(font->isValid());
    const core::dimension2di one = font->getDimension(L"1");
    EXPECT_GT(one.Width, 0);
    EXPECT_EQ(one.Height, 57);
    // Two equal digits are exactly twice as wide as one, so nothing is added between them.
    EXPECT_EQ(font->getDimension(L"11"), core::dimension2di(2 * one.Width, one.Height));
    // An empty text has no width but keeps the height of a line.
    EXPECT_EQ(font->getDimension(L""), core::dimension2di(0, one.Height));

    // A blank draws nothing but moves the pen.
    const core::dimension2di oneSpace = font->getDimension(L"1 ");
    font->draw(L"1 1", core::recti(100, 50, 100, 50), video::SColor(0x9B000000u));
    // Three characters give two draws, one for each digit.
    ASSERT_EQ(mDriver->destinations.size(), 2u);
    const core::recti& first = mDriver->destinations[0];
    const core::recti& second = mDriver->destinations[1];
    // Both glyphs are the same, so their offset from the pen cancels out and the distance is the
    // advance of "1" plus that of the blank.
    EXPECT_EQ(second.UpperLeftCorner.X - first.UpperLeftCorner.X, oneSpace.Width);
    EXPECT_EQ(second.UpperLeftCorner.Y, first.UpperLeftCorner.Y);
    // The glyph hangs from the baseline, 57 below the pen.
    EXPECT_GE(first.UpperLeftCorner.Y, 50);
    EXPECT_LT(first.UpperLeftCorner.Y, 50 + 57);
    // Worked out from the recorded rectangle, so the test does not fix the glyph texture's size.
    // The next check then requires a square that starts at (0, 0).
    const s32 side = mDriver->sources[0].LowerRightCorner.X + 1;
    EXPECT_EQ(mDriver->sources[0], core::recti(0, 0, side - 1, side - 1));
    EXPECT_EQ(first.getWidth(), side - 1);
    // Without transparency the colour's alpha is taken as full.
    EXPECT_EQ(mDriver->firstColors[0], 0xFF000000u);
}

// A face the machine lacks fails the test with the package to install,
// which is all a reader of the failure needs to mend the machine.
TEST(SystemFontTest, AMissingFaceNamesTheDebianPackageThatBringsIt)
{
    // The macro catches the failure raised inside it and passes if there is exactly one, it is
    // non-fatal and its message contains this text.
    EXPECT_NONFATAL_FAILURE(zktest::SystemFont("DejaVuSans-NoSuchFace.ttf"),
                            "/usr/share/fonts/truetype/dejavu/DejaVuSans-NoSuchFace.ttf (Debian package "
                            "fonts-dejavu-extra; scripts/install-deps.sh installs it)");
    EXPECT_STREQ(zktest::DejaVuPackage("DejaVuSans.ttf"), "fonts-dejavu-core");
    EXPECT_STREQ(zktest::DejaVuPackage("DejaVuSans-Bold.ttf"), "fonts-dejavu-core");
    EXPECT_STREQ(zktest::DejaVuPackage("DejaVuSans-BoldOblique.ttf"), "fonts-dejavu-extra");
}

}  // namespace
