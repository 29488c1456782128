#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "../DisplayTestSupport.h"
#include "../MovieTestSupport.h"
#include "../ScriptTestSupport.h"
#include "../support/EngineWindowTest.h"
#include "swfcore/display/ASBitmap.h"
#include "swfcore/display/ASBitmapData.h"
#include "swfcore/display/PendingLoadQueue.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/display/SpriteInstance.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/RenderFX.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/ITexture.h"

namespace bitmap_pixel_gl {

constexpr int kBitmapCanvas = 64;

// A 2 x 2 DefineBitsLossless2 bitmap (ARGB rows, top first): blue, red on
// top, green, white below; placed at depth 1 scaled by 8 and moved by
// (16, 16), so each pixel covers 8 x 8 window pixels.
const char* kBitmapMovie = R"({"version": 8, "as3": false, "width": 64, "height": 64, "rate": 10, "tags": [
    {"type": "lossless", "id": 1, "alpha": true, "format": 5, "width": 2, "height": 2,
     "data": [255, 0, 0, 255, 255, 255, 0, 0, 255, 0, 255, 0, 255, 255, 255, 255]},
    {"type": "place", "depth": 1, "id": 1, "name": "picture", "matrix": [8, 0, 0, 8, 320, 320]},
    {"type": "frame"}]})";

class BitmapPixelGL : public swftest::EngineWindowTest<> {
protected:
    BitmapPixelGL() : EngineWindowTest(kBitmapCanvas, "swfcore_bitmap_gl") {}

    void SetUp() override
    {
        EngineWindowTest::SetUp();
        host.files["bitmap.swf"] = swftest::build_movie_bytes(kBitmapMovie);
        fx = std::make_unique<swfcore::RenderFX>();
        ASSERT_TRUE(fx->load("bitmap.swf"));
        fx->getRoot()->setViewport(0, 0, kBitmapCanvas, kBitmapCanvas, 0);
    }
    void TearDown() override
    {
        fx.reset();
        EngineWindowTest::TearDown();
    }

    // One display of the movie on black, read back.
    zktest::Picture show() { return showMovie(*fx); }

    swfcore::Character* picture()
    {
        swfcore::DisplayList& list = fx->getRoot()->getRootSpriteInstance()->getDisplayList();
        return list.size() == 1 ? list.at(0) : nullptr;
    }

    std::unique_ptr<swfcore::RenderFX> fx;
};

// The placed bitmap shows its pixels over the rectangle of its size, and
// its edges are clamped: the outer halves of the edge texels keep their
// colour instead of blending with the opposite side.
TEST_F(BitmapPixelGL, APlacedLosslessBitmapDrawsItsPixelsClamped)
{
    ASSERT_NE(picture(), nullptr);
    swfcore::Rect bounds;
    picture()->getBoundsInParent(bounds);
    EXPECT_FLOAT_EQ(bounds.xMin, 16.0f);
    EXPECT_FLOAT_EQ(bounds.xMax, 32.0f);
    const zktest::Picture shown = show();
    const struct {
        int x, y;
        uint32_t rgb;
    } pixels[] = {
        {17, 17, 0x0000ff}, {30, 17, 0xff0000}, {17, 30, 0x00ff00}, {30, 30, 0xffffff},
        {16, 16, 0x0000ff}, {31, 31, 0xffffff}, {10, 10, 0x000000}, {40, 20, 0x000000},
    };
    for (const auto& p : pixels) {
        EXPECT_TRUE(swftest::near_color(swftest::window_rgb(shown, p.x, p.y), p.rgb))
            << p.x << "," << p.y << ": " << std::hex << swftest::window_rgb(shown, p.x, p.y);
    }
}

// getPixel reads 0 until a display after the first getPixel; then (0, 0)
// is the drawing's top-left pixel, alpha included.
TEST_F(BitmapPixelGL, GetPixelReadsTheDrawingAfterTheNextDisplay)
{
    swfcore::Character* source = picture();
    ASSERT_NE(source, nullptr);
    auto data = swftest::make_object<swfcore::ASBitmapData>(fx->getPlayer());
    data->create(16, 16);
    swfcore::Matrix scale;
    scale.a = 8.0f;
    scale.d = 8.0f;
    data->draw(source, scale, swfcore::ColorTransform());
    show();
    // Nothing was read back: read-back starts with the first getPixel.
    EXPECT_EQ(data->getPixel(2, 2), 0u);
    data->draw(source, scale, swfcore::ColorTransform());
    const zktest::Picture shown = show();

    const struct {
        int x, y;
        uint32_t argb;
    } pixels[] = {
        {2, 2, 0xff0000ffu}, {13, 2, 0xffff0000u},  {2, 13, 0xff00ff00u}, {13, 13, 0xffffffffu},
        {0, 0, 0xff0000ffu}, {15, 15, 0xffffffffu}, {16, 0, 0u},          {0, -1, 0u},
    };
    for (const auto& p : pixels) {
        EXPECT_TRUE(swftest::near_color(data->getPixel(p.x, p.y), p.argb))
            << p.x << "," << p.y << ": " << std::hex << data->getPixel(p.x, p.y);
    }
    EXPECT_EQ(data->getPixel(2, 2), 4278190335u);
    // The source is back under its parent and draws where it did.
    EXPECT_EQ(source->getParent(), fx->getRoot()->getRootSpriteInstance());
    EXPECT_TRUE(swftest::near_color(swftest::window_rgb(shown, 17, 17), 0x0000ff));
    EXPECT_TRUE(swftest::near_color(swftest::window_rgb(shown, 30, 30), 0xffffff));

    // A Bitmap over the data shows the drawing upright where it is placed.
    auto bitmap = swftest::make_object<swfcore::ASBitmap>(fx->getPlayer());
    bitmap->setBitmapData(data.get());
    bitmap->setMatrix(swftest::make_matrix(40, 8));
    beginFrame();
    handler->setVisibleRect(canvasRect());
    bitmap->display();
    const zktest::Picture placed = endFrame();
    const struct {
        int x, y;
        uint32_t rgb;
    } shownPixels[] = {{41, 9, 0x0000ff}, {54, 9, 0xff0000}, {41, 22, 0x00ff00}, {54, 22, 0xffffff}, {38, 9, 0}};
    for (const auto& p : shownPixels) {
        EXPECT_TRUE(swftest::near_color(swftest::window_rgb(placed, p.x, p.y), p.rgb))
            << p.x << "," << p.y << ": " << std::hex << swftest::window_rgb(placed, p.x, p.y);
    }
}

