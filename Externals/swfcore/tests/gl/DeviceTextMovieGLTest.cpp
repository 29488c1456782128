#include <gtest/gtest.h>

#include <memory>

#include "../MovieTestSupport.h"
#include "../TextTestSupport.h"
#include "../support/EngineWindowTest.h"
#include "swfcore/display/ASBitmapData.h"

namespace device_text_movie_gl_test {

constexpr int kCanvas = 128;

// Two device-font fields, white on black, the second one empty at first.
const char* kTwoFieldsMovie = R"({"version": 8, "as3": false, "width": 128, "height": 128, "rate": 10, "tags": [
    {"type": "background", "color": [0, 0, 0]},
    {"type": "font", "id": 1, "name": "Sans"},
    {"type": "editText", "id": 2, "bounds": [0, 112, 0, 32], "font": 1, "height": 24, "readOnly": true,
     "color": [255, 255, 255, 255], "text": "XK"},
    {"type": "editText", "id": 3, "bounds": [0, 112, 0, 32], "font": 1, "height": 24, "readOnly": true,
     "color": [255, 255, 255, 255]},
    {"type": "place", "depth": 1, "id": 2, "name": "first", "matrix": [1, 0, 0, 1, 160, 160]},
    {"type": "place", "depth": 2, "id": 3, "name": "second", "matrix": [1, 0, 0, 1, 160, 1280]},
    {"type": "frame"}]})";

class DeviceTextMovieGL : public swftest::EngineWindowTest<swftest::FontHost> {
protected:
    DeviceTextMovieGL() : EngineWindowTest(kCanvas, "swfcore_device_text_movie_gl") {}

    // The movie's root, its first frame built, for a player made without a
    // library context of its own (it draws through the shared one).
    void SetUp() override
    {
        EngineWindowTest::SetUp();
        host.mapFile("Sans", swftest::dejavu_sans());
        host.files["fields.swf"] = swftest::build_movie_bytes(kTwoFieldsMovie);
        player = std::make_unique<swfcore::Player>();
        swfcore::StrongRef<swfcore::MovieDefImpl> definition = swfcore::read_movie(player.get(), "fields.swf");
        ASSERT_TRUE(definition);
        movie = definition->createInstance();
        movie->setViewport(0, 0, kCanvas, kCanvas, 0);
        movie->getRootSpriteInstance()->executeFrameTags(0, false);
        ASSERT_EQ(fields().size(), 2);
    }
    void TearDown() override
    {
        movie = nullptr;
        player.reset();
        EngineWindowTest::TearDown();
    }

    swfcore::DisplayList& fields() { return movie->getRootSpriteInstance()->getDisplayList(); }

    // One display of the root movie on black, read back.
    zktest::Picture show()
    {
        EXPECT_TRUE(driver->beginScene());
        driver->setClearColor(tessel::video::SColor(255, 0, 0, 0));
        driver->clearBuffers(7);
        movie->display();
        return readBack();
    }

    std::unique_ptr<swfcore::Player> player;
    swfcore::StrongRef<swfcore::RootMovie> movie;
};

// Pixels of the box (x0, y0)-(x1, y1) clearly lit on the black background.
int inked_pixels(const zktest::Picture& picture, int x0, int y0, int x1, int y1)
{
    int inked = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const uint8_t* p = picture.at(x, y);
            inked += int(p[0]) + p[1] + p[2] > 3 * 96 ? 1 : 0;
        }
    }
    return inked;
}

// The first display draws with the glyph texture; the second field's
// letters reach the glyph cache only at the next one, and are drawn all the
// same.
TEST_F(DeviceTextMovieGL, LettersFirstAskedForByALaterFieldAreDrawn)
{
    const zktest::Picture before = show();
    EXPECT_GT(inked_pixels(before, 8, 8, 120, 40), 40);
    EXPECT_EQ(inked_pixels(before, 8, 64, 120, 96), 0);

    fields().at(1)->setText("MW", false);
    const zktest::Picture after = show();
    EXPECT_GT(inked_pixels(after, 8, 8, 120, 40), 40);
    EXPECT_GT(inked_pixels(after, 8, 64, 120, 96), 40);
    // Nothing lit between the fields.
    EXPECT_EQ(inked_pixels(after, 0, 44, kCanvas, 60), 0);
}

// The same holds for fields drawn into a BitmapData, each with letters new
// to the glyph cache at that draw.
TEST_F(DeviceTextMovieGL, NewLettersOfEveryFieldDrawnIntoABitmapDataAreDrawn)
{
    auto data = swftest::make_object<swfcore::ASBitmapData>(player.get());
    data->create(112, 64);
    // Read-backs start with the first getPixel.
    EXPECT_EQ(data->getPixel(0, 0), 0u);
    show();
    swfcore::Character* first = fields().at(0);
    swfcore::Character* second = fields().at(1);
    first->setText("PQ", false);
    second->setText("MW", false);
    swfcore::Matrix below;
    below.ty = 32.0f;
    data->draw(first, swfcore::Matrix(), swfcore::ColorTransform());
    data->draw(second, below, swfcore::ColorTransform());
    show();
    const auto inked = [&](int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = 0; x < 112; ++x) {
                const uint32_t argb = data->getPixel(x, y);
                n += ((argb >> 16) & 255) + ((argb >> 8) & 255) + (argb & 255) > 3 * 96 ? 1 : 0;
            }
        }
        return n;
    };
    EXPECT_GT(inked(0, 32), 40);
    EXPECT_GT(inked(32, 64), 40);
}

}  // namespace device_text_movie_gl_test
