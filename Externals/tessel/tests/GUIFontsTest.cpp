#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "FileTestFolder.h"
#include "RecordingLogger.h"
#include "tessel/gui/CGUIEnvironment.h"
#include "tessel/gui/CGUITTFace.h"
#include "tessel/gui/CGUITTFont.h"
#include "tessel/gui/IGUISpriteBank.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/video/CNullDriver.h"

namespace {

using namespace tessel;

// A TrueType face of Debian's fonts-dejavu-core.
constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class GUIFontsTest : public ::testing::Test {
protected:
    tesseltest::RecordingLogger log;
    tesseltest::FileTestFolder folder;
    boost::intrusive_ptr<io::IFileSystem> fileSystem{new io::CFileSystem(&folder.fs())};
    boost::intrusive_ptr<video::IVideoDriver> driver{new video::CNullDriver(nullptr)};
    boost::intrusive_ptr<gui::CGUIEnvironment> environment{
        new gui::CGUIEnvironment(fileSystem.get(), driver.get(), nullptr)};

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
    boost::intrusive_ptr<gui::CGUITTFont> small = environment->getTrueTypeFont(kDejaVuSans, 12);
    ASSERT_TRUE(small);
    const std::string upper = "/USR/SHARE/FONTS/TRUETYPE/DEJAVU/DEJAVUSANS.TTF";
    // The names are keys: another case mix finds the same face, but a new
    // font of a size not made yet reads nothing.
    boost::intrusive_ptr<gui::CGUITTFont> large = environment->getTrueTypeFont(upper.c_str(), 16);
    ASSERT_TRUE(large);
    EXPECT_NE(small, large);
    EXPECT_EQ(environment->getTrueTypeFont(kDejaVuSans, 12), small);
    EXPECT_LT(small->getDimension(L"Hello").Width, large->getDimension(L"Hello").Width);

    struct Step {
        const char* what;
        bool result;
    };
    const std::vector<std::pair<Step, std::function<bool()>>> steps = {
        {{"the face while two fonts use it", false}, [&] { return environment->removeTrueTypeFace(kDejaVuSans); }},
        {{"the 12 font", true}, [&] { return environment->removeTrueTypeFont(kDejaVuSans, 12); }},
        {{"the 12 font again", false}, [&] { return environment->removeTrueTypeFont(kDejaVuSans, 12); }},
        {{"the face while the 16 font uses it", false}, [&] { return environment->removeTrueTypeFace(kDejaVuSans); }},
        {{"the 16 font, and with it the face", true}, [&] { return environment->removeTrueTypeFont(kDejaVuSans, 16); }},
        {{"the face once gone", false}, [&] { return environment->removeTrueTypeFace(kDejaVuSans); }},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(step.second(), step.first.result) << step.first.what;
    }
    // The fonts hold their face: they still measure.
    EXPECT_GT(large->getDimension(L"Hello").Width, 0);
}

TEST_F(GUIFontsTest, FacesThatCannotBeReadGiveNoFont)
{
    folder.write("broken.ttf", "not a face");
    struct {
        const char* name;
        u32 size;
    } const cases[] = {{"missing.ttf", 12}, {"broken.ttf", 12}, {nullptr, 12}};
    for (const auto& c : cases) {
        EXPECT_EQ(environment->getTrueTypeFont(c.name, c.size), nullptr) << (c.name ? c.name : "null");
        EXPECT_FALSE(environment->removeTrueTypeFace(c.name));
    }
    EXPECT_EQ(environment->getTrueTypeFont(kDejaVuSans, 0), nullptr);  // no pixel size
}

TEST_F(GUIFontsTest, SpriteBanksAreAddedOnceAndNeverReadFromFiles)
{
    boost::intrusive_ptr<gui::IGUISpriteBank> bank = environment->addEmptySpriteBank("Icons");
    ASSERT_TRUE(bank);
    EXPECT_EQ(bank->getSpriteCount(), 0u);
    EXPECT_EQ(environment->addEmptySpriteBank("icons"), nullptr);
    EXPECT_EQ(environment->getSpriteBank("ICONS"), bank);

    const std::string message = "Could not load sprite bank because the file does not exist";
    folder.write("present.bank", "x");
    EXPECT_EQ(environment->getSpriteBank("Present.bank"), nullptr);
    EXPECT_EQ(messagesWith(message), 0u);
    EXPECT_EQ(environment->getSpriteBank("Absent.bank"), nullptr);
    ASSERT_EQ(messagesWith(message), 1u);
    EXPECT_EQ(log.messages.back().hint, "Absent.bank");
    EXPECT_EQ(log.messages.back().level, ELL_ERROR);
}

TEST(GUITTFaceTest, AFaceLoadsOnceFromAFileOrAName)
{
    tesseltest::RecordingLogger log;
    boost::intrusive_ptr<gui::CGUITTFace> byName(new gui::CGUITTFace());
    EXPECT_FALSE(byName->isValid());
    EXPECT_TRUE(byName->load(kDejaVuSans));
    EXPECT_FALSE(byName->load(kDejaVuSans));  // already loaded
    EXPECT_FALSE(boost::intrusive_ptr<gui::CGUITTFace>(new gui::CGUITTFace())->load("/nonexistent/face.ttf"));

    boost::intrusive_ptr<video::IVideoDriver> driver(new video::CNullDriver(nullptr));
    boost::intrusive_ptr<gui::CGUITTFont> font(new gui::CGUITTFont(driver.get()));
    EXPECT_FALSE(font->isValid());
    EXPECT_FALSE(font->attach(nullptr, 12));
    EXPECT_FALSE(font->attach(byName.get(), 0));
    EXPECT_TRUE(font->attach(byName.get(), 12, false, 0));
    EXPECT_FALSE(font->attach(byName.get(), 16));  // once
    EXPECT_EQ(font->getPixelSize(), 12u);
    EXPECT_GT(font->getDimension(L"A").Height, 0);
}

}  // namespace

namespace {

TEST(GUISkinTest, TheEnvironmentStartsWithAMetallicSkinWhoseFontsFallBackToTheDefault)
{
    boost::intrusive_ptr<tessel::gui::CGUIEnvironment> environment(
        new tessel::gui::CGUIEnvironment(nullptr, nullptr, nullptr));
    tessel::gui::IGUISkin* skin = environment->getSkin();
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->getType(), tessel::gui::EGST_WINDOWS_METALLIC);
    EXPECT_STREQ(tessel::gui::GUISkinTypeNames[skin->getType()], "windowsMetallic");
    EXPECT_EQ(skin->getFont(tessel::gui::IGUISkin::kDefaultTextFont), nullptr);  // no built-in font yet

    struct {
        int which;
        bool ownFont;
    } const fonts[] = {{0, true}, {3, false}, {4, true}, {5, false}, {6, false}, {-1, false}};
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
    EXPECT_EQ(unknown->getColor(3).color, classic->getColor(3).color);
    EXPECT_EQ(skin->getSize(2), 15);  // the window buttons
    EXPECT_EQ(skin->getSize(10), 0);
    EXPECT_EQ(skin->getColor(21).color, 0xFF000000u);
    EXPECT_EQ(environment->getSkin(), skin);  // created skins are not made current
}

}  // namespace
