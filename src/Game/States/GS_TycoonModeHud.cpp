/*
 * Wires the builder's Flash buttons to game states and steps the radial menu and the cloud
 * transition frame by frame. BindHudButtons must run first, since it fills the button handles that
 * ShowHud attaches listeners to and HideHud detaches them from. A tap callback either pushes a
 * state at once or leaves a request in m_RadialTarget, m_HandOff or m_SettingsRequested. UpdateHud
 * carries the menu requests out over the following frames, and UpdateHandOff changes state once
 * the clouds stand still. Callbacks and updates therefore work together through these members, not
 * by calling each other.
 */
#include <cstdint>
#include <iterator>

#include "Game/Flash/CFlashFX.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Flash/PlayerHUD.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/States/GS_GrandPrixMain.h"
#include "Game/States/GS_Help.h"
#include "Game/States/GS_LoadingSystem.h"
#include "Game/States/GS_Setting.h"
#include "Game/States/GS_StartRace.h"
#include "Game/States/GS_TycoonMode.h"
#include "Game/States/GS_WorldMap.h"
#include "Game/Town/TycoonMapManager.h"
#include "Game/Tutorial/TutorialManager.h"
#include "Modules/SystemSanityCheck/StateUtils.h"
#include "Modules/aulo/AuloSoundManager.h"
#include "ZKLegacy/Commons.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/NativeListenerFunction.h"

// The builder's navigation: the main button's radial menu (grand prix,
// garage, social, settings), the race and world buttons and the garage
// bubble. Leaving for the world map or the garage hides behind the clouds
// of "hud.swf": they play "intro" to cover the screen, the hand-off runs
// under them, and whoever comes back plays "outro".

