/*
 * Runs the settings popup over the game: it ties the movie's buttons, sliders, switches and lists
 * to a GS_Setting and carries their changes into the UserData profile, the sound manager and the
 * text language. Create fetches the handles, fills the first page and remembers the active camera;
 * Resume and Pause put the control listeners on and off, and Release detaches what is left and
 * puts the camera back. A control's event arrives in OnControl, which hands its number to
 * OnControlEvent, and that picks the handler by number range. m_page holds the page on show and
 * decides the help rows, what a button opens and where Back leads. The popup leaves the stack
 * through Close, which works only while it is the state on top.
 */
#include "Game/States/GS_Setting.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <optional>
#include <string>

#include "Game/Flash/FlashManager.h"
#include "Game/Flash/ListProtocol.h"
#include "Game/Flash/MenuStringManager.h"
#include "Game/Flash/PlayerHUD.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Modules/SystemSanityCheck/StateUtils.h"
#include "Modules/aulo/AuloSoundManager.h"
#include "ZKLegacy/Commons.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "swfcore/core/String.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/BuiltinMethods.h"
#include "swfcore/script/FunctionCall.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ICameraSceneNode.h"
#include "zkf/event/EventManager.h"

namespace settingsstate {

constexpr const char* kSetting = "mc_setting";
constexpr const char* kFade = "mc_fade";
constexpr const char* kCredits = "mc_credits";
constexpr const char* kBack = "mc_setting.anim.btn_back";
constexpr const char* kHelpList = "mc_setting.anim.basichelp.trans.mc_list";
// The name the movie calls to close the popup; Create registers NativeCloseSetting under it.
constexpr const char* kCloseNative = "NativeCloseSetting";

// The controls, in the order of GS_Setting::Control, with the event each
// is heard by.
struct ControlPath {
    const char* path;
    // ListenToControls uses this one string both to add and to remove the listener, so the two
    // calls match.
    const char* event;
};
// The position of a row is the control's number: it indexes m_controls and kControlListeners, and
// OnControlEvent sorts events by number ranges. A row added or moved here needs the same change in
// GS_Setting::Control; the static_assert in Create compares the counts, not the order.
constexpr ControlPath kControls[] = {
    {"mc_credits.btn_cancel", "tap"},
    {"mc_setting.anim.btn_cancel", "tap"},
    {"mc_setting.anim.btn_back", "tap"},
    {"mc_setting.anim.sound.trans.FXSlider", "change"},
    {"mc_setting.anim.sound.trans.MusicSlider", "change"},
    {"mc_setting.anim.notify.trans.Switch1", "change"},
    {"mc_setting.anim.notify.trans.Switch2", "change"},
    {"mc_setting.anim.notify.trans.Switch3", "change"},
    {"mc_setting.anim.notify.trans.Switch4", "change"},
    {"mc_setting.anim.connect.trans.Toggle1", "change"},
    {"mc_setting.anim.connect.trans.Toggle2", "change"},
    {"mc_setting.anim.connect.trans.Toggle3", "change"},
    {"mc_setting.anim.options.trans.btn_1", "tap"},
    {"mc_setting.anim.options.trans.btn_2", "tap"},
    {"mc_setting.anim.options.trans.btn_3", "tap"},
    {"mc_setting.anim.options.trans.btn_4", "tap"},
    {"mc_setting.anim.settings.trans.btn_1", "tap"},
    {"mc_setting.anim.settings.trans.btn_2", "tap"},
    {"mc_setting.anim.settings.trans.btn_3", "tap"},
    {"mc_setting.anim.settings.trans.btn_4", "tap"},
    {"mc_setting.anim.help.trans.btn_1", "tap"},
    {"mc_setting.anim.help.trans.btn_2", "tap"},
    {"mc_setting.anim.help.trans.btn_3", "tap"},
    {"mc_setting.anim.lang.trans.btn_Flag_00", "tap"},
    {"mc_setting.anim.lang.trans.btn_Flag_01", "tap"},
    {"mc_setting.anim.lang.trans.btn_Flag_02", "tap"},
    {"mc_setting.anim.lang.trans.btn_Flag_03", "tap"},
    {"mc_setting.anim.lang.trans.btn_Flag_04", "tap"},
    {"mc_setting.anim.lang.trans.btn_Flag_05", "tap"},
    {"mc_setting.anim.lang.trans.btn_Flag_06", "tap"},
    {"mc_setting.anim.lang.trans.btn_Flag_07", "tap"},
    {"mc_setting.anim.lang.trans.btn_Flag_08", "tap"},
    {"mc_setting.anim.lang.trans.btn_Flag_09", "tap"},
    {"mc_setting.anim.lang.trans.btn_Flag_10", "tap"},
    {"mc_setting.anim.lang.trans.btn_Flag_11", "tap"},
    {"mc_credits.creditlist", "change"},
};

// The clip of each page under "mc_setting.anim", by page number.
constexpr const char* kPageClips[] = {"options",   "settings", "help",   "basichelp", "basichelp",
                                      "basichelp", "lang",     "notify", "connect",   "sound"};
// The bound PagePath and OpenPage check page numbers against. The three help lists are pages of
// their own although they share one clip.
constexpr int32_t kPageCount = static_cast<int32_t>(sizeof(kPageClips) / sizeof(kPageClips[0]));
// The pages OpenOptions hides.
constexpr const char* kOtherPages[] = {"settings", "lang", "notify", "connect", "help", "basichelp", "sound"};

// The help lists: the rows of each page, the keys of its rows and the first
// frame of their icons.
struct HelpList {
    int32_t rows;
    // The middle of the text keys: ShowHelpRow puts "MENU_HUD." before it and "_Title_%d.text" or
    // "_Desc_%d.text" after it.
    const char* keys;
    // Added to the row's index to get the icon's frame. The lists follow each other in the icon
    // clip: frames 0 to 3, then 4, then 5 to 8.
    int32_t firstIcon;
};
// Indexed by the page number less kPageBasicHelp, so the order must stay that of the three help
// pages.
constexpr HelpList kHelpLists[] = {{4, "BasicHelp", 0}, {1, "SocialHelp", 4}, {4, "ResHelp", 5}};
// The row count of a list shown for any other page.
constexpr int32_t kOtherHelpRows = 3;

// What each page's buttons open; 0 for the debug overlay and the credits,
// -1 for nothing.
constexpr int32_t kButtonPages[3][4] = {
    {0, GS_Setting::kPageSettings, GS_Setting::kPageHelp, 0},
    {GS_Setting::kPageSound, GS_Setting::kPageNotifications, GS_Setting::kPageLanguage, GS_Setting::kPageConnections},
    {GS_Setting::kPageBasicHelp, GS_Setting::kPageSocialHelp, GS_Setting::kPageResourceHelp, -1},
};

// The languages that draw with glyphs of their own.
constexpr const char* kOwnGlyphLanguages[] = {"JA", "CN", "KO", "RU"};

// "mc_setting.anim.<page>" followed by `rest`.
std::string PagePath(int32_t page, const char* rest)
{
    // A page outside the table gives an empty path instead of a read past the end of kPageClips.
    if (page < 0 || page >= kPageCount) {
        return std::string();
    }
    return std::string("mc_setting.anim.") + kPageClips[page] + rest;
}

// `pattern` with its "%d" (or "%02d", two digits at least) replaced by
// `number`.
std::string Numbered(const std::string& pattern, int32_t number)
{
    std::string digits = std::to_string(number);
    // The two-digit form is looked for first. "btn_Flag_%02d.flag" with 7 becomes
    // "btn_Flag_07.flag", and "Switch%d" with 2 becomes "Switch2".
    size_t at = pattern.find("%02d");
    size_t length = 4;
    if (at != std::string::npos) {
        // Only 0 to 9 need the extra zero; a negative number keeps its sign and gets no padding.
        if (number >= 0 && number < 10) {
            digits = "0" + digits;
        }
    } else {
        at = pattern.find("%d");
        length = 2;
    }
    // A pattern without a placeholder comes back unchanged.
    if (at == std::string::npos) {
        return pattern;
    }
    // The first placeholder alone is replaced; `length` skips its own characters, four for "%02d"
    // and two for "%d".
    return pattern.substr(0, at) + digits + pattern.substr(at + length);
}

const char* Text(const std::string& key)
{
    Game* game = Game::GetInstance();
    // Without a Game the text is looked up in table 0.
    return MenuStringManager::GetString(key.c_str(), game != nullptr ? game->GetLanguageTable() : 0);
}

void SetText(const std::string& clip, const std::string& key)
{
    FlashManager::GetInstance()->SetText(GS_Setting::kMovie, clip.c_str(), Text(key));
}

// A page's title field and its shadow.
void SetTitle(int32_t page, const std::string& key)
{
    SetText(PagePath(page, ".trans.title.tf_text"), key);
    SetText(PagePath(page, ".trans.title.tf_shadow"), key);
}

swfcore::CharacterHandle Child(swfcore::CharacterHandle& row, const char* name)
{
    // The name is searched for from the row itself, since the rows of a list have children of the
    // same names. A row that is gone gives an empty handle.
    swfcore::RenderFX* fx = row.getRenderFX();
    if (fx == nullptr || !row.isValid()) {
        return swfcore::CharacterHandle();
    }
    return fx->findCharacterHandle(name, row);
}

// The popup a control's event is for, unless the screen is going away.
GS_Setting* Listening(const swfcore::NativeEventCall& call)
{
    if (ListProtocol::IsCurrentStateBeingReleased()) {
        return nullptr;
    }
    // The user data is the `this` pointer given when the listener was added. The cast holds only
    // while that object lives, which is why both Release and the destructor take the listeners
    // off.
    return reinterpret_cast<GS_Setting*>(call.userData);
}

// A control's member "value" as a number; none for anything else.
std::optional<double> NumberMember(swfcore::CharacterHandle& control)
{
    swfcore::ASValue value;
    control.getMember(value, swfcore::String("value"));
    // The tag is checked before the conversion, so a string or a missing member counts as no value
    // rather than as some number. NaN is refused too, as it would slip through range comparisons.
    if (value.tag() != swfcore::ASValue::kNumber || std::isnan(value.toNumber())) {
        return std::nullopt;
    }
    return value.toNumber();
}

// The popup the movie's native call is for: the one on top of the stack.
GS_Setting* Current()
{
    if (ListProtocol::IsCurrentStateBeingReleased()) {
        return nullptr;
    }
    // The native call brings no pointer to the popup, so it is found through the stack. Another
    // kind of state on top, or an empty result, gives null.
    auto* state = dynamic_cast<GS_StateBase*>(StateUtils::GetCurrentState());
    return state != nullptr && state->isKindOf(GS_Setting::kTypeId) ? static_cast<GS_Setting*>(state) : nullptr;
}

}  // namespace settingsstate

