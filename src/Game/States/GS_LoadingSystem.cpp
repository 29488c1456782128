/*
 * Runs the loading screens: it keeps a picture or an animated movie up while the load advances in
 * small steps, then puts the next state on the stack. The mode picks the sequence: the first start
 * and the return to town share one, and the garage and the grand prix have their own. Update holds
 * back until Render has run once, then moves the logos on, logs the timing and lets the game's own
 * start-up finish before it runs a step of its mode. m_iLoadStep is the place in that sequence,
 * while the logo counter is shared by all instances and outlives them.
 */
#include "Game/States/GS_LoadingSystem.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include <string>

#include "Core/GameUtils.h"
#include "Game/Flash/DialogVehicleManager.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Flash/PlayerHUD.h"
#include "Game/Flash/SelectionVehicleManager.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/States/GS_GarageMode.h"
#include "Game/States/GS_GrandPrixMap.h"
#include "Game/States/GS_RivalRace.h"
#include "Game/States/GS_SampleRace.h"
#include "Game/States/GS_TownTycoon.h"
#include "Game/States/GS_TrackEditor.h"
#include "Game/Town/TycoonMapGrid.h"
#include "Game/Town/TycoonMapManager.h"
#include "Game/Town/TycoonObjectManager.h"
#include "Game/Tutorial/TutorialManager.h"
#include "GameOptions/GameOptions.h"
#include "Modules/SystemSanityCheck/StateUtils.h"
#include "Sprite/SimpleSprite.h"
#include "ZKLegacy/Commons.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "tessel/gui/IGUIStaticText.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/video/IVideoDriver.h"
#include "zkf/app/App.h"
#include "zkf/event/EventManager.h"

namespace loadingsystem {

// Which logo has been shown in this run.
int32_t sLogoCounter = -1;
// The first logo number; from -1 the counter goes straight to it.
constexpr int32_t kFirstLogo = 1;
// From this number on the logos are over.
constexpr int32_t kLogosOver = 2;
constexpr int kEventPriority = 200;
// Above every other movie in the draw order.
constexpr int32_t kTopOfDrawOrder = 99;
constexpr const char* kReportFile = "GS_LoadingSystem";

// The standard movies whose input stays off until their screen opens.
constexpr const char* kInputOffMovies[] = {
    "tycoon.swf",         "tycoon_popups.swf", "IAP.swf",           "tycoon_shop.swf", "free_ride.swf",
    "grandprix.swf",      "social.swf",        "settings.swf",      "worldmap.swf",    "stickers.swf",
    "track_progress.swf", "need_cash.swf",     "unlock_rewards.swf"};

Game* TheGame()
{
    return Game::GetInstance();
}

// Also false while there is no Game, so callers can use it as the single guard before they touch
// the loading movie.
bool IsUIReady()
{
    Game* game = TheGame();
    return game != nullptr && game->IsUIReady();
}

ZKLegacy::System::gxStateStack* Stack()
{
    return ZKLegacy::System::gxStateStack::GetInstance();
}

// The state stack becomes `state` alone.
void ChangeWholeStack(ZKLegacy::System::gxGameState* state)
{
    Stack()->ChangeState(true, state, nullptr);
}

void AttachVehicleManagers()
{
    DialogVehicleManager::GetInstance()->AttachToScene();
    SelectionVehicleManager::GetInstance()->AttachToScene();
}

}  // namespace loadingsystem

GS_LoadingSystem::GS_LoadingSystem(int32_t mode) : m_mode(mode)
{
    ZKLegacy::Api::debug_out("GS_LoadingSystem %" PRId32, mode);
}

GS_LoadingSystem::~GS_LoadingSystem()
{
    // A garage made but never handed over is still ours.
    delete m_garage;
    ZKLegacy::Api::debug_out("GS_LoadingSystem::~GS_LoadingSystem");
}

