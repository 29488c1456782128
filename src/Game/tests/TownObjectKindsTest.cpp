// The placed town objects built from templates and the grand-prix
// challenger, on models the kit writes, over the null driver: how each
// stands on its cell and what it keeps of its model, the lightmap strips of
// a building, a decoration's stars on the game's clock and the extra value
// of the records, and the challenger's vehicle on its stand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Game/GameData/DataManager.h"
#include "Game/Racing/PickUpManager.h"
#include "Game/Racing/TrackPickUp.h"
#include "Game/Town/Building.h"
#include "Game/Town/ChallengeCar.h"
#include "Game/Town/Decoration.h"
#include "Game/Town/Prop.h"
#include "Game/Town/TycoonMapManager.h"
#include "ModelSceneFixture.h"
#include "TownRecords.h"
#include "sociallib/CDynamicMemoryStream.h"
#include "sociallib/CMemoryStream.h"
#include "tessel/scene/ISceneNode.h"
#include "zktest/RunProgram.h"

namespace townobjectkindstest {

using tessel::core::vector3df;
using tessel::scene::ISceneNode;

int64_t sWallNow = 0;
int64_t WallNow()
{
    return sWallNow;
}

constexpr int64_t kPlaced = 800000;

// A 2 x 2 model with the four lightmap strips, all shown as the file
// leaves them, and a clip.
constexpr const char* kLitModel = R"({"library": "lit",
  "materials": [{"id": "wall", "effect": "Unlit Non Textured"}], "nodes": [{"name": "lit_root", "children": [
  {"name": "dim_min", "position": [-1, 0, -1]}, {"name": "dim_max", "position": [1, 1, 1]},
  {"name": "body", "boxes": [{"size": [2, 1, 2], "centre": [0, 0.5, 0], "material": "wall"}]},
  {"name": "lightmap_r"}, {"name": "lightmap_g"}, {"name": "lightmap_b"}, {"name": "lightmap_a"}]}],
  "clips": [{"name": "sway", "length": 500, "tracks": [{"node": "body",
    "keys": [{"time": 0, "rotation": [0, 0, 0]}, {"time": 500, "rotation": [0, 10, 0]}]}]}]})";
// The same without strips, its parts all shown.
constexpr const char* kPlainModel = R"({"library": "plain",
  "materials": [{"id": "wall", "effect": "Unlit Non Textured"}], "nodes": [{"name": "plain_root", "children": [
  {"name": "dim_min", "position": [-1, 0, -1]}, {"name": "dim_max", "position": [1, 1, 1]},
  {"name": "body", "boxes": [{"size": [2, 1, 2], "centre": [0, 0.5, 0], "material": "wall"}]}, {"name": "roof"}]}],
  "clips": [{"name": "sway", "length": 500, "tracks": [{"node": "body",
    "keys": [{"time": 0, "rotation": [0, 0, 0]}, {"time": 500, "rotation": [0, 10, 0]}]}]}]})";
// A grand-prix building whose stand has no name the game looks for.
constexpr const char* kStandlessModel = R"({"library": "standless", "nodes": [{"name": "standless_root",
  "children": [{"name": "stand", "position": [0, 0.2, 0]}]}]})";

class TownObjectKindsTest : public modelscenefixture::ModelSceneTest {
protected:
    void SetUp() override
    {
        ModelSceneTest::SetUp();
        sWallNow = kPlaced;
        DataManager::SetWallClock(&WallNow);
        m_folder.MakeDir("home");
        m_fs->SetHomeDir((m_folder / "home").c_str());
        LoadList(DataManager::kElementTemplates, "element_templates",
                 "name,type\nBDG_LIT,2\nBDG_PLAIN,6\nDECO_LIT,4\nDECO_PLAIN,5\nPROP_LIT,3\nSLOT_US_DECO_1X1,4\n");
        for (const char* name : {"BDG_LIT", "DECO_LIT", "PROP_LIT"}) {
            WriteModel(kLitModel, std::string(name) + ".bdae");
        }
        for (const char* name : {"BDG_PLAIN", "DECO_PLAIN"}) {
            WriteModel(kPlainModel, std::string(name) + ".bdae");
        }
        Build("star.json", "star.bdae");
    }
    void TearDown() override
    {
        PickUpManager::DestroyInstance();
        ModelSceneTest::TearDown();
    }

    void WriteModel(const std::string& json, const std::string& file) const
    {
        m_folder.Write("model.json", json);
        const zktest::CommandOutcome outcome =
            zktest::RunCommand(std::string("'") + MODELKIT_PROGRAM + "' build '" + (m_folder / "model.json") + "' '" +
                               (m_folder / file) + "' 2>&1");
        ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    }

