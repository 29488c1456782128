/*
 * Runs the race preview as a state on the stack. Create looks up what the map works with (scene
 * manager, driver, button clips, textures), Resume brings it to life, Pause takes its listeners
 * and movie away again, and Release drops the loaded world. The button listeners carry the map's
 * address, which the tap handlers turn back into the map before pushing the next state. Resume
 * also has the panel written from the game data and the profile, and the challenge record found
 * then decides whether the next button works. Update moves the camera each frame but holds back
 * the rest while the town movie has the input focus.
 */
#include "Game/States/GS_GrandPrixMap.h"

#include <algorithm>
#include <cstdio>

#include "Core/GameUtils.h"
#include "Game/Actors/SceneCache.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Flash/MenuStringManager.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/Quests/QuestManager.h"
#include "Game/States/GS_GrandPrixMain.h"
#include "Game/States/GS_LoadingSystem.h"
#include "Game/States/GS_StartRace.h"
#include "Game/Town/TycoonObject.h"
#include "Game/Town/TycoonObjectManager.h"
#include "Modules/SystemSanityCheck/StateUtils.h"
#include "Modules/aulo/AuloSoundManager.h"
#include "ZKLegacy/Commons.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "swfcore/script/NativeListenerFunction.h"
#include "tessel/io/IFileSystem.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"
#include "zkf/event/EventManager.h"

namespace gsgrandprixmap {

constexpr const char* kMovie = GS_GrandPrixMap::kMovie;
// These paths start with the same clip name as kPanel, so hiding the panel hides everything named
// here. A renamed clip has to change in both places.
constexpr const char* kBackButton = "mc_trackpreview.anim.btn_back";
constexpr const char* kNextButton = "mc_trackpreview.anim.btn_next";
constexpr const char* kTitle = "mc_trackpreview.anim.mc_title.tf";
// Each text has a shadow field behind it that must be given the same words whenever the text
// changes.
constexpr const char* kTitleShadow = "mc_trackpreview.anim.mc_title.tf_shadow";
constexpr const char* kChallenge = "mc_trackpreview.anim.mc_challenge.tf_challenge";
constexpr const char* kChallengeShadow = "mc_trackpreview.anim.mc_challenge.tf_challenge_shadow";
constexpr const char* kLimit = "mc_trackpreview.anim.mc_challenge.tf_time";
constexpr const char* kLimitShadow = "mc_trackpreview.anim.mc_challenge.tf_time_shadow";
constexpr const char* kMedals = "mc_trackpreview.anim.mc_bestTime.mc_medals";
constexpr const char* kBestLabel = "mc_trackpreview.anim.mc_bestTime.tf_player";
constexpr const char* kBestLabelShadow = "mc_trackpreview.anim.mc_bestTime.tf_player_shadow";
constexpr const char* kBest = "mc_trackpreview.anim.mc_bestTime.tf_time";
constexpr const char* kBestShadow = "mc_trackpreview.anim.mc_bestTime.tf_time_shadow";
// Carries the same font sizes as FormatRaceTime, so the field looks alike with and without a time.
// It must be set as HTML.
constexpr const char* kNoTime = "<font size='36'>--:--:</font><font size='24'>---</font>";

// The race and vehicle code that follows the map reads its tracks from this
// archive; a build without it reads them from the data folder.
constexpr const char* kTrackArchive = "zeph";
// Textures the race draws with, held so that they stay loaded between races.
constexpr struct {
    // The position in this table is the index GetTexture takes, so reordering the rows changes
    // which texture a caller gets. "white.tga" fills slots 2 and 3, each holding its own
    // reference.
    const char* file;
    tessel::video::E_TEXTURE_WRAP wrap;
} kTextures[GS_GrandPrixMap::kTextureCount] = {
    {"arrow.png", tessel::video::ETW_REPEAT},
    {"New_Asphalt.tga", tessel::video::ETW_REPEAT},
    {"white.tga", tessel::video::ETW_CLAMP_TO_EDGE},
    {"white.tga", tessel::video::ETW_CLAMP_TO_EDGE},
};

// The map's stack leaves: the ambience fades quicker than the music.
constexpr float kAmbienceFade = 2.0f;
constexpr float kMusicFade = 4.0f;

// May be null, so callers test the result before playing or stopping anything.
AuloSoundManager* Sound()
{
    return AuloSoundManager::GetInstance();
}

// The map a listener was added for, unless the current state is on its way
// out.
GS_GrandPrixMap* MapOfTap(const swfcore::NativeEventCall& call)
{
    // The listener stored the map as an integer in Listen. The cast is only valid while that map
    // is alive, which is why the listeners have to be gone before it is deleted.
    auto* map = reinterpret_cast<GS_GrandPrixMap*>(call.userData);
    // A current state that is missing, or is not a GS_StateBase, gives null here and does not
    // block the tap. Only one that is already being released does, so a late tap cannot push
    // another state on top of a closing one.
    auto* current = dynamic_cast<GS_StateBase*>(StateUtils::GetCurrentState());
    if (map == nullptr || (current != nullptr && current->IsStateBeingReleased())) {
        return nullptr;
    }
    return map;
}

// Hands a newly made state to the stack; the caller keeps no pointer to it. The game object does
// the push when there is one, otherwise the stack is used directly.
void Push(ZKLegacy::System::gxGameState* state)
{
    if (Game* game = Game::GetInstance()) {
        game->PushState(state);
    } else {
        ZKLegacy::System::gxStateStack::GetInstance()->PushState(state);
    }
}

// Removes first in both cases, so repeated calls with `on` leave a single registration, at the
// latest priority. Without an event manager it does nothing.
void Receive(zkf::EventReceiver* receiver, bool on, int priority)
{
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        events->RemoveEventReceiver(receiver);
        if (on) {
            events->AddEventReceiver(receiver, priority);
        }
    }
}

}  // namespace gsgrandprixmap

