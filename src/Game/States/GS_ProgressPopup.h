#pragma once

#include <cstdint>

#include "Game/Flash/ClipSegment.h"
#include "Game/States/GS_StateBase.h"
#include "swfcore/display/CharacterHandle.h"

namespace swfcore {
struct NativeEventCall;
}
namespace tessel::scene {
class CSceneManager;
}

// The player's vehicle collection, opened over the current screen from the
// status bar's track-progress button and from the town's tutorial: a title
// with the number of vehicles owned out of the game's, and a list of every
// vehicle, the last of the data manager's list first. An owned vehicle shows
// its level and its experience toward the next; one not owned a lock with
// its unlock price. The popup fades in ("show" to "open") and out ("hide" to
// "close") on "track_progress.swf"; the screens below keep moving and stay
// drawn under it.
class GS_ProgressPopup : public GS_StateBase {
public:
    static constexpr int32_t kTypeId = 34;
    static constexpr const char* kMovie = "track_progress.swf";
    // The unlock prices of the first rows; the rows past them show none.
    static constexpr int32_t kPriceCount = 14;
    static constexpr int32_t kPrices[kPriceCount] = {1000, 80,  80,  250, 600, 750, 400,
                                                     400,  600, 250, 150, 130, 110, 220};
    // Levels above this show "max" in place of the experience bar.
    static constexpr int32_t kLastProgressLevel = 9;

    GS_ProgressPopup();
    ~GS_ProgressPopup() override;

    bool IsType(int stateType) override;
    // Fills the popup and starts its opening; always succeeds.
    int Create() override;
    // Plays the popup's "hide"; at tutorial step 54 the tutorial counts the
    // popup as seen.
    void Release() override;
    // The transition, then the screens below.
    void Update(int64_t dt) override;
    void Render() override;
    // The movie's input goes with the popup's turn on top.
    void Pause() override;
    void Resume() override;

    // The experience bar's frame: experience in hundredths of what the
    // level needs, 0 to 100; a level that needs nothing (or a negative
    // amount) is full.
    static int32_t BarFrame(int32_t experience, int32_t needed);

    const ClipSegment& GetTransition() const { return m_transition; }

private:
    // Among the game's states (the town and a race listen at the same
    // priority).
    static constexpr int kEventPriority = 200;

    void Init();
    // The list is laid out again from the vehicle list, rebuilt now.
    void FillList();
    void UpdateTransition();
    void BecomeInteractive();
    void StopListening();
    // Off the stack, once, while the popup is on top.
    void Pop();
    void FillRow(int32_t index, swfcore::CharacterHandle& row);

    static GS_ProgressPopup* FromCall(const swfcore::NativeEventCall& call);
    static void OnCloseTap(swfcore::NativeEventCall& call);
    static void OnStageClick(swfcore::NativeEventCall& call);
    static void OnRowSet(swfcore::NativeEventCall& call);
    static void OnUnlockTap(swfcore::NativeEventCall& call);

    tessel::scene::CSceneManager* m_sceneManager = nullptr;
    // Handles resolve their weak references on every use, even to read.
    swfcore::CharacterHandle m_list;
    swfcore::CharacterHandle m_popup;
    swfcore::CharacterHandle m_titleText;
    swfcore::CharacterHandle m_titleShadow;
    swfcore::CharacterHandle m_closeButton;
    ClipSegment m_transition;
    bool m_popping = false;
};
