// The track piece built from its model: segments from the trigger node
// chains, path points, the start/finish and stunt animations, decorations,
// connectors and the race path over the model kit's pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Game/GameData/DataManager.h"
#include "Game/Racing/RacePath.h"
#include "Game/Town/LanePath.h"
#include "Game/Town/TrackItem.h"
#include "Game/Town/TycoonMapManager.h"
#include "Game/Town/TycoonObjectManager.h"
#include "ModelSceneFixture.h"
#include "RacePathInvariants.h"
#include "SceneFilesFixture.h"
#include "tessel/collada/animation/ITimeline.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/scene/ISceneNodeAnimator.h"

namespace trackitemtest {

using tessel::core::quaternion;
using tessel::core::vector3df;
using tessel::scene::ISceneNode;

// A marker node of a piece model, its children (side nodes) relative to it.
bdae::Node Marker(const std::string& name, const vector3df& at, std::vector<bdae::Node> children = {})
{
    // The empty second argument leaves the node without content of its own; it matters for its
    // name and position alone.
    bdae::Node node = scenetest::sceneNode(name, {}, std::move(children));
    node.position = {at.X, at.Y, at.Z};
    return node;
}

// A trigger node heading +z with its side nodes: lane edges `lane` tiles to
// the left and right when `lane` is above 0, road edges likewise.
bdae::Node Trigger(const std::string& name, float z, float laneLeft = 0.0f, float laneRight = 0.0f,
                   float roadLeft = 0.0f, float roadRight = 0.0f)
{
    // A width of 0 leaves its side node out, which lets a test build a trigger with half a pair.
    // With a heading of +z, left lies toward -x and right toward +x.
    std::vector<bdae::Node> sides;
    if (laneLeft > 0.0f) {
        sides.push_back(Marker(name + "_L", {-laneLeft, 0, 0}));
    }
    if (laneRight > 0.0f) {
        sides.push_back(Marker(name + "_R", {laneRight, 0, 0}));
    }
    if (roadLeft > 0.0f) {
        sides.push_back(Marker(name + "_road_L", {-roadLeft, 0, 0}));
    }
    if (roadRight > 0.0f) {
        sides.push_back(Marker(name + "_road_R", {roadRight, 0, 0}));
    }
    return Marker(name, {0, 0, z}, std::move(sides));
}

// A straight's footprint and chain: "trigger_start" .. "trigger_end".
std::vector<bdae::Node> Straight()
{
    // The dim markers span one tile on the ground. The triggers at -0.25 and 0.25 give the
    // shortest chain that still makes a segment, with one first and one last point.
    return {Marker("dim_min", {-0.5f, 0, -0.5f}), Marker("dim_max", {0.5f, 1, 0.5f}), Trigger("trigger_start", -0.25f),
            Trigger("trigger_end", 0.25f)};
}

// A scene of `nodes` whose node `moving` runs from (0, 0, 0) at 0 ms to
// (4, 0, 0) at 1000 ms, with the clips given (each over 0 to 1000 ms).
bdae::Scene AnimatedScene(std::vector<bdae::Node> nodes, const std::string& moving,
                          const std::vector<std::string>& clips)
{
    bdae::Scene scene = scenetest::sceneOf(std::move(nodes));
    bdae::Animation& animation = scene.animation;
    // The channel is bound by node name, so moving has to be the name of a node in the scene.
    animation.channels = {moving};
    animation.targets = {{1, 0, ""}};
    animation.range = {0, 1000};
    animation.blocks = {{0, 1000, {}}};
    // Two keys of three floats each: x goes from 0 to 4 while y and z stay 0. The key time 30
    // falls at the 1000 ms end of the range, so halfway through the clip x is 2.
    animation.keyBuffers = {bdae::encodeKeyTimes(3, {0, 30}), bdae::packKeyValues({0, 0, 0, 4, 0, 0}, 3, 0, 12)};
    animation.samplers = {{1, 3, 0, 0, 6, 3, 1, 0, 12}};
    for (const std::string& clip : clips) {
        // The clips share one time span, so a test that picks a clip can tell them apart by name
        // but not by movement.
        animation.clips.push_back({clip, 0, 1000});
    }
    return scene;
}

// Writes small models into the test's folder and builds pieces from them. The order matters: a
// piece reads its model in its constructor, so Write or WriteModel has to come before Make with
// the same name.
class TrackItemTest : public modelscenefixture::ModelSceneTest {
protected:
    void SetUp() override
    {
        ModelSceneTest::SetUp();
        // The base set-up has to run before this. RD_PAVED's row lets the lift test compare its
        // type 0 with TRK_LIFT, which has no row in this list.
        LoadList(DataManager::kElementTemplates, "element_templates",
                 "name,type\nTRK_A,8\nRD_PAVED,0\nRD_DIRT,1\nSRD_JUMP,8\nRD_SPLIT_LEFT,0\nRD_SPLIT_4WAY_TURN,0\n");
        // The crowd list belongs to the data manager and not to a piece, so it is emptied before
        // tests that count its records.
        Data()->GetCrowdList().clear();
    }

