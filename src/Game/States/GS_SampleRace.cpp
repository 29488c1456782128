/*
 * Runs a rival race on a sample track without going through the town, and starts it afresh
 * whenever the state comes back to the top. Update waits for the loading to end, then does the
 * set-up a single time; only if that succeeds does m_racing allow PushRace. The race itself is
 * told nothing directly: the track, the rival's name and the paths are left in the shared
 * managers, where GS_RivalRace finds them. So the set-up must be complete before the first push.
 */
#include "Game/States/GS_SampleRace.h"

#include <cinttypes>
#include <cstdio>

#include <string>

#include "Core/PackedRecordLayout.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Flash/PlayerHUD.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/TrackFile.h"
#include "Game/GameData/UserData.h"
#include "Game/Racing/PickUpManager.h"
#include "Game/Racing/RacePath.h"
#include "Game/Racing/TrackPickUp.h"
#include "Game/States/GS_RaceState.h"
#include "Game/States/GS_RivalRace.h"
#include "Game/Town/TycoonObjectManager.h"
#include "Game/Tutorial/TutorialManager.h"
#include "ZKLegacy/Commons.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "zkf/io/Fs.h"

GS_SampleRace::GS_SampleRace()
{
    ZKLegacy::Api::debug_out("GS_SampleRace");
}

GS_SampleRace::~GS_SampleRace()
{
    ZKLegacy::Api::debug_out("GS_SampleRace::~GS_SampleRace");
}

void GS_SampleRace::Update(int64_t dt)
{
    GS_StateBase::Update(dt);
    Game* game = Game::GetInstance();
    if (game == nullptr || m_setUp || !game->IsLoadingComplete()) {
        return;
    }
    // Set before the work and not after it, so a failed set-up is not tried again on every frame.
    m_setUp = true;
    // The loading screen goes: nothing draws it over the race. Nor the
    // town's screens the loading brought: the race has only its own display
    // and the start-up's bubbles.
    FlashManager* flash = FlashManager::GetInstance();
    flash->DisableMovieInput(kLoadingMovie);
    flash->SetMovieVisible(kLoadingMovie, false);
    flash->SetMoviesVisibleByList(kKeptMovies, kKeptMovieCount, false, true);
    LoadStatusBar();
    m_racing = SetUpSampleRace();
    if (m_racing) {
        PushRace();
    }
}

void GS_SampleRace::Resume()
{
    GS_StateBase::Resume();
    // False until the set-up has succeeded, so an early resume pushes nothing. Afterwards each
    // return to this state puts a new race on top.
    if (m_racing) {
        PushRace();
    }
}

void GS_SampleRace::LoadStatusBar()
{
    const UserData* user = DataManager::GetUserData();
    PlayerHUD::GetInstance()->Load(user->GetCoins(), user->GetCash(), static_cast<float>(user->GetCurrentCarXP()),
                                   static_cast<float>(user->GetFuel()));
    // The status bar belongs to the town: it waits unseen and unheard
    // rather than lie over the race.
    FlashManager* flash = FlashManager::GetInstance();
    flash->SetMovieVisible(PlayerHUD::kMovie, false);
    flash->DisableMovieInput(PlayerHUD::kMovie);
}

