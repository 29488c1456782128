/*
 * Runs the popup that shows a vehicle's sticker pieces as lock tiles, plays newly gained ones away
 * and sells the missing ones for cash. Create fills the movie and queues the pieces handed to the
 * constructor; Update then plays the queue one tile at a time, and once it is empty a complete set
 * outside a tutorial closes the popup and puts the vehicle in the profile. Resume attaches the
 * movie's listeners and Pause detaches them, and the static handlers get their popup back from the
 * call's user data. A garage directly below is updated along with the popup and receives events
 * while the popup is current.
 */
#include "Game/States/GS_StickersPopup.h"
#include "Game/Flash/MenuPictures.h"

#include <cstdio>
#include <string>

#include "Game/Flash/CFlashFX.h"
#include "Game/Flash/DialogVehicleManager.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Flash/MenuStringManager.h"
#include "Game/Game.h"
#include "Game/States/GS_GarageMode.h"
#include "Game/States/GS_Help.h"
#include "Game/Tutorial/TutorialManager.h"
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

namespace gsstickerspopup {

constexpr const char* kMovie = GS_StickersPopup::kMovie;
constexpr const char* kTapEvent = "tap";
constexpr const char* kClickEvent = "click";

constexpr const char* kHint = "popup_sticker_hint";
constexpr const char* kHintTitle = "popup_sticker_hint.anim.tf_title";
constexpr const char* kHintText = "popup_sticker_hint.anim.tf_hint";
constexpr const char* kHintClose = "popup_sticker_hint.anim.btn_close";
constexpr const char* kHintShortcut = "popup_sticker_hint.anim.btn_shortcut";
constexpr const char* kPanel = "popup_stickers";
constexpr const char* kCloseButton = "popup_stickers.anim.mask.btn_close";
constexpr const char* kBuyNowText = "popup_stickers.anim.mask.tf_buy_now";
constexpr const char* kCongratsText = "popup_stickers.anim.mask.tf_congrats";
constexpr const char* kBuyButton = "popup_stickers.anim.mask.btn_buy";
// Relative to the buy button and looked up through Child, unlike the full paths around it.
constexpr const char* kBuyTitle = "tf_title";
constexpr const char* kPicture = "popup_stickers.anim.mask.dummy";
// Tiles count from 0 but the profile's stickers from 1: btn_lock0 stands for sticker 1.
constexpr const char* kLockFormat = "popup_stickers.anim.mask.btn_lock%d";
// The exported bitmap the vehicle's sticker picture goes on.
constexpr const char* kPictureBitmap = "StickerDummy";
constexpr const char* kPlaceholderPicture = "placeholder_sticker.png";

constexpr const char* kHintTitleText = "HINT:";
constexpr const char* kHintKey = "MESSAGE.Hint_Freerace.text";
constexpr const char* kShortcutLabel = "DO IT!";
constexpr const char* kBuyNow = "Unlock this car by finding all the pieces or";
constexpr const char* kCongratsFormat = "Congratulations! %s is now unlocked!";
constexpr const char* kBuyIcon = "cash";
// Only the text on the button. The amount charged is kBuyPrice, so a change of price has to touch
// both.
constexpr const char* kBuyLabel = "1,000";
constexpr const char* kBuyTitleText = "BUY";
constexpr const char* kNotEnoughCashKey = "MESSAGE.IAP_Notenough_Cash.text";

// A click on these is a click beside the panel: the movie's strip, or the
// dimmer the panel holds under everything else, covering the stage.
constexpr const char* kOutsideClips[] = {"root1", "dimmer"};

// Tutorial steps: 0 and 61 mean no tutorial runs; from 1 to 60 the
// tutorial leads, and any click closes the popup.
constexpr int32_t kNoTutorialStep = 0;
constexpr int32_t kTutorialDoneStep = 61;
constexpr int32_t kFirstTutorialStep = 1;
constexpr int32_t kLastTutorialStep = 60;

constexpr const char* kReportFile = "GS_StickersPopup";

swfcore::CharacterHandle Find(const char* path)
{
    return FlashManager::GetInstance()->GetCharacterHandle(kMovie, path);
}

// The path is relative to `clip`. An invalid clip gives an empty handle, which SetMember, Invoke
// and Listen then ignore.
swfcore::CharacterHandle Child(swfcore::CharacterHandle& clip, const char* path)
{
    swfcore::RenderFX* fx = clip.getRenderFX();
    if (fx == nullptr || !clip.isValid()) {
        return swfcore::CharacterHandle();
    }
    return fx->findCharacterHandle(path, clip);
}

// Looked up at each call instead of being kept with the other clips; without the movie the handle
// stays empty and listening to it does nothing.
swfcore::CharacterHandle Stage()
{
    swfcore::CharacterHandle stage;
    if (CFlashFX* movie = FlashManager::GetInstance()->GetMovie(kMovie)) {
        movie->Find(stage, "stage");
    }
    return stage;
}

// Replaces the listener, so that binding twice leaves one.
void Listen(swfcore::CharacterHandle handle, const char* event, swfcore::NativeEventCallback callback,
            GS_StickersPopup* owner)
{
    if (!handle.isValid()) {
        return;
    }
    handle.removeEventListener(event, callback, false);
    // The popup's address travels as the listener's user data and FromCall casts it back, so the
    // listener must be gone before the popup is destroyed.
    handle.addEventListener(event, callback, reinterpret_cast<uintptr_t>(owner), false, 0);
}

// The event and the callback must be the pair given to Listen, or the listener stays.
void Unlisten(swfcore::CharacterHandle handle, const char* event, swfcore::NativeEventCallback callback)
{
    if (handle.isValid()) {
        handle.removeEventListener(event, callback, false);
    }
}

void SetMember(swfcore::CharacterHandle& handle, const char* member, const swfcore::ASValue& value)
{
    if (handle.isValid()) {
        handle.setMember(swfcore::String(member), value);
    }
}

void Invoke(swfcore::CharacterHandle& handle, const char* method)
{
    if (!handle.isValid()) {
        return;
    }
    swfcore::ASValue ignored;
    handle.invokeMethod(ignored, method, nullptr, 0);
}

bool NoTutorial()
{
    const int32_t step = TutorialManager::GetInstance()->GetStep();
    return step == kTutorialDoneStep || step == kNoTutorialStep;
}

// Not the exact opposite of NoTutorial: a step outside 0 to 61 makes both answer false.
bool TutorialLeads()
{
    const int32_t step = TutorialManager::GetInstance()->GetStep();
    return step >= kFirstTutorialStep && step <= kLastTutorialStep;
}

}  // namespace gsstickerspopup

