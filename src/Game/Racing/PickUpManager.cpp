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

int32_t PickUpManager::Update(float milliseconds, Car* car)
{
    // Every race frame: the line reaches a trace sink only.
    ZKLegacy::Api::frame_trace("PickUpManager::Update %g %d", static_cast<double>(milliseconds),
                               car != nullptr ? 1 : 0);
    return 0;
}

void PickUpManager::UpdateGifts()
{
    ZKLegacy::Api::frame_trace("PickUpManager::UpdateGifts");
}

void PickUpManager::Clear()
{
    ZKLegacy::Api::debug_out("PickUpManager::Clear");
}