// Each control has its own instance, so the number is part of the callback and the event need not
// tell which control sent it. The user data is left free for the popup's pointer.
template <int kControl>
void GS_Setting::OnControl(swfcore::NativeEventCall& call)
{
    if (GS_Setting* settings = settingsstate::Listening(call)) {
        settings->OnControlEvent(kControl, call);
    }
}

// Entry i has to be the listener for control i, because ListenToControls pairs it with
// m_controls[i] and row i of kControls.
const std::array<swfcore::NativeEventCallback, GS_Setting::kControlCount> GS_Setting::kControlListeners =
    GS_Setting::MakeControlListeners(std::make_index_sequence<GS_Setting::kControlCount>());

GS_Setting::GS_Setting() = default;

GS_Setting::~GS_Setting()
{
    // The listeners hold a plain pointer to this object, so none may outlive it. After a Release
    // both calls run a second time; m_listening and m_listeningToLists keep them from detaching
    // twice.
    ListenToControls(false);
    StopListening();
}

bool GS_Setting::IsType(int stateType)
{
    // The base class is asked as well, so a search for one of its types still finds this state.
    return stateType == kTypeId || GS_StateBase::IsType(stateType);
}

int GS_Setting::Create()
{
    static_assert(std::size(settingsstate::kControls) == kControlCount);
    GS_StateBase::Create();
    // Close does nothing once this is set, so a popup that is created again has to start with it
    // cleared.
    m_closing = false;
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        // Removed before it is added, so the popup is registered once even if Create runs again.
        events->RemoveEventReceiver(this);
        events->AddEventReceiver(this, kEventPriority);
    }
    Game* game = Game::GetInstance();
    // May stay null; the later uses of the scene manager check for it.
    m_sceneManager = game != nullptr ? game->GetSceneManager() : nullptr;
    // Release does not undo this registration. A call that comes when no settings popup is on top
    // finds none in Current and does nothing.
    swfcore::register_native_function(settingsstate::kCloseNative, &NativeCloseSetting);

    FlashManager* flash = FlashManager::GetInstance();
    for (int32_t i = 0; i < kControlCount; ++i) {
        // The handles come first: the list listeners below and OpenOptions already work on them.
        m_controls[i] = flash->GetCharacterHandle(kMovie, settingsstate::kControls[i].path);
    }
    m_helpList = flash->GetCharacterHandle(kMovie, settingsstate::kHelpList);
    // The rows of the credits are heard from now on; the help list's rows
    // also while the popup is current (Resume).
    m_controls[kCreditsList].removeEventListener(ListProtocol::kItemSetEvent, &OnCreditsRow, false);
    m_controls[kCreditsList].addEventListener(ListProtocol::kItemSetEvent, &OnCreditsRow,
                                              reinterpret_cast<uintptr_t>(this), false, 0);
    m_helpList.removeEventListener(ListProtocol::kItemSetEvent, &OnHelpRow, false);
    ListProtocol::Bind(m_helpList, &OnHelpRow, nullptr, reinterpret_cast<uintptr_t>(this));
    // Kept apart from m_listening, because the credits rows stay heard while the popup is paused;
    // StopListening takes them off.
    m_listeningToLists = true;

    // Each flag shows its own picture.
    for (int32_t i = 0; i < kLanguageCount; ++i) {
        // The flags count from 0 like the frames: "btn_Flag_00.flag" goes to frame 0,
        // "btn_Flag_01.flag" to frame 1.
        const std::string flag = settingsstate::Numbered("mc_setting.anim.lang.trans.btn_Flag_%02d.flag", i);
        flash->GotoFrame(kMovie, flag.c_str(), i, false);
    }
    OpenOptions();
    if (m_sceneManager != nullptr) {
        // Kept for Release, which makes this camera the active one again.
        m_savedCamera = m_sceneManager->getActiveCamera();
    }
    if (AuloSoundManager* sound = AuloSoundManager::GetInstance()) {
        sound->Play("ev_sfx_ui_popup");
    }
    return 1;
}