GS_StickersPopup::GS_StickersPopup(UserData::CarRecord* record, const int32_t* pieces, int32_t count) : m_record(record)
{
    // A copy: the record is often the catalogue's, which a refill of the
    // list below may move while the popup is up.
    if (record != nullptr) {
        m_vehicle = *record;
    }
    for (int32_t i = 0; i < kPieceCount; ++i) {
        // Unused slots become -1, which ends the reveal loop in SetUpMovie. With pieces {3, 5} and
        // a count of 2, slots 0 and 1 hold 3 and 5 and the rest -1; entries past kPieceCount are
        // dropped.
        m_pieces[i] = pieces != nullptr && i < count ? pieces[i] : -1;
    }
}

GS_StickersPopup::~GS_StickersPopup()
{
    // The movie's listeners went with the pause before the release; the UI
    // host may be gone by now.
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        // Release removes the receiver as well; this covers a popup destroyed without it.
        events->RemoveEventReceiver(this);
    }
}

// Does not ask the base, so a check for GS_BASE answers false here.
bool GS_StickersPopup::IsType(int stateType)
{
    return stateType == kTypeId;
}

int GS_StickersPopup::Create()
{
    // Clears the being-released flag, which Update and FromCall test before they do anything.
    GS_StateBase::Create();
    m_closing = false;
    if (!m_vehicle) {
        // Reports the missing vehicle; the methods below still test m_vehicle before they use it.
        ZKLegacy::Api::AssertFail(gsstickerspopup::kReportFile, __LINE__, "GS_StickersPopup::Create",
                                  "m_record != nullptr && \"no vehicle for the stickers\"");
    }
    SetUpMovie();
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        // Removing first keeps a repeated Create from registering the popup twice.
        events->RemoveEventReceiver(this);
        events->AddEventReceiver(this, kEventPriority);
    }
    Game* game = Game::GetInstance();
    m_sceneManager = game != nullptr ? game->GetSceneManager() : nullptr;
    // Render hands this camera to the vehicle's render to texture, whichever camera is active by
    // then.
    m_savedCamera = m_sceneManager != nullptr ? m_sceneManager->getActiveCamera() : nullptr;
    m_hintShown = false;
    return 1;
}

