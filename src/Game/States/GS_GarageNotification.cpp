/*
 * Shows the front notification of the profile's queue and, once its close button is tapped,
 * applies it to the player's vehicles. Create resolves the movie's clips and fills them through
 * InitMovie, but the popup takes taps only after Resume, which enables input and adds the
 * listeners; Pause and Release take them away again. A tap runs Close, takes the notification off
 * the queue, hands it to Apply and saves. A notification that cannot be shown goes through Drop
 * instead, which skips Apply. m_Closing is shared by these paths and keeps the popup from leaving
 * the stack twice.
 */
#include "Game/States/GS_GarageNotification.h"
#include "Game/Flash/MenuPictures.h"

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Game/Flash/CFlashFX.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/States/GS_GarageMode.h"
#include "Game/Tutorial/TutorialManager.h"
#include "Modules/SystemSanityCheck/StateUtils.h"
#include "Modules/aulo/AuloSoundManager.h"
#include "ZKLegacy/Commons.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "swfcore/core/String.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/NativeListenerFunction.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/video/ITexture.h"
#include "zkf/event/EventManager.h"

namespace garagenotification {

constexpr const char* kReportFile = "GS_GarageNotification";
constexpr const char* kTapEvent = "tap";
constexpr const char* kClickEvent = "click";
// The vehicle's picture takes the place of this exported bitmap.
constexpr const char* kPictureBitmap = "CarDummy";
constexpr const char* kBubbleMovie = "dialog_bubble.swf";
constexpr const char* kTutorialClip = "mc_tutorial";
// Release sets this step when it finds the tutorial at kTutorialStep, so 46 becomes 47.
constexpr int32_t kTutorialStepAfter = 47;

// These clips are switched together and opposite to kUnlockDummy: an unlock hides them, an upgrade
// shows them.
constexpr GS_GarageNotification::Clip kUpgradeClips[] = {
    GS_GarageNotification::kBtnClass, GS_GarageNotification::kIconUpgrade, GS_GarageNotification::kArrow,
    GS_GarageNotification::kUpgradeDummy};

// The catalogue's first record of vehicle `id`; null when it lists none.
const UserData::CarRecord* FindVehicle(const std::vector<UserData::CarRecord>& catalogue, const std::string& id)
{
    // The result points into the caller's vector, so it holds only while that vector is left
    // unchanged. InitMovie copies the record for this reason.
    for (const UserData::CarRecord& record : catalogue) {
        if (record.id == id) {
            return &record;
        }
    }
    return nullptr;
}

void SetVisible(swfcore::CharacterHandle& clip, bool visible)
{
    FlashManager::GetInstance()->SetHandleVisible(clip, visible);
}

}  // namespace garagenotification

GS_GarageNotification::GS_GarageNotification() = default;

GS_GarageNotification::~GS_GarageNotification()
{
    // The movie's listeners went with the release (the stack releases every
    // state it made); the UI host may be gone by now.
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        events->RemoveEventReceiver(this);
    }
}

bool GS_GarageNotification::IsType(int stateType)
{
    return stateType == kTypeId;
}

int GS_GarageNotification::Create()
{
    GS_StateBase::Create();
    m_Closing = false;
    InitMovie();
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        // Removing first keeps a single registration if Create runs again on the same object.
        events->RemoveEventReceiver(this);
        events->AddEventReceiver(this, kEventPriority);
    }
    Game* game = Game::GetInstance();
    m_SceneManager = game != nullptr ? game->GetSceneManager() : nullptr;
    return 1;
}

