#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "../support/EngineWindowTest.h"
#include "swfcore/render/BitmapDescription.h"
#include "swfcore/render/DrawRequest.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/ITexture.h"

namespace {

using swfcore::EngineRenderHandler;

constexpr int kSize = 64;

using zktest::ExpectedPixel;

bool near_edge(float x, float y, float x0, float y0, float x1, float y1)
{
    const bool inY = y >= y0 - 1 && y <= y1 + 1;
    const bool inX = x >= x0 - 1 && x <= x1 + 1;
    return (inY && (std::fabs(x - x0) <= 1 || std::fabs(x - x1) <= 1)) ||
           (inX && (std::fabs(y - y0) <= 1 || std::fabs(y - y1) <= 1));
}

bool inside(float x, float y, float x0, float y0, float x1, float y1)
{
    return x >= x0 && x < x1 && y >= y0 && y < y1;
}

// The handler's draws are recorded as they reach the engine.
class EngineRenderGL : public swftest::EngineWindowTest<> {
protected:
    EngineRenderGL() : EngineWindowTest(kSize, "swfcore_gl") {}

    void SetUp() override { start(bdae::swfcoreEffects(SWFCORE_EFFECTS_DIR)); }
    void start(const bdae::Scene& effects)
    {
        EngineWindowTest::start(effects);
        if (handler != nullptr) {
            handler->setDrawObserver(&EngineRenderGL::observe, this);
        }
    }

    static void observe(void* user, const swfcore::PrimitiveBatch& batch, int32_t slot, tessel::video::ITexture*,
                        const swfcore::EngineVertex*, const uint16_t*)
    {
        auto* self = static_cast<EngineRenderGL*>(user);
        self->batches.push_back(batch);
        self->slots.push_back(slot);
    }

    // Ends the frame and compares the window with `picture`: at least 99% of
    // the pixels off the edges within 2/255.
    void endFrameAndCompare(const zktest::ExpectedPicture& picture)
    {
        EXPECT_EQ(zktest::ComparePictures(endFrame(), picture, 2).Problem(), "");
    }

    // A solid rectangle request, as a list or as a strip.
    void fillRect(float x0, float y0, float x1, float y1, const swfcore::RGBA& color, bool strip = false)
    {
        auto& points = storage.emplace_back(std::vector<float>{x0, y0, x1, y0, x0, y1, x1, y1});
        static constexpr uint16_t kIndices[6] = {0, 1, 2, 1, 2, 3};
        swfcore::DrawRequest request;
        request.kind = strip ? swfcore::DrawRequest::kTriangleStrip : swfcore::DrawRequest::kTriangles;
        request.coordinates = points.data();
        request.vertexCount = 4;
        if (!strip) {
            request.indices = kIndices;
            request.indexCount = 6;
        }
        handler->setMatrix(swfcore::Matrix());
        handler->setColorTransform(swfcore::ColorTransform());
        handler->fillColor(0, color);
        handler->drawMesh(request);
    }

    static swfcore::RGBA rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255)
    {
        swfcore::RGBA c;
        c.r = r;
        c.g = g;
        c.b = b;
        c.a = a;
        return c;
    }

    std::vector<std::vector<float>> storage;
    std::vector<swfcore::PrimitiveBatch> batches;
    std::vector<int32_t> slots;
};

// A triangle list and two strips of one texture: the strips join into one
// draw of 11 vertices; the pixels match the rectangles.
TEST_F(EngineRenderGL, SolidListsAndJoinedStrips)
{
    beginFrame();
    fillRect(8, 8, 40, 24, rgba(255, 0, 0));
    fillRect(8, 32, 24, 48, rgba(0, 255, 0), true);
    fillRect(32, 32, 48, 48, rgba(0, 0, 255), true);
    endFrameAndCompare([](float x, float y) {
        ExpectedPixel e;
        e.edge = near_edge(x, y, 8, 8, 40, 24) || near_edge(x, y, 8, 32, 24, 48) || near_edge(x, y, 32, 32, 48, 48);
        if (inside(x, y, 8, 8, 40, 24)) {
            e.rgb[0] = 255;
        } else if (inside(x, y, 8, 32, 24, 48)) {
            e.rgb[1] = 255;
        } else if (inside(x, y, 32, 32, 48, 48)) {
            e.rgb[2] = 255;
        }
        return e;
    });
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[1].primitive, 4);
    EXPECT_EQ(batches[1].vertexCount, 11);
    EXPECT_EQ(slots[0], 0);
}

