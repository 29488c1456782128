/*
 * Runs the popup for one placed town object: it fills a shared Flash movie from the object's level
 * records, then turns button taps into upgrade, sell and collect requests. Create finds the button
 * handles and SetupPanels picks a layout from the element type; listeners go on in Resume and off
 * in Pause. A tap reaches a free callback, which recovers the popup from the listener's user data
 * and calls a method on it. Update redraws the coin bar and an open upgrade panel each frame, so
 * timers and finished upgrades show without input. Selling and collecting just leave the object in
 * a pending slot of DataManager before the popup closes.
 */
#include "Game/States/GS_Edit.h"

#include <cstdio>
#include <initializer_list>
#include <string>

#include "Core/PackedRecordLayout.h"
#include "Game/Actors/TycoonCamera.h"
#include "Game/Flash/CFlashFX.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Flash/MenuStringManager.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/States/GS_TycoonMode.h"
#include "Game/Town/TycoonObject.h"
#include "Modules/SystemSanityCheck/StateUtils.h"
#include "Modules/aulo/AuloSoundManager.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "swfcore/core/String.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/NativeListenerFunction.h"
#include "zkf/core/Assert.h"
#include "zkf/event/EventManager.h"

// Indexed by the Handle enum, so the order here must match it entry for entry: Create looks up
// path i into m_handles[i]. An enumerator added without its path would leave a null pointer at the
// end of the table, and an entry out of place would hang a callback on the wrong button.
const char* const GS_Edit::kHandlePaths[GS_Edit::kHandleCount] = {
    "sell_confirm.anim.btn_ok",
    "sell_confirm.anim.btn_cancel",
    "edit.mc_anim.btn_close",
    "edit.mc_anim.mc_collect_info.btn_collect",
    "edit.mc_anim.mc_layout1.btn_sell",
    "edit.mc_anim.mc_layout1.btn_upgrade",
    "edit.mc_anim.mc_layout1.btn_putaway",
    "edit.mc_anim.mc_layout0.btn_sell",
    "edit.mc_anim.mc_layout0.btn_putaway",
    "edit.mc_anim.mc_layout2.btn_upgrade",
    "edit.mc_anim.mc_layout2.btn_putaway",
    "upgrade.mc_anim.btn_close",
    "upgrade.mc_anim.btn_upgrade_buy",
};