int32_t GS_LoadingSystem::GetLogoCounter()
{
    return loadingsystem::sLogoCounter;
}

// The counter belongs to the run, not to one loading screen. Setting it to 2 or more skips the
// logos; any lower value counts as logos still showing.
void GS_LoadingSystem::SetLogoCounter(int32_t counter)
{
    loadingsystem::sLogoCounter = counter;
}

// True from the initial -1 on, so also before the first logo has been drawn. It turns false when
// the counter reaches 2.
bool GS_LoadingSystem::AreLogosShowing()
{
    return loadingsystem::sLogoCounter < loadingsystem::kLogosOver;
}

bool GS_LoadingSystem::IsType(int stateType)
{
    return stateType == kTypeId || GS_StateBase::IsType(stateType);
}

int GS_LoadingSystem::Create()
{
    GS_StateBase::Create();
    // Update does no work until Render sets this, so the screen is drawn once before a slow step
    // can hold up the frame.
    m_rendered = false;
    if (loadingsystem::IsUIReady()) {
        FlashManager::GetInstance()->SetVisible(kLoadingMovie, "mc_advertisement", false);
    }
    if (Game* game = loadingsystem::TheGame()) {
        if (tessel::gui::IGUIStaticText* text = game->GetLoadStepText()) {
            text->setVisible(true);
        }
    }
    const double now = GetTime();
    m_stepLog.clear();
    m_tracedUpTo = 0;
    m_lastLoggedStep = -1;
    m_slowestStep = 0;
    m_slowestStepTime = 0.0;
    // While logos are still due, the totals in the log count from zero on GetTime's clock;
    // otherwise they count from this moment. It is read before the background is chosen, because
    // ShowLogo moves the counter.
    m_logStartTime = AreLogosShowing() ? 0.0 : now;
    m_lastUpdateTime = now;
    m_minimumDisplayEnd = 0.0;
    // Has to come after the resets above: ShowLogo writes to the log, and the splash and loading
    // pictures set m_minimumDisplayEnd, which a later reset would wipe out.
    LoadAppropriateBackground();
    return 1;
}

void GS_LoadingSystem::Release()
{
    GS_StateBase::Release();
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        events->RemoveEventReceiver(this);
    }
    if (Game* game = loadingsystem::TheGame()) {
        if (tessel::gui::IGUIStaticText* text = game->GetLoadStepText()) {
            text->setVisible(false);
        }
    }
    // The last log line has no successor to push it out, so it is traced here.
    FlushLogLine();
    m_background.reset();
    m_backgroundName.clear();
}

void GS_LoadingSystem::Pause()
{
    GS_StateBase::Pause();
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        events->RemoveEventReceiver(this);
    }
    if (loadingsystem::IsUIReady()) {
        FlashManager::GetInstance()->DisableMovieInput(kLoadingMovie);
    }
    // Periodic saving is off only between Resume and Pause, so a screen that covers this one gets
    // it back.
    StateUtils::SetPeriodicSaveEnabled(true);
}

void GS_LoadingSystem::Resume()
{
    StateUtils::SetPeriodicSaveEnabled(false);
    GS_StateBase::Resume();
    Game* game = loadingsystem::TheGame();
    // An expansion reload left waiting is done first, before this state takes events or movie
    // input again.
    if (game != nullptr && game->IsExpansionReloadPending()) {
        game->ReloadExpansion();
    }
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        // Removed first, so that resuming twice does not register the receiver twice.
        events->RemoveEventReceiver(this);
        events->AddEventReceiver(this, loadingsystem::kEventPriority);
    }
    if (loadingsystem::IsUIReady()) {
        FlashManager::GetInstance()->EnableMovieInput(kLoadingMovie);
    }
}

