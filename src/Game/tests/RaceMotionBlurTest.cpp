// The race's motion blur on the null driver: the car target made with the
// driver's option 1 off, and the matrices the blur is given: the first frame
// without lag, a still camera, the frame rate between applications and the
// lag factor, which is not clamped.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "CarTestOptions.h"
#include "Core/GameClock.h"
#include "Game/Racing/RaceMotionBlur.h"
#include "tessel/core/matrix4.h"
#include "tessel/core/quaternion.h"
#include "tessel/core/tessel_math.h"
#include "tessel/os/Timer.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/ITexture.h"

namespace racemotionblurtest {

using tessel::core::matrix4;
using tessel::core::vector3df;

// Runs the motion blur on a driver that draws nothing and under a clock the tests move by hand,
// then checks the matrices, the frame rate and the lag it reports. The fixture points the engine
// timer at this counter, and Advance adds microseconds to it between calls to Apply. Each Apply
// takes its lag from the frame rate known before it and only then updates that rate, so the order
// of Advance, Apply and the getters matters. The expected matrices are rebuilt with the helpers
// below and compared within a relative tolerance.
uint64_t sNowMicroseconds = 0;

uint64_t InjectedNow()
{
    // A plain function without state of its own, since the timer takes a function pointer. Time
    // stands still until a test changes the counter.
    return sNowMicroseconds;
}

// A null driver that notes, for every render target it is asked for, whether
// option 1 was on, and every switch of that option.
class OptionRecordingDriver : public tessel::video::CNullDriver {
public:
    OptionRecordingDriver() : CNullDriver(nullptr) {}
    boost::intrusive_ptr<tessel::video::IRenderTarget> createRenderTarget(tessel::u32 mode) override
    {
        // Noted before the base class runs, so the entry is the option's value at the moment the
        // target was requested.
        optionAtTargets.push_back(getOption(1));
        return CNullDriver::createRenderTarget(mode);
    }
    void setOption(tessel::u32 mask, bool on) override
    {
        // Tests the lowest bit only, so a call that sets several options at once is noted too, and
        // a call for other options is passed on without an entry.
        if ((mask & 1u) != 0) {
            switches.push_back(on);
        }
        CNullDriver::setOption(mask, on);
    }

    std::vector<bool> optionAtTargets;
    std::vector<bool> switches;
};

// The largest difference between two matrices' elements, relative to the
// larger of 1 and the element.
float MatrixError(const matrix4& a, const matrix4& b)
{
    float worst = 0.0f;
    for (tessel::u32 i = 0; i < 16; ++i) {
        // Large elements are compared by ratio and small ones by plain difference: 20002 against
        // 20000 gives about 0.0001, while 0.002 against 0.001 gives 0.001 and not a factor of two.
        const float scale = std::max(1.0f, std::fabs(b[i]));
        worst = std::max(worst, std::fabs(a[i] - b[i]) / scale);
    }
    return worst;
}

using Point4 = std::array<float, 4>;

// The matrix times a column (engine matrices are column-major).
Point4 Transform(const matrix4& m, const Point4& p)
{
    Point4 out{};
    for (tessel::u32 row = 0; row < 4; ++row) {
        for (tessel::u32 column = 0; column < 4; ++column) {
            // The index steps by 4 per column, so the translation, in column 3, is read from
            // elements 12 to 14. The result keeps its fourth component, and callers divide by it
            // to get a point back.
            out[row] += m[column * 4 + row] * p[column];
        }
    }
    return out;
}

matrix4 Projection()
{
    matrix4 projection;
    matrix4::setPerspective(projection, 1.0f, 1136.0f / 640.0f, 10.0f, 20000.0f);
    return projection;
}

matrix4 LookAt(const vector3df& position, const vector3df& target)
{
    matrix4 view;
    // The up vector is fixed to Y, so the position must not lie straight above or below the
    // target. Each camera in these tests has some sideways distance.
    view.buildCameraLookAtMatrixRH(position, target, vector3df(0, 1, 0));
    return view;
}

class RaceMotionBlurTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The source is installed before the game clock is reset, so the reset already happens
        // under injected time. TearDown keeps the same order, to leave the clock on the normal
        // source.
        sNowMicroseconds = 7000000;
        tessel::os::Timer::setTimeSource(&InjectedNow);
        GameClock::Reset();
        cartestoptions::SetFloat("MotionBlur_LerpScaleFactor", 0.1f);
        m_driver = new OptionRecordingDriver();
    }
    void TearDown() override
    {
        tessel::os::Timer::setTimeSource(nullptr);
        GameClock::Reset();
    }

    void Init(RaceMotionBlur& blur)
    {
        blur.Init(m_driver.get(), "MotionBlurMRT", "MotionBlur", "MotionBlur.glsl", "#define _VERTEX\n",
                  "#define _FRAGMENT\n#define WIN32", tessel::video::SColor(255, 255, 255, 255));
    }
    static void Advance(uint64_t microseconds) { sNowMicroseconds += microseconds; }

    boost::intrusive_ptr<OptionRecordingDriver> m_driver;
};

