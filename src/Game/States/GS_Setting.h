#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include <boost/intrusive_ptr.hpp>

#include "Game/States/GS_StateBase.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/script/NativeListenerFunction.h"

namespace swfcore {
struct FunctionCall;
}

namespace tessel::scene {
class CSceneManager;
class ICameraSceneNode;
}  // namespace tessel::scene

// The settings popup of "settings.swf", pushed over the town: a small tree
// of pages (options, settings, help with its three lists, language,
// notifications, connections, sound) and the credits roll. It sets the
// sound volumes, the language of the string tables and the profile's
// notification and connection switches, and opens the developer overlay of
// the town. The screens below keep moving and stay drawn under it.
class GS_Setting : public GS_StateBase {
public:
    static constexpr int32_t kTypeId = 30;
    static constexpr const char* kMovie = "settings.swf";
    static constexpr const char* kScreen = "mc_setting";

    // The pages, the value of GetPage.
    enum Page : int32_t {
        kPageOptions = 0,
        kPageSettings = 1,
        kPageHelp = 2,
        kPageBasicHelp = 3,
        kPageSocialHelp = 4,
        kPageResourceHelp = 5,
        kPageLanguage = 6,
        kPageNotifications = 7,
        kPageConnections = 8,
        kPageSound = 9,
    };

    // The language buttons' codes, in the order of the flags 00 to 11. The
    // last two are no language of the string tables.
    static constexpr int32_t kLanguageCount = 12;
    static constexpr const char* kLanguageCodes[kLanguageCount] = {"EN", "FR", "DE", "ES", "IT", "BR",
                                                                   "JA", "KO", "CN", "RU", "TK", "AR"};

    GS_Setting();
    ~GS_Setting() override;

    bool IsType(int stateType) override;
    bool isKindOf(int stateType) const override { return stateType == kTypeId; }
    // Listens to the framework and the movie, finds the clips, opens the
    // options page, keeps the scene's camera and plays the popup sound.
    // Always 1.
    int Create() override;
    // Stops listening and makes the kept camera active again.
    void Release() override;
    // Listens to the controls, fills the help list of the page and shows
    // the movie with its input; the status bar goes deaf meanwhile.
    void Resume() override;
    void Pause() override;
    // The screens below move on and are drawn; the popup itself is drawn
    // with the movies.
    void Update(int64_t dt) override;
    void Render() override;

    // The first page, from the profile's switches and volumes.
    void OpenOptions();
    // One page up the tree, its texts written again; nothing on the first
    // page.
    void Back();
    // Switches the string tables to `code` and goes back to the settings
    // page; the glyph caches are emptied when the old or the new language
    // needs glyphs of its own. A code the tables do not know keeps the
    // language.
    void ChangeLanguage(const char* code);
    // Button `button` (1 to 4) of the current page.
    void PressButton(int32_t button);
    // Pages 1, 2 and 6 to 9 from the page before them.
    void OpenPage(int32_t page);
    // The help list `list` (1 to 3), page list + 2.
    void OpenHelpList(int32_t list);
    // The credits in place of the pages, and back.
    void ShowCredits();
    void HideCredits();
    // Plays the outro, at whose end the movie closes the popup.
    void PlayOutro();
    // Hides the popup and asks the stack to pop it: once, and only while it
    // is the current state.
    void Close();
    // Opens the town's developer overlay and closes the popup at once.
    void OpenDebugMenu();
    // A volume slider moved to `value` (0 to 1; other values are clamped and
    // a value that is no number is ignored).
    void ChangeEffectsVolume(double value);
    void ChangeMusicVolume(double value);
    // Switch `index` (1 to 4) or toggle `index` (1 to 3) took `value`.
    void ChangeNotificationSwitch(int32_t index, int32_t value);
    void ChangeConnectionToggle(int32_t index, int32_t value);

    int32_t GetPage() const { return m_page; }
    bool IsClosing() const { return m_closing; }
    bool AreCreditsShown() const { return m_creditsShown; }

    // The picture of the credits' line `line`: every fourth line one of
    // seven in turn, from 1, else none (0).
    static int32_t CreditsPicture(int32_t line);
    // The rows of the help list of `page`.
    static int32_t HelpRowCount(int32_t page);
    // Whether going from `current` to `code` asks for new glyphs.
    static bool NeedsGlyphReset(const char* code, const char* current);

private:
    // Among the game's states (the town listens at the same priority).
    static constexpr int kEventPriority = 200;

    // The controls the popup listens to, in the order of their table.
    enum Control : int32_t {
        kCreditsCancel,
        kCancel,
        kBackButton,
        kEffectsSlider,
        kMusicSlider,
        kSwitch1,
        kToggle1 = kSwitch1 + 4,
        kOptionsButton1 = kToggle1 + 3,
        kSettingsButton1 = kOptionsButton1 + 4,
        kHelpButton1 = kSettingsButton1 + 4,
        kFlag00 = kHelpButton1 + 3,
        kCreditsList = kFlag00 + kLanguageCount,
        kControlCount
    };

    template <int kControl>
    static void OnControl(swfcore::NativeEventCall& call);
    template <size_t... kControls>
    static constexpr std::array<swfcore::NativeEventCallback, kControlCount> MakeControlListeners(
        std::index_sequence<kControls...>)
    {
        return {&OnControl<static_cast<int>(kControls)>...};
    }
    static const std::array<swfcore::NativeEventCallback, kControlCount> kControlListeners;
    static void OnHelpRow(swfcore::NativeEventCall& call);
    static void OnCreditsRow(swfcore::NativeEventCall& call);
    static void NativeCloseSetting(const swfcore::FunctionCall& call);

    void OnControlEvent(int32_t control, swfcore::NativeEventCall& call);
    void ListenToControls(bool listen);
    void StopListening();
    void FillHelpList();
    void ShowHelpRow(int32_t index, swfcore::CharacterHandle& row);
    void ShowCreditsRow(int32_t line, swfcore::CharacterHandle& row);
    // The title and option texts of `page`.
    void WritePageTexts(int32_t page);
    void ChangeVolume(bool music, double value);
    // The pages (or the credits, while they roll) and the fade behind them.
    void ShowPanels(bool visible);

    tessel::scene::CSceneManager* m_sceneManager = nullptr;
    swfcore::CharacterHandle m_controls[kControlCount];
    swfcore::CharacterHandle m_helpList;
    int32_t m_page = kPageOptions;
    // The scene's camera when the popup came up.
    boost::intrusive_ptr<tessel::scene::ICameraSceneNode> m_savedCamera;
    bool m_listening = false;
    bool m_listeningToLists = false;
    bool m_closing = false;
    bool m_creditsShown = false;
};