void GS_LoadingSystem::Render()
{
    // Set even when there is no picture to draw. The garage mode has none, and its loading would
    // never begin if this came after the check below.
    m_rendered = true;
    if (!m_background) {
        return;
    }
    Game* game = loadingsystem::TheGame();
    tessel::video::IVideoDriver* driver = game != nullptr ? game->GetVideoDriver() : nullptr;
    if (driver == nullptr) {
        return;
    }
    driver->begin2DMode();
    m_background->Draw();
    driver->end2DMode();
}

// The result tells whether the mode calls for a picture at the current step, not whether the image
// loaded, since ShowPicture's own result is not passed on.
bool GS_LoadingSystem::LoadAppropriateBackground()
{
    switch (m_mode) {
    case kModeFirstStart:
        if (AreLogosShowing()) {
            ShowLogo();
            return true;
        }
        // HandOff moves the step past kHandOffStep, so no splash is brought up once the next state
        // has been chosen.
        if (m_iLoadStep < kHandOffStep) {
            ShowSplash();
            return true;
        }
        return false;
    case kModeReturnToTown:
        if (m_iLoadStep < kHandOffStep) {
            ShowLoadingPicture();
            return true;
        }
        return false;
    case kModeGrandPrix:
        ShowLoadingPicture();
        return true;
    default:
        // The way into the garage keeps the status bar's cloud cover.
        return false;
    }
}

// The name serves both as the sprite's name and as the file's stem: "splash" loads "splash.png".
// The picture is stretched over the whole window; without an App the rectangle stays 0 by 0.
bool GS_LoadingSystem::ShowPicture(const char* name)
{
    int32_t width = 0;
    int32_t height = 0;
    if (zkf::App* application = zkf::App::GetInstance()) {
        application->GetWindowSize(width, height);
    }
    // Room for a name of 59 characters with ".png" and the terminator; a longer one is cut short.
    char file[64];
    std::snprintf(file, sizeof file, "%s.png", name);
    m_background = std::make_unique<CSimpleSprite>(name, file, tessel::core::recti(0, 0, width, height));
    m_backgroundName = name;
    return m_background->IsValid();
}

// Moves on to the next logo, or past the last one. At 2 no picture is loaded and the background
// stays empty, so the caller has to put something else up.
void GS_LoadingSystem::ShowLogo()
{
    const double now = GetTime();
    char line[64];
    std::snprintf(line, sizeof line, "\nSHOW NEW LOGO: Time= %8.1f", now);
    AppendLog(line);
    m_background.reset();
    m_backgroundName.clear();
    // From -1 or 0 the counter jumps to 1, which shows the licensor's logo; the next call makes it
    // 2, and AreLogosShowing turns false.
    loadingsystem::sLogoCounter = loadingsystem::sLogoCounter < loadingsystem::kFirstLogo
                                      ? loadingsystem::kFirstLogo
                                      : loadingsystem::sLogoCounter + 1;
    if (loadingsystem::sLogoCounter == loadingsystem::kFirstLogo) {
        ShowPicture(kLicensorLogo);
        m_logoEndTime = now + GameOptions::GetFloat("LicensorLogoDisplayTime");
    }
}

void GS_LoadingSystem::ShowSplash()
{
    ShowPicture("splash");
    m_logoEndTime = 0.0;
    // The earliest time for the hand-off. The game's start-up step kSplashStartUpStep waits for it
    // too before it may be interactive.
    m_minimumDisplayEnd = GetTime() + GameOptions::GetFloat("SplashDisplayTime");
    if (loadingsystem::IsUIReady()) {
        FlashManager* flash = FlashManager::GetInstance();
        flash->SetMovieVisible(kLoadingMovie, true);
        flash->SetVisible(kLoadingMovie, "spinning", true);
    }
}

void GS_LoadingSystem::ShowLoadingPicture()
{
    ShowPicture("loading");
    // Loading may finish sooner, but the return to town hands off only once this time has passed.
    m_minimumDisplayEnd = GetTime() + GameOptions::GetFloat("LoadDisplayTime");
}