namespace editpopup {

namespace layout = PackedRecordLayout;

// Fields of an upgrade record and of an element template.
constexpr uint32_t kRequiredLevel = 64;
constexpr uint32_t kPrice = 68;
constexpr uint32_t kCurrency = 72;
constexpr uint32_t kBuildMinutes = 80;
constexpr uint32_t kProductionMinutes = 84;
constexpr uint32_t kCoinsPerCycle = 88;
constexpr uint32_t kBonusValue = 92;
constexpr uint32_t kRushPrice = 96;
constexpr uint32_t kSellValue = 100;
// Same offset as kRequiredLevel but in a different kind of record: this one is read from
// m_elementTemplate, the offsets above from an upgrade record. Mixing the two pointers would
// compile and return an unrelated number.
constexpr uint32_t kTemplateType = 64;

// These values are compared with a record's currency field and also serve as frame numbers of the
// button's mc_currency clip, so they must agree with both the data and the movie.
constexpr int32_t kCurrencyCoins = 0;
constexpr int32_t kCurrencyCash = 1;
// The collection bar: frame 99 empty, frame 0 full.
constexpr int32_t kBarEmptyFrame = 99;

constexpr const char* kStage = "stage";
// A click that lands beside the panels: on the movie's root, or on the
// dimmer a panel holds under itself over the whole stage.
constexpr const char* kOutsideClips[] = {"root1", "dimmer"};

// A null record reads as 0 in every field. That lets the panels be filled for an object whose
// level has no record, without a check at each call.
int32_t Field(const uint8_t* record, uint32_t offset)
{
    return record != nullptr ? layout::Record(record).Int(offset) : 0;
}

// Callers use the result without a null check, so the FlashManager must exist before a popup is
// created and until it has closed.
FlashManager* Flash()
{
    return FlashManager::GetInstance();
}

// "tf_text" -> "tf_shadow", any other "x" -> "x_shadow": the twin drawn
// under a text.
std::string ShadowOf(const std::string& path)
{
    static const std::string kText = "tf_text";
    if (path.size() >= kText.size() && path.compare(path.size() - kText.size(), kText.size(), kText) == 0) {
        return path.substr(0, path.size() - kText.size()) + "tf_shadow";
    }
    // A name ending in tf_name has its twin under the same tf_shadow name:
    // "edit.mc_anim.mc_element.tf_name" gives "edit.mc_anim.mc_element.tf_shadow". A field such as
    // tf_collected falls through to the plain suffix and gives tf_collected_shadow.
    if (path.size() >= 7 && path.compare(path.size() - 7, 7, "tf_name") == 0) {
        return path.substr(0, path.size() - 7) + "tf_shadow";
    }
    return path + "_shadow";
}

void SetText(const std::string& path, const std::string& text)
{
    Flash()->SetText(GS_Edit::kMovie, path.c_str(), text.c_str());
}

// The text on the field and on its shadow.
void SetShadowed(const std::string& path, const std::string& text)
{
    SetText(path, text);
    SetText(ShadowOf(path), text);
}

void SetHtml(const std::string& path, const std::string& html)
{
    Flash()->SetHtmlText(GS_Edit::kMovie, path.c_str(), html.c_str());
}

void SetVisible(const char* path, bool visible)
{
    Flash()->SetVisible(GS_Edit::kMovie, path, visible);
}

void GotoFrame(const char* path, int32_t frame)
{
    Flash()->GotoFrame(GS_Edit::kMovie, path, frame, false);
}

void GotoLabel(const char* path, const char* label)
{
    Flash()->GotoLabel(GS_Edit::kMovie, path, label, true);
}

// Sets the script member "disabled" on the button's clip. A handle that was not found in the movie
// is skipped, so a missing button costs nothing but its own state.
void SetDisabled(swfcore::CharacterHandle& handle, bool disabled)
{
    if (handle.isValid()) {
        handle.setMember(swfcore::String("disabled"), swfcore::ASValue(disabled));
    }
}

// A text of the game's table in the current language, each "%d" or "%s"
// (with an optional width, "0" for zero padding) taking the next of `args`
// and "%%" a percent sign. A translation with more conversions than values
// gets empty ones, and an unknown conversion stays as it is written: the
// texts are data, never a printf format.
std::string Localised(const char* key, std::initializer_list<std::string> args)
{
    // With no Game instance the text comes from language table 0.
    Game* game = Game::GetInstance();
    const std::string pattern = MenuStringManager::GetString(key, game != nullptr ? game->GetLanguageTable() : 0);
    std::string out;
    auto next = args.begin();
    for (size_t i = 0; i < pattern.size(); ++i) {
        // An ordinary character, or a percent sign that ends the pattern, is copied as it stands.
        // The length test also guarantees that pattern[i + 1] exists for the checks below.
        if (pattern[i] != '%' || i + 1 >= pattern.size()) {
            out += pattern[i];
            continue;
        }
        if (pattern[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        size_t j = i + 1;
        // A leading zero chooses the padding and is then read again as a width digit, where it
        // adds nothing: "%02d" gives zeros = true and width = 0 * 10 + 0, then 0 * 10 + 2 = 2, so
        // the value "5" becomes "05".
        const bool zeros = pattern[j] == '0';
        size_t width = 0;
        // Digits stop being taken once the width reaches 100, so it can't exceed 999 and a damaged
        // text can't ask for a huge padding. With "%1234d" the loop stops at 123 on the digit 4,
        // which is no conversion, and the text stays as written.
        while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9' && width < 100) {
            width = width * 10 + static_cast<size_t>(pattern[j] - '0');
            ++j;
        }
        if (j >= pattern.size() || (pattern[j] != 'd' && pattern[j] != 's')) {
            // Just the percent sign is copied and i is not moved to j, so the characters after it
            // go through the loop again as ordinary text and no argument is used up.
            out += pattern[i];
            continue;
        }
        std::string value = next != args.end() ? *next++ : std::string();
        if (value.size() < width) {
            value.insert(0, width - value.size(), zeros ? '0' : ' ');
        }
        out += value;
        // Leaves i on the conversion letter; the loop's own increment then steps past it.
        i = j;
    }
    return out;
}

std::string Number(int64_t value)
{
    return std::to_string(value);
}

// The popup a listener was added for, unless the screen is going away.
GS_Edit* Listening(const swfcore::NativeEventCall& call)
{
    // The current state is tested first, before the address in userData is used at all. With no
    // current state, or one that is not a GS_StateBase, the popup's own release flag decides
    // alone.
    auto* current = dynamic_cast<GS_StateBase*>(StateUtils::GetCurrentState());
    if (current != nullptr && current->IsStateBeingReleased()) {
        return nullptr;
    }
    auto* popup = reinterpret_cast<GS_Edit*>(call.userData);
    return popup != nullptr && !popup->IsStateBeingReleased() ? popup : nullptr;
}

// Pairs an index into m_handles with its "tap" callback. Listen walks the table both to add and to
// remove, so one entry here is all a new button needs for the two to stay in step.
struct Listener {
    int32_t handle;
    swfcore::NativeEventCallback callback;
};
// The thirteen button listeners; the stage's click is the fourteenth.
const Listener kListeners[] = {
    {GS_Edit::kSellOk, &OnEditSellConfirmed},         {GS_Edit::kSellCancel, &OnEditSellCancelled},
    {GS_Edit::kEditClose, &OnEditCloseTapped},        {GS_Edit::kCollect, &OnEditCollectTapped},
    {GS_Edit::kLayout1Sell, &OnEditSellTapped},       {GS_Edit::kLayout0Sell, &OnEditSellTapped},
    {GS_Edit::kLayout2PutAway, &OnEditSellTapped},    {GS_Edit::kLayout1Upgrade, &OnEditUpgradeTapped},
    {GS_Edit::kLayout2Upgrade, &OnEditUpgradeTapped}, {GS_Edit::kLayout1PutAway, &OnEditPutAwayTapped},
    {GS_Edit::kLayout0PutAway, &OnEditPutAwayTapped}, {GS_Edit::kUpgradeClose, &OnEditUpgradeCloseTapped},
    {GS_Edit::kUpgradeBuy, &OnEditUpgradeBuyTapped},
};

}  // namespace editpopup

GS_Edit::GS_Edit(TycoonObject* selectedObject, TycoonCamera* camera)
    : m_selectedObject(selectedObject), m_camera(camera)
{
}

GS_Edit::~GS_Edit()
{
    // The movie outlives the popup: no listener may keep its address.
    Listen(false);
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        events->RemoveEventReceiver(this);
    }
}

