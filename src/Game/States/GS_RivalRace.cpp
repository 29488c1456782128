// The race against a rival character.
#include "Game/States/GS_RivalRace.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Game/Flash/DialogVehicleManager.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/Quests/QuestManager.h"
#include "Game/Racing/AICar.h"
#include "Game/Racing/QuickTimeEvent.h"
#include "Game/Racing/RacePath.h"
#include "Game/Racing/ReplayRecorder.h"
#include "Game/States/GS_Cinematic.h"
#include "Game/States/GS_Dialog.h"
#include "Game/States/GS_Results.h"
#include "Game/States/TouchTracker.h"
#include "Game/Town/TycoonMapManager.h"
#include "Game/Town/TycoonObjectManager.h"
#include "Game/Tutorial/TutorialManager.h"
#include "Modules/aulo/AuloSoundManager.h"
#include "ZKLegacy/Commons.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ISceneNode.h"

namespace rivalRace {

using tessel::core::vector3df;

// The car's model scale on the track, and the speed of the single step a
// placed car takes before it stands: as the race state places its cars.
// World units of a grid tile.
constexpr float kTileUnits = 300.0f;
// The movie whose input Release turns off when the race goes.
constexpr const char* kRaceMovie = "free_ride.swf";
constexpr const char* kIntroVideo = "cine_01.mp4";
constexpr const char* kIntroDialog = "DIALOG.IntroFPP_01.text";

int32_t TutorialStep()
{
    return TutorialManager::GetInstance()->GetStep();
}

// Moves the tutorial on only from the step the caller expects, so a hook that runs at another
// step, or runs twice, leaves it alone. At step 31, for example, AdvanceTutorial(25, 26) does
// nothing.
void AdvanceTutorial(int32_t from, int32_t to)
{
    TutorialManager* tutorial = TutorialManager::GetInstance();
    if (tutorial->GetStep() == from) {
        tutorial->SetStep(to);
    }
}

// Callers pass a freshly made state and keep no pointer to it; from here on it belongs to the
// state stack. The stack is addressed directly only when there is no Game object to go through.
void Push(ZKLegacy::System::gxGameState* state)
{
    if (Game* game = Game::GetInstance()) {
        game->PushState(state);
        return;
    }
    ZKLegacy::System::gxStateStack::GetInstance()->PushState(state);
}

// Lends the first entry of the data manager's path table, or null when the table is empty. The
// table keeps ownership, so the pointer must not be held across a rebuild of the paths.
RacePath* FirstRacePath()
{
    const auto& paths = DataManager::GetInstance()->GetRacePaths();
    return paths.empty() ? nullptr : paths.begin()->second.get();
}

// Sides 0 to 3 of a grid tile: -X, -Z, +X, +Z.
vector3df SideVector(int32_t side)
{
    switch (side) {
    case 0:
        return {-1.0f, 0.0f, 0.0f};
    case 1:
        return {0.0f, 0.0f, -1.0f};
    case 2:
        return {1.0f, 0.0f, 0.0f};
    default:
        return {0.0f, 0.0f, 1.0f};
    }
}

// The side through which a chain's first piece is entered: its open
// connector. The town's pieces carry no connector records of their own, so
// the side is the one the piece's first lane point (the one a path starts
// its lap with) lies toward; a piece without lane points is entered opposite
// its exit.
int32_t OpenSide(const DataManager::TrackElement& piece)
{
    // Opposite sides lie two apart in the numbering, so adding 2 modulo 4 turns a side round: an
    // exit at 3 (+Z) gives an entry at 1 (-Z).
    if (piece.lanePoints.empty()) {
        return (piece.exitDirection + 2) % 4;
    }
    // The lane point is stored in the piece's own frame and has to be turned with the piece before
    // its axes mean anything on the grid. The longer axis then picks the side, and a tie goes to
    // X: (-0.4, 0, 0.1) gives side 0, (0.1, 0, 0.5) gives side 3.
    const vector3df at = piece.orientation.rotateVect(piece.lanePoints.front().position);
    if (std::fabs(at.X) >= std::fabs(at.Z)) {
        return at.X < 0.0f ? 0 : 2;
    }
    return at.Z < 0.0f ? 1 : 3;
}

// Turns a grid coordinate into world units on the nearest half tile toward zero. 3.5 gives
// trunc(7) / 2 * 300 = 1050, while 1.3 gives trunc(2.6) / 2 * 300 = 300. Half tiles must survive,
// because the edges between tiles lie on them.
float SnapToTile(float c)
{
    return std::trunc(2.0f * c) / 2.0f * kTileUnits;
}

}  // namespace rivalRace

