#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Game/States/GS_StateBase.h"
#include "swfcore/display/CharacterHandle.h"
#include "tessel/core/rect.h"

namespace swfcore {
struct NativeEventCall;
}

namespace tessel::scene {
class CSceneManager;
class ICameraSceneNode;
}  // namespace tessel::scene

// The popup shown just before a race, the only way from the menus into one.
// In rival mode it shows the owned vehicles, the rival and the start button
// with the fuel gauge; the start spends a fuel unit and the movie's cost
// animation then starts the rival race. In grand-prix mode it shows the
// selected race's track, its challenge and the vehicle it requires, with the
// candidates on the selection carousel; the start runs the panel's outro and
// then either the grand-prix race or, when the player's vehicle does not
// qualify, the garage. Either race runs over the screen that opened the
// popup; a cancel only uncovers it.
class GS_StartRace : public GS_StateBase {
public:
    static constexpr int32_t kTypeId = 7;
    static constexpr const char* kMovie = "grandprix.swf";
    static constexpr int32_t kRivalRaceMode = 0;
    static constexpr int32_t kGrandPrixMode = 1;
    // What one race costs.
    static constexpr int32_t kFuelCost = 1;
    // The cash the change of rival costs, as its button shows.
    static constexpr int32_t kChangeRivalPrice = 20;
    static constexpr int32_t kRivalCount = 4;
    // The store's page opened when the cash is short (the cash packs).
    static constexpr int32_t kStorePage = 0;

    // `mode` is kRivalRaceMode or kGrandPrixMode.
    explicit GS_StartRace(int32_t mode);
    ~GS_StartRace() override;

    // Only its own type.
    bool IsType(int stateType) override;
    bool isKindOf(int stateType) const override { return stateType == kTypeId; }
    // Listens as a popup, registers the movie's natives, keeps the scene's
    // camera and binds the buttons, the vehicle list and the carousel's
    // picture. Always succeeds.
    int Create() override;
    void Release() override;
    // The screens below keep moving and stay drawn under the popup; the
    // tutorial runs its frame here while the popup is current.
    void Update(int64_t dt) override;
    void Render() override;
    // Under another popup (the refuel panel or the store) the buttons stay
    // deaf and the movie takes no input.
    void Pause() override;
    // Fills the panel of the mode again, so that it shows what a popup over
    // it changed.
    void Resume() override;

    int32_t GetMode() const { return m_mode; }
    bool IsEligible() const { return m_eligible; }
    int32_t GetRaceIndex() const { return m_raceIndex; }
    bool IsStartRequested() const { return m_startRequested; }
    // The fuel unit of the coming rival race is spent; the buttons wait for
    // the popup to close.
    bool IsPaid() const { return m_paid; }
    bool IsClosing() const { return m_closing; }

    // The rival shown for each rival index.
    static const char* RivalName(int32_t index);

    void ShowRivalRace();
    void FillVehicleList();
    void ShowRival(const std::string& name);
    // The change button: the next rival, paid in cash.
    void ChangeRival();
    // The rival mode's start button.
    void PayEntry();
    void ShowGrandPrixTrack(int32_t raceIndex);
    // The carousel shows `names`, the first one in front.
    void ShowCarousel(std::vector<std::string> names);
    // Where the carousel's picture goes on a render area of `w` by `h`.
    static tessel::core::rect<int32_t> CarouselRect(int32_t w, int32_t h);
    // Closes to start the race (`start`) or to go back.
    void RequestClose(bool start);
    void Close();
    void StartRace();
    void ApplyVehicleChoice();
    // The fuel gauge at the HUD's shown fuel.
    void UpdateFuelGauge();

private:
    // Among the game's states (the town and a race listen at the same
    // priority).
    static constexpr int kEventPriority = 200;

    enum Button { kCancel, kAction, kChange, kTrackAction, kButtonCount };

    static void OnCancelTap(swfcore::NativeEventCall& call);
    static void OnActionTap(swfcore::NativeEventCall& call);
    static void OnChangeTap(swfcore::NativeEventCall& call);
    static void OnTrackActionTap(swfcore::NativeEventCall& call);
    static void OnVehicleRowSet(swfcore::NativeEventCall& call);

    void ListenToButtons();
    void StopListeningToButtons();
    void ListenAsReceiver();
    void StopListening();
    void FillVehicleRow(int32_t index, swfcore::CharacterHandle& row);
    // Closing or paid: the start and change buttons do nothing more.
    bool IsStartSettled() const { return m_closing || m_paid; }

    int32_t m_mode;
    bool m_eligible = false;
    int32_t m_raceIndex = 0;
    bool m_startRequested = false;
    bool m_paid = false;
    bool m_closing = false;
    // Close has run: the popup is on its way out.
    bool m_closed = false;
    tessel::scene::CSceneManager* m_sceneManager = nullptr;
    // The scene's camera when the popup came up, active again at the release.
    boost::intrusive_ptr<tessel::scene::ICameraSceneNode> m_savedCamera;
    swfcore::CharacterHandle m_list;
    swfcore::CharacterHandle m_buttons[kButtonCount];
    bool m_listening = false;
    // The grand prix's challenge record; null without one.
    uint8_t* m_challenge = nullptr;
};