void GS_Setting::Release()
{
    GS_StateBase::Release();
    // ListenToControls covers the controls and the help rows; StopListening adds the credits rows
    // and the event manager.
    ListenToControls(false);
    StopListening();
    FlashManager* flash = FlashManager::GetInstance();
    flash->DisableMovieInput(kMovie);
    flash->SetMovieVisible(kMovie, false);
    if (m_sceneManager != nullptr) {
        m_sceneManager->setActiveCamera(m_savedCamera.get());
    }
}

void GS_Setting::Resume()
{
    GS_StateBase::Resume();
    // The row listener is put on before the list is filled, so that item events raised by the
    // filling reach OnHelpRow.
    ListenToControls(true);
    FillHelpList();
    FlashManager* flash = FlashManager::GetInstance();
    flash->SetMovieVisible(kMovie, true);
    // Close hides the panels ahead of the pop; a Resume that comes in between must not bring them
    // back.
    if (!m_closing) {
        ShowPanels(true);
    }
    flash->EnableMovieInput(kMovie);
    // The HUD takes no input while the popup is current; Pause gives it back.
    flash->DisableMovieInput(PlayerHUD::kMovie);
}

void GS_Setting::Pause()
{
    GS_StateBase::Pause();
    // The credits rows and the event manager stay attached here, since the popup may come back
    // through Resume.
    ListenToControls(false);
    FlashManager* flash = FlashManager::GetInstance();
    // A screen over the popup has the input and the picture to itself.
    flash->DisableMovieInput(kMovie);
    ShowPanels(false);
    flash->SetMovieVisible(kMovie, false);
    flash->EnableMovieInput(PlayerHUD::kMovie);
}