void GS_GarageNotification::InitMovie()
{
    FlashManager* flash = FlashManager::GetInstance();
    CFlashFX* movie = flash->GetMovie(kMovie);
    for (int32_t i = 0; i < kClipCount; ++i) {
        // Handles are emptied before the lookup, so when the movie is not loaded none of them
        // still refers to a clip from an earlier Create.
        m_Clips[i] = swfcore::CharacterHandle();
        if (movie != nullptr) {
            movie->Find(m_Clips[i], kClipPaths[i]);
        }
    }
    m_Stage = swfcore::CharacterHandle();
    if (movie != nullptr) {
        movie->Find(m_Stage, "stage");
    }

    m_Notification = UserData::GetInstance()->PeekNotification();
    flash->SetTextByHandle(m_Clips[kTitle], m_Notification.title.c_str());
    flash->SetTextByHandle(m_Clips[kMessage], m_Notification.message.c_str());

    // Rebuilt, so that the levels shown are the player's as they stand now.
    const UserData::CarRecord* listed =
        garagenotification::FindVehicle(DataManager::GetInstance()->GetCarLists(true), m_Notification.vehicleId);
    if (listed == nullptr) {
        ZKLegacy::Api::AssertFail(garagenotification::kReportFile, __LINE__, "GS_GarageNotification::InitMovie",
                                  "vehicle != NULL && \"the notification's vehicle %s is not in the catalogue\"",
                                  m_Notification.vehicleId.c_str());
        Drop();
        return;
    }
    // A copy, so that GetVehicle stays valid when the catalogue is rebuilt later.
    m_Vehicle = *listed;

    // Without a picture for the vehicle, the movie's bitmap is left as it is.
    if (const boost::intrusive_ptr<tessel::video::ITexture> picture =
            MenuPictures::Find(MenuPictures::FileName(m_Vehicle.id, ".png"))) {
        flash->ReplaceTexture(kMovie, garagenotification::kPictureBitmap, picture.get());
    }

    // Both known flags set the visibility of the two groups of clips outright, so nothing depends
    // on how the movie or an earlier popup left them.
    switch (m_Notification.flag) {
    case kTypeUnlock:
        garagenotification::SetVisible(m_Clips[kUnlockDummy], true);
        for (const Clip clip : garagenotification::kUpgradeClips) {
            garagenotification::SetVisible(m_Clips[clip], false);
        }
        break;
    case kTypeUpgrade: {
        const int32_t category = m_Notification.upgradeType;
        // The category indexes both kCategoryLabels and the vehicle's upgradeLevels below, so it
        // must be checked before either is read. Category 2, for example, selects the label
        // "tire".
        if (category < 0 || category >= kCategoryCount) {
            ZKLegacy::Api::AssertFail(garagenotification::kReportFile, __LINE__, "GS_GarageNotification::InitMovie",
                                      "category >= 0 && category < 4 && \"upgrade category %" PRId32 " out of range\"",
                                      category);
            Drop();
            return;
        }
        garagenotification::SetVisible(m_Clips[kUnlockDummy], false);
        for (const Clip clip : garagenotification::kUpgradeClips) {
            garagenotification::SetVisible(m_Clips[clip], true);
        }
        flash->GotoLabelByHandle(m_Clips[kIconUpgrade], kCategoryLabels[category], false);
        char label[32];
        // The label shows the stored level plus one, the level the upgrade leads to: a stored 2
        // gives "class 3". The sum is made in 64 bits, and the longest text, 6 characters, 20 for
        // the number and the terminator, takes 27 of the 32 bytes.
        std::snprintf(label, sizeof label, "class %" PRId64, int64_t{m_Vehicle.upgradeLevels[category]} + 1);
        m_Clips[kBtnClass].setMember(swfcore::String("label"), swfcore::ASValue(label));
        break;
    }
    default:
        Drop();
        return;
    }

    // The popup is shown last, after the paths that drop the notification have returned. Release
    // relies on this when it tests the clip's visibility to decide whether to play "hide".
    garagenotification::SetVisible(m_Clips[kPopup], true);
    flash->GotoLabelByHandle(m_Clips[kPopup], "show", true);
}

// Used by InitMovie alone. The notification leaves the queue even when Close returns early because
// the popup is not on top, and the save follows the removal so that it covers it.
void GS_GarageNotification::Drop()
{
    Close();
    UserData* profile = UserData::GetInstance();
    profile->PopNotification();
    profile->SaveIfDue(true);
}

// A second call does nothing, since m_Closing stays set until the next Create.
void GS_GarageNotification::Close()
{
    // The stack pops whatever is on top.
    if (m_Closing || StateUtils::GetCurrentState() != this) {
        return;
    }
    m_Closing = true;
    ZKLegacy::System::gxStateStack::GetInstance()->PopState();
}

void GS_GarageNotification::Release()
{
    GS_StateBase::Release();
    StopListening();
    // A popup dropped at Create never showed.
    if (m_Clips[kPopup].isVisible()) {
        FlashManager::GetInstance()->GotoLabelByHandle(m_Clips[kPopup], "hide", true);
    }
    if (TutorialManager* tutorial = TutorialManager::GetInstance(); tutorial->GetStep() == kTutorialStep) {
        tutorial->SetStep(garagenotification::kTutorialStepAfter);
    }
}

void GS_GarageNotification::StopListening()
{
    RemoveListeners();
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        events->RemoveEventReceiver(this);
    }
}

void GS_GarageNotification::Update(int64_t dt)
{
    // The state below is updated first, and is skipped once it is being released.
    if (GS_StateBase* below = Below()) {
        below->Update(dt);
    }
    GS_StateBase::Update(dt);
}

void GS_GarageNotification::Render()
{
    if (m_SceneManager == nullptr) {
        return;
    }
    m_SceneManager->update(tessel::scene::CSceneManager::kReadTimer, false);
    m_SceneManager->drawAll();
}

void GS_GarageNotification::Pause()
{
    GS_StateBase::Pause();
    // The listeners go while the movie can still be reached; Resume adds them again. The state
    // below also stops receiving events, because another state now covers both.
    RemoveListeners();
    FlashManager::GetInstance()->DisableMovieInput(kMovie);
    zkf::EventManager* events = zkf::EventManager::GetInstance();
    if (GS_StateBase* below = Below(); below != nullptr && events != nullptr) {
        events->RemoveEventReceiver(below);
    }
}