// Has to run before any text or state is set, because setting a member on an invalid handle
// silently does nothing.
void GS_StickersPopup::FindClips()
{
    using namespace gsstickerspopup;
    m_hint = Find(kHint);
    m_hintTitle = Find(kHintTitle);
    m_hintText = Find(kHintText);
    m_hintClose = Find(kHintClose);
    m_hintShortcut = Find(kHintShortcut);
    m_panel = Find(kPanel);
    m_closeButton = Find(kCloseButton);
    m_buyNowText = Find(kBuyNowText);
    m_congratsText = Find(kCongratsText);
    m_buyButton = Find(kBuyButton);
    m_picture = Find(kPicture);
    for (int32_t i = 0; i < kPieceCount; ++i) {
        char path[64];
        // The fixed part of the path is 33 characters, which leaves ample room for the index in
        // the 64 bytes.
        std::snprintf(path, sizeof path, kLockFormat, static_cast<int>(i));
        m_locks[i] = Find(path);
    }
}

void GS_StickersPopup::SetUpMovie()
{
    using namespace gsstickerspopup;
    FlashManager* flash = FlashManager::GetInstance();
    if (CFlashFX* movie = flash->GetMovie(kMovie)) {
        movie->SetVisible(true);
    }
    FindClips();

    const Game* game = Game::GetInstance();
    const int32_t language = game != nullptr ? game->GetLanguageTable() : 0;
    SetMember(m_hintTitle, "text", swfcore::ASValue(kHintTitleText));
    SetMember(m_hintText, "text", swfcore::ASValue(MenuStringManager::GetString(kHintKey, language)));
    SetMember(m_hintShortcut, "label", swfcore::ASValue(kShortcutLabel));
    SetMember(m_buyNowText, "text", swfcore::ASValue(kBuyNow));
    char congrats[160];
    const std::string name = m_vehicle ? MenuStringManager::GetGameText(m_vehicle->displayName) : std::string();
    // The fixed text takes 34 of the 159 usable bytes, so a display name of up to 125 bytes fits
    // whole and a longer message is cut at the end.
    std::snprintf(congrats, sizeof congrats, kCongratsFormat, name.c_str());
    SetMember(m_congratsText, "text", swfcore::ASValue(congrats));
    SetMember(m_buyButton, "icon", swfcore::ASValue(kBuyIcon));
    SetMember(m_buyButton, "label", swfcore::ASValue(kBuyLabel));
    swfcore::CharacterHandle buyTitle = Child(m_buyButton, kBuyTitle);
    SetMember(buyTitle, "text", swfcore::ASValue(kBuyTitleText));

    // Drops whatever an earlier run left queued; the loop at the end of this method fills the
    // queue again.
    m_revealing = false;
    m_revealQueue.clear();
    m_reveal.Clear();
    flash->SetHandleVisible(m_panel, true);
    flash->GotoLabelByHandle(m_panel, "show", true);

    for (int32_t i = 0; i < kPieceCount; ++i) {
        // Pieces owned before the popup opened vanish without an animation. The ones gained now
        // are not owned yet at this point, so their tiles stay up to be played away.
        if (OwnsPiece(i)) {
            Invoke(m_locks[i], "hide");
            flash->SetHandleVisible(m_locks[i], false);
            continue;
        }
        // The movie outlives the popup: a tile another vehicle's reveal
        // played out is whole again.
        flash->GotoFrameByHandle(m_locks[i], 0, false);
        flash->SetHandleVisible(m_locks[i], true);
        Invoke(m_locks[i], "show");
    }
    Invoke(m_buyButton, "show");
    // So are the buttons an earlier reveal left disabled.
    SetButtonsEnabled(true);

    ShowPicture();
    flash->SetHandleVisible(m_buyNowText, true);
    flash->SetHandleVisible(m_congratsText, false);

    bool revealed = false;
    // Must come after the tile loop and the enabling of the buttons: RevealPiece marks the piece
    // as owned, which would have hidden its tile unplayed, and disables the buttons for the length
    // of the reveal. The first index out of range, normally the -1 filler, ends the list.
    for (const int32_t piece : m_pieces) {
        if (piece < 0 || piece >= kPieceCount) {
            break;
        }
        // The call stands left of the ||, so it runs for each piece; the other way round the first
        // success would skip the rest.
        revealed = RevealPiece(piece) || revealed;
    }
    if (revealed) {
        // One save for the whole batch, and none when nothing new was revealed.
        UserData::GetInstance()->SaveIfDue(true);
    }
}