void GS_Setting::ShowPanels(bool visible)
{
    FlashManager* flash = FlashManager::GetInstance();
    // The settings and the credits share the screen, and m_creditsShown says whose turn it is. If
    // the credits were open when another screen covered the popup, Resume shows them again and not
    // the settings.
    flash->SetVisible(kMovie, settingsstate::kSetting, visible && !m_creditsShown);
    flash->SetVisible(kMovie, settingsstate::kCredits, visible && m_creditsShown);
    flash->SetVisible(kMovie, settingsstate::kFade, visible);
}

void GS_Setting::Update(int64_t dt)
{
    GS_StateBase::Update(dt);
    // The states under the popup go on running, since they stay in view behind it.
    StateUtils::UpdateStatesBelow(nullptr, static_cast<float>(dt));
}

void GS_Setting::Render()
{
    // Nothing of the popup is drawn here, as its picture is the Flash movie.
    StateUtils::RenderStatesBelow(nullptr);
}

void GS_Setting::ListenToControls(bool listen)
{
    // Without this check a second Resume would add each listener again and one tap would be
    // handled twice.
    if (listen == m_listening) {
        return;
    }
    const uintptr_t self = reinterpret_cast<uintptr_t>(this);
    for (int32_t i = 0; i < kControlCount; ++i) {
        if (listen) {
            m_controls[i].addEventListener(settingsstate::kControls[i].event, kControlListeners[i], self, false, 0);
        } else {
            // Removal names the same event and callback as the adding above; a listener under
            // another name or function would stay attached.
            m_controls[i].removeEventListener(settingsstate::kControls[i].event, kControlListeners[i], false);
        }
    }
    // The help list's rows once, however often the popup came back.
    m_helpList.removeEventListener(ListProtocol::kItemSetEvent, &OnHelpRow, false);
    if (listen) {
        m_helpList.addEventListener(ListProtocol::kItemSetEvent, &OnHelpRow, self, false, 0);
    }
    m_listening = listen;
}

void GS_Setting::StopListening()
{
    // The flag makes a second call skip the lists, whose handles are then left alone. The event
    // manager is asked again each time.
    if (m_listeningToLists) {
        m_controls[kCreditsList].removeEventListener(ListProtocol::kItemSetEvent, &OnCreditsRow, false);
        m_helpList.removeEventListener(ListProtocol::kItemSetEvent, &OnHelpRow, false);
        m_listeningToLists = false;
    }
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        events->RemoveEventReceiver(this);
    }
}

void GS_Setting::OpenOptions()
{
    FlashManager* flash = FlashManager::GetInstance();
    UserData* profile = UserData::GetInstance();
    // The value goes to two places: the control's member, which OnControlEvent reads back later,
    // and the frame of its picture, so frame and stored value are the same number.
    const auto showSwitch = [&](swfcore::CharacterHandle& control, const std::string& state, int32_t value) {
        control.setMember(swfcore::String("value"), swfcore::ASValue(static_cast<double>(value)));
        flash->GotoFrame(kMovie, state.c_str(), value, false);
    };
    for (int32_t n = 1; n <= UserData::kNotificationSwitchCount; ++n) {
        // The movie counts its switches from 1 and the profile from 0: Switch1 shows profile entry
        // 0.
        const int32_t value = profile->GetNotificationSwitch(n - 1);
        showSwitch(m_controls[kSwitch1 + n - 1],
                   settingsstate::Numbered("mc_setting.anim.notify.trans.Switch%d.bg.state", n), value);
        profile->SetNotificationSwitch(n - 1, value);
    }
    for (int32_t n = 1; n <= UserData::kConnectionToggleCount; ++n) {
        // Counted like the switches above: Toggle1 shows profile entry 0.
        const int32_t value = profile->GetConnectionToggle(n - 1);
        showSwitch(m_controls[kToggle1 + n - 1],
                   settingsstate::Numbered("mc_setting.anim.connect.trans.Toggle%d.bg.state", n), value);
        profile->SetConnectionToggle(n - 1, value);
    }
    const int32_t effects = profile->GetEffectsVolume();
    const int32_t music = profile->GetMusicVolume();
    // The profile holds whole percents and the slider a fraction: 45 sets the slider to 0.45 and
    // its slot to frame 45. The divisor must be a floating-point number, or everything below 100
    // would become 0.
    m_controls[kEffectsSlider].setMember(swfcore::String("value"), swfcore::ASValue(effects / 100.0));
    m_controls[kMusicSlider].setMember(swfcore::String("value"), swfcore::ASValue(music / 100.0));
    flash->GotoFrame(kMovie, "mc_setting.anim.sound.trans.FXSlider.slot", effects, false);
    flash->GotoFrame(kMovie, "mc_setting.anim.sound.trans.MusicSlider.slot", music, false);

    WritePageTexts(kPageOptions);
    // The first page has no page above it, so it has no back button; OpenPage and OpenHelpList
    // show it again.
    flash->SetVisible(kMovie, settingsstate::kBack, false);
    flash->SetVisible(kMovie, "mc_setting.anim.options", true);
    for (const char* page : settingsstate::kOtherPages) {
        flash->SetVisible(kMovie, (std::string("mc_setting.anim.") + page).c_str(), false);
    }
    flash->GotoLabel(kMovie, "mc_setting.anim.options", "init", false);
    flash->GotoLabel(kMovie, settingsstate::kSetting, "intro", true);
    flash->SetVisible(kMovie, settingsstate::kSetting, true);
    flash->SetVisible(kMovie, settingsstate::kFade, true);
    // Set directly, because OpenPage refuses the options page and would play the former page's way
    // out.
    m_page = kPageOptions;
}

