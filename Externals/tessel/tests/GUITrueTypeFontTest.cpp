/*
 * Checks a TrueType font class against FreeType, which the tests run themselves on the same font
 * files. A fixture opens the font file twice, once as a plain FreeType face for reference values
 * and once through the engine's face class, to which the fonts under test are attached. Text then
 * goes through measuring, glyph lookup or drawing, and the results are compared with bitmap sizes
 * and offsets taken from the reference face. Drawing is seen through a driver that stores the
 * rectangles and colours it receives, so no real output is needed. Several tests change a setting
 * after the font has filled its caches, because stale values would show up there.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <ft2build.h>
#include <boost/intrusive_ptr.hpp>
#include FT_FREETYPE_H
#include FT_BITMAP_H

#include "tessel/gui/CGUITTFont.h"
#include "tessel/gui/CGUITTFontFace.h"
#include "tessel/video/C2DDrawer.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/CScreenRenderTarget.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/E_PIXEL_FORMAT.h"
#include "tessel/video/ITexture.h"
#include "zktest/SystemFont.h"
#include "zktest/tessel/SharedStringHeapScope.h"

namespace {

using namespace tessel;

// Writes down what the 2D drawer hands it, and gives every texture a render
// target that draws like the screen.
class TextRecordingDriver : public video::CNullDriver {
public:
    TextRecordingDriver() : CNullDriver(nullptr) {}
    // The three lists grow together, so one index describes one draw call in all of them. A call
    // without colours is stored as 0, and the clip rectangle is ignored.
    void draw2DImageImpl(const core::recti& destination, const core::recti& source, const video::SColor* colors,
                         const core::recti*) override
    {
        destinations.push_back(destination);
        sources.push_back(source);
        firstColors.push_back(colors != nullptr ? colors[0].color : 0u);
    }
    // The target takes its size from the texture; level and antialiasing are ignored. The count
    // lets a test see how many targets one draw asked for.
    boost::intrusive_ptr<video::IRenderTarget> createTextureRenderTarget(video::ITexture* texture, u32 /*level*/,
                                                                         u32 /*antialiasingMode*/) override
    {
        ++targetsMade;
        return new video::CScreenRenderTarget(this, texture->getSize());
    }
    // Empties the recorded draws but leaves targetsMade alone, so a test that counts targets
    // resets that number itself.
    void clear()
    {
        destinations.clear();
        sources.clear();
        firstColors.clear();
    }
    std::vector<core::recti> destinations;
    std::vector<core::recti> sources;
    std::vector<u32> firstColors;
    int targetsMade = 0;
};

// What FreeType itself makes of a glyph, loaded and rendered as the font
// does it.
struct SFreeTypeReference {
    // Stays false when the face has no glyph or FreeType fails to load or render it. A blank glyph
    // such as the space is still found, with a width of 0.
    bool found = false;
    s32 left = 0;
    // Distance from the baseline up to the bitmap's top row, so a larger value places the glyph
    // higher on the screen.
    s32 top = 0;
    s32 width = 0;
    s32 rows = 0;
};

// Keeps two separate FreeType faces on one file: face for reference values, and the one inside
// fontFace for the fonts under test. Setting a pixel size on the first therefore leaves the second
// as it was.
class GUITrueTypeFontTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(FT_Init_FreeType(&library), 0);
        ASSERT_EQ(FT_New_Face(library, path.c_str(), 0, &face), 0);
        ASSERT_TRUE(fontFace->load(path.c_str()));
    }
    // Runs even when an assertion in SetUp failed, hence the null checks. The face goes before the
    // library, because closing the library destroys the faces still open in it and a later
    // FT_Done_Face would touch freed memory.
    void TearDown() override
    {
        if (face != nullptr) {
            FT_Done_Face(face);
        }
        if (library != nullptr) {
            FT_Done_FreeType(library);
        }
    }

    // Attaches without an outline: strength 0 and colour 0. A failed attach is reported, but the
    // font is returned all the same.
    boost::intrusive_ptr<gui::CGUITTFont> Font(u32 size)
    {
        boost::intrusive_ptr<gui::CGUITTFont> font(new gui::CGUITTFont(driver.get()));
        EXPECT_TRUE(font->attach(fontFace.get(), size, 0, video::SColor(0)));
        return font;
    }

    // FreeType answers index 0 for a character that its character map does not hold.
    bool HasGlyph(u32 codePoint) const { return FT_Get_Char_Index(face, codePoint) != 0; }

    // The pixel size is set on each call because tests ask for different sizes on the same face.
    // The embolden strength is in 1/64 pixel: 40 rounds to one whole pixel of growth in width and
    // in height.
    SFreeTypeReference Reference(u32 codePoint, u32 size, s32 embolden = 0)
    {
        SFreeTypeReference out;
        const FT_UInt index = FT_Get_Char_Index(face, codePoint);
        FT_Set_Pixel_Sizes(face, 0, size);
        if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
            return out;
        }
        FT_Bitmap bitmap;
        FT_Bitmap_Init(&bitmap);
        // Emboldening works on a copy, which leaves the bitmap in the face's glyph slot as it was
        // rendered. The left and top offsets come from that slot, so emboldening does not change
        // them here.
        FT_Bitmap_Copy(library, &face->glyph->bitmap, &bitmap);
        if (embolden != 0) {
            FT_Bitmap_Embolden(library, &bitmap, embolden, embolden);
        }
        out = {true, face->glyph->bitmap_left, face->glyph->bitmap_top, static_cast<s32>(bitmap.width),
               static_cast<s32>(bitmap.rows)};
        FT_Bitmap_Done(library, &bitmap);
        return out;
    }

    // The first code point from `from` up that the face has no glyph for.
    u32 Missing(u32 from) const
    {
        // Assumes a gap exists somewhere above the start; the loop has no upper bound. A caller
        // that needs the result below some limit has to check it, as the advance test does with
        // 0x2000.
        u32 c = from;
        while (HasGlyph(c)) {
            ++c;
        }
        return c;
    }

    const std::string path = zktest::SystemFont("DejaVuSans.ttf");
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    // Members are built from top to bottom and destroyed in reverse, so this scope is in place
    // before the driver, drawer and face are made and is still there when they go.
    zktest::tessel::SharedStringHeapScope heap;
    boost::intrusive_ptr<TextRecordingDriver> driver{new TextRecordingDriver()};
    // Takes the driver as a plain pointer, so the driver has to be declared above it.
    boost::intrusive_ptr<video::C2DDrawer> drawer{new video::C2DDrawer(driver.get())};
    boost::intrusive_ptr<gui::CGUITTFontFace> fontFace{new gui::CGUITTFontFace()};
};