void GS_LoadingSystem::SetAnimatedBackground(bool on)
{
    FlashManager* flash = FlashManager::GetInstance();
    swfcore::CharacterHandle car = flash->GetCharacterHandle(kLoadingMovie, "animated.CarAnim");
    // The handle is checked because the clip may not be found; the background's visibility is set
    // either way.
    if (car.isValid()) {
        if (on) {
            car.play();
        } else {
            car.stop();
        }
    }
    flash->SetVisible(kLoadingMovie, "animated.bkg", on);
}

// Swaps the spinner and the advertisement for the animated clip. It can be called again while the
// clip is already showing, as the grand-prix sequence does.
void GS_LoadingSystem::ShowAnimatedLoadScreen()
{
    FlashManager* flash = FlashManager::GetInstance();
    flash->SetVisible(kLoadingMovie, "spinning", false);
    flash->SetVisible(kLoadingMovie, "mc_advertisement", false);
    flash->SetVisible(kLoadingMovie, "animated", true);
    SetAnimatedBackground(true);
}

// A leading line break starts a new log line and traces the finished one; any other text extends
// the current line. With "\nA" in the log, adding "\nB" traces "A", moves the mark to 3, just past
// the new break, and leaves "B" for the next flush.
void GS_LoadingSystem::AppendLog(const std::string& text)
{
    if (!text.empty() && text.front() == '\n') {
        FlushLogLine();
        // The new line starts after its line break.
        m_stepLog += '\n';
        m_tracedUpTo = m_stepLog.size();
        m_stepLog.append(text, 1, std::string::npos);
    } else {
        m_stepLog += text;
    }
    // The overlay gets the whole log each time, while the debug output gets each line once, when
    // it is complete.
    if (Game* game = loadingsystem::TheGame()) {
        if (tessel::gui::IGUIStaticText* overlay = game->GetLoadStepText()) {
            overlay->setText(m_stepLog.c_str());
        }
    }
}

// Traces what lies between the mark and the end, then moves the mark to the end, so a second call
// in a row prints nothing.
void GS_LoadingSystem::FlushLogLine()
{
    if (m_tracedUpTo < m_stepLog.size()) {
        ZKLegacy::Api::debug_out("%s", m_stepLog.c_str() + m_tracedUpTo);
    }
    m_tracedUpTo = m_stepLog.size();
}

// Runs before the current update does its work, so the time since the last call is what the
// previous update and its frame cost. That time goes to the step the previous update worked on.
void GS_LoadingSystem::LogStepTime()
{
    const double now = GetTime();
    const double sinceUpdate = now - m_lastUpdateTime;
    m_lastUpdateTime = now;
    Game* game = loadingsystem::TheGame();
    // While the game's own start-up runs, its step counter is logged; after that, this state's
    // own.
    const int32_t step = game != nullptr && game->IsLoading() ? game->GetLoadStep() : m_iLoadStep;
    if (step == m_lastLoggedStep) {
        // The previous update worked on this step and did not finish it.
        if (sinceUpdate > m_slowestStepTime) {
            m_slowestStepTime = sinceUpdate;
            m_slowestStep = step;
        }
        // A step that takes several updates adds a dot for each of them to the current line; on
        // step 0 every dot opens a new line.
        AppendLog(step == 0 ? "\n." : ".");
        return;
    }
    // The previous update finished the step before this one.
    if (sinceUpdate > m_slowestStepTime) {
        m_slowestStepTime = sinceUpdate;
        // The finished step is taken to be the one just below: when the step goes from 3 to 4, the
        // time is booked on 3 and the line reads "LOAD STEP: 3".
        m_slowestStep = step - 1;
    }
    m_lastLoggedStep = step;
    char line[96];
    std::snprintf(line, sizeof line, "\nLOAD STEP: %d, Time +%8.1f = %8.1f", static_cast<int>(step - 1), sinceUpdate,
                  now - m_logStartTime);
    AppendLog(line);
    std::snprintf(line, sizeof line, "\n MAX STEP = %d, time = %8.1f", static_cast<int>(m_slowestStep),
                  m_slowestStepTime);
    AppendLog(line);
}