void GS_StickersPopup::ShowPicture()
{
    using namespace gsstickerspopup;
    boost::intrusive_ptr<tessel::video::ITexture> texture;
    if (m_vehicle) {
        texture = MenuPictures::Find(MenuPictures::FileName(m_vehicle->id, "_sticker.png"));
    }
    // The placeholder is looked up only when there is no vehicle or it has no picture of its own.
    if (!texture) {
        texture = MenuPictures::Find(kPlaceholderPicture);
    }
    // Without either the movie keeps its own bitmap.
    if (texture) {
        FlashManager::GetInstance()->ReplaceTexture(kMovie, kPictureBitmap, texture.get());
    }
}

bool GS_StickersPopup::OwnsPiece(int32_t piece) const
{
    // Without a vehicle there is no piece to own.
    return m_vehicle && UserData::GetInstance()->HasSticker(UserData::GetStickerName(m_vehicle->id, piece + 1));
}

bool GS_StickersPopup::OwnsAllPieces() const
{
    for (int32_t i = 0; i < kPieceCount; ++i) {
        if (!OwnsPiece(i)) {
            return false;
        }
    }
    return true;
}

// Queues the tile's animation and gives the piece to the profile, but leaves the saving to the
// caller, which may reveal several. Answers false, changing nothing, without a vehicle, for an
// index out of range or for a piece already owned.
bool GS_StickersPopup::RevealPiece(int32_t piece)
{
    if (!m_vehicle || piece < 0 || piece >= kPieceCount || OwnsPiece(piece)) {
        return false;
    }
    SetButtonsEnabled(false);
    // FinishReveals gives the garage its input back when the queue has run out.
    FlashManager::GetInstance()->DisableMovieInput(GS_GarageMode::kMovie);
    // The tile waits untouched until the ones before it have played.
    m_revealQueue.push_back(piece);
    // Added now and not when the animation ends: the piece is kept however the popup closes, and a
    // repeat of it in the list is refused by OwnsPiece.
    UserData::GetInstance()->AddSticker(UserData::GetStickerName(m_vehicle->id, piece + 1));
    m_revealing = true;
    return true;
}

void GS_StickersPopup::SetButtonsEnabled(bool enabled)
{
    // The clips carry the opposite property, so enabling writes false.
    const swfcore::ASValue disabled(!enabled);
    gsstickerspopup::SetMember(m_closeButton, "disabled", disabled);
    for (swfcore::CharacterHandle& lock : m_locks) {
        gsstickerspopup::SetMember(lock, "disabled", disabled);
    }
    gsstickerspopup::SetMember(m_buyButton, "disabled", disabled);
}

