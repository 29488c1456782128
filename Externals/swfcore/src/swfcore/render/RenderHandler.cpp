/*
 * Keeps the process-wide current render handler and the state a handler needs to place geometry: a
 * stack of transforms with their owners, a perspective setup and the scale used for pixel
 * snapping. Installing a handler also switches bitmap creation over to it, so the two change
 * together. setPerspective empties the transform stack, so transforms are pushed after it, and
 * transformPoints3D applies whichever transform is then on top.
 */
#include "swfcore/render/RenderHandler.h"

#include <cmath>

#include "swfcore/render/BitmapFactories.h"
#include "swfcore/render/BitmapInfo.h"
#include "swfcore/render/DrawRequest.h"

namespace swfcore {

namespace {

RenderHandler* sRenderHandler = nullptr;

BitmapInfo* make_through_handler(const BitmapDescription& description)
{
    return sRenderHandler != nullptr ? sRenderHandler->createBitmapInfo(description) : nullptr;
}

// The move that puts `v` on a whole pixel.
float snap_offset(float v, float pixelScale, float inversePixelScale)
{
    // With a scale of 2, v = 10.3 gives floor(21.1) = 21, which is 10.5 in input units, so the
    // move is 0.2.
    return std::floor(pixelScale * v + 0.5f) * inversePixelScale - v;
}

}  // namespace

RenderHandler* get_render_handler()
{
    return sRenderHandler;
}

RenderHandler* set_render_handler(RenderHandler* handler)
{
    RenderHandler* previous = sRenderHandler;
    sRenderHandler = handler;
    // The maker looks up sRenderHandler at each call, so it has to be removed only when the
    // handler becomes null.
    set_bitmap_info_maker(handler != nullptr ? make_through_handler : nullptr);
    return previous;
}

RenderHandler::~RenderHandler() = default;

void RenderHandler::pushTransform(const Matrix4x4& matrix, const void* owner)
{
    mTransforms.push_back(matrix);
    mTransformOwners.push_back(owner);
}

void RenderHandler::popTransform()
{
    if (mTransforms.size() == 0) {
        return;
    }
    mTransforms.resize(mTransforms.size() - 1);
    mTransformOwners.resize(mTransformOwners.size() - 1);
}

const Matrix4x4* RenderHandler::getTopTransform() const
{
    // Points into the array's storage, so use it before the next push, pop or setPerspective.
    return mTransforms.size() > 0 ? &mTransforms[mTransforms.size() - 1] : nullptr;
}

const void* RenderHandler::getTopTransformOwner() const
{
    return mTransformOwners.size() > 0 ? mTransformOwners[mTransformOwners.size() - 1] : nullptr;
}

void RenderHandler::setPerspective(float fieldOfView, int32_t stageWidth, int32_t stageHeight)
{
    const double half = fieldOfView * 3.141592654 * 0.5 / 180.0;
    mStageWidth = stageWidth;
    mStageHeight = stageHeight;
    mFieldOfView = fieldOfView;
    mNearPlane = float(std::cos(half));
    mEyeDistance = float(stageWidth / std::tan(half));
    mTransforms.clear();
    mTransformOwners.clear();
    mVisibleRect.xMin = 0.0f;
    mVisibleRect.xMax = float(stageWidth);
    mVisibleRect.yMin = 0.0f;
    mVisibleRect.yMax = float(stageHeight);
}

void RenderHandler::setDisplayScale(float scale)
{
    mDisplayScale = scale;
    mPixelScale = scale;
    mInversePixelScale = scale != 0.0f ? 1.0f / scale : 1.0f;
}

void RenderHandler::snapQuad(float* p0, float* p1, float* p2, float* p3, bool snapY) const
{
    float* corners[4] = {p0, p1, p2, p3};
    for (int axis = 0; axis < (snapY ? 2 : 1); ++axis) {
        const float first = snap_offset(p0[axis], mPixelScale, mInversePixelScale);
        const float last = snap_offset(p3[axis], mPixelScale, mInversePixelScale);
        // The smaller of the two end moves goes to all four corners, so the quad shifts without
        // changing size.
        const float d = std::fabs(last) > std::fabs(first) ? first : last;
        for (float* p : corners) {
            p[axis] += d;
        }
    }
}

void RenderHandler::transformPoints3D(float* points, int32_t stride, int32_t count) const
{
    const Matrix4x4* top = getTopTransform();
    if (top == nullptr) {
        return;
    }
    const float* m = top->m;
    auto* bytes = reinterpret_cast<unsigned char*>(points);
    for (int32_t i = 0; i < count; ++i) {
        // The stride is in bytes. Each point needs room for three floats, as z is written although
        // the input z is not read.
        auto* p = reinterpret_cast<float*>(bytes + ptrdiff_t(i) * stride);
        const float x = p[0];
        const float y = p[1];
        p[0] = m[0] * x + m[1] * y + m[3];
        p[1] = m[4] * x + m[5] * y + m[7];
        p[2] = m[8] * x + m[9] * y + m[11];
    }
}

}  // namespace swfcore
