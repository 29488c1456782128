#include "Game/Flash/DialogVehicleManager.h"

#include <cinttypes>

#include "ZKLegacy/Commons.h"

namespace {

DialogVehicleManager* sDialogVehicleManagerInstance = nullptr;

}  // namespace

DialogVehicleManager* DialogVehicleManager::GetInstance()
{
    if (sDialogVehicleManagerInstance == nullptr) {
        sDialogVehicleManagerInstance = new DialogVehicleManager();
    }
    return sDialogVehicleManagerInstance;
}

void DialogVehicleManager::DestroyInstance()
{
    delete sDialogVehicleManagerInstance;
    sDialogVehicleManagerInstance = nullptr;
}

DialogVehicleManager::DialogVehicleManager()
{
    ZKLegacy::Api::debug_out("DialogVehicleManager::DialogVehicleManager");
}

DialogVehicleManager::~DialogVehicleManager()
{
    ZKLegacy::Api::debug_out("DialogVehicleManager::~DialogVehicleManager");
}

void DialogVehicleManager::RenderVehicle(tessel::scene::ISceneNode* camera, bool flag)
{
    // Called every frame while a race shows its finished car.
    ZKLegacy::Api::frame_trace("DialogVehicleManager::RenderVehicle %d %d", camera != nullptr ? 1 : 0, flag ? 1 : 0);
}

void DialogVehicleManager::DrawPortrait(const swfcore::DisplayCallbackInfo& /*info*/, void* /*userData*/)
{
    ZKLegacy::Api::frame_trace("DialogVehicleManager::DrawPortrait");
}

void DialogVehicleManager::ClearDisplay()
{
    m_displayRect = tessel::core::rect<int32_t>();
    ZKLegacy::Api::debug_out("DialogVehicleManager::ClearDisplay");
}

void DialogVehicleManager::RemoveAll()
{
    ZKLegacy::Api::debug_out("DialogVehicleManager::RemoveAll");
}

void DialogVehicleManager::ShowVehicle(const std::string& character, const tessel::core::vector3df& position,
                                       float size, int32_t flag1, int32_t flag2, int32_t flag3)
{
    ZKLegacy::Api::debug_out("DialogVehicleManager::ShowVehicle %s %g %g %g %g %" PRId32 " %" PRId32 " %" PRId32,
                             character.c_str(), static_cast<double>(position.X), static_cast<double>(position.Y),
                             static_cast<double>(position.Z), static_cast<double>(size), flag1, flag2, flag3);
}

void DialogVehicleManager::SetDisplayRect(const tessel::core::rect<int32_t>& rectangle)
{
    m_displayRect = rectangle;
    ZKLegacy::Api::debug_out("DialogVehicleManager::SetDisplayRect %" PRId32 " %" PRId32 " %" PRId32 " %" PRId32,
                             rectangle.UpperLeftCorner.X, rectangle.UpperLeftCorner.Y, rectangle.LowerRightCorner.X,
                             rectangle.LowerRightCorner.Y);
}

void DialogVehicleManager::Update(int64_t dt)
{
    ZKLegacy::Api::frame_trace("DialogVehicleManager::Update %" PRId64, dt);
}

void DialogVehicleManager::AddToScene()
{
    ZKLegacy::Api::debug_out("DialogVehicleManager::AddToScene");
}