// Derives the expected widths from FreeType's bitmap of A and from fixed rules for characters
// without ink, then runs the same font through a table of spacings and missing widths.
TEST_F(GUITrueTypeFontTest, AdvancesFollowTheRenderedBitmapsAndTheMissingCharacterRules)
{
    const boost::intrusive_ptr<gui::CGUITTFont> font = Font(20);
    EXPECT_EQ(font->getType(), gui::EGFT_TRUETYPE);
    const SFreeTypeReference a = Reference('A', 20);
    ASSERT_TRUE(a.found);
    const u32 wideMissing = Missing(0xE000);
    const u32 narrowMissing = Missing(0x0590);
    // The two missing characters must lie on either side of 0x2000, since the expected width
    // changes there from half the font size to the full size.
    ASSERT_LT(narrowMissing, 0x2000u);
    // Makes sure the control character in the table really takes the path for characters without a
    // glyph.
    ASSERT_FALSE(HasGlyph(1));

    // At size 20 a space is 20 / 2 = 10 wide, and spacing 3 makes it 13. A missing width of 7
    // replaces the whole sum, so the result is 7 and not 10. The wide missing character gives 20 +
    // 1 = 21. Spacing follows the last glyph too, which is why two glyphs count it twice.
    const struct {
        const char* what;
        std::wstring text;
        s32 spacing;
        s32 missingWidth;
        s32 width;
    } cases[] = {
        {"empty", L"", 0, 0, 0},
        {"a space: half the size", L" ", 0, 0, 10},
        {"a space with spacing", L" ", 3, 0, 13},
        {"a space with a missing width", L" ", 3, 7, 7},
        {"a glyph: bitmap width and left", L"A", 0, 0, a.width + a.left},
        {"two glyphs with spacing", L"AA", 2, 0, 2 * (a.width + a.left + 2)},
        {"no glyph at or above 0x2000: the size", std::wstring(1, static_cast<wchar_t>(wideMissing)), 1, 0, 21},
        {"no glyph below it: half", std::wstring(1, static_cast<wchar_t>(narrowMissing)), 0, 0, 10},
        {"a control character: nothing", std::wstring(1, L'\x01'), 5, 0, 0},
        {"line breaks are characters", L"A\n", 0, 0, a.width + a.left},
    };
    // Both settings are written for each row, so none inherits them from the row before. The
    // height stays at the font size of 20, even for empty text.
    for (const auto& c : cases) {
        font->setCharacterSpacing(c.spacing);
        font->setMissingCharWidth(c.missingWidth);
        EXPECT_EQ(font->getDimension(c.text.c_str()), core::dimension2di(c.width, 20)) << c.what;
    }
    // A negative spacing is raised to 0. The position checks further down rely on that 0, because
    // they count in bare glyph advances.
    font->setCharacterSpacing(-3);
    EXPECT_EQ(font->getCharacterSpacing(), 0);
    font->setMissingCharWidth(0);
    // A null text measures like an empty one: no width, but still the font's height.
    EXPECT_EQ(font->getDimension(nullptr), core::dimension2di(0, 20));
    // A blank glyph is no rows high; a missing character the size.
    EXPECT_EQ(font->getMaxCharHeight(L"A "), a.rows);
    EXPECT_EQ(font->getMaxCharHeight(std::wstring(1, static_cast<wchar_t>(narrowMissing)).c_str()), 20);
    EXPECT_EQ(font->getMaxCharHeight(L"A"), a.rows);
    EXPECT_EQ(font->getMaxCharHeight(L""), 0);
    EXPECT_EQ(font->getKerningWidth(), 0);

    // The character whose advance reaches the pixel.
    const s32 advance = a.width + a.left;
    // A character owns the pixels up to and including the end of its advance. With an advance of
    // 14, pixels 0 and 14 give index 0, 15 and 28 give index 1, and 29 lies past the text and
    // gives -1.
    const struct {
        s32 pixel;
        s32 index;
    } positions[] = {{0, 0}, {advance, 0}, {advance + 1, 1}, {2 * advance, 1}, {2 * advance + 1, -1}};
    for (const auto& p : positions) {
        EXPECT_EQ(font->getCharacterFromPos(L"AA", p.pixel), p.index) << p.pixel;
        EXPECT_EQ(font->getCharacterFromPosUtf8("AA", p.pixel), p.index) << p.pixel;
    }
    EXPECT_EQ(font->getCharacterFromPos(L"", 0), -1);
}

