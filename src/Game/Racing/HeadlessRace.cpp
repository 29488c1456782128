// The game without a window: the headless race program and the race
// benchmarks run on it.
#include "Game/Racing/HeadlessRace.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "Core/GameClock.h"
#include "Core/PackedRecordLayout.h"
#include "Game/Flash/DialogVehicleManager.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Flash/PlayerHUD.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/TrackFile.h"
#include "Game/GameData/UserData.h"
#include "Game/Racing/Car.h"
#include "Game/Racing/QuickTimeEvent.h"
#include "Game/Racing/ReplayRecorder.h"
#include "Game/Racing/TrackNPCFleet.h"
#include "Game/States/GS_GrandPrixRace.h"
#include "Game/States/GS_Results.h"
#include "Game/States/GS_RivalRace.h"
#include "Game/States/GS_SampleRace.h"
#include "Game/States/TouchTracker.h"
#include "Game/Town/TycoonObjectManager.h"
#include "Game/Tutorial/TutorialManager.h"
#include "GameOptions/GameOptions.h"
#include "GameOptions/GameOptionsRegistry.h"
#include "Modules/aulo/AuloSoundManager.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/core/CSharedStringHeap.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/os/Timer.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/video/CNullDriver.h"

HeadlessRace::HeadlessRace(const std::string& dataFolder)
{
    tessel::core::CSharedStringHeap::create();
    m_fs.SetDataDir(dataFolder.c_str());
    m_files = new tessel::io::CFileSystem(&m_fs);
    m_resources = new tessel::collada::CColladaResFileManager(m_files.get());
    m_driver = tessel::video::createNullDriver(nullptr);
    m_scenes = new tessel::scene::CSceneManager(m_driver.get(), m_files.get());
    m_game = std::make_unique<Game>();
    m_game->SetSceneManager(m_scenes.get());
    m_options = std::make_unique<GameOptions>(m_files.get());
    m_options->SetDirectory(dataFolder + "/options/");
    for (const char* group : Game::kOptionGroups) {
        m_options->LoadGroup(group, "", 0, 0);
    }
    // The run's own saves folder before the data manager first looks at the
    // saves: it empties a save it does not take, and those are the run's.
    // The profile it makes saves there on the frames' clock, as everything
    // after it, so that the run's output repeats.
    InjectFrameClock();
    std::string pattern = (std::filesystem::temp_directory_path() / "race-headless-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) {
        m_home = pattern;
        m_fs.SetHomeDir(m_home.c_str());
    }
    DataManager::GetInstance()->SetFileSystem(m_files.get());
    for (int32_t list = 0; !DataManager::GetInstance()->LoadDataLists(list); ++list) {}
}

namespace {

// The engine's clock during a grand prix: moved by the frames alone.
uint64_t sClockMicroseconds = 0;

uint64_t FrameClock()
{
    return sClockMicroseconds;
}

// The confetti's wall clock: the same frames, so that a run repeats.
uint64_t FrameMilliseconds()
{
    return sClockMicroseconds / 1000u;
}

// Where the player touches, and how far a swipe goes, in pixels.
constexpr int kTouchX = 400;
constexpr int kTouchY = 300;
constexpr int kSwipeLength = 200;
// Past the tutorial's last step: no tutorial runs in the race.
constexpr int32_t kNoTutorialStep = 61;

int32_t Opposite(int32_t direction)
{
    switch (direction) {
    case QuickTimeEvent::kRight:
        return QuickTimeEvent::kLeft;
    case QuickTimeEvent::kLeft:
        return QuickTimeEvent::kRight;
    case QuickTimeEvent::kUp:
        return QuickTimeEvent::kDown;
    default:
        return QuickTimeEvent::kUp;
    }
}

// The end point of a swipe of `direction` from the touch point, `share`
// of the way.
void SwipePoint(int32_t direction, float share, int& x, int& y)
{
    const int length = static_cast<int>(static_cast<float>(kSwipeLength) * share);
    x = kTouchX + (direction == QuickTimeEvent::kRight ? length : direction == QuickTimeEvent::kLeft ? -length : 0);
    y = kTouchY + (direction == QuickTimeEvent::kDown ? length : direction == QuickTimeEvent::kUp ? -length : 0);
}

}  // namespace

