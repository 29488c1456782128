#include "Game/States/GS_GrandPrixMain.h"

GS_GrandPrixMain::GS_GrandPrixMain() : TapPoppedState("GS_GrandPrixMain", kMovie, kScreen) {}

GS_GrandPrixMain::~GS_GrandPrixMain() = default;