// Answers for the base's types as well as its own, while isKindOf matches kTypeId alone.
bool GS_Edit::IsType(int stateType)
{
    return stateType == kTypeId || GS_StateBase::IsType(stateType);
}

// The order matters: the handles are found before SetupPanels, which sets the disabled state
// through them. No listener is added here; that waits for Resume.
int GS_Edit::Create()
{
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        // Drops any earlier registration first, so a repeated Create does not register the popup
        // on top of itself.
        events->RemoveEventReceiver(this);
        events->AddEventReceiver(this, kEventPriority);
    }
    Game* game = Game::GetInstance();
    m_sceneManager = game != nullptr ? game->GetSceneManager() : nullptr;
    if (AuloSoundManager* sound = AuloSoundManager::GetInstance()) {
        sound->Play("ev_sfx_ui_popup");
    }
    CFlashFX* movie = editpopup::Flash()->GetMovie(kMovie);
    for (int32_t i = 0; i < kHandleCount; ++i) {
        // Reset before the lookup, so with no movie, or a path that isn't found, the slot holds a
        // fresh handle rather than an old one. Each later use checks isValid.
        m_handles[i] = swfcore::CharacterHandle();
        if (movie != nullptr) {
            movie->Find(m_handles[i], kHandlePaths[i]);
        }
    }
    SetupPanels();
    return 1;
}

void GS_Edit::Release()
{
    GS_StateBase::Release();
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        events->RemoveEventReceiver(this);
    }
    auto* parent = dynamic_cast<GS_StateBase*>(GetParentState());
    // The selection is dropped in a town or track builder that is staying. A parent on its way out
    // as well is left alone, since its objects may be going with it.
    if (parent != nullptr && !parent->IsStateBeingReleased() &&
        (parent->isKindOf(GS_TOWNTYCOON) || parent->isKindOf(GS_TRACKTYCOON)) && parent->AsTycoonMode() != nullptr) {
        parent->AsTycoonMode()->DeselectObject(false);
    }
}

// The bar is refreshed before the upgrade panel because RefreshUpgradeState can end an upgrade and
// close the popup. Once HideUpgradePanel has cleared m_upgradePanelOpen, the panel is no longer
// refreshed.
void GS_Edit::Update(int64_t dt)
{
    GS_StateBase::Update(dt);
    StateUtils::UpdateStatesBelowPopup(nullptr, static_cast<float>(dt));
    if (m_camera != nullptr) {
        m_camera->Update(static_cast<float>(dt));
    }
    if (m_layout == kLayoutBuilding) {
        UpdateCoinCollection();
    }
    if (m_upgradePanelOpen) {
        RefreshUpgradeState();
    }
}

void GS_Edit::Render()
{
    GS_StateBase::Render();
    StateUtils::RenderStatesBelowPopup(nullptr);
}

void GS_Edit::Pause()
{
    GS_StateBase::Pause();
    Listen(false);
    editpopup::Flash()->HideMovie(kMovie);
}

void GS_Edit::Resume()
{
    GS_StateBase::Resume();
    editpopup::Flash()->ShowMovie(kMovie);
    // The builder keeps its set's input off until a screen of it is up.
    editpopup::Flash()->EnableMovieInput(kMovie);
    Listen(true);
}

// Switches the button listeners and the stage's click together; m_listening makes a repeated call
// a no-op, so Pause followed by the destructor is fine.
void GS_Edit::Listen(bool listen)
{
    using namespace editpopup;
    if (listen == m_listening) {
        return;
    }
    const auto owner = reinterpret_cast<uintptr_t>(this);
    for (const Listener& listener : kListeners) {
        swfcore::CharacterHandle& handle = m_handles[listener.handle];
        if (!handle.isValid()) {
            continue;
        }
        // Removed even when about to be added, so a button never ends up with the same callback
        // twice and one tap acts once.
        handle.removeEventListener("tap", listener.callback, false);
        if (listen) {
            handle.addEventListener("tap", listener.callback, owner, false, 0);
        }
    }
    m_listening = listen;
    // The stage's click stays off while the sell question is up.
    ListenToStage(listen && !m_sellConfirmOpen);
}

