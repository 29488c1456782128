#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/IReferenceCounted.h"
#include "tessel/core/line3d.h"
#include "tessel/core/triangle3d.h"
#include "tessel/core/vector2d.h"
#include "tessel/core/vector3d.h"

namespace tessel::video {
class IVideoDriver;
}

namespace tessel::scene {

class CSceneManager;
class ICameraSceneNode;
class ISceneNode;
class ITriangleSelector;

// Geometric questions about a scene: picking, rays and sliding collision.
// Until the queries are written it answers every question with its neutral
// result: no hit, no node, the position unmoved, an empty ray, the origin.
class CCollisionManager : public IReferenceCounted {
public:
    // The scene manager owns the collision manager.
    CCollisionManager(CSceneManager* manager, video::IVideoDriver* driver);
    ~CCollisionManager() override;

    virtual bool getNearestRayHit(const core::line3df& ray, ITriangleSelector* selector, core::vector3df& point,
                                  core::triangle3df& triangle);
    virtual core::vector3df collideAndSlide(ITriangleSelector* selector, const core::vector3df& position,
                                            const core::vector3df& radii, const core::vector3df& movement,
                                            core::triangle3df& triangle, bool& falling, f32 slidingSpeed,
                                            const core::vector3df& gravity);
    virtual core::line3df getRayFromScreenPoint(const core::vector2di& point, ICameraSceneNode* camera);
    virtual core::line3df getRayFromScreenPoint(const core::vector2di& point, const core::vector2di& screenSize,
                                                ICameraSceneNode* camera);
    virtual core::vector2di getScreenPointFromPosition(const core::vector3df& position, ICameraSceneNode* camera);
    virtual ISceneNode* pickNodeAtScreenPoint(const core::vector2di& point, s32 idMask, bool skipDebugObjects);
    virtual ISceneNode* pickNodeAlongRay(const core::line3df& ray, s32 idMask, bool skipDebugObjects, ISceneNode* root);
    virtual ISceneNode* pickNodeInFrontOfCamera(ICameraSceneNode* camera, s32 idMask, bool skipDebugObjects);

private:
    CSceneManager* m_manager;
    boost::intrusive_ptr<video::IVideoDriver> m_driver;
};

}  // namespace tessel::scene
