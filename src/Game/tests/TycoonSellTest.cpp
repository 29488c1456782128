// Selling and replacing town objects in the builder, on the null driver:
// what a sale pays and leaves in the object's place, the circuit rebuilt
// when a piece of it goes, the builder's lists following a replaced
// object, and a sold building that cannot be sold again.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "CarTestOptions.h"
#include "Core/DiskUtils.h"
#include "Game/Racing/ReplayRecorder.h"
#include "Game/Racing/TrackNPCFleet.h"
#include "Game/States/GS_StateBase.h"
#include "Game/States/GS_TownTycoon.h"
#include "Game/States/GS_TycoonMode.h"
#include "Game/Town/LanePoint.h"
#include "Game/Town/TownPickUp.h"
#include "Game/Town/TrackItem.h"
#include "Game/Town/TrafficVehicle.h"
#include "GameTestDevice.h"
#include "TownCameraTestOptions.h"
#include "TownDataFixture.h"
#include "TycoonBuilderFixture.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CMesh.h"
#include "tessel/scene/CMeshSceneNode.h"
#include "tessel/scene/CSceneManager.h"

namespace tycoonselltest {

using namespace tycoonbuilderfixture;
using tessel::core::vector2df;
using tessel::core::vector2di;
using tessel::core::vector3df;
using ZKLegacy::System::gxStateStack;

class SellTown : public GS_TownTycoon {
public:
    using GS_TycoonMode::m_Expansions;
    using GS_TycoonMode::m_ReplaceDestroy;
    using GS_TycoonMode::m_ReplaceTarget;
    using GS_TycoonMode::m_TrackLoopPath;
    using GS_TycoonMode::m_TrackNetwork;
};

constexpr const char* kTemplates =
    "name,type\n"
    "DECO_SMALL,4\nDECO_BIG,5\nBDG_SHOP,6\nBDG_FOURTEEN,6\nBDG_SMALL,2\nRD_PIECE,8\nRD_BEND,9\n"
    "SLOT_US_DECO_1X1,4\nSLOT_US_DECO_2X2,5\nSLOT_US_BDG_3X3,6\nSLOT_US_SRD_STRAIGHT,8\nSLOT_US_SRD_CURVE,9\n";

// Each template's level-2 record pays other coins than its lower levels.
constexpr const char* kUpgrades =
    "name,level_required,price,currency,xp,period_minutes,period_amount,sell_value\n"
    "DECO_SMALL_00,1,10,0,0,0,0,3\nDECO_SMALL_01,1,10,0,0,0,0,5\nDECO_SMALL_02,1,10,0,0,0,0,40\n"
    "DECO_BIG_02,1,10,0,0,0,0,90\n"
    "BDG_SHOP_02,1,10,0,0,0,0,250\n"
    "BDG_SMALL_02,1,10,0,0,0,0,70\n"
    "BDG_FOURTEEN_00,1,10,0,0,10,14,60\n"
    "RD_PIECE_02,1,10,0,0,0,0,12\n"
    "RD_BEND_02,1,10,0,0,0,0,13\n";

constexpr int32_t kBestTime = 43210;

class TycoonSellTest : public TownDataTest {
protected:
    void SetUp() override
    {
        TownDataTest::SetUp();
        DataManager::SetWallClock(&FixedClock);
        // A camera looking down at 45 degrees, without bounds, for the taps.
        towncameratestoptions::SetTownCameraOptions();
        // The options outlive a test in the process: a building three
        // quarters full may be collected whatever an earlier test set.
        cartestoptions::SetFloat("CoinCollection_CollectablePercentage", 0.5f);
        LoadList(DataManager::kElementTemplates, "element_templates", kTemplates);
        LoadList(DataManager::kElementUpgrades, "element_upgrades", kUpgrades);
        m_scene = new tessel::scene::CSceneManager(m_driver.get(), nullptr);
        m_game.SetSceneManager(m_scene.get());
    }
    void TearDown() override
    {
        ClearStack();
        m_game.SetSceneManager(nullptr);
        TrackNPCFleet::DestroyInstance();
        ReplayRecorder::DestroyInstance();
        TownDataTest::TearDown();
        m_scene->getRootSceneNode()->removeAll();
    }

