#include "Game/Flash/PlayerHUD.h"

#include "ZKLegacy/Commons.h"

namespace {

PlayerHUD* sPlayerHUDInstance = nullptr;

}  // namespace

PlayerHUD* PlayerHUD::GetInstance()
{
    if (sPlayerHUDInstance == nullptr) {
        sPlayerHUDInstance = new PlayerHUD();
    }
    return sPlayerHUDInstance;
}

void PlayerHUD::DestroyInstance()
{
    delete sPlayerHUDInstance;
    sPlayerHUDInstance = nullptr;
}

PlayerHUD::PlayerHUD()
{
    ZKLegacy::Api::debug_out("PlayerHUD::PlayerHUD");
}

PlayerHUD::~PlayerHUD()
{
    ZKLegacy::Api::debug_out("PlayerHUD::~PlayerHUD");
}

PlayerHUD* PlayerHUD::CreateInstance()
{
    return GetInstance();
}

void PlayerHUD::Update(int64_t dt)
{
    ZKLegacy::Api::frame_trace("PlayerHUD::Update %lld", static_cast<long long>(dt));
}

void PlayerHUD::HideAll()
{
    ZKLegacy::Api::debug_out("PlayerHUD::HideAll");
}