// Rebuilds the texture size from FreeType's bitmap size and compares it with the glyph record, for
// letters and punctuation of different shapes.
TEST_F(GUITrueTypeFontTest, GlyphTexturesAreSquarePowersOfTwoAboveTheBitmap)
{
    const boost::intrusive_ptr<gui::CGUITTFont> font = Font(16);
    // Finds the smallest power of two strictly greater than the extent, so an exact power moves
    // up: 4 gives 8, not 4, and 0 gives 1.
    auto above = [](s32 extent) {
        s32 side = 1;
        while (side <= extent) {
            side <<= 1;
        }
        return side;
    };
    for (const wchar_t c : std::wstring(L"Hil!.,Wg")) {
        const SFreeTypeReference reference = Reference(static_cast<u32>(c), 16);
        ASSERT_TRUE(reference.found);
        // The lookup also rasterises the glyph, which is why the record is cached without any
        // drawing. Glyph indices start at 1 for real glyphs while the records start at 0, hence n
        // - 1 here and in the other tests.
        const u32 n = font->getGlyphIndexForChar(static_cast<u32>(c));
        ASSERT_GT(n, 0u);
        const gui::STTGlyphRecord& glyph = font->getGlyphs()[n - 1];
        EXPECT_TRUE(glyph.isCached);
        EXPECT_EQ(glyph.bitmapWidth, reference.width) << static_cast<char>(c);
        EXPECT_EQ(glyph.bitmapRows, reference.rows) << static_cast<char>(c);
        EXPECT_EQ(glyph.top, reference.top) << static_cast<char>(c);
        const s32 side = std::max(above(reference.width), above(reference.rows));
        EXPECT_EQ(glyph.textureWidth, side) << static_cast<char>(c);
        EXPECT_EQ(glyph.textureHeight, side) << static_cast<char>(c);
        ASSERT_TRUE(glyph.texture);
        EXPECT_EQ(glyph.texture->getSize(), core::dimension2di(side, side));
        EXPECT_EQ(glyph.texture->getPixelFormat(), video::EPF_R8G8B8A8);
        // Searching backwards from position 0 can match at the start alone, so this is a prefix
        // test; the name may go on after the number.
        EXPECT_EQ(std::string(glyph.texture->getName()).rfind("TTFontGlyph" + std::to_string(n), 0), 0u);
    }
    // The rule's own cases: 4 -> 8 and 10 -> 16, then square.
    EXPECT_EQ(std::max(above(4), above(10)), 16);
}

// Decodes byte strings one character at a time, then checks that the font's UTF-8 calls agree with
// the wide ones.
TEST_F(GUITrueTypeFontTest, Utf8DecodesByTheLeadByte)
{
    // The bytes C3 A9 give (3 << 6) + 0x29 = 0xE9. A byte that cannot lead a sequence yields code
    // point 0 and uses up just that byte, so the A after F8 FF is still read. That A is a separate
    // literal because it is a hex digit and would otherwise join the escape before it.
    const struct {
        const char* what;
        const char* bytes;
        std::vector<u32> codePoints;
    } cases[] = {
        {"ASCII", "Az", {'A', 'z'}},
        {"two bytes", "\xC3\xA9", {0xE9}},
        {"three bytes", "\xE2\x82\xAC", {0x20AC}},
        {"four bytes", "\xF0\x9F\x98\x80", {0x1F600}},
        {"continuation bytes lead nothing", "\x80\xBF", {0, 0}},
        {"nor do 0xF8 to 0xFF",
         "\xF8\xFF"
         "A",
         {0, 0, 'A'}},
        {"a sequence cut short ends the text", "A\xE2\x82", {'A'}},
    };
    for (const auto& c : cases) {
        std::vector<u32> decoded;
        const char* p = c.bytes;
        u32 codePoint = 0;
        // The call moves p forward, and its return value ends the loop. A decoded 0 does not, so
        // stray bytes are collected like other characters.
        while (gui::decodeUtf8Char(p, codePoint)) {
            decoded.push_back(codePoint);
        }
        EXPECT_EQ(decoded, c.codePoints) << c.what;
    }
    const boost::intrusive_ptr<gui::CGUITTFont> font = Font(20);
    // Stray bytes decode to 0, which adds no width.
    EXPECT_EQ(font->getDimensionUtf8("\x80\xF8"), core::dimension2di(0, 20));
    EXPECT_EQ(font->getDimensionUtf8("A\xC3\xA9"), font->getDimension(L"A\u00e9"));
    EXPECT_EQ(font->getMaxCharHeightUtf8("A"), font->getMaxCharHeight(L"A"));
}