namespace tycoonmodehud {

constexpr const char* kMovie = "tycoon.swf";
constexpr const char* kCloudsMovie = "hud.swf";
constexpr const char* kClouds = "mc_clouds";
constexpr const char* kWorldMapMovie = "worldmap.swf";
constexpr const char* kDialogMovie = "dialog_bubble.swf";

// Drawn while the builder is up, front to back in this order; every other
// loaded movie is not.
constexpr const char* kBuilderMovies[] = {
    "tycoon.swf",   "tycoon_shop.swf",    "free_ride.swf", "tycoon_popups.swf",  "social.swf",
    "stickers.swf", "need_cash.swf",      "grandprix.swf", "worldmap.swf",       "hud.swf",
    "settings.swf", "track_progress.swf", "IAP.swf",       "unlock_rewards.swf", "dialog_bubble.swf",
    "load.swf"};
constexpr int32_t kBuilderMovieCount = static_cast<int32_t>(std::size(kBuilderMovies));

// The buildings' bubbles and the pointer to a building: the markers show
// them when a building asks for it.
constexpr const char* kMarkerClips[] = {"mc_bubbles", "mc_GotoBuilding"};

// Clicks on these are the world's, not the HUD's: the stage's own
// background and the menu's decorations.
constexpr const char* kPassThroughClips[] = {"root1", "radial_nav_glow", "btn_race_gfx"};

// Tutorial steps the HUD answers.
constexpr int32_t kStepFirstRace = 22;
constexpr int32_t kStepOpenMenu = 43;
constexpr int32_t kStepAfterGarage = 44;
constexpr int32_t kStepSecondRace = 55;

// How far back the garage bubble's time moves when the player follows it.
constexpr int64_t kGarageBubbleSetBack = 10000;

// The radial menu's states.
constexpr int32_t kRadialReset = -1;
// The numbers take part in arithmetic, so their order matters. UpdateHud steps Opened (0) to Open
// (1) and Closed (3) to Idle (4) by adding one, RequestRadialState goes the other way by
// subtracting one, and a transition's target is checked against the range from Opened to Opening,
// 0 to 5.
constexpr int32_t kRadialOpened = 0;
constexpr int32_t kRadialOpen = 1;
constexpr int32_t kRadialClosing = 2;
constexpr int32_t kRadialClosed = 3;
constexpr int32_t kRadialIdle = 4;
constexpr int32_t kRadialOpening = 5;

// Hand-offs waiting for the clouds.
constexpr int32_t kHandOffWorld = 1;
constexpr int32_t kHandOffGarage = 2;

// The builder on top of the stack, unless the stack is being taken down
// under it; null otherwise.
GS_TycoonMode* CurrentBuilder()
{
    // A dynamic_cast of null gives null, so an empty stack and a state of another kind share the
    // same exit. Callbacks have to test the answer before they touch a member.
    auto* state = dynamic_cast<GS_StateBase*>(StateUtils::GetCurrentState());
    if (state == nullptr || state->IsStateBeingReleased()) {
        return nullptr;
    }
    return state->AsTycoonMode();
}

void PlaySound(const char* label)
{
    // Without a sound manager the label is dropped, so callers need no check of their own.
    if (AuloSoundManager* sound = AuloSoundManager::GetInstance()) {
        sound->Play(label);
    }
}

// The clouds start covering the screen.
void CloudsIn()
{
    FlashManager* flash = FlashManager::GetInstance();
    flash->SetMovieVisible(kCloudsMovie, true);
    // The clouds are made visible before they start, because CloudsSettled takes hidden clouds as
    // settled and a hand-off would then run on an open screen.
    flash->SetVisible(kCloudsMovie, kClouds, true);
    flash->GotoLabel(kCloudsMovie, kClouds, "intro", true);
    PlaySound("ev_sfx_clouds_in");
}

// The clouds are out of the way: hidden, or still on their last frame.
bool CloudsSettled()
{
    FlashManager* flash = FlashManager::GetInstance();
    // Hidden has to count as settled: UpdateHud hides the clouds once they stop, and a hand-off
    // looked at after that must still go through.
    return !flash->IsVisible(kCloudsMovie, kClouds) || !flash->IsPlaying(kCloudsMovie, kClouds);
}

// A null movie gives a default handle, so BindHudButtons can run through its whole table even
// then. ShowMainButtons tests isValid before it calls into the movie.
swfcore::CharacterHandle Find(CFlashFX* movie, const char* path)
{
    swfcore::CharacterHandle handle;
    if (movie != nullptr) {
        movie->Find(handle, path);
    }
    return handle;
}

// Replaces the listener, so that binding twice leaves one.
void Listen(swfcore::CharacterHandle& handle, const char* event, swfcore::NativeEventCallback callback,
            GS_TycoonMode* owner)
{
    // The removal names the same event, callback and false flag as the registration below it. The
    // owner travels along as user data, but the callbacks here find their builder through
    // CurrentBuilder.
    handle.removeEventListener(event, callback, false);
    handle.addEventListener(event, callback, reinterpret_cast<uintptr_t>(owner), false, 0);
}

}  // namespace tycoonmodehud

// Looks the clips up by path, keeps their handles in members and puts the menu into its resting
// look. Labels, visibility and the disabled mark go through those handles, so the lookup loop has
// to come first.
void GS_TycoonMode::BindHudButtons()
{
    CFlashFX* movie = FlashManager::GetInstance()->GetMovie(tycoonmodehud::kMovie);
    struct Binding {
        swfcore::CharacterHandle GS_TycoonMode::*handle;
        const char* path;
    };
    // Each row pairs a member pointer with a clip path. A new button needs a row here, and also a
    // listener in ShowHud or SetRadialListeners if it is to answer taps.
    static constexpr Binding kBindings[] = {
        {&GS_TycoonMode::m_BtnMain, "main_container.btn_main"},
        {&GS_TycoonMode::m_BtnRace, "race_container.btn_race"},
        {&GS_TycoonMode::m_BtnWorld, "world_container.btn_world"},
        {&GS_TycoonMode::m_BtnGotoGarage, "mc_bubbles.GotoGarage.btn_goto"},
        {&GS_TycoonMode::m_BtnMainImage, "main_container.btn_main.img"},
        {&GS_TycoonMode::m_RadialContainer, "radial_nav.container"},
        {&GS_TycoonMode::m_BtnSocial, "radial_nav.container.btn_social"},
        {&GS_TycoonMode::m_BtnGrandPrix, "radial_nav.container.btn_grand_prix"},
        {&GS_TycoonMode::m_BtnGarage, "radial_nav.container.btn_garage"},
        {&GS_TycoonMode::m_BtnSettings, "radial_nav.container.btn_settings"},
    };
    for (const Binding& binding : kBindings) {
        this->*binding.handle = tycoonmodehud::Find(movie, binding.path);
    }
    SetRadialLabels();
    ShowMainButtons();
    FlashManager* flash = FlashManager::GetInstance();
    flash->SetVisible(tycoonmodehud::kMovie, "radial_nav", true);
    m_BtnSocial.setMember(swfcore::String("disabled"), swfcore::ASValue(true));
    // The outer radial_nav clip stays visible and the container inside it is hidden;
    // PlayRadialOpen shows that same container again.
    flash->SetHandleVisible(m_RadialContainer, false);
    // The movie outlives the builder: a menu left open by an earlier one
    // (the garage's loading replaces the whole stack) must not leave its
    // button on the open menu's look.
    flash->GotoLabelByHandle(m_BtnMainImage, "open", false);
    m_RadialState = tycoonmodehud::kRadialIdle;
}

