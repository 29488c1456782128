// The builder's debug drawings on the null driver: which drawings the
// "TY_dbg_" switches pick (told apart by their trace lines), the text
// panel's lines, and the colours of footprints and lane ends.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "CarTestOptions.h"
#include "Game/States/GS_TownTycoon.h"
#include "Game/States/GS_TycoonMode.h"
#include "Game/States/TouchTracker.h"
#include "Game/Town/LanePath.h"
#include "Game/Town/TrackItem.h"
#include "Game/Town/TycoonObject.h"
#include "StripPathFixture.h"
#include "TycoonBuilderFixture.h"
#include "ZKLegacy/Commons.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/E_PIXEL_FORMAT.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SColor.h"

namespace tycoondebugdrawtest {

using tessel::core::vector3df;
using tessel::video::SColor;

// Catches the debug drawings' trace lines, without their common prefix.
class DrawingCatcher {
public:
    DrawingCatcher() { ZKLegacy::Api::SetTraceSink(&Catch, this); }
    ~DrawingCatcher() { ZKLegacy::Api::SetTraceSink(nullptr, nullptr); }
    DrawingCatcher(const DrawingCatcher&) = delete;
    DrawingCatcher& operator=(const DrawingCatcher&) = delete;

    std::vector<std::string> lines;

private:
    static void Catch(const char* line, void* user)
    {
        static const std::string kPrefix = "TycoonMode.Debug ";
        std::string text = line;
        if (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        if (text.rfind(kPrefix, 0) == 0) {
            static_cast<DrawingCatcher*>(user)->lines.push_back(text.substr(kPrefix.size()));
        }
    }
};

class DebugTown : public GS_TownTycoon {
public:
    using GS_TycoonMode::m_BlurTexture;
    using GS_TycoonMode::m_Driver;
    using GS_TycoonMode::m_Expansions;
    using GS_TycoonMode::m_ScreenWidth;
    using GS_TycoonMode::m_SelectedObject;
    using GS_TycoonMode::m_TrackLoopPath;
};

const char* const kSwitches[] = {"TY_TSFX_Enable",     "TY_TSFX_Debug",       "TY_dbg_track",
                                 "TY_dbg_expansions",  "TY_dbg_text",         "TY_dbg_grid",
                                 "TY_dbg_splineline",  "TY_dbg_splinenodes",  "TY_dbg_splineinfo1",
                                 "TY_dbg_splineinfo2", "TY_dbg_splinedensity"};

class TycoonDebugDrawTest : public tycoonbuilderfixture::DriverTownTest<DebugTown> {
protected:
    void SetUp() override
    {
        DriverTownTest::SetUp();
        SetSwitches({});
        cartestoptions::SetInt("TY_dbg_splinestep", 4);
        MakeTown();
    }
    void TearDown() override
    {
        if (town) {
            town->m_SelectedObject = nullptr;
        }
        SetSwitches({});
        DriverTownTest::TearDown();
    }
    // Exactly the switches named on.
    static void SetSwitches(const std::vector<std::string>& on)
    {
        for (const char* name : kSwitches) {
            bool value = false;
            for (const std::string& wanted : on) {
                value = value || wanted == name;
            }
            cartestoptions::SetBool(name, value);
        }
    }
};

// A lane end of a piece in the state a row names.
struct LaneState {
    const char* name;
    uint8_t direction;
    bool linked;
    uint8_t status;
    SColor colour;
};

// The drawings each set of switches makes over a circuit path of n nodes,
// with k samples between two nodes: the track wins over the expansions,
// and of the three sample drawings only the first switched on is made.
TEST_F(TycoonDebugDrawTest, TheSwitchesPickTheirDrawings)
{
    town->m_TrackLoopPath = strippathfixture::StraightPath(900.0f);
    const int n = town->m_TrackLoopPath.GetNodeCount();
    ASSERT_GE(n, 2);
    const std::string nodes = std::to_string(n);
    const std::string samples = std::to_string((n - 1) * 4 + n);
    // Three records: the base area and two more, each path empty until the
    // expansions' drawing rebuilds it from the (empty) road graph.
    town->m_Expansions.resize(3);
    struct Row {
        const char* name;
        std::vector<std::string> on;
        std::vector<std::string> drawn;
    };
    const std::vector<Row> rows = {
        {"track and expansions: only the track",
         {"TY_dbg_track", "TY_dbg_expansions", "TY_dbg_splineline"},
         {"track", "pathsegments " + nodes, "pathcurve " + samples}},
        {"the expansions alone: every record",
         {"TY_dbg_expansions", "TY_dbg_splineline"},
         {"expansions", "pathsegments 0", "pathcurve 0", "pathsegments 0", "pathcurve 0", "pathsegments 0",
          "pathcurve 0"}},
        {"the nodes", {"TY_dbg_track", "TY_dbg_splinenodes"}, {"track", "pathframes " + nodes, "pathnumbers " + nodes}},
        {"info 1 and the density: only the info",
         {"TY_dbg_track", "TY_dbg_splineinfo1", "TY_dbg_splinedensity"},
         {"track", "pathinfo1 " + samples}},
        {"info 2 and the density: only info 2",
         {"TY_dbg_track", "TY_dbg_splineinfo2", "TY_dbg_splinedensity"},
         {"track", "pathinfo2 " + samples}},
        {"the density alone", {"TY_dbg_track", "TY_dbg_splinedensity"}, {"track", "pathdensity " + samples}},
        {"the text", {"TY_dbg_text"}, {"text"}},
        {"nothing", {}, {}},
    };
    cartestoptions::SetFloat("TY_TSFX_Radius", 0.0f);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetSwitches(row.on);
        DrawingCatcher drawn;
        town->Render();
        EXPECT_EQ(drawn.lines, row.drawn);
    }
}

// The tilt-shift debug pass: the blur at a radius above 0, else the blur
// texture's levels when there is one, else the plain scene.
TEST_F(TycoonDebugDrawTest, TheTiltShiftDebugPicksItsView)
{
    tessel::video::STextureDesc desc;
    desc.pixelFormat = tessel::video::EPF_R8G8B8A8;
    desc.width = 4;
    desc.height = 4;
    desc.listed = 1;
    const boost::intrusive_ptr<tessel::video::ITexture> blur =
        m_driver->getTextureManager()->addTexture("blur_debug.png", desc);
    ASSERT_TRUE(blur);
    struct Row {
        float radius;
        bool texture;
        const char* drawn;
    };
    const Row rows[] = {
        {2.0f, true, "tiltshift blur 2.00"}, {2.0f, false, "tiltshift blur 2.00"}, {0.0f, true, "tiltshift levels"},
        {-1.0f, true, "tiltshift levels"},   {0.0f, false, "tiltshift plain"},
    };
    SetSwitches({"TY_TSFX_Debug"});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.drawn);
        cartestoptions::SetFloat("TY_TSFX_Radius", row.radius);
        town->m_BlurTexture = row.texture ? blur : nullptr;
        DrawingCatcher drawn;
        town->Render();
        EXPECT_EQ(drawn.lines, std::vector<std::string>{row.drawn});
    }
    town->m_BlurTexture = nullptr;
    cartestoptions::SetFloat("TY_TSFX_Radius", 0.0f);
}

