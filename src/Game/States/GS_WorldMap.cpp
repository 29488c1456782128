/*
 * Answers taps on the map's places and carries the player into a builder once its map has loaded.
 * The listeners get the map back from the event's userData, fill the ribbon from kPlaces and
 * remember the choice in m_SelectedMap; a go tap then fills m_MapInfo. From there m_MapInfo.kind
 * decides what a frame does: while it is set, Update leaves the frame to HandleMapLoading, which
 * waits for the clouds, steps the load, changes the state and clears m_MapInfo. Create has to run
 * before Resume, since it binds the handles that Listen and the ribbon work on.
 */
#include "Game/States/GS_WorldMap.h"

#include <cinttypes>

#include "Game/Flash/CFlashFX.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Flash/PlayerHUD.h"
#include "Game/Game.h"
#include "Game/States/GS_TrackTycoon.h"
#include "Game/States/GS_TycoonMode.h"
#include "Game/Town/TycoonMapManager.h"
#include "Modules/SystemSanityCheck/StateUtils.h"
#include "Modules/aulo/AuloSoundManager.h"
#include "ZKLegacy/Commons.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "swfcore/script/NativeListenerFunction.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ICameraSceneNode.h"
#include "zkf/event/EventManager.h"

namespace gsworldmap {

// The ribbon's parts are reached by their full path from the movie's root. The ribbon itself and
// its go button are also held as handles, because one is moved and the other is listened to.
constexpr const char* kRibbon = "mc_worldmap.anim.TownInfo";
constexpr const char* kTitle = "mc_worldmap.anim.TownInfo.tf_title";
constexpr const char* kRibbonFrame = "mc_worldmap.anim.TownInfo.ribbon";
constexpr const char* kIcon = "mc_worldmap.anim.TownInfo.icon";
constexpr const char* kGo = "mc_worldmap.anim.TownInfo.btn_goto";
constexpr const char* kLockMessage = "mc_worldmap.anim.TownInfo.lockmsg";
constexpr const char* kLockText = "mc_worldmap.anim.TownInfo.lockmsg.tf_text";
constexpr const char* kLockShadow = "mc_worldmap.anim.TownInfo.lockmsg.tf_shadow";

// A place of the map as its ribbon shows it. The locks are the map's own:
// they do not follow the player's progress.
struct Place {
    const char* title;
    int32_t ribbonFrame;
    int32_t iconFrame;
    bool canGo;
    // Null for the town, which has no lock texts.
    const char* lockMessage;
    // What the go button then opens; -1 for none.
    int32_t selection;
};

// The row number is the place number the tap handlers pass to ShowPlace, so rows can't be
// reordered alone. Row 1 has selection 1, which a go tap hands to GotoTrackTycoon(1); rows 2 and 3
// can't be entered and select nothing.
constexpr Place kPlaces[] = {
    {"GASKET HOLLOW", 0, 0, true, nullptr, 0},
    {"DUSTY SPUR INN", 1, 1, true, "Unlock 3 more cars!", 1},
    {"CLOVER RIDGE", 1, 2, false, "Unlock 3 more cars!", -1},
    {"WATERFALL", 1, 2, false, "Unlock 7 more cars!", -1},
};

// The lock badges on the map, by track.
constexpr struct {
    // Has to agree with canGo in kPlaces: track 1 can be entered and has its badge hidden, tracks
    // 2 and 3 can't and show theirs.
    const char* path;
    bool shown;
} kLockBadges[] = {
    {"mc_worldmap.anim.btn_track1.lock", false},
    {"mc_worldmap.anim.btn_track2.lock", true},
    {"mc_worldmap.anim.btn_track3.lock", true},
};

void PlaySound(const char* label)
{
    // Without a sound manager the map simply stays silent.
    if (AuloSoundManager* sound = AuloSoundManager::GetInstance()) {
        sound->Play(label);
    }
}

// The caller hands in its own line and function, as __LINE__ in here would point at this helper.
// The expression goes through "%s", so a percent sign in it is not taken for a format.
void Check(bool condition, int line, const char* function, const char* expression)
{
    if (!condition) {
        ZKLegacy::Api::AssertFail(__FILE__, line, function, "%s", expression);
    }
}

// The map a listener was added for, unless a tap must be ignored: the
// current state is on its way out and no hand-off runs.
GS_WorldMap* MapOfTap(const swfcore::NativeEventCall& call)
{
    // The `this` that Listen stored as an integer when it added the listener.
    auto* map = reinterpret_cast<GS_WorldMap*>(call.userData);
    // Null when there is no current state or when it isn't a GS_StateBase; the tap then counts, as
    // nothing is known to be on its way out.
    auto* current = dynamic_cast<GS_StateBase*>(StateUtils::GetCurrentState());
    if (map == nullptr || (current != nullptr && current->IsStateBeingReleased() && !map->IsLoadingMap())) {
        return nullptr;
    }
    return map;
}

}  // namespace gsworldmap