// Compares recorded positions with the pen arithmetic: the left offset is added to the pen's x,
// and the baseline lies one font size below the top of the text.
TEST_F(GUITrueTypeFontTest, DrawingPlacesGlyphsOnTheBaselineInTheColour)
{
    const boost::intrusive_ptr<gui::CGUITTFont> font = Font(20);
    const SFreeTypeReference a = Reference('A', 20);
    const struct {
        const char* what;
        bool transparency;
        u32 colour;
        u32 drawn;
    } cases[] = {
        {"opaque: alpha taken as full", false, 0x00336699u, 0xFF336699u},
        {"transparent: alpha kept", true, 0x40336699u, 0x40336699u},
    };
    for (const auto& c : cases) {
        driver->clear();
        font->setTransparency(c.transparency);
        EXPECT_EQ(font->getTransparency(), c.transparency);
        // The rectangle has no extent; its corner still serves as the pen's start. The space moves
        // the pen by 10 but draws nothing, so three characters make two draws.
        font->draw(L"A A", core::recti(30, 40, 30, 40), video::SColor(c.colour));
        ASSERT_EQ(driver->destinations.size(), 2u) << c.what;
        EXPECT_EQ(driver->destinations[0].UpperLeftCorner, core::vector2di(30 + a.left, 40 + 20 - a.top)) << c.what;
        EXPECT_EQ(driver->destinations[1].UpperLeftCorner.X, 30 + a.left + (a.width + a.left) + 10) << c.what;
        EXPECT_EQ(driver->firstColors[0], c.drawn) << c.what;
    }
    // Centred in a box; UTF-8 text draws the same.
    driver->clear();
    // Centring uses the measured size of the text, not that of the bitmap. Vertically the text
    // starts at (100 - 20) / 2 = 40, which puts the baseline at 60.
    const core::recti box(0, 0, 200, 100);
    font->draw(L"A", box, video::SColor(0xFFFFFFFFu), true, true);
    font->drawUtf8("A", box, video::SColor(0xFFFFFFFFu), true, true);
    ASSERT_EQ(driver->destinations.size(), 2u);
    EXPECT_EQ(driver->destinations[0].UpperLeftCorner,
              core::vector2di((200 - (a.width + a.left)) / 2 + a.left, (100 - 20) / 2 + 20 - a.top));
    EXPECT_EQ(driver->destinations[1], driver->destinations[0]);
    // An empty text draws nothing.
    driver->clear();
    font->draw(L"", box, video::SColor(0xFFFFFFFFu));
    EXPECT_TRUE(driver->destinations.empty());
}

// Compares the outline record with a bitmap that FreeType emboldened, then checks the order and
// offset of the two draws.
TEST_F(GUITrueTypeFontTest, OutlinesAreEmboldenedCopiesDrawnFirst)
{
    const boost::intrusive_ptr<gui::CGUITTFont> font = Font(20);
    font->setOutline(2, video::SColor(0xFF0000FFu));
    const u32 n = font->getGlyphIndexForChar('A');
    ASSERT_GT(n, 0u);
    const gui::STTGlyphRecord& plain = font->getGlyphs()[n - 1];
    const gui::STTGlyphRecord& outline = font->getOutlineGlyphs()[n - 1];
    // At size 20, setOutline turns 2 into a strength of 40. This is the same 1/64 pixel value that
    // Reference takes below.
    EXPECT_EQ(outline.outlineStrength, 40);
    ASSERT_TRUE(outline.isCached);
    const SFreeTypeReference bold = Reference('A', 20, 40);
    EXPECT_EQ(outline.bitmapWidth, bold.width);
    EXPECT_EQ(outline.bitmapRows, bold.rows);
    EXPECT_GT(outline.bitmapWidth, plain.bitmapWidth);

    driver->clear();
    font->draw(L"A", core::recti(10, 10, 10, 10), video::SColor(0xFFFFFFFFu));
    ASSERT_EQ(driver->destinations.size(), 2u);
    EXPECT_EQ(driver->firstColors[0], 0xFF0000FFu);
    EXPECT_EQ(driver->firstColors[1], 0xFFFFFFFFu);
    // The outline's pen moves back by half of the growth, so that the larger bitmap surrounds the
    // plain one. The integer division drops an odd pixel: a growth of 3 shifts by 1.
    const core::vector2di outlinePen(10 - (outline.bitmapWidth - plain.bitmapWidth) / 2,
                                     10 - (outline.bitmapRows - plain.bitmapRows) / 2);
    EXPECT_EQ(driver->destinations[0].UpperLeftCorner,
              core::vector2di(outlinePen.X + outline.left, outlinePen.Y + 20 - outline.top));

    // A new attach starts over without outlines.
    EXPECT_TRUE(font->attach(fontFace.get(), 20));
    driver->clear();
    font->draw(L"A", core::recti(10, 10, 10, 10), video::SColor(0xFFFFFFFFu));
    EXPECT_EQ(driver->destinations.size(), 1u);
}