// The samples follow "TY_dbg_splinestep": the nodes alone at 0 or below,
// none on a path too short to have a curve.
TEST_F(TycoonDebugDrawTest, TheCurveTakesItsSamplesBetweenTheNodes)
{
    const TrackPath path = strippathfixture::StraightPath(900.0f);
    const int n = path.GetNodeCount();
    struct Row {
        int step;
        const TrackPath* path;
        int samples;
    };
    const TrackPath single = [] {
        TrackPath one;
        auto piece = strippathfixture::PieceAlongZ(0.0f, {0.0f});
        one.AppendPiece(*piece);
        return one;
    }();
    ASSERT_EQ(single.GetNodeCount(), 1);
    const Row rows[] = {
        {0, &path, n},   {-3, &path, n},  {1, &path, 2 * n - 1}, {10, &path, 11 * n - 10},
        {4, &single, 0}, {4, nullptr, 0},
    };
    const TrackPath empty;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.step);
        cartestoptions::SetInt("TY_dbg_splinestep", row.step);
        DrawingCatcher drawn;
        town->DrawPathCurve(row.path != nullptr ? *row.path : empty);
        EXPECT_EQ(drawn.lines, std::vector<std::string>{"pathcurve " + std::to_string(row.samples)});
    }
}

// The grid drawing gives every piece of the circuit its footprint.
TEST_F(TycoonDebugDrawTest, TheGridDrawsEveryPiecesFootprint)
{
    std::unique_ptr<TrackItem> first = strippathfixture::PieceAlongZ(0.0f, {-0.5f, 0.5f});
    std::unique_ptr<TrackItem> second = strippathfixture::PieceAlongZ(1.0f, {-0.5f, 0.5f});
    SetSwitches({"TY_dbg_grid"});
    DrawingCatcher drawn;
    town->DrawCircuitDebug({first.get(), second.get()}, TrackPath());
    EXPECT_EQ(drawn.lines, (std::vector<std::string>{"grid 2", "footprint " + std::to_string(first->GetId()),
                                                     "footprint " + std::to_string(second->GetId())}));
}

