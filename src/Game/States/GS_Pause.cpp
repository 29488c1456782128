/*
 * Runs the pause panel as a state on the game's state stack. Create looks up the button handles
 * and writes the texts, Resume binds the taps and shows the panel, and a tap goes through a static
 * handler to one of the race methods and on to Close. Close leaves the choice in the data manager,
 * hides the panel and pops the state. Two flags hold this together: m_listening keeps binding and
 * unbinding in pairs, and m_closing lets a single choice through.
 */
#include "Game/States/GS_Pause.h"

#include <cstdint>

#include "Game/Flash/FlashManager.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/States/GS_RaceState.h"
#include "Modules/SystemSanityCheck/StateUtils.h"
#include "ZKLegacy/Commons.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "swfcore/script/NativeListenerFunction.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ICameraSceneNode.h"
#include "zkf/event/EventManager.h"

namespace pausemenu {

constexpr const char* kPanel = "mc_pause";

// In the order of GS_Pause's buttons.
constexpr const char* kButtonPaths[] = {"mc_pause.anim.btn_resume", "mc_pause.anim.btn_quit",
                                        "mc_pause.anim.btn_replay"};

// The menu's fixed English texts, each written into a text clip and its
// shadow.
struct FixedText {
    const char* clip;
    const char* shadow;
    const char* text;
};
constexpr FixedText kTexts[] = {
    {"mc_pause.anim.btn_resume.label.tf_label", "mc_pause.anim.btn_resume.label.tf_label_shadow", "RESUME"},
    {"mc_pause.anim.btn_quit.label.tf_label", "mc_pause.anim.btn_quit.label.tf_label_shadow", "QUIT"},
    {"mc_pause.anim.btn_replay.label.tf_label", "mc_pause.anim.btn_replay.label.tf_label_shadow", "REPLAY"},
    {"mc_pause.anim.btn_replay.label.tf_cash", "mc_pause.anim.btn_replay.label.tf_cash_shadow", "1"},
    {"mc_pause.anim.desc1.tf_text", "mc_pause.anim.desc1.tf_shadow", "3 Perfect Laps"},
    {"mc_pause.anim.desc2.tf_text", "mc_pause.anim.desc2.tf_shadow", "Collect 45 XP"},
    {"mc_pause.anim.desc3.tf_text", "mc_pause.anim.desc3.tf_shadow", "Boost 3 Times"},
};

// The replay's price is shown in cash (frame 1; frame 0 is coins).
constexpr const char* kReplayCurrency = "mc_pause.anim.btn_replay.label.mc_currency";
constexpr int32_t kCashFrame = 1;

// The menu a tap is for, unless the screen is going away.
GS_Pause* Listening(const swfcore::NativeEventCall& call)
{
    // The state asked is the current one, which need not be the menu in userData. When there is
    // none, or it is not a GS_StateBase, the cast gives null and the tap goes through.
    auto* current = dynamic_cast<GS_StateBase*>(StateUtils::GetCurrentState());
    if (current != nullptr && current->IsStateBeingReleased()) {
        return nullptr;
    }
    // userData is the `this` that ListenToButtons registered, so the listeners have to be gone
    // before the menu is destroyed.
    return reinterpret_cast<GS_Pause*>(call.userData);
}

}  // namespace pausemenu

GS_Pause::GS_Pause() = default;

GS_Pause::~GS_Pause()
{
    // Repeats the clean-up for a menu destroyed without a Release; after one, m_listening is false
    // and this call returns at once.
    StopListeningToButtons();
    StopListening();
}

bool GS_Pause::IsType(int stateType)
{
    return stateType == kTypeId;
}

int GS_Pause::Create()
{
    GS_StateBase::Create();
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        events->RemoveEventReceiver(this);
        events->AddEventReceiver(this, kEventPriority);
    }
    Game* game = Game::GetInstance();
    m_sceneManager = game != nullptr ? game->GetSceneManager() : nullptr;
    if (m_sceneManager != nullptr) {
        // The counted pointer holds the camera until Release hands it back, even if the scene lets
        // go of it meanwhile.
        m_savedCamera = m_sceneManager->getActiveCamera();
    }
    FlashManager* flash = FlashManager::GetInstance();
    for (int i = 0; i < kButtonCount; ++i) {
        m_buttons[i] = flash->GetCharacterHandle(kMovie, pausemenu::kButtonPaths[i]);
    }
    for (const pausemenu::FixedText& text : pausemenu::kTexts) {
        flash->SetText(kMovie, text.clip, text.text);
        flash->SetText(kMovie, text.shadow, text.text);
    }
    flash->GotoFrame(kMovie, pausemenu::kReplayCurrency, pausemenu::kCashFrame, false);
    return 1;
}