// Writes texts and icons but leaves visibility of the pages, animations and m_page to the caller.
// Back and the two Open methods therefore call it for the page they switch to.
void GS_Setting::WritePageTexts(int32_t page)
{
    FlashManager* flash = FlashManager::GetInstance();
    // One number fills all the patterns: with n = 2 the options page writes
    // "MENU_HUD.OPT_Select2.text" into the text of btn_2. A null shadow format means the fields
    // have no shadow.
    const auto options = [&](const char* textFormat, const char* shadowFormat, const char* keyFormat, int32_t count) {
        for (int32_t n = 1; n <= count; ++n) {
            const std::string key = settingsstate::Numbered(keyFormat, n);
            settingsstate::SetText(settingsstate::Numbered(textFormat, n), key);
            if (shadowFormat != nullptr) {
                settingsstate::SetText(settingsstate::Numbered(shadowFormat, n), key);
            }
        }
    };
    const auto hideIcons = [&](const char* format, int32_t count) {
        for (int32_t n = 1; n <= count; ++n) {
            flash->SetVisible(kMovie, settingsstate::Numbered(format, n).c_str(), false);
        }
    };
    switch (page) {
    case kPageOptions:
        options("mc_setting.anim.options.trans.btn_%d.option.tf_text", nullptr, "MENU_HUD.OPT_Select%d.text", 4);
        for (int32_t n = 1; n <= 4; ++n) {
            // Buttons count from 1 and icon frames from 0, so btn_1 shows frame 0.
            flash->GotoFrame(kMovie,
                             settingsstate::Numbered("mc_setting.anim.options.trans.btn_%d.option.icon", n).c_str(),
                             n - 1, false);
        }
        settingsstate::SetTitle(kPageOptions, "MENU_HUD.OPT_Title.text");
        break;
    case kPageSettings:
        // A page's title is the text of the button that opens it: the settings open from button 2
        // of the options, hence OPT_Select2. The same holds for the pages below, so kButtonPages
        // and these keys have to change together.
        settingsstate::SetTitle(page, "MENU_HUD.OPT_Select2.text");
        options("mc_setting.anim.settings.trans.btn_%d.option.tf_text", nullptr, "MENU_HUD.SET_Select%d.text", 4);
        hideIcons("mc_setting.anim.settings.trans.btn_%d.option.icon", 4);
        break;
    case kPageHelp:
        settingsstate::SetTitle(page, "MENU_HUD.OPT_Select3.text");
        options("mc_setting.anim.help.trans.btn_%d.option.tf_text", nullptr, "MENU_HUD.HELP_Select%d.text", 3);
        hideIcons("mc_setting.anim.help.trans.btn_%d.option.icon", 3);
        break;
    case kPageBasicHelp:
    case kPageSocialHelp:
    case kPageResourceHelp:
        // The three help pages share one title field, so the page number picks the text: the basic
        // help gives HELP_Select1 and the resource help HELP_Select3.
        settingsstate::SetTitle(page,
                                settingsstate::Numbered("MENU_HUD.HELP_Select%d.text", page - kPageBasicHelp + 1));
        break;
    case kPageLanguage:
        settingsstate::SetTitle(page, "MENU_HUD.SET_Select3.text");
        break;
    case kPageNotifications:
        settingsstate::SetTitle(page, "MENU_HUD.SET_Select2.text");
        options("mc_setting.anim.notify.trans.optlbl%d.tf_text", "mc_setting.anim.notify.trans.optlbl%d.tf_shadow",
                "MENU_HUD.Notify_Select%d.text", 3);
        break;
    case kPageConnections:
        settingsstate::SetTitle(page, "MENU_HUD.SET_Select4.text");
        options("mc_setting.anim.connect.trans.optlbl%d.tf_text", "mc_setting.anim.connect.trans.optlbl%d.tf_shadow",
                "MENU_HUD.Connect_Select%d.text", 3);
        break;
    case kPageSound:
        settingsstate::SetTitle(page, "MENU_HUD.SET_Select1.text");
        break;
    default:
        break;
    }
}

void GS_Setting::OpenPage(int32_t page)
{
    // Refuses the options page, numbers outside the table and the page already open, whose way out
    // and way in would otherwise play on the same clip. The help lists are refused as well,
    // because they need their rows filled and go through OpenHelpList.
    if (page < kPageSettings || page >= settingsstate::kPageCount || page == m_page ||
        (page >= kPageBasicHelp && page <= kPageResourceHelp)) {
        return;
    }
    FlashManager* flash = FlashManager::GetInstance();
    flash->SetVisible(kMovie, settingsstate::kBack, true);
    flash->SetVisible(kMovie, settingsstate::PagePath(page, "").c_str(), true);
    // m_page still names the page being left here, so it is not changed until the end.
    flash->GotoLabel(kMovie, settingsstate::PagePath(m_page, "").c_str(), "trans_out", true);
    flash->GotoLabel(kMovie, settingsstate::PagePath(page, "").c_str(), "trans_in", true);
    WritePageTexts(page);
    m_page = page;
}

