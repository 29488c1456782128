/*
 * Runs a yes/no popup on top of the builder: it fills a panel from the purchase request the
 * builder holds, keeps a countdown current and hands the answer back through the parent state.
 * Create fills the panel and registers for events, Resume attaches the Flash listeners, and Pause
 * or the destructor detaches them. A tap reaches a free callback, which writes the answer into the
 * parent's popup result and then pops the stack. The builder is looked up anew as the parent of
 * the current state, so the popup keeps no pointer to it.
 */
#include "Game/States/GS_TycoonUnlock.h"

#include <cinttypes>
#include <cstdio>

#include "Game/Actors/TycoonCamera.h"
#include "Game/Flash/CFlashFX.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/States/GS_TycoonMode.h"
#include "Game/Tutorial/TutorialManager.h"
#include "Modules/SystemSanityCheck/StateUtils.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "swfcore/script/NativeListenerFunction.h"
#include "zkf/core/Assert.h"
#include "zkf/event/EventManager.h"

namespace unlockpopup {

constexpr const char* kDialogMovie = "dialog_bubble.swf";
constexpr const char* kQuestIcons = "mc_quest_icons";
constexpr const char* kStage = "stage";
// Both the currency icon and the button background use these frames, so the two clips are moved
// together.
constexpr int32_t kFrameCoins = 0;
constexpr int32_t kFrameCash = 1;

FlashManager* Flash()
{
    return FlashManager::GetInstance();
}

// The text on a field and its shadow twin.
void SetShadowed(const char* path, const char* shadow, const std::string& text)
{
    Flash()->SetText(GS_TycoonUnlock::kMovie, path, text.c_str());
    Flash()->SetText(GS_TycoonUnlock::kMovie, shadow, text.c_str());
}

// Null when there is no state or when it is not a GS_StateBase; callers have to test for it.
GS_StateBase* CurrentState()
{
    return dynamic_cast<GS_StateBase*>(StateUtils::GetCurrentState());
}

// The parent of the current state: the builder that asked.
GS_StateBase* TycoonState(const char* where)
{
    GS_StateBase* current = CurrentState();
    auto* parent = current != nullptr ? dynamic_cast<GS_StateBase*>(current->GetParentState()) : nullptr;
    // A missing parent passes the assertion; one that is being released trips it. The caller still
    // has to test the returned pointer for null.
    ZKF_ASSERT_MSG(parent == nullptr || !parent->IsStateBeingReleased(), "!tycoonState->IsStateBeingReleased() (in %s)",
                   where);
    return parent;
}

bool CurrentStateLeaving()
{
    GS_StateBase* current = CurrentState();
    return current != nullptr && current->IsStateBeingReleased();
}

}  // namespace unlockpopup

GS_TycoonUnlock::GS_TycoonUnlock(TycoonCamera* camera) : m_camera(camera) {}

GS_TycoonUnlock::~GS_TycoonUnlock()
{
    // The movie outlives the popup: no listener may keep its address.
    Listen(false);
    // Repeats the removal in Release, for a popup destroyed without having been released.
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        events->RemoveEventReceiver(this);
    }
}

// Wider than isKindOf: besides the id shared with the shop, it accepts whatever the base class
// accepts.
bool GS_TycoonUnlock::IsType(int stateType)
{
    return GS_TycoonShop::IsTycoonPopupKind(stateType) || GS_StateBase::IsType(stateType);
}

int GS_TycoonUnlock::Create()
{
    GS_StateBase::Create();
    loadUI();
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        // Removed before it is added, so that a repeated Create leaves one registration.
        events->RemoveEventReceiver(this);
        events->AddEventReceiver(this, kEventPriority);
    }
    Game* game = Game::GetInstance();
    m_sceneManager = game != nullptr ? game->GetSceneManager() : nullptr;
    return 1;
}

void GS_TycoonUnlock::Release()
{
    unlockpopup::Flash()->GotoLabel(kMovie, kPanel, "hide", true);
    if (m_camera != nullptr) {
        // The anchor goes to 0.5 on both axes whatever it was before; Create keeps no earlier
        // value to restore.
        m_camera->SetScreenAnchor(tessel::core::vector2df(0.5f, 0.5f));
    }
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        events->RemoveEventReceiver(this);
    }
    auto* parent = dynamic_cast<GS_StateBase*>(GetParentState());
    // A parent that is itself being released is left alone, and the kind test limits the
    // deselection to the town and track builders.
    if (parent != nullptr && !parent->IsStateBeingReleased() &&
        (parent->isKindOf(GS_TOWNTYCOON) || parent->isKindOf(GS_TRACKTYCOON)) && parent->AsTycoonMode() != nullptr) {
        parent->AsTycoonMode()->DeselectObject(false);
    }
    // In place of the base's Release: the popup has no flying texts.
    MarkStateBeingReleased();
}

