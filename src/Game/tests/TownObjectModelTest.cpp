/*
 * Builds small models from JSON with the model kit, lets objects made by TycoonObjectManager load
 * them, and compares each object's scene node and footprint with what the model and the class call
 * for. SetUp must list the templates and build the files before a test creates its object. The
 * tests then follow the node through creating, moving, turning and deleting.
 */
#include <gtest/gtest.h>

#include <string>

#include <boost/intrusive_ptr.hpp>

#include "Game/Town/TownTrackItem.h"
#include "Game/Town/TycoonMapManager.h"
#include "Game/Town/TycoonObject.h"
#include "Game/Town/TycoonObjectManager.h"
#include "ModelSceneFixture.h"
#include "zktest/RunProgram.h"

namespace townobjectmodeltest {

using tessel::core::vector3df;

// Corners 2.9 by 1 by 1.9 cells apart: a footprint of 3 by 1 by 2.
constexpr const char* kWideModel = R"({"library": "wide", "nodes": [{"name": "wide_root", "children": [
  {"name": "dim_min", "position": [-1.45, 0, -0.95]},
  {"name": "dim_max", "position": [1.45, 1, 0.95]}]}]})";

class TownObjectModelTest : public modelscenefixture::ModelSceneTest {
protected:
    void SetUp() override
    {
        ModelSceneTest::SetUp();
        // BDG_NOMODEL is listed as a template but gets no file below, which gives the case of an
        // object without a scene node.
        LoadList(DataManager::kElementTemplates, "element_templates",
                 "name,type\nBDG_WIDE,2\nBDG_BARE,2\nBDG_NOMODEL,2\nRD_TOWN_WIDE,8\n");
        WriteModel(kWideModel, "BDG_WIDE.bdae");
        WriteModel(kWideModel, "RD_TOWN_WIDE.bdae");
        WriteModel(R"({"library": "bare", "nodes": [{"name": "bare_root"}]})", "BDG_BARE.bdae");
    }

    // Each call overwrites the same model.json, so a model has to be built before the next one is
    // written. The ASSERT leaves only this helper: after a failed build SetUp goes on, and gtest
    // then skips the test body.
    void WriteModel(const std::string& json, const std::string& file)
    {
        m_folder.Write("model.json", json);
        const zktest::CommandOutcome outcome =
            zktest::RunCommand(std::string("'") + MODELKIT_PROGRAM + "' build '" + (m_folder / "model.json") + "' '" +
                               (m_folder / file) + "' 2>&1");
        ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    }

    // Passes the game's scene manager, through which the object gets its model.
    static TycoonObject* Create(const std::string& name, const vector3df& position)
    {
        return TycoonObjectManager::GetInstance()->createObject(position, name, Game::GetInstance()->GetSceneManager(),
                                                                0);
    }
};

TEST_F(TownObjectModelTest, TheModelStandsUnderTheMapRootAtTheGridPositionAndGivesTheFootprint)
{
    const struct {
        const char* name;
        bool model;
        TycoonObject::Footprint footprint;
        float lift;  // world units the class raises its node by
    } cases[] = {
        {"BDG_WIDE", true, {3, 1, 2}, 2.0f},
        {"RD_TOWN_WIDE", true, {2, 0, 2}, 0.5f},  // town roads cover 2 by 2 whatever the model says
        {"BDG_BARE", true, {1, 1, 1}, 2.0f},      // no corner nodes: the footprint stays
        {"BDG_NOMODEL", false, {1, 1, 1}, 2.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TycoonObject* object = Create(c.name, vector3df(2.0f, 0.0f, 3.5f));
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->GetFootprint().x, c.footprint.x);
        EXPECT_EQ(object->GetFootprint().y, c.footprint.y);
        EXPECT_EQ(object->GetFootprint().z, c.footprint.z);
        tessel::scene::ISceneNode* node = object->GetSceneNode();
        ASSERT_EQ(node != nullptr, c.model);
        if (node == nullptr) {
            continue;
        }
        EXPECT_EQ(node->getParent(), TycoonMapManager::GetInstance()->GetMapRootNode());
        // One cell is 300 world units: x 2 gives 600 and z 3.5 gives 1050. The lift of the class
        // is added to y after that scaling.
        EXPECT_EQ(node->getPosition(), vector3df(600.0f, c.lift, 1050.0f));
        EXPECT_EQ(node->getScale(), vector3df(300.0f, 300.0f, 300.0f));
        // Moving has to add the lift again: y 0.5 gives 150, so BDG_WIDE ends at 152 and
        // RD_TOWN_WIDE at 150.5.
        TycoonObjectManager::GetInstance()->moveObject(object, vector3df(1.0f, 0.5f, 0.0f));
        EXPECT_EQ(node->getPosition(), vector3df(300.0f, 150.0f + c.lift, 0.0f));
    }
}

TEST_F(TownObjectModelTest, AQuarterTurnSwapsTheFootprintAndTurnsTheNode)
{
    TycoonObject* object = Create("BDG_WIDE", vector3df(1.0f, 0.0f, 1.0f));
    ASSERT_NE(object, nullptr);
    tessel::scene::ISceneNode* node = object->GetSceneNode();
    ASSERT_NE(node, nullptr);
    const vector3df ahead(0.0f, 0.0f, 1.0f);
    object->Rotate();
    EXPECT_EQ(object->GetRotation(), 1);
    EXPECT_EQ(object->GetFootprint().x, 2);
    EXPECT_EQ(object->GetFootprint().z, 3);
    // A quarter turn about -y takes +z to -x.
    EXPECT_TRUE(node->getRotation().rotateVect(ahead).equals(vector3df(-1.0f, 0.0f, 0.0f), 1e-5f))
        << node->getRotation().rotateVect(ahead).X;
    // The node must carry the very rotation the object reports, or what is drawn and what is
    // computed would part.
    EXPECT_TRUE(node->getRotation().equals(object->GetWorldRotation()));
    EXPECT_EQ(object->GetPosition(), vector3df(1.0f, 0.0f, 1.0f)) << "it turns in place";
    // Three more turns complete the circle: the count wraps from 3 to 0 and the footprint is 3 by
    // 2 again.
    for (int i = 0; i < 3; ++i) {
        object->Rotate();
    }
    EXPECT_EQ(object->GetRotation(), 0);
    EXPECT_EQ(object->GetFootprint().x, 3);
    EXPECT_EQ(object->GetFootprint().z, 2);
    EXPECT_TRUE(node->getRotation().rotateVect(ahead).equals(ahead, 1e-5f));
}

TEST_F(TownObjectModelTest, DeletingTakesTheModelOffTheMap)
{
    TycoonObject* object = Create("BDG_WIDE", vector3df());
    ASSERT_NE(object, nullptr);
    // This reference keeps the node alive after its object is deleted, so that its parent can
    // still be read below.
    const boost::intrusive_ptr<tessel::scene::ISceneNode> node(object->GetSceneNode());
    ASSERT_NE(node, nullptr);
    TycoonObjectManager::GetInstance()->deleteObject(object);
    EXPECT_EQ(TycoonObjectManager::GetInstance()->getNumObjects(), 0);
    EXPECT_NE(node->getParent(), TycoonMapManager::GetInstance()->GetMapRootNode());
}

}  // namespace townobjectmodeltest