// Without a selection the panel holds the three counters after "No
// selection."; with one, the object's table; the touches come first with
// the ground under the first. The last line has no line feed.
TEST_F(TycoonDebugDrawTest, ThePanelTellsTheSelectionAndTheCounters)
{
    town->m_Expansions.resize(4);
    // The base area never counts; complete (8) and beyond do.
    town->m_Expansions[0].State = 9;
    town->m_Expansions[1].State = 8;
    town->m_Expansions[2].State = 7;
    town->m_Expansions[3].State = 9;
    EXPECT_EQ(town->BuildDebugText(), L"No selection.\n#expansions: 4\n#unlocked-exp: 2\n#villagers: 0");

    TycoonObject building("BDG_HOUSE", vector3df(2.0f, 0.0f, -3.0f), 0);
    building.RotateTo(3);
    building.SetGroupId(2);
    tycoonbuilderfixture::AttachBox(building, *MapRoot());
    building.GetSceneNode()->setName("house_node");
    town->m_SelectedObject = &building;
    const std::wstring id = std::to_wstring(building.GetId());
    EXPECT_EQ(town->BuildDebugText(), L"selection:\n| id: " + id +
                                          L"\n| node name: <house_node>\n| element: <BDG_HOUSE>\n| group id: 2\n"
                                          L"| anchor coord: (2.00,-3.00)\n| world coord: (600.00,-900.00)\n"
                                          L"| orientation: NORTH\n#expansions: 4\n#unlocked-exp: 2\n#villagers: 0");
    // The other quarter turns, and an object without a model.
    const std::pair<int, const wchar_t*> turns[] = {{0, L"EAST"}, {1, L"SOUTH"}, {2, L"WEST"}};
    TycoonObject bare("PROP_BARE", vector3df(0.0f, 0.0f, 0.0f), 0);
    town->m_SelectedObject = &bare;
    for (const auto& [turn, name] : turns) {
        bare.RotateTo(turn);
        const std::wstring text = town->BuildDebugText();
        EXPECT_NE(text.find(L"| node name: <>\n"), std::wstring::npos);
        EXPECT_NE(text.find(std::wstring(L"| orientation: ") + name + L"\n#expansions"), std::wstring::npos) << turn;
    }
    town->m_SelectedObject = nullptr;

    TouchTracker& touches = town->GetTouchTracker();
    touches.OnTouch(0.0f, TouchTracker::kBegan, 1, 100, 200);
    touches.Update(0.0f);
    touches.OnTouch(0.1f, TouchTracker::kBegan, 2, 300, 40);
    touches.Update(0.1f);
    ASSERT_EQ(touches.GetTouchCount(), 2);
    const std::wstring text = town->BuildDebugText();
    EXPECT_EQ(text.rfind(L"touch 0: (100,200)\ntouch 1: (300,40)\nground: (", 0), 0u);
    EXPECT_NE(text.find(L")\nNo selection.\n#expansions: 4\n"), std::wstring::npos);
}