// Kept apart from Listen because the sell question turns off the stage's click while the buttons
// stay live. m_stageListening records the last request and filters out repeats.
void GS_Edit::ListenToStage(bool listen)
{
    if (listen == m_stageListening) {
        return;
    }
    // The stage's handle is looked up on first use and then kept; it is looked up again if it has
    // become invalid.
    if (!m_stage.isValid()) {
        m_stage = editpopup::Flash()->GetCharacterHandle(kMovie, editpopup::kStage);
    }
    if (m_stage.isValid()) {
        m_stage.removeEventListener("click", &OnEditStageClicked, false);
        if (listen) {
            m_stage.addEventListener("click", &OnEditStageClicked, reinterpret_cast<uintptr_t>(this), false, 0);
        }
    }
    m_stageListening = listen;
}

void GS_Edit::SetupPanels()
{
    using namespace editpopup;
    // The movie outlives each popup, so it may still show whatever the last one left open. Every
    // panel's visibility and both flags are set outright instead of being assumed.
    SetVisible(kPanel, true);
    SetVisible(kUpgradePanel, false);
    SetVisible(kSellPanel, false);
    SetVisible(kDimmer, false);
    // The movie was put away with the expansion question still fading out.
    SetVisible("unlock", false);
    m_sellConfirmOpen = false;
    m_upgradePanelOpen = false;

    DataManager* data = DataManager::GetInstance();
    const std::string name = m_selectedObject != nullptr ? m_selectedObject->GetTemplateName() : std::string();
    const int32_t level = m_selectedObject != nullptr ? m_selectedObject->GetLevel() : 0;
    m_elementTemplate = data->GetElementTemplate(name);
    // Levels count from 0, and each has its own record: the one at `level` describes the object
    // now, the one at `level + 1` what an upgrade would give. A null second record means the top
    // level.
    m_currentUpgrade = data->GetElementUpgrade(name, level);
    m_nextUpgrade = data->GetElementUpgrade(name, level + 1);

    char key[96];
    // The fixed parts take 14 of the 95 usable characters, so template names up to 81 characters
    // fit. snprintf cuts a longer one short, which would look up a different key, but never writes
    // past the buffer.
    std::snprintf(key, sizeof key, "ELEMENTS.%s.text", name.c_str());
    const std::string displayName = Localised(key, {});
    for (const char* path : {"edit.mc_anim.mc_element.tf_name", "upgrade.mc_anim.mc_element.tf_name",
                             "sell_confirm.anim.mc_element.tf_name"}) {
        SetShadowed(path, displayName);
    }
    SetLevelTexts();

    // An object whose level has no record shows no bonus.
    const std::string bonusText = Number(Field(m_currentUpgrade, kBonusValue));

    // The put-away button of layout 2 is not disabled with these two: its tap is bound to the sell
    // question in kListeners.
    SetDisabled(m_handles[kLayout1PutAway], true);
    SetDisabled(m_handles[kLayout0PutAway], true);
    // The test must come before the substitution below, which makes m_nextUpgrade equal to the
    // current record so that the upgrade panel still has values to read at the top level.
    const bool topLevel = m_nextUpgrade == nullptr;
    if (topLevel) {
        m_nextUpgrade = m_currentUpgrade;
    }
    SetDisabled(m_handles[kLayout1Upgrade], topLevel);
    SetDisabled(m_handles[kLayout2Upgrade], topLevel);
    SetSellAmount();

    const char* question = "sell_confirm.anim.mc_question.tf_name";
    m_layout = kLayoutDecoration;
    switch (Field(m_elementTemplate, kTemplateType)) {
    case 4:
    case 5:
        m_layout = kLayoutDecoration;
        SetVisible("edit.mc_anim.mc_bonus_info", true);
        SetVisible("edit.mc_anim.mc_collect_info", false);
        SetVisible("edit.mc_anim.mc_level", false);
        SetHtml("edit.mc_anim.mc_bonus_info.tf_info1", Localised("MENU_HUD.EDT_Decoration.text", {bonusText}));
        SetHtml("edit.mc_anim.mc_bonus_info.tf_info1_shadow",
                Localised("MENU_HUD.EDT_Decoration_Shadow.text", {bonusText}));
        SetShadowed(question, "Blow up this decoration?");
        break;
    // Every building type produces coins (the small lots' type 2 included),
    // so each gets the collection bar and its production in the upgrade
    // panel; a type 2 building asked about as "any other element" would
    // open on a blank sell question.
    case 2:
    case 6:
    case 7:
        m_layout = kLayoutBuilding;
        SetVisible("edit.mc_anim.mc_bonus_info", false);
        SetVisible("edit.mc_anim.mc_collect_info", true);
        // The level doubles as the frame number, so a new building at level 0 shows frame 0 of the
        // icon.
        GotoFrame("edit.mc_anim.mc_collect_info.icon", level);
        SetVisible("edit.mc_anim.mc_level", true);
        SetVisible("upgrade.mc_anim.mc_building_info", true);
        SetVisible("upgrade.mc_anim.mc_special_info", false);
        SetShadowed(question, "Blow up this building?");
        UpdateCoinCollection();
        break;
    case 8:
    case 9:
    case 10:
        m_layout = kLayoutRoad;
        SetVisible("edit.mc_anim.mc_bonus_info", true);
        SetVisible("edit.mc_anim.mc_collect_info", false);
        SetVisible("edit.mc_anim.mc_level", true);
        SetVisible("upgrade.mc_anim.mc_building_info", false);
        SetVisible("upgrade.mc_anim.mc_special_info", true);
        SetShadowed(question, "Destroy this road?");
        SetHtml("edit.mc_anim.mc_bonus_info.tf_info1", Localised("MENU_HUD.EDT_SpecialRoad.text", {bonusText}));
        SetHtml("edit.mc_anim.mc_bonus_info.tf_info1_shadow",
                Localised("MENU_HUD.EDT_SpecialRoad_Shadow.text", {bonusText}));
        break;
    default:
        break;
    }
    // The layout constants are also the digits in the clip names: a building, kLayoutBuilding = 2,
    // shows mc_layout2 and hides mc_layout0 and mc_layout1.
    for (int32_t i = 0; i < 3; ++i) {
        char path[48];
        std::snprintf(path, sizeof path, "edit.mc_anim.mc_layout%d", static_cast<int>(i));
        SetVisible(path, i == m_layout);
    }
    // A building plays the edit panel's intro. ShowSellConfirm in the other branch sets
    // m_sellConfirmOpen, so when Resume later calls Listen(true) the stage's click stays off.
    if (m_layout == kLayoutBuilding) {
        SetVisible(kPanel, true);
        GotoLabel(kPanel, "intro");
    } else {
        // Only the question: there is nothing else to do with it.
        ShowSellConfirm();
        SetVisible(kPanel, false);
    }
    if (m_camera != nullptr) {
        // The object framed at a quarter of the screen's width, beside the
        // panel.
        m_camera->SetScreenAnchorAndPan(tessel::core::vector2df(0.25f, 0.5f));
        if (m_selectedObject != nullptr) {
            m_camera->PanTo(m_selectedObject->getPosition());
        }
    }
}

