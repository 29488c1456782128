/*
 * Announces an unlocked vehicle in two panels and enters it in the player's profile when the
 * second is confirmed. Create finds the clips, fills in texts and picture and starts the first
 * panel; Update follows the running transition and gives a panel's button its tap listener once
 * that panel is open. The next button leads to the rewards panel, whose OK button pops the state
 * and then stores the vehicle. One transition object serves both panels in turn. The listeners
 * carry the popup's address as user data, so they have to be removed before the popup is
 * destroyed.
 */
#include "Game/States/GS_UnlockCar.h"
#include "Game/Flash/MenuPictures.h"
#include "Game/Flash/MenuStringManager.h"

#include <string>
#include <vector>

#include "Game/Flash/CFlashFX.h"
#include "Game/Flash/DialogVehicleManager.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Modules/SystemSanityCheck/StateUtils.h"
#include "ZKLegacy/Commons.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "swfcore/core/String.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/NativeListenerFunction.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ICameraSceneNode.h"
#include "tessel/video/ITexture.h"
#include "zkf/event/EventManager.h"

namespace unlockcarpopup {

constexpr const char* kReportFile = "GS_UnlockCar";
constexpr const char* kTapEvent = "tap";
constexpr const char* kClickEvent = "click";
// The sticker picture takes the place of this exported bitmap.
constexpr const char* kPictureBitmap = "Reward1Dummy";
constexpr const char* kOkLabel = "OKAY!";
constexpr const char* kTitle = "Congratulations";

// The clips the movie keeps hidden until the popup shows them.
constexpr GS_UnlockCar::Clip kShownClips[] = {GS_UnlockCar::kPanel, GS_UnlockCar::kNextContainer,
                                              GS_UnlockCar::kRewards, GS_UnlockCar::kPortrait};
constexpr const char* kRibbon = "ribbon";

}  // namespace unlockcarpopup

// Keeps the pointer and does not copy the record, so the record has to stay valid until
// GiveVehicle has read its id. Null is accepted and gives an empty name and id.
GS_UnlockCar::GS_UnlockCar(UserData::CarRecord* record) : m_record(record) {}

GS_UnlockCar::~GS_UnlockCar()
{
    // The movie's listeners went with the release (the stack releases every
    // state it made); the UI host may be gone by now.
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        events->RemoveEventReceiver(this);
    }
}

// The base class is not asked, so the popup's own id is the only match.
bool GS_UnlockCar::IsType(int stateType)
{
    return stateType == kTypeId;
}

int GS_UnlockCar::Create()
{
    GS_StateBase::Create();
    m_Closing = false;
    InitMovie();
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        events->RemoveEventReceiver(this);
        events->AddEventReceiver(this, kEventPriority);
    }
    Game* game = Game::GetInstance();
    m_SceneManager = game != nullptr ? game->GetSceneManager() : nullptr;
    if (m_SceneManager != nullptr) {
        // Kept for Render, which passes this camera on when the vehicles are drawn to their
        // texture.
        m_SavedCamera = m_SceneManager->getActiveCamera();
    }
    return 1;
}

void GS_UnlockCar::InitMovie()
{
    FlashManager* flash = FlashManager::GetInstance();
    CFlashFX* movie = flash->GetMovie(kMovie);
    if (movie != nullptr) {
        movie->SetVisible(true);
    }
    for (int32_t i = 0; i < kClipCount; ++i) {
        // Emptied before the lookup, so that a missing movie or clip does not leave a handle from
        // an earlier Create.
        m_Clips[i] = swfcore::CharacterHandle();
        if (movie != nullptr) {
            movie->Find(m_Clips[i], kClipPaths[i]);
        }
    }
    m_Stage = swfcore::CharacterHandle();
    if (movie != nullptr) {
        movie->Find(m_Stage, "stage");
    }
    // A hidden clip does not play: its transition would end at once.
    for (const Clip clip : unlockcarpopup::kShownClips) {
        flash->SetHandleVisible(m_Clips[clip], true);
    }
    flash->SetVisible(kMovie, unlockcarpopup::kRibbon, true);

    m_Clips[kBtnOk].setMember(swfcore::String("label"), swfcore::ASValue(unlockcarpopup::kOkLabel));
    const std::string name =
        m_record != nullptr ? MenuStringManager::GetGameText(m_record->displayName) : std::string();
    const std::string message = "Congratulations! " + name + " is now unlocked!";
    flash->SetTextByHandle(m_Clips[kPanelMessage], message.c_str());
    flash->SetTextByHandle(m_Clips[kRibbonTitle], unlockcarpopup::kTitle);

    const std::string id = m_record != nullptr ? m_record->id : std::string();
    boost::intrusive_ptr<tessel::video::ITexture> picture =
        MenuPictures::Find(MenuPictures::FileName(id, "_sticker.png"));
    // The picture named after the vehicle's id comes first, then the placeholder. When neither is
    // found, the movie keeps its own bitmap.
    if (!picture) {
        picture = MenuPictures::Find(kPlaceholderPicture);
    }
    if (picture) {
        flash->ReplaceTexture(kMovie, unlockcarpopup::kPictureBitmap, picture.get());
    }
    // Comes last, because the clips have to be found and made visible before a transition starts
    // on them.
    ShowPanel();
}