GS_WorldMap::GS_WorldMap() = default;

GS_WorldMap::~GS_WorldMap()
{
    // Release does this too; here it covers a map destroyed without a Release, which would leave
    // the event manager holding a dead pointer.
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        events->RemoveEventReceiver(this);
    }
}

bool GS_WorldMap::IsType(int stateType)
{
    return stateType == kTypeId || GS_StateBase::IsType(stateType);
}

int GS_WorldMap::Create()
{
    GS_StateBase::Create();
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        // Taken out before it is added, so that a repeated Create leaves one registration.
        events->RemoveEventReceiver(this);
        events->AddEventReceiver(this, kEventPriority);
    }
    // What came up, for the program's log.
    ZKLegacy::Api::debug_out("GS_WorldMap");
    Game* game = Game::GetInstance();
    m_SceneManager = game != nullptr ? game->GetSceneManager() : nullptr;
    FlashManager* flash = FlashManager::GetInstance();
    struct Binding {
        swfcore::CharacterHandle GS_WorldMap::*handle;
        const char* path;
    };
    // Pointers to members let one loop bind the handles. A new clip needs a handle in the class
    // and a row here.
    static constexpr Binding kBindings[] = {
        {&GS_WorldMap::m_TownInfo, gsworldmap::kRibbon},
        {&GS_WorldMap::m_BtnTown, "mc_worldmap.anim.btn_town"},
        {&GS_WorldMap::m_BtnTrack1, "mc_worldmap.anim.btn_track1"},
        {&GS_WorldMap::m_BtnTrack2, "mc_worldmap.anim.btn_track2"},
        {&GS_WorldMap::m_BtnTrack3, "mc_worldmap.anim.btn_track3"},
        {&GS_WorldMap::m_BtnLayer, "mc_worldmap.anim.btn_layer"},
        {&GS_WorldMap::m_BtnGo, gsworldmap::kGo},
    };
    CFlashFX* movie = flash->GetMovie(kMovie);
    for (const Binding& binding : kBindings) {
        // Emptied first, so that without the movie the handle is invalid instead of still naming a
        // clip from an earlier Create.
        this->*binding.handle = swfcore::CharacterHandle();
        if (movie != nullptr) {
            movie->Find(this->*binding.handle, binding.path);
        }
    }
    if (m_SceneManager != nullptr) {
        // The counted pointer keeps this camera alive while other states make their own active, so
        // Release can still hand it back.
        m_SavedActiveCamera = m_SceneManager->getActiveCamera();
    }
    // Starts with no hand-off armed; a kind left over from before would send the first Update into
    // HandleMapLoading.
    ResetMapInfo();
    return 1;
}

void GS_WorldMap::Release()
{
    GS_StateBase::Release();
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        events->RemoveEventReceiver(this);
    }
    // A map popped without a pause first must not leave listeners that
    // point at it.
    Listen(false);
    if (m_SceneManager != nullptr) {
        m_SceneManager->setActiveCamera(m_SavedActiveCamera.get());
    }
}