void GS_Edit::SetLevelTexts()
{
    using namespace editpopup;
    const int32_t level = m_selectedObject != nullptr ? m_selectedObject->GetLevel() : 0;
    // Players see levels from 1, so level 0 reads as 1. The sum is made in 64 bits and can't
    // overflow.
    const std::string text = Localised("MENU_HUD.EDT_Level.text", {Number(int64_t{level} + 1)});
    for (const char* path :
         {"edit.mc_anim.mc_level.tf_text", "upgrade.mc_anim.mc_level.tf_text", "sell_confirm.anim.mc_level.tf_text"}) {
        SetShadowed(path, text);
    }
}

void GS_Edit::SetSellAmount()
{
    using namespace editpopup;
    // What the sale pays: the level's sell value, in coins.
    SetShadowed("sell_confirm.anim.btn_ok.mc_enable.tf_text", Number(Field(m_currentUpgrade, kSellValue)));
    GotoFrame("sell_confirm.anim.btn_ok.mc_currency", kCurrencyCoins);
}

void GS_Edit::UpdateCoinCollection()
{
    using namespace editpopup;
    if (m_selectedObject == nullptr) {
        return;
    }
    // Looked up again on each call instead of using m_currentUpgrade, which is renewed just in
    // SetupPanels and RefreshAfterUpgrade. The bar so follows the object's level even with the
    // upgrade panel closed.
    const uint8_t* record = DataManager::GetInstance()->GetElementUpgrade(m_selectedObject->GetTemplateName(),
                                                                          m_selectedObject->GetLevel());
    const int32_t maxAmount = Field(record, kCoinsPerCycle);
    ZKF_ASSERT_MSG(maxAmount > 0, "maxAmount > 0 (in GS_Edit::UpdateCoinCollection)");
    int32_t collected = 0;
    int32_t barFrame = 0;
    if (maxAmount > 0) {
        // Rounded down to whole coins. With 150 coins a cycle and a fraction of 0.5, collected is
        // 75, barFrame is 75 * 99 / 150 = 49, and the bar goes to frame 99 - 49 = 50. The product
        // is taken in 64 bits because a large amount times 99 could overflow 32.
        collected = static_cast<int32_t>(static_cast<float>(maxAmount) * m_selectedObject->GetCoinFraction(true));
        barFrame = static_cast<int32_t>(int64_t{collected} * kBarEmptyFrame / maxAmount);
    }
    if (m_handles[kCollect].isValid()) {
        // The button appears with the first whole coin: 50 coins a cycle at a fraction of 0.01 is
        // half a coin, which rounds down to 0 and keeps it hidden.
        editpopup::Flash()->SetHandleVisible(m_handles[kCollect], collected > 0);
    }
    char text[32];
    std::snprintf(text, sizeof text, "%d/%d", static_cast<int>(collected), static_cast<int>(maxAmount));
    SetShadowed("edit.mc_anim.mc_collect_info.tf_collected", text);
    // With no positive maximum barFrame is still 0, so the bar shows its empty frame and the
    // division above is never reached.
    GotoFrame("edit.mc_anim.mc_collect_info.mc_bar", kBarEmptyFrame - barFrame);
}

