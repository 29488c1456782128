/*
 * Tests the game's two overlay texts, the FPS box and the load step, without a window or real
 * time. The fixture gives the game a null driver, a GUI environment and a clock that moves only
 * when a test sets it. Placement and refresh are read back from the text elements. Drawing is
 * checked through one log that the driver and the font both write to, so mode switches and text
 * appear in a single sequence.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cwchar>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Game/Game.h"
#include "tessel/gui/CGUIEnvironment.h"
#include "tessel/gui/CGUIStaticText.h"
#include "tessel/gui/IGUIFont.h"
#include "tessel/gui/IGUISkin.h"
#include "tessel/os/Timer.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/CScreenRenderTarget.h"

namespace {

using tessel::core::recti;

// Time in microseconds as the engine's timer sees it; the tests step it by hand.
uint64_t gOverlayClockMicroseconds = 0;

uint64_t OverlayClock()
{
    return gOverlayClockMicroseconds;
}

// Counts its 2D mode switches.
class ModeCountingDriver : public tessel::video::CNullDriver {
public:
    ModeCountingDriver() : tessel::video::CNullDriver(nullptr) {}
    bool begin2DMode() override
    {
        log.push_back("2D on");
        return true;
    }
    bool end2DMode() override
    {
        log.push_back("2D off");
        return true;
    }
    std::vector<std::string> log;
};

// Writes its draws into the driver's log, so that their order shows.
class LoggingFont : public tessel::gui::IGUIFont {
public:
    // Keeps a reference, not a copy, so the log's owner must outlive the font's last draw.
    explicit LoggingFont(std::vector<std::string>& log) : m_Log(log) {}
    void draw(const wchar_t* text, const recti&, tessel::video::SColor, bool, bool, const recti*) override
    {
        m_Log.push_back("text of " + std::to_string(std::wcslen(text)));
    }
    tessel::core::dimension2di getDimension(const wchar_t* text) const override
    {
        // Six units a character, line breaks included, and a fixed height of 10: 11 characters
        // measure 66 by 10.
        return tessel::core::dimension2di(6 * static_cast<int>(std::wcslen(text)), 10);
    }

private:
    std::vector<std::string>& m_Log;
};

// Each test starts with the clock at five seconds and an 800 by 600 render target. TearDown takes
// the clock function out of the timer again, because the timer's source is set through a static
// call and would reach later tests.
class GameOverlaysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gOverlayClockMicroseconds = 5'000'000;
        tessel::os::Timer::setTimeSource(OverlayClock);
        driver->pushRenderTarget(
            new tessel::video::CScreenRenderTarget(driver.get(), tessel::core::dimension2di(800, 600)));
        environment = new tessel::gui::CGUIEnvironment(nullptr, driver.get(), nullptr);
        game.SetVideoDriver(driver.get());
        game.SetGUIEnvironment(environment.get());
    }
    void TearDown() override { tessel::os::Timer::setTimeSource(nullptr); }

    // The cast is unchecked and the pointer is dereferenced, so callers must rule out null first
    // and pass an element of the concrete class.
    static const tessel::gui::CGUIStaticText& Text(tessel::gui::IGUIStaticText* text)
    {
        return static_cast<const tessel::gui::CGUIStaticText&>(*text);
    }

    // Members are destroyed in reverse order: the game goes first, then the environment, then the
    // driver, so the game never outlives what it was given.
    boost::intrusive_ptr<ModeCountingDriver> driver{new ModeCountingDriver()};
    boost::intrusive_ptr<tessel::gui::CGUIEnvironment> environment;
    Game game;
};

TEST_F(GameOverlaysTest, TheTwoTextsArePlacedForTheWindow)
{
    game.CreateOverlayTexts(800, 600);
    const struct {
        tessel::gui::IGUIStaticText* text;
        const wchar_t* caption;
        recti rectangle;
        bool visible;
        uint32_t background;
    } texts[] = {
        {game.GetFPSText(), L"FPS: \nRAM: ", recti(680, 270, 730, 300), true, 0xFF656565},
        {game.GetLoadStepText(), L"LOAD STEP: ", recti(640, 5, 795, 500), false, 0xFF659765},
    };
    for (const auto& t : texts) {
        ASSERT_NE(t.text, nullptr) << t.caption;
        const tessel::gui::CGUIStaticText& text = Text(t.text);
        EXPECT_EQ(std::wstring(text.getText()), t.caption);
        EXPECT_EQ(text.getParent(), environment.get()) << t.caption;
        EXPECT_EQ(text.getID(), 1);
        EXPECT_EQ(text.getRelativePosition(), t.rectangle) << t.caption;
        EXPECT_EQ(text.isVisible(), t.visible) << t.caption;
        EXPECT_FALSE(text.hasBorder());
        EXPECT_FALSE(text.isWordWrapEnabled());
        EXPECT_TRUE(text.isDrawingBackground());
        EXPECT_EQ(text.getBackgroundColor().color, t.background) << t.caption;
        EXPECT_EQ(text.getOverrideColor().color, 0xFFFFFFFFu);
    }
}

TEST_F(GameOverlaysTest, WithoutAGUIEnvironmentThereAreNoOverlays)
{
    // This game has neither driver nor environment, and all three calls must return without
    // creating or drawing anything.
    Game bare;
    bare.CreateOverlayTexts(800, 600);
    bare.UpdateFPSOverlay();
    bare.RenderGUI();
    EXPECT_EQ(bare.GetFPSText(), nullptr);
    EXPECT_EQ(bare.GetLoadStepText(), nullptr);
}

TEST_F(GameOverlaysTest, TheFPSTextIsRefreshedOnceASecond)
{
    game.CreateOverlayTexts(800, 600);
    // Starts the peak below the 0.0 in use, so the first refresh has to raise it to 0.0, as
    // checked after the loop.
    game.SetPeakMemory(-3.0f);
    const struct {
        uint64_t atMs;
        const wchar_t* text;
    } steps[] = {
        {0, L"FPS: \nRAM: "},  // the first update only starts the second
        {999, L"FPS: \nRAM: "},
        {1000, L"FPS:60\nRAM:0.0\nPeak:0.0"},  // the null driver's rate before its first sample
        {1999, L"FPS:60\nRAM:0.0\nPeak:0.0"},
    };
    const uint64_t start = gOverlayClockMicroseconds;
    for (const auto& step : steps) {
        // The table holds milliseconds from the start and the clock counts microseconds: 999
        // becomes 5,999,000, one millisecond short of the refresh.
        gOverlayClockMicroseconds = start + step.atMs * 1000;
        game.UpdateFPSOverlay();
        EXPECT_EQ(std::wstring(game.GetFPSText()->getText()), step.text) << step.atMs;
    }
    EXPECT_EQ(game.GetPeakMemory(), 0.0f);

    // A peak too long for the text is cut at its 31 characters.
    game.SetPeakMemory(1e30f);
    // One second after the refresh at 1000, so the text is due again and takes in the new peak.
    gOverlayClockMicroseconds = start + 2000 * 1000;
    game.UpdateFPSOverlay();
    const std::wstring cut = game.GetFPSText()->getText();
    EXPECT_EQ(cut.size(), 31u);
    // The first 21 characters end with the leading 1 of the peak. The ten after it are not
    // compared, because a float cannot hold 1e30 exactly and its later digits are not all zeros.
    EXPECT_EQ(cut.substr(0, 21), L"FPS:60\nRAM:0.0\nPeak:1");
}

TEST_F(GameOverlaysTest, TheGUIIsDrawnInTheDrivers2DMode)
{
    boost::intrusive_ptr<LoggingFont> font(new LoggingFont(driver->log));
    environment->getSkin()->setFont(font.get(), tessel::gui::IGUISkin::kDefaultFont);
    // No update runs before the drawing, so the FPS text is still its first caption: five
    // characters, a line break and five more make the 11 in the log.
    game.CreateOverlayTexts(800, 600);
    game.RenderGUI();
    // "FPS: \nRAM: " in one draw (the font starts the second line); the
    // hidden load-step text draws nothing.
    EXPECT_EQ(driver->log, (std::vector<std::string>{"2D on", "text of 11", "2D off"}));
}

}  // namespace