// Turning on is a removal followed by an add, turning off is the removal alone, so either call may
// be repeated.
void GS_WorldMap::Listen(bool on)
{
    struct Listener {
        swfcore::CharacterHandle GS_WorldMap::*handle;
        swfcore::NativeEventCallback callback;
    };
    static constexpr Listener kListeners[] = {
        {&GS_WorldMap::m_BtnTown, &OnTownButtonTap},     {&GS_WorldMap::m_BtnTrack1, &OnTrack1ButtonTap},
        {&GS_WorldMap::m_BtnTrack2, &OnTrack2ButtonTap}, {&GS_WorldMap::m_BtnTrack3, &OnTrack3ButtonTap},
        {&GS_WorldMap::m_BtnGo, &OnGoButtonTap},         {&GS_WorldMap::m_BtnLayer, &OnLayerTap},
    };
    for (const Listener& listener : kListeners) {
        swfcore::CharacterHandle& handle = this->*listener.handle;
        // A clip the movie lacks is passed over, and the other buttons still get their listeners.
        if (!handle.isValid()) {
            continue;
        }
        // Replaced, so that a second resume leaves one listener.
        handle.removeEventListener("tap", listener.callback, false);
        if (on) {
            handle.addEventListener("tap", listener.callback, reinterpret_cast<uintptr_t>(this), false, 0);
        }
    }
}

void GS_WorldMap::Resume()
{
    GS_StateBase::Resume();
    Listen(true);
    FlashManager* flash = FlashManager::GetInstance();
    flash->SetMovieVisible(kMovie, true);
    flash->SetVisible(kMovie, kScreen, true);
    flash->SetMovieVisible(kCloudsMovie, true);
    // On a first visit the flag is 0 and the clouds are hidden at once. After a builder they play
    // "outro" over the map, and Update hides them when the clip stops.
    if (m_ReturnedFromTycoon != 0) {
        flash->SetVisible(kCloudsMovie, kClouds, true);
        flash->GotoLabel(kCloudsMovie, kClouds, "outro", true);
        HideTownInfo();
        gsworldmap::PlaySound("ev_sfx_clouds_out");
    } else {
        flash->SetVisible(kCloudsMovie, kClouds, false);
    }
    flash->EnableMovieInput(kMovie);
    for (const auto& badge : gsworldmap::kLockBadges) {
        flash->SetVisible(kMovie, badge.path, badge.shown);
    }
    PlayerHUD* hud = PlayerHUD::GetInstance();
    hud->ShowAll(true);
    hud->SetCoinsVisible(false);
    hud->SetCashVisible(false);
    hud->SetTrackProgressEnabled(true);
    // Back to the town's number, so a track chosen before the pause is not what a later go tap
    // opens.
    m_SelectedMap = 0;
    gsworldmap::Check(!IsLoadingMap(), __LINE__, "GS_WorldMap::Resume", "IsLoadingMap() == false");
}

void GS_WorldMap::Pause()
{
    GS_StateBase::Pause();
    // While another state is on top, a tap on the map's buttons must not reach it. Resume adds the
    // listeners again.
    Listen(false);
    gsworldmap::Check(!IsLoadingMap(), __LINE__, "GS_WorldMap::Pause", "IsLoadingMap() == false");
}

void GS_WorldMap::Update(int64_t dt)
{
    // The state base's update is skipped for as long as the hand-off holds the frame.
    if (HandleMapLoading()) {
        return;
    }
    FlashManager* flash = FlashManager::GetInstance();
    // Visible but no longer playing means the clouds have finished. With a hand-off armed the
    // return above comes first, so clouds standing closed over a loading map are not hidden here.
    if (flash->IsVisible(kCloudsMovie, kClouds) && !flash->IsPlaying(kCloudsMovie, kClouds)) {
        flash->SetVisible(kCloudsMovie, kClouds, false);
    }
    GS_StateBase::Update(dt);
}

void GS_WorldMap::Render() {}

