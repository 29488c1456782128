/*
 * Runs a popup that sells a fuel refill or the missing coins for cash, on panels of a movie it
 * shares with the store. Creation finds the buttons and fills the texts; resuming attaches the tap
 * handlers, and pausing or releasing detaches them. A tap arrives in a static handler, which
 * recovers the popup from the event's user data, drops the tap if the popup has already answered,
 * and otherwise runs the matching action. An action closes the popup, replaces the whole stack
 * with the garage's loading, or opens the store on top, after which resuming makes the popup
 * answerable again.
 */
#include "Game/States/GS_NotEnough.h"

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>

#include "Game/Flash/FlashManager.h"
#include "Game/Flash/MenuStringManager.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/States/GS_IAP.h"
#include "Game/States/GS_LoadingSystem.h"
#include "Modules/SystemSanityCheck/StateUtils.h"
#include "Modules/aulo/AuloSoundManager.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "swfcore/script/NativeListenerFunction.h"
#include "tessel/io/IFileSystem.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ICameraSceneNode.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"
#include "zkf/event/EventManager.h"

namespace notenoughpopup {

constexpr const char* kFuelPanel = "mc_MoreFuel";
constexpr const char* kCreditsPanel = "mc_MoreCredits";
constexpr const char* kStorePanel = "mc_IAP";
// The movie's stand-in for the item's picture.
constexpr const char* kPictureBitmap = "dummy_01.png";

// In the order of GS_NotEnough's buttons.
constexpr const char* kButtonPaths[] = {"mc_MoreFuel.btn_cancel", "mc_MoreCredits.btn_cancel", "mc_MoreFuel.btn_goto",
                                        "mc_MoreFuel.btn_buynow", "mc_MoreCredits.btn_getnow"};

// Both the text and its shadow.
void SetShadowedText(const char* clip, const char* text)
{
    FlashManager* flash = FlashManager::GetInstance();
    // The longest clip path passed in this file has 39 characters, 46 with the suffix, so the
    // buffer holds it. A path that did not fit would be cut short and name a different clip.
    char shadow[96];
    std::snprintf(shadow, sizeof shadow, "%s_shadow", clip);
    flash->SetText(GS_NotEnough::kMovie, clip, text);
    flash->SetText(GS_NotEnough::kMovie, shadow, text);
}

// The user data is the address that ListenToButtons registered, so the cast holds only for events
// from those registrations.
GS_NotEnough* StateOf(const swfcore::NativeEventCall& call)
{
    return reinterpret_cast<GS_NotEnough*>(call.userData);
}

// A tap that reaches the movie while the screen is going away is no
// choice of the player's.
bool IsCurrentStateLeaving()
{
    // With no current state, or one that is not a GS_StateBase, nothing counts as leaving and the
    // tap goes through.
    auto* state = dynamic_cast<GS_StateBase*>(StateUtils::GetCurrentState());
    return state != nullptr && state->IsStateBeingReleased();
}

// The popup the tap is for, unless the screen is going away or the popup
// has already answered a tap (a second one in the same frame buys nothing
// twice).
GS_NotEnough* Listening(const swfcore::NativeEventCall& call)
{
    GS_NotEnough* state = StateOf(call);
    return IsCurrentStateLeaving() || state->HasAnswered() ? nullptr : state;
}

void MarkStateChanging()
{
    if (Game* game = Game::GetInstance()) {
        game->SetStateChanging(true);
    }
}

}  // namespace notenoughpopup

// The kind decides the rest: m_fuel is compared from m_kind and m_price is chosen from m_fuel.
// Members initialise in their declaration order, so the header must keep m_kind, m_fuel and
// m_price in that sequence. A null kind becomes an empty string and takes the coin offer.
GS_NotEnough::GS_NotEnough(const char* kind, int32_t needed)
    : m_kind(kind != nullptr ? kind : ""),
      m_fuel(m_kind == kRefuel),
      m_price(m_fuel ? kRefuelPrice : kCoinsPrice),
      m_needed(needed)
{
}