TEST_F(RaceMotionBlurTest, TheCarTargetIsMadeWithOptionOneOffAndTheOptionIsRestored)
{
    for (const bool before : {true, false}) {
        SCOPED_TRACE(before ? "option on before" : "option off before");
        // A fresh driver for each pass, because the count of targets below starts from an empty
        // list. The blur is local to the loop body and is gone before its driver is replaced.
        m_driver = new OptionRecordingDriver();
        m_driver->setOption(1, before);
        // Drops the entry made by the line above, so that only switches made by Init remain.
        m_driver->switches.clear();
        RaceMotionBlur blur;
        blur.Init(m_driver.get(), "MotionBlurMRT", "MotionBlur", "MotionBlur.glsl", "#define _VERTEX\n",
                  "#define _FRAGMENT\n#define WIN32", tessel::video::SColor(255, 255, 255, 255));
        // The effect's own target first, then "CarMRT".
        ASSERT_EQ(m_driver->optionAtTargets.size(), 2u);
        EXPECT_FALSE(m_driver->optionAtTargets[1]);
        EXPECT_EQ(m_driver->getOption(1), before);
        // A switch is expected even when the option was off from the start; Init does not skip it
        // in that case.
        ASSERT_FALSE(m_driver->switches.empty());
        EXPECT_EQ(m_driver->switches.back(), before);
        ASSERT_NE(blur.GetCarDepthTexture(), nullptr);
        EXPECT_EQ(std::string(blur.GetCarDepthTexture()->getName()), "CarMRTdepthSampler");
        ASSERT_NE(blur.GetCarTarget().colorTexture, nullptr);
        EXPECT_EQ(blur.GetCarTarget().colorTexture->getSize(), blur.GetCarDepthTexture()->getSize());
        EXPECT_TRUE(blur.IsFirstFrame());
        // Before any Apply both matrices still equal a default matrix4.
        EXPECT_EQ(blur.GetViewProjectionInverse(), matrix4());
        EXPECT_EQ(blur.GetPrevViewProjection(), matrix4());
    }
}

