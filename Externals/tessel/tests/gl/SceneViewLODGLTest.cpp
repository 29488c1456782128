// sceneview under Xvfb on a generated level-of-detail file: two levels, the
// same cube in two flat colours, split by a distance threshold. The centre
// pixel of the screenshot shows level 0's colour with the camera near and
// level 1's with it far.
#include <gtest/gtest.h>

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

#if defined(ZK_SCENEVIEW_PROGRAM) && defined(BDAE_EFFECTS_DIR)

namespace {

using namespace tessel;

constexpr int kLODShotSize = 64;
// The distance from the camera to the cube's box that splits the levels:
// between the two camera distances the test uses (2.5 and 8, the box's
// near face lying 1 closer), far enough from both for the hysteresis.
constexpr float kLODThreshold = 3.0f;

void writeLODFile(const std::string& path, const std::vector<u8>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A cube of half size `half` around the origin, positions only.
bdae::MeshData lodCube(float half)
{
    bdae::MeshData mesh;
    mesh.inputs = {bdae::MeshInput{12, 0, 6, 3}};
    for (int i = 0; i < 8; ++i) {
        const float corner[3] = {(i & 4) != 0 ? 1.0f : -1.0f, (i & 2) != 0 ? 1.0f : -1.0f, (i & 1) != 0 ? 1.0f : -1.0f};
        const auto* bytes = reinterpret_cast<const u8*>(corner);
        mesh.vertices.insert(mesh.vertices.end(), bytes, bytes + sizeof corner);
    }
    const std::vector<u32> indices = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                                      2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
    bdae::MeshGroup group;
    group.largest = 7;
    group.indexCount = static_cast<u32>(indices.size());
    group.indices = bdae::indices16(indices);
    mesh.groups = {group};
    mesh.box = {-half, -half, -half, half, half, half};
    return mesh;
}

bdae::Material flatMaterial(const char* id, const float (&colour)[4])
{
    bdae::Material material(id, -1, "./DefaultEffects.bdae",
                            std::string("#") + video::CMaterialRendererManager::getDefaultEffectName(0));
    std::vector<u32> words(4);
    std::memcpy(words.data(), colour, 16);
    material.parameters.push_back({"materialColor", collada::ECVT_FLOAT4, 1, words, {}});
    return material;
}

// One node holding a LOD mesh instance: level 0 the cube in material 0,
// level 1 the same cube in material 1.
bdae::Scene lodScene(const float (&nearColour)[4], const float (&farColour)[4])
{
    bdae::Scene scene;
    scene.geometries = {{"cube0", lodCube(1.0f)}, {"cube1", lodCube(0.9f)}};
    scene.materials = {flatMaterial("near", nearColour), flatMaterial("far", farColour)};
    bdae::Instance lod;
    lod.type = 17;
    lod.ref = "cubes";
    lod.lodKind = 0;
    lod.lodLevelCount = 2;
    lod.thresholds = {kLODThreshold};
    lod.hysteresis = {0.5f};
    for (int level = 0; level < 2; ++level) {
        bdae::Instance mesh;
        mesh.type = 3;
        mesh.ref = "#cube" + std::to_string(level);
        mesh.materials = {level};
        lod.lodMeshes.push_back({mesh});
    }
    bdae::Node holder;
    holder.id = "holder";
    holder.instances = {lod};
    scene.nodeLibraries = {{"scene", "Scene", {holder}}};
    scene.scenes = {{6, "#scene"}};
    return scene;
}

TEST(SceneViewLODGLTest, TheCentrePixelShowsTheLevelOfTheCameraDistance)
{
    zktest::TempFolder folder("sceneview_lod_gl");
    writeLODFile(folder / "DefaultEffects.bdae",
                 bdae::writePackage(bdae::buildResource(bdae::defaultEffects(BDAE_EFFECTS_DIR))));
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    writeLODFile(folder / "lod.bdae", bdae::writePackage(bdae::buildResource(lodScene(red, green))));

    const struct {
        const char* distance;
        u8 rgb[3];
    } cases[] = {{"2.5", {255, 0, 0}}, {"8", {0, 255, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        const std::string shot = std::string("shot") + c.distance + ".png";
        const zktest::CommandOutcome outcome =
            zktest::RunCommand("cd " + folder.Path() + " && env -u DEVICE " ZK_SCENEVIEW_PROGRAM " " +
                               (folder / "lod.bdae") + " --describe --frames 2 --size " + std::to_string(kLODShotSize) +
                               " --distance " + c.distance + " --shot " + (folder / shot) + " 2>&1");
        ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
        const std::string png = folder.Read(shot);
        ASSERT_FALSE(png.empty()) << outcome.output;
        boost::intrusive_ptr<io::IReadFile> file(
            new io::CMemoryReadFile(png.data(), static_cast<s32>(png.size()), "shot.png", false));
        const boost::intrusive_ptr<video::IImageLoader> loader(video::createPNGImageLoader());
        const boost::intrusive_ptr<video::CImage> image = loader->loadImage(file.get());
        ASSERT_TRUE(image);
        ASSERT_EQ(image->getWidth(), static_cast<u32>(kLODShotSize));
        const u32 bytesPerPixel = image->getPitch() / image->getWidth();
        ASSERT_GE(bytesPerPixel, 3u);
        const u8* centre =
            image->getData() + (kLODShotSize / 2) * image->getPitch() + (kLODShotSize / 2) * bytesPerPixel;
        EXPECT_NEAR(centre[0], c.rgb[0], 1) << outcome.output;
        EXPECT_NEAR(centre[1], c.rgb[1], 1) << outcome.output;
        EXPECT_NEAR(centre[2], c.rgb[2], 1) << outcome.output;
    }
}

}  // namespace

#endif