void GS_LoadingSystem::Update(int64_t dt)
{
    GS_StateBase::Update(dt);
    if (IsPaused() || IsExitRequested() || !m_rendered) {
        return;
    }
    const double now = GetTime();
    bool logoChanged = false;
    // Only the first start moves the logos on. Create shows logo 1; once its time is up the
    // counter goes to 2 and the splash replaces it in this same update.
    if (m_mode == kModeFirstStart && AreLogosShowing() && now >= m_logoEndTime) {
        ShowLogo();
        logoChanged = true;
        if (!AreLogosShowing()) {
            // The desktop plays no licensor video: the splash follows at once.
            ZKLegacy::Api::debug_out("GS_LoadingSystem: no player for %s", kLicensorVideo);
            ShowSplash();
        }
    }
    LogStepTime();
    Game* game = loadingsystem::TheGame();
    // The game's start-up comes first: while it is loading, none of this state's own steps run.
    if (game != nullptr && game->IsLoading()) {
        // The start-up's own steps run; the one that may open a popup waits
        // for the splash's minimum display as well.
        bool interactive = !AreLogosShowing();
        if (game->GetLoadStep() == kSplashStartUpStep) {
            interactive = interactive && now >= m_minimumDisplayEnd;
        }
        game->SetLoadingInteractive(interactive);
        return;
    }
    // The mode's step is left to a later update, so a slow step does not delay the first frame of
    // the new picture.
    if (logoChanged) {
        return;
    }
    switch (m_mode) {
    case kModeFirstStart:
    case kModeReturnToTown:
        LoadFirstStartStep();
        break;
    case kModeGarage:
        LoadGarageComponents();
        break;
    case kModeGrandPrix:
        LoadGrandPrix();
        break;
    default:
        break;
    }
}

// Does one step per update. Each case moves m_iLoadStep on by itself, and those that wait for a
// result leave it alone, so the same case runs again next time.
void GS_LoadingSystem::LoadFirstStartStep()
{
    FlashManager* flash = FlashManager::GetInstance();
    switch (m_iLoadStep) {
    case 0:
        flash->SetRequiredMovies(kStandardMovies, kStandardMovieCount, true);
        ++m_iLoadStep;
        break;
    case 1:
        // One movie per frame.
        if (flash->LoadNextPendingMovie()) {
            ++m_iLoadStep;
        }
        break;
    case 2:
        SetUpMovies();
        ++m_iLoadStep;
        break;
    case 3:
        loadingsystem::AttachVehicleManagers();
        ++m_iLoadStep;
        break;
    case 4: {
        flash->SetMovieVisible(kLoadingMovie, true);
        TycoonObjectManager::GetInstance()->resetForLoading();
        const int32_t tutorialStep = TutorialManager::GetInstance()->GetStep();
        // Both ends of the range count. A skipped tutorial gets the town map whatever its step
        // says.
        const bool tutorialMap = !TutorialManager::IsSkipped() && tutorialStep >= kFirstTutorialMapStep &&
                                 tutorialStep <= kLastTutorialMapStep;
        TycoonMapManager::GetInstance()->LoadMapStart(tutorialMap ? TycoonMapManager::kTutorialMapName : kTownMap);
        // The town's random choices come out the same on every start.
        std::srand(0);
        ++m_iLoadStep;
        break;
    }
    case 5:
        // One map object per frame.
        if (TycoonMapManager::GetInstance()->LoadMapStep()) {
            ++m_iLoadStep;
        }
        break;
    case kHandOffStep:
        // The steps before this run under the logos as well; only the hand-off waits for them. On
        // a return to town nothing here moves the logo counter, so it must already stand at 2 or
        // the screen stays up.
        if (!AreLogosShowing() && GetTime() >= m_minimumDisplayEnd) {
            HandOff();
        }
        break;
    default:
        break;
    }
}

