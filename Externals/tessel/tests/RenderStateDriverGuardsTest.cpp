/*
 * Checks that the two scoped guards put back, on leaving a scope, what they found on entering it,
 * and that the driver draws a pending batch before it goes on under changed state. A recording
 * driver forwards option calls to the base class and counts them, while its draw and transform
 * hooks only count. Tests open an inner block for the guard and read the state after it, since the
 * guard's destructor does the restoring.
 */
#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include "tessel/video/CTextureManager.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SScopedDriverOption.h"
#include "tessel/video/SScopedTextureManagerFlag.h"

namespace tessel::video {
namespace {

constexpr u32 kFog = 0x10;
constexpr u32 kUnsupported = 0x100;

// Records the calls that the guards and the batching rules make.
class CRecordingDriver final : public IVideoDriver {
public:
    // The base takes 0xFF as the options it supports, which covers kFog (0x10) and leaves out
    // kUnsupported (0x100). The body runs after the members are built, so the base gets the
    // address of a live manager.
    CRecordingDriver() : IVideoDriver(0xFF) { setTextureManager(&textures); }

    u32 getDriverType() const override { return 1; }
    void setOption(u32 mask, bool on) override
    {
        // Counted before the base class decides, so a call that changes nothing still counts.
        ++setOptionCalls;
        IVideoDriver::setOption(mask, on);
    }
    void startBatch() { setBatching(true); }