// Repeats the detaching done in Release for a popup destroyed without it. The tap handlers and the
// event manager hold the plain address of this object, so neither may keep it past this point.
GS_NotEnough::~GS_NotEnough()
{
    StopListeningToButtons();
    StopListening();
}

bool GS_NotEnough::IsType(int stateType)
{
    return stateType == kTypeId;
}

int GS_NotEnough::Create()
{
    GS_StateBase::Create();
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        events->RemoveEventReceiver(this);
        events->AddEventReceiver(this, kEventPriority);
    }
    Game* game = Game::GetInstance();
    m_sceneManager = game != nullptr ? game->GetSceneManager() : nullptr;
    if (m_sceneManager != nullptr) {
        m_savedCamera = m_sceneManager->getActiveCamera();
    }
    if (AuloSoundManager* sound = AuloSoundManager::GetInstance()) {
        sound->Play("ev_sfx_ui_popup");
    }
    FlashManager* flash = FlashManager::GetInstance();
    // Only the handles are fetched here. Taps are attached in Resume, which relies on these
    // handles being filled.
    for (int i = 0; i < kButtonCount; ++i) {
        m_buttons[i] = flash->GetCharacterHandle(kMovie, notenoughpopup::kButtonPaths[i]);
    }
    ShowPanel();
    return 1;
}

void GS_NotEnough::Release()
{
    GS_StateBase::Release();
    StopListeningToButtons();
    StopListening();
    // Still null if Create did not run or found no scene manager; no camera was saved then, so the
    // active one is left alone.
    if (m_sceneManager != nullptr) {
        m_sceneManager->setActiveCamera(m_savedCamera.get());
    }
}

void GS_NotEnough::StopListening()
{
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        events->RemoveEventReceiver(this);
    }
}

void GS_NotEnough::Update(int64_t dt)
{
    GS_StateBase::Update(dt);
    StateUtils::UpdateStatesBelow(nullptr, static_cast<float>(dt));
    if (!m_fuel) {
        return;
    }
    const int32_t seconds = UserData::GetInstance()->GetSecondsToNextFuel();
    char text[32];
    // Minutes are not carried into hours: 125 seconds give "2:05" and 3725 give "62:05".
    std::snprintf(text, sizeof text, "%" PRId32 ":%02" PRId32, seconds / 60, seconds % 60);
    notenoughpopup::SetShadowedText("mc_MoreFuel.tf_time", text);
}

void GS_NotEnough::Render()
{
    GS_StateBase::Render();
    StateUtils::RenderStatesBelow(nullptr);
}

void GS_NotEnough::Pause()
{
    GS_StateBase::Pause();
    StopListeningToButtons();
}

void GS_NotEnough::Resume()
{
    GS_StateBase::Resume();
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        // Pause leaves the receiver registered, so it is removed before it is added again;
        // otherwise a resume could register the popup a second time.
        events->RemoveEventReceiver(this);
        events->AddEventReceiver(this, kEventPriority);
    }
    FlashManager* flash = FlashManager::GetInstance();
    if (CFlashFX* movie = flash->GetMovie(kMovie)) {
        movie->SetVisible(true);
    }
    flash->EnableMovieInput(kMovie);
    // Must be cleared when coming back from the store, because Listening drops every tap while it
    // is set.
    m_answered = false;
    ListenToButtons();
    ShowOwnPanel();
}

void GS_NotEnough::ListenToButtons()
{
    // The flag keeps attaching and detaching in pairs, so repeated calls neither add a handler
    // twice nor remove one that is not there.
    if (m_listening) {
        return;
    }
    // Indexed like the Button enum and kButtonPaths; a new button needs an entry in all three and
    // in the table of StopListeningToButtons, which must name the same callbacks for the removal
    // to match.
    constexpr swfcore::NativeEventCallback kHandlers[kButtonCount] = {OnCancelTap, OnCancelTap, OnGotoTap, OnBuyNowTap,
                                                                      OnGetNowTap};
    for (int i = 0; i < kButtonCount; ++i) {
        m_buttons[i].addEventListener("tap", kHandlers[i], reinterpret_cast<uintptr_t>(this), false, 0);
    }
    m_listening = true;
}

