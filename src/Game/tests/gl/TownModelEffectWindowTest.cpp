// The town's models from the sample data drawn on the GL driver with the
// town's effect ("Buildings.bdae" and its shaders, written by mkdata): the
// flat colour under the first rotation's lightmap channel, the darkness
// multiplying it, an empty lightmap channel darkening it, the plain
// technique of empty slots ignoring the channel, and the lightmap strip
// of the shown channel on the roof's +x edge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "GameMaterialWindowTest.h"
#include "GameWindowSampleData.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/core/vector4d.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/scene/SceneGraphLock.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/E_PIXEL_FORMAT.h"
#include "zktest/RunProgram.h"

namespace townmodeleffectwindowtest {

using tessel::video::CMaterial;
using tessel::video::CMaterialRenderer;

// The diner's flat colour in tools/modelkit/models/town.json (0.95, 0.82,
// 0.3) and its lightmap strip's, 0.7 of it.
constexpr int kDiner[3] = {242, 209, 76};
constexpr int kStrip[3] = {170, 146, 54};
constexpr int kSize = 64;

// Every material of the subtree, depth first.
void CollectMaterials(tessel::scene::ISceneNode* node, std::vector<CMaterial*>& out)
{
    for (tessel::u32 i = 0; i < node->getMaterialCount(); ++i) {
        if (CMaterial* material = node->getMaterial(i)) {
            out.push_back(material);
        }
    }
    tessel::scene::SSceneGraphReadLock lock;
    for (tessel::scene::ISceneNode& child : node->getChildren()) {
        CollectMaterials(&child, out);
    }
}

class TownModelEffectWindowTest : public gamewindowtest::GameMaterialWindowTest {
protected:
    TownModelEffectWindowTest() : GameMaterialWindowTest("town-model-effect") {}

    void SetUp() override
    {
        ASSERT_TRUE(gamewindowtest::WriteMinimalSampleData(folder));
        GameMaterialWindowTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        scenes = device->getSceneManager();
        ASSERT_NE(scenes, nullptr);
    }
    void TearDown() override
    {
        if (scenes != nullptr) {
            scenes->setActiveCamera(nullptr);
            scenes->getRootSceneNode()->removeAll();
        }
        GameMaterialWindowTest::TearDown();
    }

    // The model under a camera at `eye` looking at `target`.
    boost::intrusive_ptr<tessel::collada::CRootSceneNode> Show(const char* file, const tessel::core::vector3df& eye,
                                                               const tessel::core::vector3df& target)
    {
        boost::intrusive_ptr<tessel::collada::CRootSceneNode> model =
            tessel::collada::CColladaDatabase::constructScene(file, driver);
        if (!model) {
            return model;
        }
        camera = new tessel::scene::CCameraSceneNode(-1, eye, target);
        camera->setFOV(0.9f);
        camera->setNearValue(0.1f);
        camera->setFarValue(50.0f);
        scenes->getRootSceneNode()->addChild(camera.get());
        scenes->setActiveCamera(camera.get());
        scenes->getRootSceneNode()->addChild(model.get());
        return model;
    }

    // The window drawn and read back, RGBA rows from the bottom.
    std::vector<uint8_t> Draw()
    {
        std::vector<uint8_t> pixels(kSize * kSize * 4);
        EXPECT_TRUE(driver->beginScene());
        driver->setClearColor(tessel::video::SColor(255, 0, 0, 0));
        driver->clearBuffers(3);
        scenes->update(0.0f);
        scenes->drawAll();
        driver->flush(tessel::video::EFF_DRAW_PENDING_BATCH | tessel::video::EFF_FLUSH_COMMANDS);
        EXPECT_TRUE(driver->readPixelsChecked(tessel::core::recti(0, 0, kSize, kSize), tessel::video::EPF_R8G8B8A8, 0,
                                              pixels.data(), 0, 0, false));
        driver->endScene();
        return pixels;
    }

    static int Count(const std::vector<uint8_t>& pixels, const int* rgb)
    {
        int count = 0;
        for (size_t p = 0; p < pixels.size(); p += 4) {
            bool near = true;
            for (int k = 0; k < 3; ++k) {
                near = near && std::abs(pixels[p + k] - rgb[k]) <= 3;
            }
            count += near ? 1 : 0;
        }
        return count;
    }

