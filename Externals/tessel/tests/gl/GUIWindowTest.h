#pragma once

#include <gtest/gtest.h>

#include <string>

#include <boost/intrusive_ptr.hpp>

#include "GLTestWindow.h"
#include "GUIOpaqueSkin.h"
#include "tessel/gui/CGUIEnvironment.h"
#include "tessel/gui/IGUISkin.h"
#include "tessel/video/CImage.h"
#include "zktest/TempFolder.h"
#include "zktest/tessel/DefaultEffects.h"
#include "zktest/tessel/WindowFrame.h"

namespace gltest {

// Which skin the environment draws with: its own, or the stand-in whose
// colours are opaque (see GUIOpaqueSkin.h).
enum class GUISkinChoice { Default, OpaqueClassic };

// A square window with the engine's default effects and the device's GUI
// environment with its skin, drawn over a clear colour of the test's and
// read back: the frame of the GUI's window tests. The environment is
// emptied before the window goes.
class GUIWindowTest : public GLWindowTest {
protected:
    GUIWindowTest(int size, tessel::video::SColor clearColour, const char* folderName,
                  GUISkinChoice skinChoice = GUISkinChoice::Default)
        : clear(clearColour), folder(folderName), m_skinChoice(skinChoice)
    {
        window.size = size;
    }
    void SetUp() override
    {
        GLWindowTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(zktest::tessel::InstallDefaultEffects(driver, effects));
        environment = device->getGUIEnvironment();
        ASSERT_NE(environment, nullptr);
        skin =
            m_skinChoice == GUISkinChoice::OpaqueClassic ? useOpaqueClassicSkin(*environment) : environment->getSkin();
        ASSERT_NE(skin, nullptr);
    }
    void TearDown() override
    {
        if (environment != nullptr) {
            environment->clear();
        }
        GLWindowTest::TearDown();
    }

    // The whole GUI drawn over the clear colour, read back.
    boost::intrusive_ptr<tessel::video::CImage> drawGUI()
    {
        return drawn([this] { environment->drawAll(); });
    }
    // `draw` run in 2D mode over the clear colour, read back; with `flush`
    // the driver's pending batches are drawn before the read.
    template <class Draw>
    boost::intrusive_ptr<tessel::video::CImage> drawn(Draw&& draw, bool flush = false)
    {
        return drawnOver(clear, draw, flush);
    }
    // The same over another clear colour.
    template <class Draw>
    boost::intrusive_ptr<tessel::video::CImage> drawnOver(tessel::video::SColor clearColour, Draw&& draw,
                                                          bool flush = false)
    {
        boost::intrusive_ptr<tessel::video::CImage> image = zktest::tessel::Draw2D(driver, clearColour, draw, flush);
        EXPECT_TRUE(image) << "no frame read back";
        return image;
    }

    static tessel::video::SColor pixel(const tessel::video::CImage& image, int x, int y)
    {
        return zktest::tessel::PixelAt(image, x, y);
    }
    static bool near(tessel::video::SColor a, tessel::video::SColor b, tessel::u32 tolerance = 1)
    {
        return zktest::tessel::ColoursNear(a, b, tolerance);
    }
    // Pixels of `area` (right and bottom edges excluded) near `colour`.
    static int countNear(const tessel::video::CImage& image, const tessel::core::recti& area,
                         tessel::video::SColor colour, tessel::u32 tolerance = 1)
    {
        return zktest::tessel::CountNear(image, area, colour, tolerance);
    }
    static void expectColour(const tessel::video::CImage& image, int x, int y, tessel::video::SColor expected,
                             const std::string& what = "", tessel::u32 tolerance = 1)
    {
        const tessel::video::SColor got = pixel(image, x, y);
        EXPECT_TRUE(near(got, expected, tolerance))
            << what << " at " << x << "," << y << ": " << std::hex << got.color << " not " << expected.color;
    }

    tessel::video::SColor clear;
    zktest::TempFolder folder;
    std::string effects = folder / "DefaultEffects.bdae";
    tessel::gui::CGUIEnvironment* environment = nullptr;
    tessel::gui::IGUISkin* skin = nullptr;

private:
    GUISkinChoice m_skinChoice;
};

}  // namespace gltest