void GS_Edit::ShowSellConfirm()
{
    using namespace editpopup;
    SetVisible(kSellPanel, true);
    SetVisible(kDimmer, true);
    GotoLabel(kSellPanel, "intro");
    GotoLabel(kDimmer, "intro");
    m_sellConfirmOpen = true;
    // A tap beside the question is no answer.
    ListenToStage(false);
}

// For a building this returns to the edit panel underneath; for the other layouts it ends the
// popup too. Cancel and confirm both come through here, so a change affects both answers.
void GS_Edit::HideSellConfirm()
{
    using namespace editpopup;
    GotoLabel(kSellPanel, "outro");
    SetVisible(kDimmer, false);
    m_sellConfirmOpen = false;
    // Restores the stage's click only if the buttons are listening. A paused popup stays deaf, and
    // Resume turns it on later because the flag was cleared first.
    ListenToStage(m_listening);
    if (m_layout != kLayoutBuilding) {
        // The question was the whole popup.
        GotoLabel(kPanel, "outro");
        PopPopup();
        if (m_camera != nullptr) {
            m_camera->SetScreenAnchor(tessel::core::vector2df(0.5f, 0.5f));
        }
    }
}

// Asks the movie which panels are visible instead of reading the two flags. The sell branch may
// already have popped the popup for a layout other than the building's, so PopPopup can be asked
// twice here.
void GS_Edit::Close()
{
    using namespace editpopup;
    if (editpopup::Flash()->IsVisible(kMovie, kUpgradePanel)) {
        HideUpgradePanel();
    }
    if (editpopup::Flash()->IsVisible(kMovie, kSellPanel)) {
        HideSellConfirm();
    }
    GotoLabel(kPanel, "outro");
    PopPopup();
    // Puts the anchor back at the screen's centre, undoing the quarter-width framing from
    // SetupPanels.
    if (m_camera != nullptr) {
        m_camera->SetScreenAnchor(tessel::core::vector2df(0.5f, 0.5f));
    }
}

void GS_Edit::PopPopup()
{
    // The stack pops once however often it is asked in a frame.
    ZKLegacy::System::gxStateStack::GetInstance()->PopState();
    if (Game* game = Game::GetInstance()) {
        game->SetStateChanging(true);
    }
}

// Fills in the values that hold for the whole level, then lets RefreshUpgradeState overwrite the
// button's label and price with those of the moment. That call therefore has to come after the
// texts set here.
void GS_Edit::ShowUpgradePanel(bool playIntro)
{
    using namespace editpopup;
    SetLevelTexts();
    // The record's level counts from 0 like the car level it is compared with, and the text shows
    // one more: a required level of 4 reads as 5, and a car level of 4 is enough to buy.
    const int32_t required = Field(m_nextUpgrade, kRequiredLevel);
    SetShadowed("upgrade.mc_anim.btn_upgrade_buy.mc_disable.tf_label",
                Localised("MENU_HUD.EDT_UnlockAt.text", {Number(int64_t{required} + 1)}));
    SetShadowed("upgrade.mc_anim.btn_upgrade_buy.mc_enable.tf_label", "Upgrade");
    SetShadowed("upgrade.mc_anim.btn_upgrade_buy.mc_enable.tf_text", Number(Field(m_nextUpgrade, kPrice)));

    const bool allowed = UserData::GetInstance()->GetCurrentCarLevel() >= required;
    SetVisible("upgrade.mc_anim.btn_upgrade_buy.mc_enable", allowed);
    SetVisible("upgrade.mc_anim.btn_upgrade_buy.mc_disable", !allowed);
    SetDisabled(m_handles[kUpgradeBuy], !allowed);

    SetShadowed("upgrade.mc_anim.mc_building_info.tf_getlabel", Localised("MENU_HUD.EDT_YouGet.text", {}));
    SetShadowed("upgrade.mc_anim.mc_building_info.tf_timelabel", Localised("MENU_HUD.EDT_InOnly.text", {}));
    SetShadowed("upgrade.mc_anim.mc_special_info.tf_getlabel", Localised("MENU_HUD.EDT_EveryTrick.text", {}));

    switch (Field(m_elementTemplate, kTemplateType)) {
    case 2:
    case 6:
    case 7:
        SetShadowed("upgrade.mc_anim.mc_building_info.tf_current_maxcoin",
                    Number(Field(m_currentUpgrade, kCoinsPerCycle)));
        SetShadowed("upgrade.mc_anim.mc_building_info.tf_next_maxcoin", Number(Field(m_nextUpgrade, kCoinsPerCycle)));
        SetShadowed("upgrade.mc_anim.mc_building_info.tf_current_time",
                    Localised("MENU_HUD.EDT_Mins.text", {Number(Field(m_currentUpgrade, kProductionMinutes))}));
        SetShadowed("upgrade.mc_anim.mc_building_info.tf_next_time",
                    Localised("MENU_HUD.EDT_Mins.text", {Number(Field(m_nextUpgrade, kProductionMinutes))}));
        RefreshUpgradeState();
        break;
    case 8:
    case 9:
    case 10:
        SetShadowed("upgrade.mc_anim.mc_special_info.tf_current_xp",
                    Localised("MENU_HUD.EDT_XPVal.text", {Number(Field(m_currentUpgrade, kBonusValue))}));
        SetShadowed("upgrade.mc_anim.mc_special_info.tf_next_xp",
                    Localised("MENU_HUD.EDT_XPVal.text", {Number(Field(m_nextUpgrade, kBonusValue))}));
        RefreshUpgradeState();
        break;
    default:
        break;
    }
    SetVisible(kUpgradePanel, true);
    if (playIntro) {
        GotoLabel(kUpgradePanel, "intro");
    }
    m_upgradePanelOpen = true;
}