    void Write(const std::string& file, const bdae::Scene& scene) const
    {
        const std::vector<uint8_t> bytes = bdae::writePackage(bdae::buildResource(scene));
        // Building the string from iterators keeps zero bytes, at which a conversion from a plain
        // char pointer would stop.
        m_folder.Write(file, std::string(bytes.begin(), bytes.end()));
    }
    void WriteModel(const std::string& name, std::vector<bdae::Node> nodes) const
    {
        // The file is named after the piece's template, which is how a piece made with that name
        // finds it. The nodes hang under a root of their own, as children of the model and not of
        // the scene.
        Write(name + ".bdae", scenetest::sceneOf({scenetest::sceneNode(name + "_root", {}, std::move(nodes))}));
    }

    std::unique_ptr<TrackItem> Make(const std::string& name, uint32_t flags = 0,
                                    const vector3df& position = vector3df(2, 0, 3)) const
    {
        // The default position (2, 0, 3) puts the node at world x = 600 and z = 900, which the
        // lift test relies on. The caller owns the piece and can delete it early.
        return std::make_unique<TrackItem>(position, name, m_sceneManager.get(), flags);
    }

    // In the chains tested here kind 1 marks the first point, 0 a point in between and 2 the last
    // one.
    static std::vector<int32_t> Kinds(const PieceSegment& segment)
    {
        std::vector<int32_t> kinds;
        for (const PiecePathPoint& point : segment.points) {
            kinds.push_back(point.kind);
        }
        return kinds;
    }
    // A node that is not found counts as hidden, so a misspelt name makes a check for visibility
    // fail instead of crash.
    static bool Shown(TrackItem& piece, const std::string& node)
    {
        const boost::intrusive_ptr<ISceneNode> found = piece.GetSceneNode()->getSceneNodeFromName(node.c_str());
        return found && found->isVisible();
    }
    // The pointer is borrowed from the animator and must not be used after the piece that owns the
    // animator is gone. A null animator gives null, which the callers assert on.
    static tessel::collada::ITimeline* Timeline(tessel::scene::ISceneNodeAnimator* animator)
    {
        return animator != nullptr ? animator->getTimeline().get() : nullptr;
    }
};

// The chain runs from "start" through the numbered nodes without a gap to
// "end"; a model without "start" or "end" has no segment but still places.
TEST_F(TrackItemTest, TheTriggerChainGivesTheSegmentPointsInOrder)
{
    // In the gap case 003 is present in the model, but the search ends at the absent 002 and goes
    // straight to end, so z = 0.2 does not appear among the expected points.
    const struct {
        const char* name;
        std::vector<std::string> nodes;
        std::vector<int32_t> kinds;  // empty: no segment
        std::vector<float> z;
    } cases[] = {
        {"TRK_CHAIN_FULL", {"start", "001", "002", "end"}, {1, 0, 0, 2}, {-0.3f, -0.1f, 0.1f, 0.3f}},
        {"TRK_CHAIN_GAP", {"start", "001", "003", "end"}, {1, 0, 2}, {-0.3f, -0.1f, 0.3f}},
        {"TRK_CHAIN_SHORT", {"start", "end"}, {1, 2}, {-0.3f, 0.3f}},
        {"TRK_CHAIN_NO_END", {"start", "001", "002"}, {}, {}},
        {"TRK_CHAIN_NO_START", {"001", "002", "end"}, {}, {}},
    };
    for (const auto& c : cases) {
        std::string trace;
        std::vector<bdae::Node> nodes = {Marker("dim_min", {-0.5f, 0, -0.5f}), Marker("dim_max", {0.5f, 1, 0.5f})};
        for (size_t i = 0; i < c.nodes.size(); ++i) {
            const std::string& n = c.nodes[i];
            // The heights along z rise with the node order, so a point taken out of order or from
            // the wrong node shows up as a wrong z. 003 gets 0.2, a value no case expects.
            const float z = n == "start" ? -0.3f : n == "001" ? -0.1f : n == "002" ? 0.1f : n == "003" ? 0.2f : 0.3f;
            nodes.push_back(Trigger("trigger_" + n, z));
            trace += n + " ";
        }
        SCOPED_TRACE(trace);
        WriteModel(c.name, nodes);
        std::unique_ptr<TrackItem> piece = Make(c.name);
        ASSERT_NE(piece->GetSceneNode(), nullptr);
        // The piece attaches itself to the map's root node even when its trigger chain is
        // incomplete, so this check and the footprint come before the cases split.
        EXPECT_EQ(piece->GetSceneNode()->getParent(), TycoonMapManager::GetInstance()->GetMapRootNode());
        EXPECT_EQ(piece->GetFootprint().x, 1);
        // An incomplete chain must also leave the path empty, since without a villagers clip the
        // path is taken from the first segment.
        if (c.kinds.empty()) {
            EXPECT_TRUE(piece->GetSegments().empty());
            EXPECT_TRUE(piece->GetPathPoints().empty());
            continue;
        }
        ASSERT_EQ(piece->GetSegments().size(), 1u);
        const PieceSegment& segment = *piece->GetSegments().front();
        EXPECT_EQ(Kinds(segment), c.kinds);
        ASSERT_EQ(segment.points.size(), c.z.size());
        for (size_t i = 0; i < c.z.size(); ++i) {
            EXPECT_NEAR(segment.points[i].position.Z, c.z[i], 1e-5f) << i;
        }
        // Connectors at the first and last points, facing out of the piece;
        // the end is the exit.
        EXPECT_EQ(segment.owner, piece.get());
        EXPECT_NEAR(segment.startConnector.position.Z, -0.3f, 1e-5f);
        EXPECT_NEAR(segment.endConnector.position.Z, 0.3f, 1e-5f);
        // Directions are numbered 0 for -x, 1 for -z, 2 for +x and 3 for +z. The start lies at -z
        // and faces out that way, giving 1; the end faces +z, giving 3.
        EXPECT_EQ(segment.startConnector.direction, 1);
        EXPECT_EQ(segment.endConnector.direction, 3);
        // Exactly one of the two exit marks is set, which is what makes the segment oriented; with
        // the mark on the end connector it is not reversed.
        EXPECT_EQ(segment.startConnector.exit, 0);
        EXPECT_EQ(segment.endConnector.exit, 1);
        EXPECT_EQ(segment.startConnector.quarterTurnDivisor, 1);
        // The twins point at each other inside the same segment, so code holding one connector can
        // reach the other. Moving or copying a segment would leave these pointers aimed at the old
        // object.
        EXPECT_EQ(segment.endConnector.twin, &segment.startConnector);
        EXPECT_EQ(segment.startConnector.twin, &segment.endConnector);
        EXPECT_TRUE(segment.IsOriented());
        EXPECT_FALSE(segment.IsReversed());
        EXPECT_NEAR(segment.endDirection.Z, 1.0f, 1e-5f);
        EXPECT_EQ(segment.position, piece->GetPosition());
    }
}

// Lane and road widths are the distances to the side nodes; a point without
// a complete pair keeps the previous point's, and 0.5 stands before the
// first pair.
TEST_F(TrackItemTest, WidthsComeFromTheSideNodes)
{
    // Node 002 has a left lane edge at 0.2 and a left road edge at 0.7, each without its right
    // partner. Neither number may turn up in the expected widths.
    WriteModel("TRK_WIDTHS", {Trigger("trigger_start", -0.3f), Trigger("trigger_001", -0.1f, 0.3f, 0.4f),
                              Trigger("trigger_002", 0.1f, 0.2f, 0.0f, 0.7f, 0.0f),
                              Trigger("trigger_end", 0.3f, 0.0f, 0.0f, 0.6f, 0.8f)});
    std::unique_ptr<TrackItem> piece = Make("TRK_WIDTHS");
    ASSERT_EQ(piece->GetSegments().size(), 1u);
    const std::vector<PiecePathPoint>& points = piece->GetSegments().front()->points;
    ASSERT_EQ(points.size(), 4u);
    // Lane and road carry over independently: the last point takes the new road pair 0.6 and 0.8
    // but still has the lane pair 0.3 and 0.4 from two points earlier.
    const struct {
        float laneLeft, laneRight, roadLeft, roadRight;
    } expected[] = {
        {0.5f, 0.5f, 0.5f, 0.5f},  // no side nodes yet
        {0.3f, 0.4f, 0.5f, 0.5f},  // the lane pair
        {0.3f, 0.4f, 0.5f, 0.5f},  // one node of each pair only: both kept
        {0.3f, 0.4f, 0.6f, 0.8f},  // the road pair
    };
    for (size_t i = 0; i < points.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(points[i].leftLaneWidth, expected[i].laneLeft, 1e-5f);
        EXPECT_NEAR(points[i].rightLaneWidth, expected[i].laneRight, 1e-5f);
        EXPECT_NEAR(points[i].leftRoadWidth, expected[i].roadLeft, 1e-5f);
        EXPECT_NEAR(points[i].rightRoadWidth, expected[i].roadRight, 1e-5f);
    }
}

// A "_villagers" clip gives 20 poses of "CAR_ROOT" over the clip, each
// turned half round about up; otherwise the path is segment 0's points.
TEST_F(TrackItemTest, PathPointsComeFromAVillagersClipOrFromTheFirstSegment)
{
    std::vector<bdae::Node> nodes = Straight();
    nodes.push_back(Marker("CAR_ROOT", {0, 0, 0}));
    // The villagers clip stands second in the list, so a piece that simply took the first clip
    // would be going by position, not by name.
    Write("SRD_VILLAGE.bdae", AnimatedScene({scenetest::sceneNode("SRD_VILLAGE_root", {}, nodes)}, "CAR_ROOT",
                                            {"jump_success", "walk_villagers"}));
    WriteModel("TRK_COPY", Straight());

    std::unique_ptr<TrackItem> sampled = Make("SRD_VILLAGE");
    // The animator is kept by the piece even though, as checked further down, it is no longer
    // attached to the node after sampling.
    ASSERT_NE(sampled->GetAnimator(), nullptr);
    const std::vector<TrackItem::PathPoint>& path = sampled->GetPathPoints();
    ASSERT_EQ(path.size(), 20u);
    for (size_t i = 0; i < path.size(); ++i) {
        SCOPED_TRACE(i);
        // The samples are a twentieth of the clip apart and begin at its start, so the last one, i
        // = 19, gives 4 * 19 / 20 = 3.8 and the clip's end at 4 is not sampled.
        EXPECT_NEAR(path[i].position.X, 4.0f * static_cast<float>(i) / 20.0f, 1e-3f);
        const vector3df forward = path[i].rotation.rotateVect(vector3df(0, 0, 1));
        // CAR_ROOT itself is not rotated, so the half turn is all that takes +z to -z here.
        EXPECT_NEAR(forward.Z, -1.0f, 1e-5f);
        EXPECT_NEAR(forward.X, 0.0f, 1e-5f);
    }
    // The sampling leaves no animator on the node.
    EXPECT_TRUE(sampled->GetSceneNode()->getAnimators().empty());

    std::unique_ptr<TrackItem> copied = Make("TRK_COPY");
    ASSERT_EQ(copied->GetPathPoints().size(), 2u);
    const PieceSegment& segment = *copied->GetSegments().front();
    // This model has no clips, so the two points come from its trigger chain; positions and
    // rotations are compared with those of segment 0 without a tolerance.
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(copied->GetPathPoints()[i].position, segment.points[i].position);
        EXPECT_EQ(copied->GetPathPoints()[i].rotation, segment.points[i].rotation);
    }
}

