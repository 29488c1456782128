#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/gui/CGUIEnvironment.h"
#include "tessel/gui/CGUISkin.h"
#include "tessel/gui/CGUIStaticText.h"
#include "tessel/gui/IGUIFont.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/CScreenRenderTarget.h"

namespace {

using namespace tessel;
using core::recti;

// Every character `width` x 12; draws are written down.
class MonospaceFont : public gui::IGUIFont {
public:
    explicit MonospaceFont(s32 width) : m_Width(width) {}
    void draw(const wchar_t* text, const recti& position, video::SColor color, bool, bool, const recti*) override
    {
        draws.push_back(std::wstring(text) + L" at " + std::to_wstring(position.UpperLeftCorner.X) + L"," +
                        std::to_wstring(position.UpperLeftCorner.Y) + L" colour " + std::to_wstring(color.color));
    }
    core::dimension2di getDimension(const wchar_t* text) const override
    {
        return core::dimension2di(m_Width * static_cast<s32>(std::wcslen(text)), 12);
    }
    std::vector<std::wstring> draws;

private:
    s32 m_Width;
};

class TextRectDriver : public video::CNullDriver {
public:
    TextRectDriver() : video::CNullDriver(nullptr) {}
    void draw2DRectangle(const recti& rectangle, video::SColor color, const recti*) override
    {
        filled.push_back(std::to_string(rectangle.UpperLeftCorner.X) + "," +
                         std::to_string(rectangle.UpperLeftCorner.Y) + "-" +
                         std::to_string(rectangle.LowerRightCorner.X) + "," +
                         std::to_string(rectangle.LowerRightCorner.Y) + " " + std::to_string(color.color));
    }
    std::vector<std::string> filled;
};

class GUIStaticTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        driver->pushRenderTarget(new video::CScreenRenderTarget(driver.get(), core::dimension2di(400, 300)));
        environment = new gui::CGUIEnvironment(nullptr, driver.get(), nullptr);
        skin = new gui::CGUISkin(gui::EGST_WINDOWS_CLASSIC, driver.get());
        skin->setFont(font.get(), gui::IGUISkin::kDefaultFont);
        environment->setSkin(skin.get());
    }

    std::vector<std::wstring> lines(const gui::CGUIStaticText& text) const { return text.getLines(); }

    boost::intrusive_ptr<TextRectDriver> driver{new TextRectDriver()};
    boost::intrusive_ptr<gui::CGUIEnvironment> environment;
    boost::intrusive_ptr<gui::CGUISkin> skin;
    boost::intrusive_ptr<MonospaceFont> font{new MonospaceFont(8)};
};

struct WrapCase {
    const wchar_t* text;
    s32 width;
    bool wordWrap;
    std::vector<std::wstring> lines;
};

// Characters are 8 pixels wide.
const WrapCase kWrapCases[] = {
    {L"one two three", 80, true, {L"one two", L"three"}},
    {L"one two three", 80, false, {L"one two three"}},
    {L"abcd efgh", 72, true, {L"abcd efgh"}},  // exactly as wide as the element
    {L"abcd efgh", 71, true, {L"abcd", L"efgh"}},
    {L"x averyveryverylongword y", 40, true, {L"x", L"averyveryverylongword", L"y"}},
    {L"ab cd\nef", 24, true, {L"ab", L"cd", L"ef"}},
    {L"a  b", 100, true, {L"a  b"}},
    {L"  indented text", 200, true, {L"  indented text"}},
    {L"ab    cd   ", 16, true, {L"ab", L"cd"}},
    {L"a\n\nb", 100, true, {L"a", L"", L"b"}},
    {L"", 100, true, {L""}},
    {L"FPS: \nRAM: ", 50, false, {L"FPS: ", L"RAM: "}},
};

TEST_F(GUIStaticTextTest, WordWrapBreaksBeforeTheWordThatPassesTheRightEdge)
{
    for (const WrapCase& c : kWrapCases) {
        const auto text = environment->addStaticText(c.text, recti(10, 10, 10 + c.width, 200), false, c.wordWrap);
        const auto& staticText = static_cast<const gui::CGUIStaticText&>(*text);
        EXPECT_EQ(lines(staticText), c.lines) << c.text << " in " << c.width;
        EXPECT_EQ(text->getTextHeight(), 12 * static_cast<s32>(c.lines.size())) << c.text;
    }
}