void GS_StickersPopup::Release()
{
    GS_StateBase::Release();
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        events->RemoveEventReceiver(this);
    }
    FlashManager* flash = FlashManager::GetInstance();
    if (flash->GetMovie(kMovie) == nullptr) {
        // The movie went first, and with it every clip and listener.
        return;
    }
    flash->GotoLabelByHandle(m_panel, "hide", true);
    // Runs even when no hint is up; besides hiding it, this sets the panel's buttons according to
    // the tutorial.
    HideHint();
}

void GS_StickersPopup::Update(int64_t dt)
{
    // The clips may already be gone after the release, so neither the reveals nor the garage are
    // driven any more.
    if (IsStateBeingReleased()) {
        return;
    }
    UpdateReveals();
    // With a garage below, its own Update runs; the vehicle manager is driven from here only when
    // there is none.
    if (GS_StateBase* garage = GarageBelow()) {
        garage->Update(dt);
    } else {
        DialogVehicleManager::GetInstance()->Update(dt);
    }
    GS_StateBase::Update(dt);
}

// Advances the front tile by one step a frame. With tiles 2 and 5 queued, 2 plays from "hide" to
// "hide_end" and is popped, 5 starts on the next frame, and FinishReveals runs in the frame 5
// ends.
void GS_StickersPopup::UpdateReveals()
{
    if (m_revealQueue.empty()) {
        return;
    }
    if (!m_reveal.IsActive()) {
        m_reveal.Init(m_locks[m_revealQueue.front()], "hide", "hide_end", true);
    } else {
        m_reveal.Update();
    }
    if (!m_reveal.AtEnd()) {
        return;
    }
    // Makes the reveal inactive, so that the next frame starts the new front tile instead of
    // updating the finished one.
    m_reveal.Clear();
    m_revealQueue.pop_front();
    if (m_revealQueue.empty()) {
        FinishReveals();
    }
}

void GS_StickersPopup::FinishReveals()
{
    SetButtonsEnabled(false);
    FlashManager::GetInstance()->EnableMovieInput(GS_GarageMode::kMovie);
    m_revealing = false;
    // In a tutorial the pieces stay collected, and a later reveal unlocks.
    if (!m_vehicle || !OwnsAllPieces() || !gsstickerspopup::NoTutorial()) {
        return;
    }
    Close();
    UserData* profile = UserData::GetInstance();
    // Runs even when Close held back because another state is on top: the vehicle does not depend
    // on the popup leaving.
    profile->UpdateOwnedCar(*m_vehicle);
    profile->SaveIfDue(true);
}

void GS_StickersPopup::Render()
{
    // Comes before the scene manager is tested, so the vehicle's texture is refreshed even when
    // there is no scene to draw.
    DialogVehicleManager::GetInstance()->RenderToTexture(m_savedCamera.get());
    if (m_sceneManager == nullptr) {
        return;
    }
    m_sceneManager->update(tessel::scene::CSceneManager::kReadTimer, false);
    m_sceneManager->drawAll();
}

void GS_StickersPopup::Pause()
{
    GS_StateBase::Pause();
    // Has to happen on each pause, since the listeners hold this popup's address and the pause is
    // the last step before a release.
    StopListening();
    FlashManager::GetInstance()->DisableMovieInput(kMovie);
    // Takes back the registration Resume made, so the garage does not react to touches meant for a
    // state above the popup.
    if (GS_StateBase* garage = GarageBelow()) {
        if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
            events->RemoveEventReceiver(garage);
        }
    }
}

void GS_StickersPopup::Resume()
{
    GS_StateBase::Resume();
    FlashManager::GetInstance()->EnableMovieInput(kMovie);
    Listen();
    // The garage keeps its touches under the popup: the vehicle still turns.
    if (GS_StateBase* garage = GarageBelow()) {
        if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
            // Removed first, so that the garage is registered once, at the popup's priority,
            // whether or not it was still listening.
            events->RemoveEventReceiver(garage);
            events->AddEventReceiver(garage, kEventPriority);
        }
    }
}

// The garage only when it lies directly below and is not being released; callers treat null as no
// garage at all.
GS_StateBase* GS_StickersPopup::GarageBelow() const
{
    ZKLegacy::System::gxGameState* below = GetParentState();
    if (below == nullptr || !below->IsType(GS_GarageMode::kTypeId)) {
        return nullptr;
    }
    auto* garage = dynamic_cast<GS_StateBase*>(below);
    return garage != nullptr && !garage->IsStateBeingReleased() ? garage : nullptr;
}

