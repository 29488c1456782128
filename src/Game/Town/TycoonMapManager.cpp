#include "Game/Town/TycoonMapManager.h"

#include "ZKLegacy/Commons.h"

namespace {

TycoonMapManager* sMapManager = nullptr;

}  // namespace

TycoonMapManager* TycoonMapManager::GetInstance()
{
    if (sMapManager == nullptr) {
        sMapManager = new TycoonMapManager();
    }
    return sMapManager;
}

void TycoonMapManager::DestroyInstance()
{
    delete sMapManager;
    sMapManager = nullptr;
}

void TycoonMapManager::DeleteMapFiles()
{
    ZKLegacy::Api::debug_out("TycoonMapManager::DeleteMapFiles");
}

void TycoonMapManager::SaveCurrentMap(bool flag)
{
    ZKLegacy::Api::debug_out("TycoonMapManager::SaveCurrentMap %d", flag ? 1 : 0);
}