// `list` counts from 1 to 3; any other number is ignored. The page left is the help page, the only
// one whose buttons lead here.
void GS_Setting::OpenHelpList(int32_t list)
{
    if (list < 1 || list > 3) {
        return;
    }
    FlashManager* flash = FlashManager::GetInstance();
    flash->SetVisible(kMovie, settingsstate::kBack, true);
    flash->SetVisible(kMovie, "mc_setting.anim.basichelp", true);
    flash->GotoLabel(kMovie, "mc_setting.anim.help", "trans_out", true);
    flash->GotoLabel(kMovie, "mc_setting.anim.basichelp", "trans_in", true);
    // Has to be set before the list is filled, since the row count and the row contents are both
    // taken from m_page. List 2 gives kPageBasicHelp + 1, the social help with its single row.
    m_page = kPageBasicHelp + list - 1;
    WritePageTexts(m_page);
    FillHelpList();
}

int32_t GS_Setting::HelpRowCount(int32_t page)
{
    // The range check also guards the table: only the three help pages have an entry, and the
    // others get kOtherHelpRows.
    if (page >= kPageBasicHelp && page <= kPageResourceHelp) {
        return settingsstate::kHelpLists[page - kPageBasicHelp].rows;
    }
    return settingsstate::kOtherHelpRows;
}

// Passes on just the number of rows; their contents are written one at a time as OnHelpRow hears
// of them.
void GS_Setting::FillHelpList()
{
    // Away from the help pages the list is hidden, and its rows are left
    // as they are.
    ListProtocol::Fill(m_helpList, static_cast<size_t>(HelpRowCount(m_page)), 0);
}

void GS_Setting::ShowHelpRow(int32_t index, swfcore::CharacterHandle& row)
{
    if (m_page < kPageBasicHelp || m_page > kPageResourceHelp) {
        return;
    }
    const settingsstate::HelpList& list = settingsstate::kHelpLists[m_page - kPageBasicHelp];
    FlashManager* flash = FlashManager::GetInstance();
    const std::string prefix = std::string("MENU_HUD.") + list.keys;
    // The text keys count from 1 and the icons from the list's first frame: row 0 of the social
    // help takes "MENU_HUD.SocialHelp_Title_1.text", the matching "_Desc_1" text and frame 4.
    flash->SetTextByHandle(settingsstate::Child(row, "tf_title"),
                           settingsstate::Text(settingsstate::Numbered(prefix + "_Title_%d.text", index + 1)));
    flash->SetTextByHandle(settingsstate::Child(row, "tf_desc"),
                           settingsstate::Text(settingsstate::Numbered(prefix + "_Desc_%d.text", index + 1)));
    flash->GotoFrameByHandle(settingsstate::Child(row, "icon"), index + list.firstIcon, false);
}

void GS_Setting::OnHelpRow(swfcore::NativeEventCall& call)
{
    GS_Setting* settings = settingsstate::Listening(call);
    if (settings == nullptr) {
        return;
    }
    // The row count of the current page is the bound for the index, the same number FillHelpList
    // gave the list.
    std::optional<ListProtocol::Row> row =
        ListProtocol::ReadItemSet(call, static_cast<size_t>(HelpRowCount(settings->m_page)));
    if (row) {
        settings->ShowHelpRow(row->index, row->item);
    }
}

int32_t GS_Setting::CreditsPicture(int32_t line)
{
    if (line < 0 || line % 4 != 3) {
        return 0;
    }
    return (line / 4) % 7 + 1;
}

void GS_Setting::ShowCreditsRow(int32_t line, swfcore::CharacterHandle& row)
{
    // A line without a picture is sent to frame 0 as well, so a row that showed a picture for
    // another line does not keep it.
    FlashManager::GetInstance()->GotoFrameByHandle(settingsstate::Child(row, "icon"), CreditsPicture(line), false);
}

void GS_Setting::OnCreditsRow(swfcore::NativeEventCall& call)
{
    GS_Setting* settings = settingsstate::Listening(call);
    if (settings == nullptr) {
        return;
    }
    // The list knows how many lines the credits have; any line it names is
    // shown.
    std::optional<ListProtocol::Row> row =
        ListProtocol::ReadItemSet(call, static_cast<size_t>(std::numeric_limits<int32_t>::max()));
    if (row) {
        settings->ShowCreditsRow(row->index, row->item);
    }
}

void GS_Setting::ShowCredits()
{
    FlashManager* flash = FlashManager::GetInstance();
    flash->SetVisible(kMovie, settingsstate::kSetting, false);
    flash->SetVisible(kMovie, settingsstate::kCredits, true);
    // Remembered for ShowPanels, so that the credits come back after a pause.
    m_creditsShown = true;
    swfcore::CharacterHandle& list = m_controls[kCreditsList];
    // The text is handed over before the list is told to show and start, and is fetched at each
    // opening, so it follows the language.
    list.setMember(swfcore::String("credits"), swfcore::ASValue(settingsstate::Text("MAINMENU.Credits.text")));
    swfcore::ASValue result;
    list.invokeMethod(result, "show", nullptr, 0);
    list.invokeMethod(result, "start", nullptr, 0);
}

void GS_Setting::HideCredits()
{
    FlashManager* flash = FlashManager::GetInstance();
    flash->SetVisible(kMovie, settingsstate::kCredits, false);
    flash->SetVisible(kMovie, settingsstate::kSetting, true);
    // m_page was not touched by the credits, so the options page they were opened from is still
    // the current one.
    m_creditsShown = false;
}

