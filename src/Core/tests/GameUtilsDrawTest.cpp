/*
 * Checks the 2D drawing helpers by what they ask of the driver, without any pixels. The driver
 * writes each call down as a line and the font adds its lines to the same list, so material, mode
 * and drawing are compared as one ordered sequence. Every character has the same fixed size, so
 * the expected sizes can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Core/GameUtils.h"
#include "tessel/gui/CGUIEnvironment.h"
#include "tessel/gui/IGUIFont.h"
#include "tessel/gui/IGUISkin.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialVertexAttributeMap.h"
#include "tessel/video/CNullDriver.h"

namespace {

using tessel::core::recti;
using tessel::core::vector2di;
using tessel::video::SColor;

// Writes down every 2D call as a line of text.
class RecordingDriver : public tessel::video::CNullDriver {
public:
    RecordingDriver() : CNullDriver(nullptr) {}

    bool begin2DMode() override
    {
        calls.push_back("begin2D");
        return true;
    }
    bool end2DMode() override
    {
        calls.push_back("end2D");
        return true;
    }
    void setMaterial(const boost::intrusive_ptr<tessel::video::CMaterial>& material,
                     const boost::intrusive_ptr<tessel::video::CMaterialVertexAttributeMap>& map) override
    {
        // Keeps a material set with a vertex attribute map apart from one without; the expected
        // lists hold only the plain form.
        calls.push_back(map ? "material with map" : "material");
        materials.push_back(material);
    }
    void draw2DRectangle(const recti& rectangle, SColor color, const recti* clip) override
    {
        // The colour is printed as its packed number, so SColor(9) appears as 9.
        calls.push_back("rectangle " + Text(rectangle) + " " + std::to_string(color.color) + (clip ? " clipped" : ""));
    }

    static std::string Text(const recti& r)
    {
        return std::to_string(r.UpperLeftCorner.X) + "," + std::to_string(r.UpperLeftCorner.Y) + "-" +
               std::to_string(r.LowerRightCorner.X) + "," + std::to_string(r.LowerRightCorner.Y);
    }

    std::vector<std::string> calls;
    std::vector<boost::intrusive_ptr<tessel::video::CMaterial>> materials;
};

// Every character 8 x 12 pixels; drawing goes to the driver's record.
class RecordingFont : public tessel::gui::IGUIFont {
public:
    explicit RecordingFont(RecordingDriver& driver) : mDriver(driver) {}
    void draw(const wchar_t* text, const recti& position, SColor color, bool hcenter, bool vcenter,
              const recti* clip) override
    {
        mDriver.calls.push_back("text " + std::to_string(std::wcslen(text)) + " at " + RecordingDriver::Text(position) +
                                " " + std::to_string(color.color) + (hcenter || vcenter ? " centred" : "") +
                                (clip ? " clipped" : ""));
    }
    tessel::core::dimension2di getDimension(const wchar_t* text) const override
    {
        return tessel::core::dimension2di(8 * static_cast<int>(std::wcslen(text)), 12);
    }

private:
    // Held by reference, so the driver must outlive the font.
    RecordingDriver& mDriver;
};

class OneFontSkin : public tessel::gui::IGUISkin {
public:
    explicit OneFontSkin(tessel::gui::IGUIFont* font) : mFont(font) {}
    // Other font numbers get null, so a helper that asks for the wrong one finds no font.
    tessel::gui::IGUIFont* getFont(int which) const override { return which == kDefaultTextFont ? mFont : nullptr; }

private:
    tessel::gui::IGUIFont* mFont;
};

class GameUtilsDrawTest : public ::testing::Test {
protected:
    // Declared before the font, so the font goes first and its reference to the driver stays
    // valid.
    boost::intrusive_ptr<RecordingDriver> driver{new RecordingDriver()};
    boost::intrusive_ptr<RecordingFont> font{new RecordingFont(*driver)};
};

TEST_F(GameUtilsDrawTest, ATextBoxIsTheTextAndTwoPixelsEachSide)
{
    const vector2di size =
        GameUtils::DrawTextBox(driver.get(), vector2di(10, 20), SColor(7), SColor(9), L"12345", font.get());
    // Five characters of 8 pixels are 40, plus 2 on each side; the height gets no margin.
    EXPECT_EQ(size, vector2di(44, 12));  // a (40, 12) text
    // The box is drawn before the text, which then lies on top. It runs from x = 10 to 10 + 44 =
    // 54, and the text starts 2 pixels in, at 12. The corner 8,8 of a text line depends on neither
    // place nor length: it is the same for all the texts drawn here.
    const std::vector<std::string> expected = {
        "material", "begin2D", "rectangle 10,20-54,32 9", "end2D",
        "material", "begin2D", "text 5 at 12,20-8,8 7",   "end2D",
    };
    EXPECT_EQ(driver->calls, expected);
    // Drawing must leave the world transform at identity.
    EXPECT_EQ(driver->getTransform(tessel::video::ETS_WORLD), tessel::core::IdentityMatrix);
}

TEST_F(GameUtilsDrawTest, TextsUseTheSkinsFontThreeWhenNoneIsGiven)
{
    // Without a GUI environment there is no skin to take a font from, and the size is zero.
    EXPECT_EQ(GameUtils::MeasureText(driver.get(), L"abc"), vector2di(0, 0));  // no GUI yet
    tessel::gui::CGUIEnvironment environment(nullptr, driver.get(), nullptr);
    environment.setSkin(new OneFontSkin(font.get()));
    driver->set2DGUIEnvironment(&environment);

    EXPECT_EQ(GameUtils::MeasureText(driver.get(), L"abc"), vector2di(24, 12));
    // Drops whatever was recorded so far, so the list starts with the first draw below.
    driver->calls.clear();
    EXPECT_EQ(GameUtils::DrawText(driver.get(), vector2di(3, 4), SColor(1), L"ab"), vector2di(16, 12));
    GameUtils::DrawTextWithFont(driver.get(), font.get(), vector2di(5, 6), SColor(2), L"x");
    GameUtils::DrawRectangle(driver.get(), vector2di(1, 2), SColor(3), vector2di(10, 20));
    // Each of the three calls sets its own material and opens and closes 2D mode itself. The
    // rectangle's second argument pair is a size, not a corner: 1 + 10 = 11 and 2 + 20 = 22.
    const std::vector<std::string> expected = {
        "material", "begin2D", "text 2 at 3,4-8,8 1",   "end2D", "material", "begin2D", "text 1 at 5,6-8,8 2", "end2D",
        "material", "begin2D", "rectangle 1,2-11,22 3", "end2D",
    };
    EXPECT_EQ(driver->calls, expected);
    // The environment is a local that ends with this test while the driver belongs to the fixture,
    // so the driver must let go of it first.
    driver->set2DGUIEnvironment(nullptr);
}

}  // namespace