void GS_Pause::Release()
{
    GS_StateBase::Release();
    StopListeningToButtons();
    StopListening();
    if (m_sceneManager != nullptr) {
        m_sceneManager->setActiveCamera(m_savedCamera.get());
    }
}

void GS_Pause::Resume()
{
    GS_StateBase::Resume();
    ListenToButtons();
    FlashManager* flash = FlashManager::GetInstance();
    flash->EnableMovieInput(kMovie);
    flash->SetMovieVisible(kMovie, true);
    flash->SetVisible(kMovie, pausemenu::kPanel, true);
}

void GS_Pause::Pause()
{
    GS_StateBase::Pause();
    // The panel stays visible; just the taps are unbound, and the next Resume binds them again.
    StopListeningToButtons();
}

void GS_Pause::Render()
{
    StateUtils::RenderStatesBelow(nullptr);
}

void GS_Pause::ListenToButtons()
{
    // A second Resume without a Pause between them would otherwise add each handler twice.
    if (m_listening) {
        return;
    }
    // Entry i answers m_buttons[i], so the order has to match the Button enum and kButtonPaths.
    // StopListeningToButtons names the same functions, since a listener is removed by its
    // callback.
    constexpr swfcore::NativeEventCallback kHandlers[kButtonCount] = {OnResumeTap, OnQuitTap, OnReplayTap};
    for (int i = 0; i < kButtonCount; ++i) {
        m_buttons[i].addEventListener("tap", kHandlers[i], reinterpret_cast<uintptr_t>(this), false, 0);
    }
    m_listening = true;
}

void GS_Pause::StopListeningToButtons()
{
    if (!m_listening) {
        return;
    }
    constexpr swfcore::NativeEventCallback kHandlers[kButtonCount] = {OnResumeTap, OnQuitTap, OnReplayTap};
    for (int i = 0; i < kButtonCount; ++i) {
        m_buttons[i].removeEventListener("tap", kHandlers[i], false);
    }
    m_listening = false;
}

void GS_Pause::StopListening()
{
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        events->RemoveEventReceiver(this);
    }
}

void GS_Pause::ResumeRace()
{
    Close(GS_RaceState::kCommandNone, "resume");
}

void GS_Pause::QuitRace()
{
    Close(GS_RaceState::kCommandQuit, "quit");
}

void GS_Pause::ReplayRace()
{
    Close(GS_RaceState::kCommandReplay, "replay");
}

void GS_Pause::Close(int32_t command, const char* choice)
{
    // Two taps in one frame choose once; the stack pops whatever is on top,
    // so a menu under another state waits.
    if (m_closing || StateUtils::GetCurrentState() != this) {
        return;
    }
    // Set before the pop and not cleared again in this class. If quit and resume are tapped in one
    // frame, the first leaves the quit command and the second returns above.
    m_closing = true;
    // The choice, for the program's log.
    ZKLegacy::Api::debug_out("GS_Pause %s", choice);
    if (command != GS_RaceState::kCommandNone) {
        // Written before PopState, so that the command is in place when the race resumes. Resuming
        // passes kCommandNone and leaves the data manager's command untouched.
        DataManager::GetInstance()->SetRaceCommand(command);
    }
    FlashManager::GetInstance()->SetVisible(kMovie, pausemenu::kPanel, false);
    ZKLegacy::System::gxStateStack::GetInstance()->PopState();
    if (Game* game = Game::GetInstance()) {
        game->SetStateChanging(true);
    }
}

void GS_Pause::OnResumeTap(swfcore::NativeEventCall& call)
{
    if (GS_Pause* menu = pausemenu::Listening(call)) {
        menu->ResumeRace();
    }
}

void GS_Pause::OnQuitTap(swfcore::NativeEventCall& call)
{
    if (GS_Pause* menu = pausemenu::Listening(call)) {
        menu->QuitRace();
    }
}

void GS_Pause::OnReplayTap(swfcore::NativeEventCall& call)
{
    if (GS_Pause* menu = pausemenu::Listening(call)) {
        menu->ReplayRace();
    }
}
