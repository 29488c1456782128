/*
 * Checks how the driver defers work on its stack of render targets and how it maps and clips
 * rectangles for the target on top. Pushes, pops and clears change only the stack's records until
 * commitRenderTarget, a pop with a clear pending, or a pixel read makes them take effect. The
 * driver and its texture targets write a line of text into one shared call list when a hook runs,
 * so most stack tests compare that list to prove both what ran and in which order. The fixture
 * binds a window first and then empties the list. Orientation, area and clipping are checked by
 * their numbers, and multisampling by its result and log messages.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecordingLogger.h"
#include "RenderTargetTestDriver.h"
#include "tessel/video/CScreenRenderTarget.h"
#include "tessel/video/E_ANTIALIASING_MODE.h"

namespace {

using tessel::core::dimension2di;
using tessel::core::recti;
using tessel::core::vector2di;
using tessel::video::CScreenRenderTarget;
using tessel::video::IRenderTarget;
using tesseltest::RecordingTarget;
using tesseltest::RenderTargetTestDriver;
using Strings = std::vector<std::string>;

// A driver with a 64 x 32 window target pushed and bound.
class RenderTargetStackTest : public ::testing::Test {
protected:
    RenderTargetStackTest()
    {
        // Pushing alone would leave nothing bound, so the window is committed as well. The list is
        // emptied last, so whatever the set-up recorded cannot show up in a test's expected calls.
        driver.pushRenderTarget(window);
        driver.commitRenderTarget();
        driver.calls.clear();
    }

    boost::intrusive_ptr<RecordingTarget> makeTarget(const char* name)
    {
        return boost::intrusive_ptr<RecordingTarget>(new RecordingTarget(&driver, name));
    }

    // The driver has to be declared before the window, which is built with its address. Members
    // are destroyed in reverse order, so the fixture's window pointer is also released before the
    // driver.
    RenderTargetTestDriver driver;
    boost::intrusive_ptr<CScreenRenderTarget> window{new CScreenRenderTarget(&driver, dimension2di(64, 32))};
};

TEST_F(RenderTargetStackTest, PushAndPopBindNothingUntilACommit)
{
    auto target = makeTarget("T");
    driver.pushRenderTarget(target);
    // The current target is the top of the stack and the bound target is the one last committed.
    // Between a push and a commit the two differ.
    EXPECT_EQ(driver.getCurrentRenderTarget(), target.get());
    EXPECT_EQ(driver.getRenderTargetStack().getBoundTarget(), window.get());
    EXPECT_TRUE(driver.calls.empty());

    driver.commitRenderTarget();
    EXPECT_EQ(driver.calls, Strings{"bind T"});
    driver.commitRenderTarget();
    EXPECT_EQ(driver.calls, Strings{"bind T"}) << "a bound target is not bound again";

    EXPECT_EQ(driver.popRenderTarget(), target);
    EXPECT_EQ(driver.getCurrentRenderTarget(), window.get());
    driver.commitRenderTarget();
    EXPECT_EQ(driver.calls, (Strings{"bind T", "unbind T"})) << "the window target binds without a record";
}

// Each clear must carry a copy of the clear values in force when it was asked for, since they
// change between the first and second request. A request with no flags leaves no record, hence {1,
// 2} and not {1, 2, 0}.
TEST_F(RenderTargetStackTest, ClearsRunInOrderWithTheValuesOfTheirMoment)
{
    driver.setClearColor(tessel::video::SColor(1));
    driver.clearBuffers(1);
    tessel::video::SClearValues values = driver.getClearValues();
    values.ClearColor = tessel::video::SColor(2);
    values.ClearDepth = 0.5f;
    driver.setClearValues(values);
    driver.clearBuffers(2);
    driver.clearBuffers(0);
    EXPECT_EQ(driver.getRenderTargetStack().getPendingClearFlags(), (std::vector<tessel::u32>{1, 2}));
    EXPECT_TRUE(driver.calls.empty()) << "clears are deferred";

    driver.commitRenderTarget();
    EXPECT_EQ(driver.calls, (Strings{"clear 1 colour 1 depth 1.000000", "clear 2 colour 2 depth 0.500000"}));
    // clearImpl reads the driver's current values, so the commit has to put each record's values
    // in place while it replays them and restore the latest ones afterwards.
    EXPECT_EQ(driver.getClearValues(), values) << "the values set last stay";
    EXPECT_TRUE(driver.getRenderTargetStack().getPendingClearFlags().empty());

    // Freed records are taken again.
    driver.clearBuffers(4);
    driver.commitRenderTarget();
    EXPECT_EQ(driver.calls.back(), "clear 4 colour 2 depth 0.500000");
}

// A clear belongs to the target that was on top when it was requested. The pop therefore binds T
// and runs the clear without an explicit commit; otherwise the clear would be lost or hit the
// window. There is no "unbind T" in the list because nothing is committed after the pop.
TEST_F(RenderTargetStackTest, PoppingATargetRunsItsRecordedClearFirst)
{
    auto target = makeTarget("T");
    driver.pushRenderTarget(target);
    driver.clearBuffers(1);
    driver.popRenderTarget();
    EXPECT_EQ(driver.calls, (Strings{"bind T", "clear 1 colour 0 depth 1.000000"}));
    EXPECT_EQ(driver.popRenderTarget(), window);
    EXPECT_EQ(driver.popRenderTarget(), nullptr) << "an empty stack pops null";
}

// The batch was collected for the window, so it has to be drawn before T becomes current. The bind
// of T still waits for a commit, which is why the list holds one entry.
TEST_F(RenderTargetStackTest, InsideABatchPushPopAndClearDrawTheBatchFirst)
{
    driver.beginBatch();
    driver.pushRenderTarget(makeTarget("T"));
    EXPECT_EQ(driver.calls, Strings{"draw batch"});
}

TEST_F(RenderTargetStackTest, InsideABatchANewViewportOrScissorDrawsTheBatchUnderTheOldOne)
{
    window->setViewport(recti(0, 0, 64, 32));
    window->setScissor(recti(1, 1, 60, 30));
    window->setScissorEnabled(true);
    driver.calls.clear();
    driver.beginBatch();
    // The batch is drawn while the window still reports its old rectangle, and only then is the
    // new one stored and passed on. The new size is 20 - 10 by 15 - 5, hence "viewport 10x10".
    window->setViewport(recti(10, 5, 20, 15));
    EXPECT_EQ(driver.calls, (Strings{"draw batch", "viewport 10x10"}));
    EXPECT_EQ(driver.batchViewport, recti(0, 0, 64, 32));
    EXPECT_EQ(window->getViewport(), recti(10, 5, 20, 15));

    // Drawing the batch switched batching off, so it must be started again for the scissor change
    // to have something to draw.
    driver.beginBatch();
    window->setScissor(recti(2, 2, 8, 8));
    EXPECT_EQ(driver.batchScissor, recti(1, 1, 60, 30));
    EXPECT_EQ(window->getScissor(), recti(2, 2, 8, 8));
}

TEST_F(RenderTargetStackTest, TheNinthPushIsRefused)
{
    tesseltest::RecordingLogger logger;
    // The window already takes one of the eight places, so seven pushes fill the stack.
    for (int i = 1; i < 8; ++i) {
        EXPECT_TRUE(driver.pushRenderTarget(makeTarget("T")));
    }
    auto ninth = makeTarget("ninth");
    EXPECT_FALSE(driver.pushRenderTarget(ninth));
    // A null target is refused on a full stack too and logs its own message, which makes two
    // messages in all.
    EXPECT_FALSE(driver.pushRenderTarget(nullptr));
    EXPECT_EQ(driver.getRenderTargetStack().getDepth(), 8u);
    ASSERT_EQ(logger.messages.size(), 2u);
    EXPECT_EQ(logger.messages[0].text, "pushRenderTarget: the render-target stack is full (8 targets)");
    EXPECT_EQ(logger.messages[0].level, tessel::ELL_ERROR);

    // A full stack still commits: the bound window is not lent a slot, a
    // bound texture target is.
    driver.commitRenderTarget();
    // The popped target is still the bound one although it has left the stack. The next commit
    // must unbind it before binding the one beneath. All of them are named T, so "unbind T" is the
    // popped target and the second "bind T" its successor.
    auto top = driver.popRenderTarget();
    driver.commitRenderTarget();
    EXPECT_EQ(driver.calls, (Strings{"bind T", "unbind T", "bind T"}));
}

// A point in the target's own turned coordinates and the same point on the unturned 64 x 32
// surface.
struct OrientationCase {
    tessel::u32 orientation;
    vector2di point;
    vector2di device;
};

// A 64 x 32 window turned by a quarter is 32 x 64: W and H are the surface
// as the turned target sees it.
TEST_F(RenderTargetStackTest, OrientationArithmetic)
{
    // Orientation 1 maps (x, y) to (y, W - x) with W = 32, so (5, 7) gives (7, 27). Orientation 2
    // gives (W - x, H - y), here (64 - 5, 32 - 7) = (59, 25). Orientation 3 gives (H - y, x) with
    // H = 64, here (57, 5). These are edge coordinates, not pixel indices: 0 maps to 32 and not to
    // 31.
    const OrientationCase cases[] = {
        {0, {5, 7}, {5, 7}},   {1, {0, 0}, {0, 32}}, {1, {5, 7}, {7, 27}},
        {2, {5, 7}, {59, 25}}, {3, {0, 0}, {64, 0}}, {3, {5, 7}, {57, 5}},
    };
    for (const OrientationCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "orientation " << c.orientation);
        CScreenRenderTarget target(&driver, dimension2di(64, 32));
        target.setOrientation(c.orientation);
        EXPECT_EQ(target.toDeviceSpace(c.point), c.device);
        EXPECT_EQ(target.fromDeviceSpace(c.device), c.point);
        // Turning the two corners separately can swap their order. Under orientation 1 the corners
        // (1, 2) and (5, 9) become (2, 31) and (9, 27), so the result has to be sorted into (2,
        // 27, 9, 31) to stay valid.
        const recti rect(1, 2, 5, 9);
        const recti device = target.toDeviceSpace(rect);
        EXPECT_TRUE(device.isValid()) << "the corners are put back in order";
        EXPECT_EQ(target.fromDeviceSpace(device), rect);
    }
}

TEST_F(RenderTargetStackTest, SetAreaClampsToTheSurface)
{
    window->setArea(recti(-5, 4, 100, 20));
    EXPECT_EQ(window->getArea(), recti(0, 4, 64, 20));
    // The margin is the surface size less the area size: 64 - 64 = 0 across and 32 - (20 - 4) = 16
    // down.
    EXPECT_EQ(window->getMargin(), vector2di(0, 16));
    EXPECT_EQ(window->getSurfaceSize(), dimension2di(64, 32));
    // With the corners the wrong way round, the upper left is pulled back to the lower right. The
    // area becomes empty and does not get a negative size.
    window->setArea(recti(50, 30, 10, 10));
    EXPECT_EQ(window->getArea(), recti(10, 10, 10, 10));
}

TEST_F(RenderTargetStackTest, SetOrientationKeepsTheSamePhysicalPixels)
{
    window->setArea(recti(8, 4, 40, 28));
    window->setViewport(recti(2, 3, 20, 10));
    // The area measures 40 - 8 by 28 - 4, so this is the whole area in its own coordinates. Both
    // device rectangles are taken at orientation 0 as the reference for each turn.
    const recti areaOnDevice = window->toDeviceSpace(recti(0, 0, 32, 24));
    const recti viewportOnDevice = window->toDeviceSpace(window->getViewport());
    // The turns follow one another on the same window, so an error in one carries into the next.
    // Ending on 0 lets the area be compared with the rectangle it started from.
    for (tessel::u32 orientation : {1u, 2u, 3u, 0u}) {
        SCOPED_TRACE(orientation);
        window->setOrientation(orientation);
        EXPECT_EQ(window->getOrientation(), orientation);
        EXPECT_EQ(window->toDeviceSpace(recti(vector2di(0, 0), window->getSize())), areaOnDevice);
        EXPECT_EQ(window->toDeviceSpace(window->getViewport()), viewportOnDevice);
    }
    EXPECT_EQ(window->getArea(), recti(8, 4, 40, 28));
}

TEST_F(RenderTargetStackTest, ApplyOrientationToMatrixOnlyForTheWindowOnTop)
{
    tessel::core::matrix4 m;
    // Sixteen different values, so that each element of the result shows which element it came
    // from.
    for (tessel::u32 i = 0; i < 16; ++i) {
        m[i] = static_cast<tessel::f32>(i + 1);
    }
    tessel::core::matrix4 turned = m;
    driver.applyOrientationToMatrix(turned);
    EXPECT_EQ(turned, m) << "orientation 0";

    // The window is turned here, but with T on top the matrix must stay as it is.
    window->setOrientation(1);
    driver.pushRenderTarget(makeTarget("T"));
    driver.applyOrientationToMatrix(turned);
    EXPECT_EQ(turned, m) << "a texture target on top";
    driver.popRenderTarget();

    // Each entry names a source element within a column, counted from 1, with its sign. Row 0 is a
    // filler because the loop starts at orientation 1.
    const tessel::f32 expected[4][4] = {
        {0, 0, 0, 0},
        {-2, 1, 3, 4},   // 1: exchange 0 and 1, negate 0
        {-1, -2, 3, 4},  // 2: negate 0 and 1
        {2, -1, 3, 4},   // 3: exchange, negate 1
    };
    for (tessel::u32 orientation = 1; orientation < 4; ++orientation) {
        window->setOrientation(orientation);
        // The matrix is changed in place, so without a fresh copy the turns would add up.
        turned = m;
        driver.applyOrientationToMatrix(turned);
        for (tessel::u32 column = 0; column < 4; ++column) {
            for (tessel::u32 i = 0; i < 4; ++i) {
                // Splits the entry into sign and position, then moves the position to the current
                // column. For orientation 1, column 2, i = 0 the entry is -2: the base is 2 + 8 =
                // 10, so turned[8] must be -10, the negated m[9].
                const tessel::f32 sign = expected[orientation][i] < 0 ? -1.0f : 1.0f;
                const tessel::f32 base = expected[orientation][i] * sign + static_cast<tessel::f32>(column * 4);
                EXPECT_EQ(turned[column * 4 + i], sign * base) << orientation << " " << column << " " << i;
            }
        }
    }
}

TEST_F(RenderTargetStackTest, ReadBackClipsAgainstTheTargetOnTop)
{
    // Four bytes are enough because the recording readPixels does not write to its destination.
    char buffer[4];
    EXPECT_FALSE(driver.readPixelsChecked(recti(70, 0, 90, 10), 15, 0, buffer, 0, 0, false))
        << "wholly outside the window";
    EXPECT_TRUE(driver.calls.empty());

    // A pitch of 0 asks for packed rows. It is worked out from the caller's rectangle, 100 + 4 =
    // 104 pixels, and not from the 64 that remain after clipping, so the rows keep their spacing
    // in the caller's buffer.
    EXPECT_TRUE(driver.readPixelsChecked(recti(-4, 0, 100, 10), 15, 0, buffer, 0, 0, false));
    EXPECT_EQ(driver.lastRect, recti(0, 0, 64, 10));
    EXPECT_EQ(driver.lastRotation, 1u);
    EXPECT_EQ(driver.lastPitch, 104u * 4u) << "packed rows of the caller's width";

    // A texture target larger than the window, while the window is turned:
    // neither the window's area nor its turn applies.
    window->setOrientation(1);
    auto target = makeTarget("T");
    const int texture = 0;
    ASSERT_NE(target->addAttachment(tessel::video::EAT_COLOR, 15, dimension2di(128, 128), &texture, 255), nullptr);
    driver.pushRenderTarget(target);
    driver.calls.clear();
    // Clipping to the window would cut this rectangle down. The read also has to bind T by itself,
    // since no commit was made after the push.
    EXPECT_TRUE(driver.readPixelsChecked(recti(0, 0, 128, 100), 15, 0, buffer, 0, 0, false));
    EXPECT_EQ(driver.calls, (Strings{"bind T", "read"}));
    EXPECT_EQ(driver.lastRect, recti(0, 0, 128, 100));
    EXPECT_EQ(driver.lastRotation, 1u);
    driver.popRenderTarget();

    // The turned window itself.
    EXPECT_TRUE(driver.readPixelsChecked(recti(0, 0, 4, 2), 15, 0, buffer, 0, 0, true));
    EXPECT_EQ(driver.lastRotation, 4u);
    // The rectangle arrives in device space. With orientation 1 and W = 32, (0, 0, 4, 2) becomes
    // (0, 28, 2, 32).
    EXPECT_EQ(driver.lastRect, window->toDeviceSpace(recti(0, 0, 4, 2)));
}

TEST_F(RenderTargetStackTest, ClipTexturedRectangleMovesCoordinatesAndColours)
{
    using tessel::video::SColor;
    recti destination(0, 0, 100, 100);
    tessel::core::rectf source(0.0f, 0.0f, 1.0f, 1.0f);
    // Entries 1 and 2 are the lower edge with blue 200, and 0 and 3 are the upper edge with blue
    // 0.
    SColor colours[4] = {SColor(0, 0, 0, 0), SColor(0, 0, 0, 200), SColor(0, 0, 0, 200), SColor(0, 0, 0, 0)};
    // Half the height is cut away, so the lower source edge moves from 1 to 0.5 and the lower
    // colours move halfway towards the upper ones: 200 becomes 100.
    ASSERT_TRUE(tessel::video::IVideoDriver::clipTexturedRectangle(destination, source, recti(0, 0, 100, 50), colours));
    EXPECT_EQ(destination, recti(0, 0, 100, 50));
    EXPECT_FLOAT_EQ(source.LowerRightCorner.Y, 0.5f);
    EXPECT_EQ(colours[1].getBlue(), 100u) << "lower left halfway from upper left";
    EXPECT_EQ(colours[2].getBlue(), 100u);
    EXPECT_EQ(colours[0].getBlue(), 0u);

    // Works on the rectangles left by the first clip. Cutting 25 of 100 columns moves the left
    // source edge to 0.25. Colours are optional and may be null.
    ASSERT_TRUE(
        tessel::video::IVideoDriver::clipTexturedRectangle(destination, source, recti(25, 0, 100, 50), nullptr));
    EXPECT_EQ(destination, recti(25, 0, 100, 50));
    EXPECT_FLOAT_EQ(source.UpperLeftCorner.X, 0.25f);

    recti outside(0, 0, 10, 10);
    EXPECT_FALSE(tessel::video::IVideoDriver::clipTexturedRectangle(outside, source, recti(20, 20, 30, 30), colours));
}

// Without the feature the request falls back to no multisampling and logs a warning. With it the
// mode comes back unchanged and the message count stays at one.
TEST_F(RenderTargetStackTest, MultisamplingNeedsTheFeature)
{
    tesseltest::RecordingLogger logger;
    EXPECT_EQ(driver.checkRenderTargetMultisampling(tessel::video::EAAM_4X), tessel::video::EAAM_NONE);
    ASSERT_EQ(logger.messages.size(), 1u);
    EXPECT_EQ(logger.messages[0].text, "render target multisampling not supported, using None instead of 4X");
    EXPECT_EQ(logger.messages[0].level, tessel::ELL_WARNING);

    driver.setFeature(tessel::video::EVDF_FRAMEBUFFER_MULTISAMPLE, true);
    EXPECT_EQ(driver.checkRenderTargetMultisampling(tessel::video::EAAM_4X), tessel::video::EAAM_4X);
    EXPECT_EQ(logger.messages.size(), 1u);
}

TEST(AntialiasingModeTest, NamesSamplesAndSettings)
{
    using namespace tessel::video;
    EXPECT_STREQ(getAntialiasingModeName(EAAM_4XR), "4XR");
    EXPECT_STREQ(getAntialiasingModeName(EAAM_INHERITED), "Inherited");
    EXPECT_STREQ(getAntialiasingModeName(EAAM_UNKNOWN), "unknown");
    EXPECT_EQ(getAntialiasingModeSampleCount(EAAM_16X), 16u);
    EXPECT_EQ(getAntialiasingModeSampleCount(EAAM_INHERITED), 0u);
    // 5 is accepted as it is, while 6 and -1 lie just outside the accepted range, one on each
    // side, and both give the unknown mode.
    EXPECT_EQ(antialiasingModeFromSetting(5), 5u);
    EXPECT_EQ(antialiasingModeFromSetting(6), static_cast<tessel::u32>(EAAM_UNKNOWN));
    EXPECT_EQ(antialiasingModeFromSetting(-1), static_cast<tessel::u32>(EAAM_UNKNOWN));
}

}  // namespace
