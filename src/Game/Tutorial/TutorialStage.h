#pragma once

#include <cstdint>

#include "tessel/core/vector3d.h"

class GS_StateBase;

// What the tutorial's step script asks of the game around it: the hints on
// the Flash UI, the current screen (a race, the town builder, the garage,
// the shop), the HUD and the profile. The game's own stage sends each ask
// to the screen on top of the stack and leaves it there when that screen is
// of another kind or is leaving; a test puts a recording stage in its place
// to see what a step does without any of those screens.
class TutorialStage {
public:
    // The HUD counters the town lessons hide and show one by one.
    enum Counter : int32_t { kFuel = 0, kCoins = 1, kCash = 2 };

    virtual ~TutorialStage() = default;

    // The screen on top of the stack is on its way out (or there is none of
    // the kind asked for): the script leaves it alone.
    virtual bool IsLeaving() = 0;

    // ---- The hints of "dialog_bubble.swf" ----
    // Shows or hides `clip` of the hint movie ("mc_tutorial",
    // "mc_tutorial.Touch", ...).
    virtual void SetHintVisible(const char* clip, bool visible) = 0;
    // TutorialManager::ShowDialog: the bubble of `slot` (-1 closes every
    // bubble and the portrait vehicle).
    virtual void ShowDialog(const char* key, int32_t portrait, int32_t slot) = 0;
    virtual void HideDialogVehicle() = 0;
    // Puts the portrait vehicles' drawing on "mc_tutorial.mc_portraits".
    virtual void InstallPortraitDisplay() = 0;
    // The pointing hand on `clip` of `movie` (clip paths from the movie's
    // root), in its orientation `frame`.
    virtual void PointAt(const char* movie, const char* clip, int32_t frame) = 0;
    // The pointing hand at the middle of the screen.
    virtual void PointAtCentre(int32_t frame) = 0;
    virtual void HidePointer() = 0;
    // The member "disabled" of `clip` of `movie` set to !enabled.
    virtual void SetEnabled(const char* movie, const char* clip, bool enabled) = 0;

    // ---- The town builder ----
    // The builder's tutorial input filter: `code` with the expansion index
    // (or 0), or `code` at a grid position.
    virtual void SetInputFilter(int32_t code, int32_t expansion) = 0;
    virtual void SetInputFilterAt(int32_t code, const tessel::core::vector3df& grid) = 0;
    // Pans the town camera to a world position; whether it still pans.
    virtual void CameraTo(const tessel::core::vector3df& target) = 0;
    virtual bool IsCameraMoving() = 0;
    // The selection goes; the object stays remembered.
    virtual void DeselectObject() = 0;
    virtual void RefreshCollectMarkers() = 0;
    virtual void RefreshMarkers() = 0;
    // The world position of the town's expansion `index`; false when the
    // town has none such.
    virtual bool GetExpansionPosition(int32_t index, tessel::core::vector3df& position) = 0;
    // Remembers the builder on top of the stack for the expansion lesson;
    // where that builder's paving vehicle is while an expansion is being
    // built (false when it is not, or the builder is gone).
    virtual void RememberTown() = 0;
    virtual bool GetRememberedPavingVehicle(tessel::core::vector3df& position) = 0;
    virtual void SetHudCounterVisible(Counter counter, bool visible) = 0;

    // ---- The race ----
    // Stops the player car's boost effects.
    virtual void StopBoostEffects() = 0;
    // The race's start operation (at step 3 the race starts without the
    // start quick-time event).
    virtual void StartRace() = 0;
    virtual void SetBoostGlowVisible(bool visible) = 0;

    // ---- The garage ----
    // Leaves `clip` of "garage.swf" the garage's only enabled button.
    virtual void GarageEnableOnly(const char* clip) = 0;

    // ---- The game data ----
    virtual void SetPlayerLevel(int32_t level) = 0;
    // The quest manager takes the next record of its change queue.
    virtual void PopCompletedQuest() = 0;
    // The element type of the data manager's current shop list.
    virtual void SetShopListType(int32_t type) = 0;
};

namespace tutorialstage {

// The current screen unless it is on its way out (or there is none): the
// only screen the tutorial may still speak to.
GS_StateBase* CurrentScreen();

}  // namespace tutorialstage
