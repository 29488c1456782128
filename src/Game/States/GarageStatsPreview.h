#pragma once

#include <cstdint>

#include "Game/Flash/ClipSegment.h"
#include "Game/GameData/UserData.h"
#include "swfcore/display/CharacterHandle.h"

namespace swfcore {
struct NativeEventCall;
}

// The garage's small stats panel of "garage.swf": the four upgrade levels
// of the vehicle on display as bars. It slides in and out with the
// dashboards (panel in / panel out) and the player expands and collapses it
// with its own two buttons (expand / collapse). One segment of each pair
// plays at a time; while one started by the panel plays, its two buttons
// have no listeners, and the first update that finds none playing gives
// them back.
class GarageStatsPreview {
public:
    // The clips, found at Bind in this order.
    enum Clip : int32_t {
        kPanel,
        kAnim,
        kBtnOpen,
        kPreview,
        kTitle,
        kType,
        kBtnClose,
        kSpeed,
        kSpeedTitle,
        kSpeedBlueBar,
        kSpeedGreenBar,
        kAcceleration,
        kAccelerationTitle,
        kAccelerationBlueBar,
        kAccelerationGreenBar,
        kHandling,
        kHandlingTitle,
        kHandlingBlueBar,
        kHandlingGreenBar,
        kNitro,
        kNitroTitle,
        kNitroBlueBar,
        kNitroGreenBar,
        kClipCount,
    };
    static constexpr const char* kClipPaths[kClipCount] = {
        "stats_preview",
        "stats_preview.anim",
        "stats_preview.anim.btn_open",
        "stats_preview.anim.preview",
        "stats_preview.anim.preview.tf_title",
        "stats_preview.anim.preview.tf_type",
        "stats_preview.anim.preview.btn_close",
        "stats_preview.anim.preview.speed",
        "stats_preview.anim.preview.speed.tf_title",
        "stats_preview.anim.preview.speed.blue_bar",
        "stats_preview.anim.preview.speed.green_bar",
        "stats_preview.anim.preview.acceleration",
        "stats_preview.anim.preview.acceleration.tf_title",
        "stats_preview.anim.preview.acceleration.blue_bar",
        "stats_preview.anim.preview.acceleration.green_bar",
        "stats_preview.anim.preview.handling",
        "stats_preview.anim.preview.handling.tf_title",
        "stats_preview.anim.preview.handling.blue_bar",
        "stats_preview.anim.preview.handling.green_bar",
        "stats_preview.anim.preview.nitro",
        "stats_preview.anim.preview.nitro.tf_title",
        "stats_preview.anim.preview.nitro.blue_bar",
        "stats_preview.anim.preview.nitro.green_bar",
    };

    // The four segments.
    enum Segment : int32_t { kPanelIn, kPanelOut, kExpand, kCollapse, kSegmentCount };

    // Finds the clips in "garage.swf", writes the panel's fixed texts,
    // prepares the segments, hides the panel and collapses it at once.
    void Bind();
    // Each plays its segment; `instant` puts the clip at the segment's end
    // at once and leaves the listeners alone.
    void OpenPanel(bool instant);
    void ClosePanel(bool instant);
    void Expand(bool instant);
    void Collapse(bool instant);
    // The record's four levels on the blue bars (null: nothing).
    void SetVehicle(const UserData::CarRecord* record);
    // Once per garage update, after the dashboards' step.
    void Update();

    bool IsBusy() const { return m_Busy; }
    swfcore::CharacterHandle& GetClip(Clip clip) { return m_Clips[clip]; }
    ClipSegment& GetSegment(Segment segment) { return m_Segments[segment]; }

private:
    // The two pairs: panel in and out on the panel, expand and collapse on
    // its animation.
    static constexpr int32_t kPairCount = 2;
    static constexpr int32_t PairOf(Segment segment) { return segment / 2; }

    void Play(Segment segment, bool instant);
    void AddListeners();
    void RemoveListeners();

    static void OnStatsOpenTapped(swfcore::NativeEventCall& call);
    static void OnStatsCloseTapped(swfcore::NativeEventCall& call);

    swfcore::CharacterHandle m_Clips[kClipCount];
    ClipSegment m_Segments[kSegmentCount];
    // Per pair, the segment started last (-1: none). A segment cut short by
    // its partner on the same clip still counts itself as playing, and would
    // wait for an end its clip no longer reaches; only this one is watched.
    int32_t m_PairSegment[kPairCount] = {-1, -1};
    bool m_Busy = false;
};