// Draws the part of the panel that changes with time: the build time and price before an upgrade,
// or the countdown and rush price during one. Runs every frame while the panel is open. When the
// upgrade ends it hands over to RefreshAfterUpgrade, which can come back in through
// ShowUpgradePanel with the new records.
void GS_Edit::RefreshUpgradeState()
{
    using namespace editpopup;
    if (m_nextUpgrade == nullptr) {
        m_nextUpgrade = m_currentUpgrade;
    }
    const int32_t level = m_selectedObject != nullptr ? m_selectedObject->GetLevel() : 0;
    // Taken before IsUpgrading is asked, since that question can itself raise the level. Read any
    // later, it would already hold the new level and the comparison at the end would miss the
    // change.
    const int32_t levelBefore = level;
    const int32_t buildMinutes = Field(m_nextUpgrade, kBuildMinutes);
    // Build times are stored in minutes: 135 gives 2 hours and 15 minutes, with seconds left at 0.
    int32_t hours = buildMinutes / 60;
    int32_t minutes = buildMinutes % 60;
    int32_t seconds = 0;
    const char* button = "upgrade.mc_anim.btn_upgrade_buy.mc_enable";
    std::string timeText;
    std::string timeShadow;
    // One step for the next level and one because players count from 1: an object at level 0 reads
    // as level 1 and upgrades to level 2.
    const std::string nextLevel = Number(int64_t{level} + 2);
    if (m_selectedObject != nullptr && m_selectedObject->IsUpgrading()) {
        const int32_t left = m_selectedObject->GetUpgradeSecondsLeft();
        // 3725 seconds left is 62 whole minutes, so 1 hour, 2 minutes and 5 seconds.
        hours = left / 60 / 60;
        minutes = (left / 60) % 60;
        seconds = left % 60;
        SetShadowed(std::string(button) + ".tf_label", "FINISH");
        // A rush is paid in cash, whatever the level's own currency.
        GotoFrame("upgrade.mc_anim.btn_upgrade_buy.mc_enable.mc_currency", kCurrencyCash);
        GotoFrame("upgrade.mc_anim.btn_upgrade_buy.mc_enable.bkg", kCurrencyCash);
        SetShadowed(std::string(button) + ".tf_text", Number(Field(m_nextUpgrade, kRushPrice)));
        SetVisible("upgrade.mc_anim.mc_building_info", false);
        SetVisible("upgrade.mc_anim.WIP", true);
        // The strings behind an initializer_list declared this way live as long as the list
        // variable, so the same values can serve both the text and its shadow.
        const std::initializer_list<std::string> values = {nextLevel, Number(hours), Number(minutes), Number(seconds)};
        timeText = Localised("MENU_HUD.EDT_Upgrading.text", values);
        timeShadow = Localised("MENU_HUD.EDT_Upgrading_Shadow.text", values);
    } else {
        SetShadowed(std::string(button) + ".tf_label", "UPGRADE");
        // Any currency code other than cash is drawn as coins.
        GotoFrame("upgrade.mc_anim.btn_upgrade_buy.mc_enable.mc_currency",
                  Field(m_nextUpgrade, kCurrency) == kCurrencyCash ? kCurrencyCash : kCurrencyCoins);
        GotoFrame("upgrade.mc_anim.btn_upgrade_buy.mc_enable.bkg", 0);
        SetVisible("upgrade.mc_anim.mc_building_info", true);
        SetVisible("upgrade.mc_anim.WIP", false);
        SetShadowed(std::string(button) + ".tf_text", Number(Field(m_nextUpgrade, kPrice)));
        const std::initializer_list<std::string> values = {nextLevel, Number(hours), Number(minutes), Number(seconds)};
        timeText = Localised("MENU_HUD.EDT_UpgradeTo.text", values);
        timeShadow = Localised("MENU_HUD.EDT_UpgradeTo_Shadow.text", values);
        GotoFrame("upgrade.mc_anim.mc_building_info.current_icon", level);
        GotoFrame("upgrade.mc_anim.mc_building_info.next_icon", level + 1);
    }
    SetLevelTexts();
    SetHtml("upgrade.mc_anim.tf_upgrade_time", timeText);
    SetHtml("upgrade.mc_anim.tf_upgrade_time_shadow", timeShadow);
    // Without a current record the amount already on the sell button is left alone, where
    // SetSellAmount would write 0.
    if (m_currentUpgrade != nullptr) {
        SetSellAmount();
    }
    // Asking whether the object upgrades ends an upgrade that is due, so a
    // level risen on the way counts as the end too.
    if (m_selectedObject != nullptr &&
        (m_selectedObject->CompleteUpgradeIfDue() || m_selectedObject->GetLevel() != levelBefore)) {
        RefreshAfterUpgrade();
    }
}

