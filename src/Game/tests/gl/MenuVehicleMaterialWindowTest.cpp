// The menu vehicles' materials on the GL driver, whose programs keep the
// effect's parameters: the switch to the plain variant with the vehicle's
// lighting textures, and the darkness.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Game/Actors/DialogVehicle.h"
#include "GameMaterialWindowTest.h"
#include "bdae/MenuVehicleEffect.h"
#include "bdae/Writer.h"
#include "tessel/IDevice.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/E_PIXEL_FORMAT.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/STextureDesc.h"
#include "zktest/RunProgram.h"

namespace menuvehiclematerialwindowtest {

using tessel::video::CMaterial;
using tessel::video::CMaterialRenderer;
using tessel::video::ITexture;

// Filled by position, so the order matters: the first slot has no clip, and a name moved up or
// down would land in another slot. Both tests hand this same table to Load.
const DialogVehicle::ClipNames kClipNames = {
    nullptr,
    "dialogue_intro_leftscreen",
    "dialogue_intro_rightscreen",
    "dialogue_listening_leftscreen",
    "dialogue_listening_rightscreen",
    "dialogue_talking_leftscreen",
    "dialogue_talking_rightscreen",
    "garage_carousel_intro",
    "garage_carousel_idle",
};

// A white 4 x 4 true-colour TGA: the lighting texture that lets the body
// show exactly its paint.
std::string WhiteTga()
{
    // The 18-byte TGA header starts as zeros, so there is no image ID and no colour map, and the
    // high bytes of width and height (13 and 15) are already right for a size of 4.
    std::string bytes(18, '\0');
    bytes[2] = 2;               // uncompressed true colour
    bytes[12] = bytes[14] = 4;  // width, height
    bytes[16] = 32;             // bits per pixel
    bytes[17] = 0x28;           // 8 alpha bits, top row first
    // 4 x 4 pixels of 4 bytes are 64 bytes of 0xff, opaque white, which makes a file of 82 bytes.
    return bytes + std::string(4 * 4 * 4, '\xff');
}

std::string ReadFile(const std::string& path)
{
    // Binary mode keeps the bytes as they are on disk. A file that can't be opened gives an empty
    // string rather than an error, which is why SetUp checks the text before writing it out.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Puts the effect and its shaders into the temporary folder, where BuildVehicle then builds the
// models, so that a test finds everything a vehicle needs in one place.
class MenuVehicleMaterialWindowTest : public gamewindowtest::GameMaterialWindowTest {
protected:
    MenuVehicleMaterialWindowTest() : GameMaterialWindowTest("menu-vehicle-materials") {}

    void SetUp() override
    {
        GameMaterialWindowTest::SetUp();
        // A fatal assertion in the base's SetUp only returns from that function, so without this
        // check the lines below would go on to use a device that may not be there.
        if (HasFatalFailure()) {
            return;
        }
        // The effect with the repository's shader files beside it.
        const std::string effects = std::string(MODELKIT_MODELS) + "/../../bdae/effects/";
        for (const char* shader : {"MenuVehicle.vsh", "MenuVehicle.fsh"}) {
            const std::string text = ReadFile(effects + shader);
            ASSERT_FALSE(text.empty()) << shader;
            folder.Write(shader, text);
        }
        // The effect is built in memory and serialised here, not copied from a file as its shaders
        // are.
        const std::vector<uint8_t> effect = bdae::writePackage(bdae::buildResource(bdae::menuVehicleEffect()));
        folder.Write(bdae::kMenuVehicleEffectFile, std::string(effect.begin(), effect.end()));
        scenes = device->getSceneManager();
        ASSERT_NE(scenes, nullptr);
    }
    void TearDown() override
    {
        // TearDown also runs after a SetUp that failed, when scenes may still be null. The nodes
        // go first, while the base still has the device they were made on.
        if (scenes != nullptr) {
            scenes->getRootSceneNode()->removeAll();
        }
        GameMaterialWindowTest::TearDown();
    }

    void BuildVehicle(const std::string& name) const
    {
        const std::string model = std::string(MODELKIT_MODELS) + "/menu_vehicle.json";
        // One model description gives both files, for example KORVALE_high.bdae with the meshes
        // and KORVALE_high_ani.bdae without. The option is part of the string and works because
        // the command leaves the file name unquoted, so the shell splits it off.
        for (const std::string& file : {name + "_high.bdae", name + "_high_ani.bdae --no-meshes"}) {
            const zktest::CommandOutcome outcome =
                zktest::RunCommand("cd '" + folder.Path() + "' && '" + std::string(MODELKIT_PROGRAM) + "' build '" +
                                   model + "' " + file + " 2>&1");
            ASSERT_EQ(outcome.exitCode, 0) << file << "\n" << outcome.output;
        }
    }

    // Stays null until SetUp has got through the base's part; TearDown relies on that.
    tessel::scene::CSceneManager* scenes = nullptr;
};

// The paint's effect has both variants; the tire's default effect has
// neither and no darkness.
TEST_F(MenuVehicleMaterialWindowTest, TheVariantSwitchBindsTheLightingTexturesAndDarknessTouchesOnlyItsMaterials)
{
    for (const char* name : {"KORVALE", "HASK"}) {
        SCOPED_TRACE(name);
        BuildVehicle(name);
        // The vehicle's lighting textures, registered under the names the
        // vehicle opens them by.
        tessel::video::CTextureManager* textures = driver->getTextureManager();
        // For KORVALE this is "cos_KORVALE_default_in.TGA"; the cube map's name below is the same
        // for both vehicles.
        const std::string lightingName = std::string("cos_") + name + "_default_in.TGA";
        const boost::intrusive_ptr<ITexture> lighting =
            textures->addTexture(lightingName.c_str(), 4, 4, tessel::video::EPF_A8R8G8B8, false);
        tessel::video::STextureDesc cube;
        cube.type = tessel::video::ETT_CUBE_MAP;
        cube.width = cube.height = 4;
        const boost::intrusive_ptr<ITexture> environment = textures->addTexture("cube_out_1.dds", cube);
        ASSERT_TRUE(lighting);
        ASSERT_TRUE(environment);

        // A new vehicle for each name, so no variant or darkness carries over from the pass
        // before.
        DialogVehicle vehicle;
        vehicle.Init(scenes, scenes->getRootSceneNode());
        vehicle.Load(name, kClipNames, true);
        ASSERT_TRUE(vehicle.IsLoaded());
        EXPECT_EQ(vehicle.GetMaterialVariant(), bdae::kMenuVehicleNoReflectionTechnique);

        CMaterial* paint = nullptr;
        CMaterial* tire = nullptr;
        tessel::scene::ISceneNode* model = vehicle.GetSceneNode();
        for (tessel::u32 i = 0; i < model->getMaterialCount(); ++i) {
            CMaterial* material = model->getMaterial(i);
            ASSERT_NE(material, nullptr);
            // 0xFF is the answer for a technique the renderer lacks. Having the reflecting one
            // marks the paint, lacking it the tire.
            const bool switchable =
                material->getMaterialRenderer()->getTechniqueID(bdae::kMenuVehicleReflectTechnique) != 0xFF;
            (switchable ? paint : tire) = material;
        }
        ASSERT_NE(paint, nullptr);
        ASSERT_NE(tire, nullptr);
        const tessel::u8 tireTechnique = tire->getTechnique();
        EXPECT_EQ(paint->getTechnique(), 1) << "Korvale_NO_REFLECTION";
        const struct {
            const char* parameter;
            ITexture* texture;
        } bound[] = {{"BRDFTexture", lighting.get()}, {"EnvTexture", environment.get()}};
        for (const auto& b : bound) {
            const tessel::u16 id = paint->getParameterID(b.parameter);
            ASSERT_NE(id, CMaterialRenderer::INVALID_ID) << b.parameter;
            // Starts as null so that a read that stores nothing can't pass; the comparison is by
            // pointer, so it must be the very texture registered above.
            ITexture* texture = nullptr;
            ASSERT_TRUE(paint->getParameter(id, 0, texture));
            EXPECT_EQ(texture, b.texture) << b.parameter;
        }

        // Only a material on the current variant moves, and only to a
        // variant its renderer has.
        const struct {
            // The variant asked for; the two fields after it are what must hold once the switch
            // was tried.
            const char* variant;
            tessel::u8 technique;
            const char* current;
        } switches[] = {
            {bdae::kMenuVehicleReflectTechnique, 0, bdae::kMenuVehicleReflectTechnique},
            {"Korvale_NO_SUCH_VARIANT", 0, bdae::kMenuVehicleReflectTechnique},
            {bdae::kMenuVehicleNoReflectionTechnique, 1, bdae::kMenuVehicleNoReflectionTechnique},
        };
        // The rows build on each other: the first moves the paint from technique 1 to 0, the
        // unknown name must leave it at 0 with the old name still reported, and the last brings it
        // back to 1.
        for (const auto& s : switches) {
            SCOPED_TRACE(s.variant);
            vehicle.SwitchMaterialVariant(s.variant);
            EXPECT_EQ(paint->getTechnique(), s.technique);
            EXPECT_EQ(vehicle.GetMaterialVariant(), s.current);
            EXPECT_EQ(tire->getTechnique(), tireTechnique);
        }

        const tessel::u16 darkness = paint->getParameterID("darknessParameter");
        ASSERT_NE(darkness, CMaterialRenderer::INVALID_ID);
        EXPECT_EQ(tire->getParameterID("darknessParameter"), CMaterialRenderer::INVALID_ID);
        const tessel::u32 tireBytes = tire->getMaterialRenderer()->getValueBlockSize();
        // A copy of the tire's whole value block, so that a write to any of its parameters shows,
        // not just one to a parameter with a known name.
        const std::vector<tessel::u8> tireValues(tire->getValues(), tire->getValues() + tireBytes);
        for (const float value : {0.25f, 1.0f}) {
            vehicle.SetDarkness(value);
            float read = -1.0f;
            ASSERT_TRUE(paint->getParameter(darkness, 0, read));
            EXPECT_FLOAT_EQ(read, value);
            EXPECT_EQ(std::vector<tessel::u8>(tire->getValues(), tire->getValues() + tireBytes), tireValues);
        }
    }
}

// The paint drawn by the plain variant over a white lighting texture, the
// darkness multiplying it; the tire's darker grey never takes it.
TEST_F(MenuVehicleMaterialWindowTest, TheBodyShowsItsPaintTimesTheDarkness)
{
    BuildVehicle("KORVALE");
    // A real file this time, since its pixels count here; it has to be in the folder before Load.
    folder.Write("cos_KORVALE_default_in.TGA", WhiteTga());
    // The camera stands about 1203 units from its target (90 up, 1200 back), well between the near
    // and far values set below.
    boost::intrusive_ptr<tessel::scene::CCameraSceneNode> camera(new tessel::scene::CCameraSceneNode(
        -1, tessel::core::vector3df(0, 150, -1200), tessel::core::vector3df(0, 60, 0)));
    camera->setFOV(0.4f);
    camera->setNearValue(10.0f);
    camera->setFarValue(5000.0f);
    scenes->getRootSceneNode()->addChild(camera.get());
    scenes->setActiveCamera(camera.get());
    DialogVehicle vehicle;
    vehicle.Init(scenes, scenes->getRootSceneNode());
    vehicle.Load("KORVALE", kClipNames, true);
    ASSERT_TRUE(vehicle.IsLoaded());
    scenes->getRootSceneNode()->addChild(vehicle.GetSceneNode());

    const struct {
        float darkness;
        // The paint times the darkness, fractions dropped: 217, 31 and 26 halved are 108, 15 and
        // 13. Going back to 1.0 at the end shows that the darkness replaces the last value; if it
        // multiplied into it, the body would stay at half.
        int rgb[3];
    } cases[] = {{1.0f, {217, 31, 26}}, {0.5f, {108, 15, 13}}, {1.0f, {217, 31, 26}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.darkness);
        vehicle.SetDarkness(c.darkness);
        ASSERT_TRUE(driver->beginScene());
        driver->setClearColor(tessel::video::SColor(255, 0, 0, 0));
        driver->clearBuffers(3);
        scenes->update(0.0f);
        scenes->drawAll();
        std::vector<uint8_t> pixels(64 * 64 * 4);
        // Batched draws have to reach the driver before the pixels are read, or the picture could
        // lack the vehicle.
        driver->flush(tessel::video::EFF_DRAW_PENDING_BATCH | tessel::video::EFF_FLUSH_COMMANDS);
        EXPECT_TRUE(driver->readPixelsChecked(tessel::core::recti(0, 0, 64, 64), tessel::video::EPF_R8G8B8A8, 0,
                                              pixels.data(), 0, 0, false));
        driver->endScene();
        int painted = 0;
        int otherPaint = 0;
        for (size_t p = 0; p < pixels.size(); p += 4) {
            // Each colour channel may be off by 4, alpha is ignored. The two paints are 109 apart
            // in red, so no pixel can match both, and the black background matches neither.
            const auto near = [&](const int* rgb) {
                for (int k = 0; k < 3; ++k) {
                    if (std::abs(pixels[p + k] - rgb[k]) > 4) {
                        return false;
                    }
                }
                return true;
            };
            const int full[3] = {217, 31, 26};
            const int half[3] = {108, 15, 13};
            painted += near(c.rgb) ? 1 : 0;
            // Counts the paint at the brightness this case does not set; a single such pixel means
            // part of the body missed the change.
            otherPaint += near(c.darkness == 1.0f ? half : full) ? 1 : 0;
        }
        EXPECT_GT(painted, 50);
        EXPECT_EQ(otherPaint, 0);
    }
    // Leaves the scene manager without an active camera before the camera's node is removed in
    // TearDown.
    scenes->setActiveCamera(nullptr);
}

}  // namespace menuvehiclematerialwindowtest