TEST_F(RaceMotionBlurTest, TheFirstFrameAfterInitOrResetHasNoLag)
{
    const matrix4 projection = Projection();
    // At the driver's starting rate of 60 these factors would mean lags of 6, 0.12 and 1. None of
    // them may show on a first frame, from whatever angle the camera looks.
    const struct {
        const char* name;
        vector3df position;
        vector3df target;
        float factor;
    } cases[] = {
        {"behind the car", {5500, 300, 5000}, {5500, 0, 5500}, 0.1f},
        {"from the side, turned", {5000, 800, 5600}, {5600, 0, 5400}, 0.1f},
        {"low and close, small factor", {120, 40, -300}, {0, 0, 0}, 0.002f},
        {"high above, factor one frame", {-2000, 4000, 300}, {-1800, 0, 900}, 1.0f / 60.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cartestoptions::SetFloat("MotionBlur_LerpScaleFactor", c.factor);
        const matrix4 view = LookAt(c.position, c.target);
        const matrix4 product = projection * view;

        m_driver = new OptionRecordingDriver();
        RaceMotionBlur blur;
        Init(blur);
        blur.Apply(projection, view);
        EXPECT_FALSE(blur.IsFirstFrame());
        EXPECT_LT(MatrixError(blur.GetPrevViewProjection(), product), 1e-4f);
        // The inverse takes the target's screen point back to the target
        // (within the depth precision of a far plane 2000 times the near).
        const Point4 screen = Transform(product, {c.target.X, c.target.Y, c.target.Z, 1.0f});
        // The projected point is passed on without dividing it, so the division by the fourth
        // component after the inverse is enough to return to world units.
        const Point4 back = Transform(blur.GetViewProjectionInverse(), screen);
        EXPECT_NEAR(back[0] / back[3], c.target.X, 0.5f);
        EXPECT_NEAR(back[1] / back[3], c.target.Y, 0.5f);
        EXPECT_NEAR(back[2] / back[3], c.target.Z, 0.5f);

        // A reset after frames elsewhere forgets them.
        Advance(16000);
        // Moves the camera 400 units aside, so a pose kept across the reset would pull the next
        // matrix away from the plain product.
        blur.Apply(projection, LookAt(c.position + vector3df(400, 0, 0), c.target));
        Advance(16000);
        blur.Reset();
        EXPECT_TRUE(blur.IsFirstFrame());
        blur.Apply(projection, view);
        EXPECT_LT(MatrixError(blur.GetPrevViewProjection(), product), 1e-4f);
    }
}

TEST_F(RaceMotionBlurTest, AStillCameraGivesEqualMatrices)
{
    RaceMotionBlur blur;
    Init(blur);
    const matrix4 projection = Projection();
    const matrix4 view = LookAt(vector3df(5400, 250, 5100), vector3df(5500, 0, 5500));
    const matrix4 product = projection * view;
    // After the first frame the lag is 6 and then about 3, as 33 ms make a rate near 30. Both
    // exceed 1, yet going from a pose towards the same pose gives that pose at any lag.
    for (int frame = 0; frame < 4; ++frame) {
        SCOPED_TRACE(frame);
        blur.Apply(projection, view);
        EXPECT_LT(MatrixError(blur.GetPrevViewProjection(), product), 1e-4f);
        Advance(33000);
    }
}

TEST_F(RaceMotionBlurTest, TheFrameRateFollowsTheClockAndStaysWhenNoTimePasses)
{
    RaceMotionBlur blur;
    Init(blur);
    const matrix4 projection = Projection();
    const matrix4 view = LookAt(vector3df(0, 200, -400), vector3df(0, 0, 0));
    // The first frame takes the driver's statistic (60 before any sample).
    blur.Apply(projection, view);
    EXPECT_FLOAT_EQ(blur.GetFrameRate(), 60.0f);
    // The rate is one over the time since the last application: 0.02 s gives 50, 0.04 s gives 25.
    // With no time passed the former value stays, which also avoids a division by zero.
    const struct {
        uint64_t advance;
        float frameRate;
    } steps[] = {
        {20000, 50.0f},  // 0.02 s
        {0, 50.0f},      // the same millisecond: within 0.00001 s
        {0, 50.0f},     {40000, 25.0f}, {0, 25.0f},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::to_string(step.advance) + " us");
        // Has to be read before Apply, which replaces it. In the 40000 step the lag is 0.1 times
        // 50, so 5, and the new rate of 25 shows in the lag only one step later.
        const float rateBefore = blur.GetFrameRate();
        Advance(step.advance);
        blur.Apply(projection, view);
        // The lag of this application uses the rate from before it.
        EXPECT_FLOAT_EQ(blur.GetLagFactor(), 0.1f * rateBefore);
        EXPECT_NEAR(blur.GetFrameRate(), step.frameRate, 0.01f);
    }
}