// The call is the same whether the button reads UPGRADE or FINISH. If Buy returns false the panel
// keeps its state, and the object's level and records are not read again.
void GS_Edit::BuyUpgrade()
{
    if (DataManager::GetInstance()->Buy(m_selectedObject)) {
        RefreshAfterUpgrade();
    }
}

// Reached after a successful purchase and after an upgrade that has ended. When the purchase just
// started the timer the level is unchanged, and redrawing the panel turns the button to its FINISH
// form.
void GS_Edit::RefreshAfterUpgrade()
{
    if (m_selectedObject == nullptr) {
        return;
    }
    DataManager* data = DataManager::GetInstance();
    const std::string& name = m_selectedObject->GetTemplateName();
    const int32_t level = m_selectedObject->GetLevel();
    m_currentUpgrade = data->GetElementUpgrade(name, level);
    m_nextUpgrade = data->GetElementUpgrade(name, level + 1);
    // Unlike SetupPanels, a missing next record is not replaced here: the object has reached its
    // top level, so there is nothing left to offer and the popup closes.
    if (m_nextUpgrade != nullptr) {
        ShowUpgradePanel(false);
    } else {
        HideUpgradePanel();
        Close();
    }
}

// Starts the closing animation and stops the per-frame refresh; the clip's visibility is not
// touched, and SetupPanels hides it outright for the next popup.
void GS_Edit::HideUpgradePanel()
{
    editpopup::GotoLabel(kUpgradePanel, "outro");
    m_upgradePanelOpen = false;
}

// Decides by the name of the clip that was hit. A click on a clip with any other name, such as a
// button inside a panel, matches neither entry and is ignored.
void GS_Edit::OnStageClicked(const swfcore::NativeEventCall& call)
{
    if (call.target == nullptr || !call.target->isValid()) {
        return;
    }
    const swfcore::String name = call.target->getName();
    for (const char* outside : editpopup::kOutsideClips) {
        if (name == outside) {
            Close();
            return;
        }
    }
}

void OnEditSellTapped(swfcore::NativeEventCall& call)
{
    if (GS_Edit* popup = editpopup::Listening(call)) {
        popup->ShowSellConfirm();
    }
}

void OnEditSellConfirmed(swfcore::NativeEventCall& call)
{
    if (GS_Edit* popup = editpopup::Listening(call)) {
        // The builder sells it at its next frame and pays the sell value.
        DataManager::GetInstance()->pendingSellObject() = popup->GetObject();
        // For a building this merely puts the question away, and Close then ends the popup. For
        // the other layouts it has already popped, and Close repeats the request.
        popup->HideSellConfirm();
        popup->Close();
    }
}

// Also the way out for decorations and roads, whose whole popup is the question: HideSellConfirm
// closes it for them.
void OnEditSellCancelled(swfcore::NativeEventCall& call)
{
    if (GS_Edit* popup = editpopup::Listening(call)) {
        popup->HideSellConfirm();
    }
}

void OnEditCollectTapped(swfcore::NativeEventCall& call)
{
    if (GS_Edit* popup = editpopup::Listening(call)) {
        // The amount is not passed along, just the object. The popup closes at once, so the bar is
        // not redrawn after the collection.
        DataManager::GetInstance()->pendingCollectObject() = popup->GetObject();
        popup->Close();
    }
}

void OnEditCloseTapped(swfcore::NativeEventCall& call)
{
    if (GS_Edit* popup = editpopup::Listening(call)) {
        popup->Close();
    }
}

void OnEditUpgradeTapped(swfcore::NativeEventCall& call)
{
    if (GS_Edit* popup = editpopup::Listening(call)) {
        // Plays the intro because the panel is being opened; RefreshAfterUpgrade passes false to
        // redraw one that is already up.
        popup->ShowUpgradePanel(true);
    }
}

void OnEditUpgradeCloseTapped(swfcore::NativeEventCall& call)
{
    // Leaves the edit panel and the popup open, unlike the edit panel's own close button.
    if (GS_Edit* popup = editpopup::Listening(call)) {
        popup->HideUpgradePanel();
    }
}

void OnEditUpgradeBuyTapped(swfcore::NativeEventCall& call)
{
    if (GS_Edit* popup = editpopup::Listening(call)) {
        popup->BuyUpgrade();
    }
}

void OnEditStageClicked(swfcore::NativeEventCall& call)
{
    if (GS_Edit* popup = editpopup::Listening(call)) {
        popup->OnStageClicked(call);
    }
}

void OnEditPutAwayTapped(swfcore::NativeEventCall& /*call*/) {}