GS_RivalRace::GS_RivalRace() = default;

GS_RivalRace::~GS_RivalRace()
{
    // Already null after Release, in which case the delete does nothing; this covers a race
    // destroyed without it.
    delete m_rivalCar;
    m_rivalCar = nullptr;
}

bool GS_RivalRace::IsType(int stateType)
{
    return stateType == kTypeId;
}

std::string GS_RivalRace::RivalModelFile(const std::string& characterName)
{
    return "char_" + characterName + "_low.bdae";
}

// Null passes through the cast unchanged, so callers can test the result instead of m_rivalCar.
AICar* GS_RivalRace::GetRival() const
{
    // The only rival car this race makes is an AICar.
    return static_cast<AICar*>(m_rivalCar);
}

int GS_RivalRace::Create()
{
    GS_RaceState::Create();
    // A provisional value: OnPlayerFinishing overwrites it once the player's finish settles the
    // result.
    m_won = true;
    return 0;
}

void GS_RivalRace::Release()
{
    GS_RaceState::Release();
    delete m_rivalCar;
    // Cleared because the destructor deletes the same pointer again and GetRival answers null from
    // here on.
    m_rivalCar = nullptr;
    FlashManager::GetInstance()->DisableMovieInput(rivalRace::kRaceMovie);
}

void GS_RivalRace::Resume()
{
    GS_RaceState::Resume();
    SetNitroVisible(false);
    SetNitroGlowVisible(false);
    TutorialManager* tutorial = TutorialManager::GetInstance();
    // Step 2 is what OnSetupRace leaves behind after pushing the intro video, so the first resume
    // at that step brings the intro dialog. Moving on to step 3 keeps later resumes from pushing
    // it again.
    if (tutorial->GetStep() == 2) {
        rivalRace::Push(new GS_Dialog(rivalRace::kIntroDialog));
        tutorial->SetStep(3);
    } else {
        rivalRace::AdvanceTutorial(22, 23);
    }
    // Read anew after the step may have changed above: a resume at step 22 has just become 23 and
    // so shows the nitro at once, while any step up to 21 keeps it hidden.
    if (tutorial->GetStep() > 22) {
        SetNitroVisible(true);
    }
    ShowTargetTime(0);
}

// ---- Set-up ----

void GS_RivalRace::OnSetupRace()
{
    if (rivalRace::TutorialStep() != 1) {
        return;
    }
    // Only a race set up at step 1 gets here. The video is pushed first and the step set last, so
    // the next Resume finds step 2 and goes on with the dialog.
    rivalRace::Push(new GS_Cinematic(rivalRace::kIntroVideo));
    LayPathsOverTownTrack();
    TutorialManager::GetInstance()->SetStep(2);
}

