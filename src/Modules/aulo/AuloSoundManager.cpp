#include "Modules/aulo/AuloSoundManager.h"

#include <cinttypes>

#include "ZKLegacy/Commons.h"

namespace {

AuloSoundManager* sSoundManager = nullptr;

}  // namespace

AuloSoundManager* AuloSoundManager::GetInstance()
{
    if (sSoundManager == nullptr) {
        sSoundManager = new AuloSoundManager();
    }
    return sSoundManager;
}

void AuloSoundManager::DestroyInstance()
{
    delete sSoundManager;
    sSoundManager = nullptr;
}

AuloSoundManager::AuloSoundManager()
{
    ZKLegacy::Api::debug_out("AuloSoundManager::AuloSoundManager");
}

AuloSoundManager::~AuloSoundManager()
{
    ZKLegacy::Api::debug_out("AuloSoundManager::~AuloSoundManager");
}

void AuloSoundManager::SetMusicVolume(float gain, int32_t flag)
{
    ZKLegacy::Api::debug_out("AuloSoundManager::SetMusicVolume %.2f %" PRId32, static_cast<double>(gain), flag);
}

void AuloSoundManager::SetSfxVolume(float gain, int32_t flag)
{
    ZKLegacy::Api::debug_out("AuloSoundManager::SetSfxVolume %.2f %" PRId32, static_cast<double>(gain), flag);
}

int32_t AuloSoundManager::Play(const char* eventLabel)
{
    ZKLegacy::Api::debug_out("AuloSoundManager::Play %s", eventLabel ? eventLabel : "");
    return 0;
}