// Takes the tap listeners off both buttons, so the next button does nothing until UpdateTransition
// sees its container open. The rewards clip waits at "hidden" meanwhile. Of the clips moved here,
// only the container is tracked.
void GS_UnlockCar::ShowPanel()
{
    RemoveButtonListeners();
    FlashManager* flash = FlashManager::GetInstance();
    flash->GotoLabelByHandle(m_Clips[kPanel], "show", true);
    flash->GotoLabelByHandle(m_Clips[kRewards], "hidden", false);
    m_Transition.Init(m_Clips[kNextContainer], "show", "open", true);
}

// The counterpart of ShowPanel: the first panel and its container play "hide" untracked, while the
// transition now follows the rewards clip, whose end brings the OK button to life.
void GS_UnlockCar::ShowRewards()
{
    RemoveButtonListeners();
    FlashManager* flash = FlashManager::GetInstance();
    flash->GotoLabelByHandle(m_Clips[kPanel], "hide", true);
    flash->GotoLabelByHandle(m_Clips[kNextContainer], "hide", true);
    m_Transition.Init(m_Clips[kRewards], "show", "open", true);
}

void GS_UnlockCar::Release()
{
    // The base goes first, so that a tap callback arriving during the rest finds the state being
    // released and returns.
    GS_StateBase::Release();
    StopListening();
    m_Transition.Clear();
    if (CFlashFX* movie = FlashManager::GetInstance()->GetMovie(kMovie)) {
        movie->SetVisible(false);
    }
}

void GS_UnlockCar::StopListening()
{
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        events->RemoveEventReceiver(this);
    }
    if (FlashManager::GetInstance()->GetMovie(kMovie) == nullptr) {
        // The movie went first, and with it every listener on its clips.
        return;
    }
    RemoveButtonListeners();
    StopStageListening();
}

void GS_UnlockCar::StopStageListening()
{
    if (!m_StageListening) {
        return;
    }
    // Cleared even when the movie is gone, so that a later call returns at once and Resume knows
    // it has to attach again.
    m_StageListening = false;
    if (FlashManager::GetInstance()->GetMovie(kMovie) != nullptr) {
        m_Stage.removeEventListener(unlockcarpopup::kClickEvent, &OnStageClick, false);
    }
}

void GS_UnlockCar::Update(int64_t dt)
{
    UpdateTransition();
    DialogVehicleManager::GetInstance()->Update(dt);
    GS_StateBase::Update(dt);
}

// Does nothing until the tracked clip reaches its end frame, then arms the matching button once.
void GS_UnlockCar::UpdateTransition()
{
    if (!m_Transition.IsActive()) {
        return;
    }
    m_Transition.Update();
    if (!m_Transition.AtEnd()) {
        return;
    }
    // Both clips have an "open": the clip tells which panel it was.
    const int32_t to = m_Transition.GetToFrame();
    swfcore::CharacterHandle& clip = m_Transition.GetClip();
    // The clip and the frame are both compared, and "open" is looked up on the clip itself, since
    // the same label can sit on a different frame in each clip.
    if (clip == m_Clips[kNextContainer] && to == m_Clips[kNextContainer].getFrameByLabel("open")) {
        AddButtonListener(kBtnNext);
    } else if (clip == m_Clips[kRewards] && to == m_Clips[kRewards].getFrameByLabel("open")) {
        AddButtonListener(kBtnOk);
    }
    // Only after the comparisons, because clip refers to the handle inside the transition.
    // Clearing also keeps the next frame from adding the listener again.
    m_Transition.Clear();
}

