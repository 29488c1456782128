#include "Game/Flash/VehicleManager.h"

#include <cinttypes>

#include "ZKLegacy/Commons.h"
#include "zkf/app/App.h"

VehicleManager::VehicleManager() = default;

VehicleManager::~VehicleManager() = default;

void VehicleManager::Init()
{
    int32_t width = 0;
    int32_t height = 0;
    if (zkf::App* application = zkf::App::GetInstance()) {
        application->GetWindowSize(width, height);
    }
    m_displayRect = tessel::core::rect<int32_t>(0, 0, width, height);
    m_sourceRect = m_displayRect;
}

void VehicleManager::Update(int64_t dt)
{
    ZKLegacy::Api::frame_trace("%s::Update %" PRId64, GetTraceName(), dt);
}

void VehicleManager::AttachToScene()
{
    m_attached = true;
    ZKLegacy::Api::debug_out("%s::AttachToScene", GetTraceName());
}

void VehicleManager::DetachFromScene()
{
    m_attached = false;
    ZKLegacy::Api::debug_out("%s::DetachFromScene", GetTraceName());
}

void VehicleManager::RenderToTexture(tessel::scene::ISceneNode* camera, bool skipDrawing)
{
    ZKLegacy::Api::frame_trace("%s::RenderToTexture %d %d", GetTraceName(), camera != nullptr ? 1 : 0,
                               skipDrawing ? 1 : 0);
}

void VehicleManager::DrawImage()
{
    ZKLegacy::Api::frame_trace("%s::DrawImage", GetTraceName());
}

void VehicleManager::SetDisplayRect(const tessel::core::rect<int32_t>& rectangle)
{
    m_displayRect = rectangle;
    ZKLegacy::Api::debug_out("%s::SetDisplayRect %" PRId32 " %" PRId32 " %" PRId32 " %" PRId32, GetTraceName(),
                             rectangle.UpperLeftCorner.X, rectangle.UpperLeftCorner.Y, rectangle.LowerRightCorner.X,
                             rectangle.LowerRightCorner.Y);
}

void VehicleManager::ClearImage()
{
    m_displayRect = tessel::core::rect<int32_t>(0, 0, 0, 0);
    ZKLegacy::Api::debug_out("%s::ClearImage", GetTraceName());
}