void GS_RivalRace::LayPathsOverTownTrack()
{
    DataManager* data = DataManager::GetInstance();
    std::vector<DataManager::TrackList>& chains = data->GetTrackListsToFill();
    TycoonObjectManager* objects = TycoonObjectManager::GetInstance();
    // Fills the data manager's own lists in place; chains is a reference to them, so the paths
    // below are handed addresses inside that storage and not of a local copy.
    objects->CollectTrackChains(objects->getFirstFlaggedObject(), chains);
    if (chains.empty()) {
        // No track in town: the race builds its paths from the lists itself.
        data->DeleteRacePaths();
        m_nextPathId = 0;
        return;
    }
    for (const DataManager::TrackList& chain : chains) {
        const uint16_t id = m_nextPathId++;
        auto path = std::make_unique<RacePath>(tessel::video::SColor(255, 0, 255, 0), id);
        path->SetTrackList(&chain);
        // An empty chain still gets a path and an id, but no segment. That is why users of the
        // first path check its point count before asking for a point.
        if (!chain.empty()) {
            const DataManager::TrackElement& first = chain.front();
            const tessel::core::vector3df side = rivalRace::SideVector(rivalRace::OpenSide(first));
            // Half a tile from the piece's centre toward its open side is the middle of the edge
            // it is entered through. A piece at grid (4, 0, 7) entered from -X starts at (3.5, 0,
            // 7), which is (1050, 0, 2100) in world units.
            const tessel::core::vector3df grid = first.gridPosition + side * 0.5f;
            const tessel::core::vector3df start(rivalRace::SnapToTile(grid.X), rivalRace::SnapToTile(grid.Y),
                                                rivalRace::SnapToTile(grid.Z));
            // The open side points out of the piece, so its negative is the driving direction into
            // it.
            path->AddStartSegment(start, -side);
            path->ExtendStraight();
        }
        // The table takes ownership; path is empty after this.
        data->SetRacePath(id, std::move(path));
    }
}

void GS_RivalRace::OnRacePathsBuilt()
{
    DataManager::GetInstance()->SetRaceTargetTime(1);
}

void GS_RivalRace::PlacePlayerCar()
{
    GS_RaceState::PlacePlayerCar();
    // The race may place its cars more than once, so an earlier rival goes before a new one is
    // made. GetRival answers null in between.
    delete m_rivalCar;
    m_rivalCar = nullptr;

    DataManager* data = DataManager::GetInstance();
    const std::string& character = data->GetRivalName();
    const std::string file = RivalModelFile(character);
    CarSetup setup;
    // Without a scene manager there is no video driver to build the model with. The rival is made
    // all the same, and the scene node is checked for null further down.
    if (m_sceneManager != nullptr) {
        setup.model = tessel::collada::CColladaDatabase::constructScene(file.c_str(), m_sceneManager->getVideoDriver());
    }
    setup.name = file;
    setup.parent = m_raceLight.get();
    setup.forwardAxis = tessel::core::vector3df(0.0f, 0.0f, 1.0f);
    // Path 0 is only a starting value; the first path's own id replaces it below if there is a
    // path.
    setup.pathId = 0;
    setup.waypointIndex = 0;
    setup.laneOffset = 0.0f;
    auto* rival = new AICar(std::move(setup));
    m_rivalCar = rival;

    rival->SetTarget(m_playerCar.get());
    rival->SetCharacterName(character);
    rival->SetWaypointIndex(0);
    RacePath* first = rivalRace::FirstRacePath();
    if (first != nullptr) {
        rival->SetPathId(first->GetId());
        // A path without points has no start to offer, so the position is set only when at least
        // one exists.
        if (first->GetCount() > 0) {
            rival->SetSimPosition(first->GetPointAtDistance(0.0f, 0, 0.0f, rival->GetLaneSeed()));
        }
    }
    PlaceCarOnPath(0.1f, first, rival);
    tessel::scene::ISceneNode* root = TycoonMapManager::GetInstance()->GetMapRootNode();
    if (root != nullptr && rival->GetSceneNode() != nullptr) {
        root->addChild(rival->GetSceneNode());
    }
}

