/*
 * Exercises how the GUI environment finds, shares and drops fonts, TrueType faces, sprite banks
 * and skins, with a null video driver standing in for a real one. The fixture chains a scratch
 * folder, a file system over it, the driver and an environment; its tests write small files, ask
 * for them by name and compare pointers to tell a listed object from a newly made one. Failed
 * requests show up as null results and, for missing bitmap fonts and banks, as messages kept by
 * the recording logger. Bitmap fonts read from files come from one generated image, so the
 * expected sizes follow from its two glyph boxes. One face test and one skin test build their own
 * objects and do without the fixture.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "FileTestFolder.h"
#include "RecordingLogger.h"
#include "tessel/gui/CGUIEnvironment.h"
#include "tessel/gui/CGUIFont.h"
#include "tessel/gui/CGUITTFace.h"
#include "tessel/gui/CGUITTFont.h"
#include "tessel/gui/IGUISkin.h"
#include "tessel/gui/IGUISpriteBank.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/io/IReadFile.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/CTextureManager.h"
#include "zktest/SystemFont.h"

namespace {

using namespace tessel;

// A TrueType face of Debian's fonts-dejavu-core.
constexpr const char* kDejaVuSansFace = "DejaVuSans.ttf";

class GUIFontsTest : public ::testing::Test {
protected:
    // Member order matters here: members are built top to bottom and destroyed in reverse. The
    // logger exists before the environment's constructor can report anything, and the folder
    // outlives the file system that reads through it.
    tesseltest::RecordingLogger log;
    tesseltest::FileTestFolder folder;
    boost::intrusive_ptr<io::IFileSystem> fileSystem{new io::CFileSystem(&folder.fs())};
    boost::intrusive_ptr<video::IVideoDriver> driver{new video::CNullDriver(nullptr)};
    // Built during member initialization, thus before SetUp gives the texture manager a file
    // system. The built-in font must therefore load without one.
    boost::intrusive_ptr<gui::CGUIEnvironment> environment{
        new gui::CGUIEnvironment(fileSystem.get(), driver.get(), nullptr)};

    // Font images are read through the texture manager, as on a device.
    void SetUp() override { driver->getTextureManager()->setFileSystem(fileSystem.get()); }
    // Runs before the members are destroyed, so the texture manager is detached while the file
    // system and its folder still exist.
    void TearDown() override { driver->getTextureManager()->setFileSystem(nullptr); }

    // Counts messages whose whole text equals the given one, since the log began or was last
    // cleared. Hint and level are not compared, so tests check those separately on the last
    // message.
    size_t messagesWith(const std::string& text) const
    {
        size_t count = 0;
        for (const auto& message : log.messages) {
            count += message.text == text ? 1 : 0;
        }
        return count;
    }
};

TEST_F(GUIFontsTest, TwoSizesOfOneFileShareOneFace)
{
    const std::string sans = zktest::SystemFont(kDejaVuSansFace);
    boost::intrusive_ptr<gui::CGUITTFont> small = environment->getTrueTypeFont(sans.c_str(), 12);
    ASSERT_TRUE(small);
    // This must equal the path in sans except for its case, so the test depends on Debian's
    // install folder for the face. Were the face installed elsewhere, the two names would be
    // different keys.
    const std::string upper = "/USR/SHARE/FONTS/TRUETYPE/DEJAVU/DEJAVUSANS.TTF";
    // The names are keys: another case mix finds the same face, but a new
    // font of a size not made yet reads nothing.
    boost::intrusive_ptr<gui::CGUITTFont> large = environment->getTrueTypeFont(upper.c_str(), 16);
    ASSERT_TRUE(large);
    EXPECT_NE(small, large);
    // A font is identified by name and size together: asking for size 12 again yields the same
    // object, while size 16 gave another.
    EXPECT_EQ(environment->getTrueTypeFont(sans.c_str(), 12), small);
    EXPECT_LT(small->getDimension(L"Hello").Width, large->getDimension(L"Hello").Width);

    struct Step {
        const char* what;
        bool result;
    };
    // The order is part of the test, as each call changes what the next one finds. With sizes 12
    // and 16 listed the face stays; dropping 12 leaves one user, so it still stays; dropping 16
    // removes the last user and the face with it. The pointers small and large do not count as
    // use: both are still held here, yet the removals succeed.
    const std::vector<std::pair<Step, std::function<bool()>>> steps = {
        {{"the face while two fonts use it", false}, [&] { return environment->removeTrueTypeFace(sans.c_str()); }},
        {{"the 12 font", true}, [&] { return environment->removeTrueTypeFont(sans.c_str(), 12); }},
        {{"the 12 font again", false}, [&] { return environment->removeTrueTypeFont(sans.c_str(), 12); }},
        {{"the face while the 16 font uses it", false}, [&] { return environment->removeTrueTypeFace(sans.c_str()); }},
        {{"the 16 font, and with it the face", true},
         [&] { return environment->removeTrueTypeFont(sans.c_str(), 16); }},
        {{"the face once gone", false}, [&] { return environment->removeTrueTypeFace(sans.c_str()); }},
    };
    // The lambdas run only now, one by one. A mismatch does not stop the loop, so one wrong step
    // can make later ones fail too; the label tells which came first.
    for (const auto& step : steps) {
        EXPECT_EQ(step.second(), step.first.result) << step.first.what;
    }
    // The fonts hold their face: they still measure.
    EXPECT_GT(large->getDimension(L"Hello").Width, 0);
}

TEST_F(GUIFontsTest, FacesThatCannotBeReadGiveNoFont)
{
    const std::string sans = zktest::SystemFont(kDejaVuSansFace);
    // This file exists but its content is no font, so it covers a failure to parse, whereas
    // missing.ttf covers a failure to open.
    folder.write("broken.ttf", "not a face");
    struct {
        const char* name;
        u32 size;
    } const cases[] = {{"missing.ttf", 12}, {"broken.ttf", 12}, {nullptr, 12}};
    for (const auto& c : cases) {
        EXPECT_EQ(environment->getTrueTypeFont(c.name, c.size), nullptr) << (c.name ? c.name : "null");
        // A failed request must leave no face behind under that name; if it did, this removal
        // would find one and return true.
        EXPECT_FALSE(environment->removeTrueTypeFace(c.name));
    }
    // The file is a good face here, so only the size can be the reason for the null result.
    EXPECT_EQ(environment->getTrueTypeFont(sans.c_str(), 0), nullptr);  // no pixel size
}

TEST_F(GUIFontsTest, SpriteBanksAreAddedOnceAndNeverReadFromFiles)
{
    boost::intrusive_ptr<gui::IGUISpriteBank> bank = environment->addEmptySpriteBank("Icons");
    ASSERT_TRUE(bank);
    EXPECT_TRUE(bank->getSprites().empty());
    // The name differs only in case and so counts as taken. Adding it again gives null, not the
    // existing bank, which has to be fetched with getSpriteBank.
    EXPECT_EQ(environment->addEmptySpriteBank("icons"), nullptr);
    EXPECT_EQ(environment->getSpriteBank("ICONS"), bank);

    const std::string message = "Could not load sprite bank because the file does not exist";
    folder.write("present.bank", "x");
    // The result is null whether or not a file of that name exists; the file only decides if the
    // missing-file message is logged. Here it exists, so the count stays at 0.
    EXPECT_EQ(environment->getSpriteBank("Present.bank"), nullptr);
    EXPECT_EQ(messagesWith(message), 0u);
    EXPECT_EQ(environment->getSpriteBank("Absent.bank"), nullptr);
    // Has to be an ASSERT, since the next lines call back() on the messages, which is undefined on
    // an empty list.
    ASSERT_EQ(messagesWith(message), 1u);
    // The hint keeps the caller's spelling, unlike the one for a missing font, which is
    // lower-cased.
    EXPECT_EQ(log.messages.back().hint, "Absent.bank");
    EXPECT_EQ(log.messages.back().level, ELL_ERROR);
}

TEST(GUITTFaceTest, AFaceLoadsOnceFromAFileOrAName)
{
    const std::string sans = zktest::SystemFont(kDejaVuSansFace);
    tesseltest::RecordingLogger log;
    boost::intrusive_ptr<gui::CGUITTFace> byName(new gui::CGUITTFace());
    EXPECT_FALSE(byName->isValid());
    EXPECT_TRUE(byName->load(sans.c_str()));
    // A second load is refused even for the same path, and the face stays usable: the attach calls
    // below rely on it.
    EXPECT_FALSE(byName->load(sans.c_str()));  // already loaded
    EXPECT_FALSE(boost::intrusive_ptr<gui::CGUITTFace>(new gui::CGUITTFace())->load("/nonexistent/face.ttf"));

    boost::intrusive_ptr<video::IVideoDriver> driver(new video::CNullDriver(nullptr));
    boost::intrusive_ptr<gui::CGUITTFont> font(new gui::CGUITTFont(driver.get()));
    // A new font has no face and is not valid until attach succeeds. The two refused calls below,
    // one without a face and one with size 0, must not keep the later good one from working.
    EXPECT_FALSE(font->isValid());
    EXPECT_FALSE(font->attach(nullptr, 12));
    EXPECT_FALSE(font->attach(byName.get(), 0));
    EXPECT_TRUE(font->attach(byName.get(), 12, 0, video::SColor(0)));
    // The height of a single line equals the pixel size given to attach, 12 here and 16 after the
    // second attach.
    EXPECT_EQ(font->getDimension(L"A").Height, 12);
    EXPECT_TRUE(font->attach(byName.get(), 16));  // starts over at the new size
    EXPECT_EQ(font->getPixelSize(), 16u);
    EXPECT_EQ(font->getDimension(L"A").Height, 16);
    // A face that is not loaded has no glyphs to give.
    EXPECT_FALSE(font->attach(boost::intrusive_ptr<gui::CGUITTFace>(new gui::CGUITTFace()).get(), 12));
}

}  // namespace

namespace {

TEST(GUISkinTest, TheEnvironmentStartsWithAMetallicSkinWhoseFontsFallBackToTheDefault)
{
    // With no file system and no driver there is still a skin, but no built-in font, so the font
    // slots start out empty.
    boost::intrusive_ptr<tessel::gui::CGUIEnvironment> environment(
        new tessel::gui::CGUIEnvironment(nullptr, nullptr, nullptr));
    tessel::gui::IGUISkin* skin = environment->getSkin();
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->getType(), tessel::gui::EGST_WINDOWS_METALLIC);
    // The type serves as an index into the name table. That holds for known types only: the skin
    // made from -1 below keeps -1 as its type, which is no index.
    EXPECT_STREQ(tessel::gui::GUISkinTypeNames[skin->getType()], "windowsMetallic");
    EXPECT_EQ(skin->getFont(tessel::gui::IGUISkin::kDefaultTextFont), nullptr);  // no built-in font yet

    // Slots 0 and 4 get fonts of their own. The others, including the negative one, have none set
    // and must give the font of slot 0; asking for 3 returns defaultFont.
    struct {
        int which;
        bool ownFont;
    } const fonts[] = {{0, true}, {3, false}, {4, true}, {5, false}, {6, false}, {-1, false}};
    // Neither font ever gets a face or a driver. Only their addresses are compared, so they need
    // not be able to draw or measure.
    boost::intrusive_ptr<tessel::gui::CGUITTFont> defaultFont(new tessel::gui::CGUITTFont(nullptr));
    boost::intrusive_ptr<tessel::gui::CGUITTFont> toolTipFont(new tessel::gui::CGUITTFont(nullptr));
    skin->setFont(defaultFont.get(), 0);
    skin->setFont(toolTipFont.get(), 4);
    for (const auto& f : fonts) {
        tessel::gui::IGUIFont* expected = f.which == 4 ? toolTipFont.get() : defaultFont.get();
        EXPECT_EQ(skin->getFont(f.which), expected) << f.which;
        EXPECT_EQ(f.ownFont, f.which == 0 || f.which == 4);
    }

    // Each kind has its own colours; unknown kinds keep their number.
    const boost::intrusive_ptr<tessel::gui::IGUISkin> classic =
        environment->createSkin(tessel::gui::EGST_WINDOWS_CLASSIC);
    const boost::intrusive_ptr<tessel::gui::IGUISkin> burning = environment->createSkin(tessel::gui::EGST_BURNING_SKIN);
    const boost::intrusive_ptr<tessel::gui::IGUISkin> unknown = environment->createSkin(-1);
    EXPECT_NE(classic->getColor(14).color, burning->getColor(14).color);
    EXPECT_EQ(unknown->getType(), -1);
    // An unknown kind is accepted, not refused: it reports its own number but takes its colours
    // from the classic skin.
    EXPECT_EQ(unknown->getColor(3).color, classic->getColor(3).color);
    EXPECT_EQ(skin->getSize(2), 15);  // the window buttons
    EXPECT_EQ(skin->getSize(10), 0);
    EXPECT_EQ(skin->getColor(21).color, 0u);
    EXPECT_EQ(environment->getSkin(), skin);  // created skins are not made current
}

// ---- bitmap fonts ----

// A 24-bit bitmap file, 16 x 16, of two glyph boxes, 6 x 7 and 7 x 7 pixels, marked red
// on their upper-left corners and yellow just past their lower-right
// corners, each with one white pixel inside; the key's yellow is at (1, 0).
std::string twoGlyphBitmap()
{
    constexpr int kWidth = 16;
    constexpr int kHeight = 16;
    constexpr int kRowBytes = kWidth * 3;  // already a multiple of 4
    // Holds the picture top row first, as 0xRRGGBB values, all black at the start. Pixel (10, 3)
    // is element 3 * 16 + 10 = 58.
    std::vector<uint32_t> rgb(kWidth * kHeight, 0);
    auto put = [&rgb](int x, int y, uint32_t colour) { rgb[y * kWidth + x] = colour; };
    put(0, 0, 0xFF0000);
    put(1, 0, 0xFFFF00);
    // The yellow mark lies one pixel outside the box on both axes: from (0, 0) to (6, 7) the box
    // covers columns 0 to 5 and rows 0 to 6. The second runs from (8, 0) to (15, 7), which makes
    // it 7 x 7.
    put(6, 7, 0xFFFF00);
    put(2, 3, 0xFFFFFF);
    put(8, 0, 0xFF0000);
    put(15, 7, 0xFFFF00);
    put(10, 3, 0xFFFFFF);
    std::string out = "BM";
    // The whole file size: a 14-byte file header and a 40-byte info header make 54, plus 48 * 16 =
    // 768 bytes of pixels, 822 in all. The fields must be written in exactly this order and width,
    // because the pixel offset 54 counts on them.
    tesseltest::putLittleEndian(out, 54 + kRowBytes * kHeight, 4);
    tesseltest::putLittleEndian(out, 0, 4);
    tesseltest::putLittleEndian(out, 54, 4);
    tesseltest::putLittleEndian(out, 40, 4);
    tesseltest::putLittleEndian(out, kWidth, 4);
    tesseltest::putLittleEndian(out, kHeight, 4);
    tesseltest::putLittleEndian(out, 1, 2);
    tesseltest::putLittleEndian(out, 24, 2);
    tesseltest::putLittleEndian(out, 0, 4);
    tesseltest::putLittleEndian(out, kRowBytes * kHeight, 4);
    for (int i = 0; i < 4; ++i) {
        tesseltest::putLittleEndian(out, 0, 4);
    }
    // A positive height in a BMP header means that rows are stored bottom-up, so row 15 goes first
    // and row 0 last.
    for (int y = kHeight - 1; y >= 0; --y) {
        for (int x = 0; x < kWidth; ++x) {
            tesseltest::putLittleEndian(out, rgb[y * kWidth + x], 3);  // blue, green, red
        }
    }
    return out;
}

TEST_F(GUIFontsTest, TheBuiltInFontIsListedFirstAndIsTheSkinsDefault)
{
    const boost::intrusive_ptr<gui::IGUIFont> builtIn = environment->getBuiltInFont();
    ASSERT_TRUE(builtIn);
    // A plain pointer into the object that builtIn keeps alive; the cast gives access to the glyph
    // areas and the sprite bank.
    const auto* font = dynamic_cast<const gui::CGUIFont*>(builtIn.get());
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->getType(), gui::EGFT_BITMAP);
    const boost::intrusive_ptr<gui::IGUISpriteBank> bank = font->getSpriteBank();
    ASSERT_TRUE(bank);
    EXPECT_EQ(environment->getSpriteBank("#DefaultFont"), bank);
    // Characters 32 to 278, each in a box of 6 x 10 but the last; the skin's
    // icons are sprites 225 to 246.
    ASSERT_EQ(font->getGlyphAreas().size(), 247u);
    ASSERT_EQ(bank->getSprites().size(), 247u);
    // Area and sprite numbers both equal the character code minus 32, so 'A' (65) has index 33.
    // The range 32 to 278 gives the 247 entries counted above.
    for (wchar_t c = 32; c <= 278; ++c) {
        EXPECT_EQ(font->getAreaIndexForChar(c), c - 32) << static_cast<int>(c);
        EXPECT_EQ(font->getSpriteIndexForChar(&c), static_cast<u32>(c - 32)) << static_cast<int>(c);
    }
    // One past the last character: codes without a glyph share the area of the space, index 0.
    EXPECT_EQ(font->getAreaIndexForChar(279), font->getAreaIndexForChar(L' '));
    EXPECT_EQ(bank->getPositions()['A' - ' '], core::recti(75, 10, 81, 20));
    EXPECT_EQ(bank->getPositions()[233], core::recti(45, 110, 51, 120));  // the check mark
    EXPECT_EQ(bank->getPositions()[246], core::recti(0, 120, 6, 127));    // the folder
    ASSERT_EQ(bank->getTextureCount(), 1u);
    EXPECT_TRUE(bank->getTexture(0));
    EXPECT_EQ(environment->getSkin()->getSpriteBank(), bank.get());
    EXPECT_EQ(environment->getSkin()->getFont(gui::IGUISkin::kDefaultFont), builtIn.get());
    EXPECT_EQ(environment->getSkin()->getFont(gui::IGUISkin::kDefaultTextFont), builtIn.get());

    const struct {
        const wchar_t* text;
        core::dimension2di size;
    } sizes[] = {
        {L"", {0, 10}}, {L"RAM: ", {30, 10}}, {L"FPS: \nRAM: ", {30, 20}}, {L"\u00e9", {6, 10}},  // drawn as '?'
    };
    for (const auto& c : sizes) {
        EXPECT_EQ(builtIn->getDimension(c.text), c.size) << static_cast<int>(c.text[0]);
    }
    EXPECT_EQ(messagesWith("Error: Could not load built-in Font. Did you compile without the BMP loader?"), 0u);
    // Files of lower-cased names sort after it.
    folder.write("glyphs.bmp", twoGlyphBitmap());
    ASSERT_TRUE(environment->getFont("glyphs.bmp"));
    EXPECT_EQ(environment->getBuiltInFont(), builtIn);
}

TEST_F(GUIFontsTest, WithoutTheBMPLoaderThereIsNoBuiltInFont)
{
    // A driver whose texture manager reads no image at all.
    struct BareDriver : video::CNullDriver {
        // The member bare is already built when this body runs, so its address can be handed to
        // the base class.
        BareDriver() : CNullDriver(nullptr) { setTextureManager(&bare); }
        // The body runs before bare is destroyed and the base destructor after it, so the base
        // must let go of the pointer here or it would be left dangling.
        ~BareDriver() override { setTextureManager(nullptr); }
        video::CTextureManager bare{this};
    };
    boost::intrusive_ptr<BareDriver> bareDriver(new BareDriver);
    // The fixture's own environment was built under the same logger; clearing makes the count
    // below cover the second environment alone.
    log.messages.clear();
    boost::intrusive_ptr<gui::CGUIEnvironment> bareEnvironment(
        new gui::CGUIEnvironment(fileSystem.get(), bareDriver.get(), nullptr));
    EXPECT_EQ(messagesWith("Error: Could not load built-in Font. Did you compile without the BMP loader?"), 1u);
    EXPECT_EQ(bareEnvironment->getBuiltInFont(), nullptr);
    ASSERT_NE(bareEnvironment->getSkin(), nullptr);
    EXPECT_EQ(bareEnvironment->getSkin()->getFont(gui::IGUISkin::kDefaultFont), nullptr);
}

TEST_F(GUIFontsTest, FontsAreLoadedOncePerLowerCasedName)
{
    folder.write("Glyphs.bmp", twoGlyphBitmap());
    const boost::intrusive_ptr<gui::IGUIFont> font = environment->getFont("Glyphs.bmp");
    ASSERT_TRUE(font);
    // The boxes are assigned from the space onwards: ' ' is 6 wide and '!' 7, so 13 in all, with a
    // height of 7.
    EXPECT_EQ(font->getDimension(L" !"), core::dimension2di(13, 7));
    EXPECT_EQ(environment->getSpriteBank("glyphs.bmp"), dynamic_cast<gui::CGUIFont&>(*font).getSpriteBank());
    // Listed under the key: another case mix reads nothing, not even a file
    // that is gone.
    std::remove((folder / "Glyphs.bmp").c_str());
    EXPECT_EQ(environment->getFont("GLYPHS.BMP"), font);
    EXPECT_EQ(environment->getFont("glyphs.bmp"), font);

    const std::string missing = "Could not load font because the file does not exist";
    EXPECT_EQ(environment->getFont("Absent.bmp"), nullptr);
    ASSERT_EQ(messagesWith(missing), 1u);
    // Fonts report the lower-cased key, not the name as it was asked for.
    EXPECT_EQ(log.messages.back().hint, "absent.bmp");
    EXPECT_EQ(log.messages.back().level, ELL_ERROR);

    // From a read file: keyed by its name as it is.
    folder.write("Read.bmp", twoGlyphBitmap());
    const boost::intrusive_ptr<io::IReadFile> file = fileSystem->createAndOpenFile("Read.bmp");
    ASSERT_TRUE(file);
    const boost::intrusive_ptr<gui::IGUIFont> fromFile = environment->getFont(file.get());
    ASSERT_TRUE(fromFile);
    // The same pointer shows that the second request was answered from the list under the file's
    // name, with no second font made from the open file.
    EXPECT_EQ(environment->getFont(file.get()), fromFile);
    // The cast picks the overload for read files, as a bare nullptr would also fit the one taking
    // a name.
    EXPECT_EQ(environment->getFont(static_cast<io::IReadFile*>(nullptr)), nullptr);
}

TEST_F(GUIFontsTest, FilesThatAreNoFontGiveNullAndAreNotListed)
{
    const struct {
        const char* what;
        const char* name;
        // Null stands for the generated bitmap with its marks blackened, which is built in the
        // loop.
        const char* bytes;
    } files[] = {
        {"a description of another type", "vector.xml", "<?xml version=\"1.0\"?><font type=\"vector\"/>"},
        {"a description without a font element", "empty.xml", "<?xml version=\"1.0\"?><fonts/>"},
        {"a bitmap description naming no image", "noimage.xml",
         "<?xml version=\"1.0\"?><font type=\"bitmap\"><Texture filename=\"absent.bmp\"/></font>"},
        {"an image without glyph marks", "plain.bmp", nullptr},
    };
    for (const auto& f : files) {
        std::string bytes = f.bytes != nullptr ? f.bytes : twoGlyphBitmap();
        if (f.bytes == nullptr) {
            // The red of the upper-left marks and the key's yellow in the
            // top row, which is stored last: all three key colours black.
            bytes[54 + 15 * 48 + 2] = 0;
            // The top row starts at 54 + 15 * 48 = 774, with each pixel stored as blue, green,
            // red. Offsets 4 and 5 are the green and red of pixel 1, and 8 * 3 + 2 is the red of
            // pixel 8; the blue bytes were 0 already.
            bytes[54 + 15 * 48 + 3 + 1] = 0;
            bytes[54 + 15 * 48 + 3 + 2] = 0;
            bytes[54 + 15 * 48 + 8 * 3 + 2] = 0;
        }
        folder.write(f.name, bytes);
        EXPECT_EQ(environment->getFont(f.name), nullptr) << f.what;
    }
    // All of these files exist, so a failure to make a font from one must not be reported as a
    // missing file.
    EXPECT_EQ(messagesWith("Could not load font because the file does not exist"), 0u);
    // Nothing was listed, but each failed font's sprite bank stays
    // registered under its name: a later font of that name gets no bank and
    // fails as well, while another name loads.
    folder.write("vector.xml", twoGlyphBitmap());
    EXPECT_FALSE(environment->getFont("vector.xml"));
    folder.write("raster.xml", twoGlyphBitmap());
    // This bitmap loads despite its .xml name, so the extension cannot be what made vector.xml
    // fail just above.
    EXPECT_TRUE(environment->getFont("raster.xml"));
}

TEST_F(GUIFontsTest, ADescriptionLoadsFromItsOwnFolder)
{
    folder.makeDir("fonts");
    folder.write("fonts/glyphs.bmp", twoGlyphBitmap());
    // The image is named without a folder, so it must be found beside the description. The
    // rectangle for '!' gives left, top, right and bottom: 15 - 8 = 7 wide and 7 high.
    const char* description =
        "<?xml version=\"1.0\"?><font type=\"bitmap\"><Texture index=\"0\" filename=\"glyphs.bmp\"/>"
        "<c c=\"!\" r=\"8,0,15,7\"/></font>";
    folder.write("fonts/good.xml", description);
    // No x.bmp is written anywhere, so this load fails midway and shows that the working directory
    // is restored on failure as well.
    folder.write("fonts/bad.xml", "<?xml version=\"1.0\"?><font type=\"bitmap\"><Texture filename=\"x.bmp\"/></font>");
    folder.write("glyphs.bmp", twoGlyphBitmap());
    folder.write("top.xml", description);
    // Whatever it was before, the working directory is the description's
    // folder while it loads, and comes back afterwards.
    ASSERT_TRUE(fileSystem->changeWorkingDirectoryTo("elsewhere"));
    const std::string before = fileSystem->getWorkingDirectory();

    const struct {
        const char* name;
        bool loads;
    } cases[] = {{"fonts/good.xml", true}, {"fonts/bad.xml", false}, {"top.xml", true}};
    for (const auto& c : cases) {
        const boost::intrusive_ptr<gui::IGUIFont> font = environment->getFont(c.name);
        EXPECT_EQ(static_cast<bool>(font), c.loads) << c.name;
        EXPECT_EQ(fileSystem->getWorkingDirectory(), before) << c.name;
        if (font) {
            EXPECT_EQ(font->getDimension(L"!"), core::dimension2di(7, 7));
            // The bank is registered under the name passed to getFont, folder included, not under
            // the name of the image.
            EXPECT_EQ(environment->getSpriteBank(c.name), dynamic_cast<gui::CGUIFont&>(*font).getSpriteBank());
        }
    }
    fileSystem->changeWorkingDirectoryTo("");
}

}  // namespace