void GS_StickersPopup::Listen()
{
    using namespace gsstickerspopup;
    // The qualification is needed: inside the class a plain Listen names this method, in spite of
    // the using directive.
    gsstickerspopup::Listen(Stage(), kClickEvent, &OnStageClick, this);
    gsstickerspopup::Listen(m_closeButton, kTapEvent, &OnCloseTap, this);
    gsstickerspopup::Listen(m_buyButton, kTapEvent, &OnBuyTap, this);
    for (swfcore::CharacterHandle& lock : m_locks) {
        // One handler serves all the tiles, since a tap on any of them shows the same hint.
        gsstickerspopup::Listen(lock, kTapEvent, &OnLockTap, this);
    }
    m_listening = true;
    // The hint was open when another state covered the popup. A pause removes its listeners but
    // leaves m_hintShown set, so they are attached again here.
    if (m_hintShown) {
        ListenToHint();
    }
}

void GS_StickersPopup::StopListening()
{
    using namespace gsstickerspopup;
    // Once the movie is gone its clips are left alone, and only the flags are cleared.
    if (m_listening && FlashManager::GetInstance()->GetMovie(kMovie) != nullptr) {
        Unlisten(Stage(), kClickEvent, &OnStageClick);
        Unlisten(m_closeButton, kTapEvent, &OnCloseTap);
        Unlisten(m_buyButton, kTapEvent, &OnBuyTap);
        for (swfcore::CharacterHandle& lock : m_locks) {
            Unlisten(lock, kTapEvent, &OnLockTap);
        }
    }
    m_listening = false;
    StopListeningToHint();
}

// Kept apart from Listen because the hint's two buttons listen only while the hint is up.
void GS_StickersPopup::ListenToHint()
{
    gsstickerspopup::Listen(m_hintClose, gsstickerspopup::kTapEvent, &OnHintCloseTap, this);
    gsstickerspopup::Listen(m_hintShortcut, gsstickerspopup::kTapEvent, &OnHintShortcutTap, this);
    m_hintListening = true;
}

void GS_StickersPopup::StopListeningToHint()
{
    if (m_hintListening && FlashManager::GetInstance()->GetMovie(kMovie) != nullptr) {
        gsstickerspopup::Unlisten(m_hintClose, gsstickerspopup::kTapEvent, &OnHintCloseTap);
        gsstickerspopup::Unlisten(m_hintShortcut, gsstickerspopup::kTapEvent, &OnHintShortcutTap);
    }
    m_hintListening = false;
}

void GS_StickersPopup::ShowHint()
{
    FlashManager* flash = FlashManager::GetInstance();
    flash->SetHandleVisible(m_hint, true);
    flash->GotoLabelByHandle(m_hint, "show", true);
    ListenToHint();
    const Game* game = Game::GetInstance();
    // Set again at each showing, so the text follows the current language table.
    gsstickerspopup::SetMember(m_hintText, "text",
                               swfcore::ASValue(MenuStringManager::GetString(
                                   gsstickerspopup::kHintKey, game != nullptr ? game->GetLanguageTable() : 0)));
    // Covers the lock tiles too, which leaves the hint's own buttons as the ones to tap until it
    // is hidden.
    SetButtonsEnabled(false);
    m_hintShown = true;
}

void GS_StickersPopup::HideHint()
{
    FlashManager::GetInstance()->GotoLabelByHandle(m_hint, "hide", true);
    StopListeningToHint();
    // At step 0 or 61 the panel's buttons come back; at step 12, say, they stay disabled after the
    // hint is gone.
    SetButtonsEnabled(gsstickerspopup::NoTutorial());
    m_hintShown = false;
}