// Runs once the required movies are loaded, since it works on them by name. The HUD is filled from
// the profile and then hidden, ready for the screen that follows.
void GS_LoadingSystem::SetUpMovies()
{
    FlashManager* flash = FlashManager::GetInstance();
    flash->SetMovieVisible("free_ride.swf", false);
    for (const char* movie : loadingsystem::kInputOffMovies) {
        flash->DisableMovieInput(movie);
    }
    const UserData* user = DataManager::GetUserData();
    PlayerHUD* hud = PlayerHUD::CreateInstance();
    hud->Load(user->GetCoins(), user->GetCash(), static_cast<float>(user->GetCurrentCarXP()),
              static_cast<float>(user->GetFuel()));
    hud->HideAll();
    flash->BringMoviesToFront(kStandardMovies, kStandardMovieCount);
    flash->SetUpdateFlag("track_progress.swf", false);
    // Only the return to town switches to the animated screen; the first start keeps its splash.
    if (m_mode == kModeReturnToTown) {
        ShowAnimatedLoadScreen();
    }
}

// Picks the next state, and the first match wins: the tutorial's opening race, the track editor
// while its key is held, the sample race, then the town.
void GS_LoadingSystem::HandOff()
{
    FlashManager::GetInstance()->SetMovieVisible(kLoadingMovie, false);
    // Past the hand-off step the switch in LoadFirstStartStep does nothing, so a further update
    // cannot create a second state.
    ++m_iLoadStep;
    TutorialManager* tutorial = TutorialManager::GetInstance();
    if (TutorialManager::IsSkipped()) {
        tutorial->SetStep(kTutorialSkippedStep);
    } else if (tutorial->GetStep() == 1) {
        loadingsystem::ChangeWholeStack(new GS_RivalRace());
        return;
    }
    if (GameUtils::IsKeyDown(kTrackEditorKey)) {
        ZKLegacy::Api::debug_out("=====> GOING TO TED ...");
        loadingsystem::ChangeWholeStack(new GS_TrackEditor(0));
        return;
    }
    Game* game = loadingsystem::TheGame();
    if (game != nullptr && game->IsSampleRaceWanted()) {
        ZKLegacy::Api::debug_out("=====> GOING TO THE SAMPLE RACE ...");
        loadingsystem::ChangeWholeStack(new GS_SampleRace());
        return;
    }
    ZKLegacy::Api::debug_out("=====> GOING TO TYCOON ...");
    auto* town = new GS_TownTycoon();
    // Set before the town goes onto the stack, so the flag is already there when the stack starts
    // it.
    town->m_CloudsOutPending = true;
    loadingsystem::ChangeWholeStack(town);
}

// The first call only makes the garage and brings up the clouds, so that they cover the screen
// before the scene steps begin. Each later call runs one scene step until the garage reports that
// it is done.
void GS_LoadingSystem::LoadGarageComponents()
{
    if (m_garage == nullptr) {
        m_garage = new GS_GarageMode();
        loadingsystem::AttachVehicleManagers();
        FlashManager* flash = FlashManager::GetInstance();
        flash->SetMovieVisible(PlayerHUD::kMovie, true);
        flash->SetVisible(PlayerHUD::kMovie, "mc_clouds", true);
        flash->GotoLabel(PlayerHUD::kMovie, "mc_clouds", "outro", false);
        return;
    }
    if (m_iLoadStep < 0) {
        // The report's message is the quoted text.
        ZKLegacy::Api::AssertFail(loadingsystem::kReportFile, __LINE__, "GS_LoadingSystem::LoadGarageComponents",
                                  "\"m_iLoadStep >= 0\"");
    }
    // Starts as the current step, so a scene step that leaves it untouched is run again on the
    // next update.
    int32_t next = m_iLoadStep;
    const bool done = m_garage->LoadSceneStep(m_iLoadStep, next);
    m_iLoadStep = next;
    if (done) {
        GS_GarageMode* garage = m_garage;
        // Cleared before the stack takes over: replacing this state can destroy it, and the
        // destructor would delete the garage that was just handed on.
        m_garage = nullptr;
        loadingsystem::Stack()->ReplaceState(garage);
    }
}

