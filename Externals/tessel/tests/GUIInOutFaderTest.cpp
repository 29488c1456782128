/*
 * Starts fades on a fader and checks the colour of the one rectangle it fills at chosen engine
 * times. The clock is set by hand instead of waiting, so the result of a draw follows from the
 * time set just before it. A fade counts from the time at which it was started; a fade-out runs
 * from the transparent colour to the full one and a fade-in runs back.
 */
#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include "GUIElementFixtures.h"
#include "tessel/gui/CGUIInOutFader.h"
#include "tessel/io/CAttributes.h"
#include "tessel/os/Timer.h"

namespace {

using namespace tessel;
using guitest::recti;
using guitest::SFill;

// A fader over (0, 0)-(40, 30) under the recording parent; the engine time
// is set to 5000 ms before each fade.
class GUIInOutFaderTest : public guitest::ElementTest {
protected:
    void SetUp() override
    {
        ElementTest::SetUp();
        const recti covered(0, 0, 40, 30);
        fader = environment->addInOutFader(&covered, parent.get());
        os::Timer::setTime(5000);
    }
    static gui::CGUIInOutFader& faderOf(const boost::intrusive_ptr<gui::IGUIInOutFader>& f)
    {
        return static_cast<gui::CGUIInOutFader&>(*f);
    }
    // The colour of the one fill a draw makes, or 1 when nothing is drawn.
    u32 drawnAt(u32 time)
    {
        os::Timer::setTime(time);
        driver->fills.clear();
        fader->draw();
        if (driver->fills.empty()) {
            // 0 could not mark "nothing drawn", because a fully transparent black fill has that
            // very value.
            return 1;
        }
        EXPECT_EQ(driver->fills.size(), 1u);
        EXPECT_EQ(driver->fills[0].rectangle, recti(0, 0, 40, 30));
        return driver->fills[0].color;
    }

    boost::intrusive_ptr<gui::IGUIInOutFader> fader;
};

TEST_F(GUIInOutFaderTest, SetColorMakesTheFullColourOpaqueAndTheOtherTransparent)
{
    EXPECT_EQ(faderOf(fader).getFullColor().color, 0xFF000000u);
    EXPECT_EQ(fader->getColor().color, 0u);
    // The alpha of 100 is dropped: the full colour gets 255 and the other 0, both with the same
    // red, green and blue.
    fader->setColor(video::SColor(100, 10, 20, 30));
    EXPECT_EQ(faderOf(fader).getFullColor().color, video::SColor(255, 10, 20, 30).color);
    EXPECT_EQ(fader->getColor().color, video::SColor(0, 10, 20, 30).color);
    // Idle, nothing is drawn.
    EXPECT_EQ(drawnAt(5000), 1u);
}

TEST_F(GUIInOutFaderTest, AFadeOutCoversTheRectangleAndStays)
{
    fader->fadeOut(1000);
    // Half way, at 5500, the alpha is 255 * 0.5 = 127.5, cut to 127 or 0x7F. The rows after 6000
    // show that the cover is still drawn once the time is up.
    const struct {
        u32 time;
        u32 colour;
    } frames[] = {
        {5000, 0x00000000}, {5500, 0x7F000000}, {6000, 0xFF000000}, {7000, 0xFF000000}, {9000, 0xFF000000},
    };
    for (const auto& f : frames) {
        EXPECT_EQ(drawnAt(f.time), f.colour) << f.time;
    }
}

TEST_F(GUIInOutFaderTest, AFadeInEndsAtTheFirstDrawAfterItsEnd)
{
    fader->fadeIn(1000);
    EXPECT_EQ(drawnAt(5000), 0xFF000000u);
    EXPECT_EQ(drawnAt(5500), 0x7F000000u);
    os::Timer::setTime(6000);
    // The end time itself still belongs to the fade, which is over only a millisecond later.
    // Readiness is asked before the draw, so it has to follow from the clock alone.
    EXPECT_FALSE(fader->isReady());
    EXPECT_EQ(drawnAt(6000), 0x00000000u);
    os::Timer::setTime(6001);
    EXPECT_TRUE(fader->isReady());
    EXPECT_EQ(drawnAt(6001), 1u);
    EXPECT_EQ(drawnAt(5500), 1u);  // over for good
}

TEST_F(GUIInOutFaderTest, AFadeOfNoTimeDrawsWhereItGoes)
{
    // Start and end are both 5000, so there is no span to interpolate over and the first draw must
    // already show the target colour.
    fader->fadeOut(0);
    EXPECT_EQ(drawnAt(5000), 0xFF000000u);
    fader->fadeIn(0);
    EXPECT_EQ(drawnAt(5000), 0x00000000u);
}

TEST_F(GUIInOutFaderTest, NewColoursChangeARunningFadeAtOnce)
{
    fader->fadeOut(1000);
    EXPECT_EQ(drawnAt(5500), 0x7F000000u);
    fader->setColor(video::SColor(0xFFFF0000), video::SColor(0x00FF0000));
    EXPECT_EQ(drawnAt(5500), 0x7FFF0000u);
    fader->setVisible(false);
    EXPECT_EQ(drawnAt(5500), 1u);
}

TEST_F(GUIInOutFaderTest, AttributesCarryBothColoursButLeaveTheFadeAlone)
{
    // The second colour has an alpha of 0x10, which the one-argument setColor cannot give, so the
    // two must be stored separately.
    fader->setColor(video::SColor(0xFF102030), video::SColor(0x10102030));
    boost::intrusive_ptr<io::CAttributes> attributes(new io::CAttributes());
    fader->serializeAttributes(attributes.get());
    EXPECT_EQ(attributes->getColor("FullColor").color, 0xFF102030u);
    EXPECT_EQ(attributes->getColor("TransColor").color, 0x10102030u);

    const recti covered(0, 0, 40, 30);
    const auto copy = environment->addInOutFader(&covered, parent.get());
    // Started before the attributes are read, at 5000, so it ends at 6000. Unlike setColor,
    // reading attributes must not touch the colours of a fade under way.
    copy->fadeOut(1000);
    copy->deserializeAttributes(attributes.get());
    EXPECT_EQ(faderOf(copy).getFullColor().color, 0xFF102030u);
    EXPECT_EQ(copy->getColor().color, 0x10102030u);
    // The running fade still goes from transparent black to opaque black.
    os::Timer::setTime(6000);
    driver->fills.clear();
    copy->draw();
    ASSERT_EQ(driver->fills.size(), 1u);
    EXPECT_EQ(driver->fills[0].color, 0xFF000000u);
}

}  // namespace
