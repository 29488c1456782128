/*
 * Keeps a list of short-lived shapes and draws them as fading marks in the first window, with a
 * status light in a second one. AddShape and ShowStatus queue shapes; Draw paints, ages and erases
 * them. DrawShape turns each into one cvBegin, cvVertex, cvEnd batch, which cvEnd hands to the
 * renderer that Draw keeps in mRenderer for the length of a frame. Positions run from -1 to 1 with
 * y pointing up.
 */
#include "zkf/remote/Canvas.h"

#include "zkf/core/Assert.h"
#include "zkf/core/Clock.h"
#include "zkf/remote/CanvasRenderer.h"

#include <algorithm>
#include <cmath>

namespace zkf {

namespace {

constexpr float kColors[][3] = {
    {1.0f, 1.0f, 1.0f}, {0.5f, 0.5f, 0.5f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f},
};

constexpr float kPi = 3.14159265358979f;

}  // namespace

Canvas::Canvas() : mClock(GetMicroseconds) {}

Canvas::~Canvas() = default;

void Canvas::AddShape(const Shape& shape)
{
    mShapes.push_back(shape);
}

// A change of status covers the whole canvas for a second. While waiting, a strip 0.1 high along
// the y = -1 edge lives 100 ms, so repeated attempts show as brief blinks.
void Canvas::ShowStatus(int32_t variant, bool waiting)
{
    Shape shape;
    shape.mKind = 3;
    shape.mLocal = true;
    shape.mX = -1.0f;
    shape.mY = -1.0f;
    shape.mWidth = 2.0f;
    shape.mHeight = waiting ? 0.1f : 2.0f;
    shape.mLife = waiting ? 100.0f : 1000.0f;
    shape.mVariant = variant;
    AddShape(shape);
}

Canvas::Point Canvas::ToNormalizedPoint(int16_t x, int16_t y) const
{
    Point unit;
    if (mWindows)
        mWindows->PointToNormalized(x, y, unit.x, unit.y);
    // Normalized 0 to 1 becomes -1 to 1 with y flipped: 0.25,0.25 turns into -0.5,0.5.
    return {2.0f * unit.x - 1.0f, 1.0f - 2.0f * unit.y};
}

// Stretches the size along the shorter window side so that a circle looks round. At 800 by 600,
// 0.03 becomes 0.03 by 0.04, which is 12 pixels both ways. Without a window size it stays square,
// which also avoids dividing by zero.
Canvas::Point Canvas::ToRoundSize(float size) const
{
    int32_t width = 0;
    int32_t height = 0;
    GetPlatformWindowSize(0, width, height);
    if (width <= 0 || height <= 0)
        return {size, size};
    if (height < width)
        return {size, size * static_cast<float>(width) / static_cast<float>(height)};
    return {size * static_cast<float>(height) / static_cast<float>(width), size};
}

void Canvas::Draw(CanvasRenderer* renderer)
{
    // Without a context (no window) there is nothing to draw on: the shapes
    // go, as they do without a renderer, so that they never pile up.
    if (MakeContextCurrent(0)) {
        int32_t width = 0;
        int32_t height = 0;
        GetPlatformWindowSize(0, width, height);
        if (!renderer || width == 0 || height == 0) {
            mShapes.clear();
            return;
        }
        mRenderer = renderer;
        renderer->Begin(width, height);
        // The clock counts microseconds; shape lives are in milliseconds.
        const float now = static_cast<float>(mClock()) * 0.001f;
        // Zero means no frame has been timed yet. Without this the first frame would age the
        // shapes by the clock's whole reading.
        if (mLastTime == 0.0f)
            mLastTime = now;
        const float dt = now - mLastTime;
        mLastTime = now;
        for (Shape& shape : mShapes) {
            // Opaque down to 500 ms of life, then fading: 125 ms left gives the root of 0.25, half
            // opacity. Drawing before ageing shows a new shape at least once, however long the
            // frame took.
            DrawShape(shape, std::sqrt(std::min(1.0f, shape.mLife * 0.002f)));
            shape.mLife -= dt;
        }
        mShapes.erase(
            std::remove_if(mShapes.begin(), mShapes.end(), [](const Shape& shape) { return shape.mLife <= 0.0f; }),
            mShapes.end());
        renderer->End();
        mRenderer = nullptr;
        mWindows->SwapBuffers(0);
    } else {
        mShapes.clear();
    }
    // The second window shows the link at a glance (SDL 1.2 has none).
    if (!renderer || !MakeContextCurrent(1))
        return;
    int32_t width = 0;
    int32_t height = 0;
    GetPlatformWindowSize(1, width, height);
    if (width == 0 || height == 0)
        return;
    mRenderer = renderer;
    renderer->Begin(width, height);
    Shape light;
    light.mKind = 3;
    light.mX = -0.25f;
    light.mY = -0.25f;
    light.mWidth = 0.5f;
    light.mHeight = 0.5f;
    // Green when no shape outlived the pass above, red while some remain.
    light.mVariant = mShapes.empty() ? 3 : 2;
    DrawShape(light, 1.0f);
    renderer->End();
    mRenderer = nullptr;
    mWindows->SwapBuffers(1);
}

void Canvas::SetColor(int32_t variant, float alpha)
{
    // A variant outside the table, negative ones included, falls back to white.
    const float* rgb =
        variant >= 0 && variant < static_cast<int32_t>(ZKF_ASIZEOF(kColors)) ? kColors[variant] : kColors[0];
    mColor[0] = rgb[0];
    mColor[1] = rgb[1];
    mColor[2] = rgb[2];
    mColor[3] = alpha;
}

void Canvas::SetRotation(int32_t parameter)
{
    // 1, 2 and 3 give 90, 180 and 270 degrees; other values leave the shape upright.
    mRotation = parameter >= 1 && parameter <= 3 ? 90.0f * static_cast<float>(parameter) : 0.0f;
}

void Canvas::DrawShape(const Shape& shape, float fade)
{
    SetColor(shape.mVariant, shape.mFactor * fade);
    SetRotation(shape.mParameter);
    const float x = shape.mX;
    const float y = shape.mY;
    const float w = shape.mWidth;
    const float h = shape.mHeight;
    const bool filled = shape.mLocal;
    switch (shape.mKind) {
    case 0: {
        cvBegin(filled ? 3 : 0);
        if (filled)
            cvVertex(x, y);
        // The filled form starts at the centre and needs a 17th rim point, at the full turn, to
        // close; the outline has 16.
        const int last = filled ? 16 : 15;
        for (int i = 0; i <= last; ++i) {
            const float angle = static_cast<float>(i) * kPi / 8.0f;
            cvVertex(x + w * std::cos(angle), y + h * std::sin(angle));
        }
        break;
    }
    case 1:
        cvBegin(filled ? 1 : 2);
        if (!filled)
            cvVertex(x, y);
        cvVertex(x - w, y);
        cvVertex(x + w, y);
        cvVertex(x, y - h);
        cvVertex(x, y + h);
        break;
    case 2:
        cvBegin(2);
        cvVertex(x, y);
        break;
    case 3:
        cvBegin(filled ? 3 : 0);
        cvVertex(x, y, 0.0f, 0.0f);
        cvVertex(x + w, y, 1.0f, 0.0f);
        cvVertex(x + w, y + h, 1.0f, 1.0f);
        cvVertex(x, y + h, 0.0f, 1.0f);
        break;
    case 4:
        cvBegin(filled ? 5 : 0);
        cvVertex(x - w / 2.0f, y - h / 2.0f);
        cvVertex(x + w / 2.0f, y - h / 2.0f);
        cvVertex(x, y + h / 2.0f);
        break;
    default:
        // No batch has been opened at this point, so skipping cvEnd leaves mMode at -1 for the
        // next shape.
        return;
    }
    cvEnd();
}

void Canvas::cvBegin(int32_t mode)
{
    // -1 marks that no batch is open, since 0 is a mode in use. A nested begin is refused and the
    // open batch keeps its vertices.
    if (mMode != -1) {
        ZKF_ASSERT_MSG(false, "%s", "!\"cvEnd() has not be called\"");
        return;
    }
    mCount = 0;
    mMode = mode;
}

void Canvas::cvVertex(float x, float y, float u, float v)
{
    if (mMode == -1) {
        ZKF_ASSERT_MSG(false, "%s", "!\"glBegin() has not be called\"");
        return;
    }
    // The buffer only grows and is reused by later batches; mCount, not its size, tells how many
    // vertices are current.
    if (static_cast<size_t>(mCount) >= mVertices.size())
        mVertices.resize(static_cast<size_t>(mCount) + 1);
    mVertices[static_cast<size_t>(mCount)] = Vertex{x, y, u, v};
    ++mCount;
}

int32_t Canvas::cvEnd()
{
    if (mMode == -1) {
        ZKF_ASSERT_MSG(false, "%s", "!\"cvBegin() has not be called\"");
        return 0;
    }
    int32_t result = 0;
    // The renderer gets the vertices as a run of floats, or null for an empty batch. The mode is
    // reset even without a renderer, so the next cvBegin works.
    if (mRenderer)
        result = mRenderer->Draw(mMode, mCount > 0 ? &mVertices[0].x : nullptr, mCount, mColor, mRotation);
    mMode = -1;
    return result;
}

bool Canvas::MakeContextCurrent(int window)
{
    return mWindows && mWindows->MakeContextCurrent(window);
}

void Canvas::GetPlatformWindowSize(int window, int32_t& width, int32_t& height) const
{
    // Zeroed first, so callers read a missing window as a size of zero.
    width = 0;
    height = 0;
    if (mWindows)
        mWindows->GetPlatformWindowSize(window, width, height);
}

}  // namespace zkf