void GS_WorldMap::ShowPlace(int32_t place, swfcore::CharacterHandle& button)
{
    // `place` is not range-checked: it must be 0 to 3, as the four handlers pass it.
    const gsworldmap::Place& row = gsworldmap::kPlaces[place];
    FlashManager* flash = FlashManager::GetInstance();
    flash->SetHandleVisible(m_TownInfo, true);
    flash->SetText(kMovie, gsworldmap::kTitle, row.title);
    flash->GotoFrame(kMovie, gsworldmap::kRibbonFrame, row.ribbonFrame, false);
    flash->GotoFrame(kMovie, gsworldmap::kIcon, row.iconFrame, false);
    // The go button and the lock message exclude each other: exactly one of them is asked to show.
    flash->SetVisible(kMovie, gsworldmap::kGo, row.canGo);
    flash->SetVisible(kMovie, gsworldmap::kLockMessage, !row.canGo);
    // For the town the texts of the last place shown stay in the clip, unseen because the lock
    // message was hidden above.
    if (row.lockMessage != nullptr) {
        flash->SetText(kMovie, gsworldmap::kLockText, row.lockMessage);
        flash->SetText(kMovie, gsworldmap::kLockShadow, row.lockMessage);
    }
    // Ribbon and buttons are all children of mc_worldmap.anim, so a button's position can be given
    // to the ribbon unchanged.
    if (button.isValid() && m_TownInfo.isValid()) {
        float x = 0.0f;
        float y = 0.0f;
        button.getPosition(x, y);
        m_TownInfo.setPosition(x, y);
    }
    // A locked place keeps the earlier choice: after DUSTY SPUR INN and then CLOVER RIDGE
    // m_SelectedMap is still 1, but the go button is hidden.
    if (row.selection >= 0) {
        m_SelectedMap = row.selection;
    }
}

void GS_WorldMap::HideTownInfo()
{
    FlashManager::GetInstance()->SetHandleVisible(m_TownInfo, false);
}

void GS_WorldMap::OnTownButtonTap(swfcore::NativeEventCall& call)
{
    if (GS_WorldMap* map = gsworldmap::MapOfTap(call)) {
        map->ShowPlace(0, map->m_BtnTown);
    }
}

void GS_WorldMap::OnTrack1ButtonTap(swfcore::NativeEventCall& call)
{
    if (GS_WorldMap* map = gsworldmap::MapOfTap(call)) {
        map->ShowPlace(1, map->m_BtnTrack1);
    }
}

void GS_WorldMap::OnTrack2ButtonTap(swfcore::NativeEventCall& call)
{
    if (GS_WorldMap* map = gsworldmap::MapOfTap(call)) {
        map->ShowPlace(2, map->m_BtnTrack2);
    }
}

void GS_WorldMap::OnTrack3ButtonTap(swfcore::NativeEventCall& call)
{
    if (GS_WorldMap* map = gsworldmap::MapOfTap(call)) {
        map->ShowPlace(3, map->m_BtnTrack3);
    }
}

// Hides the ribbon even where MapOfTap would ignore the tap, as this starts nothing. The selection
// is left alone.
void GS_WorldMap::OnLayerTap(swfcore::NativeEventCall& call)
{
    if (auto* map = reinterpret_cast<GS_WorldMap*>(call.userData)) {
        map->HideTownInfo();
    }
}

void GS_WorldMap::OnGoButtonTap(swfcore::NativeEventCall& call)
{
    GS_WorldMap* map = gsworldmap::MapOfTap(call);
    // A second go tap while the clouds close would start another hand-off
    // over the one already armed.
    if (map == nullptr || map->IsLoadingMap()) {
        return;
    }
    // 0 is the town, both from its row in kPlaces and from the reset in Resume; 1 and up are track
    // numbers.
    if (map->m_SelectedMap < 1) {
        map->GotoTownTycoon();
    } else {
        map->GotoTrackTycoon(map->m_SelectedMap);
    }
}

void GS_WorldMap::GotoTownTycoon()
{
    m_MapInfo.name = kTownMapName;
    // Arms the hand-off: IsLoadingMap is true from here on, and the next Update goes to
    // HandleMapLoading.
    m_MapInfo.kind = kMapTown;
    m_MapInfo.cloudsTransition = true;
    gsworldmap::Check(!m_MapInfo.loadingStarted, __LINE__, "GS_WorldMap::GotoTownTycoon",
                      "m_MapInfo.loadingStarted == false");
    StartClouds();
}

void GS_WorldMap::GotoTrackTycoon(int32_t track)
{
    // The track number survives only in the map's name; the kind is the same for all tracks.
    m_MapInfo.name = TycoonMapManager::GetTrackMapName(track);
    m_MapInfo.kind = kMapTrack;
    m_MapInfo.cloudsTransition = true;
    gsworldmap::Check(!m_MapInfo.loadingStarted, __LINE__, "GS_WorldMap::GotoTrackTycoon",
                      "m_MapInfo.loadingStarted == false");
    StartClouds();
}

