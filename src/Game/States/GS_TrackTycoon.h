#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>

#include "Game/States/GS_TycoonMode.h"
#include "tessel/core/vector2d.h"

namespace swfcore {
struct NativeEventCall;
}

// The builder on a track map: the map's race paths and the track's vehicle
// fleet run under it, and the characters waiting on the map can be
// challenged. Each challenger has a panel in "tycoon.swf" that follows its
// vehicle on the screen, with the character's portrait, a lock while the
// player may not race it yet, and a race button.
class GS_TrackTycoon : public GS_TycoonMode {
public:
    static constexpr int32_t kTypeId = GS_TRACKTYCOON;
    // The panels of the movie; challengers past the fifth have none.
    static constexpr int32_t kPanelCount = 5;
    // Screens this wide or wider count panel positions in points of two
    // pixels.
    static constexpr int32_t kHalvingWidth = 2048;

    GS_TrackTycoon() = default;

    bool IsType(int stateType) override;
    bool isKindOf(int stateType) const override { return stateType == kTypeId; }
    bool isInTrackTycoon() const override { return true; }
    void Release() override;
    void Update(int64_t dt) override;
    void Pause() override;
    void Resume() override;
    // A tapped character: one of the four racing characters, when unlocked,
    // is challenged at once.
    void OnObjectTapped(TycoonObject* object) override;

    // The challenger at `index` of the map's list, when it is unlocked,
    // becomes the opponent and the race's start popup comes up; an index
    // outside the list does nothing.
    void StartChallenge(int32_t index);
    // The "tap" listener of the panels' race buttons: the button's member
    // "index" names the challenger.
    static void OnRaceButtonTapped(swfcore::NativeEventCall& call);

    // The character of a challenger's template name: from the sixth
    // character up to the next "_" ("char_BRUNDT_low" gives "BRUNDT").
    static std::string GetCharacterName(const std::string& templateName);
    // Where panel `index` was last placed, in the screen's points (pixels,
    // or pairs of pixels on the widest screens); (0, 0) for a panel
    // without a challenger.
    tessel::core::vector2di GetPanelPoint(int32_t index) const;

private:
    // The opponent becomes `name` and the start popup is pushed over the
    // builder, which is asked to exit first.
    void Challenge(const std::string& name);
    void UpdateChallengers();
    // The character's portrait into the panel's bitmap when it loads; a
    // portrait that does not load leaves the bitmap as it was.
    void ShowPortrait(int32_t index, const std::string& name);
    void SetRaceListeners(bool on);

    std::array<tessel::core::vector2di, kPanelCount> m_PanelPoints{};
    // The portrait each panel's bitmap shows, so that it is replaced only
    // when it changes; a name whose picture failed to load is not read
    // again.
    std::array<std::string, kPanelCount> m_PanelPortraits{};
    std::set<std::string> m_FailedPortraits;
};
