// The builder's guide strips on the null driver: the rows along a path
// (their count, 16-bit cap and geometry), the expansion guides (fading or
// full, rebuilt only when that changes) and the circuit guide's flash with
// the engine clock moved by the test. The shaders' parameters are read back
// on GL (gl/TycoonStripsWindowTest.cpp).
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Core/GameClock.h"
#include "Game/States/GS_TownTycoon.h"
#include "Game/States/GS_TycoonMode.h"
#include "Game/Town/TycoonMapManager.h"
#include "ModelSceneFixture.h"
#include "StripPathFixture.h"
#include "TownCameraTestOptions.h"
#include "tessel/os/Timer.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/video/SColor.h"

namespace tycoonguidestest {

using strippathfixture::SetGuideOptions;
using strippathfixture::StraightPath;
using tessel::core::vector3df;
using tessel::video::SColor;

// The engine clock, in microseconds, moved only by the test.
uint64_t sMicroseconds = 1000000;
uint64_t HeldClock()
{
    return sMicroseconds;
}

class GuideTown : public GS_TownTycoon {
public:
    using GS_TycoonMode::m_Driver;
    using GS_TycoonMode::m_Expansions;
    using GS_TycoonMode::m_TrackGuideIndices;
    using GS_TycoonMode::m_TrackGuideNode;
    using GS_TycoonMode::m_TrackGuideOpacity;
    using GS_TycoonMode::m_TrackGuideTime;
    using GS_TycoonMode::m_TrackGuideVertices;
    using GS_TycoonMode::m_TrackLoopPath;
};

class TycoonGuidesTest : public modelscenefixture::ModelSceneTest {
protected:
    void SetUp() override
    {
        ModelSceneTest::SetUp();
        sMicroseconds = 1000000;
        tessel::os::Timer::setTimeSource(&HeldClock);
        GameClock::Reset();
        towncameratestoptions::SetTownCameraOptions();
        SetGuideOptions(10, 4);
        town = std::make_unique<GuideTown>();
        town->m_Driver = m_driver.get();
    }
    void TearDown() override
    {
        town.reset();
        tessel::os::Timer::setTimeSource(nullptr);
        GameClock::Reset();
        ModelSceneTest::TearDown();
    }
    static void AdvanceSeconds(double seconds) { sMicroseconds += static_cast<uint64_t>(seconds * 1e6); }
    // Record 1 along a straight path of `length`.
    ExpansionRecord& ExpansionAlong(float length)
    {
        town->m_Expansions.resize(2);
        town->m_Expansions[1].Path = StraightPath(length);
        return town->m_Expansions[1];
    }
    static tessel::scene::ISceneNode* MapRoot() { return TycoonMapManager::GetInstance()->GetMapRootNode(); }