// A case that breaks goes on to the shared increment at the end; one that returns stays on its
// step, which is how the movie and track steps repeat until their loader reports the end.
void GS_LoadingSystem::LoadGrandPrix()
{
    FlashManager* flash = FlashManager::GetInstance();
    DataManager* data = DataManager::GetInstance();
    switch (m_iLoadStep) {
    case 0:
        flash->SetMovieVisible(kLoadingMovie, true);
        ShowAnimatedLoadScreen();
        break;
    case 1:
        flash->LoadMovie("grandprix.swf", 1, 0);
        flash->SetRequiredMovies(kGrandPrixMovies, kGrandPrixMovieCount, true);
        break;
    case 2:
        if (!flash->LoadNextPendingMovie()) {
            return;
        }
        break;
    case 3:
        flash->SetMovieVisible("free_ride.swf", false);
        flash->SetMovieVisible("grandprix.swf", false);
        flash->DisableMovieInput("free_ride.swf");
        flash->DisableMovieInput("grandprix.swf");
        flash->DisableMovieInput("stickers.swf");
        for (const char* movie : {"stickers.swf", PlayerHUD::kMovie, "dialog_bubble.swf", kLoadingMovie}) {
            flash->SetMovieOrder(movie, loadingsystem::kTopOfDrawOrder);
        }
        break;
    case 4:
        TycoonObjectManager::GetInstance()->resetForLoading();
        data->StartTrackLoading();
        break;
    case 5:
        // One block of the track file per frame.
        if (!data->LoadNextTrackChunk()) {
            return;
        }
        // Reached only after the last block has been read; until then the return above keeps this
        // step going.
        data->FinishTrackLoading();
        break;
    case 6:
        ShowAnimatedLoadScreen();
        BuildGrandPrixGround();
        break;
    case 7:
        loadingsystem::AttachVehicleManagers();
        flash->SetMovieVisible(kLoadingMovie, false);
        // This case returns before the shared increment, so it moves the step on itself. At 8 the
        // default case does nothing, and the map state is created only once.
        ++m_iLoadStep;
        loadingsystem::ChangeWholeStack(new GS_GrandPrixMap());
        return;
    default:
        return;
    }
    ++m_iLoadStep;
}

// Puts the ground into the object manager, which was reset at step 4, and hangs its node under the
// scene's root.
void GS_LoadingSystem::BuildGrandPrixGround()
{
    TycoonObjectManager* objects = TycoonObjectManager::GetInstance();
    // The grand-prix map is only looked at: its ground is the background
    // model alone, without scenery.
    objects->m_Grid =
        std::make_unique<MapGround>(kGrandPrixGridCells, kGrandPrixGridCells, kGrandPrixGridCellSize,
                                    kGrandPrixGridCellSize, objects->getFirstFlaggedObject(), kGrandPrixBackground);
    // The object manager keeps the node next to the grid it came from, so the two have to be
    // replaced together.
    objects->m_GridNode = objects->m_Grid->GetGroundNode();
    Game* game = loadingsystem::TheGame();
    tessel::scene::CSceneManager* scene = game != nullptr ? game->GetSceneManager() : nullptr;
    // Without a scene the ground is still built and kept, but it is attached to nothing and is not
    // drawn.
    if (scene != nullptr) {
        scene->getRootSceneNode()->addChild(objects->m_GridNode.get());
    }
}