// Glyph indices are remembered per character, and forgotten when the font
// takes another face: each face answers with its own character map.
TEST_F(GUITrueTypeFontTest, GlyphIndicesFollowTheAttachedFace)
{
    const boost::intrusive_ptr<gui::CGUITTFont> font = Font(18);
    const std::string monoPath = zktest::SystemFont("DejaVuSansMono.ttf");
    FT_Face mono = nullptr;
    ASSERT_EQ(FT_New_Face(library, monoPath.c_str(), 0, &mono), 0);
    boost::intrusive_ptr<gui::CGUITTFontFace> monoFace(new gui::CGUITTFontFace());
    ASSERT_TRUE(monoFace->load(monoPath.c_str()));
    // Each character is asked for twice, so that the second answer can come from what the font
    // remembered.
    for (const u32 c : {u32{'A'}, u32{'g'}, u32{0xE9}, u32{0x3A9}}) {
        EXPECT_EQ(font->getGlyphIndexForChar(c), FT_Get_Char_Index(face, c)) << c;
        EXPECT_EQ(font->getGlyphIndexForChar(c), FT_Get_Char_Index(face, c)) << c;
    }
    ASSERT_TRUE(font->attach(monoFace.get(), 18));
    // Guards the test itself: if both fonts numbered these glyphs alike, indices left over from
    // the first face would pass unnoticed.
    bool anyDiffers = false;
    for (const u32 c : {u32{'A'}, u32{'g'}, u32{0xE9}, u32{0x3A9}}) {
        EXPECT_EQ(font->getGlyphIndexForChar(c), FT_Get_Char_Index(mono, c)) << c;
        anyDiffers = anyDiffers || FT_Get_Char_Index(mono, c) != FT_Get_Char_Index(face, c);
    }
    EXPECT_TRUE(anyDiffers);
    FT_Done_Face(mono);
}

// Draws the same text twice and compares the glyph load count, then follows the font through
// release and a new attach.
TEST_F(GUITrueTypeFontTest, AWarmTextLoadsNoGlyphAgain)
{
    const boost::intrusive_ptr<gui::CGUITTFont> font = Font(18);
    const wchar_t* text = L"The quick brown fox jumps over the lazy dog; 0123456789 !?&%$#@+";
    ASSERT_EQ(std::wstring(text).size(), 64u);
    font->draw(text, core::recti(0, 0, 400, 40), video::SColor(0xFFFFFFFFu));
    // The counter is shared by all fonts, so its absolute value says little; the test looks at
    // whether it changes.
    const u64 cold = gui::CGUITTFont::getGlyphLoadCount();
    const size_t drawn = driver->destinations.size();
    font->draw(text, core::recti(0, 0, 400, 40), video::SColor(0xFFFFFFFFu));
    font->getDimension(text);
    EXPECT_EQ(gui::CGUITTFont::getGlyphLoadCount(), cold);
    // The list was not cleared between the two draws, so it holds both. Measuring adds nothing to
    // it.
    EXPECT_EQ(driver->destinations.size(), 2 * drawn);

    // Released, the font measures and draws nothing until attached again.
    font->releaseGlyphTextures();
    EXPECT_FALSE(font->isValid());
    // A released font reports height 0 as well, unlike an attached one, which keeps its size as
    // height even for empty text.
    EXPECT_EQ(font->getDimension(text), core::dimension2di(0, 0));
    driver->clear();
    font->draw(text, core::recti(0, 0, 400, 40), video::SColor(0xFFFFFFFFu));
    EXPECT_TRUE(driver->destinations.empty());
    EXPECT_TRUE(font->attach(fontFace.get(), 18));
    EXPECT_EQ(font->getDimension(L"T").Height, 18);
}