    static PickUpManager* PickUps() { return PickUpManager::GetInstance(); }
    static bool Shown(ISceneNode* root, const char* name)
    {
        const boost::intrusive_ptr<ISceneNode> node = root->getSceneNodeFromName(name);
        return node && node->isVisible();
    }
    static std::string Record(const TycoonObject& object)
    {
        sociallib::CDynamicMemoryStream stream;
        object.Serialize(stream);
        return std::string(reinterpret_cast<const char*>(stream.GetBuffer()), stream.GetLength());
    }
    static int64_t Extra(const std::string& record)
    {
        int64_t value = 0;
        for (int i = 7; i >= 0; --i) {
            value = (value << 8) | static_cast<uint8_t>(record[TycoonObject::kRecordSize + i]);
        }
        return value;
    }
};

// Each kind on its own: how high its node stands over the cell, its flags,
// whether the file's motion stays on its node, and its footprint.
TEST_F(TownObjectKindsTest, EachKindStandsOnItsCellAsItsClassSays)
{
    const vector3df cell(3.0f, 0.0f, 4.5f);
    const struct {
        const char* what;
        std::function<std::unique_ptr<TycoonObject>(tessel::scene::CSceneManager*)> make;
        float lift;
        bool keepsMotion;
        TycoonObject::Footprint footprint;
    } cases[] = {
        {"building",
         [&](auto* scene) { return std::make_unique<Building>(cell, "BDG_LIT", scene); },
         2.0f,
         true,
         {2, 1, 2}},
        {"decoration",
         [&](auto* scene) { return std::make_unique<Decoration>(cell, "DECO_LIT", scene); },
         4.0f,
         false,
         {2, 1, 2}},
        {"prop", [&](auto* scene) { return std::make_unique<Prop>(cell, "PROP_LIT", scene); }, 4.0f, false, {2, 1, 2}},
        {"challenger",
         [&](auto* scene) { return std::make_unique<ChallengeCar>(cell, "char_KORVALE_low", scene); },
         2.0f,
         true,
         {2, 0, 2}},
    };
    Build("bdg_us_grandprix.json", "bdg_us_grandprix.bdae");
    Build("car.json", "char_KORVALE_low.bdae");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::unique_ptr<TycoonObject> object = c.make(m_sceneManager.get());
        ISceneNode* node = object->GetSceneNode();
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->getParent(), TycoonMapManager::GetInstance()->GetMapRootNode());
        EXPECT_EQ(node->getPosition(), TycoonObject::GridToWorld(cell) + vector3df(0.0f, c.lift, 0.0f));
        EXPECT_EQ(node->getScale(), vector3df(300.0f, 300.0f, 300.0f));
        EXPECT_EQ(object->GetFlags(), TycoonObject::kFlagLoaded);
        if (!c.keepsMotion) {
            EXPECT_TRUE(node->getAnimators().empty());
        }
        EXPECT_EQ(object->GetFootprint().x, c.footprint.x);
        EXPECT_EQ(object->GetFootprint().y, c.footprint.y);
        EXPECT_EQ(object->GetFootprint().z, c.footprint.z);
        // Without a model each still stands on its cell.
        const std::unique_ptr<TycoonObject> bare = c.make(nullptr);
        EXPECT_EQ(bare->GetSceneNode(), nullptr);
        EXPECT_EQ(bare->GetFlags(), TycoonObject::kFlagLoaded);
        EXPECT_EQ(bare->GetPosition(), cell);
    }
}