TEST_F(RaceMotionBlurTest, TheLagFactorIsNotClamped)
{
    const matrix4 projection = Projection();
    const vector3df target(5500, 0, 5500);
    const vector3df before(5500, 300, 5000);
    const vector3df after(5520, 300, 5010);
    const matrix4 previousView = LookAt(before, target);
    // The lag is the factor times 60: 0.1 gives 6 and -0.01 gives -0.6. The rows thus cover a lag
    // beyond 1, one in between, none at all and a negative one, where a clamp to the range 0 to 1
    // would alter the first and the last.
    const struct {
        float factor;
        float lag;
    } cases[] = {
        {0.1f, 6.0f},
        {0.5f / 60.0f, 0.5f},
        {0.0f, 0.0f},
        {-0.01f, -0.6f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.factor);
        cartestoptions::SetFloat("MotionBlur_LerpScaleFactor", c.factor);
        m_driver = new OptionRecordingDriver();
        RaceMotionBlur blur;
        Init(blur);
        blur.Apply(projection, previousView);
        // No time passes: the second frame keeps the driver's 60.
        const matrix4 view = LookAt(after, target);
        blur.Apply(projection, view);
        EXPECT_NEAR(blur.GetLagFactor(), c.lag, 1e-5f);

        // The lagged camera: translation and rotation each k of the way
        // back to last frame's.
        const float k = c.lag;
        tessel::core::quaternion rotation;
        rotation.fromEulerRadians(view.getRotationDegrees() * tessel::core::DEGREES_TO_RADIANS);
        tessel::core::quaternion previousRotation;
        previousRotation.fromEulerRadians(previousView.getRotationDegrees() * tessel::core::DEGREES_TO_RADIANS);
        tessel::core::quaternion lagged;
        // Parameter 0 is the present rotation and 1 last frame's, the same direction as the
        // translation weights below.
        lagged.slerp(rotation, previousRotation, k);
        vector3df degrees;
        lagged.toEuler(degrees);
        // Starts as a copy of the present view, and only rotation and translation are replaced.
        matrix4 laggedView = view;
        laggedView.setRotationDegrees(degrees);
        // With k at 6 this is six times the previous translation less five times the present one,
        // six steps back along the movement. With -0.6 it lands ahead of the present view.
        laggedView.setTranslation(previousView.getTranslation() * k + view.getTranslation() * (1.0f - k));
        EXPECT_LT(MatrixError(blur.GetPrevViewProjection(), projection * laggedView), 1e-4f);
        // Only the row with lag 6 gets here. Its translation lies six times the movement away, far
        // above the 1.5 asked for; a lag clamped to 1 would give just the movement itself.
        if (k > 1.0f) {
            // Further back than last frame's camera.
            const float moved = (view.getTranslation() - previousView.getTranslation()).getLength();
            const float lagDistance = (laggedView.getTranslation() - view.getTranslation()).getLength();
            EXPECT_GT(lagDistance, moved * 1.5f);
        }
    }
}

TEST_F(RaceMotionBlurTest, WithoutADriverNothingIsMadeAndApplyStillKeepsTheMatrices)
{
    RaceMotionBlur blur;
    blur.Init(nullptr, "MotionBlurMRT", "MotionBlur", "MotionBlur.glsl", "#define _VERTEX\n",
              "#define _FRAGMENT\n#define WIN32", tessel::video::SColor(255, 255, 255, 255));
    EXPECT_EQ(blur.GetCarDepthTexture(), nullptr);
    EXPECT_EQ(blur.GetMaterial(), nullptr);
    // With no driver this call has nothing to draw and the test only needs it to return, even with
    // null arguments.
    blur.RenderSceneAndCar(nullptr, nullptr);
    const matrix4 projection = Projection();
    const matrix4 view = LookAt(vector3df(0, 100, -300), vector3df(0, 0, 0));
    blur.Apply(projection, view);
    // The matrices do not depend on the driver: this is a first frame, so the kept matrix is again
    // the plain product without lag.
    EXPECT_LT(MatrixError(blur.GetPrevViewProjection(), projection * view), 1e-4f);
}

}  // namespace racemotionblurtest