void GS_Setting::PressButton(int32_t button)
{
    // Only the options, settings and help pages have rows in kButtonPages; the check on m_page
    // keeps the lookup below inside the table.
    if (button < 1 || button > 4 || m_page > kPageHelp) {
        return;
    }
    // Buttons 1 and 4 of the options open no page. Their entries in kButtonPages are 0, so they
    // have to be dealt with before the lookup.
    if (m_page == kPageOptions && button == 1) {
        OpenDebugMenu();
        return;
    }
    if (m_page == kPageOptions && button == 4) {
        ShowCredits();
        return;
    }
    const int32_t page = settingsstate::kButtonPages[m_page][button - 1];
    // The help lists are tested first, as their numbers are above 0 too and OpenPage would ignore
    // them. On the settings page button 3 opens the languages; an entry of -1 matches neither
    // branch and nothing happens.
    if (page >= kPageBasicHelp && page <= kPageResourceHelp) {
        OpenHelpList(page - kPageBasicHelp + 1);
    } else if (page > 0) {
        OpenPage(page);
    }
}

void GS_Setting::Back()
{
    FlashManager* flash = FlashManager::GetInstance();
    const int32_t from = m_page;
    int32_t to = from;
    // Relies on the page order: language, notifications, connections and sound stand together at
    // the end, and all four go back to the settings.
    if (from >= kPageLanguage && from <= kPageSound) {
        flash->GotoLabel(kMovie, settingsstate::PagePath(from, "").c_str(), "trans_out", true);
        flash->GotoLabel(kMovie, "mc_setting.anim.settings", "low_in", true);
        to = kPageSettings;
    } else if (from == kPageSettings || from == kPageHelp) {
        flash->GotoLabel(kMovie, settingsstate::PagePath(from, "").c_str(), "low_out", true);
        // The options page is the top, so the back button goes away with the page left.
        flash->SetVisible(kMovie, settingsstate::kBack, false);
        flash->SetVisible(kMovie, "mc_setting.anim.options", true);
        flash->GotoLabel(kMovie, "mc_setting.anim.options", "trans_in", true);
        to = kPageOptions;
    } else if (from >= kPageBasicHelp && from <= kPageResourceHelp) {
        flash->GotoLabel(kMovie, "mc_setting.anim.basichelp", "trans_out", true);
        flash->GotoLabel(kMovie, "mc_setting.anim.help", "low_in", true);
        to = kPageHelp;
    } else {
        // On the options page there is nowhere to go back to, and its texts are not written again.
        return;
    }
    m_page = to;
    // Writing the texts again is also what brings the page into the new language after
    // ChangeLanguage.
    WritePageTexts(to);
}

bool GS_Setting::NeedsGlyphReset(const char* code, const char* current)
{
    for (const char* language : settingsstate::kOwnGlyphLanguages) {
        // A reset is needed both when entering and when leaving one of these languages: "EN" to
        // "JA" and "JA" to "EN" give true, "EN" to "FR" false. The name may stand anywhere in the
        // code.
        if ((code != nullptr && std::strstr(code, language) != nullptr) ||
            (current != nullptr && std::strstr(current, language) != nullptr)) {
            return true;
        }
    }
    return false;
}

void GS_Setting::ChangeLanguage(const char* code)
{
    if (code == nullptr) {
        return;
    }
    const std::string current = MenuStringManager::GetLanguage();
    // strstr finds an empty string in any text, so without the first test no language could be
    // chosen while none is set. Picking the language already in use leaves the page open.
    if (!current.empty() && std::strstr(code, current.c_str()) != nullptr) {
        return;
    }
    // Worked out against the language from before SetLanguage; afterwards GetLanguage may already
    // name the new one.
    const bool reset = NeedsGlyphReset(code, current.c_str());
    MenuStringManager::SetLanguage(code);
    // A code the tables do not know leaves the language, and the glyphs
    // drawn for it, as they were.
    if (reset && MenuStringManager::GetLanguage() != current) {
        FlashManager::GetInstance()->ResetTextCaches();
    }
    // Leaves the language page for the settings, as a tap on the back button would.
    Back();
}

void GS_Setting::ChangeVolume(bool music, double value)
{
    // NaN would pass the clamp below, since its comparisons are all false, and converting it to an
    // integer is undefined.
    if (std::isnan(value)) {
        return;
    }
    // Keeps the percent within 0 to 100, for the slot's frame as well as for the profile.
    value = value < 0.0 ? 0.0 : (value > 1.0 ? 1.0 : value);
    // A hair above the value, so that a stop such as 0.29, whose hundredfold
    // is a hair below 29 in binary, still counts as 29.
    const int32_t percent = static_cast<int32_t>(std::floor(value * 100.0 + 1e-9));
    const char* slot =
        music ? "mc_setting.anim.sound.trans.MusicSlider.slot" : "mc_setting.anim.sound.trans.FXSlider.slot";
    FlashManager::GetInstance()->GotoFrame(kMovie, slot, percent, false);
    if (AuloSoundManager* sound = AuloSoundManager::GetInstance()) {
        if (music) {
            // The sound gets the exact value, while the slot and the profile get whole percents.
            // With 0.456 the music plays at 0.456, and 45 is stored, so the slider stands at 0.45
            // when the popup is next created.
            sound->SetMusicVolume(static_cast<float>(value), 0.0f);
        } else {
            sound->SetSfxVolume(static_cast<float>(value), 0.0f);
        }
    }
    UserData* profile = UserData::GetInstance();
    if (music) {
        profile->SetMusicVolume(percent);
    } else {
        profile->SetEffectsVolume(percent);
    }
    profile->SaveIfDue(true);
}