// A building with strips shows only the one of its rotation's channel,
// whatever its file showed; one without strips keeps every part shown.
TEST_F(TownObjectKindsTest, ABuildingShowsTheLightmapStripOfItsRotation)
{
    const struct {
        const char* name;
        int turns;
        std::vector<const char*> shown;
        std::vector<const char*> hidden;
    } cases[] = {
        {"BDG_LIT", 0, {"lightmap_r", "body"}, {"lightmap_g", "lightmap_b", "lightmap_a"}},
        {"BDG_LIT", 1, {"lightmap_a"}, {"lightmap_r", "lightmap_g", "lightmap_b"}},
        {"BDG_LIT", 4, {"lightmap_r"}, {"lightmap_g", "lightmap_b", "lightmap_a"}},
        {"BDG_PLAIN", 0, {"plain_root", "body", "roof"}, {}},
        {"BDG_PLAIN", 3, {"plain_root", "body", "roof"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " turned " + std::to_string(c.turns));
        Building building(vector3df(1.0f, 0.0f, 1.0f), c.name, m_sceneManager.get());
        for (int i = 0; i < c.turns; ++i) {
            building.Rotate();
        }
        ASSERT_NE(building.GetSceneNode(), nullptr);
        for (const char* name : c.shown) {
            EXPECT_TRUE(Shown(building.GetSceneNode(), name)) << name;
        }
        for (const char* name : c.hidden) {
            EXPECT_FALSE(Shown(building.GetSceneNode(), name)) << name;
        }
    }
}

// A decoration's stars on the game's clock, one row a moment: the first a
// minute after placement, taken back once collected, the next a minute
// after the collection; the record carries the timer, 1 while a star is out.
TEST_F(TownObjectKindsTest, ADecorationOffersAStarAMinuteAfterPlacementAndAfterEachCollection)
{
    // A collected star saves the current map: the fixture makes one current
    // (no save file, no starting layout: current and empty).
    TycoonMapManager::GetInstance()->LoadMapStart("map_town");
    Decoration decoration(vector3df(2.0f, 0.0f, 3.0f), "DECO_LIT", m_sceneManager.get());
    Decoration slot(vector3df(6.0f, 0.0f, 3.0f), "SLOT_US_DECO_1X1", m_sceneManager.get());
    EXPECT_EQ(decoration.GetStarTimer(), kPlaced);
    EXPECT_EQ(decoration.GetStarPosition(), vector3df(600.0f, 0.0f, 900.0f));
    const struct {
        const char* what;
        int64_t now;
        bool collect;  // the player takes the star out before the frame
        bool out;
        int64_t timer;
    } rows[] = {
        {"placed", kPlaced, false, false, kPlaced},
        {"a second short of a minute", kPlaced + 59, false, false, kPlaced},
        {"a minute on", kPlaced + 60, false, true, 0},
        {"still out a while later", kPlaced + 500, false, true, 0},
        {"collected: the star restarts the timer, the frame takes it", kPlaced + 510, true, false, kPlaced + 510},
        {"a second short of a minute after", kPlaced + 569, false, false, kPlaced + 510},
        {"a minute after the collection", kPlaced + 570, false, true, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        sWallNow = row.now;
        if (row.collect) {
            ASSERT_NE(decoration.GetStar(), nullptr);
            ASSERT_NE(decoration.GetStar()->GetSceneNode(), nullptr);
            decoration.GetStar()->CheckCollect(decoration.GetStar()->GetSceneNode()->getPosition());
            EXPECT_EQ(PickUps()->GetStars().size(), 1u) << "the decoration takes it back, not the star";
        }
        decoration.UpdateConstruction();
        slot.UpdateConstruction();
        EXPECT_EQ(decoration.GetStar() != nullptr, row.out);
        EXPECT_EQ(PickUps()->GetStars().size(), row.out ? 1u : 0u);
        EXPECT_EQ(slot.GetStar(), nullptr) << "an empty slot never offers one";
        EXPECT_EQ(decoration.GetStarTimer(), row.timer);
        const std::string record = Record(decoration);
        ASSERT_EQ(record.size(), TycoonObject::kRecordSize + 8);
        EXPECT_EQ(Extra(record), row.out ? 1 : row.timer);
    }
    // The star appears at the decoration's place.
    ASSERT_NE(decoration.GetStar(), nullptr);
    const vector3df star = decoration.GetStar()->GetSceneNode()->getPosition();
    EXPECT_EQ(star.X, 600.0f);
    EXPECT_EQ(star.Z, 900.0f);
}

// What a decoration and a prop read back from their records' extra value:
// the decoration's timer (1 from a record saved with a star out, which puts
// a star out at once), nothing for the prop, which always writes 1.
TEST_F(TownObjectKindsTest, TheRecordsExtraIsTheDecorationsTimerAndAPropsOne)
{
    const struct {
        const char* what;
        bool decoration;
        int64_t read;
        int64_t written;
        bool starAtOnce;
    } cases[] = {
        {"a decoration saved with its star out", true, 1, 1, true},
        {"a decoration waiting since a second ago", true, kPlaced - 1, kPlaced - 1, false},
        {"a decoration that waited long enough", true, kPlaced - 60, kPlaced - 60, true},
        {"a prop reading 1", false, 1, 1, false},
        {"a prop reading anything", false, 123456789, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<TycoonObject> object;
        if (c.decoration) {
            object = std::make_unique<Decoration>(vector3df(1.0f, 0.0f, 1.0f), "DECO_PLAIN", m_sceneManager.get());
        } else {
            object = std::make_unique<Prop>(vector3df(1.0f, 0.0f, 1.0f), "PROP_LIT", m_sceneManager.get());
        }
        const std::string extra = townrecords::Bytes(townrecords::Record("X").Extra(c.read)).substr(116);
        sociallib::CMemoryStream stream(extra.data(), static_cast<uint32_t>(extra.size()));
        object->Deserialize(stream);
        EXPECT_EQ(stream.GetPosition(), 8u);
        EXPECT_EQ(Extra(Record(*object)), c.written);
        object->UpdateConstruction();
        if (Decoration* decoration = object->AsDecoration()) {
            EXPECT_EQ(decoration->GetStar() != nullptr, c.starAtOnce);
        }
        EXPECT_EQ(PickUps()->GetStars().size(), c.starAtOnce ? 1u : 0u);
        object.reset();
        EXPECT_TRUE(PickUps()->GetStars().empty()) << "a decoration takes its star when it goes";
    }
}

// The challenger's vehicle stands on "tex" at twice the building's scale,
// turned half round, and the camera looks 300 units above the stand.
TEST_F(TownObjectKindsTest, TheChallengersVehicleStandsOnTheStand)
{
    Build("bdg_us_grandprix.json", "bdg_us_grandprix.bdae");
    Build("car.json", "char_BRUNDT_low.bdae");
    const vector3df cell(50.0f, 0.0f, 29.0f);
    const struct {
        const char* what;
        int turns;
        vector3df moveTo;
    } cases[] = {
        {"as placed", 0, cell},
        {"turned once", 1, cell},
        {"moved", 2, vector3df(19.5f, 0.0f, 6.5f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ChallengeCar challenger(cell, "char_BRUNDT_low", m_sceneManager.get());
        EXPECT_TRUE(challenger.IsLocked());
        EXPECT_EQ(challenger.GetTemplateName(), "char_BRUNDT_low");
        for (int i = 0; i < c.turns; ++i) {
            challenger.Rotate();
        }
        challenger.SetPosition(c.moveTo);
        EXPECT_EQ(challenger.GetFootprint().x, 2);
        EXPECT_EQ(challenger.GetFootprint().z, 2);
        ISceneNode* building = challenger.GetSceneNode();
        ISceneNode* vehicle = challenger.GetVehicleNode();
        ASSERT_NE(building, nullptr);
        ASSERT_NE(vehicle, nullptr);
        EXPECT_EQ(vehicle->getParent(), building->getSceneNodeFromName("tex").get());
        EXPECT_EQ(vehicle->getScale(), vector3df(2.0f, 2.0f, 2.0f));
        EXPECT_NEAR(vehicle->getRotation().X, 0.0f, 1e-6f);
        EXPECT_NEAR(std::abs(vehicle->getRotation().Y), 1.0f, 1e-6f);
        EXPECT_NEAR(vehicle->getRotation().Z, 0.0f, 1e-6f);
        EXPECT_NEAR(vehicle->getRotation().W, 0.0f, 1e-6f);
        // The stand is 0.2 tiles up the building, which stands 2 units over
        // its cell: 62 units, and 300 more.
        const vector3df expected = TycoonObject::GridToWorld(c.moveTo) + vector3df(0.0f, 362.0f, 0.0f);
        const vector3df view = challenger.GetViewPoint();
        EXPECT_NEAR(view.X, expected.X, 1e-2f);
        EXPECT_NEAR(view.Y, expected.Y, 1e-2f);
        EXPECT_NEAR(view.Z, expected.Z, 1e-2f);
    }
}

// A building without "tex" carries the vehicle on its root node, and the
// camera looks 300 units above that node; with no model at all, 300 units
// above the cell. Going, the challenger takes its vehicle off the building.
TEST_F(TownObjectKindsTest, AChallengerWithoutAStandUsesTheBuildingsRoot)
{
    WriteModel(kStandlessModel, "bdg_us_grandprix.bdae");
    Build("car.json", "char_PELLO_low.bdae");
    const vector3df cell(51.5f, 0.0f, 18.0f);
    boost::intrusive_ptr<ISceneNode> vehicle;
    {
        ChallengeCar challenger(cell, "char_PELLO_low.bdae", m_sceneManager.get());
        ASSERT_NE(challenger.GetSceneNode(), nullptr);
        vehicle = challenger.GetVehicleNode();
        ASSERT_NE(vehicle, nullptr);
        EXPECT_EQ(vehicle->getParent(), challenger.GetSceneNode());
        EXPECT_EQ(challenger.GetViewPoint(), TycoonObject::GridToWorld(cell) + vector3df(0.0f, 302.0f, 0.0f));
    }
    EXPECT_EQ(vehicle->getParent(), nullptr);

    ChallengeCar modelless(cell, "char_PELLO_low", nullptr);
    EXPECT_EQ(modelless.GetVehicleNode(), nullptr);
    EXPECT_EQ(modelless.GetViewPoint(), TycoonObject::GridToWorld(cell) + vector3df(0.0f, 300.0f, 0.0f));
}

}  // namespace townobjectkindstest