void GS_NotEnough::StopListeningToButtons()
{
    if (!m_listening) {
        return;
    }
    constexpr swfcore::NativeEventCallback kHandlers[kButtonCount] = {OnCancelTap, OnCancelTap, OnGotoTap, OnBuyNowTap,
                                                                      OnGetNowTap};
    for (int i = 0; i < kButtonCount; ++i) {
        m_buttons[i].removeEventListener("tap", kHandlers[i], false);
    }
    m_listening = false;
}

void GS_NotEnough::ShowOwnPanel()
{
    FlashManager* flash = FlashManager::GetInstance();
    flash->SetVisible(kMovie, notenoughpopup::kFuelPanel, m_fuel);
    flash->SetVisible(kMovie, notenoughpopup::kCreditsPanel, !m_fuel);
    flash->SetVisible(kMovie, notenoughpopup::kStorePanel, false);
}

void GS_NotEnough::HidePanels()
{
    FlashManager* flash = FlashManager::GetInstance();
    flash->SetVisible(kMovie, notenoughpopup::kFuelPanel, false);
    flash->SetVisible(kMovie, notenoughpopup::kCreditsPanel, false);
}

// Fills the texts of both panels whatever the kind, since ShowOwnPanel alone decides which is
// seen. Resume calls only ShowOwnPanel, so the texts and m_missing stay as they were set here.
void GS_NotEnough::ShowPanel()
{
    ShowOwnPanel();
    FlashManager* flash = FlashManager::GetInstance();
    // Both offers are paid in cash.
    flash->GotoFrame(kMovie, "mc_MoreFuel.btn_buynow.mc_currency", 1, false);
    char text[32];
    std::snprintf(text, sizeof text, "%" PRId32, m_price);
    notenoughpopup::SetShadowedText("mc_MoreFuel.btn_buynow.label.tf_cash", text);
    notenoughpopup::SetShadowedText("mc_MoreCredits.btn_getnow.label.tf_cash", text);
    flash->GotoFrame(kMovie, "mc_MoreCredits.mc_coin", 0, false);
    flash->GotoFrame(kMovie, "mc_MoreCredits.btn_getnow.mc_currency", 1, false);

    // A cost of 500 with 320 coins held gives 180. The subtraction is done in 64 bits so that it
    // cannot overflow, then clamped to fit the 32-bit member. The result is negative when the
    // player holds more than the cost, as with "Refuel", whose cost is 0.
    m_missing = static_cast<int32_t>(
        std::clamp<int64_t>(int64_t{m_needed} - UserData::GetInstance()->GetCoins(), INT32_MIN, INT32_MAX));
    std::snprintf(text, sizeof text, "%" PRId32, m_missing);
    notenoughpopup::SetShadowedText("mc_MoreCredits.tf_needcurrency", text);

    if (m_kind == kExpansion) {
        notenoughpopup::SetShadowedText("mc_MoreCredits.tf_element", kExpansion);
    } else {
        // The kind is part of the text key, so "Refuel" looks up "ELEMENTS.Refuel.text". Without a
        // game, language table 0 is used.
        const std::string key = "ELEMENTS." + m_kind + ".text";
        Game* game = Game::GetInstance();
        notenoughpopup::SetShadowedText(
            "mc_MoreCredits.tf_element",
            MenuStringManager::GetString(key.c_str(), game != nullptr ? game->GetLanguageTable() : 0));
    }
    ShowItemPicture();
}