void GS_TycoonMode::SetRadialLabels()
{
    FlashManager* flash = FlashManager::GetInstance();
    flash->SetLabelText(m_BtnGrandPrix, "MENU_HUD.Tycoon_Modes_btn_grand_prix.text");
    flash->SetLabelText(m_BtnGarage, "MENU_HUD.Tycoon_Modes_btn_garage.text");
    flash->SetLabelText(m_BtnSocial, "MENU_HUD.Tycoon_Modes_btn_social.text");
    flash->SetLabelText(m_BtnSettings, "MENU_HUD.Tycoon_Modes_btn_settings.text");
}

void GS_TycoonMode::ShowMainButtons()
{
    for (swfcore::CharacterHandle* button : {&m_BtnMain, &m_BtnRace, &m_BtnWorld}) {
        // A button missing from the movie is passed over, and the others still get their call.
        if (button->isValid()) {
            swfcore::ASValue result;
            button->invokeMethod(result, "show", nullptr, 0);
        }
    }
}

// Sets up the movies first, then their input, then the listeners. It can run twice in a row,
// because Listen replaces a listener instead of adding a second one. The radial menu's own buttons
// are left out here; SetRadialListeners binds them once the menu is open.
void GS_TycoonMode::ShowHud()
{
    using namespace tycoonmodehud;
    FlashManager* flash = FlashManager::GetInstance();
    flash->BringMoviesToFront(kBuilderMovies, kBuilderMovieCount);
    flash->SetMoviesVisibleByList(kBuilderMovies, kBuilderMovieCount, true, false);
    flash->SetMoviesVisibleByList(kBuilderMovies, kBuilderMovieCount, false, true);
    // Both movies are in kBuilderMovies, so the list calls above have just turned them on; these
    // two calls must come after those.
    flash->SetMovieVisible("load.swf", false);
    flash->SetMovieVisible("free_ride.swf", false);
    if (m_CloudsOutPending) {
        // The screen stays covered a little longer: the map comes up behind
        // the clouds before they part.
        flash->SetVisible(kCloudsMovie, kClouds, true);
        // The false at the end leaves the clouds standing at the start of "outro". UpdateHud sends
        // them to the same label with true when the delay has run out.
        flash->GotoLabel(kCloudsMovie, kClouds, "outro", false);
        // Two calls of UpdateHud count this down, 2 to 1 and 1 to 0, and the third sets the clouds
        // moving.
        m_CloudsOutDelay = 2;
    }
    m_BtnGrandPrix.setMember(swfcore::String("disabled"), swfcore::ASValue("true"));
    flash->SetMovieVisible(kMovie, true);
    flash->EnableMovieInput(kMovie);
    for (const char* clip : kMarkerClips) {
        flash->SetVisible(kMovie, clip, false);
    }
    // The status bar's buttons answer in the town too.
    flash->EnableMovieInput(PlayerHUD::kMovie);
    PlayerHUD* hud = PlayerHUD::GetInstance();
    hud->ShowAll(true);

    // The stage's handle is not kept in a member, so HideHud looks it up again and must use the
    // same path.
    swfcore::CharacterHandle stage = Find(flash->GetMovie(kMovie), "stage");
    Listen(stage, "click", &OnStageClick, this);
    Listen(m_BtnMain, "tap", &OnMainButtonTap, this);
    Listen(m_BtnRace, "tap", &OnRaceButtonTap, this);
    Listen(m_BtnWorld, "tap", &OnWorldButtonTap, this);
    Listen(m_BtnGotoGarage, "tap", &OnGarageBubbleTap, this);
    hud->SetTrackProgressEnabled(true);
}

