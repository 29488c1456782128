// A generated file whose cube moves from x = 0 to x = 1 over one second,
// played by sceneview with a fixed time step under Xvfb: in screenshots at
// three times the cube's columns lie where the projection of the
// interpolated position puts them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "bdae/AnimationRecords.h"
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

constexpr int kShotSize = 64;
constexpr float kCubeHalf = 0.25f;
constexpr float kCameraDistance = 3.0f;
constexpr float kStepMs = 250.0f;

void writeMovingFile(const std::string& path, const std::vector<u8>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A cube of half size kCubeHalf in a default-effect material, on a node
// whose position track goes from (0, 0, 0) at frame 0 to (1, 0, 0) at
// frame 30 (1000 ms).
bdae::Scene movingCubeScene()
{
    const float colour[4] = {0.9f, 0.5f, 0.1f, 1.0f};
    bdae::Scene scene = zktest::tessel::CubeScene(kCubeHalf, colour);
    scene.nodeLibraries[0].nodes[0].name = "box";
    bdae::Animation& animation = scene.animation;
    animation.channels = {"box"};
    animation.targets = {{1, 0, ""}};
    animation.range = {0, 1000};
    animation.blocks = {{0, 1000, {}}};
    animation.keyBuffers = {bdae::encodeKeyTimes(3, {0, 30}), bdae::packKeyValues({0, 0, 0, 1, 0, 0}, 3, 0, 12)};
    animation.samplers = {{1, 3, 0, 0, 6, 3, 1, 0, 12}};
    return scene;
}

// The pixel column of a point at (x, z) seen by the camera at -distance on
// the z axis with the default 72-degree field of view; looking down +z
// with y up, +x lies to the left of the picture.
double projectedColumn(double x, double z)
{
    const double ndc = x / ((z + kCameraDistance) * std::tan(1.2566371 / 2));
    return (1.0 - ndc) / 2.0 * kShotSize;
}

TEST(ColladaAnimatorGLTest, TheCubeFollowsItsPositionTrack)
{
    zktest::TempFolder folder("animator_gl");
    writeMovingFile(folder / "DefaultEffects.bdae",
                    bdae::writePackage(bdae::buildResource(bdae::defaultEffects(BDAE_EFFECTS_DIR))));
    writeMovingFile(folder / "moving.bdae", bdae::writePackage(bdae::buildResource(movingCubeScene())));

    for (const int frames : {1, 2, 3}) {
        SCOPED_TRACE(frames);
        const std::string shot = folder / ("shot" + std::to_string(frames) + ".png");
        const zktest::CommandOutcome outcome = zktest::RunCommand(
            "cd " + folder.Path() + " && env -u DEVICE " ZK_SCENEVIEW_PROGRAM " " + (folder / "moving.bdae") +
            " --frames " + std::to_string(frames) + " --step 250 --size 64 --shot " + shot + " 2>&1");
        ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
        const std::string png = folder.Read("shot" + std::to_string(frames) + ".png");
        ASSERT_FALSE(png.empty()) << outcome.output;
        boost::intrusive_ptr<io::IReadFile> file(
            new io::CMemoryReadFile(png.data(), static_cast<s32>(png.size()), "shot.png", false));
        const boost::intrusive_ptr<video::IImageLoader> loader(video::createPNGImageLoader());
        const boost::intrusive_ptr<video::CImage> image = loader->loadImage(file.get());
        ASSERT_TRUE(image);
        const u32 bytesPerPixel = image->getPitch() / image->getWidth();
        const u8* row = image->getData() + (kShotSize / 2) * image->getPitch();
        int first = -1;
        int last = -1;
        for (int x = 0; x < kShotSize; ++x) {
            const u8* p = row + static_cast<u32>(x) * bytesPerPixel;
            if (p[0] == 10 && p[1] == 20 && p[2] == 30) {
                continue;
            }
            first = first < 0 ? x : first;
            last = x;
        }
        ASSERT_GE(first, 0) << "the cube is in the shot";

        // After n frames the scene's clock stands at n steps.
        const double position = frames * kStepMs / 1000.0;
        const double left = std::min(projectedColumn(position + kCubeHalf, -kCubeHalf),
                                     projectedColumn(position + kCubeHalf, kCubeHalf));
        const double right = std::max(projectedColumn(position - kCubeHalf, -kCubeHalf),
                                      projectedColumn(position - kCubeHalf, kCubeHalf));
        EXPECT_NEAR(first, left, 1.0) << outcome.output;
        EXPECT_NEAR(last + 1, right, 1.0) << outcome.output;
    }
}

}  // namespace

#endif