// The node's lift by element type and start flag; a start/finish piece
// loops "idle", passes 0.5 to its timeline and joins the animated map
// objects.
TEST_F(TrackItemTest, LiftsAndTheStartFinishPieceIdle)
{
    std::vector<bdae::Node> nodes = Straight();
    nodes.push_back(Marker("flag", {0, 0, 0}));
    // Both clips cover the same time, so the check of the running clip's name is what shows that
    // idle was chosen over active.
    Write("TRK_LIFT.bdae",
          AnimatedScene({scenetest::sceneNode("TRK_LIFT_root", {}, nodes)}, "flag", {"idle", "active"}));
    WriteModel("RD_PAVED", Straight());
    // The start flag outweighs the element type: 0.5 and 0.45 both become 0.55. A crowd record
    // needs the flag and an animated model together, so the second and third rows each pass or
    // fail on one condition.
    const struct {
        const char* name;
        uint32_t flags;
        float lift;
        bool crowd;
    } cases[] = {
        {"TRK_LIFT", 0, 0.5f, false},
        {"RD_PAVED", 0, 0.45f, false},
        {"TRK_LIFT", TycoonObject::kFlagStart, 0.55f, true},
        {"RD_PAVED", TycoonObject::kFlagStart, 0.55f, false},  // no animation: no crowd record
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.flags));
        Data()->GetCrowdList().clear();
        std::unique_ptr<TrackItem> piece = Make(c.name, c.flags);
        ISceneNode* node = piece->GetSceneNode();
        ASSERT_NE(node, nullptr);
        EXPECT_NEAR(node->getPosition().Y, c.lift, 1e-5f);
        // Tiles are 300 units wide, so x is 2 * 300 and z is 3 * 300. The lift is added to y in
        // world units, not in tiles.
        EXPECT_EQ(node->getPosition().X, 600.0f);
        EXPECT_EQ(node->getPosition().Z, 900.0f);
        EXPECT_TRUE(piece->HasAllFlags(TycoonObject::kFlagLoaded));
        EXPECT_EQ(piece->GetSegments().size(), 1u);
        ASSERT_EQ(Data()->GetCrowdList().size(), c.crowd ? 1u : 0u);
        if (!c.crowd) {
            continue;
        }
        // The record refers to the piece's own node and animator and makes no second set, so it
        // must not outlive the piece.
        const DataManager::CrowdRecord& record = Data()->GetCrowdList().front();
        EXPECT_EQ(record.position, piece->GetWorldPosition());
        EXPECT_EQ(record.state, 0);
        ASSERT_NE(record.object, nullptr);
        EXPECT_EQ(record.object->GetRoot(), node);
        EXPECT_EQ(record.object->GetAnimator(), piece->GetAnimator());
        ASSERT_FALSE(node->getAnimators().empty());
        tessel::collada::ITimeline* timeline = Timeline(piece->GetAnimator());
        ASSERT_NE(timeline, nullptr);
        EXPECT_STREQ(timeline->getClipName(timeline->getCurrentClipIndex()), "idle");
        EXPECT_TRUE(timeline->isLooping());
        EXPECT_EQ(timeline->getSpeed(), 0.5f);
        // A piece deleted before its map leaves no record pointing at it.
        piece.reset();
        // The piece takes its record out when it is destroyed. The node and timeline pointers
        // fetched above are dead from here on.
        EXPECT_TRUE(Data()->GetCrowdList().empty());
    }
}