    tessel::scene::CSceneManager* scenes = nullptr;
    boost::intrusive_ptr<tessel::scene::CCameraSceneNode> camera;
};

// Seen from the front: the diner's face in its flat colour until the
// darkness, an empty channel or the plain technique change what it draws.
TEST_F(TownModelEffectWindowTest, TheEffectDrawsTheColourLitByTheChannelTimesTheDarkness)
{
    const boost::intrusive_ptr<tessel::collada::CRootSceneNode> diner =
        Show("BDG_US_DINER.bdae", {0, 0.4f, -2.2f}, {0, 0.4f, 0});
    ASSERT_TRUE(diner);
    std::vector<CMaterial*> materials;
    CollectMaterials(diner.get(), materials);
    ASSERT_FALSE(materials.empty());
    for (CMaterial* material : materials) {
        EXPECT_NE(material->getParameterID("Lightmap_Direction"), CMaterialRenderer::INVALID_ID);
        EXPECT_NE(material->getParameterID("darknessParameter"), CMaterialRenderer::INVALID_ID);
        EXPECT_NE(material->getMaterialRenderer()->getTechniqueID("Buildings_NO_LIGHTMAP_OR_SPEC"), 0xFF);
        EXPECT_EQ(material->getTechnique(), 0) << "the lit technique first";
    }
    const int half[3] = {121, 105, 38};
    const int black[3] = {0, 0, 0};
    const struct {
        const char* what;
        float darkness;
        float channel;
        bool plain;
        const int* rgb;
    } cases[] = {
        {"as loaded", 1.0f, 1.0f, false, kDiner},     {"half dark", 0.5f, 1.0f, false, half},
        {"no channel", 1.0f, 0.0f, false, black},     {"plain, no channel", 1.0f, 0.0f, true, kDiner},
        {"plain, half dark", 0.5f, 0.0f, true, half}, {"lit again", 1.0f, 1.0f, false, kDiner},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (CMaterial* material : materials) {
            ASSERT_TRUE(material->setParameter(material->getParameterID("darknessParameter"), c.darkness));
            ASSERT_TRUE(material->setParameterVector4(material->getParameterID("Lightmap_Direction"), 0,
                                                      tessel::core::vector4df(c.channel, 0, 0, 0)));
            material->setTechnique(
                c.plain ? material->getMaterialRenderer()->getTechniqueID("Buildings_NO_LIGHTMAP_OR_SPEC") : 0);
        }
        const std::vector<uint8_t> pixels = Draw();
        EXPECT_GT(Count(pixels, c.rgb), kSize * kSize / 10);
        if (!std::equal(c.rgb, c.rgb + 3, kDiner)) {
            EXPECT_EQ(Count(pixels, kDiner), 0);
        }
    }
}

// Seen from above: the roof with the shown channel's darker strip along one
// edge (its +x edge), the other channels' strips hidden.
TEST_F(TownModelEffectWindowTest, TheRoofShowsTheStripOfTheShownChannel)
{
    const boost::intrusive_ptr<tessel::collada::CRootSceneNode> diner =
        Show("BDG_US_DINER.bdae", {0, 3.0f, -0.01f}, {0, 0, 0});
    ASSERT_TRUE(diner);
    const std::vector<uint8_t> pixels = Draw();
    const int roof = Count(pixels, kDiner);
    const int strip = Count(pixels, kStrip);
    EXPECT_GT(roof, 4 * strip) << "the strip is 15 % of the roof";
    EXPECT_GT(strip, 20);
    // The strip's pixels lie on one side of the window's middle column.
    int left = 0, right = 0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const uint8_t* p = &pixels[4 * (y * kSize + x)];
            if (std::abs(p[0] - kStrip[0]) <= 3 && std::abs(p[1] - kStrip[1]) <= 3 && std::abs(p[2] - kStrip[2]) <= 3) {
                (x < kSize / 2 ? left : right) += 1;
            }
        }
    }
    EXPECT_TRUE(left == 0 || right == 0) << left << " left, " << right << " right";
}

}  // namespace townmodeleffectwindowtest