TEST_F(GUIStaticTextTest, TheTextIsBrokenAgainWhenItsWidthFontTextOrSwitchChanges)
{
    const auto text = environment->addStaticText(L"one two three", recti(0, 0, 200, 50), false, true);
    const auto& staticText = static_cast<const gui::CGUIStaticText&>(*text);
    EXPECT_EQ(lines(staticText), (std::vector<std::wstring>{L"one two three"}));
    text->setRelativePosition(recti(0, 0, 60, 50));
    EXPECT_EQ(lines(staticText), (std::vector<std::wstring>{L"one two", L"three"}));
    EXPECT_EQ(text->getTextHeight(), 24);

    boost::intrusive_ptr<MonospaceFont> wide(new MonospaceFont(20));
    text->setOverrideFont(wide.get());
    EXPECT_EQ(lines(staticText), (std::vector<std::wstring>{L"one", L"two", L"three"}));
    text->setOverrideFont(nullptr);
    skin->setFont(wide.get(), gui::IGUISkin::kDefaultFont);  // the skin's font counts too
    EXPECT_EQ(lines(staticText), (std::vector<std::wstring>{L"one", L"two", L"three"}));
    skin->setFont(font.get(), gui::IGUISkin::kDefaultFont);

    text->setText(L"a b c d e f g h");
    EXPECT_EQ(lines(staticText), (std::vector<std::wstring>{L"a b c d", L"e f g h"}));
    text->setWordWrap(false);
    EXPECT_EQ(lines(staticText), (std::vector<std::wstring>{L"a b c d e f g h"}));

    // A parent's growth moves a right edge aligned with it: wider lines.
    text->setWordWrap(true);
    text->setAlignment(gui::EGUIA_UPPERLEFT, gui::EGUIA_LOWERRIGHT, gui::EGUIA_UPPERLEFT, gui::EGUIA_UPPERLEFT);
    driver->pushRenderTarget(new video::CScreenRenderTarget(driver.get(), core::dimension2di(440, 300)));
    environment->drawAll();
    EXPECT_EQ(text->getAbsolutePosition().getWidth(), 100);
    EXPECT_EQ(lines(staticText), (std::vector<std::wstring>{L"a b c d e f", L"g h"}));
}

TEST_F(GUIStaticTextTest, BackgroundBorderAndTextAreDrawnThroughTheSkin)
{
    const auto text = environment->addStaticText(L"ab cd", recti(10, 20, 50, 60), true, true, nullptr, -1, true);
    text->setBackgroundColor(video::SColor(0xFF112233));
    environment->drawAll();
    // Background, then the border's four flat edges in the shadow colour.
    const std::string shadow = std::to_string(skin->getColor(gui::IGUISkin::kShadowColor).color);
    const std::vector<std::string> filled = {
        "10,20-50,60 " + std::to_string(0xFF112233u),
        "10,20-50,21 " + shadow,
        "10,21-11,60 " + shadow,
        "11,59-50,60 " + shadow,
        "49,21-50,59 " + shadow,
    };
    EXPECT_EQ(driver->filled, filled);
    // The border keeps the text the skin's text distance (2) from the sides:
    // 36 pixels leave room for four characters a line.
    const std::wstring colour = std::to_wstring(skin->getColor(gui::IGUISkin::kButtonTextColor).color);
    EXPECT_EQ(font->draws,
              (std::vector<std::wstring>{L"ab at 12,20 colour " + colour, L"cd at 12,32 colour " + colour}));

    // A disabled text is drawn in the disabled colour; a hidden one not at all.
    font->draws.clear();
    text->setEnabled(false);
    environment->drawAll();
    const std::wstring disabled = std::to_wstring(skin->getColor(gui::IGUISkin::kDisabledTextColor).color);
    ASSERT_EQ(font->draws.size(), 2u);
    EXPECT_EQ(font->draws[0], L"ab at 12,20 colour " + disabled);
    font->draws.clear();
    driver->filled.clear();
    text->setVisible(false);
    environment->drawAll();
    EXPECT_TRUE(font->draws.empty());
    EXPECT_TRUE(driver->filled.empty());
}

TEST_F(GUIStaticTextTest, WithoutAFontTheTextHasNoHeightAndDrawsNoText)
{
    skin->setFont(nullptr, gui::IGUISkin::kDefaultFont);
    const auto text = environment->addStaticText(L"one two", recti(0, 0, 8, 50), false, true, nullptr, -1, true);
    EXPECT_EQ(text->getTextHeight(), 0);
    environment->drawAll();
    EXPECT_EQ(driver->filled.size(), 1u);
    EXPECT_TRUE(font->draws.empty());
}

}  // namespace
