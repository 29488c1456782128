#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Game/GameData/DataManager.h"
#include "Game/GameData/TrackFile.h"
#include "Game/GameData/UserData.h"
#include "Game/Racing/Car.h"
#include "Game/Racing/RacePath.h"
#include "Game/Racing/SuperGuide.h"
#include "Game/Town/TycoonObjectManager.h"
#include "TownDataFixture.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ESceneNodeRenderPass.h"
#include "tessel/scene/IRenderableVisitor.h"
#include "tessel/video/CNullDriver.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

namespace superguidetest {

using tessel::core::vector3df;

// A straight road along +x with waypoints 100 units apart, 100 units wide
// to each side, driven by a vehicle whose side vector is +z. Rows change
// single waypoints of it.
struct HandTrack {
    std::vector<vector3df> waypoints;
    std::vector<vector3df> directions;
    std::vector<vector3df> edgeA;
    std::vector<vector3df> edgeB;
    std::vector<float> turnAngles;
    std::vector<float> segmentLengths;

    explicit HandTrack(int32_t count)
    {
        for (int32_t i = 0; i < count; ++i) {
            const float x = 100.0f * static_cast<float>(i);
            waypoints.emplace_back(x, 0.0f, 0.0f);
            directions.emplace_back(1.0f, 0.0f, 0.0f);
            edgeA.emplace_back(x, 0.0f, -100.0f);
            edgeB.emplace_back(x, 0.0f, 100.0f);
            turnAngles.push_back(0.0f);
            segmentLengths.push_back(100.0f);
        }
    }
    void SetHalfWidth(int32_t i, float halfWidth)
    {
        edgeA[i].Z = -halfWidth;
        edgeB[i].Z = halfWidth;
    }
    SpeedGuideInputs Inputs(const vector3df& position, int32_t first, int32_t far) const
    {
        SpeedGuideInputs in;
        in.waypoints = waypoints.data();
        in.directions = directions.data();
        in.edgeA = edgeA.data();
        in.edgeB = edgeB.data();
        in.turnAngles = turnAngles.data();
        in.segmentLengths = segmentLengths.data();
        in.position = position;
        in.heading = vector3df(1.0f, 0.0f, 0.0f);
        in.side = vector3df(0.0f, 0.0f, 1.0f);
        in.first = first;
        in.count = static_cast<int32_t>(waypoints.size());
        in.farIndex = far;
        return in;
    }
};

// A guide whose car has full speed 1000 and the given turn base.
struct GuideWithCar {
    explicit GuideWithCar(float turnBaseValue) : turnBase(turnBaseValue)
    {
        guide->SetReferences(0.5f, &fullSpeed, &turnBase);
    }
    float fullSpeed = 1000.0f;
    float turnBase;
    boost::intrusive_ptr<SuperGuide> guide{new SuperGuide()};
};

// A vehicle 50 units to the +z side of the line, heading along it, that
// may not turn: its heading stays +x and it stays 50 units off the line.
// Each waypoint's direction leans toward the vehicle so that the aim runs
// exactly along +x and the measured point lands exactly beside the
// waypoint. The waypoint of the parallel row faces back across the road:
// its aim is +z, square to the heading.
constexpr float kLean = 0.25f;  // 50 units over the 200 of the aim
constexpr float kNoWidth = 0.0f;

struct HandRow {
    const char* name;
    float speed;
    // Half widths at waypoints 1 to 4 (0 keeps 100).
    float halfWidth[4];
    // A waypoint (1 to 4) whose aim is square to the heading; 0 for none.
    int32_t parallelAt;
    int32_t far;
    float risk;
    float firstStepRisk;
};

// The straight road with every waypoint from 1 to 4 leaning toward the
// vehicle.
HandTrack LeanedTrack()
{
    HandTrack track(6);
    for (int32_t i = 1; i <= 4; ++i) {
        track.directions[i] = vector3df(1.0f, 0.0f, kLean);
    }
    return track;
}

constexpr HandRow kHandRows[] = {
    // 50 / 100 at every step: the largest ratio is the first step's.
    {"LevelDeviation", 500.0f, {kNoWidth, kNoWidth, kNoWidth, kNoWidth}, 0, 5, 0.0f, 0.5f},
    {"LargestAtFirstStep", 500.0f, {50.0f, kNoWidth, kNoWidth, kNoWidth}, 0, 5, 0.0f, 1.0f},
    {"GrowsAhead", 500.0f, {kNoWidth, 50.0f, 25.0f, kNoWidth}, 0, 5, 2.0f, 0.5f},
    // The road narrows to 1 past a waypoint square to the heading: the
    // check ends there with the 1.0 of the step before.
    {"ParallelEndsWithRiskSoFar", 500.0f, {kNoWidth, 50.0f, kNoWidth, 1.0f}, 3, 5, 1.0f, 0.5f},
    {"ParallelAfterFirstStep", 500.0f, {kNoWidth, kNoWidth, 1.0f, 1.0f}, 2, 5, 0.0f, 0.5f},
    // The far waypoint before the narrowing: the same risk as the row
    // that stops at the parallel waypoint.
    {"FarBeforeNarrowing", 500.0f, {kNoWidth, 50.0f, kNoWidth, 1.0f}, 0, 3, 1.0f, 0.5f},
    // Only the waypoints between the first and the far one are stepped.
    {"NoStepsBetween", 500.0f, {1.0f, 1.0f, 1.0f, 1.0f}, 0, 1, 0.0f, 0.0f},
};

class SuperGuideHandTest : public ::testing::TestWithParam<HandRow> {};

TEST_P(SuperGuideHandTest, RiskOfAVehicleThatCannotTurn)
{
    const HandRow& row = GetParam();
    HandTrack track = LeanedTrack();
    for (int32_t i = 1; i <= 4; ++i) {
        if (row.halfWidth[i - 1] != kNoWidth) {
            track.SetHalfWidth(i, row.halfWidth[i - 1]);
        }
    }
    if (row.parallelAt != 0) {
        // 100 units ahead of the measured point, the aim 200 units on
        // comes back 100 along x and goes 200 across.
        track.directions[row.parallelAt] = vector3df(-0.5f, 0.0f, 1.0f);
    }
    GuideWithCar car(0.0f);
    const SpeedGuideInputs in = track.Inputs(vector3df(0.0f, 0.0f, 50.0f), 0, row.far);
    const float risk = car.guide->ComputeRisk(in, row.speed);
    EXPECT_FALSE(std::isnan(risk));
    EXPECT_FLOAT_EQ(risk, row.risk);
    EXPECT_FLOAT_EQ(car.guide->GetRisk(), row.risk);
    EXPECT_FLOAT_EQ(car.guide->GetFirstStepRisk(), row.firstStepRisk);
}

INSTANTIATE_TEST_SUITE_P(SuperGuideRows, SuperGuideHandTest, ::testing::ValuesIn(kHandRows),
                         [](const ::testing::TestParamInfo<HandRow>& info) { return std::string(info.param.name); });

// Checks that give 0 whatever the road ahead holds.
struct ZeroRow {
    const char* name;
    float speed;
    vector3df position;
    float turnBase;
    bool withReferences;
    float fullSpeed;
};

constexpr ZeroRow kZeroRows[] = {
    // Far off the line and unable to turn: only the speed stops the check.
    {"SpeedZero", 0.0f, {0.0f, 0.0f, 90.0f}, 0.0f, true, 1000.0f},
    {"StraightOnTheLine", 1000.0f, {0.0f, 0.0f, 0.0f}, 0.0f, true, 1000.0f},
    {"StraightOnTheLineTurning", 1000.0f, {0.0f, 0.0f, 0.0f}, 5.0f, true, 1000.0f},
    // Off the line but free to turn: it comes back, the first step is the
    // worst.
    {"TurnsBackToTheLine", 1000.0f, {0.0f, 0.0f, 50.0f}, 1000.0f, true, 1000.0f},
    {"WithoutReferences", 1000.0f, {0.0f, 0.0f, 90.0f}, 0.0f, false, 1000.0f},
    {"FullSpeedZero", 1000.0f, {0.0f, 0.0f, 90.0f}, 0.0f, true, 0.0f},
};

class SuperGuideZeroTest : public ::testing::TestWithParam<ZeroRow> {};

TEST_P(SuperGuideZeroTest, RiskIsZero)
{
    const ZeroRow& row = GetParam();
    HandTrack track(20);
    // A narrowing ahead that a vehicle off the line would show as a risk.
    track.SetHalfWidth(10, 10.0f);
    float fullSpeed = row.fullSpeed;
    float turnBase = row.turnBase;
    boost::intrusive_ptr<SuperGuide> guide(new SuperGuide());
    if (row.withReferences) {
        guide->SetReferences(0.0f, &fullSpeed, &turnBase);
    }
    const float risk = guide->ComputeRisk(track.Inputs(row.position, 0, 15), row.speed);
    EXPECT_EQ(risk, 0.0f);
    EXPECT_EQ(guide->GetRisk(), 0.0f);
}

INSTANTIATE_TEST_SUITE_P(SuperGuideRows, SuperGuideZeroTest, ::testing::ValuesIn(kZeroRows),
                         [](const ::testing::TestParamInfo<ZeroRow>& info) { return std::string(info.param.name); });

TEST(SuperGuideTables, IndicesWrapAroundTheCount)
{
    HandTrack track(6);
    track.SetHalfWidth(1, 25.0f);
    GuideWithCar car(0.0f);
    // First 4, far 2: the steps are waypoints 5, 0 and 1; the far index
    // and a first index past the count wrap the same way.
    const SpeedGuideInputs wrapped = track.Inputs(vector3df(-200.0f, 0.0f, 50.0f), 4, 2);
    const float risk = car.guide->ComputeRisk(wrapped, 500.0f);
    EXPECT_GT(risk, car.guide->GetFirstStepRisk());
    EXPECT_EQ(car.guide->ComputeRisk(track.Inputs(vector3df(-200.0f, 0.0f, 50.0f), 10, 8), 500.0f), risk);
}

TEST(SuperGuideTables, MissingEdgeBTakesEdgeAOnBothSides)
{
    HandTrack track(6);
    track.SetHalfWidth(2, 25.0f);
    SpeedGuideInputs in = track.Inputs(vector3df(0.0f, 0.0f, 50.0f), 0, 4);
    GuideWithCar car(0.0f);
    const float withB = car.guide->ComputeRisk(in, 500.0f);
    in.edgeB = nullptr;
    EXPECT_EQ(car.guide->ComputeRisk(in, 500.0f), withB);
    in.edgeA = nullptr;
    EXPECT_EQ(car.guide->ComputeRisk(in, 500.0f), 0.0f);
}

// The road ahead as the steering target hands it to the car at waypoint
// `i`, a vehicle on the line heading along it.
SpeedGuideInputs PathInputs(const RacePath& path, int32_t i)
{
    const int32_t count = path.GetCount();
    SpeedGuideInputs in;
    in.waypoints = &path.GetWaypoint(0);
    in.directions = &path.GetDirection(0);
    in.edgeA = &path.GetEdgeA(0);
    in.edgeB = &path.GetEdgeB(0);
    // The check reads neither the turn angles nor the segment lengths.
    in.position = path.GetWaypoint(i);
    in.heading = path.GetDirection(i);
    vector3df across = path.GetEdgeB(i) - path.GetEdgeA(i);
    across.normalize();
    vector3df normal = across.crossProduct(in.heading);
    normal.normalize();
    in.side = in.heading.crossProduct(normal);
    in.side.normalize();
    in.count = count;
    int32_t far = i;
    float length = path.GetSegmentLength(far);
    float e = 1300.0f;
    float travelled = 0.0f;
    for (int32_t guard = 0; e > length && guard < count; ++guard) {
        ++far;
        e -= length;
        travelled += length;
        if (travelled >= 200.0f && in.first == 0) {
            in.first = far;
        }
        if (far >= count) {
            far = 0;
        }
        length = path.GetSegmentLength(far);
    }
    in.farIndex = far;
    in.farFraction = length > 0.0f ? e / length : 0.0f;
    return in;
}

class SuperGuideTrackTest : public TownDataTest {
protected:
    void Build(const std::string& name)
    {
        zktest::TempFolder fixtures("super-guide-tracks");
        const zktest::CommandOutcome outcome =
            zktest::RunCommand(std::string("'") + MKTRACK_PROGRAM + "' fixtures '" + fixtures.Path() + "' 2>&1");
        ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
        std::string error;
        ASSERT_TRUE(TrackFile::LoadFile(fixtures / name, *TycoonObjectManager::GetInstance(), error)) << error;
        Data()->BuildRacePaths();
        ASSERT_NE(Data()->GetRacePath(0), nullptr);
    }
};

// Over a whole lap of the hairpin, the worst stretch is worse at full speed
// than at half speed, and nothing reads outside the tables.
TEST_F(SuperGuideTrackTest, HairpinIsRiskierAtFullSpeed)
{
    Build("hairpin_pos.trk");
    const RacePath& path = *Data()->GetRacePath(0);
    ASSERT_GT(path.GetCount(), 10);
    float fullSpeed = 1500.0f;
    float turnBase = 6.0f;
    boost::intrusive_ptr<SuperGuide> guide(new SuperGuide());
    guide->SetReferences(0.0f, &fullSpeed, &turnBase);
    float worstFull = 0.0f;
    float worstHalf = 0.0f;
    for (int32_t i = 0; i < path.GetCount(); ++i) {
        const SpeedGuideInputs in = PathInputs(path, i);
        const float full = guide->ComputeRisk(in, fullSpeed);
        const float half = guide->ComputeRisk(in, fullSpeed * 0.5f);
        ASSERT_FALSE(std::isnan(full)) << i;
        ASSERT_FALSE(std::isnan(half)) << i;
        worstFull = std::max(worstFull, full);
        worstHalf = std::max(worstHalf, half);
    }
    EXPECT_GT(worstFull, worstHalf);
    EXPECT_GT(worstFull, 1.0f);
}

// The node: construction, reveal and visibility.
TEST(SuperGuideNode, StartsRevealedAtTheOriginInLayerMinusOne)
{
    boost::intrusive_ptr<SuperGuide> guide(new SuperGuide());
    EXPECT_EQ(guide->getID(), -1);
    EXPECT_EQ(guide->getPosition(), vector3df(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(guide->getScale(), vector3df(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(guide->getRenderingLayer(), -1);
    EXPECT_FALSE(guide->getBoundingBox().isValid());
    EXPECT_EQ(guide->GetReveal(), 1.0f);
    EXPECT_EQ(guide->GetRisk(), 0.0f);
    EXPECT_TRUE(guide->isVisible());
    EXPECT_EQ(guide->GetGuideMaterial(), nullptr);
    float speed = 1.0f;
    float turn = 2.0f;
    guide->SetReferences(3.5f, &speed, &turn);
    EXPECT_EQ(guide->GetMagnetization(), 3.5f);
}

enum class RevealOp { kNone, kHide, kShow, kStep };

struct RevealRow {
    const char* name;
    bool frozen;
    RevealOp ops[4];
    // Seconds of the kStep operations, in order.
    float seconds[4];
    float reveal;
    bool visible;
};

using enum RevealOp;
constexpr RevealRow kRevealRows[] = {
    {"HidingKeepsTheReveal", false, {kHide, kNone, kNone, kNone}, {}, 1.0f, false},
    {"ShowingStartsOver", false, {kHide, kShow, kNone, kNone}, {}, 0.0f, true},
    {"GrowsWhileBelowOne", false, {kShow, kStep, kStep, kNone}, {0.25f, 0.5f}, 0.75f, true},
    {"GrowsPastOneOnlyOnce", false, {kShow, kStep, kStep, kStep}, {0.75f, 0.5f, 0.5f}, 1.25f, true},
    {"StaysAtOneWhenRevealed", false, {kStep, kNone, kNone, kNone}, {0.5f}, 1.0f, true},
    {"GrowsWhileHidden", false, {kShow, kHide, kStep, kNone}, {0.5f}, 0.5f, false},
    {"FrozenDoesNotGrow", true, {kShow, kStep, kStep, kNone}, {0.25f, 0.5f}, 0.0f, true},
};

class SuperGuideRevealTest : public ::testing::TestWithParam<RevealRow> {};

TEST_P(SuperGuideRevealTest, Operations)
{
    const RevealRow& row = GetParam();
    boost::intrusive_ptr<SuperGuide> guide(new SuperGuide());
    const bool frozen = row.frozen;
    guide->SetRevealFrozen(&frozen);
    size_t step = 0;
    for (RevealOp op : row.ops) {
        if (op == kHide) {
            guide->SetHidden(true);
        } else if (op == kShow) {
            guide->SetHidden(false);
        } else if (op == kStep) {
            guide->UpdateReveal(row.seconds[step++]);
        }
    }
    EXPECT_FLOAT_EQ(guide->GetReveal(), row.reveal);
    EXPECT_EQ(guide->isVisible(), row.visible);
}

INSTANTIATE_TEST_SUITE_P(SuperGuideRows, SuperGuideRevealTest, ::testing::ValuesIn(kRevealRows),
                         [](const ::testing::TestParamInfo<RevealRow>& info) { return std::string(info.param.name); });

// The check's update shows the guide, unless the player turned it off.
TEST_F(SuperGuideTrackTest, UpdateShowsTheGuideUnlessThePlayerHidIt)
{
    HandTrack track = LeanedTrack();
    track.SetHalfWidth(3, 25.0f);
    GuideWithCar car(0.0f);
    const SpeedGuideInputs in = track.Inputs(vector3df(0.0f, 0.0f, 50.0f), 0, 5);

    car.guide->SetHidden(true);
    car.guide->Update(in, 500.0f);
    EXPECT_TRUE(car.guide->isVisible());
    EXPECT_FLOAT_EQ(car.guide->GetRisk(), 2.0f);

    // A switch of the session: the profile has nothing more to save.
    const bool changed = Profile()->IsChanged();
    Profile()->SetSpeedGuideHidden(true);
    car.guide->SetHidden(true);
    car.guide->Update(in, 500.0f);
    EXPECT_FALSE(car.guide->isVisible());
    EXPECT_FLOAT_EQ(car.guide->GetRisk(), 2.0f);
    EXPECT_EQ(Profile()->IsChanged(), changed);
}

// Registration puts the node into the solid list with its material, the
// node's own layer, as part 0; without a scene manager nothing happens.
TEST(SuperGuideNode, RegistersAsOneSolidPart)
{
    boost::intrusive_ptr<SuperGuide> loose(new SuperGuide());
    EXPECT_TRUE(loose->onRegisterSceneNode(0));

    boost::intrusive_ptr<tessel::video::IVideoDriver> driver = tessel::video::createNullDriver(nullptr);
    boost::intrusive_ptr<tessel::scene::CSceneManager> manager(new tessel::scene::CSceneManager(driver.get(), nullptr));
    boost::intrusive_ptr<SuperGuide> guide(new SuperGuide());
    manager->getRootSceneNode()->addChild(guide.get());
    ASSERT_EQ(guide->getSceneManager(), manager.get());
    EXPECT_TRUE(guide->onRegisterSceneNode(3));
    const auto& solid = manager->getRenderList(tessel::scene::ESNRP_SOLID);
    ASSERT_EQ(solid.size(), 1u);
    EXPECT_EQ(solid[0].node, guide.get());
    EXPECT_EQ(solid[0].part, 0u);
    EXPECT_EQ(solid[0].material, guide->GetGuideMaterial());
    EXPECT_EQ(solid[0].layer, -1);
    EXPECT_TRUE(manager->getRenderList(tessel::scene::ESNRP_TRANSPARENT).empty());

    // The null driver compiles no shaders: no material, and no harm.
    EXPECT_FALSE(guide->CreateMaterial());
    EXPECT_FALSE(guide->CreateMaterial(nullptr));
    EXPECT_EQ(guide->GetGuideMaterial(), nullptr);
    guide->render(0);
    manager->getRootSceneNode()->removeAll();
}

struct VisitRecorder final : tessel::scene::IRenderableVisitor {
    void visit(tessel::scene::ISceneNode& node, tessel::u32 index) override
    {
        nodes.push_back(&node);
        indices.push_back(index);
    }
    std::vector<tessel::scene::ISceneNode*> nodes;
    std::vector<tessel::u32> indices;
};

TEST(SuperGuideNode, HandsItselfToTheVisitor)
{
    boost::intrusive_ptr<SuperGuide> guide(new SuperGuide());
    VisitRecorder visitor;
    guide->accept(visitor);
    EXPECT_EQ(visitor.nodes, std::vector<tessel::scene::ISceneNode*>{guide.get()});
    EXPECT_EQ(visitor.indices, std::vector<tessel::u32>{0});
}

}  // namespace superguidetest
