// The paving vehicle's tar strip on the null driver: its rows along the
// expansion's path, its node, and the level that follows the vehicle with
// the engine clock moved by the test. The shader's parameters are read
// back on GL (gl/TycoonStripsWindowTest.cpp).
#include <gtest/gtest.h>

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

namespace tycoontartest {

using strippathfixture::SetTarOptions;
using strippathfixture::StraightPath;

// The engine clock, in microseconds, moved only by the test.
uint64_t sMicroseconds = 1000000;
uint64_t HeldClock()
{
    return sMicroseconds;
}

class TarTown : public GS_TownTycoon {
public:
    using GS_TycoonMode::m_Driver;
    using GS_TycoonMode::m_Expansions;
    using GS_TycoonMode::m_TarLevel;
    using GS_TycoonMode::m_TarStripIndices;
    using GS_TycoonMode::m_TarStripNode;
    using GS_TycoonMode::m_TarStripVertices;
    using GS_TycoonMode::m_TarTime;
};

class TycoonTarTest : public modelscenefixture::ModelSceneTest {
protected:
    void SetUp() override
    {
        ModelSceneTest::SetUp();
        sMicroseconds = 1000000;
        tessel::os::Timer::setTimeSource(&HeldClock);
        GameClock::Reset();
        towncameratestoptions::SetTownCameraOptions();
        SetTarOptions(100, 4);
        town = std::make_unique<TarTown>();
        town->m_Driver = m_driver.get();
        town->m_Expansions.resize(3);
        town->m_Expansions[1].Path = StraightPath(1230.0f);
        town->m_Expansions[2].Path = StraightPath(2500.0f);
    }
    void TearDown() override
    {
        town.reset();
        tessel::os::Timer::setTimeSource(nullptr);
        GameClock::Reset();
        ModelSceneTest::TearDown();
    }
    static tessel::scene::ISceneNode* MapRoot() { return TycoonMapManager::GetInstance()->GetMapRootNode(); }