    static TycoonObjectManager* Objects() { return TycoonObjectManager::GetInstance(); }
    SellTown* Push()
    {
        auto* town = PushOverPlainState<SellTown>();
        town->GetCamera().clearBounds();
        return town;
    }
    // An object without a model: no replace effect can take its node.
    static TycoonObject* Object(const std::string& templateName, const vector3df& grid, int32_t level = 0)
    {
        auto object = std::make_unique<TycoonObject>(templateName, grid, 0u);
        object->SetLevel(level);
        return Objects()->AddObject(std::move(object));
    }
    // A track piece with one lane from end b to end a (offsets in cells),
    // filed and so linked to its neighbours.
    static TrackItem* Piece(const vector3df& grid, const vector3df& a, const vector3df& b, uint32_t flags = 0)
    {
        auto piece = std::make_unique<TrackItem>(grid, "RD_PIECE", nullptr, flags);
        piece->SetLevel(2);
        // One lane point in the cell's middle: the circuit's path has a
        // node per piece.
        PiecePathPoint middle;
        piece->AddSegment(a, b, {middle});
        return Objects()->AddObject(std::move(piece))->AsTrackItem();
    }
    // An object in a box of one cell a side, its model, that a finger can
    // pick; its coins earned over `earned` of its period.
    TycoonObject* Put(const std::string& templateName, const vector3df& grid, float earned)
    {
        auto object = std::make_unique<TycoonObject>(templateName, grid, 0u);
        object->SetLevel(0);
        object->SetProductionStart(kNow - static_cast<int64_t>(earned * 600.0f));
        AttachBox(*object, *m_scene->getRootSceneNode());
        return Objects()->AddObject(std::move(object));
    }
    static void WriteReplay()
    {
        char path[DiskUtils::kMaxPath];
        ASSERT_TRUE(DiskUtils::ResolvePath(ReplayRecorder::kFileName, path, DiskUtils::kLocationSaves, 0));
        const std::filesystem::path folder = std::filesystem::path(path).parent_path();
        if (!folder.empty()) {
            std::filesystem::create_directories(folder);
        }
        std::ofstream(path, std::ios::binary) << "replay";
        ASSERT_TRUE(HasSave(ReplayRecorder::kFileName));
    }
    static int32_t Count(const std::string& templateName) { return Objects()->getNumObjects(templateName); }

