#pragma once

#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/IReferenceCounted.h"
#include "tessel/core/line3d.h"
#include "tessel/core/matrix4.h"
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

// Geometric questions about a scene: picking by bounding boxes, rays from
// screen points and back, the nearest triangle along a segment, and an
// ellipsoid that slides along what it meets and falls under gravity. Queries
// without what they need answer neutral results (no hit, no node, the
// position unmoved, a ray of zeros, (-1000, -1000)). One triangle buffer
// serves every query, so queries of one manager never run at once.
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
    // The names the game's cameras and labels use for the two above.
    core::line3df getRayFromScreenCoordinates(const core::vector2di& point, ICameraSceneNode* camera)
    {
        return getRayFromScreenPoint(point, camera);
    }
    void getScreenCoordinates(core::vector2di& out, const core::vector3df& position, ICameraSceneNode* camera)
    {
        out = getScreenPointFromPosition(position, camera);
    }
    virtual ISceneNode* pickNodeAtScreenPoint(const core::vector2di& point, s32 idMask, bool skipDebugObjects);
    virtual ISceneNode* pickNodeAlongRay(const core::line3df& ray, s32 idMask, bool skipDebugObjects, ISceneNode* root);
    virtual ISceneNode* pickNodeInFrontOfCamera(ICameraSceneNode* camera, s32 idMask, bool skipDebugObjects);

private:
    struct SCollisionPacket;

    // Asks the selector for the triangles that may touch `box` into the
    // shared buffer; answers how many it wrote.
    s32 fetchTriangles(ITriangleSelector* selector, const core::aabbox3df& box, const core::matrix4* transform);
    core::vector3df collideWithWorld(SCollisionPacket& packet, s32 depth, const core::vector3df& position,
                                     const core::vector3df& movement);
    void pickAmongChildren(ISceneNode* parent, const core::line3df& ray, s32 idMask, bool skipDebugObjects,
                           ISceneNode*& best, f32& bestDistance) const;

    CSceneManager* m_manager;
    boost::intrusive_ptr<video::IVideoDriver> m_driver;
    std::vector<core::triangle3df> m_triangles;
};

}  // namespace tessel::scene
