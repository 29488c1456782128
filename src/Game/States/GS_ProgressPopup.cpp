// The track-progress popup's stand-in.
#include "Game/States/GS_ProgressPopup.h"

GS_ProgressPopup::GS_ProgressPopup() : TapClosedState("GS_ProgressPopup") {}

GS_ProgressPopup::~GS_ProgressPopup() = default;
