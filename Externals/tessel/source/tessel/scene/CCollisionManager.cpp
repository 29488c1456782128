#include "tessel/scene/CCollisionManager.h"

#include "tessel/video/IVideoDriver.h"

namespace tessel::scene {

CCollisionManager::CCollisionManager(CSceneManager* manager, video::IVideoDriver* driver)
    : m_manager(manager), m_driver(driver)
{
}

CCollisionManager::~CCollisionManager() = default;

bool CCollisionManager::getNearestRayHit(const core::line3df& /*ray*/, ITriangleSelector* /*selector*/,
                                         core::vector3df& /*point*/, core::triangle3df& /*triangle*/)
{
    return false;
}

core::vector3df CCollisionManager::collideAndSlide(ITriangleSelector* /*selector*/, const core::vector3df& position,
                                                   const core::vector3df& /*radii*/,
                                                   const core::vector3df& /*movement*/, core::triangle3df& /*triangle*/,
                                                   bool& falling, f32 /*slidingSpeed*/,
                                                   const core::vector3df& /*gravity*/)
{
    falling = false;
    return position;
}

core::line3df CCollisionManager::getRayFromScreenPoint(const core::vector2di& /*point*/, ICameraSceneNode* /*camera*/)
{
    return core::line3df(0, 0, 0, 0, 0, 0);
}

core::line3df CCollisionManager::getRayFromScreenPoint(const core::vector2di& /*point*/,
                                                       const core::vector2di& /*screenSize*/,
                                                       ICameraSceneNode* /*camera*/)
{
    return core::line3df(0, 0, 0, 0, 0, 0);
}

core::vector2di CCollisionManager::getScreenPointFromPosition(const core::vector3df& /*position*/,
                                                              ICameraSceneNode* /*camera*/)
{
    return core::vector2di(0, 0);
}

ISceneNode* CCollisionManager::pickNodeAtScreenPoint(const core::vector2di& /*point*/, s32 /*idMask*/,
                                                     bool /*skipDebugObjects*/)
{
    return nullptr;
}

ISceneNode* CCollisionManager::pickNodeAlongRay(const core::line3df& /*ray*/, s32 /*idMask*/, bool /*skipDebugObjects*/,
                                                ISceneNode* /*root*/)
{
    return nullptr;
}

ISceneNode* CCollisionManager::pickNodeInFrontOfCamera(ICameraSceneNode* /*camera*/, s32 /*idMask*/,
                                                       bool /*skipDebugObjects*/)
{
    return nullptr;
}

}  // namespace tessel::scene