// Nested masks: pixels only inside both.
TEST_F(EngineRenderGL, NestedMasksShowOnlyTheirIntersection)
{
    beginFrame();
    handler->beginSubmitMask();
    fillRect(8, 8, 40, 40, rgba(255, 255, 255));
    handler->endSubmitMask();
    handler->beginSubmitMask();
    fillRect(24, 24, 56, 56, rgba(255, 255, 255));
    handler->endSubmitMask();
    fillRect(0, 0, 64, 64, rgba(0, 0, 255));
    handler->disableMask();
    handler->disableMask();
    endFrameAndCompare([](float x, float y) {
        ExpectedPixel e;
        e.edge = near_edge(x, y, 24, 24, 40, 40);
        if (inside(x, y, 24, 24, 40, 40)) {
            e.rgb[2] = 255;
        }
        return e;
    });
}

// Multiply, screen and overlay against the formulas of the effect, over a
// grey of 128.
TEST_F(EngineRenderGL, BlendModesFollowTheEffectsFormulas)
{
    struct Case {
        int32_t mode;
        std::function<float(float s, float d)> formula;
    };
    const Case cases[] = {
        {3, [](float s, float d) { return s * d; }},
        {4, [](float s, float d) { return s + d - s * d; }},
        {13, [](float s, float d) { return std::min(1.0f, 2.0f * s * d); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        beginFrame();
        fillRect(0, 0, 64, 64, rgba(128, 128, 128));
        handler->setBlendMode(c.mode);
        fillRect(16, 16, 48, 48, rgba(200, 100, 50));
        handler->setBlendMode(0);
        uint8_t blended[3];
        const float source[3] = {200, 100, 50};
        for (int i = 0; i < 3; ++i) {
            blended[i] = uint8_t(std::lround(255.0f * c.formula(source[i] / 255.0f, 128.0f / 255.0f)));
        }
        endFrameAndCompare([&](float x, float y) {
            ExpectedPixel e;
            e.edge = near_edge(x, y, 16, 16, 48, 48);
            for (int i = 0; i < 3; ++i) {
                e.rgb[i] = inside(x, y, 16, 16, 48, 48) ? blended[i] : 128;
            }
            return e;
        });
        // The grey with slot 0, the quad with the mode's own.
        ASSERT_EQ(slots.size(), 2u);
        EXPECT_EQ(slots[0], 0);
        EXPECT_EQ(slots[1], c.mode);
        batches.clear();
        slots.clear();
    }
}

// An 8-bit alpha bitmap is coverage: the colour comes from the vertex.
TEST_F(EngineRenderGL, AlphaBitmapsAreCoverage)
{
    const uint8_t half[4] = {128, 128, 128, 128};
    swfcore::BitmapDescription d;
    d.kind = swfcore::BitmapDescription::kAlpha;
    d.width = d.height = d.dataWidth = d.dataHeight = 2;
    d.alphaData = half;
    swfcore::BitmapInfo* bitmap = handler->createBitmapInfo(d);
    bitmap->addRef();
    beginFrame();
    handler->drawBitmap(swfcore::Matrix(), bitmap, swfcore::Rect{8, 56, 8, 56}, swfcore::Rect{0, 1, 0, 1},
                        rgba(0, 255, 0));
    endFrameAndCompare([](float x, float y) {
        ExpectedPixel e;
        e.edge = near_edge(x, y, 8, 8, 56, 56);
        if (inside(x, y, 8, 8, 56, 56)) {
            e.rgb[1] = 128;
        }
        return e;
    });
    bitmap->dropRef();
}

// An off-screen layer: the first pooled target is the frame viewport
// rounded up to powers of two, later ones take its size; normal drawing
// into it is mode 15; ending the layer resolves it into its bitmap, which
// then draws on the screen.
TEST_F(EngineRenderGL, LayersPoolTheirTargetsAndResolveBack)
{
    ASSERT_TRUE(driver->beginScene());
    handler->setPerspective(90, kSize, kSize);
    handler->beginDisplay(swfcore::RGBA(), 0, 0, 500, 300, 0, 500, 0, 300);
    swfcore::BitmapDescription d;
    d.kind = swfcore::BitmapDescription::kRenderTarget;
    d.width = d.height = d.dataWidth = d.dataHeight = 32;
    swfcore::BitmapInfo* layer = handler->createBitmapInfo(d);
    layer->addRef();
    swfcore::BitmapInfo* inner = handler->createBitmapInfo(d);
    inner->addRef();
    handler->setRenderTarget(layer);
    ASSERT_EQ(handler->getPoolSize(), 1);
    EXPECT_EQ(handler->getPoolBitmap(0)->getWidth(), 512);
    EXPECT_EQ(handler->getPoolBitmap(0)->getHeight(), 512);
    handler->setBlendMode(0);
    EXPECT_EQ(handler->getBlendMode(), EngineRenderHandler::kModeOffscreen);
    handler->setRenderTarget(inner);
    ASSERT_EQ(handler->getPoolSize(), 2);
    EXPECT_EQ(handler->getPoolBitmap(1)->getWidth(), 512);
    handler->setRenderTarget(nullptr);
    handler->setRenderTarget(nullptr);
    handler->endDisplay();
    driver->endScene();

    // The stage drawn into the layer (which maps the whole stage onto the
    // layer's pixels), resolved into its bitmap, then shown.
    beginFrame();
    handler->setRenderTarget(layer);
    fillRect(0, 0, 64, 64, rgba(255, 0, 0));
    handler->setRenderTarget(nullptr);
    handler->setBlendMode(0);
    handler->drawBitmap(swfcore::Matrix(), layer, swfcore::Rect{16, 48, 16, 48}, swfcore::Rect{0, 1, 0, 1},
                        rgba(255, 255, 255));
    endFrameAndCompare([](float x, float y) {
        ExpectedPixel e;
        e.edge = near_edge(x, y, 16, 16, 48, 48);
        if (inside(x, y, 16, 16, 48, 48)) {
            e.rgb[0] = 255;
        }
        return e;
    });
    inner->dropRef();
    layer->dropRef();
}

// A video frame from three 8-bit planes: luma and the two chroma planes
// through the BT.601 conversion of the video effect, with mode 25.
TEST_F(EngineRenderGL, VideoFramesConvertTheirPlanes)
{
    auto plane = [&](uint8_t value) {
        const uint8_t bytes[4] = {value, value, value, value};
        swfcore::BitmapDescription d;
        d.kind = swfcore::BitmapDescription::kAlpha;
        d.width = d.height = d.dataWidth = d.dataHeight = 2;
        d.alphaData = bytes;
        swfcore::BitmapInfo* made = handler->createBitmapInfo(d);
        made->addRef();
        return made;
    };
    swfcore::BitmapInfo* luma = plane(150);
    swfcore::BitmapInfo* cb = plane(100);
    swfcore::BitmapInfo* cr = plane(160);
    const float y = 150.0f / 255.0f;
    const float b = 100.0f / 255.0f - 0.5f;
    const float r = 160.0f / 255.0f - 0.5f;
    const float rgb[3] = {y + 1.402f * r, y - 0.344136f * b - 0.714136f * r, y + 1.772f * b};
    beginFrame();
    handler->drawVideoFrame(swfcore::Matrix(), luma, cb, cr, swfcore::Rect{8, 56, 8, 56}, swfcore::Rect{0, 1, 0, 1},
                            rgba(255, 255, 255));
    EXPECT_EQ(handler->getBlendMode(), 0);
    endFrameAndCompare([&](float x, float yy) {
        ExpectedPixel e;
        e.edge = near_edge(x, yy, 8, 8, 56, 56);
        for (int i = 0; i < 3; ++i) {
            e.rgb[i] = inside(x, yy, 8, 8, 56, 56) ? uint8_t(std::lround(255.0f * std::clamp(rgb[i], 0.0f, 1.0f))) : 0;
        }
        return e;
    });
    ASSERT_FALSE(slots.empty());
    EXPECT_EQ(slots[0], EngineRenderHandler::kModeVideo);
    for (swfcore::BitmapInfo* p : {luma, cb, cr}) {
        p->dropRef();
    }
}

// Debug mode 1 fills each draw call with its own colour at alpha 204;
// mode 2 draws the triangles' outlines only.
TEST_F(EngineRenderGL, DebugModesColourDrawCallsAndOutlineTriangles)
{
    swfcore::render_counters() = swfcore::RenderCounters();
    handler->setDebugDrawMode(1);
    beginFrame();
    fillRect(16, 16, 48, 48, rgba(0, 0, 255));
    endFrameAndCompare([](float x, float y) {
        ExpectedPixel e;
        e.edge = near_edge(x, y, 16, 16, 48, 48);
        if (inside(x, y, 16, 16, 48, 48)) {
            // The first draw call's colour (255, 64, 64) at 204 over black.
            e.rgb[0] = 204;
            e.rgb[1] = 51;
            e.rgb[2] = 51;
        }
        return e;
    });

    handler->setDebugDrawMode(2);
    beginFrame();
    fillRect(16, 16, 48, 48, rgba(0, 0, 255));
    const zktest::Picture shown = endFrame();
    handler->setDebugDrawMode(0);
    ASSERT_FALSE(shown.rgba.empty());
    const int lit = zktest::CountPixels(shown, [](const uint8_t* p) { return p[0] > 128; });
    // Outlines only: some pixels lit, far fewer than the filled square, and
    // none blue.
    EXPECT_GE(lit, 32);
    EXPECT_LT(lit, 32 * 32 / 2);
    EXPECT_EQ(shown.at(20, 40)[2], shown.at(20, 40)[0]);
}

// Techniques: each blend mode's slot uses its named technique; a file
// without one reports it once per registration and keeps the default.
TEST_F(EngineRenderGL, TechniquesAreFoundByName)
{
    const auto& s0 = handler->getSlot(0);
    ASSERT_TRUE(s0.renderer);
    EXPECT_EQ(s0.material->getBaseTechnique(), s0.renderer->getTechniqueID("default"));
    EXPECT_EQ(s0.splitTechnique, s0.renderer->getTechniqueID("default-split"));
    const auto& s3 = handler->getSlot(3);
    EXPECT_EQ(s3.material->getBaseTechnique(), s3.renderer->getTechniqueID("multiply"));
    EXPECT_NE(s0.diffuseColor, 0xFFFF);
    EXPECT_NE(s0.additiveColor, 0xFFFF);
    EXPECT_NE(handler->getSlot(25).textureCb, 0xFFFF);
    EXPECT_TRUE(host.prints.empty());
}

// An effect file without "overlay": each registration asking for it reports
// it once and keeps the default technique.
class EngineRenderGLWithoutOverlay : public EngineRenderGL {
protected:
    void SetUp() override
    {
        bdae::Scene effects = bdae::swfcoreEffects(SWFCORE_EFFECTS_DIR);
        for (bdae::Effect& effect : effects.effects) {
            std::erase_if(effect.techniques, [](const bdae::EffectTechnique& t) { return t.name == "overlay"; });
        }
        start(effects);
    }
};

TEST_F(EngineRenderGLWithoutOverlay, AMissingTechniqueIsReportedOncePerRegistration)
{
    int reports = 0;
    for (const auto& printed : host.prints) {
        reports += printed.second == "unsupported blend mode technique: overlay\n" ? 1 : 0;
    }
    // Mode 13 of "swfcore-fx" and mode 28 of "swfcore-video-fx".
    EXPECT_EQ(reports, 2);
    EXPECT_EQ(host.prints.size(), 2u);
    EXPECT_EQ(handler->getSlot(13).material->getBaseTechnique(), 0);
}

}  // namespace
