// The menu vehicles' effect file, written by our tools with the repository's
// shader files, built into a renderer on Mesa, and the colours it draws.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "GLTestWindow.h"
#include "bdae/MenuVehicleEffect.h"
#include "bdae/Writer.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CMeshSceneNode.h"
#include "tessel/scene/CPrimitiveMeshBuilder.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/IMesh.h"
#include "tessel/video/CImage.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/EVertexAttribute.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/STextureDesc.h"
#include "tessel/video/opengl/CGLSLProgram.h"
#include "zktest/TempFolder.h"

namespace menuvehicleeffectgltest {

using namespace tessel;
using tessel::u8;

// Builds the effect from the shader folder, passes it through a real file, and keeps the resulting
// renderer for the test body. SetUp() writes the package, opens it as a database and constructs
// the renderer with the window's driver; TearDown() lets go of it before the base class ends. The
// first test asks the renderer about its techniques, programs and parameters; the second makes a
// material from it for a table of cases, draws a cube and compares two pixels of the read-back
// picture.
class MenuVehicleEffectGLTest : public gltest::GLWindowTest {
protected:
    // The size is set in the constructor because SetUp() of the base class runs later. The pixel
    // positions in the colour test, such as the centre at 16, 16, depend on this 32.
    MenuVehicleEffectGLTest() { window.size = 32; }

    void SetUp() override
    {
        gltest::GLWindowTest::SetUp();
        // A failed ASSERT in the base class returns from that function alone, so this check stops
        // the set-up from going on after it.
        if (HasFatalFailure()) {
            return;
        }
        const std::string path = folder / bdae::kMenuVehicleEffectFile;
        const std::vector<u8> bytes =
            bdae::writePackage(bdae::buildResource(bdae::menuVehicleEffect(BDAE_EFFECTS_DIR)));
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before the database opens it by path.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        const collada::CColladaDatabase db(path.c_str());
        ASSERT_TRUE(db.getResFile());
        renderer = db.constructEffect(driver, "MenuVehicle", nullptr);
        ASSERT_TRUE(renderer);
    }
    void TearDown() override
    {
        // Members are destroyed after TearDown() has run, so without this line the renderer would
        // still be held while the base class takes down its set-up.
        renderer = nullptr;
        gltest::GLWindowTest::TearDown();
    }

    // A texture of one colour on every face: 2D or a cube map.
    boost::intrusive_ptr<video::ITexture> solid(const char* name, u32 type, video::SColor colour)
    {
        video::STextureDesc desc;
        desc.type = type;
        desc.width = 2;
        desc.height = 2;
        boost::intrusive_ptr<video::ITexture> texture = driver->createTexture(name, desc);
        EXPECT_TRUE(texture);
        if (!texture) {
            return nullptr;
        }
        texture->setData(new u8[texture->getDataSize()](), true, false);
        for (u8 face = 0; face < texture->getFaceCount(); ++face) {
            auto* texels = static_cast<u8*>(texture->getData(face, 0));
            // A8R8G8B8 texels hold alpha, red, green, blue in memory order.
            const u8 bytes[4] = {static_cast<u8>(colour.getAlpha()), static_cast<u8>(colour.getRed()),
                                 static_cast<u8>(colour.getGreen()), static_cast<u8>(colour.getBlue())};
            // The 2 x 2 texels are written as one run of 16 bytes, which takes the rows to be
            // packed at 8 bytes each.
            for (u32 i = 0; i < 4; ++i) {
                std::memcpy(texels + 4 * i, bytes, 4);
            }
            texture->markFaceLevelDirty(face, 0, false);
        }
        return texture;
    }

