#include "Game/States/GS_Setting.h"

GS_Setting::GS_Setting() : TapPoppedState("GS_Setting", kMovie, kScreen) {}

GS_Setting::~GS_Setting() = default;