GS_GrandPrixMap::GS_GrandPrixMap() = default;

GS_GrandPrixMap::~GS_GrandPrixMap()
{
    gsgrandprixmap::Receive(this, false, kEventPriority);
}

// Also answers for the base's types, whereas isKindOf matches this state's own id alone.
bool GS_GrandPrixMap::IsType(int stateType)
{
    return stateType == kTypeId || GS_StateBase::IsType(stateType);
}

int GS_GrandPrixMap::Create()
{
    GS_StateBase::Create();
    m_drawing = false;
    m_highlighted = nullptr;
    m_inputArmed = false;
    m_challenge = nullptr;
    Game* game = Game::GetInstance();
    // Each pointer depends on the one before: no game means no scene manager, then no driver and
    // no texture manager. The steps below test for null and skip their part, and Create still
    // succeeds.
    m_sceneManager = game != nullptr ? game->GetSceneManager() : nullptr;
    m_driver = m_sceneManager != nullptr ? m_sceneManager->getVideoDriver() : nullptr;
    if (m_sceneManager != nullptr) {
        if (tessel::io::IFileSystem* files = m_sceneManager->getFileSystem()) {
            // A missing archive is not mounted: its files come from the
            // data folder.
            files->addFileArchive(gsgrandprixmap::kTrackArchive, true, true);
        }
    }
    tessel::video::CTextureManager* textures = m_driver != nullptr ? m_driver->getTextureManager() : nullptr;
    if (m_driver != nullptr) {
        if (textures != nullptr) {
            textures->setFlag(1u, true);
        }
        m_driver->setClearColor(tessel::video::SColor(0, 0, 0, 0));
    }
    FlashManager* flash = FlashManager::GetInstance();
    // Only looked up here. The listeners go on in Resume and come off in Pause, so the buttons
    // answer only while the map is active.
    m_backButton = flash->GetCharacterHandle(kMovie, gsgrandprixmap::kBackButton);
    m_nextButton = flash->GetCharacterHandle(kMovie, gsgrandprixmap::kNextButton);
    for (int i = 0; i < kTextureCount; ++i) {
        // Cleared before the load, so a slot without a texture manager is empty and does not keep
        // a texture from an earlier Create.
        m_textures[i] = nullptr;
        if (textures == nullptr) {
            continue;
        }
        m_textures[i] = textures->getTexture(gsgrandprixmap::kTextures[i].file);
        if (m_textures[i]) {
            m_textures[i]->setWrapAll(gsgrandprixmap::kTextures[i].wrap);
        }
    }
    return 1;
}

void GS_GrandPrixMap::Release()
{
    GS_StateBase::Release();
    gsgrandprixmap::Receive(this, false, kEventPriority);
    // A map released without a pause first must not leave listeners that
    // point at it.
    Listen(false);
    if (AuloSoundManager* sound = gsgrandprixmap::Sound()) {
        sound->StopAmbience(gsgrandprixmap::kAmbienceFade);
        sound->StopMusic(gsgrandprixmap::kMusicFade);
    }
    // Has to come before the objects are released: it calls into the highlighted object and then
    // forgets it, and afterwards the pointer could refer to an object that is gone.
    ClearHighlight(true);
    if (TycoonObjectManager* objects = TycoonObjectManager::GetInstance()) {
        objects->releaseAll();
    }
    if (SceneCache* cache = SceneCache::GetInstance()) {
        cache->Clear();
    }
    if (m_driver != nullptr) {
        m_driver->onEndFrame();
    }
}

