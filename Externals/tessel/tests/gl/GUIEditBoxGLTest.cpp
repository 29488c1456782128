#include <gtest/gtest.h>

#include <string>

#include <boost/intrusive_ptr.hpp>

#include "GLTestWindow.h"
#include "tessel/gui/CGUIEditBox.h"
#include "tessel/gui/CGUIEnvironment.h"
#include "tessel/gui/GUIKeyCodes.h"
#include "tessel/gui/IGUIFont.h"
#include "tessel/gui/IGUISkin.h"
#include "tessel/os/Timer.h"
#include "tessel/video/CImage.h"
#include "zkf/event/EventType.h"
#include "zkf/input/InputEvents.h"
#include "zktest/TempFolder.h"
#include "zktest/tessel/DefaultEffects.h"

namespace {

using namespace tessel;
using core::recti;
using video::CImage;
using video::SColor;

constexpr int kEditWindowSize = 128;
const SColor kEditBoxClear(255, 200, 200, 200);

// An edit box of the device's environment, with its default skin and
// built-in font, drawn over a light clear colour and read back.
class GUIEditBoxGLTest : public gltest::GLWindowTest {
protected:
    GUIEditBoxGLTest() { window.size = kEditWindowSize; }
    void SetUp() override
    {
        gltest::GLWindowTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(zktest::tessel::InstallDefaultEffects(driver, effects));
        environment = device->getGUIEnvironment();
        ASSERT_NE(environment, nullptr);
        ASSERT_NE(environment->getSkin(), nullptr);
        font = environment->getSkin()->getFont(gui::IGUISkin::kDefaultFont);
        ASSERT_NE(font, nullptr);
    }
    void TearDown() override
    {
        if (environment != nullptr) {
            environment->clear();
        }
        gltest::GLWindowTest::TearDown();
    }

    boost::intrusive_ptr<CImage> drawGUI()
    {
        EXPECT_TRUE(driver->beginScene());
        driver->setClearColor(kEditBoxClear);
        driver->clearBuffers(3);
        driver->begin2DMode();
        environment->drawAll();
        driver->end2DMode();
        boost::intrusive_ptr<CImage> image = driver->captureScreen(recti());
        driver->endScene();
        return image;
    }
    static SColor pixel(const CImage& image, int x, int y)
    {
        const u8* p = image.getData() + y * image.getPitch() + x * 4;
        return SColor(255, p[0], p[1], p[2]);
    }
    // Pixels of `area` within `tolerance` of `colour` in every channel.
    static int pixelsNear(const CImage& image, const recti& area, SColor colour, u32 tolerance)
    {
        const auto close = [tolerance](u32 x, u32 y) { return (x > y ? x - y : y - x) <= tolerance; };
        int count = 0;
        for (int y = area.UpperLeftCorner.Y; y < area.LowerRightCorner.Y; ++y) {
            for (int x = area.UpperLeftCorner.X; x < area.LowerRightCorner.X; ++x) {
                const SColor p = pixel(image, x, y);
                count += close(p.getRed(), colour.getRed()) && close(p.getGreen(), colour.getGreen()) &&
                                 close(p.getBlue(), colour.getBlue())
                             ? 1
                             : 0;
            }
        }
        return count;
    }
    static void press(gui::IGUIElement& box, int code, int modifiers = 0)
    {
        zkf::KeyEvent key(zkf::IET_KEY_PRESSED);
        key.mKeyCode = code;
        key.mModifiers = modifiers;
        box.OnEvent(key);
    }

    zktest::TempFolder folder{"gui_edit_gl"};
    std::string effects = folder / "DefaultEffects.bdae";
    gui::CGUIEnvironment* environment = nullptr;
    gui::IGUIFont* font = nullptr;
};

TEST_F(GUIEditBoxGLTest, TheFocusedBoxBlinksItsCursorEvery700Milliseconds)
{
    const auto box = environment->addEditBox(L"abc", recti(10, 10, 118, 40));
    ASSERT_TRUE(environment->setFocus(box));
    os::Timer::setTime(20'000);
    press(*box, gui::kKeyEnd);
    auto& edit = static_cast<gui::CGUIEditBox&>(*box);
    ASSERT_EQ(edit.getBlinkStart(), 20'000u);
    // The cursor stands right of the text, where nothing else is dark.
    const s32 left = edit.getTextFrame().UpperLeftCorner.X + font->getDimension(L"abc").Width;
    const recti cursor(left, 11, left + font->getDimension(L"_").Width, 39);
    const SColor ink = environment->getSkin()->getColor(gui::IGUISkin::kButtonTextColor);
    const struct {
        u32 after;
        bool shown;
    } times[] = {{0, true}, {349, true}, {350, false}, {699, false}, {700, true}};
    for (const auto& t : times) {
        os::Timer::setTime(20'000 + t.after);
        const boost::intrusive_ptr<CImage> shot = drawGUI();
        ASSERT_TRUE(shot);
        const int inked = pixelsNear(*shot, cursor, ink, 40);
        if (t.shown) {
            EXPECT_GT(inked, 2) << t.after;
        } else {
            EXPECT_EQ(inked, 0) << t.after;
        }
    }
    // Without the focus there is no cursor.
    environment->setFocus(nullptr);
    os::Timer::setTime(20'000);
    const boost::intrusive_ptr<CImage> shot = drawGUI();
    ASSERT_TRUE(shot);
    EXPECT_EQ(pixelsNear(*shot, cursor, ink, 40), 0);
}

TEST_F(GUIEditBoxGLTest, TheSelectionIsDrawnInTheHighlightColour)
{
    const auto box = environment->addEditBox(L"abcd", recti(10, 10, 118, 40));
    const auto& edit = static_cast<gui::CGUIEditBox&>(*box);
    const s32 left = edit.getTextFrame().UpperLeftCorner.X;
    const recti line(left, 11, left + font->getDimension(L"abcd").Width, 39);
    ASSERT_TRUE(environment->setFocus(box));
    const boost::intrusive_ptr<CImage> before = drawGUI();
    ASSERT_TRUE(before);
    press(*box, gui::kKeyA, zkf::KEY_MODIFIER_CONTROL);
    const boost::intrusive_ptr<CImage> after = drawGUI();
    ASSERT_TRUE(after);

    // The skin's highlight is translucent: a highlighted pixel is the
    // highlight blended over what the box showed there before.
    const SColor over = environment->getSkin()->getColor(10);
    const auto blend = [&](u32 top, u32 bottom) {
        return (top * over.getAlpha() + bottom * (255 - over.getAlpha())) / 255;
    };
    const auto near = [](u32 a, u32 b) { return (a > b ? a - b : b - a) <= 12; };
    int highlighted = 0;
    for (int y = line.UpperLeftCorner.Y; y < line.LowerRightCorner.Y; ++y) {
        for (int x = line.UpperLeftCorner.X; x < line.LowerRightCorner.X; ++x) {
            const SColor was = pixel(*before, x, y);
            const SColor now = pixel(*after, x, y);
            highlighted += near(now.getRed(), blend(over.getRed(), was.getRed())) &&
                                   near(now.getGreen(), blend(over.getGreen(), was.getGreen())) &&
                                   near(now.getBlue(), blend(over.getBlue(), was.getBlue()))
                               ? 1
                               : 0;
        }
    }
    // Most of the line's box is highlight; the glyphs over it take the rest.
    EXPECT_GT(highlighted, line.getWidth() * font->getDimension(L"abcd").Height / 3);
}

}  // namespace