    std::unique_ptr<TarTown> town;
};

// N = truncate(striplen x L / 1000) raised to a whole number of repeats,
// at least one repeat ("TY_EXP_tar_uvlen" below 1 counts as 1); 2 (N + 1)
// white vertices whose alpha is the fraction along the path (255 j / N,
// truncated), the texture running forwards one repeat every uvlen rows,
// the strip lifted by the offset and 0.8 cell wide.
TEST_F(TycoonTarTest, TheRowsFollowTheLengthAndTheOptions)
{
    struct Row {
        const char* name;
        float length;
        int32_t striplen;
        int32_t uvlen;
        int32_t steps;
    };
    const Row rows[] = {
        {"1230 at 100 a 1000, 4 a repeat: 123 raised to 124", 1230.0f, 100, 4, 124},
        {"uvlen 0 counts as 1", 1230.0f, 100, 0, 123},
        {"shorter than 1000 / striplen: one repeat", 60.0f, 10, 4, 4},
        {"striplen 0: one repeat", 1230.0f, 0, 3, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetTarOptions(row.striplen, row.uvlen);
        town->m_Expansions[1].Path = StraightPath(row.length);
        town->BuildTarStrip(1);
        const std::vector<GuideVertex>& vertices = town->m_TarStripVertices;
        const size_t count = 2 * (static_cast<size_t>(row.steps) + 1);
        ASSERT_EQ(vertices.size(), count);
        ASSERT_EQ(town->m_TarStripIndices.size(), count);
        const float repeat = static_cast<float>(row.uvlen < 1 ? 1 : row.uvlen);
        const float length = town->m_Expansions[1].Path.GetLength();
        for (size_t i = 0; i < count; ++i) {
            ASSERT_EQ(town->m_TarStripIndices[i], i);
            const GuideVertex& vertex = vertices[i];
            const int32_t j = static_cast<int32_t>(i / 2);
            const float s = static_cast<float>(j) / static_cast<float>(row.steps);
            ASSERT_TRUE(std::isfinite(vertex.Pos.X) && std::isfinite(vertex.Pos.Z)) << i;
            EXPECT_NEAR(vertex.Pos.X, i % 2 == 0 ? -120.0f : 120.0f, 1e-2f) << i;
            EXPECT_NEAR(vertex.Pos.Y, 5.0f, 1e-3f) << i;
            EXPECT_NEAR(vertex.Pos.Z, -150.0f + s * length, 0.1f) << i;
            EXPECT_EQ(vertex.TCoords.X, static_cast<float>(i % 2)) << i;
            EXPECT_FLOAT_EQ(vertex.TCoords.Y, static_cast<float>(j) / repeat) << i;
            EXPECT_EQ(vertex.Color, tessel::video::SColor(static_cast<uint32_t>(255.0f * s), 255, 255, 255)) << i;
        }
    }
}

// The strip is the node "expansionTarMdl" under the map's root, shown at
// once; a new strip replaces the old one, dropping it (a missing record or
// an empty path leaves none), and DropTarStrip empties everything.
TEST_F(TycoonTarTest, TheStripNodeIsReplacedAndDropped)
{
    town->BuildTarStrip(1);
    boost::intrusive_ptr<tessel::scene::ISceneNode> first = town->m_TarStripNode;
    ASSERT_TRUE(first);
    EXPECT_EQ(first->getName(), "expansionTarMdl");
    EXPECT_EQ(first->getParent(), MapRoot());
    EXPECT_TRUE(first->isVisible());

    town->BuildTarStrip(2);
    ASSERT_TRUE(town->m_TarStripNode);
    EXPECT_NE(town->m_TarStripNode, first);
    EXPECT_EQ(first->getParent(), nullptr);
    EXPECT_EQ(town->m_TarStripVertices.size(), 2u * (252u + 1u)) << "2500 at 100 a 1000: 250 raised to 252";

    for (const int32_t missing : {-1, 3}) {
        town->BuildTarStrip(1);
        ASSERT_TRUE(town->m_TarStripNode);
        town->BuildTarStrip(missing);
        EXPECT_FALSE(town->m_TarStripNode) << missing;
        EXPECT_TRUE(town->m_TarStripVertices.empty()) << missing;
    }
    town->m_Expansions[1].Path.Clear();
    town->BuildTarStrip(1);
    EXPECT_FALSE(town->m_TarStripNode);
    EXPECT_TRUE(town->m_TarStripVertices.empty());

    town->BuildTarStrip(2);
    boost::intrusive_ptr<tessel::scene::ISceneNode> last = town->m_TarStripNode;
    ASSERT_TRUE(last);
    town->DropTarStrip();
    EXPECT_FALSE(town->m_TarStripNode);
    EXPECT_EQ(last->getParent(), nullptr);
    EXPECT_TRUE(town->m_TarStripVertices.empty());
    EXPECT_TRUE(town->m_TarStripIndices.empty());
    // Dropping nothing is harmless.
    town->DropTarStrip();
}

// The first update builds the strip at level 0; each later one closes
// "TY_EXP_tar_speed" x (state seconds since the last) of the gap to the
// target, at most all of it (a long frame lands on the target instead of
// swinging past it) and none when the state's clock went back.
TEST_F(TycoonTarTest, TheLevelFollowsTheTargetWithTheStateClock)
{
    struct Step {
        const char* name;
        double seconds;
        bool restart;
        float target;
        float level;
    };
    const Step steps[] = {
        {"the first update builds the strip", 2.0, false, 1.0f, 0.0f},
        {"a second at speed 0.5 closes half the gap", 1.0, false, 1.0f, 0.5f},
        {"another second", 1.0, false, 1.0f, 0.75f},
        {"no time", 0.0, false, 1.0f, 0.75f},
        {"a long frame lands on the target", 10.0, false, 1.0f, 1.0f},
        {"a lower target", 1.0, false, 0.2f, 0.6f},
        {"a restarted state clock", 0.5, true, 1.0f, 0.6f},
        {"then follows again", 1.0, false, 1.0f, 0.8f},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        sMicroseconds += static_cast<uint64_t>(step.seconds * 1e6);
        if (step.restart) {
            town->ResetStartTime();
        }
        town->UpdateTarStrip(1, step.target, 0.5f);
        ASSERT_TRUE(town->m_TarStripNode);
        EXPECT_NEAR(town->m_TarLevel, step.level, 1e-5f);
        EXPECT_NEAR(town->m_TarTime, town->GetTimeInState(), 1e-9);
    }
    EXPECT_EQ(town->m_TarStripVertices.size(), 250u);
}

}  // namespace tycoontartest