    zktest::TempFolder folder{"menu_vehicle_effect_gl"};
    boost::intrusive_ptr<video::CMaterialRenderer> renderer;
};

TEST_F(MenuVehicleEffectGLTest, BothTechniquesCompileAndEveryParameterIsRead)
{
    EXPECT_STREQ(renderer->getName(), "MenuVehicle");
    ASSERT_EQ(renderer->getTechniqueCount(), 2);
    EXPECT_EQ(renderer->getTechniqueID(bdae::kMenuVehicleReflectTechnique), 0);
    EXPECT_EQ(renderer->getTechniqueID(bdae::kMenuVehicleNoReflectionTechnique), 1);
    for (u8 t = 0; t < 2; ++t) {
        SCOPED_TRACE(static_cast<int>(t));
        auto* program = dynamic_cast<const video::CGLSLProgram*>(renderer->getTechnique(t)->passes[0].program);
        ASSERT_NE(program, nullptr);
        EXPECT_TRUE(program->isLinked());
    }
    for (const char* name : {"materialColor", "darknessParameter", "BRDFTexture", "EnvTexture"}) {
        EXPECT_NE(renderer->getParameterID(name), video::CMaterialRenderer::INVALID_ID) << name;
    }
    // A new material starts at full brightness.
    boost::intrusive_ptr<video::CMaterial> material(new video::CMaterial(renderer.get()));
    // Starting from 0 means a call that answered true without writing the value would still fail
    // the comparison with 1.
    f32 darkness = 0;
    ASSERT_TRUE(material->getParameter(material->getParameterID("darknessParameter"), 0, darkness));
    EXPECT_FLOAT_EQ(darkness, 1.0f);
}

// A white cube seen face on fills the window's centre with the effect's
// colour: material colour x BRDF texture x darkness, plus a fifth of the
// environment map for the reflecting technique.
TEST_F(MenuVehicleEffectGLTest, TheColourIsPaintTimesBrdfTimesDarknessPlusReflection)
{
    // Expected values are the product times 255: 0.8, 0.4 and 0.2 give 204, 102 and 51, and half
    // darkness gives 102, 51 and 25.5, taken as 26. In the last row darkness scales the reflection
    // too: (0.8 + 0.2) x 0.5 x 255 is 127.5, taken as 128. The rows for technique 1 have a white
    // environment, which would add to the colour if that technique read it.
    const struct {
        const char* what;
        u8 technique;
        f32 darkness;
        u8 brdf;
        u8 environment;
        int red, green, blue;
    } cases[] = {
        {"plain", 1, 1.0f, 255, 255, 204, 102, 51},
        {"half dark", 1, 0.5f, 255, 255, 102, 51, 26},
        {"grey BRDF", 1, 1.0f, 128, 255, 102, 51, 26},
        {"black reflection", 0, 1.0f, 255, 0, 204, 102, 51},
        {"white reflection, half dark", 0, 0.5f, 255, 255, 128, 77, 51},
    };
    scene::CSceneManager* manager = new scene::CSceneManager(driver, nullptr);
    boost::intrusive_ptr<scene::CSceneManager> keep(manager);
    boost::intrusive_ptr<scene::IMesh> mesh = scene::CPrimitiveMeshBuilder::buildCubeMesh(
        1u << video::EVA_POSITION, driver, core::vector3df(2, 2, 2), core::vector3df(0, 0, 0), video::EBU_NONE,
        video::SColor(255, 255, 255, 255));
    ASSERT_TRUE(mesh);
    boost::intrusive_ptr<scene::CMeshSceneNode> cube(new scene::CMeshSceneNode(mesh.get()));
    manager->getRootSceneNode()->addChild(cube.get());
    boost::intrusive_ptr<scene::CCameraSceneNode> camera(
        new scene::CCameraSceneNode(-1, core::vector3df(0, 0, -5), core::vector3df(0, 0, 0)));
    camera->setAspectRatio(1.0f);
    manager->getRootSceneNode()->addChild(camera.get());
    manager->setActiveCamera(camera.get());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new material for each row keeps one row's technique, parameters and textures from
        // reaching the next.
        boost::intrusive_ptr<video::CMaterial> material(new video::CMaterial(renderer.get()));
        material->setBaseTechnique(c.technique);
        ASSERT_TRUE(material->setParameterColor(material->getParameterID("materialColor"), 0,
                                                core::vector4df(0.8f, 0.4f, 0.2f, 1.0f)));
        ASSERT_TRUE(material->setParameter(material->getParameterID("darknessParameter"), c.darkness));
        const boost::intrusive_ptr<video::ITexture> brdf =
            solid("brdf", video::ETT_2D, video::SColor(255, c.brdf, c.brdf, c.brdf));
        const boost::intrusive_ptr<video::ITexture> environment =
            solid("environment", video::ETT_CUBE_MAP, video::SColor(255, c.environment, c.environment, c.environment));
        ASSERT_TRUE(material->setParameterTexture(material->getParameterID("BRDFTexture"), 0, brdf));
        ASSERT_TRUE(material->setParameterTexture(material->getParameterID("EnvTexture"), 0, environment));
        mesh->setMaterial(0, material, nullptr);

        ASSERT_TRUE(driver->beginScene());
        driver->setClearColor(video::SColor(255, 0, 0, 0));
        driver->clearBuffers(7);
        manager->update(0.0f);
        manager->drawAll();
        boost::intrusive_ptr<video::CImage> image = driver->captureScreen(core::recti());
        driver->endScene();
        ASSERT_TRUE(image);
        // Row 16, column 16, at 4 bytes a pixel with red first. The tolerance of 2 takes up
        // rounding, such as 25.5 against 26 or a BRDF of 128, which is 0.502 rather than a half.
        const u8* centre = image->getData() + 16 * image->getPitch() + 16 * 4;
        EXPECT_NEAR(centre[0], c.red, 2);
        EXPECT_NEAR(centre[1], c.green, 2);
        EXPECT_NEAR(centre[2], c.blue, 2);
        // The sum of three unsigned bytes is 0 only if all are 0, so this pixel near the edge must
        // still be the black clear colour: the cube does not fill the window.
        const u8* corner = image->getData() + 1 * image->getPitch() + 1 * 4;
        EXPECT_EQ(corner[0] + corner[1] + corner[2], 0);
    }
}

}  // namespace menuvehicleeffectgltest