void GS_TycoonUnlock::Update(int64_t dt)
{
    GS_StateBase::Update(dt);
    // Refreshed before the states below move on, so a construction that has just run out can show
    // "0 s" until the builder handles it.
    updateUI();
    StateUtils::UpdateStatesBelowPopup(nullptr, static_cast<float>(dt));
    const bool touched = (GetTouchTracker().GetFlags() & TouchTracker::kTouched) != 0;
    TutorialManager::GetInstance()->Update(dt, touched);
}

void GS_TycoonUnlock::Render()
{
    GS_StateBase::Render();
    StateUtils::RenderStatesBelowPopup(nullptr);
}

void GS_TycoonUnlock::Pause()
{
    GS_StateBase::Pause();
    Listen(false);
    unlockpopup::Flash()->HideMovie(kMovie);
}

void GS_TycoonUnlock::Resume()
{
    GS_StateBase::Resume();
    unlockpopup::Flash()->ShowMovie(kMovie);
    // The builder keeps its set's input off until a screen of it is up.
    unlockpopup::Flash()->EnableMovieInput(kMovie);
    // Create attaches no Flash listeners, so the buttons answer only once the popup has been
    // resumed.
    Listen(true);
    TutorialManager* tutorial = TutorialManager::GetInstance();
    // Only step 50 is moved on; a later Resume at 51 or 52 leaves the lesson where it is.
    if (tutorial->GetStep() == kStepLessonStart) {
        tutorial->SetStep(kStepLessonOpen);
    }
}

// Brings the three listeners to the wanted state. A call that asks for the current state returns
// at once, so the destructor may follow a Pause.
void GS_TycoonUnlock::Listen(bool listen)
{
    if (listen == m_listening) {
        return;
    }
    if (!m_stage.isValid()) {
        m_stage = unlockpopup::Flash()->GetCharacterHandle(kMovie, unlockpopup::kStage);
    }
    struct Listener {
        swfcore::CharacterHandle* handle;
        const char* event;
        swfcore::NativeEventCallback callback;
    };
    const Listener listeners[] = {
        {&m_stage, "click", &OnTycoonUnlockStageClicked},
        {&m_no, "tap", &OnTycoonUnlockNoTapped},
        {&m_yes, "tap", &OnTycoonUnlockYesTapped},
    };
    for (const Listener& listener : listeners) {
        if (!listener.handle->isValid()) {
            continue;
        }
        // Serves both directions: detaching ends here, and attaching first drops an earlier copy
        // of the same callback.
        listener.handle->removeEventListener(listener.event, listener.callback, false);
        if (listen) {
            listener.handle->addEventListener(listener.event, listener.callback, reinterpret_cast<uintptr_t>(this),
                                              false, 0);
        }
    }
    m_listening = listen;
}

void GS_TycoonUnlock::loadUI()
{
    using namespace unlockpopup;
    FlashManager* flash = Flash();
    m_panel = m_yes = m_no = swfcore::CharacterHandle();
    if (CFlashFX* movie = flash->GetMovie(kMovie)) {
        movie->Find(m_panel, kPanel);
        movie->Find(m_yes, kYesButton);
        movie->Find(m_no, kNoButton);
    }
    flash->SetVisible(kDialogMovie, kQuestIcons, false);
    // The movie was put away with an edit popup's panels still fading out.
    for (const char* panel : {"edit", "upgrade", "sell_confirm", "mc_dimmer"}) {
        flash->SetVisible(kMovie, panel, false);
    }

    GS_StateBase* tycoonState = TycoonState("GS_TycoonUnlock::loadUI");
    GS_TycoonMode* tycoon = tycoonState != nullptr ? tycoonState->AsTycoonMode() : nullptr;
    // Without a builder the kind and the price are 0, and 0 matches neither request kind.
    const int32_t kind = tycoon != nullptr ? tycoon->GetPurchaseKind() : 0;
    const std::string priceText = std::to_string(tycoon != nullptr ? tycoon->GetPurchaseCost() : 0);
    // Coins are set first for every request and the rush branch switches to cash; otherwise the
    // frames of an earlier rush would stay on the movie.
    flash->GotoFrame(kMovie, "unlock.anim.btn_yes.mc_enable.mc_currency", kFrameCoins, false);
    flash->GotoFrame(kMovie, "unlock.anim.btn_yes.mc_enable.bkg", kFrameCoins, false);

    std::string info;
    // These stay null for a request that is neither kind, and then the button label and title keep
    // the movie's text, while the info line is emptied and the price is still written.
    const char* label = nullptr;
    const char* title = nullptr;
    if (kind == kKindExpand) {
        char text[64];
        std::snprintf(text, sizeof text, "Built in %d min. Buy",
                      static_cast<int>(DataManager::GetInstance()->GetExpansionBuildMinutes()));
        info = text;
        label = "EXPAND";
        title = "Grow your town";
    } else if (RushText(tycoonState, info)) {
        flash->GotoFrame(kMovie, "unlock.anim.btn_yes.mc_enable.mc_currency", kFrameCash, false);
        flash->GotoFrame(kMovie, "unlock.anim.btn_yes.mc_enable.bkg", kFrameCash, false);
        label = "FINISH";
        title = "Under Construction";
    }
    if (label != nullptr) {
        SetShadowed("unlock.anim.btn_yes.mc_enable.tf_label", "unlock.anim.btn_yes.mc_enable.tf_label_shadow", label);
        SetShadowed("unlock.anim.tf_title", "unlock.anim.tf_title_shadow", title);
    }
    SetShadowed("unlock.anim.tf_info", "unlock.anim.tf_info_shadow", info);
    SetShadowed("unlock.anim.btn_yes.mc_enable.tf_text", "unlock.anim.btn_yes.mc_enable.tf_shadow", priceText);
    flash->SetVisible(kMovie, kPanel, true);
    flash->GotoLabel(kMovie, kPanel, "show", true);
}

