/*
 * Draws small scenes in a 64 x 64 OpenGL window, reads the picture back and checks its pixels. A
 * test hangs its nodes and a camera under the scene manager's root, drawScene renders one frame
 * over a clear colour, and isColour and countColour judge the image. The expected colours are
 * exact because the shaders apply no light. The scene manager stands on the fixture's driver, so
 * it is created after the window and released before it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "GLTestWindow.h"
#include "tessel/io/CStreamReadFile.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CLightSceneNode.h"
#include "tessel/scene/CMeshSceneNode.h"
#include "tessel/scene/CPrimitiveMeshBuilder.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/CSkyBoxSceneNode.h"
#include "tessel/scene/CTerrainSceneNode.h"
#include "tessel/scene/IMesh.h"
#include "tessel/video/BufferTypes.h"
#include "tessel/video/CImage.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CMaterialRendererManager.h"
#include "tessel/video/opengl/CCommonGLDriverTexture.h"
#include "tessel/video/opengl/CGLSLShaderManager.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"
#include "zktest/tessel/DefaultEffects.h"
#include "zktest/tessel/OnePassRenderer.h"

namespace {

using namespace tessel;

constexpr int kSceneWindowSize = 64;

// Position is the only attribute read, which is why the meshes in these tests ask for EVA_POSITION
// alone.
constexpr char kSceneUnlitVertex[] =
    "attribute highp vec4 Vertex;\n"
    "uniform mediump mat4 WorldViewProjectionMatrix;\n"
    "void main(void)\n{\n    gl_Position = WorldViewProjectionMatrix * Vertex;\n}\n";
// The uniform's name must match the one unlitMaterial looks up. Its value goes to the screen
// unchanged, so a material of (1, 0, 0, 1) reads back as 255, 0, 0.
constexpr char kSceneUnlitFragment[] =
    "uniform mediump vec4 DiffuseColor;\n"
    "void main(void)\n{\n    gl_FragColor = DiffuseColor;\n}\n";
boost::intrusive_ptr<video::CMaterialRenderer> makeSceneRenderer(video::IVideoDriver* driver, const char* name,
                                                                 video::IShaderProgram* program)
{
    return zktest::tessel::OnePassRenderer(driver, name, program);
}

class GLSceneNodesWindowTest : public gltest::GLWindowTest {
protected:
    // Set in the constructor because gtest runs it before SetUp, where the window is made.
    GLSceneNodesWindowTest() { window.size = kSceneWindowSize; }

    void SetUp() override
    {
        gltest::GLWindowTest::SetUp();
        manager = new scene::CSceneManager(driver, nullptr);
    }
    void TearDown() override
    {
        // The scene manager was given the driver, so it has to go while the driver still exists.
        manager = nullptr;
        gltest::GLWindowTest::TearDown();
    }

    // Returns null after a failure. The checks are EXPECT and not ASSERT because a fatal gtest
    // check returns without a value, which a function with a result cannot do.
    boost::intrusive_ptr<video::CMaterial> unlitMaterial(video::SColorf colour)
    {
        boost::intrusive_ptr<video::IShaderProgram> program = driver->getGLSLShaderManager()->getProgramFromSources(
            "Scene Unlit", "SceneUnlitVS.glsl", kSceneUnlitVertex, "SceneUnlitFS.glsl", kSceneUnlitFragment);
        EXPECT_TRUE(program);
        // Without a program no renderer is attempted, so the null travels on to the next check and
        // is not passed into the builder.
        boost::intrusive_ptr<video::CMaterialRenderer> renderer =
            program ? makeSceneRenderer(driver, "Scene Unlit", program.get()) : nullptr;
        EXPECT_TRUE(renderer);
        if (!renderer) {
            return nullptr;
        }
        boost::intrusive_ptr<video::CMaterial> material(new video::CMaterial(renderer.get()));
        material->setParameterColor(material->getParameterID("DiffuseColor"), 0,
                                    core::vector4df(colour.r, colour.g, colour.b, colour.a));
        return material;
    }

    // A 2 x 2 texture of one colour.
    boost::intrusive_ptr<video::ITexture> plainTexture(const char* name, video::SColor colour)
    {
        video::STextureDesc desc;
        desc.width = 2;
        desc.height = 2;
        // The description keeps its default format, and the texel writes below depend on that
        // being A8R8G8B8 with 4 bytes a texel.
        boost::intrusive_ptr<video::ITexture> texture = driver->createTexture(name, desc);
        auto* glTexture = static_cast<video::CCommonGLDriver::CTexture*>(texture.get());
        auto* texels = new u8[glTexture->getDataSize()];
        // A8R8G8B8 texels hold alpha, red, green, blue in memory order.
        const u8 bytes[4] = {static_cast<u8>(colour.getAlpha()), static_cast<u8>(colour.getRed()),
                             static_cast<u8>(colour.getGreen()), static_cast<u8>(colour.getBlue())};
        // 2 x 2 texels of 4 bytes fill 16 bytes, written as one run with no gap between the rows.
        for (u32 i = 0; i < 4; ++i) {
            std::memcpy(texels + i * 4, bytes, 4);
        }
        glTexture->setData(texels, true, false);
        glTexture->markLevelDirty(0, false);
        return texture;
    }

    // The ratio of 1 matches the square window. The camera must also be made the active one, since
    // being in the scene does not by itself choose it for drawing.
    boost::intrusive_ptr<scene::CCameraSceneNode> addCamera(const core::vector3df& position,
                                                            const core::vector3df& target)
    {
        boost::intrusive_ptr<scene::CCameraSceneNode> camera(new scene::CCameraSceneNode(-1, position, target));
        manager->getRootSceneNode()->addChild(camera.get());
        camera->setAspectRatio(1.0f);
        manager->setActiveCamera(camera.get());
        return camera;
    }

    // Draws the scene on `clear` and reads the window back.
    boost::intrusive_ptr<video::CImage> drawScene(video::SColor clear)
    {
        EXPECT_TRUE(driver->beginScene());
        driver->setClearColor(clear);
        driver->clearBuffers(3);
        manager->update(0.0f);
        manager->drawAll();
        // Read before endScene closes the frame. The rectangle is empty, and callers rely on
        // getting the whole window back, up to pixel 63, 63.
        boost::intrusive_ptr<video::CImage> image = driver->captureScreen(core::recti());
        driver->endScene();
        return image;
    }

    // Pixels are 4 bytes with red, green and blue first; the fourth byte is ignored. A channel may
    // be off by 2 to allow for rounding, so 200 accepts 198 to 202. There is no range check: x and
    // y must lie inside the image.
    static bool isColour(const video::CImage& image, u32 x, u32 y, const u8 (&rgb)[3])
    {
        const u8* p = image.getData() + y * image.getPitch() + x * 4;
        for (int c = 0; c < 3; ++c) {
            if (std::abs(p[c] - rgb[c]) > 2) {
                return false;
            }
        }
        return true;
    }

    // Visits 64 x 64 pixels, so a full window counts 4096. The image must be at least that large.
    static u32 countColour(const video::CImage& image, const u8 (&rgb)[3])
    {
        u32 count = 0;
        for (u32 y = 0; y < kSceneWindowSize; ++y) {
            for (u32 x = 0; x < kSceneWindowSize; ++x) {
                count += isColour(image, x, y, rgb) ? 1 : 0;
            }
        }
        return count;
    }

    boost::intrusive_ptr<scene::CSceneManager> manager;
};

// The camera sits on the Z axis and looks at the origin, so the middle pixel must hit the cube,
// while the corners must still show the clear colour.
TEST_F(GLSceneNodesWindowTest, ALitCubeShowsItsMaterialBetweenClearCorners)
{
    boost::intrusive_ptr<scene::IMesh> mesh = scene::CPrimitiveMeshBuilder::buildCubeMesh(
        1u << video::EVA_POSITION, driver, core::vector3df(2, 2, 2), core::vector3df(0, 0, 0), video::EBU_NONE,
        video::SColor(255, 255, 255, 255));
    ASSERT_TRUE(mesh);
    mesh->setMaterial(0, unlitMaterial(video::SColorf(1, 0, 0, 1)), nullptr);
    boost::intrusive_ptr<scene::CMeshSceneNode> cube(new scene::CMeshSceneNode(mesh.get()));
    manager->getRootSceneNode()->addChild(cube.get());
    // The light cannot change the result, because the fragment shader writes DiffuseColor as it
    // is. It is here so that the scene is drawn with a light node in it.
    boost::intrusive_ptr<scene::CLightSceneNode> light(
        new scene::CLightSceneNode(-1, core::vector3df(0, 5, 5), video::SColorf(1, 1, 1), 100.0f));
    manager->getRootSceneNode()->addChild(light.get());
    addCamera(core::vector3df(0, 0, 6), core::vector3df(0, 0, 0));

    boost::intrusive_ptr<video::CImage> image = drawScene(video::SColor(255, 0, 0, 255));
    ASSERT_TRUE(image);
    const u8 red[3] = {255, 0, 0};
    const u8 blue[3] = {0, 0, 255};
    EXPECT_TRUE(isColour(*image, 32, 32, red));
    for (u32 corner : {0u, 63u}) {
        EXPECT_TRUE(isColour(*image, corner, 0, blue)) << corner;
        EXPECT_TRUE(isColour(*image, corner, 63, blue)) << corner;
    }
}

// The six faces have six different colours, so a swapped face cannot pass unnoticed.
TEST_F(GLSceneNodesWindowTest, ASkyBoxSeenAlongMinusZFillsTheViewWithItsFrontFace)
{
    zktest::TempFolder folder("gl-sky-box");
    // Installed before the sky box is created. The folder has to stay until the test ends, as the
    // effects file lies in it.
    ASSERT_TRUE(zktest::tessel::InstallDefaultEffects(driver, folder / "DefaultEffects.bdae"));
    const video::SColor colours[6] = {video::SColor(255, 255, 0, 0),    video::SColor(255, 0, 255, 0),
                                      video::SColor(255, 0, 0, 255),    video::SColor(255, 255, 255, 0),
                                      video::SColor(255, 200, 100, 50), video::SColor(255, 0, 255, 255)};
    boost::intrusive_ptr<video::ITexture> textures[6];
    for (u32 i = 0; i < 6; ++i) {
        textures[i] = plainTexture(("sky" + std::to_string(i + 1)).c_str(), colours[i]);
    }
    boost::intrusive_ptr<scene::CSkyBoxSceneNode> sky(
        new scene::CSkyBoxSceneNode(driver, textures[0].get(), textures[1].get(), textures[2].get(), textures[3].get(),
                                    textures[4].get(), textures[5].get()));
    ASSERT_NE(sky->getFaceTexture(0), nullptr);
    manager->getRootSceneNode()->addChild(sky.get());
    // Far from the box's own position: the box follows the camera.
    addCamera(core::vector3df(500, 20, -30), core::vector3df(500, 20, -130));

    boost::intrusive_ptr<video::CImage> image = drawScene(video::SColor(255, 0, 0, 0));
    ASSERT_TRUE(image);
    // This is colours[4], the fifth texture handed to the node. The camera's target differs from
    // its position only by -100 in Z, so that face must cover all 4096 pixels.
    const u8 front[3] = {200, 100, 50};
    EXPECT_EQ(countColour(*image, front), static_cast<u32>(kSceneWindowSize * kSceneWindowSize));
}

// Compares the area a flat terrain covers on screen with the area worked out from the view angle.
TEST_F(GLSceneNodesWindowTest, AFlatTerrainFromAboveCoversItsGridOnScreen)
{
    zktest::TempFolder folder("gl-terrain");
    // 17 x 17 pixels of 0: a flat grid of 16 x 16 units.
    folder.Write("flat.py",
                 "import struct, zlib\n"
                 "raw = b''.join(b'\\0' + bytes(17) for y in range(17))\n"
                 "def chunk(kind, data):\n"
                 "    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))\n"
                 "open('flat.png', 'wb').write(b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 17, "
                 "17, 8, 0, 0, 0, 0)) + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))\n");
    ASSERT_EQ(zktest::RunProgram({"python3", "flat.py"}, folder.Path()), 0);

    boost::intrusive_ptr<scene::CTerrainSceneNode> terrain(
        new scene::CTerrainSceneNode(nullptr, -1, 1u << video::EVA_POSITION, 4, 17));
    manager->getRootSceneNode()->addChild(terrain.get());
    ASSERT_TRUE(terrain->loadHeightMap(io::createReadFile((folder / "flat.png").c_str()).get()));
    // The material goes on after the height map is loaded, when the terrain has a mesh to carry
    // it.
    terrain->getMesh()->setMaterial(0, unlitMaterial(video::SColorf(0, 1, 0, 1)), nullptr);
    // Straight above the centre, 30 units up.
    boost::intrusive_ptr<scene::CCameraSceneNode> camera =
        addCamera(core::vector3df(8, 30, 8), core::vector3df(8, 0, 8));
    // The view points straight down, so an up vector along Y would be parallel to it and leave the
    // picture's rotation undefined. Any direction in the ground plane would do.
    camera->setUpVector(core::vector3df(0, 0, -1));

    boost::intrusive_ptr<video::CImage> image = drawScene(video::SColor(255, 0, 0, 0));
    ASSERT_TRUE(image);
    const u8 green[3] = {0, 255, 0};
    const u8 black[3] = {0, 0, 0};
    // 16 units seen across 2 x 30 x tan(36 degrees) units of 64 pixels.
    const f32 side = 16.0f / (60.0f * std::tan(1.2566371f * 0.5f)) * kSceneWindowSize;
    const u32 covered = countColour(*image, green);
    // About 552 pixels are expected, give or take 49. The margin is half a pixel along each of the
    // four edges plus 2, so counts from 503 to 600 pass.
    EXPECT_NEAR(static_cast<f32>(covered), side * side, side * 2.0f + 2.0f);
    EXPECT_TRUE(isColour(*image, 32, 32, green));
    EXPECT_TRUE(isColour(*image, 0, 0, black));
    EXPECT_TRUE(isColour(*image, 63, 63, black));
    // Green and black together must account for the whole window, so no pixel may have a third
    // colour, not even along the edges.
    EXPECT_EQ(countColour(*image, black), kSceneWindowSize * kSceneWindowSize - covered);
}

}  // namespace