    std::unique_ptr<GuideTown> town;
};

bool Finite(const GuideVertex& vertex)
{
    return std::isfinite(vertex.Pos.X) && std::isfinite(vertex.Pos.Y) && std::isfinite(vertex.Pos.Z) &&
           std::isfinite(vertex.TCoords.X) && std::isfinite(vertex.TCoords.Y);
}

// The row count n is truncate(striplen x L / 1000), at least one texture
// repeat, raised to a whole number of repeats, and capped so that the
// 2 (n + 1) vertices fit 16-bit indices. Every row is finite, the indices
// run through the vertices in order and the texture runs backwards along
// the path, one repeat every uvlen rows.
TEST_F(TycoonGuidesTest, TheRowsFollowTheLengthTheOptionsAndTheIndexCap)
{
    struct Row {
        const char* name;
        float length;
        int32_t striplen;
        int32_t uvlen;
        int32_t steps;
    };
    const Row rows[] = {
        {"2500 at 10 a 1000, 4 a repeat: 25 raised to 28", 2500.0f, 10, 4, 28},
        {"a whole number of repeats stays", 2400.0f, 10, 4, 24},
        {"shorter than 1000 / striplen: one repeat", 50.0f, 10, 4, 4},
        {"uvlen 0 counts as 1", 2500.0f, 10, 0, 25},
        {"a negative uvlen counts as 1", 2500.0f, 10, -3, 25},
        {"a negative striplen: one repeat", 2500.0f, -10, 4, 4},
        {"past the cap: the largest whole number of repeats", 3000.0f, 100000, 4, 32764},
        {"past the cap with repeats of 1", 3000.0f, 100000, 1, 32766},
        {"a repeat longer than the cap", 3000.0f, 10, 40000, 32766},
        {"the largest striplen", 3000.0f, INT32_MAX, 5, 32765},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetGuideOptions(row.striplen, row.uvlen);
        const TrackPath path = StraightPath(row.length);
        // 25 rows exactly: rounding below 2500 would truncate to 24, already
        // a whole number of repeats.
        if (row.length == 2500.0f) {
            ASSERT_GE(path.GetLength(), row.length);
        }
        ASSERT_NEAR(path.GetLength(), row.length, 0.05f);
        std::vector<GuideVertex> vertices(3);
        std::vector<uint16_t> indices(3);
        GS_TycoonMode::FillGuideStrip(path, SColor(255, 1, 2, 3), 1.0f, 1.0f, vertices, indices);
        const size_t count = 2 * (static_cast<size_t>(row.steps) + 1);
        ASSERT_EQ(vertices.size(), count);
        ASSERT_EQ(indices.size(), count);
        EXPECT_LE(count, 65535u);
        const float repeat = static_cast<float>(row.uvlen < 1 ? 1 : row.uvlen);
        for (size_t i = 0; i < count; ++i) {
            ASSERT_EQ(indices[i], i);
            ASSERT_TRUE(Finite(vertices[i])) << i;
            const float k = static_cast<float>(i / 2);
            ASSERT_FLOAT_EQ(vertices[i].TCoords.Y, -k / repeat) << i;
            ASSERT_EQ(vertices[i].TCoords.X, static_cast<float>(i % 2)) << i;
        }
        // The last row lies at the path's end.
        EXPECT_NEAR(vertices[count - 1].Pos.Z, -150.0f + path.GetLength(), 0.1f);
    }
}

// Each row is the path's point lifted by the offset, its left vertex half
// the width (in cells of 300) to the path's side and its right one the
// other way; the colour is the one given and the alpha runs from the start
// alpha to the end alpha, clamped to 0..1 and truncated to a byte.
TEST_F(TycoonGuidesTest, ARowSpansTheWidthAtTheOffsetWithTheAlphaAlongThePath)
{
    struct Row {
        const char* name;
        float startAlpha;
        float endAlpha;
        uint32_t alphaAt[3];  // rows 0, 14 and 28
    };
    const Row rows[] = {
        {"rising", 0.2f, 1.0f, {51, 153, 255}},
        {"clamped at both ends", -1.0f, 2.0f, {0, 127, 255}},
        {"falling", 1.0f, 0.0f, {255, 127, 0}},
    };
    const TrackPath path = StraightPath(2500.0f);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<GuideVertex> vertices;
        std::vector<uint16_t> indices;
        GS_TycoonMode::FillGuideStrip(path, SColor(255, 10, 20, 30), row.startAlpha, row.endAlpha, vertices, indices);
        ASSERT_EQ(vertices.size(), 58u);
        const int32_t probes[] = {0, 14, 28};
        for (int32_t p = 0; p < 3; ++p) {
            const int32_t k = probes[p];
            const float z = -150.0f + 2500.0f * static_cast<float>(k) / 28.0f;
            const GuideVertex& left = vertices[static_cast<size_t>(2 * k)];
            const GuideVertex& right = vertices[static_cast<size_t>(2 * k + 1)];
            // The side of a path along +z is -x; width 0.5 cell: 75 each way.
            EXPECT_NEAR(left.Pos.X, -75.0f, 1e-2f);
            EXPECT_NEAR(right.Pos.X, 75.0f, 1e-2f);
            EXPECT_NEAR(left.Pos.Y, 10.0f, 1e-3f);
            EXPECT_NEAR(left.Pos.Z, z, 0.1f);
            EXPECT_NEAR(right.Pos.Z, z, 0.1f);
            for (const GuideVertex* vertex : {&left, &right}) {
                EXPECT_EQ(vertex->Color.getRed(), 10u);
                EXPECT_EQ(vertex->Color.getGreen(), 20u);
                EXPECT_EQ(vertex->Color.getBlue(), 30u);
                EXPECT_EQ(vertex->Color.getAlpha(), row.alphaAt[p]) << "row " << k;
            }
        }
    }
}

