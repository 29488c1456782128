#pragma once

#include "Game/States/TapClosedState.h"

// The track-progress popup: the player's vehicle collection, opened over
// the current screen from the status bar's level gauge. Until its movie
// lands it shows nothing and closes at the next tap.
class GS_ProgressPopup : public TapClosedState {
public:
    GS_ProgressPopup();
    ~GS_ProgressPopup() override;
};