void GS_RivalRace::PlaceCarOnPath(float dt, RacePath* path, Car* car)
{
    // Everything below dereferences path and car, so it runs only once StartPlacingCar has
    // accepted both.
    if (!StartPlacingCar(path, car)) {
        return;
    }
    car->Reset();
    PutCarOnStart(path, car);
    // Side by side across the road: the player to one side, the rival to
    // the other.
    const tessel::core::vector3df side =
        path->GetDirection(car->GetWaypointIndex()).crossProduct(tessel::core::vector3df(0.0f, 1.0f, 0.0f));
    // The side vector is the path's direction crossed with up: heading +Z gives -X. The player
    // then stands 75 units toward -X and the rival 75 toward +X, 150 apart. Any car other than the
    // player's takes the rival's side.
    const float offset = car == m_playerCar.get() ? kStartSideOffset : -kStartSideOffset;
    // The shift is added to where PutCarOnStart left the car, so it has to come after that call
    // and before the placing is finished.
    car->SetSimPosition(car->getPosition() + side * offset);
    FinishPlacingCar(dt, path, car);
}

// ---- The frame ----

void GS_RivalRace::StepFrame(float dt)
{
    // Through the hook: the player's step shows the nitro state first.
    StepCar(dt);
    if (m_rivalCar != nullptr) {
        StepRivalCar(dt);
    }
}

void GS_RivalRace::StepCar(float dt)
{
    Car* car = m_playerCar.get();
    // The car only marks that its nitro state changed; the display is updated here, once per
    // change. Clearing the mark first means a new change raised later is still seen on the next
    // step.
    if (car != nullptr && car->IsNitroHudDirty()) {
        car->SetNitroHudDirty(false);
        SetNitroState(car->GetNitroHudState());
    }
    GS_RaceState::StepCar(dt);
}

void GS_RivalRace::StepRivalCar(float dt)
{
    Car* rival = m_rivalCar;
    if (rival == nullptr) {
        return;
    }
    // Splits the frame so that no single update exceeds kMaxSubStep. If that were 0.04, a dt of
    // 0.1 would run as about 0.04, 0.04 and 0.02; the last step equals what remains, which ends
    // the loop. A dt of zero or less moves nothing.
    float remaining = dt;
    float step = kMaxSubStep;
    while (remaining > 0.0f) {
        step = std::min(step, remaining);
        remaining -= step;
        updateCar(rival, step);
    }
    // Shown again each frame, whatever may have hidden the model or its body since the last one.
    if (tessel::scene::ISceneNode* model = rival->GetSceneNode()) {
        if (const auto body = model->getSceneNodeFromName("Body_Center")) {
            body->setVisible(true);
        }
        model->setVisible(true);
    }
}

void GS_RivalRace::ReadTouchInput(bool& touching, bool& tap, tessel::core::vector3df& groundPoint,
                                  TouchGesture& gesture, Car* car)
{
    TouchTracker& tracker = GetTouchTracker();
    touching = (tracker.GetFlags() & TouchTracker::kTouched) != 0;
    tap = tracker.IsJustTouched();
    // groundPoint keeps the caller's value while no finger is down, so it means something only
    // together with touching.
    if (touching) {
        groundPoint = m_raceCamera.ScreenToGround(tracker.GetTouchPosition(0), 0.0f);
    }
    // The player's car reads the player's touches; the rival decides by
    // itself.
    if (car != nullptr) {
        car->HandleInput(touching, tap, groundPoint, gesture, &tracker);
    }
}

// Silences the rival as well as the player, despite the name; either car may be missing.
void GS_RivalRace::StopPlayerSounds()
{
    for (Car* car : {m_playerCar.get(), m_rivalCar}) {
        if (car != nullptr) {
            car->StopTireScrubSound(false);
            car->PauseVehicleSound(true);
        }
    }
}

void GS_RivalRace::UpdateLaps(float dt)
{
    // A rival past the line falls back; checked first, so that a player who
    // crosses in the same frame has lost.
    if (AICar* rival = GetRival(); rival != nullptr && rival->GetLaps() >= m_totalLaps) {
        rival->SetSlowDown(true);
    }
    GS_RaceState::UpdateLaps(dt);
}