// Takes back ShowHud's listeners and the movie's input but leaves the movie visible;
// HideHudOnRelease is what takes it off the screen. The radial buttons' listeners are not touched
// here, as they follow the menu's state.
void GS_TycoonMode::HideHud()
{
    using namespace tycoonmodehud;
    m_Camera.stopGestures();
    // The release of a held mouse button would reach no one while paused.
    m_MouseFingerDown = false;
    // A parting of the clouds that is still waiting is given up; another ShowHud starts the
    // countdown again only if the flag has been set anew.
    m_CloudsOutPending = false;
    if (m_RadialState == kRadialOpen) {
        // This records the wish to close. The closing clip itself starts in a later UpdateHud.
        RequestRadialState(kRadialIdle);
    }
    FlashManager* flash = FlashManager::GetInstance();
    swfcore::CharacterHandle stage = Find(flash->GetMovie(kMovie), "stage");
    stage.removeEventListener("click", &OnStageClick, false);
    m_BtnMain.removeEventListener("tap", &OnMainButtonTap, false);
    m_BtnRace.removeEventListener("tap", &OnRaceButtonTap, false);
    m_BtnWorld.removeEventListener("tap", &OnWorldButtonTap, false);
    m_BtnGotoGarage.removeEventListener("tap", &OnGarageBubbleTap, false);
    flash->DisableMovieInput(kMovie);
    PlayerHUD::GetInstance()->SetTrackProgressEnabled(false);
}

void GS_TycoonMode::HideHudOnRelease()
{
    m_Camera.stopGestures();
    PlayerHUD::GetInstance()->HideAll();
    FlashManager* flash = FlashManager::GetInstance();
    flash->SetMovieVisible(tycoonmodehud::kMovie, false);
    flash->SetVisible(tycoonmodehud::kDialogMovie, "mc_quest_icons", false);
}

// Asks for the menu to end up in Open or Idle. At rest it enters the matching transition state at
// once; while a clip is still playing only the target changes. UpdateHud then starts the clip,
// waits for its end and moves on to the target. Opening from Idle runs 4 to 5, then to 0 when the
// clip is over, and to 1 on the call after that.
void GS_TycoonMode::RequestRadialState(int32_t target)
{
    // Asking for the state the menu already has must change nothing, or a target would be left
    // behind with no transition to use it up.
    if (target == m_RadialState) {
        return;
    }
    if (!m_RadialPlayer.IsPlaying()) {
        if (m_RadialState == tycoonmodehud::kRadialOpen) {
            m_RadialState = tycoonmodehud::kRadialClosing;
        } else if (m_RadialState == tycoonmodehud::kRadialIdle) {
            m_RadialState = tycoonmodehud::kRadialOpening;
        }
    }
    // The transition ends in the state before the target, which switches
    // the listeners on its next frame.
    m_RadialTarget =
        (target == tycoonmodehud::kRadialOpen || target == tycoonmodehud::kRadialIdle) ? target - 1 : target;
}