// Fonts of two sizes share one face and take turns rasterising: each glyph
// has its own font's size, also when the face's size was set past the fonts.
TEST_F(GUITrueTypeFontTest, FontsOfTwoSizesOverOneFaceRasteriseEachAtItsOwnSize)
{
    const boost::intrusive_ptr<gui::CGUITTFont> small = Font(16);
    const boost::intrusive_ptr<gui::CGUITTFont> large = Font(31);
    // No character appears twice for the same font, so each lookup has to rasterise. The rows
    // cover a change of font, the same font twice in a row, and a size set from outside that
    // differs from the wanted one or already equals it.
    const struct {
        gui::CGUITTFont* font;
        u32 size;
        wchar_t c;
        u32 sizeSetBefore;  // 0: none
    } lookups[] = {
        {small.get(), 16, L'H', 0},  {large.get(), 31, L'H', 0},  {small.get(), 16, L'g', 0},
        {small.get(), 16, L'W', 0},  {large.get(), 31, L'g', 0},  {large.get(), 31, L'W', 40},
        {small.get(), 16, L'&', 16}, {small.get(), 16, L'Q', 40}, {large.get(), 31, L'Q', 0},
    };
    for (const auto& lookup : lookups) {
        if (lookup.sizeSetBefore != 0) {
            // Changes the face that both fonts share, behind their backs. A font that trusted the
            // size it had last set would now rasterise at 40.
            FT_Set_Pixel_Sizes(static_cast<FT_Face>(fontFace->getFace()), 0, lookup.sizeSetBefore);
        }
        const u32 n = lookup.font->getGlyphIndexForChar(static_cast<u32>(lookup.c));
        ASSERT_GT(n, 0u);
        // Uses the fixture's own face, so taking the reference does not put the shared face back
        // to the right size.
        const SFreeTypeReference reference = Reference(static_cast<u32>(lookup.c), lookup.size);
        const gui::STTGlyphRecord& glyph = lookup.font->getGlyphs()[n - 1];
        SCOPED_TRACE(std::string(1, static_cast<char>(lookup.c)) + " at " + std::to_string(lookup.size));
        EXPECT_TRUE(glyph.isCached);
        EXPECT_EQ(glyph.size, static_cast<s32>(lookup.size));
        EXPECT_EQ(glyph.bitmapWidth, reference.width);
        EXPECT_EQ(glyph.bitmapRows, reference.rows);
        EXPECT_EQ(glyph.top, reference.top);
        EXPECT_EQ(glyph.left, reference.left);
    }
}

// Every glyph index has a record from attach on, whether a text used it or
// not: the face's size, uncached, the outline settings of the moment. A
// record stays in place while other glyphs are cached; releasing gives its
// texture back, and the next attach starts with fresh records.
TEST_F(GUITrueTypeFontTest, GlyphRecordsReadAsAttachedAndKeepTheirPlaceUntilReleased)
{
    const boost::intrusive_ptr<gui::CGUITTFont> font = Font(20);
    const auto count = static_cast<size_t>(face->num_glyphs);
    ASSERT_GT(count, 1000u);
    ASSERT_EQ(font->getGlyphs().size(), count);
    ASSERT_EQ(font->getOutlineGlyphs().size(), count);
    // An uncached record has no bitmap or texture, yet already carries the font size and the
    // outline settings.
    auto expectBlank = [&](const gui::STTGlyphRecord& record, s32 size, s32 strength, u32 colour) {
        EXPECT_FALSE(record.isCached);
        EXPECT_EQ(record.size, size);
        EXPECT_EQ(record.bitmapWidth, 0);
        EXPECT_EQ(record.textureWidth, 0);
        EXPECT_FALSE(record.texture);
        EXPECT_EQ(record.outlineStrength, strength);
        EXPECT_EQ(record.outlineColour.color, colour);
    };
    for (const size_t i : {size_t{0}, size_t{31}, size_t{32}, count / 2, count - 1}) {
        SCOPED_TRACE(i);
        expectBlank(font->getGlyphs()[i], 20, 0, 0);
        expectBlank(font->getOutlineGlyphs()[i], 20, 0, 0);
    }

    const u32 a = font->getGlyphIndexForChar('A');
    ASSERT_GT(a, 0u);
    // This address is compared again after thousands of lookups; a container that moved its
    // records while growing would fail there.
    const gui::STTGlyphRecord* record = &font->getGlyphs()[a - 1];
    ASSERT_TRUE(record->isCached);
    // Holding a reference keeps the texture alive past the release, so its count can still be
    // read. It also keeps its address from being reused, which gives the last comparison of this
    // test its meaning.
    const boost::intrusive_ptr<video::ITexture> texture = record->texture;
    ASSERT_TRUE(texture);
    // Records set apart before the outline and after: all take it.
    font->setOutline(2, video::SColor(0xFF00FF00u));
    // The plain A is cached by now, but its outline is not: setting an outline rasterises nothing
    // by itself.
    for (const size_t i : {size_t{a - 1}, size_t{0}, count / 2, count - 1}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(font->getOutlineGlyphs()[i].outlineStrength, 40);
        EXPECT_EQ(font->getOutlineGlyphs()[i].outlineColour.color, 0xFF00FF00u);
        EXPECT_EQ(font->getOutlineGlyphs()[i].isCached, false);
    }
    // Glyphs all over the face: records of many pages are made.
    for (u32 c = 0x20; c < 0x2000; ++c) {
        font->getGlyphIndexForChar(c);
    }
    EXPECT_EQ(&font->getGlyphs()[a - 1], record);
    EXPECT_EQ(record->texture, texture);
    EXPECT_TRUE(font->getOutlineGlyphs()[a - 1].isCached);
    EXPECT_EQ(font->getOutlineGlyphs()[count - 1].outlineStrength, 40);

    const s32 heldBefore = texture->getReferenceCount();
    font->releaseGlyphTextures();
    // Exactly one reference goes, the one held by the glyph record; the test's own remains.
    EXPECT_EQ(texture->getReferenceCount(), heldBefore - 1);
    EXPECT_TRUE(font->getGlyphs().empty());
    EXPECT_TRUE(font->getOutlineGlyphs().empty());

    // The strength given to attach is stored as it is, 64 staying 64. The plain records keep
    // strength 0 and colour 0, and the outline records take both values.
    ASSERT_TRUE(font->attach(fontFace.get(), 30, 64, video::SColor(0xFFFF0000u)));
    ASSERT_EQ(font->getGlyphs().size(), count);
    expectBlank(font->getGlyphs()[a - 1], 30, 0, 0);
    expectBlank(font->getOutlineGlyphs()[a - 1], 30, 64, 0xFFFF0000u);
    EXPECT_EQ(font->getGlyphIndexForChar('A'), a);
    const SFreeTypeReference reference = Reference('A', 30);
    EXPECT_EQ(font->getGlyphs()[a - 1].bitmapWidth, reference.width);
    EXPECT_EQ(font->getGlyphs()[a - 1].bitmapRows, reference.rows);
    EXPECT_TRUE(font->getOutlineGlyphs()[a - 1].isCached);
    EXPECT_NE(font->getGlyphs()[a - 1].texture, texture);
}