// Starting the clip is also what delays the load, because HandleMapLoading waits while the clouds
// play. Without the transition the clip isn't touched.
void GS_WorldMap::StartClouds()
{
    if (!m_MapInfo.cloudsTransition) {
        return;
    }
    FlashManager* flash = FlashManager::GetInstance();
    flash->SetVisible(kCloudsMovie, kClouds, true);
    flash->GotoLabel(kCloudsMovie, kClouds, "intro", true);
    gsworldmap::PlaySound("ev_sfx_clouds_in");
}

// Goes through its phases over many calls: wait for the clouds, start the load, step it, change
// the state. If LoadMapStep first returns true on its third call, the hand-off took one starting
// call and three stepping calls after the clouds, and the log says 3 steps.
bool GS_WorldMap::HandleMapLoading()
{
    if (!IsLoadingMap()) {
        return false;
    }
    FlashManager* flash = FlashManager::GetInstance();
    if (flash->IsPlaying(kCloudsMovie, kClouds)) {
        // The map waits until the clouds cover the screen.
        gsworldmap::Check(m_MapInfo.cloudsTransition, __LINE__, "GS_WorldMap::HandleMapLoading",
                          "m_MapInfo.cloudsTransition == true");
        return true;
    }
    TycoonMapManager* maps = TycoonMapManager::GetInstance();
    if (!m_MapInfo.loadingStarted) {
        // The map may vanish now that the clouds are closed over it. Without clouds it stays in
        // view until the load is done.
        if (m_MapInfo.cloudsTransition) {
            flash->SetVisible(kMovie, kScreen, false);
        }
        // Used for the log line only; the load takes the same path either way.
        const bool cached = maps->IsMapSceneCached(m_MapInfo.name);
        ZKLegacy::Api::debug_out("GS_WorldMap loads %s%s", m_MapInfo.name.c_str(), cached ? " from the cache" : "");
        maps->LoadMapStart(m_MapInfo.name);
        m_MapInfo.loadingStarted = true;
        m_LoadSteps = 0;
        return true;
    }
    ++m_LoadSteps;
    if (!maps->LoadMapStep()) {
        return true;
    }
    ZKLegacy::Api::debug_out("GS_WorldMap loaded %s in %" PRId32 " steps", m_MapInfo.name.c_str(), m_LoadSteps);
    switch (m_MapInfo.kind) {
    case kMapTown: {
        gsworldmap::Check(maps->IsTownMapLoaded(), __LINE__, "GS_WorldMap::HandleMapLoading",
                          "S_TycoonMapManager->IsTownMapLoaded()");
        // Null if the map lies over some other state. The pop below still happens, only nobody is
        // told about the clouds.
        if (auto* town = dynamic_cast<GS_TycoonMode*>(GetParentState())) {
            town->m_CloudsOutPending = m_MapInfo.cloudsTransition;
        }
        ZKLegacy::System::gxStateStack::GetInstance()->PopState();
        if (Game* game = Game::GetInstance()) {
            game->SetStateChanging(true);
        }
        break;
    }
    case kMapTrack: {
        gsworldmap::Check(maps->IsTrackMapLoaded(), __LINE__, "GS_WorldMap::HandleMapLoading",
                          "S_TycoonMapManager->IsTrackMapLoaded()");
        auto* track = new GS_TrackTycoon();
        // Set before the push, so the builder has it no matter how much of it the push runs at
        // once.
        track->m_CloudsOutPending = m_MapInfo.cloudsTransition;
        if (Game* game = Game::GetInstance()) {
            game->PushState(track);
        } else {
            ZKLegacy::System::gxStateStack::GetInstance()->PushState(track);
        }
        break;
    }
    default:
        // A kind without a case is reported, and the reset below still ends the hand-off, so the
        // map isn't held in loading.
        gsworldmap::Check(false, __LINE__, "GS_WorldMap::HandleMapLoading", "false");
        break;
    }
    flash->SetVisible(kMovie, kScreen, false);
    // Comes last, since the switch and the lines above still read the name, the kind and the
    // clouds flag.
    ResetMapInfo();
    return true;
}

void GS_WorldMap::ResetMapInfo()
{
    // Assigning a fresh value empties the name and puts kind back to kMapNone and both flags to
    // false, so fields added to MapInfo are reset as well.
    m_MapInfo = MapInfo();
}