// Meant to run once a frame: the cloud delay is counted in calls, and the radial menu takes at
// most one step per call.
void GS_TycoonMode::UpdateHud()
{
    using namespace tycoonmodehud;
    FlashManager* flash = FlashManager::GetInstance();
    if (m_CloudsOutPending) {
        if (m_CloudsOutDelay > 0) {
            --m_CloudsOutDelay;
        } else {
            flash->SetVisible(kCloudsMovie, kClouds, true);
            flash->GotoLabel(kCloudsMovie, kClouds, "outro", true);
            m_Camera.startIntro();
            PlaySound("ev_sfx_clouds_out");
            m_CloudsOutPending = false;
        }
    } else if (flash->IsVisible(kCloudsMovie, kClouds) && !flash->IsPlaying(kCloudsMovie, kClouds)) {
        // The clouds have parted: what they hid goes.
        flash->SetMovieVisible(kWorldMapMovie, false);
        flash->SetVisible(kWorldMapMovie, GS_WorldMap::kScreen, false);
        flash->SetVisible(kCloudsMovie, kClouds, false);
    }

    // The player is updated before the switch, so that IsPlaying and AtEnd below speak of this
    // frame.
    m_RadialPlayer.Update();
    switch (m_RadialState) {
    case kRadialOpened:
    case kRadialClosed:
        // One call after its clip has ended the menu comes to rest, 0 to 1 or 3 to 4. The step
        // comes before SetRadialListeners, which reads m_RadialState to decide what to bind.
        ++m_RadialState;
        SetRadialListeners();
        break;
    case kRadialClosing:
    case kRadialOpening:
        // Neither transition state is Open, so this takes the menu's listeners off, and a menu in
        // motion does not answer taps.
        SetRadialListeners();
        // A target outside 0 to 5, such as the -1 that stands for none, sends the menu through the
        // reset branch on the next call.
        if (m_RadialTarget < kRadialOpened || m_RadialTarget > kRadialOpening) {
            m_RadialState = kRadialReset;
        } else if (!m_RadialPlayer.IsPlaying()) {
            // A player that is not playing can mean two things: at its end the clip has done its
            // work, otherwise it has not been started yet and is started now.
            if (m_RadialPlayer.AtEnd()) {
                // Read before FinishRadialTransition overwrites the state. The quest icons come
                // back after a closing, not after an opening.
                const bool closed = m_RadialState == kRadialClosing;
                FinishRadialTransition();
                if (closed) {
                    SetQuestIconsVisible(true);
                }
            } else if (m_RadialState == kRadialClosing) {
                // The button's image shows what the next tap will do, so a closing menu gets
                // "open" and an opening one gets "close".
                flash->GotoLabelByHandle(m_BtnMainImage, "open", false);
                PlayRadialClose();
            } else {
                flash->GotoLabelByHandle(m_BtnMainImage, "close", false);
                PlayRadialOpen();
            }
        }
        break;
    case kRadialReset:
        ShowMainButtons();
        PlayRadialClose();
        m_RadialState = kRadialIdle;
        m_RadialTarget = -1;
        m_RadialPlayer.Clear();
        break;
    default:
        break;
    }
}

void GS_TycoonMode::PlayRadialOpen()
{
    // The container may still be hidden from BindHudButtons, so it is shown before its clip
    // starts.
    FlashManager::GetInstance()->SetHandleVisible(m_RadialContainer, true);
    m_RadialPlayer.Init(m_RadialContainer, "open", "is_open", true);
    SetQuestIconsVisible(false);
}

void GS_TycoonMode::PlayRadialClose()
{
    m_RadialPlayer.Init(m_RadialContainer, "close", "is_closed", true);
}

void GS_TycoonMode::FinishRadialTransition()
{
    m_RadialState = m_RadialTarget;
    m_RadialTarget = -1;
    // Clearing matters for the next transition: a player still at its end would be taken for a
    // finished clip, and the menu would change state without playing anything.
    m_RadialPlayer.Clear();
    // A tap on the settings button waits here for the transition to finish. The flag is cleared
    // before the push, so one request opens the settings once.
    if (m_SettingsRequested) {
        m_SettingsRequested = false;
        StateUtils::PushOverCurrent(new GS_Setting());
    }
}

// Binds the menu's four buttons in Open and unbinds them in any other state. The quest icons are
// switched the opposite way, so that they and the open menu do not both take taps.
void GS_TycoonMode::SetRadialListeners()
{
    using tycoonmodehud::Listen;
    if (m_RadialState == tycoonmodehud::kRadialOpen) {
        Listen(m_BtnSocial, "tap", &OnSocialButtonTap, this);
        Listen(m_BtnGrandPrix, "tap", &OnGrandPrixButtonTap, this);
        Listen(m_BtnGarage, "tap", &OnGarageButtonTap, this);
        Listen(m_BtnSettings, "tap", &OnSettingsButtonTap, this);
        DisableQuestIcons();
        return;
    }
    m_BtnSocial.removeEventListener("tap", &OnSocialButtonTap, false);
    m_BtnGrandPrix.removeEventListener("tap", &OnGrandPrixButtonTap, false);
    m_BtnGarage.removeEventListener("tap", &OnGarageButtonTap, false);
    m_BtnSettings.removeEventListener("tap", &OnSettingsButtonTap, false);
    EnableQuestIcons();
}