void GS_GarageNotification::Resume()
{
    GS_StateBase::Resume();
    if (m_Closing) {
        // Dropped at Create: nothing to tap.
        return;
    }
    FlashManager* flash = FlashManager::GetInstance();
    flash->EnableMovieInput(kMovie);
    AddListeners();
    // The garage below still turns its vehicle under the finger.
    zkf::EventManager* events = zkf::EventManager::GetInstance();
    if (GS_StateBase* below = Below(); below != nullptr && events != nullptr) {
        // Removed before it is added, so the state below ends up registered once, whether or not a
        // Pause came before.
        events->RemoveEventReceiver(below);
        events->AddEventReceiver(below, kEventPriority);
    }
    if (TutorialManager::GetInstance()->GetStep() == kTutorialStep) {
        flash->SetVisible(garagenotification::kBubbleMovie, garagenotification::kTutorialClip, false);
    }
}

void GS_GarageNotification::AddListeners()
{
    // Makes repeated calls harmless to the count: each clip keeps one listener of ours.
    RemoveListeners();
    // The listener carries this raw address and OnCloseTap casts it back, so the listeners must be
    // removed before the popup is destroyed. Release does that through StopListening.
    const auto owner = reinterpret_cast<uintptr_t>(this);
    m_Stage.addEventListener(garagenotification::kClickEvent, &OnStageClick, owner, false, 0);
    m_Clips[kBtnClose].addEventListener(garagenotification::kTapEvent, &OnCloseTap, owner, false, 0);
    m_Listening = true;
}

void GS_GarageNotification::RemoveListeners()
{
    if (!m_Listening) {
        return;
    }
    // Cleared before the movie is looked up, so that the flag is right on both ways out.
    m_Listening = false;
    if (FlashManager::GetInstance()->GetMovie(kMovie) == nullptr) {
        // The movie went first, and with it every listener on its clips.
        return;
    }
    // The event, the function and the false flag must match those given in AddListeners for the
    // listener to be found.
    m_Stage.removeEventListener(garagenotification::kClickEvent, &OnStageClick, false);
    m_Clips[kBtnClose].removeEventListener(garagenotification::kTapEvent, &OnCloseTap, false);
}

GS_StateBase* GS_GarageNotification::Below() const
{
    auto* below = dynamic_cast<GS_StateBase*>(GetParentState());
    // The cast gives null for a parent that is not a GS_StateBase, so callers treat it like a
    // missing one.
    return below != nullptr && !below->IsStateBeingReleased() ? below : nullptr;
}

void GS_GarageNotification::OnCloseTap(swfcore::NativeEventCall& call)
{
    auto* popup = reinterpret_cast<GS_GarageNotification*>(call.userData);
    if (popup == nullptr || popup->m_Closing || StateUtils::GetCurrentState() != popup ||
        popup->IsStateBeingReleased()) {
        return;
    }
    // Below is not used here because it returns null both for a missing parent and for one being
    // released. A missing parent still lets the popup close; one on its way out makes the tap
    // count for nothing, and the notification stays queued.
    if (auto* below = dynamic_cast<GS_StateBase*>(popup->GetParentState());
        below != nullptr && below->IsStateBeingReleased()) {
        return;
    }
    // Close sets m_Closing first, so a further tap is turned away above and cannot pop a second
    // notification. The save comes last, after the queue and the vehicles have both changed.
    popup->Close();
    UserData* profile = UserData::GetInstance();
    popup->Apply(profile->PopNotification());
    profile->SaveIfDue(true);
}

void GS_GarageNotification::Apply(const UserData::Notification& notification)
{
    UserData* profile = UserData::GetInstance();
    // Null when the state below is not the garage; the profile is still updated and just the
    // garage's visual response is left out.
    auto* garage = dynamic_cast<GS_GarageMode*>(Below());
    if (notification.flag == kTypeUnlock) {
        const UserData::CarRecord* listed =
            garagenotification::FindVehicle(DataManager::GetInstance()->GetCarLists(false), notification.vehicleId);
        if (listed == nullptr) {
            ZKLegacy::Api::AssertFail(garagenotification::kReportFile, __LINE__, "GS_GarageNotification::OnCloseTap",
                                      "vehicle != NULL && \"the unlocked vehicle %s is not in the catalogue\"",
                                      notification.vehicleId.c_str());
            // The notification is already off the queue and OnCloseTap still saves, so it does not
            // come back.
            return;
        }
        profile->UpdateOwnedCar(*listed);
        if (garage != nullptr) {
            garage->SetUnlockedLighting();
        }
        return;
    }
    if (notification.flag != kTypeUpgrade) {
        return;
    }
    profile->FinishUpgrade(notification.vehicleId, notification.upgradeType);
    // Looked up after FinishUpgrade, so the stats are worked out from the record as the finished
    // upgrade leaves it.
    if (UserData::CarRecord* owned = profile->GetOwnedCar(notification.vehicleId)) {
        UserData::ApplyVehicleStats(*owned);
    }
    if (garage != nullptr) {
        garage->PlayUpgradeAnimation();
    }
    if (AuloSoundManager* sound = AuloSoundManager::GetInstance()) {
        sound->Play(kUpgradeSound);
    }
}

// Clicks that reach the stage stop here.
void GS_GarageNotification::OnStageClick(swfcore::NativeEventCall&) {}
