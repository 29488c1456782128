/*
 * Checks the arithmetic and the batch queue that RenderHandler provides itself, using a recording
 * handler whose call log stands for the drawing. The geometry tests call one handler directly and
 * compare numbers. The last two cover state that outlives a call: the globally registered handler
 * that the bitmap factories consult, and the draw state that is stored with a batch until it is
 * flushed.
 */
#include <gtest/gtest.h>

#include "SwfTestSupport.h"
#include "support/RecordingRenderHandler.h"
#include "swfcore/render/BitmapFactories.h"
#include "swfcore/render/BitmapInfo.h"
#include "swfcore/render/DrawRequest.h"
#include "swfcore/render/RenderHandler.h"

namespace {

using swftest::RecordingRenderHandler;
using swftest::ScopedLibrary;

TEST(RenderHandler, PerspectiveGivesEyeDistanceNearPlaneAndStage)
{
    RecordingRenderHandler handler;
    // Pushed so that the depth of 0 below shows setPerspective() emptying the transform stack.
    handler.pushTransform(swfcore::Matrix4x4(), nullptr);
    handler.setPerspective(90, 800, 600);
    EXPECT_FLOAT_EQ(handler.getEyeDistance(), 800);
    EXPECT_NEAR(handler.getNearPlane(), 0.7071, 1e-4);
    EXPECT_EQ(handler.getTransformDepth(), 0);
    const swfcore::Rect& visible = handler.getVisibleRect();
    EXPECT_EQ(visible.xMin, 0);
    EXPECT_EQ(visible.xMax, 800);
    EXPECT_EQ(visible.yMin, 0);
    EXPECT_EQ(visible.yMax, 600);
}

TEST(RenderHandler, SnapQuadMovesTheQuadRigidly)
{
    RecordingRenderHandler handler;
    // Strip order: (x0, y0), (x1, y0), (x0, y1), (x1, y1).
    float p0[2] = {10.3f, 4.6f};
    float p1[2] = {20.6f, 4.6f};
    float p2[2] = {10.3f, 8.2f};
    float p3[2] = {20.6f, 8.2f};
    // With false only x moves: 10.3 goes to 10, and the same shift of -0.3 takes 20.6 to 20.3, so
    // the width stays 10.3.
    handler.snapQuad(p0, p1, p2, p3, false);
    EXPECT_NEAR(p0[0], 10.0f, 1e-5);
    EXPECT_NEAR(p3[0], 20.3f, 1e-5);
    EXPECT_NEAR(p3[0] - p2[0], 10.3f, 1e-5);
    EXPECT_FLOAT_EQ(p0[1], 4.6f);
    // With true y moves as well. The shift comes from the lower edge, 8.2 to 8.0, and is applied
    // to both edges: 4.6 becomes 4.4, not 5.
    handler.snapQuad(p0, p1, p2, p3, true);
    EXPECT_NEAR(p0[1], 4.4f, 1e-5);
    EXPECT_NEAR(p3[1], 8.0f, 1e-5);
}

TEST(RenderHandler, TransformStackMapsPoints)
{
    RecordingRenderHandler handler;
    float points[2][3] = {{1, 2, 99}, {3, 4, 99}};
    // Without a transform nothing moves.
    handler.transformPoints3D(&points[0][0], sizeof(points[0]), 2);
    EXPECT_EQ(points[0][2], 99);
    swfcore::Matrix4x4 m;
    m.m[0] = 2;
    m.m[3] = 5;
    m.m[7] = 6;
    m.m[11] = 7;
    handler.pushTransform(m, &handler);
    handler.transformPoints3D(&points[0][0], sizeof(points[0]), 2);
    // The matrix is row-major with the translation in the fourth column: x = 2 * 1 + 5 = 7 and y =
    // 2 + 6 = 8. The incoming z of 99 plays no part and is overwritten with 7.
    EXPECT_FLOAT_EQ(points[0][0], 7);
    EXPECT_FLOAT_EQ(points[0][1], 8);
    EXPECT_FLOAT_EQ(points[0][2], 7);
    EXPECT_FLOAT_EQ(points[1][0], 11);
    EXPECT_FLOAT_EQ(points[1][1], 10);
    handler.popTransform();
    // One pop more than was pushed: popping an empty stack leaves the depth at 0.
    handler.popTransform();
    EXPECT_EQ(handler.getTransformDepth(), 0);
}

TEST(RenderHandler, FactoriesWithAndWithoutAHandler)
{
    ScopedLibrary library;
    swfcore::StrongRef<swfcore::BitmapInfo> bitmap = swfcore::createEmptyBitmapInfo(64, 32);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->getWidth(), 64);
    EXPECT_EQ(bitmap->getHeight(), 32);
    EXPECT_EQ(bitmap->uMin, 0);
    EXPECT_EQ(bitmap->vMin, 0);
    EXPECT_EQ(bitmap->uMax, 1);
    EXPECT_EQ(bitmap->vMax, 1);

    RecordingRenderHandler handler;
    swfcore::RenderHandler* previous = swfcore::set_render_handler(&handler);
    swfcore::StrongRef<swfcore::BitmapInfo> made = swfcore::createEmptyBitmapInfo(16, 8);
    // Put back before the checks, since a failing ASSERT returns at once and would leave the
    // global pointing at this local handler.
    swfcore::set_render_handler(previous);
    ASSERT_EQ(handler.calls.size(), 1u);
    EXPECT_EQ(handler.calls[0].name, "createBitmapInfo");
    EXPECT_EQ(handler.calls[0].args, "1 16 8");
    EXPECT_EQ(made->getWidth(), 16);
}

TEST(RenderHandler, AppendBatchQueuesTheStateAndFlushPendingReplaysIt)
{
    RecordingRenderHandler handler;
    handler.state().matrix.tx = 3;
    handler.state().blendMode = 2;
    swfcore::DrawRequest request;
    request.vertexCount = 4;
    request.indexCount = 6;
    handler.setVisibleRect(swfcore::Rect{0, 10, 0, 10});
    handler.appendBatch(request);
    EXPECT_EQ(handler.names(), "");
    // Changed after the batch was queued, so that the replay of 2 cannot come from the current
    // state.
    handler.state().blendMode = 0;
    handler.flushPending();
    EXPECT_EQ(handler.names(), "flushPending setBlendMode setMatrix setColorTransform fillColor drawMesh flush");
    EXPECT_EQ(handler.calls[2].args, "1 0 0 1 3 0");
    ASSERT_EQ(handler.calls.back().name, "flush");
    // Removes the flush entry so that back() is the drawMesh call, whose arguments include the 4
    // vertices and 6 indices.
    handler.calls.pop_back();
    EXPECT_EQ(handler.calls.back().args, "0 4 6 0 0 0 0");
    // The queued state is replayed, not the state current at the flush.
    EXPECT_EQ(handler.calls[1].args, "2");
}

}  // namespace