// Returns true while a hand-off is pending, including the call that carries it out, so the caller
// can tell that the builder is on its way out. An m_HandOff other than the two known values means
// there is none.
bool GS_TycoonMode::UpdateHandOff()
{
    if (m_HandOff != tycoonmodehud::kHandOffWorld && m_HandOff != tycoonmodehud::kHandOffGarage) {
        return false;
    }
    if (tycoonmodehud::CloudsSettled()) {
        if (m_HandOff == tycoonmodehud::kHandOffWorld) {
            HandleWorldTapped();
        } else {
            GoToGarage();
        }
    }
    return true;
}

// The world map is reached in two ways. The town pushes a new map on top of itself, while a track
// expects the map to lie directly below it and goes back by popping the builder.
void GS_TycoonMode::HandleWorldTapped()
{
    if (m_HandOff != tycoonmodehud::kHandOffWorld) {
        return;
    }
    if (isInTownTycoon()) {
        auto* map = new GS_WorldMap();
        map->m_ReturnedFromTycoon = 1;
        PushState(map);
        return;
    }
    if (isInTrackTycoon()) {
        auto* parent = dynamic_cast<GS_StateBase*>(GetParentState());
        if (parent == nullptr || !parent->isKindOf(GS_WORLDMAP)) {
            ZKLegacy::Api::AssertFail(__FILE__, __LINE__, __func__,
                                      "GS_Parent(this)->isKindOf(GS_StateBase::GS_WORLDMAP)");
            return;
        }
        // The flag is set before the pop, so it is in place when the map takes over. The
        // static_cast rests on the isKindOf test above.
        static_cast<GS_WorldMap*>(parent)->m_ReturnedFromTycoon = 1;
        ZKLegacy::System::gxStateStack::GetInstance()->PopState();
        if (Game* game = Game::GetInstance()) {
            game->SetStateChanging(true);
        }
        return;
    }
    ZKLegacy::Api::AssertFail(__FILE__, __LINE__, __func__, "false");
}

void GS_TycoonMode::GoToGarage()
{
    if (m_HandOff != tycoonmodehud::kHandOffGarage) {
        return;
    }
    TycoonMapManager* maps = TycoonMapManager::GetInstance();
    // Without a current map there is no scene to hide.
    if (!maps->GetCurrentMapName().empty()) {
        maps->SetCurrentMapVisible(false);
    }
    PushState(new GS_LoadingSystem(GS_LoadingSystem::kModeGarage));
}

// ---- The Flash callbacks ----

void GS_TycoonMode::OnMainButtonTap(swfcore::NativeEventCall& /*call*/)
{
    using namespace tycoonmodehud;
    GS_TycoonMode* builder = CurrentBuilder();
    if (builder == nullptr) {
        return;
    }
    // Taps are answered in the two resting states; during a transition neither branch matches and
    // the tap has no effect. The tutorial moves on when the menu is opened, not when it is closed.
    if (builder->m_RadialState == kRadialOpen) {
        builder->RequestRadialState(kRadialIdle);
    } else if (builder->m_RadialState == kRadialIdle) {
        builder->RequestRadialState(kRadialOpen);
        TutorialManager* tutorial = TutorialManager::GetInstance();
        if (tutorial->GetStep() == kStepOpenMenu) {
            tutorial->NextSubStep();
        }
    }
}

void GS_TycoonMode::OnRaceButtonTap(swfcore::NativeEventCall& /*call*/)
{
    using namespace tycoonmodehud;
    if (CurrentBuilder() == nullptr) {
        return;
    }
    TutorialManager* tutorial = TutorialManager::GetInstance();
    if (tutorial->GetStep() == kStepFirstRace || tutorial->GetStep() == kStepSecondRace) {
        tutorial->NextSubStep();
    }
    // The race goes on top of the builder at once, with no clouds and no hand-off.
    StateUtils::PushOverCurrent(new GS_StartRace(0));
}

