// A track vehicle through the stunt piece's track animation: the fleet sets
// its speed from the share of the clip played, up from the entry speed by
// the piece's boost after a success, down to a share of it after a failure,
// and plays the clip at that speed.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CarTestAccess.h"
#include "CarTestOptions.h"
#include "Core/GameUtils.h"
#include "Game/GameData/DataManager.h"
#include "Game/Racing/QuickTimeEvent.h"
#include "Game/Racing/TrackNPCCar.h"
#include "Game/Racing/TrackNPCFleet.h"
#include "MkdataLists.h"
#include "StuntFixture.h"
#include "tessel/collada/animation/ITimeline.h"
#include "tessel/scene/SAnimateTraversal.h"

namespace tracknpcfleetstunttest {

constexpr float kStep = 16.0f;
constexpr int32_t kBoost = 200;
constexpr float kFailSlowdown = 0.5f;

class TrackNPCFleetStuntTest : public stuntfixture::StuntTest {
protected:
    void SetUp() override
    {
        stuntfixture::StuntTest::SetUp();
        cartestoptions::SetFloat("QTE_Fail_Slowdown", kFailSlowdown);
        cartestoptions::SetFloat("Brake Threshold", 0.5f);
        cartestoptions::SetInt("boost refil time", 4000);
        LoadMkdataList(m_folder, DataManager::kElementTemplates, "element_templates",
                       "name,type,turn_percentage,keep_slope,boost\nTRK_STRAIGHT,0,100,0,0\nTRK_START,0,100,0,0\n"
                       "TRK_CORNER_POS,0,80,0,0\nTRK_STUNT,0,100,0," +
                           std::to_string(kBoost) + "\n");
        BuildStuntTrack();
    }

    // A character car with the kit's model, a little before the stunt at
    // `speed`, its event already started.
    std::unique_ptr<TrackNPCCar> VehicleBeforeTheStunt(bool succeeds, float speed)
    {
        CarSetup setup;
        setup.model = GameUtils::LoadNamedScene(stuntfixture::kCarFile, m_sceneManager.get());
        setup.name = stuntfixture::kCarFile;
        auto vehicle = std::make_unique<TrackNPCCar>(std::move(setup));
        vehicle->SetMaxSpeed(1600.0f);
        const int32_t start = m_stuntWaypoint - 2;
        vehicle->SetPathId(m_path->GetId());
        vehicle->SetWaypointIndex(start);
        vehicle->SetLaneOffset(0.0f);
        vehicle->SetSimPosition(m_path->GetWaypoint(start));
        vehicle->SetFrame(m_path->GetDirection(start));
        vehicle->SetSpeed(speed);
        if (!succeeds) {
            CarTestAccess::SetQuickTimeEvent(*vehicle, std::make_unique<AI_QTE>(vehicle.get()));
        }
        vehicle->GetQuickTimeEvent()->Start(QuickTimeEvent::kSwipe, 0.2f, false);
        return vehicle;
    }

    struct Seen {
        std::vector<float> shares;
        std::vector<float> speeds;
        std::vector<float> playback;
        float entry = 0.0f;
        bool ended = false;
    };

    // Steps the vehicle as the fleet does, the scene playing its clips,
    // until its stunt is over.
    Seen RunStunt(TrackNPCCar& vehicle)
    {
        Seen seen;
        TrackNPCFleet fleet;
        for (int frame = 0; frame < 2000 && !seen.ended; ++frame) {
            const bool stunting = vehicle.IsInTrackAnimation();
            float share = 0.0f;
            if (stunting) {
                share = 1.0f - vehicle.GetTrackAnimationRemaining() / vehicle.GetTrackAnimationLength();
            }
            fleet.StepVehicle(vehicle, kStep);
            if (stunting && vehicle.IsInTrackAnimation()) {
                seen.entry = vehicle.GetQuickTimeEvent()->GetEntrySpeed();
                seen.shares.push_back(std::min(share, 1.0f));
                seen.speeds.push_back(vehicle.GetSpeed());
                seen.playback.push_back(vehicle.GetTrackAnimator().GetController()->getSpeed());
            }
            seen.ended = stunting && !vehicle.IsInTrackAnimation();
            tessel::scene::SAnimateTraversal(static_cast<tessel::u32>(kStep),
                                             true)(vehicle.GetTrackAnimator().GetSceneNode());
        }
        return seen;
    }
};

TEST_F(TrackNPCFleetStuntTest, TheStuntsSpeedFollowsTheShareOfTheClipPlayed)
{
    struct Case {
        const char* what;
        bool succeeds;
        float entryAtEnd;  // the speed at the end, as a factor and a sum
        float addedAtEnd;
    };
    const Case cases[] = {
        {"success: the entry speed plus the piece's boost", true, 1.0f, static_cast<float>(kBoost)},
        {"failure: the entry speed times the failure slowdown", false, kFailSlowdown, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Slower than 1500: the stunt raises the entry speed to it.
        std::unique_ptr<TrackNPCCar> vehicle = VehicleBeforeTheStunt(c.succeeds, 1200.0f);
        const Seen seen = RunStunt(*vehicle);
        ASSERT_TRUE(seen.ended);
        ASSERT_GT(seen.speeds.size(), 10u);
        EXPECT_FLOAT_EQ(seen.entry, 1500.0f);
        // The first step inside the clip comes one frame into it, at about
        // the entry speed.
        EXPECT_LT(seen.shares.front(), 0.02f);
        EXPECT_NEAR(seen.speeds.front(), seen.entry, 0.01f * seen.entry);
        for (size_t i = 0; i < seen.speeds.size(); ++i) {
            const float r = seen.shares[i];
            const float expected =
                c.succeeds ? kBoost * r + seen.entry : seen.entry - seen.entry * (1.0f - kFailSlowdown) * r;
            EXPECT_NEAR(seen.speeds[i], expected, 1e-2f) << i;
            EXPECT_NEAR(seen.playback[i], seen.speeds[i] / 1800.0f, 1e-6f) << i;
        }
        // The last step before the clip's end is close to its end speed.
        EXPECT_NEAR(seen.speeds.back(), seen.entry * c.entryAtEnd + c.addedAtEnd, 0.05f * seen.entry);
        EXPECT_EQ(vehicle->GetStuntOutcome(), c.succeeds ? kBoost : 0);
    }
}

}  // namespace tracknpcfleetstunttest
