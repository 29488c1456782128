/*
 * Checks which frame, texture and rectangle a GUI sprite bank draws for a given time, and how its
 * texture list grows. A draw on the bank ends in the recording driver's draw2DImageImpl, whose
 * three vectors the first test reads back by index. The second test skips drawing and watches
 * texture entries and reference counts. Both share a fixture that builds the driver first, because
 * the drawer and the environment are constructed from it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/gui/CGUIEnvironment.h"
#include "tessel/gui/CGUISpriteBank.h"
#include "tessel/video/C2DDrawer.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/E_PIXEL_FORMAT.h"
#include "tessel/video/ITexture.h"
#include "zktest/tessel/SharedStringHeapScope.h"

namespace {

using namespace tessel;

// Writes down the rectangles the 2D drawer hands it.
class SpriteRecordingDriver : public video::CNullDriver {
public:
    SpriteRecordingDriver() : CNullDriver(nullptr) {}
    void draw2DImageImpl(const core::recti& destination, const core::recti& source, const video::SColor* colors,
                         const core::recti*) override
    {
        destinations.push_back(destination);
        sources.push_back(source);
        // A null colour array is recorded as 0, so the three vectors stay the same length and one
        // index describes one draw.
        firstColors.push_back(colors != nullptr ? colors[0].color : 0u);
    }
    std::vector<core::recti> destinations;
    std::vector<core::recti> sources;
    std::vector<u32> firstColors;
};

class GUISpriteBankTest : public ::testing::Test {
protected:
    boost::intrusive_ptr<video::ITexture> Texture(const char* name)
    {
        return driver->getTextureManager()->addTexture(name, 16, 16, video::EPF_A8R8G8B8);
    }

    // Members are built in this order and destroyed in reverse, so the string heap exists before
    // the driver and outlives everything below it.
    zktest::tessel::SharedStringHeapScope heap;
    boost::intrusive_ptr<SpriteRecordingDriver> driver{new SpriteRecordingDriver()};
    boost::intrusive_ptr<video::C2DDrawer> drawer{new video::C2DDrawer(driver.get())};
    boost::intrusive_ptr<gui::CGUIEnvironment> environment{new gui::CGUIEnvironment(nullptr, driver.get(), nullptr)};
};

TEST_F(GUISpriteBankTest, FramesTexturesAndPlacementsAsDrawn)
{
    boost::intrusive_ptr<gui::IGUISpriteBank> bank = environment->addEmptySpriteBank("sprites");
    ASSERT_TRUE(bank);
    const boost::intrusive_ptr<video::ITexture> texture = Texture("sprites0");
    bank->addTexture(texture.get());
    // Entry 1 exists but holds no texture, which is a different case from index 2, past the end of
    // the list.
    bank->addTexture(nullptr);
    // Rectangle r is 10 x 7 at (r * 10, 0).
    for (s32 r = 0; r < 3; ++r) {
        bank->getPositions().emplace_back(r * 10, 0, r * 10 + 10, 7);
    }
    gui::SGUISprite animated;
    animated.frameTime = 100;
    // Each pair is a texture index followed by a rectangle index, so this sprite steps through
    // rectangles 0, 1 and 2 of texture 0.
    animated.Frames = {{0, 0}, {0, 1}, {0, 2}};
    gui::SGUISprite still;
    still.Frames = {{0, 1}};
    gui::SGUISprite emptyTexture;
    emptyTexture.Frames = {{1, 0}};
    gui::SGUISprite noSuchTexture;
    noSuchTexture.Frames = {{2, 0}};
    gui::SGUISprite noSuchRectangle;
    noSuchRectangle.Frames = {{0, 3}};
    // The position in this list is the sprite number used in the cases below: 0 to 5 exist and 6
    // is past the end.
    bank->getSprites() = {animated, still, emptyTexture, noSuchTexture, noSuchRectangle, gui::SGUISprite()};

    // The frame is the elapsed time divided by the frame time: 250 / 100 gives 2, and 350 / 100
    // gives 3, which loops to 0 or is held at 2. With a start of 1000, 1150 is 150 ms in, so frame
    // 1. Centring takes off half of 10 x 7 in whole pixels, 5 and 3, hence (95, 97).
    const struct {
        const char* what;
        u32 sprite;
        u32 start, now;
        bool loop, center;
        s32 frame;  // the rectangle drawn, -1 for nothing
        core::vector2di at;
    } cases[] = {
        {"frame 2 at 250 ms", 0, 0, 250, true, false, 2, {100, 100}},
        {"looped back to frame 0 at 350 ms", 0, 0, 350, true, false, 0, {100, 100}},
        {"held on the last frame without loop", 0, 0, 350, false, false, 2, {100, 100}},
        {"times from a later start", 0, 1000, 1150, true, false, 1, {100, 100}},
        {"no frame time: always the first", 1, 0, 99999, true, false, 1, {100, 100}},
        {"centred on the point", 1, 0, 0, true, true, 1, {95, 97}},
        {"an empty texture entry", 2, 0, 0, true, false, -1, {}},
        {"a texture past the list", 3, 0, 0, true, false, -1, {}},
        {"a rectangle past the list", 4, 0, 0, true, false, -1, {}},
        {"a sprite without frames", 5, 0, 0, true, false, -1, {}},
        {"a sprite past the list", 6, 0, 0, true, false, -1, {}},
    };
    for (const auto& c : cases) {
        driver->destinations.clear();
        driver->sources.clear();
        driver->firstColors.clear();
        bank->draw2DSprite(c.sprite, core::vector2di(100, 100), nullptr, video::SColor(0xFF336699u), c.start, c.now,
                           c.loop, c.center);
        if (c.frame < 0) {
            EXPECT_TRUE(driver->destinations.empty()) << c.what;
            continue;
        }
        // Fatal on purpose, since the checks below index element 0 of the recorded vectors.
        ASSERT_EQ(driver->destinations.size(), 1u) << c.what;
        EXPECT_EQ(driver->sources[0], core::recti(c.frame * 10, 0, c.frame * 10 + 10, 7)) << c.what;
        EXPECT_EQ(driver->destinations[0], core::recti(c.at, c.at + core::vector2di(10, 7))) << c.what;
        EXPECT_EQ(driver->firstColors[0], 0xFF336699u) << c.what;
    }
}

TEST_F(GUISpriteBankTest, SettingATexturePastTheListFillsItWithEmptyEntries)
{
    boost::intrusive_ptr<gui::CGUISpriteBank> bank(new gui::CGUISpriteBank(environment.get()));
    const boost::intrusive_ptr<video::ITexture> texture = Texture("slot3");
    // Counts are compared with this starting value, so references already held elsewhere don't
    // matter.
    const int before = texture->getReferenceCount();
    bank->setTexture(3, texture.get());
    ASSERT_EQ(bank->getTextureCount(), 4u);
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(bank->getTexture(i), nullptr) << i;
    }
    EXPECT_EQ(bank->getTexture(3), texture);
    EXPECT_EQ(bank->getTexture(4), nullptr);
    EXPECT_EQ(texture->getReferenceCount(), before + 1);
    // Replacing an entry gives its reference back.
    bank->setTexture(3, nullptr);
    // Clearing the last entry leaves the list at four; it does not shrink.
    EXPECT_EQ(bank->getTextureCount(), 4u);
    EXPECT_EQ(texture->getReferenceCount(), before);
}

}  // namespace