// The advances of the characters below 256 are remembered per font; every
// setting they depend on forgets them. Each state measures every such
// character, cold and warm, against the rules applied to FreeType's own
// bitmaps, and the whole range at once, wide and in UTF-8.
TEST_F(GUITrueTypeFontTest, Latin1AdvancesFollowEveryChangeOfFaceSizeSpacingAndOutline)
{
    const std::string monoPath = zktest::SystemFont("DejaVuSansMono.ttf");
    FT_Face mono = nullptr;
    ASSERT_EQ(FT_New_Face(library, monoPath.c_str(), 0, &mono), 0);
    boost::intrusive_ptr<gui::CGUITTFontFace> monoFace(new gui::CGUITTFontFace());
    ASSERT_TRUE(monoFace->load(monoPath.c_str()));

    // Bitmap width plus left of each code point's glyph; -1 without one.
    auto inkAdvances = [&](FT_Face ft, u32 size) {
        std::vector<s32> out(256, -1);
        FT_Set_Pixel_Sizes(ft, 0, size);
        for (u32 c = 1; c < 256; ++c) {
            const FT_UInt index = FT_Get_Char_Index(ft, c);
            if (index != 0 && FT_Load_Glyph(ft, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0 &&
                FT_Render_Glyph(ft->glyph, FT_RENDER_MODE_NORMAL) == 0) {
                out[c] = static_cast<s32>(ft->glyph->bitmap.width) + ft->glyph->bitmap_left;
            }
        }
        return out;
    };
    const boost::intrusive_ptr<gui::CGUITTFont> font = Font(20);
    std::wstring all;
    std::string allUtf8;
    for (u32 c = 1; c < 256; ++c) {
        all += static_cast<wchar_t>(c);
        // Code points from 0x80 up take two bytes here: 0xE9 becomes 0xC0 | 3 = C3 and 0x80 | 0x29
        // = A9.
        if (c < 0x80) {
            allUtf8 += static_cast<char>(c);
        } else {
            allUtf8 += static_cast<char>(0xC0 | (c >> 6));
            allUtf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    // The states build on each other, so their order matters. Spacing 3 survives each later
    // attach, while the outline ends with the next one. The columns beside each change describe
    // the font after it, and the face is the reference face that matches the attached one.
    const struct {
        const char* what;
        std::function<void()> change;
        FT_Face face;
        u32 size;
        s32 spacing;
        s32 missingWidth;
        bool outlined;
    } states[] = {
        {"attached", [] {}, face, 20, 0, 0, false},
        {"spacing", [&] { font->setCharacterSpacing(3); }, face, 20, 3, 0, false},
        {"missing width", [&] { font->setMissingCharWidth(7); }, face, 20, 3, 7, false},
        {"no missing width", [&] { font->setMissingCharWidth(0); }, face, 20, 3, 0, false},
        {"outlined", [&] { font->setOutline(1, video::SColor(0xFF0000FFu)); }, face, 20, 3, 0, true},
        {"another size", [&] { font->attach(fontFace.get(), 27); }, face, 27, 3, 0, false},
        {"another face", [&] { font->attach(monoFace.get(), 27); }, mono, 27, 3, 0, false},
        {"released and attached again",
         [&] {
             font->releaseGlyphTextures();
             EXPECT_EQ(font->getDimension(L"A"), core::dimension2di(0, 0));
             font->attach(fontFace.get(), 20);
         },
         face, 20, 3, 0, false},
    };
    for (const auto& state : states) {
        SCOPED_TRACE(state.what);
        // From the second state on, the font still remembers the advances measured in the state
        // before, so a setting that failed to forget them shows up as a wrong width.
        state.change();
        const std::vector<s32> ink = inkAdvances(state.face, state.size);
        const auto size = static_cast<s32>(state.size);
        s32 total = 0;
        for (u32 c = 1; c < 256; ++c) {
            // The order of the rules counts: ink comes first, then control characters at 0, then
            // the missing width without spacing, then half the size plus spacing. At size 27 with
            // spacing 3 a space is 13 + 3 = 16. The outline adds nothing to an advance.
            s32 expected = 0;
            if (ink[c] > 0) {
                expected = ink[c] + state.spacing;
            } else if (c < 0x20) {
                expected = 0;
            } else if (state.missingWidth > 0) {
                expected = state.missingWidth;
            } else {
                expected = size / 2 + state.spacing;
            }
            total += expected;
            const std::wstring one(1, static_cast<wchar_t>(c));
            // The first call measures after the change, the repeated one can use the remembered
            // advance, and both must agree.
            EXPECT_EQ(font->getDimension(one.c_str()), core::dimension2di(expected, size)) << c;
            EXPECT_EQ(font->getDimension(one.c_str()), core::dimension2di(expected, size)) << c;
            EXPECT_EQ(font->getAdvanceForChar(c), expected) << c;
        }
        EXPECT_EQ(font->getDimension(all.c_str()), core::dimension2di(total, size));
        EXPECT_EQ(font->getDimensionUtf8(allUtf8.c_str()), core::dimension2di(total, size));
        // Measuring warm still leaves every glyph, and outline, cached.
        for (u32 c = 1; c < 256; ++c) {
            const u32 n = FT_Get_Char_Index(state.face, c);
            // Characters without a glyph have no record to look at.
            if (n == 0 || ink[c] < 0) {
                continue;
            }
            EXPECT_TRUE(font->getGlyphs()[n - 1].isCached) << c;
            EXPECT_EQ(font->getOutlineGlyphs()[n - 1].isCached, state.outlined) << c;
        }
    }
    FT_Done_Face(mono);
}

// Draws one letter into a 64 by 64 texture with the driver feature off and on, and counts the
// draws that result.
TEST_F(GUITrueTypeFontTest, DrawingIntoATextureKeepsItsContentUnlessTheDriverDoes)
{
    const boost::intrusive_ptr<gui::CGUITTFont> font = Font(20);
    const boost::intrusive_ptr<video::ITexture> target =
        driver->getTextureManager()->addTexture("label", 64, 64, video::EPF_A8R8G8B8);
    ASSERT_TRUE(target);
    // Remembered so that the end of the test can show that drawing into the texture put the
    // driver's target back.
    video::IRenderTarget* before = driver->getCurrentRenderTarget();
    const struct {
        const char* what;
        bool driverKeeps;
        size_t draws;
    } cases[] = {
        {"the old content drawn back first", false, 2},
        {"the driver keeps it", true, 1},
    };
    for (const auto& c : cases) {
        driver->clear();
        driver->targetsMade = 0;
        // With the feature off, the texture's old picture is drawn first and the glyph second,
        // making two draws. With it on, the glyph is the single draw.
        driver->setFeature(12, c.driverKeeps);
        font->drawToTexture(L"A", target.get(), core::recti(5, 5, 60, 30), video::SColor(0xFFFFFFFFu));
        ASSERT_EQ(driver->destinations.size(), c.draws) << c.what;
        EXPECT_EQ(driver->targetsMade, 1) << c.what;
        // The first draw covers the whole texture exactly when the old content is being put back;
        // a lone glyph is smaller.
        EXPECT_EQ(driver->destinations[0] == core::recti(0, 0, 64, 64), !c.driverKeeps) << c.what;
    }
    // The render target is gone again, and nothing is drawn without a
    // texture.
    EXPECT_EQ(driver->getCurrentRenderTarget(), before);
    driver->clear();
    font->drawUtf8ToTexture("A", nullptr, core::recti(5, 5, 60, 30), video::SColor(0xFFFFFFFFu));
    EXPECT_TRUE(driver->destinations.empty());
}

}  // namespace
