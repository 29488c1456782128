#include "Game/Racing/PickUpManager.h"

#include "ZKLegacy/Commons.h"

namespace {

PickUpManager* sPickUpManager = nullptr;

}  // namespace

PickUpManager* PickUpManager::GetInstance()
{
    if (sPickUpManager == nullptr) {
        sPickUpManager = new PickUpManager();
    }
    return sPickUpManager;
}

void PickUpManager::DestroyInstance()
{
    delete sPickUpManager;
    sPickUpManager = nullptr;
}

void PickUpManager::Serialize(sociallib::CMemoryStream& /*stream*/)
{
    ZKLegacy::Api::debug_out("PickUpManager::Serialize");
}

void PickUpManager::Write(sociallib::CMemoryStream& /*stream*/, bool flag)
{
    ZKLegacy::Api::debug_out("PickUpManager::Write %d", flag ? 1 : 0);
}