void GS_StickersPopup::Close()
{
    // The stack pops whatever is on top: a popup over this one waits.
    if (m_closing || StateUtils::GetCurrentState() != this) {
        return;
    }
    // Set before the pop, so a second tap that arrives while the popup is leaving cannot pop
    // another state.
    m_closing = true;
    ZKLegacy::System::gxStateStack::GetInstance()->PopState();
}

// Gives the handlers their popup, or null when it is being released, in which case they leave the
// call untouched.
GS_StickersPopup* GS_StickersPopup::FromCall(const swfcore::NativeEventCall& call)
{
    auto* popup = reinterpret_cast<GS_StickersPopup*>(call.userData);
    if (popup == nullptr || popup->IsStateBeingReleased()) {
        return nullptr;
    }
    return popup;
}

void GS_StickersPopup::OnStageClick(swfcore::NativeEventCall& call)
{
    GS_StickersPopup* popup = FromCall(call);
    if (popup == nullptr) {
        return;
    }
    bool outside = false;
    // The clip that was clicked, not the stage that listens, decides whether the click fell beside
    // the panel.
    if (call.target != nullptr && call.target->isValid()) {
        const swfcore::String name = call.target->getName();
        for (const char* clip : gsstickerspopup::kOutsideClips) {
            outside = outside || name == clip;
        }
    }
    // While the tutorial leads, any click closes, even on a tile or during a reveal. Otherwise
    // only a click outside does, and only with no reveal running: at step 61 a click on the dimmer
    // closes, but not while a tile is playing.
    if (!gsstickerspopup::TutorialLeads() && !(outside && !popup->m_revealing)) {
        return;
    }
    popup->Close();
    swfcore::NativeEventCall::stopImmediatePropagation(call);
}

void GS_StickersPopup::OnCloseTap(swfcore::NativeEventCall& call)
{
    GS_StickersPopup* popup = FromCall(call);
    if (popup == nullptr) {
        return;
    }
    popup->Close();
    swfcore::NativeEventCall::stopImmediatePropagation(call);
}

void GS_StickersPopup::OnBuyTap(swfcore::NativeEventCall& call)
{
    GS_StickersPopup* popup = FromCall(call);
    if (popup == nullptr) {
        return;
    }
    // Stopped before the checks, so the tap is also used up when nothing is sold.
    swfcore::NativeEventCall::stopImmediatePropagation(call);
    if (!popup->m_vehicle || popup->OwnsAllPieces()) {
        // Nothing left to sell.
        return;
    }
    UserData* profile = UserData::GetInstance();
    // Cash equal to the price is enough. Short of it, a help popup goes on top and neither cash
    // nor pieces change.
    if (profile->GetCash() < kBuyPrice) {
        auto* help = new GS_Help(gsstickerspopup::kNotEnoughCashKey, GS_Help::kPortraitKorvale, 0);
        if (Game* game = Game::GetInstance()) {
            game->PushState(help);
        } else {
            ZKLegacy::System::gxStateStack::GetInstance()->PushState(help);
        }
        return;
    }
    // The full price is due however many pieces are missing.
    profile->AddCash(-kBuyPrice);
    for (int32_t i = 0; i < kPieceCount; ++i) {
        // Pieces already owned are refused inside, so with 0 and 2 owned only the others are
        // queued and played away.
        popup->RevealPiece(i);
    }
    // Saved once, after both the payment and the pieces, so the stored profile holds the two
    // together.
    profile->SaveIfDue(true);
}

void GS_StickersPopup::OnLockTap(swfcore::NativeEventCall& call)
{
    GS_StickersPopup* popup = FromCall(call);
    if (popup == nullptr) {
        return;
    }
    popup->ShowHint();
    swfcore::NativeEventCall::stopImmediatePropagation(call);
}

void GS_StickersPopup::OnHintCloseTap(swfcore::NativeEventCall& call)
{
    GS_StickersPopup* popup = FromCall(call);
    if (popup == nullptr) {
        return;
    }
    popup->HideHint();
    swfcore::NativeEventCall::stopImmediatePropagation(call);
}

void GS_StickersPopup::OnHintShortcutTap(swfcore::NativeEventCall& /*call*/)
{
    // The shortcut leads nowhere yet; it only keeps its tap.
}