// Rewrites the info line alone. For an expansion RushText answers false, and the build time set by
// loadUI stays.
void GS_TycoonUnlock::updateUI()
{
    std::string info;
    if (RushText(unlockpopup::TycoonState("GS_TycoonUnlock::updateUI"), info)) {
        unlockpopup::SetShadowed("unlock.anim.tf_info", "unlock.anim.tf_info_shadow", info);
    }
}

// Leaves the text untouched when it answers false, so the caller must check the result before
// using it.
bool GS_TycoonUnlock::RushText(GS_StateBase* tycoonState, std::string& text) const
{
    GS_TycoonMode* tycoon = tycoonState != nullptr ? tycoonState->AsTycoonMode() : nullptr;
    if (tycoon == nullptr || tycoon->GetPurchaseKind() != kKindRush ||
        tycoon->GetPurchaseState() != kSlotUnderConstruction) {
        return false;
    }
    text = RemainingTimeText(static_cast<int64_t>(tycoon->GetPurchaseEndTime() - GetWallTime()));
    return true;
}

std::string GS_TycoonUnlock::RemainingTimeText(int64_t left)
{
    // A construction past its end waits for the builder's next frame.
    if (left < 0) {
        left = 0;
    }
    const int64_t minutes = left / 60;
    const int64_t seconds = left % 60;
    char text[64];
    // 45 seconds give "45 s", 123 give "2 mins" because the remainder of 3 is under 5, and 150
    // give "2:30 s".
    if (minutes == 0) {
        std::snprintf(text, sizeof text, "Finished in %" PRId64 " s. Rush", seconds);
    } else if (seconds < 5 || seconds > 55) {
        std::snprintf(text, sizeof text, "Finished in %" PRId64 " mins. Rush", minutes);
    } else {
        std::snprintf(text, sizeof text, "Finished in %" PRId64 ":%" PRId64 " s. Rush", minutes, seconds);
    }
    return text;
}

void OnTycoonUnlockYesTapped(swfcore::NativeEventCall& /*call*/)
{
    // A tap that comes while the current state is being released neither changes the answer nor
    // pops again.
    if (unlockpopup::CurrentStateLeaving()) {
        return;
    }
    ClosePopupWithResult(GS_TycoonUnlock::kResultYes);
}

void OnTycoonUnlockNoTapped(swfcore::NativeEventCall& /*call*/)
{
    if (unlockpopup::CurrentStateLeaving()) {
        return;
    }
    // The lesson walks the player through a purchase: no way out of it.
    const int32_t step = TutorialManager::GetInstance()->GetStep();
    // Inclusive at both ends: 50, 51 and 52 swallow the tap, while 49 and 53 let it close the
    // popup.
    if (step >= GS_TycoonUnlock::kStepLessonStart && step <= GS_TycoonUnlock::kStepLessonLast) {
        return;
    }
    ClosePopupWithResult(GS_TycoonUnlock::kResultNo);
}

void OnTycoonUnlockStageClicked(swfcore::NativeEventCall& /*call*/) {}

void SetParentPopupResult(int32_t answer)
{
    GS_StateBase* current = unlockpopup::CurrentState();
    auto* parent = current != nullptr ? dynamic_cast<GS_StateBase*>(current->GetParentState()) : nullptr;
    if (parent != nullptr) {
        parent->popupResult() = answer;
    }
}

void ClosePopupWithResult(int32_t answer)
{
    // Has to come before the pop: the parent is found through the current state, which is the
    // popup only until then.
    SetParentPopupResult(answer);
    ZKLegacy::System::gxStateStack::GetInstance()->PopState();
    if (Game* game = Game::GetInstance()) {
        game->SetStateChanging(true);
    }
}
