/*
 * Drives the canvas without a window or graphics library: one fake stands in for the windows,
 * another records the primitives, and the clock is a number the tests move by hand. Shapes are
 * added to a list, each draw turns them into primitives, and the time since the previous draw is
 * taken off their life. Shape life is in milliseconds while the clock counts microseconds. The
 * tests check colours, vertices and modes, when shapes leave the list, and the reports for
 * primitive calls made out of order.
 */
#include <gtest/gtest.h>

#include "zkf/core/Assert.h"
#include "zkf/remote/Canvas.h"
#include "zkf/remote/CanvasRenderer.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace zkf {
namespace {

// Keeps every primitive it is handed.
class RecordingRenderer : public CanvasRenderer {
public:
    struct Primitive {
        int32_t mode;
        std::vector<float> vertices;
        float rgba[4];
        float rotation;
    };
    void Begin(int32_t width, int32_t height) override { begins.push_back({width, height}); }
    int32_t Draw(int32_t mode, const float* vertices, int32_t count, const float* rgba, float rotation) override
    {
        // A vertex is four floats, x, y and two more coordinates, so count is multiplied by 4. The
        // data is copied because the pointer is only good for this call.
        Primitive primitive{mode, std::vector<float>(vertices, vertices + 4 * count), {}, rotation};
        for (int i = 0; i < 4; ++i)
            primitive.rgba[i] = rgba[i];
        primitives.push_back(primitive);
        return 7;
    }
    void End() override { ++ends; }

    std::vector<std::pair<int32_t, int32_t>> begins;
    std::vector<Primitive> primitives;
    int ends = 0;
};

// One window of the given size, as SDL 1.2 has: window 1 never answers.
class OneWindow : public CanvasWindows {
public:
    OneWindow(int32_t width, int32_t height, int* swaps) : mWidth(width), mHeight(height), mSwaps(swaps) {}
    bool MakeContextCurrent(int window) override { return window == 0; }
    void GetPlatformWindowSize(int window, int32_t& width, int32_t& height) const override
    {
        width = window == 0 ? mWidth : 0;
        height = window == 0 ? mHeight : 0;
    }
    // Swapping any other window adds 100, so a wrong swap can't pass for the single one expected.
    void SwapBuffers(int window) override { *mSwaps += window == 0 ? 1 : 100; }
    // Gives 0 to 1 from the top left corner; the canvas turns this into its own range of -1 to 1
    // with y upwards.
    void PointToNormalized(int16_t x, int16_t y, float& outX, float& outY) const override
    {
        outX = static_cast<float>(x) / static_cast<float>(mWidth);
        outY = static_cast<float>(y) / static_cast<float>(mHeight);
    }

private:
    int32_t mWidth;
    int32_t mHeight;
    // Points to the fixture's counter, because the canvas owns this object and the tests can't
    // reach into it.
    int* mSwaps;
};

class CanvasTest : public ::testing::Test {
protected:
    CanvasTest()
    {
        mCanvas.SetWindows(std::make_unique<OneWindow>(1280, 720, &mSwaps));
        // Reads the field at every call, so a test lets time pass by adding to mMicroseconds.
        mCanvas.SetClock([this] { return mMicroseconds; });
    }

    // Leaves mKind at its default, which draws as a circle. Other tests start from this shape and
    // change the kind.
    static Canvas::Shape Circle(bool filled, float life, float factor = 1.0f)
    {
        Canvas::Shape shape;
        shape.mLocal = filled;
        shape.mWidth = 0.1f;
        shape.mHeight = 0.1f;
        shape.mLife = life;
        shape.mFactor = factor;
        return shape;
    }