// A line longer than the panel takes is cut to 399 characters, its line
// feed kept.
TEST_F(TycoonDebugDrawTest, ALongNameIsCutToTheLineLength)
{
    TycoonObject prop(std::string(1000, 'x'), vector3df(0.0f, 0.0f, 0.0f), 0);
    town->m_SelectedObject = &prop;
    const std::wstring text = town->BuildDebugText();
    town->m_SelectedObject = nullptr;
    const size_t start = text.find(L"| element: <");
    ASSERT_NE(start, std::wstring::npos);
    const size_t end = text.find(L'\n', start);
    EXPECT_EQ(end - start + 1, 399u);
    EXPECT_EQ(text.compare(end + 1, 11, L"| group id:"), 0);
}

// The footprint's colour: orange when the first lane leaves through its
// end b, white for other pieces, a see-through red for other objects.
// A lane end's: green when it is an exit, else blue when linked, else red
// when marked, else black; all see-through.
TEST_F(TycoonDebugDrawTest, TheColoursFollowTheLaneStates)
{
    TycoonObject building("BDG_HOUSE", vector3df(0.0f, 0.0f, 0.0f), 0);
    EXPECT_EQ(GS_TycoonMode::GetFootprintColor(&building), SColor(64, 255, 51, 51));

    TrackItem bare(vector3df(0, 0, 0), "TRK_A", nullptr, 0);
    EXPECT_EQ(GS_TycoonMode::GetFootprintColor(&bare), SColor(255, 255, 255, 255)) << "a piece without lanes";

    std::unique_ptr<TrackItem> piece = strippathfixture::PieceAlongZ(0.0f, {-0.5f, 0.5f});
    std::unique_ptr<TrackItem> other = strippathfixture::PieceAlongZ(1.0f, {-0.5f, 0.5f});
    PieceSegment& lane = *piece->GetSegments().front();
    const LaneState rows[] = {
        {"plain", 0, false, 0, SColor(64, 0, 0, 0)},
        {"marked open start", 0, false, PieceConnector::kStatusOpenStart, SColor(64, 180, 0, 0)},
        {"marked side path start", 0, false, PieceConnector::kStatusSidePathStart, SColor(64, 180, 0, 0)},
        {"linked", 0, true, 0, SColor(64, 0, 0, 180)},
        {"linked and marked", 0, true, PieceConnector::kStatusAgainstOrientation, SColor(64, 0, 0, 180)},
        {"exit", 1, false, 0, SColor(64, 0, 180, 0)},
        {"exit, linked and marked", 1, true, PieceConnector::kStatusOpenStart, SColor(64, 0, 180, 0)},
    };
    for (const LaneState& row : rows) {
        SCOPED_TRACE(row.name);
        for (PieceConnector* end : {&lane.endConnector, &lane.startConnector}) {
            end->exit = row.direction;
            end->link = row.linked ? &other->GetSegments().front()->endConnector : nullptr;
            end->status = row.status;
            EXPECT_EQ(GS_TycoonMode::GetLaneEndColor(*end), row.colour);
        }
        lane.endConnector.exit = 0;
        const SColor footprint = row.direction == 1 ? SColor(255, 255, 161, 0) : SColor(255, 255, 255, 255);
        EXPECT_EQ(GS_TycoonMode::GetFootprintColor(piece.get()), footprint) << "end b of the first lane";
        lane.endConnector.exit = 1;
        lane.startConnector.exit = 0;
        EXPECT_EQ(GS_TycoonMode::GetFootprintColor(piece.get()), SColor(255, 255, 255, 255)) << "leaving through a";
    }
}

}  // namespace tycoondebugdrawtest
