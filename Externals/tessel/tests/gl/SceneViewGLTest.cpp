// sceneview under Xvfb: a generated cube file drawn with a material of the
// engine's default effects, read back from its screenshot.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "bdae/DefaultEffects.h"
#include "bdae/MeshData.h"
#include "bdae/Scene.h"
#include "bdae/Writer.h"
#include "tessel/collada/ColladaParameterValues.h"
#include "tessel/io/CMemoryReadFile.h"
#include "tessel/video/CImage.h"
#include "tessel/video/CMaterialRendererManager.h"
#include "tessel/video/IImageLoader.h"
#include "tessel/video/ImageFormats.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"
#include "zktest/tessel/CubeScene.h"

#if defined(ZK_SCENEVIEW_PROGRAM) && defined(BDAE_EFFECTS_DIR)

namespace {

using namespace tessel;

// Has to agree with the literal 64 after --size in the command below; the pixel loops and the
// expected area are computed from it.
constexpr int kSize = 64;
constexpr float kHalf = 1.0f;
// Used only for the expected area. The command passes no --distance, so this has to equal the
// distance the program picks by itself.
constexpr float kDistance = 3.0f;

void writeFile(const std::string& path, const std::vector<u8>& bytes)
{
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before the program is started.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(SceneViewGLTest, ACubeCoversItsProjectionInItsMaterialColour)
{
    zktest::TempFolder folder("sceneview_gl");
    writeFile(folder / "DefaultEffects.bdae",
              bdae::writePackage(bdae::buildResource(bdae::defaultEffects(BDAE_EFFECTS_DIR))));
    const float colour[4] = {0.2f, 0.6f, 0.8f, 1.0f};
    writeFile(folder / "cube.bdae", bdae::writePackage(bdae::buildResource(zktest::tessel::CubeScene(kHalf, colour))));

    // Running inside the folder makes relative file names resolve there, env -u keeps the caller's
    // DEVICE variable from the program, and 2>&1 brings its error text into the output that
    // failing checks print.
    const zktest::CommandOutcome outcome = zktest::RunCommand(
        "cd " + folder.Path() + " && env -u DEVICE " ZK_SCENEVIEW_PROGRAM " " + (folder / "cube.bdae") +
        " --describe --frames 2 --size 64 --shot " + (folder / "shot.png") + " 2>&1");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    const std::string png = folder.Read("shot.png");
    ASSERT_FALSE(png.empty()) << outcome.output;
    boost::intrusive_ptr<io::IReadFile> file(
        new io::CMemoryReadFile(png.data(), static_cast<s32>(png.size()), "shot.png", false));
    const boost::intrusive_ptr<video::IImageLoader> loader(video::createPNGImageLoader());
    const boost::intrusive_ptr<video::CImage> image = loader->loadImage(file.get());
    ASSERT_TRUE(image);
    ASSERT_EQ(image->getWidth(), static_cast<u32>(kSize));
    ASSERT_EQ(image->getHeight(), static_cast<u32>(kSize));
    // Taken from the row size, so images with or without alpha both work: 256 bytes for 64 pixels
    // gives 4, 192 gives 3.
    const u32 bytesPerPixel = image->getPitch() / image->getWidth();
    ASSERT_GE(bytesPerPixel, 3u);
    auto pixel = [&](u32 x, u32 y) { return image->getData() + y * image->getPitch() + x * bytesPerPixel; };
    auto isClear = [](const u8* p) { return p[0] == 10 && p[1] == 20 && p[2] == 30; };

    // The cube's outline spans about pixels 10 to 54 each way, so all four corners must still show
    // the background.
    for (const u32 x : {0u, static_cast<u32>(kSize - 1)}) {
        for (const u32 y : {0u, static_cast<u32>(kSize - 1)}) {
            EXPECT_TRUE(isClear(pixel(x, y))) << x << ", " << y;
        }
    }
    const u8* centre = pixel(kSize / 2, kSize / 2);
    // The material colour times 255: 0.2 gives 51, 0.6 gives 153 and 0.8 gives 204, with 1 allowed
    // for rounding.
    EXPECT_NEAR(centre[0], 51, 1);
    EXPECT_NEAR(centre[1], 153, 1);
    EXPECT_NEAR(centre[2], 204, 1);

    // The front face is the cube's outline seen head-on: a square whose half
    // size on screen is kHalf / ((distance - kHalf) * tan(fov / 2)) with the
    // camera's default 72-degree field of view.
    const double half = kHalf / ((kDistance - kHalf) * std::tan(1.2566371 / 2));
    // half is a fraction of half the screen, so the side is half * kSize pixels: 0.688 * 64 is
    // about 44, and the area about 1940.
    const double expected = half * half * kSize * kSize;
    u32 covered = 0;
    for (u32 y = 0; y < static_cast<u32>(kSize); ++y) {
        for (u32 x = 0; x < static_cast<u32>(kSize); ++x) {
            // Whatever differs from the exact background counts, whether or not it has the cube's
            // colour.
            covered += isClear(pixel(x, y)) ? 0 : 1;
        }
    }
    // Two percent is about 39 pixels, less than one row of the square: 44 by 44 is 1936 and
    // passes, 44 by 45 is 1980 and fails.
    EXPECT_NEAR(covered, expected, expected * 0.02) << outcome.output;
}

}  // namespace

#endif