HeadlessRace::~HeadlessRace()
{
    // The states first: the race lets go of its car, its sounds and its
    // nodes.
    ZKLegacy::System::gxStateStack::DestroyInstance();
    AuloSoundManager::DestroyInstance();
    DialogVehicleManager::DestroyInstance();
    PlayerHUD::DestroyInstance();
    FlashManager::DestroyInstance();
    ReplayRecorder::DestroyInstance();
    if (!m_home.empty()) {
        // A grand prix's profile, saved into the run's own folder, never
        // into the player's.
        UserData::DestroyInstance();
        TutorialManager::DestroyInstance();
    }
    TrackNPCFleet::DestroyInstance();
    TycoonObjectManager::DestroyInstance();
    DataManager::DestroyInstance();
    m_game->SetSceneManager(nullptr);
    m_scenes->getRootSceneNode()->removeAll();
    m_options.reset();
    // The values the options loaded stay in the process's registry, where a
    // later run or test in the same process would read the sample data's
    // tuning as its own; with the options object and its tweakables gone,
    // nothing points at them any more.
    GameOptionsRegistry::GetInstance().Clear();
    m_game.reset();
    m_scenes = nullptr;
    m_driver = nullptr;
    m_resources = nullptr;
    m_files = nullptr;
    tessel::core::CSharedStringHeap::destroy();
    if (m_clockInjected) {
        tessel::os::Timer::setTimeSource(nullptr);
        GS_RaceState::SetConfettiClock(nullptr);
        GameClock::Reset();
    }
    if (!m_home.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_home, ignored);
    }
}

bool HeadlessRace::LoadTrack(const std::string& trackFile, std::string& error)
{
    TycoonObjectManager* objects = TycoonObjectManager::GetInstance();
    objects->ClearObjects();
    if (!TrackFile::LoadFile(trackFile, *objects, error)) {
        return false;
    }
    DataManager::GetInstance()->BuildRacePaths();
    return true;
}

void HeadlessRace::RunFleetFrame(float milliseconds)
{
    TrackNPCFleet::GetInstance()->Update(milliseconds);
    m_scenes->update(milliseconds);
}

void HeadlessRace::InjectFrameClock()
{
    sClockMicroseconds = 1000000;
    tessel::os::Timer::setTimeSource(&FrameClock);
    GS_RaceState::SetConfettiClock(&FrameMilliseconds);
    tessel::os::Timer::tick();
    GameClock::Reset();
    m_clockInjected = true;
}

bool HeadlessRace::PrepareRace(const std::string& trackFile, std::string& error)
{
    if (m_home.empty()) {
        error = "cannot make a folder for the profile under " + std::filesystem::temp_directory_path().string();
        return false;
    }
    // Everything the race reads of the clock, the profile's saves included,
    // runs on the frames' own time from here, so that a run repeats.
    InjectFrameClock();
    if (!LoadTrack(trackFile, error)) {
        return false;
    }
    if (DataManager::GetInstance()->GetRacePathCount() == 0) {
        error = "the track has no race path";
        return false;
    }
    return true;
}

void HeadlessRace::PushRace(GS_RaceState* race)
{
    UserData::GetInstance()->GiveDefaultCar();
    TutorialManager::GetInstance()->SetStep(kNoTutorialStep);
    m_game->SetVideoDriver(m_driver.get());
    m_game->SetLoadingComplete(true);
    m_game->PushState(race);
}