void GS_Setting::ChangeEffectsVolume(double value)
{
    ChangeVolume(false, value);
}

void GS_Setting::ChangeMusicVolume(double value)
{
    ChangeVolume(true, value);
}

void GS_Setting::ChangeNotificationSwitch(int32_t index, int32_t value)
{
    // `index` counts from 1, as in the movie's clip names; the profile entry is one less.
    if (index < 1 || index > UserData::kNotificationSwitchCount) {
        return;
    }
    // The control's own member is not set here, unlike in OpenOptions: on an event it already
    // holds the value.
    FlashManager::GetInstance()->GotoFrame(
        kMovie, settingsstate::Numbered("mc_setting.anim.notify.trans.Switch%d.bg.state", index).c_str(), value, false);
    UserData* profile = UserData::GetInstance();
    profile->SetNotificationSwitch(index - 1, value);
    profile->SaveIfDue(true);
}

void GS_Setting::ChangeConnectionToggle(int32_t index, int32_t value)
{
    // Counts from 1 like the notification switches, so Toggle2 is stored as entry 1.
    if (index < 1 || index > UserData::kConnectionToggleCount) {
        return;
    }
    FlashManager::GetInstance()->GotoFrame(
        kMovie, settingsstate::Numbered("mc_setting.anim.connect.trans.Toggle%d.bg.state", index).c_str(), value,
        false);
    UserData* profile = UserData::GetInstance();
    profile->SetConnectionToggle(index - 1, value);
    profile->SaveIfDue(true);
}

void GS_Setting::PlayOutro()
{
    // Starts the animation and nothing more. The popup stays on the stack until Close runs, which
    // the movie can ask for through its native call.
    FlashManager::GetInstance()->GotoLabel(kMovie, settingsstate::kSetting, "outro", true);
}

void GS_Setting::OpenDebugMenu()
{
    if (DataManager* data = DataManager::GetInstance()) {
        // Raised before the popup goes, so the flag already stands when the states below take
        // over. This way out skips the outro.
        data->m_DebugMenuOpen = true;
    }
    Close();
}

void GS_Setting::Close()
{
    // The stack pops whatever is on top: a popup under another one waits.
    if (m_closing || StateUtils::GetCurrentState() != this) {
        return;
    }
    // Set before the pop, so that a Resume or a second Close during it finds the popup already
    // closing.
    m_closing = true;
    FlashManager* flash = FlashManager::GetInstance();
    flash->SetVisible(kMovie, settingsstate::kSetting, false);
    flash->SetVisible(kMovie, settingsstate::kFade, false);
    ZKLegacy::System::gxStateStack::GetInstance()->PopState();
    if (Game* game = Game::GetInstance()) {
        game->SetStateChanging(true);
    }
}

void GS_Setting::NativeCloseSetting(const swfcore::FunctionCall&)
{
    if (GS_Setting* settings = settingsstate::Current()) {
        settings->Close();
    }
}

void GS_Setting::OnControlEvent(int32_t control, swfcore::NativeEventCall&)
{
    // The tests run from the highest control numbers down, each relying on the one before to have
    // taken the numbers above it. They hold only while the enum keeps its groups in the order of
    // kControls.
    if (control >= kFlag00 && control < kFlag00 + kLanguageCount) {
        ChangeLanguage(kLanguageCodes[control - kFlag00]);
        return;
    }
    if (control >= kOptionsButton1 && control < kFlag00) {
        // Finds the first button of the group, so that the third settings button becomes 3. The
        // group serves for the number alone; PressButton takes the page from m_page.
        const int32_t first =
            control < kSettingsButton1 ? kOptionsButton1 : (control < kHelpButton1 ? kSettingsButton1 : kHelpButton1);
        PressButton(control - first + 1);
        return;
    }
    if (control >= kSwitch1 && control < kOptionsButton1) {
        const std::optional<double> value = settingsstate::NumberMember(m_controls[control]);
        // A switch steps through its pictures: a whole, small value.
        if (!value || *value < 0.0 || *value > 1000.0 || *value != std::floor(*value)) {
            return;
        }
        if (control < kToggle1) {
            ChangeNotificationSwitch(control - kSwitch1 + 1, static_cast<int32_t>(*value));
        } else {
            ChangeConnectionToggle(control - kToggle1 + 1, static_cast<int32_t>(*value));
        }
        return;
    }
    switch (control) {
    case kCreditsCancel:
        HideCredits();
        break;
    case kCancel:
        PlayOutro();
        break;
    case kBackButton:
        Back();
        break;
    case kEffectsSlider:
    case kMusicSlider:
        // A slider without a usable number changes neither the sound nor the profile.
        if (const std::optional<double> value = settingsstate::NumberMember(m_controls[control])) {
            ChangeVolume(control == kMusicSlider, *value);
        }
        break;
    case kCreditsList:
        // The index has no real upper limit here, as in OnCreditsRow. A line that has no row at
        // the moment gives an invalid handle and is passed over.
        if (const std::optional<int32_t> line = ListProtocol::GetValueIndex(
                m_controls[kCreditsList], static_cast<size_t>(std::numeric_limits<int32_t>::max()))) {
            swfcore::CharacterHandle row = ListProtocol::GetItemByDataIndex(m_controls[kCreditsList], *line);
            if (row.isValid()) {
                ShowCreditsRow(*line, row);
            }
        }
        break;
    default:
        break;
    }
}
