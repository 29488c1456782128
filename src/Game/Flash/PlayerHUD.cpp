#include "Game/Flash/PlayerHUD.h"

#include "ZKLegacy/Commons.h"

namespace {

PlayerHUD* sInstance = nullptr;

}  // namespace

PlayerHUD* PlayerHUD::GetInstance()
{
    if (sInstance == nullptr) {
        sInstance = new PlayerHUD();
    }
    return sInstance;
}

void PlayerHUD::DestroyInstance()
{
    delete sInstance;
    sInstance = nullptr;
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
    ZKLegacy::Api::debug_out("PlayerHUD::Update %lld", static_cast<long long>(dt));
}