bool HeadlessRace::StartGrandPrix(const std::string& trackFile, int16_t laps, std::string& error)
{
    if (!PrepareRace(trackFile, error)) {
        return false;
    }
    DataManager* data = DataManager::GetInstance();
    uint8_t* challenge = nullptr;
    for (int32_t race = 1; race <= 99 && challenge == nullptr; ++race) {
        char name[64];
        std::snprintf(name, sizeof name, "US_RACE%02d_CHALLENGE01", static_cast<int>(race));
        challenge = data->GetChallenge(name);
    }
    if (challenge == nullptr) {
        error = "the data folder's challenge list holds no challenge";
        return false;
    }
    PackedRecordLayout::WriteInt(challenge, PackedRecordLayout::kChallengeLaps, laps);
    DataManager::SetChallengeDone(challenge, 0);
    DataManager::SetChallengeBestTime(challenge, 0);
    data->SetGrandPrix(true);
    UserData::GetInstance()->SetGrandPrixRecord(challenge);
    PushRace(new GS_GrandPrixRace());
    return true;
}

bool HeadlessRace::StartRival(const std::string& trackFile, std::string& error)
{
    if (!PrepareRace(trackFile, error)) {
        return false;
    }
    DataManager* data = DataManager::GetInstance();
    const std::string race = GS_SampleRace::FirstRaceName();
    if (race.empty()) {
        error = "the data folder's racing list holds no race";
        return false;
    }
    data->SetRivalName(
        std::string(PackedRecordLayout::Record(data->GetRace(race)).Text(PackedRecordLayout::kRaces[1])));
    data->SetGrandPrix(false);
    PushRace(new GS_RivalRace());
    return true;
}

void HeadlessRace::SetRecording(bool recording)
{
    m_recording = recording;
    ReplayRecorder::GetInstance()->SetRecording(recording);
}

bool HeadlessRace::CopyReplay(const std::string& destination, std::string& error) const
{
    // The recorder writes into the game's home data folder, the run's own.
    std::error_code failure;
    if (!m_home.empty()) {
        for (std::filesystem::recursive_directory_iterator it(m_home, failure), end; !failure && it != end;
             it.increment(failure)) {
            if (it->path().filename() != ReplayRecorder::kFileName || !it->is_regular_file(failure)) {
                continue;
            }
            if (std::filesystem::copy_file(it->path(), destination, std::filesystem::copy_options::overwrite_existing,
                                           failure)) {
                return true;
            }
            error = "cannot copy " + it->path().string() + " to " + destination + ": " + failure.message();
            return false;
        }
    }
    error = std::string("the race saved no ") + ReplayRecorder::kFileName;
    return false;
}

void HeadlessRace::SetPlayer(uint32_t seed, double successRate)
{
    m_random.seed(seed);
    const double perMille = successRate * 1000.0;
    m_successPerMille = perMille <= 0.0 ? 0u : perMille >= 1000.0 ? 1000u : static_cast<uint32_t>(perMille);
}

int32_t HeadlessRace::RunStackFrame(int64_t milliseconds, bool* meant)
{
    const int32_t swipe = Play(meant);
    GS_RaceState* race = GetRace();
    ReplayRecorder* recorder = ReplayRecorder::GetInstance();
    if (m_recording && race != nullptr && recorder->IsRecording() &&
        ZKLegacy::System::gxStateStack::GetInstance()->GetCurrentState() == race) {
        // The player's input of the frame: bit 0 a finger on the screen.
        const uint8_t input = (race->GetTouchTracker().GetFlags() & TouchTracker::kTouched) != 0 ? 1u : 0u;
        recorder->Record(static_cast<float>(milliseconds), input, race->GetPlayerCar());
    }
    sClockMicroseconds += static_cast<uint64_t>(milliseconds) * 1000u;
    tessel::os::Timer::tick();
    ZKLegacy::System::gxStateStack::GetInstance()->Update(milliseconds);
    m_game->SetStateChanging(false);
    return swipe;
}

