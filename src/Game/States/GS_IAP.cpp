// The store popup's stand-in.
#include "Game/States/GS_IAP.h"

#include <string>

GS_IAP::GS_IAP(int32_t page) : TapClosedState("GS_IAP " + std::to_string(page)), m_page(page) {}

GS_IAP::~GS_IAP() = default;
