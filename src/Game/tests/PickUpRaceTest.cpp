// The race's part in the stars: each race frame collects with the player's
// car and adds to the total, which a restart of the race resets.
#include <gtest/gtest.h>

#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/Racing/PickUpManager.h"
#include "Game/Racing/TrackPickUp.h"
#include "Game/Town/TycoonMapManager.h"
#include "Modules/aulo/AuloSoundManager.h"
#include "RaceStateProbe.h"
#include "ZKLegacy/GameStates/StatesStack.h"

namespace pickupracetest {

class PickUpRaceTest : public racestateprobe::RaceStateTestBase {
protected:
    void SetUp() override
    {
        // The race's own setup, with the track map made current first (no
        // save file, no starting layout: current and empty) as the game has
        // it before a race: a collected star saves the current map.
        stuntfixture::StuntTest::SetUp();
        TycoonMapManager::GetInstance()->LoadMapStart("map_track_stunt");
        BuildStuntTrack();
        Build("star.json", "star.bdae");
        Build("fx_pickup.json", "fx_pickup.bdae");
        Data()->SetGrandPrix(false);
        Data()->SetRaceCommand(0);
        Game::GetInstance()->SetTimeScale(1.0f);
        Game::GetInstance()->SetQTE(false, 0.0f);
    }
    void TearDown() override
    {
        PickUpManager::DestroyInstance();
        ZKLegacy::System::gxStateStack::GetInstance()->Clear();
        ZKLegacy::System::gxStateStack::GetInstance()->DeleteDeferred();
        Data()->GetCrowdList().clear();
        Data()->SetRaceCommand(0);
        racestateprobe::RaceStateTestBase::TearDown();
        AuloSoundManager::DestroyInstance();
    }
};

TEST_F(PickUpRaceTest, ARaceFrameCollectsWithThePlayersCarAndARestartResetsTheTotal)
{
    Car* car = PutCar(40, 0.0f);
    car->PlayAnimation("idle", true);
    m_race->SetCountdownPhase(7);
    PickUpManager* pickUps = PickUpManager::GetInstance();
    pickUps->ResetTotal();
    int64_t starTime = 0;
    // Where the car stands, less the star's raise.
    TrackPickUp* star = pickUps->SpawnStar(&starTime, car->getPosition() - tessel::core::vector3df(0.0f, 10.0f, 0.0f));
    m_race->Update(16);
    EXPECT_TRUE(star->IsCollected());
    EXPECT_EQ(pickUps->GetTotal(), 10);
    m_race->Update(16);
    EXPECT_EQ(pickUps->GetTotal(), 10);

    Data()->SetRaceCommand(3);
    m_race->Update(16);
    EXPECT_EQ(pickUps->GetTotal(), 0);
}

}  // namespace pickupracetest