// Each flush's read-back replaces the picture getPixel reads (the read
// buffers are kept from flush to flush): a later draw in other colours is
// read as drawn, and a flush with nothing drawn keeps what was read.
TEST_F(BitmapPixelGL, EachReadBackReplacesThePicture)
{
    swfcore::Character* source = picture();
    ASSERT_NE(source, nullptr);
    auto data = swftest::make_object<swfcore::ASBitmapData>(fx->getPlayer());
    data->create(16, 16);
    swfcore::Matrix scale;
    scale.a = 8.0f;
    scale.d = 8.0f;
    EXPECT_EQ(data->getPixel(2, 2), 0u);
    // Red and green dropped.
    swfcore::ColorTransform blueOnly;
    blueOnly.channels[0].mul = 0.0f;
    blueOnly.channels[1].mul = 0.0f;
    const struct {
        const char* what;
        const swfcore::ColorTransform transform;
        uint32_t topLeft;
        uint32_t bottomRight;
    } draws[] = {
        {"as it is", swfcore::ColorTransform(), 0xff0000ffu, 0xffffffffu},
        {"blue only", blueOnly, 0xff0000ffu, 0xff0000ffu},
        {"as it is again", swfcore::ColorTransform(), 0xff0000ffu, 0xffffffffu},
    };
    for (const auto& d : draws) {
        SCOPED_TRACE(d.what);
        data->draw(source, scale, d.transform);
        show();
        EXPECT_TRUE(swftest::near_color(data->getPixel(2, 2), d.topLeft)) << std::hex << data->getPixel(2, 2);
        EXPECT_TRUE(swftest::near_color(data->getPixel(13, 13), d.bottomRight)) << std::hex << data->getPixel(13, 13);
        EXPECT_TRUE(
            swftest::near_color(data->getPixel(13, 2), d.transform.channels[0].mul == 0.0f ? 0xff000000u : 0xffff0000u))
            << std::hex << data->getPixel(13, 2);
    }
    show();
    EXPECT_TRUE(swftest::near_color(data->getPixel(13, 13), 0xffffffffu)) << std::hex << data->getPixel(13, 13);
}

}  // namespace bitmap_pixel_gl

namespace bitmap_pixel_gl {

// Supplies one texture, "host.png", and counts what comes back.
class TextureHost : public swftest::RecordingHost {
public:
    void loadTexture(tessel::video::ITexture*& out, const char* name, int32_t) override
    {
        out = nullptr;
        if (supplied != nullptr && std::string(name) == "host.png") {
            intrusive_ptr_add_ref(supplied);
            out = supplied;
        }
    }
    void releaseTexture(tessel::video::ITexture* texture) override
    {
        ++released;
        intrusive_ptr_release(texture);
    }

    tessel::video::ITexture* supplied = nullptr;
    int released = 0;
};

class TextureLoadingGL : public swftest::EngineWindowTest<TextureHost> {
protected:
    TextureLoadingGL() : EngineWindowTest(16, "swfcore_texture_gl") {}
};

// The host is asked first; the engine's texture manager answers names the
// host does not supply; each reference goes back where it came from.
TEST_F(TextureLoadingGL, TheHostFirstThenTheTextureManager)
{
    host.supplied = handler->getWhiteTexture();
    ASSERT_NE(host.supplied, nullptr);
    boost::intrusive_ptr<tessel::video::ITexture> managed =
        driver->getTextureManager()->addTexture("menu/icon.png", 4, 4, tessel::video::EPF_R8G8B8A8, false);
    ASSERT_TRUE(managed);

    bool fromHost = false;
    tessel::video::ITexture* texture = swfcore::load_texture("host.png", &fromHost);
    EXPECT_EQ(texture, host.supplied);
    EXPECT_TRUE(fromHost);
    swfcore::release_loaded_texture(texture, fromHost);
    EXPECT_EQ(host.released, 1);

    texture = swfcore::load_texture("menu/icon.png", &fromHost);
    EXPECT_EQ(texture, managed.get());
    EXPECT_FALSE(fromHost);
    swfcore::release_loaded_texture(texture, fromHost);
    EXPECT_EQ(host.released, 1);

    EXPECT_EQ(swfcore::load_texture("missing.png", &fromHost), nullptr);
}

}  // namespace bitmap_pixel_gl