void GS_NotEnough::ShowItemPicture()
{
    Game* game = Game::GetInstance();
    tessel::video::IVideoDriver* driver = game != nullptr ? game->GetVideoDriver() : nullptr;
    tessel::video::CTextureManager* textures = driver != nullptr ? driver->getTextureManager() : nullptr;
    if (textures == nullptr) {
        return;
    }
    // The kind also names the picture file, so it must match the file name exactly.
    const std::string name = m_kind + ".png";
    boost::intrusive_ptr<tessel::video::ITexture> texture = textures->findTexture(name.c_str());
    // Not loaded yet: read from the data when it is there, without the
    // manager's report for a file that is not. Without it the movie keeps
    // its own picture.
    tessel::io::IFileSystem* files = textures->getFileSystem();
    if (!texture && files != nullptr && files->existFile(name.c_str())) {
        texture = textures->getTexture(name.c_str());
    }
    if (texture) {
        FlashManager::GetInstance()->ReplaceTextureKeepSize(kMovie, notenoughpopup::kPictureBitmap, texture.get());
    }
}

// The flag is set before the pop and no member is touched after it, so this works even if popping
// destroys the popup. Callers must likewise do nothing with the popup once this returns.
void GS_NotEnough::Close()
{
    m_answered = true;
    ZKLegacy::System::gxStateStack::GetInstance()->PopState();
    notenoughpopup::MarkStateChanging();
}

void GS_NotEnough::OpenStore()
{
    // Answered until the store gives the popup back.
    m_answered = true;
    StateUtils::PushOverCurrent(new GS_IAP(kStorePage));
}

void GS_NotEnough::Cancel()
{
    HidePanels();
    Close();
}

// As in Close, the flag is set before the stack changes, and what follows uses no member.
void GS_NotEnough::GoToGarage()
{
    HidePanels();
    m_answered = true;
    // The garage's loading takes the whole stack, this popup included.
    ZKLegacy::System::gxStateStack::GetInstance()->ChangeState(
        true, new GS_LoadingSystem(GS_LoadingSystem::kModeGarage), nullptr);
    notenoughpopup::MarkStateChanging();
}

void GS_NotEnough::BuyFuel()
{
    HidePanels();
    UserData* profile = UserData::GetInstance();
    // Exactly the price is enough: 5 cash buys the refill and leaves 0, while 4 opens the store
    // with nothing charged. The panels hidden above come back in Resume.
    if (profile->GetCash() < m_price) {
        OpenStore();
        return;
    }
    profile->AddCash(-m_price);
    // Sets the full amount instead of adding to it, so fuel already in the tank neither changes
    // the price nor exceeds the maximum.
    profile->SetFuel(profile->GetMaxFuel());
    Close();
}

// Tops the coins up to the item's cost but does not spend them: 320 held and 180 missing make 500,
// and the buying is left to whoever reads the result. That result is written before Close, so it
// is in place when the state below takes over.
void GS_NotEnough::BuyCoins()
{
    HidePanels();
    UserData* profile = UserData::GetInstance();
    if (profile->GetCash() < m_price) {
        OpenStore();
        return;
    }
    // Callers open it only short of coins; a popup that is not takes none.
    profile->AddCoins(std::max(m_missing, 0));
    profile->AddCash(-m_price);
    if (m_kind == kExpansion) {
        // The town builder below confirms the expansion when it resumes.
        if (auto* parent = dynamic_cast<GS_StateBase*>(GetParentState())) {
            parent->SetPopupResult(kPurchased);
        }
    } else {
        // The town shop buys the element when it reads this.
        DataManager::GetInstance()->m_ShopPurchaseResult = kPurchased;
    }
    Close();
}

void GS_NotEnough::OnCancelTap(swfcore::NativeEventCall& call)
{
    if (GS_NotEnough* state = notenoughpopup::Listening(call)) {
        state->Cancel();
    }
}

void GS_NotEnough::OnGotoTap(swfcore::NativeEventCall& call)
{
    if (GS_NotEnough* state = notenoughpopup::Listening(call)) {
        state->GoToGarage();
    }
}

void GS_NotEnough::OnBuyNowTap(swfcore::NativeEventCall& call)
{
    if (GS_NotEnough* state = notenoughpopup::Listening(call)) {
        state->BuyFuel();
    }
}

void GS_NotEnough::OnGetNowTap(swfcore::NativeEventCall& call)
{
    if (GS_NotEnough* state = notenoughpopup::Listening(call)) {
        state->BuyCoins();
    }
}
