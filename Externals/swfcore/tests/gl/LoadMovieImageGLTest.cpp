#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../MovieTestSupport.h"
#include "../support/EngineWindowTest.h"
#include "SwfWriter.h"
#include "swfcore/display/DisplayList.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/display/SpriteInstance.h"
#include "swfcore/script/RenderFX.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/ITexture.h"

namespace load_movie_image_gl {

constexpr int kImageCanvas = 64;

// An empty sprite "holder" at depth 1, scaled by 8 and moved to (16, 16),
// and a frame script that loads the row's picture into it.
std::string image_movie(const std::string& url)
{
    return R"({"version": 8, "as3": false, "width": 64, "height": 64, "rate": 10, "tags": [
        {"type": "sprite", "id": 1, "tags": [{"type": "frame"}]},
        {"type": "place", "depth": 1, "id": 1, "name": "holder", "matrix": [8, 0, 0, 8, 320, 320]},
        {"type": "action", "script": "geturl \")" +
           url + R"(\" \"holder\""},
        {"type": "frame"}]})";
}

// 2 x 2 RGBA pictures, rows from the top.
const std::vector<uint8_t> kPattern = {0, 0, 255, 255, 255, 0, 0, 255, 0, 255, 0, 255, 255, 255, 255, 255};
const std::vector<uint8_t> kGreen = {0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};

// Supplies the texture `supplied` for the name "host.png" and counts the
// references that come back.
class ImageHost : public swftest::RecordingHost {
public:
    void loadTexture(tessel::video::ITexture*& out, const char* name, int32_t) override
    {
        out = nullptr;
        if (supplied != nullptr && std::string(name) == "host.png") {
            intrusive_ptr_add_ref(supplied.get());
            out = supplied.get();
        }
    }
    void releaseTexture(tessel::video::ITexture* texture) override
    {
        ++released;
        intrusive_ptr_release(texture);
    }

    boost::intrusive_ptr<tessel::video::ITexture> supplied;
    int released = 0;
};

class LoadMovieImageGL : public swftest::EngineWindowTest<ImageHost> {
protected:
    LoadMovieImageGL() : EngineWindowTest(kImageCanvas, "swfcore_load_image_gl") {}

    void SetUp() override
    {
        EngineWindowTest::SetUp();
        // The texture manager reads files through the engine's file system,
        // which the game hands it; here it reads the test's folder.
        driver->getTextureManager()->setFileSystem(device->getFileSystem());
    }
    void TearDown() override
    {
        fx.reset();
        host.supplied = nullptr;
        driver->getTextureManager()->setFileSystem(nullptr);
        EngineWindowTest::TearDown();
    }

    void writePng(const char* name, const std::vector<uint8_t>& rgba)
    {
        const std::vector<uint8_t> bytes = swfwrite::SwfWriter::makePng(2, 2, rgba);
        std::ofstream(folder / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // Loads the movie whose first frame loads `url` into the holder.
    void play(const std::string& url)
    {
        host.files["image.swf"] = swftest::build_movie_bytes(image_movie(url));
        fx = std::make_unique<swfcore::RenderFX>();
        ASSERT_TRUE(fx->load("image.swf"));
        fx->getRoot()->setViewport(0, 0, kImageCanvas, kImageCanvas, 0);
        fx->update(100);
    }

    // One display of the movie on black, read back.
    zktest::Picture show() { return showMovie(*fx); }

    swfcore::Character* holder()
    {
        swfcore::DisplayList& list = fx->getRoot()->getRootSpriteInstance()->getDisplayList();
        return list.size() == 1 ? list.at(0) : nullptr;
    }

    std::unique_ptr<swfcore::RenderFX> fx;
};

struct ShownPixel {
    int x, y;
    uint32_t rgb;
};

void expect_pixels(const zktest::Picture& shown, const std::vector<ShownPixel>& pixels)
{
    for (const ShownPixel& p : pixels) {
        EXPECT_TRUE(swftest::near_color(swftest::window_rgb(shown, p.x, p.y), p.rgb))
            << p.x << "," << p.y << ": " << std::hex << swftest::window_rgb(shown, p.x, p.y);
    }
}

// The host's texture is taken first, even where a file of that name exists;
// the picture takes the holder's name, depth and transforms, and the host's
// reference goes back to it.
TEST_F(LoadMovieImageGL, APictureFromTheHostReplacesTheClip)
{
    writePng("supplied.png", kGreen);
    writePng("host.png", kPattern);
    host.supplied = driver->getTextureManager()->getTexture("supplied.png");
    ASSERT_TRUE(host.supplied);
    play("host.png");
    ASSERT_NE(holder(), nullptr);
    EXPECT_FALSE(holder()->is(swfcore::SpriteInstance::kSpriteClassId));
    EXPECT_STREQ(holder()->getName().c_str(), "holder");
    EXPECT_EQ(holder()->getDepth(), 1);
    EXPECT_EQ(host.released, 1);
    expect_pixels(show(), {{17, 17, 0x00ff00}, {30, 30, 0x00ff00}, {10, 10, 0}, {40, 20, 0}});
}

// A name the host does not supply is loaded by the engine's texture manager
// from the file, drawn the right way up.
TEST_F(LoadMovieImageGL, APictureFromTheTextureManagerWhenTheHostHasNone)
{
    writePng("pattern.png", kPattern);
    play("pattern.png");
    ASSERT_NE(holder(), nullptr);
    EXPECT_FALSE(holder()->is(swfcore::SpriteInstance::kSpriteClassId));
    EXPECT_EQ(host.released, 0);
    expect_pixels(show(),
                  {{17, 17, 0x0000ff}, {30, 17, 0xff0000}, {17, 30, 0x00ff00}, {30, 30, 0xffffff}, {40, 20, 0}});
}

// Without a picture the clip stays.
TEST_F(LoadMovieImageGL, AMissingPictureLeavesTheClip)
{
    play("missing.png");
    ASSERT_NE(holder(), nullptr);
    EXPECT_TRUE(holder()->is(swfcore::SpriteInstance::kSpriteClassId));
    expect_pixels(show(), {{17, 17, 0}, {30, 30, 0}});
}

}  // namespace load_movie_image_gl