namespace {

ZKLegacy::System::gxGameState* FindState(int32_t typeId)
{
    ZKLegacy::System::gxStateStack* stack = ZKLegacy::System::gxStateStack::GetInstance();
    for (int index = stack->GetStateIndex(); index >= 0; --index) {
        ZKLegacy::System::gxGameState* state = stack->GetState(index);
        if (state != nullptr && state->IsType(typeId)) {
            return state;
        }
    }
    return nullptr;
}

}  // namespace

GS_RaceState* HeadlessRace::GetRace() const
{
    if (GS_GrandPrixRace* race = GetGrandPrix()) {
        return race;
    }
    return GetRivalRace();
}

GS_GrandPrixRace* HeadlessRace::GetGrandPrix() const
{
    return static_cast<GS_GrandPrixRace*>(FindState(GS_GrandPrixRace::kTypeId));
}

GS_RivalRace* HeadlessRace::GetRivalRace() const
{
    return static_cast<GS_RivalRace*>(FindState(GS_RivalRace::kTypeId));
}

GS_Results* HeadlessRace::GetResults() const
{
    ZKLegacy::System::gxGameState* state = ZKLegacy::System::gxStateStack::GetInstance()->GetCurrentState();
    return state != nullptr && state->IsType(GS_Results::kTypeId) ? static_cast<GS_Results*>(state) : nullptr;
}

int32_t HeadlessRace::Play(bool* meant)
{
    GS_RaceState* race = GetRace();
    auto* current = dynamic_cast<GS_StateBase*>(ZKLegacy::System::gxStateStack::GetInstance()->GetCurrentState());
    if (race == nullptr || current != race) {
        // Under the results the finger is lifted; it presses again on the
        // race's return.
        m_touch = Touch::kUp;
        return 0;
    }
    const Car* car = race->GetPlayerCar();
    const QuickTimeEvent* event = car != nullptr ? car->GetQuickTimeEvent() : nullptr;
    // The player swipes once the arrow shows the direction, as the event
    // only follows a drag that begins while the arrow is on screen.
    const bool swipeShown = event != nullptr && event->IsType(QuickTimeEvent::kSwipe) && !event->IsCompleted() &&
                            event->GetRequiredDirection() != QuickTimeEvent::kNoDirection &&
                            FlashManager::GetInstance()->IsVisible("free_ride.swf", "mc_QTE");
    if (event == nullptr || !event->IsActive()) {
        m_swipeAnswered = false;
    }
    int x = kTouchX;
    int y = kTouchY;
    int32_t started = 0;
    switch (m_touch) {
    case Touch::kUp:
        race->OnTouchBegan(0, kTouchX, kTouchY);
        m_touch = Touch::kHolding;
        break;
    case Touch::kHolding:
        if (!swipeShown || m_swipeAnswered) {
            break;
        }
        m_swipeAnswered = true;
        {
            const bool right = m_random() % 1000u < m_successPerMille;
            m_swipeDirection = right ? event->GetRequiredDirection() : Opposite(event->GetRequiredDirection());
            if (meant != nullptr) {
                *meant = right;
            }
        }
        started = m_swipeDirection;
        race->OnTouchEnded(0, kTouchX, kTouchY);
        m_touch = Touch::kSwipeDown;
        break;
    case Touch::kSwipeDown:
        race->OnTouchBegan(0, kTouchX, kTouchY);
        m_touch = Touch::kSwipeHalf;
        break;
    case Touch::kSwipeHalf:
        SwipePoint(m_swipeDirection, 0.5f, x, y);
        race->OnTouchMoved(0, x, y);
        m_touch = Touch::kSwipeFull;
        break;
    case Touch::kSwipeFull:
        SwipePoint(m_swipeDirection, 1.0f, x, y);
        race->OnTouchMoved(0, x, y);
        m_touch = Touch::kSwipeEnd;
        break;
    case Touch::kSwipeEnd:
        SwipePoint(m_swipeDirection, 1.0f, x, y);
        race->OnTouchEnded(0, x, y);
        m_touch = Touch::kUp;
        break;
    }
    return started;
}
