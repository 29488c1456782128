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
    Init();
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

void DialogVehicleManager::AddToScene()
{
    ZKLegacy::Api::debug_out("DialogVehicleManager::AddToScene");
}

void DialogVehicleManager::Show(const std::string& name, const tessel::core::vector3df& offset, float yaw, bool intro,
                                bool listening, bool talking)
{
    ZKLegacy::Api::debug_out("DialogVehicleManager::Show %s %g %g %g %g %d %d %d", name.c_str(),
                             static_cast<double>(offset.X), static_cast<double>(offset.Y),
                             static_cast<double>(offset.Z), static_cast<double>(yaw), intro ? 1 : 0, listening ? 1 : 0,
                             talking ? 1 : 0);
}

void DialogVehicleManager::SetSpeaking(bool listening, bool talking)
{
    ZKLegacy::Api::debug_out("DialogVehicleManager::SetSpeaking %d %d", listening ? 1 : 0, talking ? 1 : 0);
}

void DialogVehicleManager::HideAll()
{
    ZKLegacy::Api::debug_out("DialogVehicleManager::HideAll");
}

void DialogVehicleManager::DisplayCallback(const swfcore::DisplayCallbackInfo& /*info*/, void* /*userData*/)
{
    GetInstance()->DrawImage();
}
