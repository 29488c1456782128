// The finish's confetti on the sample track: the road writer lays the
// trigger nodes "trigger_start" and "trigger_end" at the start element's entry
// and exit, and the race centres the confetti between them.
#include <gtest/gtest.h>

#include <string>

#include "Game/GameData/TrackFile.h"
#include "Game/Racing/HeadlessRace.h"
#include "Game/States/GS_GrandPrixRace.h"
#include "Game/Town/TycoonMapManager.h"
#include "TownDataFixture.h"
#include "WorkingFolder.h"
#include "tessel/scene/ISceneNode.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

#if defined(MKDATA_PROGRAM) && defined(MKTRACK_PROGRAM)

namespace raceconfetticentretest {

using tessel::core::vector3df;

// A race on its first frame, which makes the race and its confetti.
class RaceConfettiCentreTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        sFolder = new zktest::TempFolder("confetti-centre");
        const zktest::CommandOutcome data =
            zktest::RunCommand(std::string("'") + MKDATA_PROGRAM + "' minimal '" + (*sFolder / "data") + "' 2>&1");
        ASSERT_EQ(data.exitCode, 0) << data.output;
        // A track whose start element is a corner: its entry and exit are not
        // symmetric about the element's origin, so their midpoint is not the
        // origin a centre never set would keep.
        const std::string tracks = *sFolder / "tracks";
        const zktest::CommandOutcome fixtures =
            zktest::RunCommand(std::string("'") + MKTRACK_PROGRAM + "' fixtures '" + tracks + "' 2>&1");
        ASSERT_EQ(fixtures.exitCode, 0) << fixtures.output;
        const zktest::CommandOutcome road =
            zktest::RunCommand(std::string("'") + MKTRACK_PROGRAM + "' road '" + tracks + "/four_corners.trk' '" +
                               tracks + "/four_corners_road.bdae' 2>&1");
        ASSERT_EQ(road.exitCode, 0) << road.output;
    }
    static void TearDownTestSuite()
    {
        delete sFolder;
        sFolder = nullptr;
    }
    void TearDown() override
    {
        m_race.reset();
        m_working.reset();
    }

    void Start(const std::string& track)
    {
        // The race's data manager checks the saves before the race has a
        // home folder of its own.
        m_working = std::make_unique<WorkingFolder>(sFolder->Path());
        m_race = std::make_unique<HeadlessRace>(*sFolder / "data");
        std::string error;
        ASSERT_TRUE(m_race->StartGrandPrix(track, 1, error)) << error;
        m_race->RunStackFrame(16);
        ASSERT_NE(m_race->GetGrandPrix(), nullptr);
    }

    // Both triggers of the road the race placed, with their world
    // positions; false when the road or a trigger is missing.
    static bool RoadTriggers(vector3df& start, vector3df& end)
    {
        tessel::scene::ISceneNode* mapRoot = TycoonMapManager::GetInstance()->GetMapRootNode();
        if (mapRoot == nullptr) {
            return false;
        }
        const boost::intrusive_ptr<tessel::scene::ISceneNode> road =
            mapRoot->getSceneNodeFromName(TrackFile::kRoadNodeName);
        if (!road) {
            return false;
        }
        road->updateAbsolutePositionRecursive(true, true);
        const boost::intrusive_ptr<tessel::scene::ISceneNode> first = road->getSceneNodeFromName("trigger_start");
        const boost::intrusive_ptr<tessel::scene::ISceneNode> last = road->getSceneNodeFromName("trigger_end");
        if (!first || !last) {
            return false;
        }
        start = first->getAbsolutePosition();
        end = last->getAbsolutePosition();
        return true;
    }

    static zktest::TempFolder* sFolder;
    TownTraceCatcher m_trace;
    std::unique_ptr<WorkingFolder> m_working;
    std::unique_ptr<HeadlessRace> m_race;
};

zktest::TempFolder* RaceConfettiCentreTest::sFolder = nullptr;

// Two distinct points on the sample race's own road: a centre between one
// point and itself would hide a road that lost its exit.
TEST_F(RaceConfettiCentreTest, TheSampleRoadCarriesTheStartTriggers)
{
    Start(*sFolder / "data/tracks/sample.trk");
    vector3df start;
    vector3df end;
    ASSERT_TRUE(RoadTriggers(start, end));
    EXPECT_GT(start.getDistanceFrom(end), 30.0f);
}

// On a loaded track the whole road is one model under the map root: the
// confetti centre is between the triggers its start piece carries, away
// from the origin on a track whose start is not there.
TEST_F(RaceConfettiCentreTest, TheConfettiIsCentredBetweenTheStartTriggers)
{
    Start(*sFolder / "tracks/four_corners.trk");
    vector3df start;
    vector3df end;
    ASSERT_TRUE(RoadTriggers(start, end));
    const vector3df expected = (start + end) / 2.0f;
    ASSERT_GT(expected.getLength(), 1.0f);
    const vector3df centre = m_race->GetGrandPrix()->GetConfettiCentre();
    EXPECT_NEAR(centre.X, expected.X, 0.01f);
    EXPECT_NEAR(centre.Y, expected.Y, 0.01f);
    EXPECT_NEAR(centre.Z, expected.Z, 0.01f);
    for (const std::string& line : m_trace.Starting("GS_RaceState::CreateConfetti")) {
        EXPECT_EQ(line.find("trigger_start/trigger_end"), std::string::npos) << line;
    }
}

}  // namespace raceconfetticentretest

#endif