// Attaches or detaches both button listeners from one table of handle and callback. A new button
// needs only a row there, and then Resume, Pause and Release all cover it.
void GS_GrandPrixMap::Listen(bool on)
{
    struct Listener {
        swfcore::CharacterHandle GS_GrandPrixMap::*handle;
        swfcore::NativeEventCallback callback;
    };
    static constexpr Listener kListeners[] = {
        {&GS_GrandPrixMap::m_backButton, &OnBackTap},
        {&GS_GrandPrixMap::m_nextButton, &OnNextTap},
    };
    for (const Listener& listener : kListeners) {
        swfcore::CharacterHandle& handle = this->*listener.handle;
        // A clip the movie does not have gives an invalid handle, and that button is simply left
        // without a listener.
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

void GS_GrandPrixMap::Resume()
{
    if (QuestManager* quests = QuestManager::GetInstance()) {
        quests->RefreshDisplayedQuests();
        quests->UpdateQuestIcons();
    }
    // Set on every resume and not just in Create, because a state that ran on top may have changed
    // the mode.
    DataManager::GetInstance()->SetGrandPrix(true);
    Listen(true);
    // Looks the race up afresh, so a selection made on the cup screen while the map was paused is
    // picked up here. It also makes the panel visible again after a tap handler has hidden it.
    ShowTrackInfo();
    GS_StateBase::Resume();

    // The map camera keeps no pan offset apart from its look-at point, which
    // the centring below sets.
    m_camera.SetScreenAnchor(tessel::core::vector2df(0.5f, 0.5f));
    if (m_sceneManager != nullptr) {
        m_sceneManager->setActiveCamera(m_camera.GetCameraNode().get());
    }
    // With no flagged object the camera stays where it last looked.
    if (const TycoonObject* start = TycoonObjectManager::GetInstance()->getFirstFlaggedObject()) {
        m_camera.CenterOn(start->GetWorldPosition());
    }
    gsgrandprixmap::Receive(this, true, kEventPriority);
    m_camera.ApplyFovOption();
    if (AuloSoundManager* sound = gsgrandprixmap::Sound()) {
        sound->PlayMusic("evt_bgm_map");
        sound->PlayAmbience("ev_sfx_amb_outdoors");
    }
    if (m_sceneManager != nullptr) {
        m_sceneManager->update(tessel::scene::CSceneManager::kReadTimer);
    }
    if (QuestManager* quests = QuestManager::GetInstance()) {
        quests->RefreshDisplayedQuests();
    }
    m_camera.ComputeMapBounds();
    if (m_driver != nullptr) {
        m_driver->onEndFrame();
    }
    m_drawing = true;
    // Makes the next Update without town focus count as the first one, which clears the highlight
    // again.
    m_inputArmed = false;
    ResetStartTime();
    // Drops touches begun under another screen, so they do not act on the map.
    GetTouchTracker().Reset();
    FlashManager* flash = FlashManager::GetInstance();
    flash->SetMovieVisible("free_ride.swf", false);
    flash->SetMovieVisible(kMovie, true);
    flash->EnableMovieInput(kMovie);
}

void GS_GrandPrixMap::Pause()
{
    // Switches the highlight off but keeps the pointer, unlike Release, which also forgets the
    // object.
    ClearHighlight(false);
    GS_StateBase::Pause();
    Listen(false);
    gsgrandprixmap::Receive(this, false, kEventPriority);
    m_drawing = false;
    FlashManager* flash = FlashManager::GetInstance();
    flash->SetMovieVisible(kMovie, false);
    flash->DisableMovieInput(kMovie);
}

void GS_GrandPrixMap::Update(int64_t dt)
{
    GS_StateBase::Update(dt);
    if (m_sceneManager != nullptr) {
        m_sceneManager->update(tessel::scene::CSceneManager::kReadTimer);
    }
    m_camera.UpdateMapView(static_cast<float>(dt));
    m_camera.ComputeMapBounds();
    FlashManager* flash = FlashManager::GetInstance();
    // While the town movie has the focus, touches are thrown away every frame and the function
    // ends here. A garage request, the developer keys and completed quests therefore wait until
    // the focus is given up, though the camera and scene have already been updated.
    if (flash->HasInputFocus(kTownMovie)) {
        m_inputArmed = false;
        GetTouchTracker().Reset();
        return;
    }
    // Runs once per return of the focus: the first free frame arms the input and removes a
    // highlight left from before.
    if (!m_inputArmed) {
        m_inputArmed = true;
        ClearHighlight(false);
    }
    DataManager* data = DataManager::GetInstance();
    if (data->m_GoToGarageRequest) {
        // Cleared before the change of state, so one request leads to one loading.
        data->m_GoToGarageRequest = false;
        flash->SetVisible("dialog_bubble.swf", "mc_tutorial", false);
        ZKLegacy::System::gxStateStack::GetInstance()->ChangeState(
            true, new GS_LoadingSystem(GS_LoadingSystem::kModeGarage), nullptr);
        // The stack has just been told to change, so nothing more is done for this map in this
        // frame.
        return;
    }
    HandleDeveloperKeys();
    if (QuestManager* quests = QuestManager::GetInstance()) {
        quests->PopCompletedQuest();
    }
}

void GS_GrandPrixMap::HandleDeveloperKeys()
{
    const tessel::core::vector3df& target = m_camera.GetLookAt();
    if (GameUtils::IsKeyDown(kKeyC) && GameUtils::WasKeyReleased(kKeyX)) {
        FlyingText& texts = GetFlyingTexts();
        texts.Add(target, L" 1", 2);
        // Relies on Add placing the new label last; the index is taken right after it for that
        // reason.
        texts.GetLabel(texts.GetLabelCount() - 1).value = 1;
    }
    if (GameUtils::WasKeyReleased(kKeyZ)) {
        GetFlyingTexts().Add(target, L"Cheat for Best Time!", 2);
        // The panel is not rewritten here. The new time appears at the next ShowBestTime, as
        // 13:20:000 for 800000 ms.
        UserData::GetInstance()->SetBestRaceTime(kCheatBestTime);
    }
}

void GS_GrandPrixMap::Render()
{
    GS_StateBase::Render();
    if (m_drawing && m_sceneManager != nullptr) {
        m_sceneManager->drawAll();
    }
    // Drawn after the scene so that the texts lie over it, and drawn even when m_drawing is off.
    GetFlyingTexts().Draw();
}

void GS_GrandPrixMap::OnMouseWheel(float delta)
{
    m_camera.ZoomByWheel(delta);
}

void GS_GrandPrixMap::ClearHighlight(bool forget)
{
    if (m_highlighted != nullptr) {
        // The map camera only ever looks where it is put, so there is no
        // following to end.
        m_highlighted->SetHighlighted(false);
    }
    if (forget) {
        m_highlighted = nullptr;
    }
}

// Splits the time by division and remainder: 83456 ms gives 83456 / 60000 = 1 minute, 23456 / 1000
// = 23 seconds and 456 left over, shown as 01:23:456. Minutes are not wrapped into hours, so an
// hour reads 60:00:000.
std::string GS_GrandPrixMap::FormatRaceTime(int64_t milliseconds)
{
    milliseconds = std::max<int64_t>(milliseconds, 0);
    char text[128];
    std::snprintf(text, sizeof(text), "<font size='36'>%02d:%02d:</font><font size='24'>%03d</font>",
                  static_cast<int>(milliseconds / 60000), static_cast<int>((milliseconds % 60000) / 1000),
                  static_cast<int>(milliseconds % 1000));
    return text;
}

std::string GS_GrandPrixMap::FormatChallenge(int32_t laps, bool html)
{
    char text[160];
    if (html) {
        std::snprintf(text, sizeof(text),
                      "<font color='#000000'>Finish </font><font color='#E60000'>%d laps</font><font "
                      "color='#000000'> under</font>",
                      static_cast<int>(laps));
    } else {
        std::snprintf(text, sizeof(text), "Finish %d laps under", static_cast<int>(laps));
    }
    return text;
}

void GS_GrandPrixMap::ShowTrackInfo()
{
    FlashManager* flash = FlashManager::GetInstance();
    flash->SetVisible(kMovie, "mc_dimmer", false);
    flash->SetVisible(kMovie, kPanel, true);
    // The selected race counts from 0 and the keys from 1: selection 4 gives
    // "ELEMENTS.US_RACE05.text" for the title and "US_RACE05_CHALLENGE01" for the challenge.
    const int32_t race = DataManager::GetInstance()->GetSelectedGrandPrixRace() + 1;
    char key[64];
    std::snprintf(key, sizeof(key), "ELEMENTS.US_RACE%02d.text", static_cast<int>(race));
    Game* game = Game::GetInstance();
    const char* title = MenuStringManager::GetString(key, game != nullptr ? game->GetLanguageTable() : 0);
    flash->SetText(kMovie, gsgrandprixmap::kTitle, title);
    flash->SetText(kMovie, gsgrandprixmap::kTitleShadow, title);

    std::snprintf(key, sizeof(key), "US_RACE%02d_CHALLENGE%02d", static_cast<int>(race), 1);
    m_challenge = DataManager::GetInstance()->GetChallenge(key);
    // Called before the null test so that the best time is current even for a race without a
    // challenge. In that case the challenge and limit fields keep their former text.
    ShowBestTime();
    if (m_challenge == nullptr) {
        ZKLegacy::Api::AssertFail(__FILE__, __LINE__, "GS_GrandPrixMap::ShowTrackInfo",
                                  "m_challenge && \"No challenge entry %s\"", key);
        return;
    }
    const int32_t laps = DataManager::GetChallengeLaps(m_challenge);
    flash->SetHtmlText(kMovie, gsgrandprixmap::kChallenge, FormatChallenge(laps, true).c_str());
    // The shadow gets the plain wording, because the colour tags of the other form would override
    // the shadow's own colour. The limit's markup sets sizes only, so its shadow can share it.
    flash->SetText(kMovie, gsgrandprixmap::kChallengeShadow, FormatChallenge(laps, false).c_str());
    // The list's limit is read as it is: widened before it becomes
    // milliseconds, so no value overflows.
    const std::string limit = FormatRaceTime(int64_t{DataManager::GetChallengeTimeLimit(m_challenge)} * 1000);
    flash->SetHtmlText(kMovie, gsgrandprixmap::kLimit, limit.c_str());
    flash->SetHtmlText(kMovie, gsgrandprixmap::kLimitShadow, limit.c_str());
}

void GS_GrandPrixMap::ShowBestTime()
{
    FlashManager* flash = FlashManager::GetInstance();
    const UserData* user = UserData::GetInstance();
    const int32_t best = user->GetBestRaceTime();
    std::string time;
    // Zero or less means no time has been set: the dashes are shown and the medal clip is hidden.
    if (best <= 0) {
        time = gsgrandprixmap::kNoTime;
        flash->SetVisible(kMovie, gsgrandprixmap::kMedals, false);
    } else {
        time = FormatRaceTime(best);
        flash->SetVisible(kMovie, gsgrandprixmap::kMedals, true);
        int32_t medal = 0;
        // The tests are strict and start with target 2, so the first one met decides the frame.
        // With targets of 90000 for 2 and 100000 for 1, a best of 89999 gives frame 2, exactly
        // 90000 gives frame 1, and 100000 gives frame 0.
        if (best < user->GetRaceTargetTime(2)) {
            medal = 2;
        } else if (best < user->GetRaceTargetTime(1)) {
            medal = 1;
        }
        flash->GotoFrame(kMovie, gsgrandprixmap::kMedals, medal, false);
    }
    flash->SetText(kMovie, gsgrandprixmap::kBestLabel, "Time to Beat:");
    flash->SetText(kMovie, gsgrandprixmap::kBestLabelShadow, "Time to Beat:");
    flash->SetHtmlText(kMovie, gsgrandprixmap::kBest, time.c_str());
    flash->SetHtmlText(kMovie, gsgrandprixmap::kBestShadow, time.c_str());
}

void GS_GrandPrixMap::OnBackTap(swfcore::NativeEventCall& call)
{
    if (gsgrandprixmap::MapOfTap(call) == nullptr) {
        return;
    }
    // The cup selection is a clip of this same movie, so the panel is hidden to keep the two from
    // showing together. ShowTrackInfo brings it back.
    FlashManager::GetInstance()->SetVisible(kMovie, kPanel, false);
    gsgrandprixmap::Push(new GS_GrandPrixMain());
}

void GS_GrandPrixMap::OnNextTap(swfcore::NativeEventCall& call)
{
    GS_GrandPrixMap* map = gsgrandprixmap::MapOfTap(call);
    // Without its challenge the race cannot be started.
    if (map == nullptr || map->m_challenge == nullptr) {
        return;
    }
    FlashManager::GetInstance()->SetVisible(kMovie, kPanel, false);
    gsgrandprixmap::Push(new GS_StartRace(GS_StartRace::kGrandPrixMode));
}