// An empty path makes no strip and no node; a path of one node (no length)
// gets one repeat of rows, all at that node, without dividing by zero; with
// no driver the rows are made but no node.
TEST_F(TycoonGuidesTest, EmptyAndZeroLengthPathsAndNoDriver)
{
    struct Row {
        const char* name;
        int32_t pieces;  // 0 none, 1 a single point, 2 a path of 2500
        bool driver;
        size_t vertices;
        bool node;
    };
    const Row rows[] = {
        {"empty path", 0, true, 0, false},
        {"a single node", 1, true, 10, true},
        {"no driver", 2, false, 58, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ExpansionRecord& record = ExpansionAlong(2500.0f);
        if (row.pieces == 0) {
            record.Path.Clear();
        } else if (row.pieces == 1) {
            record.Path.Clear();
            const std::unique_ptr<TrackItem> piece = strippathfixture::PieceAlongZ(0.0f, {0.0f});
            record.Path.AppendPiece(*piece);
        }
        town->m_Driver = row.driver ? m_driver.get() : nullptr;
        town->BuildExpansionGuide(1, 1.0f, 1.0f);
        EXPECT_EQ(record.GuideVertices.size(), row.vertices);
        EXPECT_EQ(record.GuideIndices.size(), row.vertices);
        EXPECT_EQ(record.GuideNode != nullptr, row.node);
        for (const GuideVertex& vertex : record.GuideVertices) {
            ASSERT_TRUE(Finite(vertex));
        }
        town->ShowExpansionGuide(1, false);
        town->RemoveExpansionGuide(1);
        EXPECT_FALSE(record.GuideNode);
    }
}

// Showing an available expansion's guide lays the fading strip: from the
// guide opacity at the start, through 0 half way along a path of 3000, to 0
// at the end. The previewed expansion's full strip keeps that opacity along
// its length. Either is named "expansion guide", hangs under the map's root
// and is shown in the expansion guide's colour.
TEST_F(TycoonGuidesTest, TheFadingGuideReachesZeroHalfWayAlongAPathOf3000)
{
    cartestoptions::SetFloat("TY_EXP_guide_opa", 0.8f);
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "full" : "fading");
        ExpansionRecord& record = ExpansionAlong(3000.0f);
        town->ShowExpansionGuide(1, full);
        ASSERT_TRUE(record.GuideNode);
        EXPECT_EQ(record.GuideFull, full);
        EXPECT_EQ(record.GuideNode->getName(), "expansion guide");
        EXPECT_EQ(record.GuideNode->getParent(), MapRoot());
        EXPECT_TRUE(record.GuideNode->isVisible());
        // 30 rows a 1000 over 3000, raised to 32: row 16 is half way.
        ASSERT_EQ(record.GuideVertices.size(), 66u);
        for (size_t i = 0; i < record.GuideVertices.size(); ++i) {
            const SColor colour = record.GuideVertices[i].Color;
            ASSERT_EQ(colour.getRed(), 255u);
            ASSERT_EQ(colour.getGreen(), 200u);
            ASSERT_EQ(colour.getBlue(), 40u);
            const size_t k = i / 2;
            if (full) {
                ASSERT_EQ(colour.getAlpha(), 204u) << k;
            } else if (k < 16) {
                // 0.8 (1 - 2 k / 32) of 255.
                ASSERT_NEAR(static_cast<double>(colour.getAlpha()), 204.0 * (1.0 - static_cast<double>(k) / 16.0), 1.0)
                    << k;
                ASSERT_GT(colour.getAlpha(), 0u) << k;
            } else {
                ASSERT_EQ(colour.getAlpha(), 0u) << k;
            }
        }
        town->RemoveExpansionGuide(1);
    }
}

// The strip is rebuilt only when the guide has no node or the full flag
// changes: showing it again keeps the node (and shows it again); the old
// node leaves the scene when the flag changes, and removing the guide drops
// it. Indices without a record change nothing.
TEST_F(TycoonGuidesTest, ShowingAgainRebuildsOnlyWhenTheFullFlagChanges)
{
    ExpansionRecord& record = ExpansionAlong(2500.0f);
    struct Step {
        const char* name;
        bool full;
        bool rebuilt;
    };
    const Step steps[] = {
        {"first show", false, true}, {"again fading", false, false}, {"full", true, true},
        {"again full", true, false}, {"fading again", false, true},
    };
    boost::intrusive_ptr<tessel::scene::ISceneNode> previous;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (previous) {
            previous->setVisible(false);
        }
        town->ShowExpansionGuide(1, step.full);
        ASSERT_TRUE(record.GuideNode);
        EXPECT_EQ(record.GuideNode != previous, step.rebuilt);
        EXPECT_TRUE(record.GuideNode->isVisible());
        if (previous && step.rebuilt) {
            EXPECT_EQ(previous->getParent(), nullptr);
        }
        previous = record.GuideNode;
    }
    for (const int32_t outside : {-1, 2, 64}) {
        town->ShowExpansionGuide(outside, true);
        town->BuildExpansionGuide(outside, 1.0f, 1.0f);
        town->RemoveExpansionGuide(outside);
    }
    EXPECT_EQ(record.GuideNode, previous);
    town->RemoveExpansionGuide(1);
    EXPECT_FALSE(record.GuideNode);
    EXPECT_EQ(previous->getParent(), nullptr);
    EXPECT_FALSE(previous->isVisible());
}