void GS_RivalRace::OnPlayerFinishing()
{
    const AICar* rival = GetRival();
    // With no rival there is nobody to lose to, so the race counts as won.
    m_won = !(rival != nullptr && rival->IsSlowingDown());
}

void GS_RivalRace::OnGo()
{
    Car* car = m_playerCar.get();
    if (car != nullptr) {
        car->StartRaceTimer();
        // The state and its mark go together: StepCar passes the state to the display on the next
        // step only because the mark is set.
        car->SetNitroHudState(1);
        car->SetNitroHudDirty(true);
    }
    const int32_t step = rivalRace::TutorialStep();
    // At step 3 the tutorial explains the start first: no start tap.
    if (step != 3) {
        QuickTimeEvent* event = car != nullptr ? car->GetQuickTimeEvent() : nullptr;
        if (event != nullptr) {
            event->Start(QuickTimeEvent::kTap, 0.0f, false);
        }
        if (m_rivalCar != nullptr) {
            if (QuickTimeEvent* rivalEvent = m_rivalCar->GetQuickTimeEvent()) {
                rivalEvent->Start(QuickTimeEvent::kTap, 0.0f, false);
            }
        }
        // At step 25 the code hands the event a default gesture in the player's place, which is
        // possible only once the event has been started.
        if (event != nullptr && step == 25) {
            event->OnGesture(true, TouchGesture());
        }
    }
    rivalRace::AdvanceTutorial(25, 26);
}

// ---- The finish ----

void GS_RivalRace::OnFinishDetected()
{
    ReplayRecorder::GetInstance()->Save();
}

void GS_RivalRace::OnRaceFinished()
{
    GS_RaceState::OnRaceFinished();
    ShowTaskRewards();
    TutorialManager* tutorial = TutorialManager::GetInstance();
    // The step moves before the results are pushed, so they meet step 8, one of those at which
    // their panel carries a tutorial bubble. The else keeps the two advances apart.
    if (tutorial->GetStep() == 7) {
        tutorial->SetStep(8);
    } else {
        rivalRace::AdvanceTutorial(30, 31);
    }
    SetNitroVisible(false);
    rivalRace::Push(new GS_Results(m_won, m_lastRaceTime, UserData::GetInstance()->GetBestRaceTime(), m_hits, m_tricks,
                                   m_xpEarned));
    if (AuloSoundManager* sound = AuloSoundManager::GetInstance()) {
        sound->PlayMusic(m_won ? "ev_m_win" : "ev_m_fail");
    }
    QuestManager::ProgressEvent progress;
    progress.type = QuestManager::kRaceFinished;
    progress.amount = 1;
    progress.extra = 0;
    QuestManager::GetInstance()->ReportProgress(progress);
}

void GS_RivalRace::RestartRace()
{
    RacePath* first = rivalRace::FirstRacePath();
    // Both cars are kept and put back on the start line, not rebuilt. Fuel, lap crossing, track
    // state, boost and race time are reset by hand for each.
    for (Car* car : {m_playerCar.get(), m_rivalCar}) {
        if (car == nullptr) {
            continue;
        }
        if (first != nullptr) {
            PlaceCarOnPath(0.1f, first, car);
        }
        car->SetLapCrossingArmed(true);
        car->SetOnTrack(true);
        car->SetQteBoostActive(false);
        car->SetFuel(car->GetMaxFuel());
        car->ClearRaceTime();
    }
    if (AICar* rival = GetRival()) {
        rival->SetTarget(m_playerCar.get());
        // Without this the rival would still count as finished, and OnPlayerFinishing would report
        // the new race as lost.
        rival->SetSlowDown(false);
    }
    SetNitroBar(1.0f, 1.0f);
    ResetRaceValues();
    // Comes after the cars are placed, so the camera is set up on a player car that already stands
    // at the start.
    m_raceCamera.SetupForRace(m_playerCar.get());
    m_countdownPhase = 0;
    m_raceTime = 0.0f;
    DialogVehicleManager::GetInstance()->ClearDisplay();
    m_dialogVehicleShown = false;
}
