/*
 * Tests bitmap fonts loaded from corner-marked images and from XML descriptions. Before a test
 * runs, the fixture has two outside programs write images and descriptions into a test folder and
 * points the texture manager at it. The tests then load a font through the GUI environment, follow
 * characters from area to sprite to rectangle, and measure or draw text. Drawing ends in a null
 * driver that keeps the rectangles and colours it is handed, and refusals are read back from the
 * recorded log. A font's name must be new within its environment, since the name also claims a
 * sprite bank.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "FileTestFolder.h"
#include "RecordingLogger.h"
#include "tessel/gui/CGUIEnvironment.h"
#include "tessel/gui/CGUIFont.h"
#include "tessel/gui/IGUISpriteBank.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/io/CMemoryReadFile.h"
#include "tessel/io/IXMLReader.h"
#include "tessel/video/C2DDrawer.h"
#include "tessel/video/CImage.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/E_PIXEL_FORMAT.h"
#include "tessel/video/ITexture.h"
#include "zktest/RunProgram.h"
#include "zktest/tessel/SharedStringHeapScope.h"

namespace {

using namespace tessel;

// The log is searched for these texts by whole comparison, so they must match the font code's
// wording to the letter. The adjacent literals join into one string without a line break.
constexpr const char* kFontNoCornersMessage =
    "Either no upper or lower corner pixels in the font file. If this font was made using the newly font tool, "
    "please load the XML file instead. If not, the font may be corrupted.";
constexpr const char* kFontUnevenMessage =
    "The amount of upper corner pixels and the lower corner pixels is not equal, font file may be corrupted.";
constexpr const char* kFontUnsupportedMessage = "CGUIFont::loadTexture : unsupported image type";
constexpr const char* kFontMissingTexturesMessage = "Unable to load all textures in the font, aborting";

// Writes down the rectangles the 2D drawer hands it.
class BitmapFontRecordingDriver : public video::CNullDriver {
public:
    BitmapFontRecordingDriver() : CNullDriver(nullptr) {}
    // Nothing is passed on to the base class, so a draw leaves no trace but these records. Of the
    // corner colours only the first is kept, and a null colour array is noted as 0. The clip
    // rectangle is not recorded: a test of clipping can only see whether the call came at all.
    void draw2DImageImpl(const core::recti& destination, const core::recti& source, const video::SColor* colors,
                         const core::recti*) override
    {
        destinations.push_back(destination);
        sources.push_back(source);
        firstColors.push_back(colors != nullptr ? colors[0].color : 0u);
    }
    void clear()
    {
        destinations.clear();
        sources.clear();
        firstColors.clear();
    }
    // The three lists grow by one entry per call and are emptied together, so the same index in
    // each speaks of the same draw.
    std::vector<core::recti> destinations;
    std::vector<core::recti> sources;
    std::vector<u32> firstColors;
};

// The fixtures guifont writes (three.bmp, 32 x 32: characters 32 to 34 in
// boxes 4, 5 and 7 pixels wide, 10 high, at x 0, 6 and 13), and their PNG and
// 16-bit TGA copies through imgtool.
class GUIBitmapFontTest : public ::testing::Test {
protected:
    // The order matters: guifont writes the BMP files that imgtool then reads, and the log is
    // emptied last so that message counts in a test start from nothing.
    void SetUp() override
    {
        Run(std::string(GUIFONT_PROGRAM) + " --fixtures '" + folder.path() + "'");
        Run(std::string(IMGTOOL_PROGRAM) + " convert '" + (folder / "three.bmp") + "' '" + (folder / "three.png") +
            "'");
        // imgtool takes the pixel format as the enumerator's number. With 5 bits a colour channel,
        // the corner marks must still be told apart in this copy.
        Run(std::string(IMGTOOL_PROGRAM) + " convert '" + (folder / "three.bmp") + "' '" + (folder / "three.tga") +
            "' --format " + std::to_string(video::EPF_R5G5B5A1));
        // Both pages become A1R5G5B5, the layout in which the colour key check looks for the alpha
        // bit.
        for (const char* page : {"page", "keyed-page"}) {
            Run(std::string(IMGTOOL_PROGRAM) + " convert '" + (folder / (std::string(page) + ".bmp")) + "' '" +
                (folder / (std::string(page) + ".tga")) + "' --format " + std::to_string(video::EPF_A1R5G5B5));
        }
        driver->getTextureManager()->setFileSystem(fileSystem.get());
        log.messages.clear();
    }
    // SetUp gave the manager a plain pointer. It is taken back here because members are destroyed
    // only after TearDown, so the driver, the file system and the folder are all still alive.
    void TearDown() override { driver->getTextureManager()->setFileSystem(nullptr); }

    // ASSERT_EQ returns from the function it stands in, which therefore has to return void. The
    // failure text carries the command and its output, since an exit code alone would not tell
    // which conversion went wrong.
    static void Run(const std::string& command)
    {
        const zktest::CommandOutcome outcome = zktest::RunCommand(command);
        ASSERT_EQ(outcome.exitCode, 0) << command << "\n" << outcome.output;
    }

    // Only a message equal to the text as a whole counts; one that merely contains it does not.
    size_t messagesWith(const char* text) const
    {
        size_t count = 0;
        for (const auto& message : log.messages) {
            count += message.text == text ? 1 : 0;
        }
        return count;
    }

    // The one argument serves both as the font's name and as the file to load. A failed load is
    // only noted, not fatal, so the caller still gets a font and has to check its glyph count
    // before indexing.
    boost::intrusive_ptr<gui::CGUIFont> LoadedFont(const char* name)
    {
        boost::intrusive_ptr<gui::CGUIFont> font(new gui::CGUIFont(environment.get(), name));
        EXPECT_TRUE(font->load(name)) << name;
        return font;
    }

    // The size is passed beside the pointer, so the zero bytes in a UTF-16 description do not end
    // it early. The result is returned instead of checked, because some tests expect a refusal.
    bool LoadXml(gui::CGUIFont& font, const std::string& text)
    {
        boost::intrusive_ptr<io::IReadFile> file(
            new io::CMemoryReadFile(text.data(), static_cast<s32>(text.size()), "memory.xml", false));
        const boost::intrusive_ptr<io::IXMLReader> xml = io::createXMLReader(file);
        return font.loadXml(xml.get());
    }

    // Members are built from top to bottom and destroyed in reverse, and the later ones use the
    // earlier: the file system needs the folder, the drawer the driver, the environment both file
    // system and driver. Reordering them would hand out pointers to members not yet built.
    zktest::tessel::SharedStringHeapScope heap;
    tesseltest::RecordingLogger log;
    tesseltest::FileTestFolder folder;
    boost::intrusive_ptr<io::IFileSystem> fileSystem{new io::CFileSystem(&folder.fs())};
    boost::intrusive_ptr<BitmapFontRecordingDriver> driver{new BitmapFontRecordingDriver()};
    boost::intrusive_ptr<video::C2DDrawer> drawer{new video::C2DDrawer(driver.get())};
    boost::intrusive_ptr<gui::CGUIEnvironment> environment{
        new gui::CGUIEnvironment(fileSystem.get(), driver.get(), nullptr)};
};

// The three files hold the same picture, so one set of numbers has to fit them all, whatever the
// pixel format.
TEST_F(GUIBitmapFontTest, CornerMarkerImagesGiveOneGlyphPerBoxInEveryFormat)
{
    for (const char* name : {"three.bmp", "three.png", "three.tga"}) {
        SCOPED_TRACE(name);
        const boost::intrusive_ptr<gui::CGUIFont> font = LoadedFont(name);
        ASSERT_EQ(font->getGlyphAreas().size(), 3u);
        const s32 widths[] = {4, 5, 7};
        // Areas are numbered from the space on: the quote is character 34, so its area is 34 - 32
        // = 2 and its width widths[2] = 7. The fatal check on the index guards the array reads
        // after it.
        for (wchar_t c = L' '; c <= L'"'; ++c) {
            const s32 area = font->getAreaIndexForChar(c);
            ASSERT_EQ(area, c - L' ');
            EXPECT_EQ(font->getGlyphAreas()[area].width, widths[area]);
            EXPECT_EQ(font->getSpriteIndexForChar(&c), static_cast<u32>(area));
        }
        EXPECT_EQ(font->getMaxHeight(), 10);
        // Without kerning the width is the plain sum 4 + 5 + 7 = 16.
        EXPECT_EQ(font->getDimension(L" !\""), core::dimension2di(16, 10));
        const boost::intrusive_ptr<gui::IGUISpriteBank> bank = font->getSpriteBank();
        ASSERT_EQ(bank->getTextureCount(), 1u);
        EXPECT_TRUE(bank->getTexture(0));
        // Right and lower edges are exclusive: the third box starts at x 13 and is 7 wide, so it
        // ends at 20.
        EXPECT_EQ(bank->getPositions()[2], core::recti(13, 0, 20, 10));
        ASSERT_EQ(bank->getSprites().size(), 3u);
        // A glyph's sprite is a single still frame, whose rectNumber is the index into
        // getPositions().
        EXPECT_EQ(bank->getSprites()[1].Frames.size(), 1u);
        EXPECT_EQ(bank->getSprites()[1].frameTime, 0u);
        EXPECT_EQ(bank->getSprites()[1].Frames[0].rectNumber, 1u);
        // Characters without a box fall back to the space.
        EXPECT_EQ(font->getAreaIndexForChar(L'A'), 0);
        EXPECT_EQ(messagesWith(kFontNoCornersMessage) + messagesWith(kFontUnevenMessage), 0u);
    }
}

// loadTexture is given the image directly, because the scan changes the pixels of the image it
// reads and the test wants to look at them afterwards.
TEST_F(GUIBitmapFontTest, TheScanClearsMarksAndBackgroundAndKeepsTheRest)
{
    const boost::intrusive_ptr<video::CImage> image = driver->getTextureManager()->createImageFromFile("three.bmp");
    ASSERT_TRUE(image);
    ASSERT_EQ(image->getPixelFormat(), video::EPF_B8G8R8A8);
    boost::intrusive_ptr<gui::CGUIFont> font(new gui::CGUIFont(environment.get(), "scanned"));
    ASSERT_TRUE(font->loadTexture(image.get(), "scanned"));
    // Rows are found by the pitch, which may be larger than width times 4. The fixed 4 bytes a
    // pixel hold only because the format was asserted above, and memcpy avoids reading through a
    // misaligned pointer.
    auto word = [&image](u32 x, u32 y) {
        u32 w = 0;
        std::memcpy(&w, image->getData() + y * image->getPitch() + x * 4, 4);
        return w;
    };
    // Lower-right marks stand one pixel outside their box: the second box starts at x 6, is 5 wide
    // and 10 high, so its mark is at (11, 10). An upper-left mark is the box's own first pixel, as
    // at (13, 0).
    const struct {
        const char* what;
        u32 x, y;
        bool cleared;
    } pixels[] = {
        {"key: upper-left", 0, 0, true},      {"key: lower-right", 1, 0, true},    {"background", 3, 3, true},
        {"a lower-right mark", 11, 10, true}, {"an upper-left mark", 13, 0, true}, {"ink", 7, 4, false},
        {"the grey pixel", 15, 5, false},
    };
    for (const auto& p : pixels) {
        // Cleared means the whole 32-bit word is zero, alpha included. Comparing two truth values
        // makes the test fail both for a mark left standing and for ink wiped out.
        EXPECT_EQ(word(p.x, p.y) == 0, p.cleared) << p.what;
    }
    // The texture of that name is the font's.
    EXPECT_EQ(font->getSpriteBank()->getTexture(0), driver->getTextureManager()->findTexture("scanned"));
}

// A logged error and a failed load are separate things: the image with one upper-left mark too
// many is reported and still loads, while the other cases are reported and refused.
TEST_F(GUIBitmapFontTest, FaultyImagesAreReported)
{
    auto memoryImage = [](u32 format, u32 width, u32 height) {
        boost::intrusive_ptr<video::CImage> image(new video::CImage(format, core::dimension2du(width, height)));
        // The image with no rows is among the cases, so a missing buffer has to be allowed for;
        // memset must not be given a null pointer.
        if (image->getData() != nullptr) {
            std::memset(image->getData(), 0, image->getDataSize());
        }
        return image;
    };
    const struct {
        const char* what;
        const char* file;  // else the image below
        boost::intrusive_ptr<video::CImage> image;
        bool loads;
        const char* message;
    } cases[] = {
        {"a lower-right mark with no box open", "lower-right-first.bmp", nullptr, false, kFontNoCornersMessage},
        {"one upper-left mark too many", "uneven.bmp", nullptr, true, kFontUnevenMessage},
        {"a grey image", nullptr, memoryImage(video::EPF_L8, 8, 8), false, kFontUnsupportedMessage},
        {"an image two pixels wide", nullptr, memoryImage(video::EPF_A8R8G8B8, 2, 8), false, kFontNoCornersMessage},
        {"an image without rows", nullptr, memoryImage(video::EPF_A8R8G8B8, 8, 0), false, kFontNoCornersMessage},
    };
    int n = 0;
    for (const auto& c : cases) {
        log.messages.clear();
        // Each case gets a name of its own, font0 to font4. With a shared name the later fonts
        // would have no sprite bank, as the end of this test shows.
        const std::string name = "font" + std::to_string(n++);
        boost::intrusive_ptr<gui::CGUIFont> font(new gui::CGUIFont(environment.get(), name.c_str()));
        // Named files take the whole way through load, the images made in memory go straight to
        // the scan.
        const bool loaded = c.file != nullptr ? font->load(c.file) : font->loadTexture(c.image.get(), name.c_str());
        EXPECT_EQ(loaded, c.loads) << c.what;
        EXPECT_EQ(messagesWith(c.message), 1u) << c.what;
        for (const auto& message : log.messages) {
            EXPECT_EQ(message.level, ELL_ERROR) << c.what;
        }
        // A refused image must leave no texture behind in the bank.
        if (!c.loads) {
            EXPECT_EQ(font->getSpriteBank()->getTextureCount(), 0u) << c.what;
        }
    }
    // The uneven image still made its three glyphs.
    // A second font of a name whose bank exists has no bank and cannot load.
    boost::intrusive_ptr<gui::CGUIFont> first(new gui::CGUIFont(environment.get(), "twice"));
    boost::intrusive_ptr<gui::CGUIFont> second(new gui::CGUIFont(environment.get(), "twice"));
    EXPECT_TRUE(first->load("three.bmp"));
    EXPECT_FALSE(second->getSpriteBank());
    EXPECT_FALSE(second->load("three.bmp"));
    // A font that never loaded has no line height either: it measures 0 by 0, whereas a loaded one
    // gives even an empty text its 10 rows.
    EXPECT_EQ(second->getDimension(L"!"), core::dimension2di(0, 0));
}

TEST_F(GUIBitmapFontTest, DescriptionsNameTheirPagesAndRectangles)
{
    const boost::intrusive_ptr<gui::IGUIFont> loaded = environment->getFont("pages.xml");
    ASSERT_TRUE(loaded);
    // The areas are not reached through IGUIFont. The cast to a reference throws if the
    // environment made another kind of font, which fails the test at once.
    auto& font = dynamic_cast<gui::CGUIFont&>(*loaded);
    const boost::intrusive_ptr<gui::IGUISpriteBank> bank = font.getSpriteBank();
    // The page sits in slot 2, and the count is one past the highest slot, so the unused slots 0
    // and 1 are counted but hold null.
    ASSERT_EQ(bank->getTextureCount(), 3u);
    EXPECT_FALSE(bank->getTexture(0));
    EXPECT_FALSE(bank->getTexture(1));
    ASSERT_TRUE(bank->getTexture(2));

    // Rectangles are given as left, top, right, bottom. A number that cannot be read counts as 0,
    // which leaves 'C' with the right edge 0 and a width of 0 - 18 = -18.
    const struct {
        wchar_t c;
        core::recti rectangle;
        s32 startOffset, endOffset;
    } glyphs[] = {
        {L' ', {0, 0, 6, 10}, 0, 0},
        {L'A', {6, 0, 12, 10}, 1, 2},  // blanks, tabs and commas in runs
        {L'B', {12, 0, 18, 10}, 0, 0},
        {L'C', {18, 0, 0, 0}, 0, 0},  // a minus sign ends the reading
    };
    for (const auto& g : glyphs) {
        const s32 area = font.getAreaIndexForChar(g.c);
        ASSERT_GE(area, 0) << static_cast<char>(g.c);
        // The chain from character to picture: the area names a sprite, the sprite's only frame
        // names a texture slot and an entry in the bank's positions.
        const gui::CGUIFont::SGlyphArea& a = font.getGlyphAreas()[area];
        const gui::SGUISprite& sprite = bank->getSprites()[a.spriteIndex];
        ASSERT_EQ(sprite.Frames.size(), 1u);
        EXPECT_EQ(sprite.Frames[0].textureNumber, 2u) << static_cast<char>(g.c);
        EXPECT_EQ(bank->getPositions()[sprite.Frames[0].rectNumber], g.rectangle) << static_cast<char>(g.c);
        EXPECT_EQ(a.startOffset, g.startOffset) << static_cast<char>(g.c);
        EXPECT_EQ(a.endOffset, g.endOffset) << static_cast<char>(g.c);
        EXPECT_EQ(a.width, g.rectangle.LowerRightCorner.X - g.rectangle.UpperLeftCorner.X);
    }
    // Other elements are skipped: 'D' falls back to the space.
    EXPECT_EQ(font.getAreaIndexForChar(L'D'), font.getAreaIndexForChar(L' '));
    EXPECT_EQ(font.getMaxHeight(), 10);
    // Both offsets count towards the width: 1 + 6 + 2 = 9.
    EXPECT_EQ(font.getDimension(L"A"), core::dimension2di(9, 10));

    // "False" is not "false": only the second page gets a colour key, whose
    // texels of the corner's colour turn clear.
    ASSERT_TRUE(environment->getFont("colour-key.xml"));
    const boost::intrusive_ptr<video::ITexture> plain = bank->getTexture(2);
    // The manager knows the page by its resolved path, so the bare file name has to be resolved
    // before the search.
    const boost::intrusive_ptr<video::ITexture> keyed =
        driver->getTextureManager()->findTexture(driver->getTextureManager()->resolvePath("keyed-page.tga").c_str());
    ASSERT_TRUE(keyed);
    for (const auto& [texture, opaque] : {std::pair{plain, true}, std::pair{keyed, false}}) {
        ASSERT_EQ(texture->getPixelFormat(), video::EPF_A1R5G5B5);
        const auto* texels = static_cast<const u8*>(texture->lock(1, 0, 0));
        ASSERT_NE(texels, nullptr);
        // A texel has 16 bits stored low byte first, so the alpha bit, bit 15, is the top bit of
        // the second byte. Only the first texel is read, the corner whose colour is the key.
        const bool alpha = (texels[1] & 0x80) != 0;
        texture->unlock();
        EXPECT_EQ(alpha, opaque) << texture->getName();
    }
}

// One page that cannot be had refuses the whole description, and the bank keeps no textures from
// the attempt.
TEST_F(GUIBitmapFontTest, DescriptionsThatCannotBeLoadedWhole)
{
    EXPECT_FALSE(environment->getFont("missing-page.xml"));
    EXPECT_GE(messagesWith(kFontMissingTexturesMessage), 1u);

    // Slots run from 0 to 255. The huge value is the largest s32, for which a slot count of index
    // + 1 would overflow.
    const struct {
        const char* what;
        const char* index;
    } indexes[] = {{"negative", "-1"}, {"huge", "2147483647"}, {"just past the slots", "256"}};
    int n = 0;
    for (const auto& c : indexes) {
        log.messages.clear();
        const std::string name = "index" + std::to_string(n++);
        boost::intrusive_ptr<gui::CGUIFont> font(new gui::CGUIFont(environment.get(), name.c_str()));
        EXPECT_FALSE(LoadXml(*font, std::string("<font type=\"bitmap\"><Texture index=\"") + c.index +
                                        "\" filename=\"page.bmp\" hasAlpha=\"true\"/></font>"))
            << c.what;
        EXPECT_EQ(messagesWith(kFontMissingTexturesMessage), 1u) << c.what;
        EXPECT_EQ(font->getSpriteBank()->getTextureCount(), 0u) << c.what;
    }
    // The last slot there is loads.
    boost::intrusive_ptr<gui::CGUIFont> font(new gui::CGUIFont(environment.get(), "slot255"));
    // A description without any characters still loads, and filling slot 255 makes the count 255 +
    // 1 = 256.
    EXPECT_TRUE(LoadXml(*font, "<font><Texture index=\"255\" filename=\"page.bmp\"/></font>"));
    EXPECT_EQ(font->getSpriteBank()->getTextureCount(), 256u);
}

// The areas of the characters below 256 are looked up in a table beside the
// character map: every code point answers as the map and the fallback do,
// also when a second description adds the space the first lacked. (The
// descriptions are UTF-16, which their byte-order mark says.)
TEST_F(GUIBitmapFontTest, EveryCharacterFindsItsAreaOrTheFallbackAcrossLoads)
{
    // Writes the mark FF FE and then each unit with its low byte first: 0x3A9 becomes A9 03, and
    // 'A' becomes 41 00.
    auto utf16 = [](const std::u16string& text) {
        std::string bytes = "\xFF\xFE";
        for (const char16_t c : text) {
            bytes += static_cast<char>(c & 0xFF);
            bytes += static_cast<char>(c >> 8);
        }
        return bytes;
    };
    // One font takes both descriptions, so areas pile up: the first load makes 0 to 2, the second
    // 3 and 4. 'A' moves from area 0 to 4, while the characters that only the first load named
    // keep theirs.
    boost::intrusive_ptr<gui::CGUIFont> font(new gui::CGUIFont(environment.get(), "two-loads"));
    const struct {
        const char* what;
        std::u16string description;
        std::map<u32, s32> areas;
        s32 fallback;
    } loads[] = {
        {"no space: no fallback",
         u"<font><c c=\"A\" r=\"0,0,4,10\"/><c c=\"\u03A9\" r=\"4,0,9,10\"/><c c=\"\u00E9\" "
         u"r=\"9,0,12,10\"/></font>",
         {{'A', 0}, {0x3A9, 1}, {0xE9, 2}},
         -1},
        {"a space added: the fallback",
         u"<font><c c=\" \" r=\"12,0,16,10\"/><c c=\"A\" r=\"16,0,20,10\"/></font>",
         {{'A', 4}, {0x3A9, 1}, {0xE9, 2}, {' ', 3}},
         3},
    };
    for (const auto& load : loads) {
        SCOPED_TRACE(load.what);
        ASSERT_TRUE(LoadXml(*font, utf16(load.description)));
        // The range covers the 256 characters of the table and goes far enough beyond to reach
        // 0x3A9, which only the map can answer.
        for (u32 c = 0; c < 0x400; ++c) {
            const auto found = load.areas.find(c);
            EXPECT_EQ(font->getAreaIndexForChar(static_cast<wchar_t>(c)),
                      found != load.areas.end() ? found->second : load.fallback)
                << c;
        }
    }
    // Both glyphs are 4 wide, from 16 to 20 and from 12 to 16, so three of them make 12.
    EXPECT_EQ(font->getDimension(L"A A"), core::dimension2di(12, 10));
}

TEST_F(GUIBitmapFontTest, MeasuringLinesAndPositions)
{
    const boost::intrusive_ptr<gui::CGUIFont> font = LoadedFont("three.bmp");
    // ' ' 4, '!' 5, '"' 7 pixels wide, 10 high.
    const struct {
        // The width is that of the widest line and the height is 10 for each line. Two exclamation
        // marks over two quotes give max(10, 14) = 14 by 20. A break at the end opens one more,
        // empty line, so two breaks alone make three lines.
        const wchar_t* text;
        core::dimension2di size;
    } sizes[] = {
        {L"", {0, 10}},    {L"!!\r\n\"\"", {14, 20}}, {L"!!\r\"", {10, 20}},
        {L"!\n", {5, 20}}, {L"\n\n", {0, 30}},        {L"\x263A", {4, 10}},  // no glyph: the space's
    };
    for (const auto& c : sizes) {
        EXPECT_EQ(font->getDimension(c.text), c.size) << c.size.Width << "x" << c.size.Height;
    }
    font->setKerningWidth(2);
    font->setKerningHeight(7);
    EXPECT_EQ(font->getDimension(L"!!"), core::dimension2di(14, 10));
    EXPECT_EQ(font->getKerningHeight(), 7);
    const wchar_t bang = L'!';
    const wchar_t quote = L'"';
    EXPECT_EQ(font->getKerningWidth(&bang, &quote), 2);
    EXPECT_EQ(font->getKerningWidth(nullptr, &quote), 2);
    // Positions count the glyphs' own widths only.
    const struct {
        // A glyph answers up to and including its right edge: pixel 5 is still the first mark, 6
        // to 10 the second, and 11 lies past the end and gives -1. With the kerning of 2 counted
        // in, the edges would be at 7 and 14.
        s32 pixel;
        s32 index;
    } positions[] = {{0, 0}, {5, 0}, {6, 1}, {10, 1}, {11, -1}};
    for (const auto& p : positions) {
        EXPECT_EQ(font->getCharacterFromPos(L"!!", p.pixel), p.index) << p.pixel;
    }
    EXPECT_EQ(font->getCharacterFromPos(L"", 0), -1);
}

TEST_F(GUIBitmapFontTest, DrawingPlacesEachGlyphsSprite)
{
    const boost::intrusive_ptr<gui::CGUIFont> font = LoadedFont("three.bmp");
    // The source boxes of the three glyphs in three.bmp, against which the recorded draws are
    // compared.
    const core::recti bang(6, 0, 11, 10);
    const core::recti space(0, 0, 4, 10);
    const core::recti quote(13, 0, 20, 10);
    // Centring uses the size of the whole text, not of a line: 7 by 20 in a 40 by 30 box starts at
    // (40 - 7) / 2 = 16 and (30 - 20) / 2 = 5. The space drawn for a break opens the new line and
    // pushes its text on by 4, to x 20, although measuring does not count it.
    const struct {
        const char* what;
        const wchar_t* text;
        core::recti position;
        bool hcenter, vcenter;
        const core::recti* clip;
        std::vector<std::pair<core::vector2di, core::recti>> drawn;
    } cases[] = {
        {"left to right",
         L"! \"",
         {100, 50, 100, 50},
         false,
         false,
         nullptr,
         {{{100, 50}, bang}, {{105, 50}, space}, {{109, 50}, quote}}},
        {"centred lines start where the first starts; the break draws the space",
         L"!\n\"",
         {0, 0, 40, 30},
         true,
         true,
         nullptr,
         {{{16, 5}, bang}, {{16, 15}, space}, {{20, 15}, quote}}},
        {"a carriage return and line feed are one break",
         L"!\r\n!",
         {0, 0, 1, 1},
         false,
         false,
         nullptr,
         {{{0, 0}, bang}, {{0, 10}, space}, {{4, 10}, bang}}},
    };
    for (const auto& c : cases) {
        driver->clear();
        font->draw(c.text, c.position, video::SColor(0xFF204060u), c.hcenter, c.vcenter, c.clip);
        // The sizes must agree before the loop, which indexes the recorded lists by the expected
        // count.
        ASSERT_EQ(driver->destinations.size(), c.drawn.size()) << c.what;
        for (size_t i = 0; i < c.drawn.size(); ++i) {
            EXPECT_EQ(driver->destinations[i].UpperLeftCorner, c.drawn[i].first) << c.what << " " << i;
            EXPECT_EQ(driver->sources[i], c.drawn[i].second) << c.what << " " << i;
            EXPECT_EQ(driver->firstColors[i], 0xFF204060u) << c.what;
        }
    }
    // A clip the text misses draws nothing.
    driver->clear();
    // The text covers (0, 0) to (10, 10), far from this rectangle.
    const core::recti away(200, 200, 300, 300);
    font->draw(L"!!", core::recti(0, 0, 50, 50), video::SColor(0xFFFFFFFFu), false, false, &away);
    EXPECT_TRUE(driver->destinations.empty());
}

}  // namespace