    Canvas mCanvas;
    RecordingRenderer mRenderer;
    uint64_t mMicroseconds = 5000000;
    int mSwaps = 0;
};

TEST_F(CanvasTest, ShapesFadeBelowHalfASecondAndAgeFromTheSecondDraw)
{
    mCanvas.AddShape(Circle(true, 300.0f, 0.5f));
    mCanvas.AddShape(Circle(true, 800.0f, 0.5f));
    mCanvas.Draw(&mRenderer);
    ASSERT_EQ(mRenderer.primitives.size(), 2u);
    // Below 500 ms the alpha is the factor times the root of life / 500: 300 / 500 is 0.6, giving
    // about 0.387. At 800 ms there is no fading and the factor of 0.5 stands.
    EXPECT_FLOAT_EQ(mRenderer.primitives[0].rgba[3], 0.5f * std::sqrt(0.6f));
    EXPECT_FLOAT_EQ(mRenderer.primitives[1].rgba[3], 0.5f);
    EXPECT_FLOAT_EQ(mRenderer.primitives[0].rgba[0], 0.5f);  // grey
    // The first draw has nothing to measure from.
    ASSERT_EQ(mCanvas.GetShapes().size(), 2u);
    EXPECT_EQ(mCanvas.GetShapes()[0].mLife, 300.0f);
    EXPECT_EQ(mCanvas.GetShapes()[1].mLife, 800.0f);
    EXPECT_EQ(mRenderer.begins, (std::vector<std::pair<int32_t, int32_t>>{{1280, 720}}));
    EXPECT_EQ(mRenderer.ends, 1);
    // Window 0 only: SDL 1.2 has no second window.
    EXPECT_EQ(mSwaps, 1);

    // 300 ms pass: the first shape reaches 0 and is removed, the second goes from 800 to 500.
    mMicroseconds += 300000;
    mCanvas.Draw(&mRenderer);
    ASSERT_EQ(mCanvas.GetShapes().size(), 1u);
    EXPECT_NEAR(mCanvas.GetShapes()[0].mLife, 500.0f, 0.01f);
}

TEST_F(CanvasTest, RoundSizesAndTheStatusBar)
{
    const Canvas::Point round = mCanvas.ToRoundSize(0.1f);
    EXPECT_NEAR(round.x, 0.1f, 0.00005f);
    // The height is scaled by the window's aspect so that it looks round: 0.1 * 1280 / 720 is
    // 0.1778.
    EXPECT_NEAR(round.y, 0.1778f, 0.00005f);
    // 640 of 1280 is half the width, so x is 0. 180 of 720 is a quarter down from the top, so y is
    // 1 - 2 * 0.25 = 0.5.
    const Canvas::Point centre = mCanvas.ToNormalizedPoint(640, 180);
    EXPECT_FLOAT_EQ(centre.x, 0.0f);
    EXPECT_FLOAT_EQ(centre.y, 0.5f);

    // The bar is an ordinary shape in the list, across the full width along the bottom edge: x
    // from -1 to 1, y from -1 to -0.9.
    mCanvas.ShowStatus(4, true);
    ASSERT_EQ(mCanvas.GetShapes().size(), 1u);
    const Canvas::Shape bar = mCanvas.GetShapes()[0];
    EXPECT_EQ(bar.mKind, 3);
    EXPECT_EQ(bar.mX, -1.0f);
    EXPECT_EQ(bar.mY, -1.0f);
    EXPECT_EQ(bar.mWidth, 2.0f);
    EXPECT_EQ(bar.mHeight, 0.1f);
    EXPECT_EQ(bar.mLife, 100.0f);
    mCanvas.Draw(&mRenderer);
    ASSERT_EQ(mRenderer.primitives.size(), 1u);
    const RecordingRenderer::Primitive& drawn = mRenderer.primitives[0];
    EXPECT_EQ(drawn.mode, 3);
    // Four corners of four floats each; the last two of each run from 0 to 1 across the bar.
    EXPECT_EQ(drawn.vertices, (std::vector<float>{-1, -1, 0, 0, 1, -1, 1, 0, 1, -0.9f, 1, 1, -1, -0.9f, 0, 1}));
    EXPECT_EQ(std::vector<float>(drawn.rgba, drawn.rgba + 3), (std::vector<float>{0, 0, 1}));
    // Gone once its 100 ms have passed.
    mMicroseconds += 100000;
    mCanvas.Draw(&mRenderer);
    EXPECT_TRUE(mCanvas.GetShapes().empty());
}

TEST_F(CanvasTest, ShapesAsPrimitives)
{
    Canvas::Shape cross = Circle(false, 1000.0f);
    cross.mKind = 1;
    // For a cross mLocal doesn't mean filled: it chooses between four vertices in mode 1 and five
    // in mode 2.
    Canvas::Shape crossLocal = cross;
    crossLocal.mLocal = true;
    Canvas::Shape triangle = Circle(true, 1000.0f);
    triangle.mKind = 4;
    // A parameter of 3 comes out as a rotation of 270, three quarter turns.
    triangle.mParameter = 3;
    Canvas::Shape point = Circle(true, 1000.0f);
    point.mKind = 2;
    Canvas::Shape unknown = Circle(true, 1000.0f);
    unknown.mKind = 9;
    struct Case {
        const char* name;
        Canvas::Shape shape;
        int32_t mode;
        size_t vertices;
        float rotation;
    };
    const Case cases[] = {
        {"filled circle", Circle(true, 1000.0f), 3, 18, 0.0f},
        {"outlined circle", Circle(false, 1000.0f), 0, 16, 0.0f},
        {"cross from outside", cross, 2, 5, 0.0f},
        {"local cross", crossLocal, 1, 4, 0.0f},
        {"filled triangle, rotated", triangle, 5, 3, 270.0f},
        {"point", point, 2, 1, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingRenderer renderer;
        mCanvas.AddShape(c.shape);
        mCanvas.Draw(&renderer);
        ASSERT_EQ(renderer.primitives.size(), 1u);
        EXPECT_EQ(renderer.primitives[0].mode, c.mode);
        EXPECT_EQ(renderer.primitives[0].vertices.size(), 4 * c.vertices);
        EXPECT_EQ(renderer.primitives[0].rotation, c.rotation);
        // The clock stands still here, so the shape would live on into the next case; a draw
        // without a renderer empties the list.
        mCanvas.Draw(nullptr);
    }
    RecordingRenderer renderer;
    mCanvas.AddShape(unknown);
    mCanvas.Draw(&renderer);
    // A kind the canvas doesn't know is passed over without a primitive.
    EXPECT_TRUE(renderer.primitives.empty());
}

TEST_F(CanvasTest, WithoutRendererOrWindowsTheListEmpties)
{
    mCanvas.AddShape(Circle(true, 1000.0f));
    mCanvas.Draw(nullptr);
    EXPECT_TRUE(mCanvas.GetShapes().empty());

    // This canvas was given no windows, so even with a renderer no drawing begins, and the list is
    // emptied all the same.
    Canvas bare;
    bare.AddShape(Circle(true, 1000.0f));
    bare.Draw(&mRenderer);
    EXPECT_TRUE(bare.GetShapes().empty());
    EXPECT_TRUE(mRenderer.begins.empty());
}

// Keeps the messages of assertion reports.
class AssertLog {
public:
    // The destructor clears the hook, so the log must live across all the calls it is to record.
    AssertLog() { SetAssertHook(&Hook, this); }
    ~AssertLog() { SetAssertHook(nullptr, nullptr); }
    static int Hook(const AssertReport& report, void* user)
    {
        static_cast<AssertLog*>(user)->messages.emplace_back(report.message);
        return ASSERT_CONTINUE;
    }
    std::vector<std::string> messages;
};

TEST_F(CanvasTest, PrimitiveCallsOutOfOrderAreReported)
{
    const bool wereEnabled = AreAssertsEnabled();
    SetAssertsEnabled(true);
    AssertLog log;
    // Three calls break the order: this vertex before any begin, the second cvBegin, and the last
    // cvEnd. The vertex after the second begin is accepted, so three reports are expected.
    mCanvas.cvVertex(0.0f, 0.0f);
    mCanvas.cvBegin(2);
    mCanvas.cvBegin(3);
    mCanvas.cvVertex(0.5f, 0.5f);
    // No renderer outside a draw: the primitive ends with nothing drawn.
    EXPECT_EQ(mCanvas.cvEnd(), 0);
    mCanvas.cvEnd();
    // Restored before the ASSERT below, which would leave the test at once on failure and skip
    // this line.
    SetAssertsEnabled(wereEnabled);
    ASSERT_EQ(log.messages.size(), 3u);
    EXPECT_NE(log.messages[0].find("!\"glBegin() has not be called\""), std::string::npos) << log.messages[0];
    EXPECT_NE(log.messages[1].find("!\"cvEnd() has not be called\""), std::string::npos) << log.messages[1];
    EXPECT_NE(log.messages[2].find("!\"cvBegin() has not be called\""), std::string::npos) << log.messages[2];
}

}  // namespace
}  // namespace zkf