// An "SRD" piece names its quick-time-event clips by their endings, and
// plays "<name>_index" of "<name>_anim.bdae" once under its node; without
// that file it has no piece animation.
TEST_F(TrackItemTest, StuntPiecesFindTheirClipsAndTheirPieceAnimation)
{
    // The underscore belongs to the ending: plain "success" in the third case is not accepted. In
    // the second, "b_success_reversed" must not be taken for the success clip either, although it
    // contains that word.
    const struct {
        const char* name;
        std::vector<std::string> clips;
        const char* success;
        const char* successReversed;
        const char* failure;
        const char* failureReversed;
    } cases[] = {
        {"SRD_CLIPS_A",
         {"a_success", "a_success_reversed", "a_failure", "a_failure_reversed"},
         "a_success",
         "a_success_reversed",
         "a_failure",
         "a_failure_reversed"},
        {"SRD_CLIPS_B",
         {"b_failure_reversed", "idle", "b_success_reversed"},
         "",
         "b_success_reversed",
         "",
         "b_failure_reversed"},
        {"SRD_CLIPS_C", {"success", "c_failure"}, "", "", "c_failure", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The clips need an animated node to exist at all, so trigger_start serves as the moving
        // one; the test looks at clip names and not at its motion.
        Write(std::string(c.name) + ".bdae",
              AnimatedScene({scenetest::sceneNode("root", {}, Straight())}, "trigger_start", c.clips));
        std::unique_ptr<TrackItem> piece = Make(c.name);
        EXPECT_EQ(piece->GetSuccessClip(), c.success);
        EXPECT_EQ(piece->GetSuccessReversedClip(), c.successReversed);
        EXPECT_EQ(piece->GetFailureClip(), c.failure);
        EXPECT_EQ(piece->GetFailureReversedClip(), c.failureReversed);
        EXPECT_EQ(piece->GetPieceAnimationNode(), nullptr);
        EXPECT_EQ(piece->GetPieceAnimator(), nullptr);
    }

    Write("SRD_JUMP.bdae", AnimatedScene({scenetest::sceneNode("root", {}, Straight())}, "trigger_start", {}));
    // The wanted clip comes second, so playing the first one in the file would fail the name check
    // below. The model file written above has no clips, so this animation can come only from the
    // separate file.
    Write("SRD_JUMP_anim.bdae",
          AnimatedScene({scenetest::sceneNode("ramp")}, "ramp", {"SRD_JUMP_other", "SRD_JUMP_index"}));
    std::unique_ptr<TrackItem> piece = Make("SRD_JUMP");
    ISceneNode* animation = piece->GetPieceAnimationNode();
    ASSERT_NE(animation, nullptr);
    // As a child of the piece's node, the animation follows the piece when that is moved or
    // turned.
    EXPECT_EQ(animation->getParent(), piece->GetSceneNode());
    ASSERT_NE(piece->GetPieceAnimator(), nullptr);
    ASSERT_FALSE(animation->getAnimators().empty());
    EXPECT_EQ(animation->getAnimators().front().get(), piece->GetPieceAnimator());
    tessel::collada::ITimeline* timeline = Timeline(piece->GetPieceAnimator());
    ASSERT_NE(timeline, nullptr);
    EXPECT_STREQ(timeline->getClipName(timeline->getCurrentClipIndex()), "SRD_JUMP_index");
    EXPECT_FALSE(timeline->isLooping());
}

// A fresh piece shows the fifth decoration; the next ones run 5, 1, 2, ...
TEST_F(TrackItemTest, DecorationsCycleFromTheFifth)
{
    std::vector<bdae::Node> nodes = Straight();
    for (int i = 1; i <= 5; ++i) {
        // The number is part of the node name, deco_001 to deco_005, and matches the variant
        // number that the piece reports.
        nodes.push_back(Marker("deco_00" + std::to_string(i), {0, 0, 0}, {Marker("tree" + std::to_string(i), {})}));
    }
    WriteModel("TRK_DECO", nodes);
    WriteModel("TRK_BARE", Straight());

    std::unique_ptr<TrackItem> piece = Make("TRK_DECO");
    EXPECT_TRUE(piece->HasDecorationNodes());
    // The piece shows number 5 at first without recording it as a choice. That is why the first
    // NextDecoration gives 5 again and the next one wraps round to 1.
    EXPECT_EQ(piece->GetDecorationVariant(), -1) << "shown, not chosen";
    // Looks at all five nodes and not just the expected one, so a decoration left visible from the
    // step before is caught. It answers 0 when none is visible.
    const auto shown = [&piece]() {
        int32_t found = 0;
        for (int i = 1; i <= 5; ++i) {
            if (Shown(*piece, "deco_00" + std::to_string(i))) {
                EXPECT_EQ(found, 0) << "one decoration at a time";
                found = i;
            }
        }
        return found;
    };
    EXPECT_EQ(shown(), 5);
    for (const int32_t expected : {5, 1, 2, 3, 4, 5, 1}) {
        piece->NextDecoration();
        EXPECT_EQ(shown(), expected);
        EXPECT_EQ(piece->GetDecorationVariant(), expected);
    }

    // Chosen from the position's first two components when not fixed.
    const struct {
        // The first and third rows share a position: unfixed it gives variant 4, fixed it gives 5.
        // The origin gives 1, so the choice does not start at 0, which is kept for pieces without
        // decorations.
        vector3df position;
        bool fixed;
        int32_t variant;
    } choices[] = {{{3, 0, 9}, false, 4}, {{-7.5f, 1, 0}, false, 4}, {{3, 0, 9}, true, 5}, {{0, 0, 0}, false, 1}};
    for (const auto& c : choices) {
        std::unique_ptr<TrackItem> placed = Make("TRK_DECO", 0, c.position);
        placed->ChooseDecoration(c.fixed, false);
        EXPECT_EQ(placed->GetDecorationVariant(), c.variant) << c.position.X << " " << c.fixed;
        EXPECT_TRUE(Shown(*placed, "deco_00" + std::to_string(c.variant)));
    }

    std::unique_ptr<TrackItem> bare = Make("TRK_BARE");
    EXPECT_FALSE(bare->HasDecorationNodes());
    // On a model without decoration nodes the second argument decides the outcome: with true the
    // variant stays at -1, with false it becomes 0.
    bare->ChooseDecoration(false, true);
    EXPECT_EQ(bare->GetDecorationVariant(), -1);
    bare->ChooseDecoration(false, false);
    EXPECT_EQ(bare->GetDecorationVariant(), 0);
}

TEST_F(TrackItemTest, NearestConnectorsAndLinkedPieces)
{
    // Without a scene manager these pieces load no model and start with no segments, so the test
    // has full control over their connectors.
    TrackItem piece(vector3df(1, 0, 0), "TRK_A", nullptr, 0);
    TrackItem ahead(vector3df(2, 0, 0), "TRK_A", nullptr, 0);
    TrackItem behind(vector3df(0, 0, 0), "TRK_A", nullptr, 0);
    // The end comes first and the start second: the end connector's world x below is 300 + 0.5 *
    // 300 = 450, and the start's is 150.
    PieceSegment* segment = piece.AddSegment({0.5f, 0, 0}, {-0.5f, 0, 0});
    const struct {
        int32_t segment;
        vector3df world;
        const PieceConnector* nearest;
    } cases[] = {
        {0, {300, 0, 0}, &segment->endConnector},  // a tie
        {0, {299, 0, 0}, &segment->startConnector},
        {0, {301, 0, 500}, &segment->endConnector},
        {1, {300, 0, 0}, nullptr},
        {-1, {300, 0, 0}, nullptr},
    };
    // At x = 300 both connectors are 150 away and the end wins. At 299 the start is nearer, 149
    // against 151. A segment index outside the piece's range, 1 or -1 here, gives null.
    for (const auto& c : cases) {
        EXPECT_EQ(piece.GetNearestConnector(c.segment, c.world), c.nearest) << c.segment << " " << c.world.X;
    }
    EXPECT_EQ(segment->endConnector.GetWorldPosition(), vector3df(450, 0, 0));

    TrackItem* atEnd = nullptr;
    TrackItem* atStart = nullptr;
    EXPECT_FALSE(piece.GetLinkedPieces(0, atEnd, atStart));
    PieceSegment* next = ahead.AddSegment({0.5f, 0, 0}, {-0.5f, 0, 0});
    // The link is set from this side only; the neighbour's connector does not point back. That is
    // enough, since the piece finds its neighbour through the owner of the connector it links to.
    segment->endConnector.link = &next->startConnector;
    // The answer is true only when both ends are linked, but a neighbour that was found is still
    // stored. A caller that needs just one side has to look at the pointers, not at the result.
    EXPECT_FALSE(piece.GetLinkedPieces(0, atEnd, atStart));
    EXPECT_EQ(atEnd, &ahead);
    EXPECT_EQ(atStart, nullptr);
    PieceSegment* previous = behind.AddSegment({0.5f, 0, 0}, {-0.5f, 0, 0});
    segment->startConnector.link = &previous->endConnector;
    EXPECT_TRUE(piece.GetLinkedPieces(0, atEnd, atStart));
    EXPECT_EQ(atStart, &behind);
    EXPECT_FALSE(piece.GetLinkedPieces(1, atEnd, atStart));

    // Next and previous follow the orientation.
    EXPECT_EQ(piece.getNextPiece(0), nullptr) << "not oriented";
    // With the exit on the end connector, the next piece is the one linked at the end and the
    // previous piece the one linked at the start.
    segment->endConnector.exit = 1;
    EXPECT_EQ(piece.getNextPiece(0), &ahead);
    EXPECT_EQ(piece.getPreviousPiece(0), &behind);
    // This sets the exit mark on the twin of the given connector, the start. Both connectors are
    // now exits, and two marks leave the segment as undirected as none.
    segment->MarkTwinExit(&segment->endConnector);
    EXPECT_FALSE(segment->IsOriented());
    EXPECT_EQ(segment->GetExitConnector(), nullptr);
    EXPECT_EQ(piece.getNextPiece(0), nullptr);
    // With the start as the sole exit the segment runs backwards, so next and previous change
    // places although the links are untouched.
    segment->endConnector.exit = 0;
    EXPECT_TRUE(segment->IsReversed());
    EXPECT_TRUE(piece.IsReversed());
    EXPECT_EQ(piece.getNextPiece(0), &behind);
    EXPECT_EQ(segment->GetConnector(0), &segment->endConnector);
    EXPECT_EQ(segment->GetConnector(1), &segment->startConnector);
    EXPECT_EQ(segment->GetConnector(2), nullptr);
    // The question is whether the connector is part of this segment. The neighbour's connector is
    // linked to it and still does not count.
    EXPECT_TRUE(segment->HasConnector(&segment->startConnector));
    EXPECT_FALSE(segment->HasConnector(&next->startConnector));
}

TEST_F(TrackItemTest, ConnectorsAndSegmentsTurnAndMoveWithThePiece)
{
    WriteModel("TRK_TURN", Straight());
    std::unique_ptr<TrackItem> piece = Make("TRK_TURN");
    // The piece already has the segment from its model, and this adds a second one from the -z
    // side to the +x side. The pointer stays good because the piece holds its segments through
    // unique_ptr.
    PieceSegment* segment = piece->AddSegment({1, 0, 0}, {0, 0, -1});
    ASSERT_EQ(segment->endConnector.direction, 2);
    // A quarter turn takes +x to +z, then to -x, -z and back to +x, while the direction goes 2, 3,
    // 0, 1, 2. Position and direction have to change together, or the connector would face into
    // the piece.
    const struct {
        vector3df end;
        uint8_t direction;
    } turns[] = {{{0, 0, 1}, 3}, {{-1, 0, 0}, 0}, {{0, 0, -1}, 1}, {{1, 0, 0}, 2}};
    for (const auto& t : turns) {
        piece->Rotate();
        EXPECT_EQ(segment->endConnector.position, t.end);
        EXPECT_EQ(segment->endConnector.direction, t.direction);
        EXPECT_EQ(segment->rotation, piece->GetSceneNode()->getRotation());
    }
    piece->SetPosition(vector3df(5, 0, -2));
    // The loop covers the model's segment as well as the added one, so a move that updated just
    // one of them would fail.
    for (const std::unique_ptr<PieceSegment>& s : piece->GetSegments()) {
        EXPECT_EQ(s->position, vector3df(5, 0, -2));
    }
}

TEST_F(TrackItemTest, DirectionsAndNamePredicates)
{
    // A vector counts as an axis only within a tiny slack: 0.9999995 passes as +x, while 0.99999
    // does not. Anything else falls back to 0, which is also the index of -x, so callers cannot
    // tell a failed match from a true -x.
    const struct {
        vector3df v;
        uint8_t index;
    } directions[] = {
        {{-1, 0, 0}, 0},       {{0, 0, -1}, 1},        {{1, 0, 0}, 2}, {{0, 0, 1}, 3}, {{0.9999995f, 0, 0.0000005f}, 2},
        {{0.99999f, 0, 0}, 0},  // outside the slack
        {{0.7f, 0, 0.7f}, 0},  {{0, 0.26f, 0.96f}, 0},
    };
    for (const auto& d : directions) {
        EXPECT_EQ(PieceConnector::DirectionIndexFromVector(d.v), d.index) << d.v.X << " " << d.v.Z;
        // The way back from index to vector must give the same index again, so a connector can
        // store the index alone.
        PieceConnector c;
        c.direction = d.index;
        EXPECT_EQ(PieceConnector::DirectionIndexFromVector(c.GetDirectionVector()), d.index);
    }

    const struct {
        const char* name;
        bool split, fourWay, dirt;
    } names[] = {
        {"RD_SPLIT_LEFT", true, false, false},
        {"RD_SPLIT_4WAY_TURN", true, true, false},
        {"RD_DIRT", false, false, true},
        {"TRK_A", false, false, false},
    };
    for (const auto& n : names) {
        // No scene manager is needed here, since these answers do not depend on a loaded model. A
        // four-way split counts as a split too, so code that treats them differently has to ask
        // for the four-way case first.
        const TrackItem piece(vector3df(), n.name, nullptr, 0);
        EXPECT_EQ(piece.IsSplit(), n.split) << n.name;
        EXPECT_EQ(piece.IsFourWaySplit(), n.fourWay) << n.name;
        EXPECT_EQ(piece.IsDirtRoad(), n.dirt) << n.name;
    }
    // A default-made piece has no segments and zero lifts, so it can be queried before it is given
    // a template.
    const TrackItem empty;
    EXPECT_TRUE(empty.GetSegments().empty());
    EXPECT_EQ(empty.GetLowLift(), vector3df());
    EXPECT_EQ(empty.GetNormalLift(), vector3df());
}

// The race path over the pieces the model kit makes (the first sample track
// map) meets the invariants it meets over mktrack's layouts.
class TrackItemKitTest : public modelscenefixture::ModelSceneTest {
protected:
    void SetUp() override
    {
        ModelSceneTest::SetUp();
        // A fatal failure inside a helper ends just that helper. The wrapper passes it on, so the
        // set-up stops here instead of loading a map without its data.
        ASSERT_NO_FATAL_FAILURE(LoadSampleData());
        TycoonMapManager* maps = TycoonMapManager::GetInstance();
        maps->LoadMapStart("map_track_1");
        // The map loads in steps until LoadMapStep answers true. The cap of 1000 keeps a load that
        // never finishes from hanging the test, and the check below then reports it as still
        // pending.
        for (int steps = 0; !maps->LoadMapStep() && steps < 1000; ++steps) {}
        ASSERT_FALSE(maps->IsMapLoadPending());
    }
};

TEST_F(TrackItemKitTest, TheRacePathOverKitPiecesMeetsTheInvariants)
{
    ASSERT_FALSE(Data()->tracks.empty());
    for (const std::unique_ptr<TrackItem>& piece : Data()->tracks) {
        SCOPED_TRACE(piece->GetTemplateName());
        EXPECT_FALSE(piece->GetSegments().empty());
        EXPECT_FALSE(piece->GetPathPoints().empty());
    }
    // The paths are built from the placed pieces, so this has to follow the completed map load and
    // the check that the pieces have their segments.
    Data()->BuildRacePaths();
    ASSERT_FALSE(Data()->GetRacePaths().empty());
    for (const auto& [id, path] : Data()->GetRacePaths()) {
        SCOPED_TRACE(id);
        // A path needs two waypoints to have a direction at all, and the loop below relies on
        // neighbouring data being there.
        ASSERT_GE(path->GetCount(), 2);
        ExpectRacePathInvariants(*path);
        for (int32_t i = 0; i < path->GetCount(); ++i) {
            // A vector of length 1 pointing from edge B to edge A. Unless it is normalized, the
            // dot product below would be scaled by the road's width.
            vector3df across = path->GetEdgeA(i) - path->GetEdgeB(i);
            across.normalize();
            // The driving line stays between the road's edges.
            const float offset = (path->GetWaypoint(i) - path->GetCentre(i)).dotProduct(across);
            // The centre need not lie midway between the edges, so the larger of the two distances
            // is the bound. A 0.4-tile half-width is 120 units, and with 1 unit of slack for
            // rounding an offset up to 121 passes.
            const float halfWidth = std::max(path->GetEdgeA(i).getDistanceFrom(path->GetCentre(i)),
                                             path->GetEdgeB(i).getDistanceFrom(path->GetCentre(i)));
            ASSERT_LE(std::fabs(offset), halfWidth + 1.0f) << i;
        }
    }
}

}  // namespace trackitemtest
