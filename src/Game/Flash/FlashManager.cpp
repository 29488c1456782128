#include "Game/Flash/FlashManager.h"

#include <cinttypes>

#include "ZKLegacy/Commons.h"

namespace {

FlashManager* sFlashManager = nullptr;

}  // namespace

FlashManager* FlashManager::GetInstance()
{
    if (sFlashManager == nullptr) {
        sFlashManager = new FlashManager();
    }
    return sFlashManager;
}

void FlashManager::DestroyInstance()
{
    delete sFlashManager;
    sFlashManager = nullptr;
}

void FlashManager::SetVisible(const char* movie, const char* clip, bool visible)
{
    ZKLegacy::Api::debug_out("FlashManager::SetVisible %s %s %d", movie, clip, visible ? 1 : 0);
}

void FlashManager::GotoFrame(const char* movie, const char* clip, int32_t frame, bool play)
{
    ZKLegacy::Api::debug_out("FlashManager::GotoFrame %s %s %" PRId32 " %d", movie, clip, frame, play ? 1 : 0);
}