void GS_TycoonMode::OnWorldButtonTap(swfcore::NativeEventCall& /*call*/)
{
    using namespace tycoonmodehud;
    GS_TycoonMode* builder = CurrentBuilder();
    if (builder == nullptr) {
        return;
    }
    if (builder->m_RadialState != kRadialIdle) {
        builder->RequestRadialState(kRadialIdle);
    }
    // The request and the clouds belong in the same callback. With m_HandOff set and the clouds
    // still hidden, CloudsSettled would answer true and the next UpdateHandOff would leave without
    // cover.
    builder->m_HandOff = kHandOffWorld;
    CloudsIn();
}

void GS_TycoonMode::OnGarageBubbleTap(swfcore::NativeEventCall& /*call*/)
{
    using namespace tycoonmodehud;
    GS_TycoonMode* builder = CurrentBuilder();
    if (builder == nullptr) {
        return;
    }
    builder->m_HandOff = kHandOffGarage;
    CloudsIn();
    FlashManager::GetInstance()->SetVisible(kMovie, "mc_bubbles.GotoGarage", false);
    // UpdateMarkers shows the bubble for less than 5000 ms after this time. Tapped 2000 ms into
    // its life, the bubble now counts as 12000 ms old and is not shown again by the next update.
    DataManager::GetInstance()->m_GarageBubbleTime -= kGarageBubbleSetBack;
}

void GS_TycoonMode::OnGrandPrixButtonTap(swfcore::NativeEventCall& /*call*/)
{
    if (tycoonmodehud::CurrentBuilder() == nullptr) {
        return;
    }
    StateUtils::PushOverCurrent(new GS_GrandPrixMain());
}

void GS_TycoonMode::OnGarageButtonTap(swfcore::NativeEventCall& /*call*/)
{
    using namespace tycoonmodehud;
    GS_TycoonMode* builder = CurrentBuilder();
    if (builder == nullptr) {
        return;
    }
    TutorialManager* tutorial = TutorialManager::GetInstance();
    if (tutorial->GetStep() == kStepOpenMenu) {
        FlashManager::GetInstance()->SetVisible(kDialogMovie, "mc_tutorial", false);
        // The tutorial jumps straight to step 44 here, where the main and race buttons move it
        // with NextSubStep.
        tutorial->SetStep(kStepAfterGarage);
    }
    if (builder->m_RadialState != kRadialIdle) {
        builder->RequestRadialState(kRadialIdle);
    }
    builder->m_HandOff = kHandOffGarage;
    CloudsIn();
}

void GS_TycoonMode::OnSocialButtonTap(swfcore::NativeEventCall& /*call*/)
{
    // The social button is disabled in the movie; a tap that gets through
    // only tells the player what it will be.
    StateUtils::PushOverCurrent(new GS_Help("TUTORIAL.FPP_Social_01.text", 2, 1));
}

void GS_TycoonMode::OnSettingsButtonTap(swfcore::NativeEventCall& /*call*/)
{
    using namespace tycoonmodehud;
    GS_TycoonMode* builder = CurrentBuilder();
    if (builder == nullptr) {
        return;
    }
    if (builder->m_RadialState != kRadialIdle) {
        builder->RequestRadialState(kRadialIdle);
    }
    // The settings open once the menu has closed.
    builder->m_SettingsRequested = true;
}

// Sorts a click into world or HUD by the name of the clip that was hit. For a HUD clip the
// builder's touch tracking is reset, so that pressing a button does not also count as a tap on the
// map behind it.
void GS_TycoonMode::OnStageClick(swfcore::NativeEventCall& call)
{
    using namespace tycoonmodehud;
    GS_TycoonMode* builder = CurrentBuilder();
    if (builder == nullptr || call.target == nullptr || !call.target->isValid()) {
        return;
    }
    const swfcore::String name = call.target->getName();
    ZKLegacy::Api::debug_out("GS_TycoonMode::OnStageClick %s", name.c_str());
    for (const char* clip : kPassThroughClips) {
        if (name == clip) {
            // A click on the background closes the menu; the finger stays
            // the world's.
            if (builder->m_RadialState != kRadialIdle) {
                builder->RequestRadialState(kRadialIdle);
            }
            return;
        }
    }
    builder->GetTouchTracker().Reset();
    builder->m_TapHeld = false;
}