    CTextureManager textures;
    int setOptionCalls = 0;
    int batchesDrawn = 0;
    int transformsApplied = 0;

protected:
    bool drawPendingBatch() override
    {
        ++batchesDrawn;
        return true;
    }
    void applyTransform(E_TRANSFORMATION_STATE, const core::matrix4&) override { ++transformsApplied; }
};

TEST(RenderStateDriverGuards, OptionGuardRestoresWhatItChanged)
{
    boost::intrusive_ptr<CRecordingDriver> driver(new CRecordingDriver);
    {
        SScopedDriverOption guard(driver.get(), kFog, true);
        EXPECT_TRUE(driver->getOption(kFog));
        EXPECT_FALSE(guard.getPreviousValue());
    }
    EXPECT_FALSE(driver->getOption(kFog));
    // One call from the constructor to switch fog on, one from the destructor to switch it back
    // off.
    EXPECT_EQ(driver->setOptionCalls, 2);
}

TEST(RenderStateDriverGuards, OptionGuardAlreadyInPlaceCallsNothing)
{
    boost::intrusive_ptr<CRecordingDriver> driver(new CRecordingDriver);
    driver->setOption(kFog, true);
    driver->setOptionCalls = 0;
    {
        SScopedDriverOption guard(driver.get(), kFog, true);
    }
    EXPECT_EQ(driver->setOptionCalls, 0);
    EXPECT_TRUE(driver->getOption(kFog));
}

TEST(RenderStateDriverGuards, OptionGuardUndoesAChangeMadeInBetween)
{
    boost::intrusive_ptr<CRecordingDriver> driver(new CRecordingDriver);
    driver->setOption(kFog, true);
    {
        SScopedDriverOption guard(driver.get(), kFog, true);
        // The constructor had nothing to change, but the destructor compares the current value
        // with the remembered one: it finds false against true and switches fog back on.
        driver->setOption(kFog, false);
    }
    EXPECT_TRUE(driver->getOption(kFog));
}

TEST(RenderStateDriverGuards, ExplicitRestoreLeavesTheGuardInert)
{
    boost::intrusive_ptr<CRecordingDriver> driver(new CRecordingDriver);
    {
        SScopedDriverOption guard(driver.get(), kFog, true);
        guard.restore();
        EXPECT_FALSE(driver->getOption(kFog));
        // restore() has already used up the guard, so this later change must survive the end of
        // the block with no further call.
        driver->setOption(kFog, true);
        driver->setOptionCalls = 0;
    }
    EXPECT_TRUE(driver->getOption(kFog));
    EXPECT_EQ(driver->setOptionCalls, 0);
}

TEST(RenderStateDriverGuards, NullDriverAndUnsupportedOptions)
{
    {
        // With no driver the guard reports false as the previous value, and its destructor must
        // cope with null too.
        SScopedDriverOption guard(nullptr, kFog, true);
        EXPECT_FALSE(guard.getPreviousValue());
    }
    boost::intrusive_ptr<CRecordingDriver> driver(new CRecordingDriver);
    {
        SScopedDriverOption guard(driver.get(), kUnsupported, true);
        EXPECT_FALSE(driver->getOption(kUnsupported));
    }
    // The restore found the option as remembered: one call only.
    EXPECT_EQ(driver->setOptionCalls, 1);
}

TEST(RenderStateDriverGuards, TextureManagerFlagGuard)
{
    CTextureManager textures;
    textures.setFlag(0x1 | 0x4, true);
    {
        SScopedTextureManagerFlag guard(&textures, 0x1, false);
        // Just the guarded bit moves: 0x5 loses 0x1 and becomes 0x4, then gets it back, while 0x4
        // stays set throughout.
        EXPECT_EQ(textures.getFlags(), 0x4u);
    }
    EXPECT_EQ(textures.getFlags(), 0x5u);
}

TEST(RenderStateDriverGuards, SwitchingBatchingOffDrawsThePendingBatch)
{
    boost::intrusive_ptr<CRecordingDriver> driver(new CRecordingDriver);
    driver->setOption(EDO_DYNAMIC_BATCHING, true);
    driver->setOption(EDO_DYNAMIC_BATCHING, false);
    // The option was on but no batch had been opened, so there was nothing to draw.
    EXPECT_EQ(driver->batchesDrawn, 0);

    driver->setOption(EDO_DYNAMIC_BATCHING, true);
    driver->startBatch();
    {
        SScopedDriverOption guard(driver.get(), EDO_DYNAMIC_BATCHING, false);
        EXPECT_EQ(driver->batchesDrawn, 1);
    }
    EXPECT_TRUE(driver->getOption(EDO_DYNAMIC_BATCHING));
}

TEST(RenderStateDriverGuards, FlushIfBatching)
{
    boost::intrusive_ptr<CRecordingDriver> driver(new CRecordingDriver);
    EXPECT_FALSE(driver->flushIfBatching(EFF_DRAW_PENDING_BATCH));
    EXPECT_EQ(driver->batchesDrawn, 0);
    driver->startBatch();
    EXPECT_TRUE(driver->flushIfBatching(EFF_DRAW_PENDING_BATCH));
    // The first flush ended the batch, so this one finds none open.
    EXPECT_FALSE(driver->flushIfBatching(EFF_FLUSH_COMMANDS));
    EXPECT_EQ(driver->batchesDrawn, 1);
}

TEST(RenderStateDriverGuards, TransformsAndClearColour)
{
    boost::intrusive_ptr<CRecordingDriver> driver(new CRecordingDriver);
    core::matrix4 world;
    world.setTranslation(core::vector3df(1, 2, 3));
    driver->startBatch();
    driver->setTransform(ETS_WORLD, world);
    // A new world matrix leaves the batch pending; the view matrix below forces it out. Both still
    // reach applyTransform(), hence the count of 2.
    EXPECT_EQ(driver->batchesDrawn, 0);
    EXPECT_EQ(driver->getTransform(ETS_WORLD).getTranslation(), core::vector3df(1, 2, 3));
    EXPECT_EQ(driver->getTransform(ETS_VIEW).getTranslation(), core::vector3df(0, 0, 0));
    driver->setTransform(ETS_VIEW, world);
    EXPECT_EQ(driver->batchesDrawn, 1);
    EXPECT_EQ(driver->transformsApplied, 2);

    EXPECT_FALSE(driver->isClearColorDirty());
    driver->setClearColor(SColor(0));
    // Setting the colour that is already stored does not mark it dirty.
    EXPECT_FALSE(driver->isClearColorDirty());
    driver->setClearColor(SColor(255, 10, 20, 30));
    EXPECT_TRUE(driver->isClearColorDirty());
    EXPECT_EQ(driver->getClearColor(), SColor(255, 10, 20, 30));
    EXPECT_EQ(driver->getTextureManager(), &driver->textures);
}

}  // namespace
}  // namespace tessel::video