// After a flash the circuit guide ("trackGuide", in the circuit's colour,
// opaque vertices) glows at the switch opacity for 3 seconds of wall-clock
// time, then each update takes dt x (opacity - resting) / 1000 off,
// clamped at the resting opacity.
TEST_F(TycoonGuidesTest, TheCircuitGuideGlowsForThreeSecondsThenSettles)
{
    town->m_TrackLoopPath = StraightPath(2500.0f);
    town->FlashTrackGuide();
    ASSERT_TRUE(town->m_TrackGuideNode);
    EXPECT_EQ(town->m_TrackGuideNode->getName(), "trackGuide");
    EXPECT_EQ(town->m_TrackGuideNode->getParent(), MapRoot());
    EXPECT_FALSE(town->m_TrackGuideNode->isVisible());
    EXPECT_EQ(town->m_TrackGuideTime, GameClock::GetWallTime());
    ASSERT_EQ(town->m_TrackGuideVertices.size(), 58u);
    for (const GuideVertex& vertex : town->m_TrackGuideVertices) {
        ASSERT_EQ(vertex.Color, SColor(255, 40, 120, 255));
    }
    struct Step {
        const char* name;
        double secondsAfterFlash;
        float dt;
        float opacity;
    };
    const Step steps[] = {
        {"at once", 0.0, 16.0f, 1.0f},
        {"before 3 s", 2.9, 100.0f, 1.0f},
        {"after 3.5 s", 3.5, 100.0f, 0.94f},
        {"after 4 s", 4.0, 100.0f, 0.886f},
        {"a long frame stops at the resting opacity", 60.0, 100000.0f, 0.4f},
        {"and stays there", 61.0, 16.0f, 0.4f},
    };
    const double flashed = town->m_TrackGuideTime;
    const uint64_t start = sMicroseconds;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        sMicroseconds = start + static_cast<uint64_t>(step.secondsAfterFlash * 1e6);
        ASSERT_NEAR(GameClock::GetWallTime() - flashed, step.secondsAfterFlash, 1e-3);
        town->UpdateTrackGuide(step.dt);
        ASSERT_TRUE(town->m_TrackGuideNode);
        EXPECT_TRUE(town->m_TrackGuideNode->isVisible());
        EXPECT_NEAR(town->m_TrackGuideOpacity, step.opacity, 1e-5f);
    }
    // A new flash starts the glow again.
    town->FlashTrackGuide();
    EXPECT_EQ(town->m_TrackGuideOpacity, 1.0f);
}

// A resting opacity of 0 lets the guide fade out: the update that brings
// it to 0 removes it, and the updates after have nothing to do. Reset (the
// builder's resume) drops the guide, takes the resting opacity and the
// present time, and rebuilds the circuit path (empty: this map has no
// flagged piece).
TEST_F(TycoonGuidesTest, AGuideFadedToZeroIsRemovedAndResetDropsIt)
{
    cartestoptions::SetFloat("TY_TRK_guide_opa", 0.0f);
    town->m_TrackLoopPath = StraightPath(2500.0f);
    town->FlashTrackGuide();
    boost::intrusive_ptr<tessel::scene::ISceneNode> node = town->m_TrackGuideNode;
    ASSERT_TRUE(node);
    AdvanceSeconds(4.0);
    town->UpdateTrackGuide(1000.0f);
    EXPECT_EQ(town->m_TrackGuideOpacity, 0.0f);
    EXPECT_FALSE(town->m_TrackGuideNode);
    EXPECT_EQ(node->getParent(), nullptr);
    town->UpdateTrackGuide(16.0f);
    EXPECT_FALSE(town->m_TrackGuideNode);

    cartestoptions::SetFloat("TY_TRK_guide_opa", 0.4f);
    town->FlashTrackGuide();
    ASSERT_TRUE(town->m_TrackGuideNode);
    AdvanceSeconds(2.0);
    town->ResetTrackGuide();
    EXPECT_FALSE(town->m_TrackGuideNode);
    EXPECT_EQ(town->m_TrackGuideOpacity, 0.4f);
    EXPECT_EQ(town->m_TrackGuideTime, GameClock::GetWallTime());
    EXPECT_EQ(town->m_TrackLoopPath.GetNodeCount(), 0);
    EXPECT_TRUE(town->m_TrackLoopPath.IsClosed());
    // Without a node the update changes nothing.
    town->UpdateTrackGuide(5000.0f);
    EXPECT_EQ(town->m_TrackGuideOpacity, 0.4f);
}

}  // namespace tycoonguidestest