    boost::intrusive_ptr<tessel::video::IVideoDriver> m_driver = new RecordingDriver();
    boost::intrusive_ptr<tessel::scene::CSceneManager> m_scene;
};

// What a level-2 object pays and leaves: a decoration its empty slot,
// selected without highlight; a building itself (its destroy effect swaps
// it later); a road piece its slot, with the track's replay and best time
// reset.
TEST_F(TycoonSellTest, ASalePaysTheLevelsRecordAndLeavesItsSlot)
{
    const struct {
        const char* templateName;
        int32_t coins;
        // Null: the object itself stays.
        const char* left;
        bool raceReset;
    } cases[] = {
        {"DECO_SMALL", 40, "SLOT_US_DECO_1X1", false},
        {"DECO_BIG", 90, "SLOT_US_DECO_2X2", false},
        {"BDG_SHOP", 250, nullptr, false},
        {"RD_BEND", 13, "SLOT_US_SRD_CURVE", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.templateName);
        SellTown* town = Push();
        const vector3df grid(7.0f, 0.0f, 5.0f);
        TycoonObject* sold = nullptr;
        if (std::string(c.templateName) == "RD_BEND") {
            auto piece = std::make_unique<TrackItem>(grid, c.templateName, nullptr, 0u);
            piece->SetLevel(2);
            sold = Objects()->AddObject(std::move(piece));
        } else {
            sold = Object(c.templateName, grid, 2);
        }
        town->SelectObject(sold, true);
        Profile()->SetBestRaceTime(kBestTime);
        WriteReplay();
        const int64_t coins = Profile()->GetCoins();
        TownTraceCatcher trace;

        town->SellSelectedObject();

        EXPECT_EQ(Profile()->GetCoins(), coins + c.coins);
        TycoonObject* selected = town->GetSelectedObject();
        ASSERT_NE(selected, nullptr);
        EXPECT_FALSE(selected->IsHighlighted());
        if (c.left == nullptr) {
            EXPECT_EQ(selected, sold);
            EXPECT_EQ(Count(c.templateName), 1);
        } else {
            EXPECT_EQ(selected->GetTemplateName(), c.left);
            EXPECT_EQ(selected->GetPosition(), grid);
            EXPECT_EQ(Count(c.templateName), 0);
            EXPECT_EQ(Count(c.left), 1);
        }
        EXPECT_EQ(Profile()->GetBestRaceTime(), c.raceReset ? 0 : kBestTime);
        EXPECT_EQ(HasSave(ReplayRecorder::kFileName), !c.raceReset);
        EXPECT_EQ(trace.Count("AuloSoundManager::Play ev_sfx_sell_item"), 1);

        ClearStack();
        Objects()->ClearObjects();
    }
}

// A building whose type has no empty slot is not sold: its destruction
// could leave nothing in its place, and it would sell again.
TEST_F(TycoonSellTest, AnObjectWithoutAnEmptySlotIsNotSold)
{
    SellTown* town = Push();
    TycoonObject* building = Object("BDG_SMALL", vector3df(3.0f, 0.0f, 3.0f), 2);
    town->SelectObject(building, true);
    const int64_t coins = Profile()->GetCoins();
    TownTraceCatcher trace;
    town->SellSelectedObject();
    EXPECT_EQ(Profile()->GetCoins(), coins);
    EXPECT_EQ(Count("BDG_SMALL"), 1);
    EXPECT_FALSE(town->IsReplaceTarget(building));
    EXPECT_EQ(trace.Count("AuloSoundManager::Play ev_sfx_sell_item"), 0);
}

// The vehicle sent to visit a sold building lets it go, both ways.
TEST_F(TycoonSellTest, ASoldBuildingsVisitorIsReleased)
{
    SellTown* town = Push();
    TycoonObject* building = Object("BDG_SHOP", vector3df(3.0f, 0.0f, 3.0f), 2);
    TownNPCCar vehicle("van");
    vehicle.SetDestinationName("BDG_SHOP");
    building->SetVisitor(&vehicle);
    town->SelectObject(building, false);
    town->SellSelectedObject();
    EXPECT_EQ(building->GetVisitor(), nullptr);
    EXPECT_EQ(vehicle.GetDestinationName(), "");
}

// Four road pieces around the point (0.5, 0.5) close a circuit from the
// start piece at the origin; a fifth lies apart from it.
class SellCircuitTest : public TycoonSellTest {
protected:
    void SetUp() override
    {
        TycoonSellTest::SetUp();
        m_town = Push();
        Objects()->SetMapKind(TycoonObjectManager::MapKind::kTrack);
        m_pieces = {
            Piece({0, 0, 0}, {0.5f, 0, 0}, {0, 0, 0.5f}, TycoonObject::kFlagStart),
            Piece({1, 0, 0}, {-0.5f, 0, 0}, {0, 0, 0.5f}),
            Piece({1, 0, 1}, {-0.5f, 0, 0}, {0, 0, -0.5f}),
            Piece({0, 0, 1}, {0.5f, 0, 0}, {0, 0, -0.5f}),
        };
        m_apart = Piece({6, 0, 6}, {0, 0, 0.5f}, {0, 0, -0.5f});
    }
    SellTown* m_town = nullptr;
    std::vector<TrackItem*> m_pieces;
    TrackItem* m_apart = nullptr;
};

TEST_F(SellCircuitTest, TheCircuitPathHasAPointPerPieceInDrivingOrder)
{
    std::vector<TycoonObject*> circuit;
    ASSERT_TRUE(m_town->CollectCircuit(circuit));
    EXPECT_EQ(circuit, std::vector<TycoonObject*>(m_pieces.begin(), m_pieces.end()));
    EXPECT_TRUE(m_town->IsOnCircuit(m_pieces[2]));
    EXPECT_FALSE(m_town->IsOnCircuit(m_apart));
    EXPECT_FALSE(m_town->IsOnCircuit(nullptr));

    m_town->BuildCircuitPath();
    const TrackPath& path = m_town->m_TrackLoopPath;
    EXPECT_TRUE(path.IsClosed());
    for (size_t i = 0; i < m_pieces.size(); ++i) {
        SCOPED_TRACE(i);
        const int32_t node = path.FindNodeOfPiece(static_cast<int32_t>(i));
        ASSERT_GE(node, 0);
        EXPECT_LT(path.GetNodePosition(node).getDistanceFrom(m_pieces[i]->GetWorldPosition()), 300.0f);
        if (i > 0) {
            EXPECT_GT(path.GetPieceParam(static_cast<int32_t>(i)), path.GetPieceParam(static_cast<int32_t>(i - 1)));
        }
    }
}

// Without a start piece, or with a gap, the circuit is open: no list and
// an empty (closed) path.
TEST_F(SellCircuitTest, AnOpenCircuitLeavesNoPath)
{
    const struct {
        const char* name;
        bool removeStartFlag;
        size_t removed;
    } cases[] = {{"no start piece", true, 0}, {"a gap", false, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        if (c.removeStartFlag) {
            m_pieces[0]->ClearFlags(TycoonObject::kFlagStart);
        } else {
            Objects()->deleteObject(m_pieces[c.removed]);
        }
        std::vector<TycoonObject*> circuit{m_apart};
        EXPECT_FALSE(m_town->CollectCircuit(circuit));
        EXPECT_TRUE(circuit.empty());
        m_town->m_TrackLoopPath.AppendPiece(*m_apart);
        m_town->BuildCircuitPath();
        EXPECT_EQ(m_town->m_TrackLoopPath.GetNodeCount(), 0);
        EXPECT_TRUE(m_town->m_TrackLoopPath.IsClosed());
    }
}

// A road piece of the circuit rebuilds the circuit path, the race paths
// and the fleet; one apart from it leaves them; both reset the track's
// replay and best time.
TEST_F(SellCircuitTest, SellingAPieceOfTheCircuitRebuildsIt)
{
    const struct {
        const char* name;
        bool onCircuit;
    } cases[] = {{"on the circuit", true}, {"apart", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        m_town->BuildCircuitPath();
        const int32_t nodes = m_town->m_TrackLoopPath.GetNodeCount();
        ASSERT_GT(nodes, 0);
        Profile()->SetBestRaceTime(kBestTime);
        WriteReplay();
        const int64_t coins = Profile()->GetCoins();
        m_town->SelectObject(c.onCircuit ? m_pieces[2] : m_apart, true);
        TownTraceCatcher trace;

        m_town->SellSelectedObject();

        EXPECT_EQ(Profile()->GetCoins(), coins + 12);
        ASSERT_NE(m_town->GetSelectedObject(), nullptr);
        EXPECT_EQ(m_town->GetSelectedObject()->GetTemplateName(), "SLOT_US_SRD_STRAIGHT");
        // The empty slot has no lanes: the rebuilt circuit is open.
        EXPECT_EQ(m_town->m_TrackLoopPath.GetNodeCount(), c.onCircuit ? 0 : nodes);
        EXPECT_EQ(trace.Count("TycoonObjectManager::CollectTrackChains"), c.onCircuit ? 1 : 0);
        EXPECT_EQ(trace.Starting("TrackNPCFleet: the track has no race path").size(), c.onCircuit ? 1u : 0u);
        EXPECT_EQ(Profile()->GetBestRaceTime(), 0);
        EXPECT_FALSE(HasSave(ReplayRecorder::kFileName));
    }
}

// A replaced object's place in the track network and in the expansions'
// lists goes to its replacement.
TEST_F(SellCircuitTest, TheReplacementTakesTheOldObjectsPlaceInTheLists)
{
    TycoonObject* old = m_pieces[1];
    TycoonObject* other = m_pieces[3];
    m_town->m_Expansions.assign(2, ExpansionRecord{});
    m_town->m_Expansions[1].Decorations = {other, old};

    TycoonObject* replacement = m_town->ReplaceObjectByTemplate(old, "RD_BEND");

    ASSERT_NE(replacement, nullptr);
    EXPECT_EQ(m_town->m_Expansions[1].Decorations, (std::vector<TycoonObject*>{other, replacement}));
    EXPECT_TRUE(m_town->m_Expansions[0].Decorations.empty());
}

// Replacing the selected object drops the selection before the new object
// exists; replacing another object or forgetting null leaves it.
TEST_F(TycoonSellTest, ReplacingTheSelectedObjectDropsTheSelection)
{
    const struct {
        const char* name;
        bool replaceSelected;
        bool forgetNull;
    } cases[] = {
        {"the selected object", true, false},
        {"another object", false, false},
        {"forgetting null", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SellTown* town = Push();
        TycoonObject* selected = Object("DECO_SMALL", vector3df(2.0f, 0.0f, 2.0f));
        TycoonObject* other = Object("DECO_SMALL", vector3df(5.0f, 0.0f, 2.0f));
        town->SelectObject(selected, true);
        if (c.forgetNull) {
            town->ForgetObject(nullptr);
        } else {
            TycoonObject* slot =
                town->ReplaceObjectByTemplate(c.replaceSelected ? selected : other, "SLOT_US_DECO_1X1");
            ASSERT_NE(slot, nullptr);
            EXPECT_FALSE(slot->IsHighlighted());
        }
        if (c.replaceSelected) {
            EXPECT_EQ(town->GetSelectedObject(), nullptr);
        } else {
            EXPECT_EQ(town->GetSelectedObject(), selected);
            EXPECT_TRUE(selected->IsHighlighted());
        }
        EXPECT_EQ(town->ReplaceObjectByTemplate(nullptr, "SLOT_US_DECO_1X1"), nullptr);
        ClearStack();
        Objects()->ClearObjects();
    }
}

// The neighbour flag: any object that overlaps or touches by an edge or a
// corner, other than a track piece.
TEST_F(TycoonSellTest, TheNeighbourFlagCountsTouchingObjectsButNotTrackPieces)
{
    const vector3df centre(10.0f, 0.0f, 10.0f);
    const struct {
        const char* name;
        vector3df at;
        bool piece;
        bool flagged;
    } cases[] = {
        {"alone", vector3df(), false, false},
        {"overlapping", centre, false, true},
        {"edge", vector3df(11.0f, 0.0f, 10.0f), false, true},
        {"corner", vector3df(9.0f, 0.0f, 11.0f), false, true},
        {"a cell apart", vector3df(12.0f, 0.0f, 10.0f), false, false},
        {"track piece at the edge", vector3df(11.0f, 0.0f, 10.0f), true, false},
    };
    SellTown* town = Push();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Objects()->ClearObjects();
        TycoonObject* object = Object("DECO_SMALL", centre);
        if (std::string(c.name) != "alone") {
            if (c.piece) {
                Objects()->AddObject(std::make_unique<TrackItem>(c.at, "RD_PIECE", nullptr, 0u));
            } else {
                Object("DECO_BIG", c.at);
            }
        }
        object->SetHasNeighbours(!c.flagged, false);
        town->UpdateNeighbourFlag(object);
        EXPECT_EQ(object->HasNeighbours(), c.flagged);
    }
    town->UpdateNeighbourFlag(nullptr);
}

// A building whose destroy effect runs is sold already: a tap on it does
// nothing (its coins stay), and a sell request for it pays nothing again.
TEST_F(TycoonSellTest, ABuildingBeingDestroyedCannotBeTappedOrSoldAgain)
{
    const struct {
        const char* name;
        bool target;
        bool destroy;
        std::vector<int32_t> pickUps;
        int32_t paid;
    } cases[] = {
        {"no effect", false, false, {5, 5}, 60},
        {"a sell effect on it", true, false, {5, 5}, 60},
        {"its destroy effect", true, true, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SellTown* town = Push();
        TycoonObject* building = Put("BDG_FOURTEEN", vector3df(12.0f, 0.0f, 8.0f), 0.75f);
        town->m_ReplaceTarget = c.target ? building : nullptr;
        town->m_ReplaceDestroy = c.destroy;

        town->HandleTap(Aim(*town, building->GetPosition()), 16.0f);
        std::vector<int32_t> amounts;
        for (const auto& pickUp : Data()->town_pickups) {
            amounts.push_back(pickUp->GetAmount());
        }
        EXPECT_EQ(amounts, c.pickUps);

        const int64_t coins = Profile()->GetCoins();
        Data()->m_SellRequestObject = building;
        town->ProcessRequests(0.016f);
        EXPECT_EQ(Data()->m_SellRequestObject, nullptr);
        EXPECT_EQ(Profile()->GetCoins(), coins + c.paid);

        town->m_ReplaceTarget = nullptr;
        town->m_ReplaceDestroy = false;
        Data()->town_pickups.clear();
        ClearStack();
        Objects()->ClearObjects();
    }
}

}  // namespace tycoonselltest
