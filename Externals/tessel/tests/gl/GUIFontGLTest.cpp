/*
 * Checks by pixel counts how text and sprites reach the window. Each test builds or fetches a
 * font, issues its draw calls in a lambda passed to `drawn`, and scans the captured image pixel by
 * pixel. The bitmap font and the sprite are checked for colour where ink belongs and for clear
 * colour elsewhere. The TrueType test compares a plain and an outlined font drawn in the two
 * halves of one picture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "GUIWindowTest.h"
#include "tessel/gui/CGUIEnvironment.h"
#include "tessel/gui/CGUIFont.h"
#include "tessel/gui/CGUITTFont.h"
#include "tessel/gui/CGUITTFontFace.h"
#include "tessel/gui/IGUISpriteBank.h"
#include "tessel/video/CImage.h"
#include "tessel/video/E_PIXEL_FORMAT.h"
#include "zktest/SystemFont.h"

namespace {

using namespace tessel;
using core::recti;
using video::CImage;
using video::SColor;

constexpr int kFontWindowSize = 128;
// Unlike every colour the tests draw, and unlike the marker image's black: a glyph drawn with its
// background would show up as stray pixels.
constexpr SColor kFontClear(255, 10, 20, 30);
// Glyphs wait in the driver's batch: drawn before the window is read.
constexpr bool kFlush = true;

// GUI fonts drawn through the device's driver and read back from the window.
class GUIFontGLTest : public gltest::GUIWindowTest {
protected:
    GUIFontGLTest() : GUIWindowTest(kFontWindowSize, kFontClear, "gui_font_gl") {}

    // A font of three glyphs from a 32 x 32 corner-marker image: the space
    // (4 wide), '!' (5 wide, ink at columns 1 to 3 of rows 2 to 7) and '"'
    // (7 wide), all 10 high.
    boost::intrusive_ptr<gui::CGUIFont> markerFont()
    {
        boost::intrusive_ptr<CImage> image(new CImage(video::EPF_A8R8G8B8, core::dimension2du(32, 32)));
        const u32 background = SColor(255, 0, 0, 0).color;
        const u32 upperLeft = SColor(255, 255, 0, 0).color;
        const u32 lowerRight = SColor(255, 0, 0, 255).color;
        const u32 ink = SColor(255, 255, 255, 255).color;
        // Writes one four-byte pixel, stepping rows by the image's pitch. Nothing checks the
        // range, so x and y must stay within 0 to 31.
        auto put = [&image](int x, int y, u32 word) {
            std::memcpy(image->getData() + y * image->getPitch() + x * 4, &word, 4);
        };
        // The fill comes first, as it would wipe out markers and ink.
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                put(x, y, background);
            }
        }
        // Left and right marker columns of each glyph; the right one less the left one is the
        // width: 4 - 0 = 4, 11 - 6 = 5, 20 - 13 = 7.
        const int boxes[3][2] = {{0, 4}, {6, 11}, {13, 20}};
        for (const auto& box : boxes) {
            put(box[0], 0, upperLeft);
            put(box[1], 10, lowerRight);
        }
        // Belongs to none of the three boxes, whose lower-right markers are in row 10.
        put(1, 0, lowerRight);
        // Columns 7 to 9 are columns 1 to 3 of the box starting at 6. The 3 x 6 block gives the 18
        // pixels a glyph that the first test counts.
        for (int y = 2; y < 8; ++y) {
            for (int x = 7; x < 10; ++x) {
                put(x, y, ink);
            }
        }
        boost::intrusive_ptr<gui::CGUIFont> font(new gui::CGUIFont(environment, "gl-marker-font"));
        // ASSERT_TRUE needs a function returning void, so a failed load is recorded here and the
        // font is still returned.
        EXPECT_TRUE(font->loadTexture(image.get(), "gl-marker-font"));
        return font;
    }
};

TEST_F(GUIFontGLTest, ABitmapStringLightsItsGlyphPixelsInItsColourAndNothingElse)
{
    const boost::intrusive_ptr<gui::CGUIFont> font = markerFont();
    const SColor colour(255, 200, 40, 60);
    const struct {
        const wchar_t* text;
        recti position;
        bool hcenter;
    } strings[] = {
        // The text is 5 wide: it starts at (128 - 5) / 2 = 61; the second
        // line starts there too and moves on by the space the line break
        // draws.
        {L"!\n!", recti(0, 40, 128, 100), true},
        {L"!", recti(20, 30, 60, 60), false},
    };
    // Upper-left corners of the '!' glyphs' 3 x 6 ink.
    const core::vector2di inks[] = {{62, 42}, {66, 52}, {21, 32}};
    const boost::intrusive_ptr<CImage> image = drawn(
        [&] {
            for (const auto& s : strings) {
                font->draw(s.text, s.position, colour, s.hcenter, false, nullptr);
            }
        },
        kFlush);
    ASSERT_TRUE(image);
    int lit = 0;
    int stray = 0;
    for (int y = 0; y < kFontWindowSize; ++y) {
        for (int x = 0; x < kFontWindowSize; ++x) {
            bool inside = false;
            // An ink corner is the glyph's corner plus (1, 2): (61, 40) gives (62, 42). After the
            // line break the glyph is 10 lower and 4 further right, so (65, 50) gives (66, 52).
            for (const core::vector2di& ink : inks) {
                inside = inside || (x >= ink.X && x < ink.X + 3 && y >= ink.Y && y < ink.Y + 6);
            }
            const SColor got = pixel(*image, x, y);
            if (inside) {
                lit += near(got, colour) ? 1 : 0;
            } else {
                stray += near(got, kFontClear) ? 0 : 1;
            }
        }
    }
    // An exact count: one glyph missing or fully covered by another would leave 36.
    EXPECT_EQ(lit, 3 * 18);
    EXPECT_EQ(stray, 0);
}

TEST_F(GUIFontGLTest, TheBuiltInCheckMarkIsDrawnAroundItsPoint)
{
    const boost::intrusive_ptr<gui::IGUIFont> builtIn = environment->getBuiltInFont();
    ASSERT_TRUE(builtIn);
    // The cast is to a reference, so a built-in font of another class throws std::bad_cast instead
    // of giving a null pointer.
    const boost::intrusive_ptr<gui::IGUISpriteBank> bank = dynamic_cast<gui::CGUIFont&>(*builtIn).getSpriteBank();
    ASSERT_TRUE(bank);
    const SColor colour(255, 250, 250, 0);
    const boost::intrusive_ptr<CImage> image =
        drawn([&] { bank->draw2DSprite(233, core::vector2di(64, 64), nullptr, colour, 0, 0, false, true); }, kFlush);
    ASSERT_TRUE(image);
    // The 6 x 10 box centred on (64, 64) spans (61, 59) to (67, 69).
    int left = 0;
    // Counted apart on each side of x = 64, so a mark with ink on one side only fails.
    int right = 0;
    int stray = 0;
    for (int y = 0; y < kFontWindowSize; ++y) {
        for (int x = 0; x < kFontWindowSize; ++x) {
            if (near(pixel(*image, x, y), kFontClear)) {
                continue;
            }
            const bool inside = x >= 61 && x < 67 && y >= 59 && y < 69;
            if (!inside) {
                // Outside the box any change counts as stray; inside, a pixel in neither colour,
                // such as a blended edge, is counted nowhere.
                ++stray;
            } else if (near(pixel(*image, x, y), colour)) {
                (x < 64 ? left : right) += 1;
            }
        }
    }
    EXPECT_GT(left, 2);
    EXPECT_GT(right, 2);
    EXPECT_EQ(stray, 0);
}

TEST_F(GUIFontGLTest, ATrueTypeOutlineShowsAroundTheGlyphs)
{
    boost::intrusive_ptr<gui::CGUITTFontFace> face(new gui::CGUITTFontFace());
    ASSERT_TRUE(face->load(zktest::SystemFont("DejaVuSans.ttf").c_str()));
    // Both fonts share one face and size, and only the second gets an outline. The plain one is
    // the control: an outline leaking through the face would turn up in the upper half.
    boost::intrusive_ptr<gui::CGUITTFont> plain(new gui::CGUITTFont(driver, face.get(), 20));
    boost::intrusive_ptr<gui::CGUITTFont> outlined(new gui::CGUITTFont(driver, face.get(), 20));
    const SColor text(255, 255, 255, 255);
    const SColor outline(255, 0, 0, 255);
    outlined->setOutline(2, outline);
    // The plain text in the upper half, the outlined one in the lower half.
    const boost::intrusive_ptr<CImage> image = drawn(
        [&] {
            plain->draw(L"HI", recti(0, 0, kFontWindowSize, kFontWindowSize / 2), text, true, true);
            outlined->draw(L"HI", recti(0, kFontWindowSize / 2, kFontWindowSize, kFontWindowSize), text, true, true);
        },
        kFlush);
    ASSERT_TRUE(image);
    int outlinePixels[2] = {0, 0};
    int textPixels[2] = {0, 0};
    for (int y = 0; y < kFontWindowSize; ++y) {
        for (int x = 0; x < kFontWindowSize; ++x) {
            const SColor got = pixel(*image, x, y);
            // Rows 0 to 63 belong to the plain text, 64 to 127 to the outlined one.
            const int half = y < kFontWindowSize / 2 ? 0 : 1;
            // Glyph edges are antialiased: bright and blue enough count.
            outlinePixels[half] += got.getBlue() > 150 && got.getRed() < 100 ? 1 : 0;
            // The weakest channel must be bright, so only near-white counts. No pixel enters both
            // counts, as the outline needs red below 100, and the clear colour enters neither.
            textPixels[half] += std::min({got.getRed(), got.getGreen(), got.getBlue()}) > 180 ? 1 : 0;
        }
    }
    // Lower bounds only, since antialiasing makes the exact number of bright pixels depend on the
    // rasteriser.
    EXPECT_GT(textPixels[0], 20);
    EXPECT_GT(textPixels[1], 20);
    // Strength 40 (2 x 20) grows a glyph by 40/64 pixel: a thin rim.
    EXPECT_EQ(outlinePixels[0], 0);
    EXPECT_GT(outlinePixels[1], 4);
}

}  // namespace