bool GS_SampleRace::SetUpSampleRace()
{
    // A new player's loading: the tutorial is skipped from the start.
    if (TutorialManager::IsSkipped()) {
        // Has to happen before the race is pushed: GS_RivalRace reads the step during its own
        // set-up, where step 1 would play the intro and lay the paths anew.
        TutorialManager::GetInstance()->SetStep(kTutorialSkippedStep);
    }
    zkf::Fs* fs = zkf::Fs::GetInstance();
    const char* dataDir = fs != nullptr ? fs->GetDataDir() : nullptr;
    // A missing or empty data directory falls back to the working directory, as "./" plus the
    // track's name.
    const std::string path = std::string(dataDir != nullptr && dataDir[0] != '\0' ? dataDir : ".") + "/" + kSampleTrack;
    TycoonObjectManager* objects = TycoonObjectManager::GetInstance();
    // Whatever stood in the town before is dropped so that the file's track is alone there. It
    // stays dropped even if the load then fails.
    objects->ClearObjects();
    std::string error;
    if (!TrackFile::LoadFile(path, *objects, error)) {
        ZKLegacy::Api::debug_out("GS_SampleRace: no sample race: %s", error.c_str());
        return false;
    }
    DataManager* data = DataManager::GetInstance();
    const std::string race = FirstRaceName();
    if (race.empty()) {
        ZKLegacy::Api::debug_out("GS_SampleRace: no sample race: the racing list holds no race");
        return false;
    }
    const std::string rival(PackedRecordLayout::Record(data->GetRace(race)).Text(PackedRecordLayout::kRaces[1]));
    // GS_RivalRace builds the rival's model file name from this, so it must be set before the race
    // places its cars.
    data->SetRivalName(rival);
    data->SetGrandPrix(false);
    // Needs the track loaded above; PutOutStars later takes the star positions from these paths.
    data->BuildRacePaths();
    // The race display; the race shows it when it starts.
    FlashManager* flash = FlashManager::GetInstance();
    // A display that fails to load does not stop the set-up; the race goes ahead without hiding
    // it.
    if (flash->LoadMovie(kRaceMovie, 1, 0)) {
        flash->SetMovieVisible(kRaceMovie, false);
    }
    ZKLegacy::Api::debug_out("GS_SampleRace: sample race on %s as %s against %s", path.c_str(), race.c_str(),
                             rival.c_str());
    return true;
}

// Tries US_RACE01, US_RACE02 and so on up to kMaxRaceNumber and returns the first the data manager
// knows, so gaps are skipped: if only 03 and 05 exist, the answer is US_RACE03. An empty string
// means none was found, which SetUpSampleRace treats as failure.
std::string GS_SampleRace::FirstRaceName()
{
    DataManager* data = DataManager::GetInstance();
    for (int32_t race = 1; race <= kMaxRaceNumber; ++race) {
        char name[32];
        std::snprintf(name, sizeof name, "US_RACE%02" PRId32, race);
        if (data->GetRace(name) != nullptr) {
            return name;
        }
    }
    return std::string();
}

void GS_SampleRace::PutOutStars()
{
    PickUpManager* pickUps = PickUpManager::GetInstance();
    // Runs before each race, so the stars of the previous one are taken away first; otherwise they
    // would pile up on the track.
    for (TrackPickUp* star : m_stars) {
        pickUps->RemoveStar(star);
    }
    m_stars.clear();
    const auto& paths = DataManager::GetInstance()->GetRacePaths();
    const RacePath* path = paths.empty() ? nullptr : paths.begin()->second.get();
    const int32_t count = path != nullptr ? path->GetCount() : 0;
    const int32_t start = GS_RaceState::kStartWaypoint;
    // Past this check at least kSampleStars + 1 waypoints follow the start, which keeps the
    // spacing below at one or more and so gives each star a waypoint of its own.
    if (count <= start + kSampleStars) {
        return;
    }
    for (int32_t i = 1; i <= kSampleStars; ++i) {
        // Spreads the stars evenly, with none on the start or past the end. With 3 stars, start 10
        // and count 50 they land on 20, 30 and 40. Multiplying before dividing keeps the rounding
        // from adding up.
        const int32_t waypoint = start + (count - start) * i / (kSampleStars + 1);
        if (TrackPickUp* star = pickUps->SpawnStar(nullptr, path->GetPointAtDistance(0.0f, waypoint, 0.0f, 0))) {
            m_stars.push_back(star);
        }
    }
}

void GS_SampleRace::PushRace()
{
    PutOutStars();
    GS_RivalRace* race = new GS_RivalRace();
    if (Game* game = Game::GetInstance()) {
        game->PushState(race);
        return;
    }
    ZKLegacy::System::gxStateStack::GetInstance()->PushState(race);
}