void GS_UnlockCar::Render()
{
    // Drawn before the scene, and also when there is no scene manager.
    DialogVehicleManager::GetInstance()->RenderToTexture(m_SavedCamera.get());
    if (m_SceneManager == nullptr) {
        return;
    }
    m_SceneManager->update(tessel::scene::CSceneManager::kReadTimer, false);
    m_SceneManager->drawAll();
}

// The button listeners stay attached during a pause; turning off the movie's input is what holds
// back taps.
void GS_UnlockCar::Pause()
{
    GS_StateBase::Pause();
    StopStageListening();
    FlashManager::GetInstance()->DisableMovieInput(kMovie);
}

void GS_UnlockCar::Resume()
{
    GS_StateBase::Resume();
    FlashManager::GetInstance()->EnableMovieInput(kMovie);
    // Create does not attach the stage listener, so the first Resume does. The flag keeps a Resume
    // without a Pause between from adding a second one.
    if (!m_StageListening) {
        m_Stage.addEventListener(unlockcarpopup::kClickEvent, &OnStageClick, reinterpret_cast<uintptr_t>(this), false,
                                 0);
        m_StageListening = true;
    }
}

void GS_UnlockCar::AddButtonListener(Clip button)
{
    const swfcore::NativeEventCallback callback = ListenerOf(button);
    // Replaced, so that opening twice leaves one.
    m_Clips[button].removeEventListener(unlockcarpopup::kTapEvent, callback, false);
    m_Clips[button].addEventListener(unlockcarpopup::kTapEvent, callback, reinterpret_cast<uintptr_t>(this), false, 0);
}

// Called before each panel change and on stopping, whether or not a listener is attached at the
// time.
void GS_UnlockCar::RemoveButtonListeners()
{
    for (const Clip button : {kBtnNext, kBtnOk}) {
        m_Clips[button].removeEventListener(unlockcarpopup::kTapEvent, ListenerOf(button), false);
    }
}

void GS_UnlockCar::OnNextTap(swfcore::NativeEventCall& call)
{
    auto* popup = reinterpret_cast<GS_UnlockCar*>(call.userData);
    if (popup == nullptr || popup->IsStateBeingReleased()) {
        return;
    }
    // Also removes the listener that led here, so further taps on the next button do not restart
    // the rewards panel.
    popup->ShowRewards();
    swfcore::NativeEventCall::stopImmediatePropagation(call);
}

void GS_UnlockCar::OnOkTap(swfcore::NativeEventCall& call)
{
    auto* popup = reinterpret_cast<GS_UnlockCar*>(call.userData);
    // The stack pops whatever is on top.
    if (popup == nullptr || popup->IsStateBeingReleased() || popup->m_Closing ||
        StateUtils::GetCurrentState() != popup) {
        return;
    }
    // Set before the pop, so that a second tap during closing cannot pop the state underneath.
    popup->m_Closing = true;
    ZKLegacy::System::gxStateStack::GetInstance()->PopState();
    // Runs on the popup after the pop, so the object has to outlive PopState.
    popup->GiveVehicle();
    swfcore::NativeEventCall::stopImmediatePropagation(call);
}

void GS_UnlockCar::GiveVehicle()
{
    // Read first: the record may be an element of the catalogue the lookup
    // rebuilds.
    const std::string id = m_record != nullptr ? m_record->id : std::string();
    // Matches by id and stores the catalogue's entry, not the record the popup was given. The
    // first match ends the search.
    for (const UserData::CarRecord& listed : DataManager::GetInstance()->GetCarLists(true)) {
        if (listed.id == id) {
            UserData* profile = UserData::GetInstance();
            profile->UpdateOwnedCar(listed);
            profile->SaveIfDue(true);
            return;
        }
    }
    // Reached when no entry has the id; the miss is reported and the profile stays unchanged.
    ZKLegacy::Api::AssertFail(unlockcarpopup::kReportFile, __LINE__, "GS_UnlockCar::OnOkTap",
                              "vehicle != NULL && \"the unlocked vehicle %s is not in the catalogue\"", id.c_str());
}

// Clicks that reach the stage stop here.
void GS_UnlockCar::OnStageClick(swfcore::NativeEventCall&) {}

// Used for both adding and removing, so that a removal names the callback that was added. Any clip
// other than the next button gets the OK callback, so callers pass only the two buttons.
swfcore::NativeEventCallback GS_UnlockCar::ListenerOf(Clip button)
{
    return button == kBtnNext ? &OnNextTap : &OnOkTap;
}
