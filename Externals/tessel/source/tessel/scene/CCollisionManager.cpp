/*
 * Answers spatial questions about the scene: where a ray first hits a triangle, how an ellipsoid
 * moves and slides along geometry, how screen points and world positions correspond, and which
 * node a ray picks. Triangles come from a selector into one buffer shared by the queries, so each
 * query must finish with them before the next fetch. Movement is solved in a space scaled by the
 * radii, where the ellipsoid is a unit sphere, and the result is scaled back. Screen picking
 * builds a ray from the camera frustum and then walks the node tree under a read lock.
 */
#include "tessel/scene/CCollisionManager.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "tessel/core/aabbox3d.h"
#include "tessel/core/plane3d.h"
#include "tessel/core/vector4d.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ICameraSceneNode.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/scene/ITriangleSelector.h"
#include "tessel/scene/SCameraFrustum.h"
#include "tessel/scene/SceneGraphLock.h"
#include "tessel/video/IRenderTarget.h"
#include "tessel/video/IVideoDriver.h"

namespace tessel::scene {

namespace {

constexpr f32 kFarthest = std::numeric_limits<f32>::max();
// The deepest slide of one pass: six nested steps.
constexpr s32 kMaxSlideDepth = 5;

// The lowest root of a t^2 + b t + c in (0, limit), if any.
bool lowestRoot(f32 a, f32 b, f32 c, f32 limit, f32& root)
{
    const f32 d = b * b - 4.0f * a * c;
    if (d < 0.0f) {
        return false;
    }
    const f32 sqrtD = std::sqrt(d);
    f32 r1 = (-b - sqrtD) / (2.0f * a);
    f32 r2 = (-b + sqrtD) / (2.0f * a);
    // The edge test passes a negative a, which makes the first formula give the larger root.
    if (r1 > r2) {
        std::swap(r1, r2);
    }
    if (r1 > 0.0f && r1 < limit) {
        root = r1;
        return true;
    }
    // Matters when the lower root is not positive. If the lower root is past the limit, so is this
    // one.
    if (r2 > 0.0f && r2 < limit) {
        root = r2;
        return true;
    }
    return false;
}

bool signBit(f32 value)
{
    return std::signbit(value);
}

// Inside when z is negative and x and y are not, by their sign bits, so
// that a negative zero counts as negative.
bool isInsideBySignBits(const core::vector3df& p, const core::triangle3df& triangle)
{
    const core::vector3df e10 = triangle.pointB - triangle.pointA;
    const core::vector3df e20 = triangle.pointC - triangle.pointA;
    const core::vector3df vp = p - triangle.pointA;
    const f32 a = e10.dotProduct(e10);
    const f32 b = e10.dotProduct(e20);
    const f32 c = e20.dotProduct(e20);
    const f32 d = vp.dotProduct(e10);
    const f32 e = vp.dotProduct(e20);
    // Barycentric coordinates left multiplied by a * c - b * b, which saves a division. For
    // corners (0, 0, 0), (4, 0, 0), (0, 4, 0) and point (1, 1, 0), x and y are 64 and z is 128 -
    // 256 = -128, so the point is inside; (3, 3, 0) gives z = 128 and is outside.
    const f32 x = d * c - e * b;
    const f32 y = e * a - d * b;
    const f32 z = x + y - (a * c - b * b);
    return signBit(z) && !signBit(x) && !signBit(y);
}

core::vector3df normalized(core::vector3df v)
{
    return v.normalize();
}

}  // namespace

// The working record of one ellipsoid movement; positions and distances of
// a step are in ellipsoid space, where the ellipsoid is the unit sphere.
struct CCollisionManager::SCollisionPacket {
    core::vector3df radii;
    // The world-space movement and position serve only to build the box that triangles are fetched
    // with.
    core::vector3df worldMovement;
    core::vector3df worldPosition;
    core::vector3df movement;
    core::vector3df movementDir;
    core::vector3df basePoint;
    // This flag and the nearest distance start afresh at each slide step.
    bool found = false;
    f32 nearestDistance = kFarthest;
    core::vector3df hitPoint;
    // Kept in ellipsoid space; collideAndSlide scales it back for the caller.
    core::triangle3df hitTriangle;
    // Adds up over the nested steps of a pass, so a pass that hit something early still counts as
    // a hit at its end.
    s32 hitCount = 0;
    // The gap kept between the sphere and what it hits, compared with distances in ellipsoid
    // space.
    f32 slidingSpeed = 0.0f;
    ITriangleSelector* selector = nullptr;

    void testTriangle(const core::triangle3df& triangle);
};

// Finds when the unit sphere, moving from basePoint by movement, first touches the triangle, as a
// fraction t of the movement. The plane gives a time range, then the face is tried, and corners
// and edges only when the face is missed. A hit is stored only if it is nearer than the one
// already held.
void CCollisionManager::SCollisionPacket::testTriangle(const core::triangle3df& triangle)
{
    const core::vector3df normal = normalized(triangle.getNormal());
    const f32 planeD = -normal.dotProduct(triangle.pointA);
    // Only faces turned towards the movement stop it.
    if (normal.dotProduct(movementDir) > 0.0f) {
        return;
    }
    const f32 signedDistance = normal.dotProduct(basePoint) + planeD;
    const f32 normalDotMovement = normal.dotProduct(movement);
    bool embedded = false;
    f32 t0 = 0.0f;
    // Moving parallel to the plane, the sphere either stays clear of it or cuts it all the way. In
    // the second case there is no moment of first touch, so only corners and edges are tested.
    if (std::fabs(normalDotMovement) <= 1e-6f) {
        if (std::fabs(signedDistance) >= 1.0f) {
            return;
        }
        embedded = true;
    } else {
        // The times at which the centre is one radius from the plane on either side. From distance
        // 3 with movement -4 along the normal they are 1 and 0.5; after the swap contact starts
        // halfway.
        t0 = (-1.0f - signedDistance) / normalDotMovement;
        f32 t1 = (1.0f - signedDistance) / normalDotMovement;
        if (t0 > t1) {
            std::swap(t0, t1);
        }
        // The plane is touched only after this step ends or was left before it began.
        if (t0 > 1.0f || t1 < 0.0f) {
            return;
        }
        // A sphere that already cuts the plane starts its contact at time 0.
        t0 = std::clamp(t0, 0.0f, 1.0f);
    }

    f32 t = 1.0f;
    core::vector3df point(0, 0, 0);
    bool hit = false;
    if (!embedded) {
        // The point of the sphere that touches the plane first, at the moment of touching. If it
        // lies in the triangle, no corner or edge can be reached sooner, so those tests are
        // skipped.
        const core::vector3df planePoint = basePoint - normal + movement * t0;
        if (isInsideBySignBits(planePoint, triangle)) {
            hit = true;
            t = t0;
            point = planePoint;
        }
    }
    if (!hit) {
        const f32 movementSQ = movement.getLengthSQ();
        const core::vector3df* vertices[3] = {&triangle.pointA, &triangle.pointB, &triangle.pointC};
        for (const core::vector3df* vertex : vertices) {
            // Solves for the time at which the centre is exactly 1 away from the corner; the
            // current t is the limit, so later contacts do not count.
            const f32 b = 2.0f * movement.dotProduct(basePoint - *vertex);
            const f32 c = (*vertex - basePoint).getLengthSQ() - 1.0f;
            f32 root = 0.0f;
            if (lowestRoot(movementSQ, b, c, t, root)) {
                t = root;
                point = *vertex;
                hit = true;
                break;
            }
        }
        for (u32 i = 0; i < 3; ++i) {
            const core::vector3df& from = *vertices[i];
            const core::vector3df edge = *vertices[(i + 1) % 3] - from;
            const core::vector3df baseToVertex = from - basePoint;
            const f32 e2 = edge.getLengthSQ();
            const f32 eDotV = edge.dotProduct(movement);
            const f32 eDotB = edge.dotProduct(baseToVertex);
            // The same question for the endless line through the edge; a is zero or negative here.
            const f32 a = e2 * -movementSQ + eDotV * eDotV;
            const f32 b = e2 * (2.0f * movement.dotProduct(baseToVertex)) - 2.0f * eDotV * eDotB;
            const f32 c = e2 * (1.0f - baseToVertex.getLengthSQ()) + eDotB * eDotB;
            f32 root = 0.0f;
            if (!lowestRoot(a, b, c, t, root)) {
                continue;
            }
            // Where along the edge the contact lies, 0 being its start and 1 its end. Values
            // outside that range touch the line beyond the edge and are dropped.
            const f32 f = (eDotV * root - eDotB) / e2;
            if (f >= 0.0f && f <= 1.0f) {
                t = root;
                point = from + edge * f;
                hit = true;
            }
        }
    }
    if (!hit) {
        return;
    }
    const f32 distance = t * movement.getLength();
    // On equal distances the triangle tested first stays.
    if (found && nearestDistance <= distance) {
        return;
    }
    nearestDistance = distance;
    hitPoint = point;
    hitTriangle = triangle;
    found = true;
    ++hitCount;
}

CCollisionManager::CCollisionManager(CSceneManager* manager, video::IVideoDriver* driver)
    : m_manager(manager), m_driver(driver)
{
}

CCollisionManager::~CCollisionManager() = default;

// The buffer grows to the largest count asked for and is not shrunk here, so repeated queries need
// no new memory. Its contents last until the next call.
s32 CCollisionManager::fetchTriangles(ITriangleSelector* selector, const core::aabbox3df& box,
                                      const core::matrix4* transform)
{
    const s32 wanted = selector->getTriangleCount();
    if (wanted > 0 && static_cast<size_t>(wanted) > m_triangles.size()) {
        m_triangles.resize(static_cast<size_t>(wanted));
    }
    s32 count = 0;
    const s32 capacity = static_cast<s32>(m_triangles.size());
    selector->getTriangles(m_triangles.data(), capacity, count, box, transform);
    // A selector that reports more than it may write is not trusted further.
    return std::clamp(count, 0, capacity);
}

// Returns the hit closest to the ray's start. Without a hit, point and triangle keep the values
// the caller gave them.
bool CCollisionManager::getNearestRayHit(const core::line3df& ray, ITriangleSelector* selector, core::vector3df& point,
                                         core::triangle3df& triangle)
{
    if (selector == nullptr) {
        return false;
    }
    core::aabbox3df box(ray.start);
    box.addInternalPoint(ray.end);
    const s32 count = fetchTriangles(selector, box, nullptr);

    const core::vector3df direction = normalized(ray.end - ray.start);
    const f32 segmentSQ = ray.start.getDistanceFromSQ(ray.end);
    f32 nearest = kFarthest;
    f32 nearestAlong = kFarthest;
    bool found = false;
    for (s32 i = 0; i < count; ++i) {
        const core::triangle3df& candidate = m_triangles[static_cast<size_t>(i)];
        bool outside = false;
        for (u32 axis = 0; axis < 3 && !outside; ++axis) {
            const f32 a = candidate.pointA[axis];
            const f32 b = candidate.pointB[axis];
            const f32 c = candidate.pointC[axis];
            const f32 lo = box.MinEdge[axis];
            const f32 hi = box.MaxEdge[axis];
            // Skips a triangle whose corners all lie beyond the same side of the ray's box, as it
            // cannot reach the ray.
            outside = (a < lo && b < lo && c < lo) || (a > hi && b > hi && c > hi);
        }
        if (outside) {
            continue;
        }
        // A crossing lies on the ray, at its projection onto the direction;
        // the projection of any point of the triangle is at least the least
        // of its corners', so a triangle whose corners all project beyond
        // the nearest hit cannot hold a nearer one. (Distances of the corners
        // alone would skip a large triangle crossed near its middle.)
        if (found && (candidate.pointA - ray.start).dotProduct(direction) >= nearestAlong &&
            (candidate.pointB - ray.start).dotProduct(direction) >= nearestAlong &&
            (candidate.pointC - ray.start).dotProduct(direction) >= nearestAlong) {
            continue;
        }
        core::vector3df crossing;
        if (!candidate.getIntersectionWithLine(ray.start, direction, crossing)) {
            continue;
        }
        const f32 fromStart = crossing.getDistanceFromSQ(ray.start);
        const f32 fromEnd = crossing.getDistanceFromSQ(ray.end);
        // The intersection is with an endless line, so the crossing must be nearer to both ends
        // than they are to each other. On a ray of length 10, a crossing at 12 fails with 144
        // against 100, and one at -2 fails from the other end.
        if (fromStart < segmentSQ && fromEnd < segmentSQ && fromStart < nearest) {
            nearest = fromStart;
            // Kept unsquared, since the corner projections above are plain lengths.
            nearestAlong = std::sqrt(fromStart);
            point = crossing;
            triangle = candidate;
            found = true;
        }
    }
    return found;
}

// Runs one pass for the movement and, if there is gravity, a second one from where the first
// ended. Falling is set when the gravity pass hits nothing, and is false without gravity.
core::vector3df CCollisionManager::collideAndSlide(ITriangleSelector* selector, const core::vector3df& position,
                                                   const core::vector3df& radii, const core::vector3df& movement,
                                                   core::triangle3df& triangle, bool& falling, f32 slidingSpeed,
                                                   const core::vector3df& gravity)
{
    // A radius of 0 would be divided by below; the position comes back unchanged, and triangle and
    // falling are not written.
    if (selector == nullptr || radii.X == 0.0f || radii.Y == 0.0f || radii.Z == 0.0f) {
        return position;
    }
    SCollisionPacket packet;
    packet.radii = radii;
    packet.worldPosition = position;
    packet.worldMovement = movement;
    packet.slidingSpeed = slidingSpeed;
    packet.selector = selector;

    // With radii (2, 4, 2), position (10, 8, 6) becomes (5, 2, 3).
    core::vector3df result = collideWithWorld(packet, 0, position / radii, movement / radii);

    falling = false;
    if (gravity != core::vector3df(0, 0, 0)) {
        packet.worldPosition = result * radii;
        packet.worldMovement = gravity;
        // Without this a wall hit by the movement would pass for ground. It also means that, with
        // gravity, the triangle handed back comes from the gravity pass alone.
        packet.hitCount = 0;
        result = collideWithWorld(packet, 0, result, gravity / radii);
        falling = packet.hitCount == 0;
    }
    if (packet.hitCount != 0) {
        triangle.set(packet.hitTriangle.pointA * radii, packet.hitTriangle.pointB * radii,
                     packet.hitTriangle.pointC * radii);
    }
    return result * radii;
}

// One step of a slide: move to the nearest hit, bend the rest of the movement along the surface
// there, and call itself with that remainder. It ends when nothing is hit, when the remainder is
// shorter than the sliding speed, or at the depth limit.
core::vector3df CCollisionManager::collideWithWorld(SCollisionPacket& packet, s32 depth,
                                                    const core::vector3df& position, const core::vector3df& movement)
{
    if (depth > kMaxSlideDepth) {
        return position;
    }
    packet.movement = movement;
    packet.movementDir = normalized(movement);
    packet.basePoint = position;
    packet.found = false;
    packet.nearestDistance = kFarthest;

    core::aabbox3df box(packet.worldPosition);
    box.addInternalPoint(packet.worldPosition + packet.worldMovement);
    // The path is that of the centre, so the box grows by the radii to take in whatever the
    // ellipsoid's surface can reach.
    box.MinEdge -= packet.radii;
    box.MaxEdge += packet.radii;
    core::matrix4 scale;
    scale.setScale(core::vector3df(1.0f / packet.radii.X, 1.0f / packet.radii.Y, 1.0f / packet.radii.Z));
    // The box is in world space, but the triangles come back scaled by one over the radii, ready
    // for the unit sphere tests.
    const s32 count = fetchTriangles(packet.selector, box, &scale);
    for (s32 i = 0; i < count; ++i) {
        packet.testTriangle(m_triangles[static_cast<size_t>(i)]);
    }
    if (!packet.found) {
        return position + movement;
    }

    const f32 speed = packet.slidingSpeed;
    const core::vector3df destination = position + movement;
    core::vector3df newBase = position;
    // Stops short of the surface by the sliding speed: with a hit at 0.5 and a speed of 0.1 the
    // sphere advances 0.4. The hit point moves back by the same 0.1, which keeps it in place
    // relative to the sphere. When already closer than that, the sphere stays where it is.
    if (speed <= packet.nearestDistance) {
        const core::vector3df direction = normalized(movement);
        newBase = packet.basePoint + direction * (packet.nearestDistance - speed);
        packet.hitPoint -= direction * speed;
    }
    // The slide plane passes through the hit point and faces the sphere's centre, so it also works
    // for corners and edges, where the triangle's own normal would mislead.
    const core::vector3df slideNormal = normalized(newBase - packet.hitPoint);
    const core::plane3df slidePlane(slideNormal, -slideNormal.dotProduct(packet.hitPoint));
    // How far the destination lies from the slide plane. With normal (0, 1, 0), the hit at height
    // 0 and the destination at -0.7, it is -0.7, and taking it off puts the destination on the
    // plane.
    const f32 overshoot = slideNormal.dotProduct(destination) + slidePlane.D;
    const core::vector3df newDestination = destination - slideNormal * overshoot;
    const core::vector3df newMovement = newDestination - packet.hitPoint;
    if (newMovement.getLength() < speed) {
        return newBase;
    }
    // The packet is overwritten by the nested step, so nothing after this call may rely on it.
    return collideWithWorld(packet, depth + 1, newBase, newMovement);
}

core::line3df CCollisionManager::getRayFromScreenPoint(const core::vector2di& point, ICameraSceneNode* camera)
{
    core::vector2di size(0, 0);
    if (m_driver != nullptr && m_driver->getCurrentRenderTarget() != nullptr) {
        const core::recti& viewport = m_driver->getCurrentRenderTarget()->getViewport();
        size = core::vector2di(viewport.getWidth(), viewport.getHeight());
    }
    return getRayFromScreenPoint(point, size, camera);
}

core::line3df CCollisionManager::getRayFromScreenPoint(const core::vector2di& point, const core::vector2di& screenSize,
                                                       ICameraSceneNode* camera)
{
    // Without a manager or camera the ray keeps both ends at the origin, which
    // pickNodeAtScreenPoint takes as no ray.
    core::line3df ray(0, 0, 0, 0, 0, 0);
    if (m_manager == nullptr) {
        return ray;
    }
    if (camera == nullptr) {
        camera = m_manager->getActiveCamera().get();
    }
    if (camera == nullptr) {
        return ray;
    }
    const SViewFrustum& frustum = camera->getViewFrustum();
    const core::plane3df& farPlane = frustum.planes[SViewFrustum::VF_FAR_PLANE];
    const core::plane3df& top = frustum.planes[SViewFrustum::VF_TOP_PLANE];
    core::vector3df farLeftTop;
    core::vector3df farRightTop;
    core::vector3df farLeftBottom;
    farPlane.getThreePlaneIntersection(top, frustum.planes[SViewFrustum::VF_LEFT_PLANE], farLeftTop);
    farPlane.getThreePlaneIntersection(top, frustum.planes[SViewFrustum::VF_RIGHT_PLANE], farRightTop);
    farPlane.getThreePlaneIntersection(frustum.planes[SViewFrustum::VF_BOTTOM_PLANE],
                                       frustum.planes[SViewFrustum::VF_LEFT_PLANE], farLeftBottom);
    // The two sides of the far rectangle, starting at its upper left corner because screen y runs
    // downwards.
    const core::vector3df leftToRight = farRightTop - farLeftTop;
    const core::vector3df upToDown = farLeftBottom - farLeftTop;
    // On a 200 by 100 screen the point (50, 25) gives 0.25 for both, a quarter of the way along
    // each side.
    const f32 dx = static_cast<f32>(point.X) / static_cast<f32>(screenSize.X);
    const f32 dy = static_cast<f32>(point.Y) / static_cast<f32>(screenSize.Y);
    ray.start = frustum.cameraPosition;
    if (camera->isOrthogonal()) {
        // Orthogonal rays run parallel, so the start shifts sideways as the end does; the screen's
        // centre gives 0.5 and no shift.
        ray.start += leftToRight * (dx - 0.5f) + upToDown * (dy - 0.5f);
    }
    ray.end = farLeftTop + leftToRight * dx + upToDown * dy;
    return ray;
}

// Projects a world position to pixels counted from the viewport's corner. The result is (-1000,
// -1000) when there is no manager, driver or camera, and (-10000, -10000) for a position behind
// the camera.
core::vector2di CCollisionManager::getScreenPointFromPosition(const core::vector3df& position, ICameraSceneNode* camera)
{
    const core::vector2di nowhere(-1000, -1000);
    if (m_manager == nullptr || m_driver == nullptr) {
        return nowhere;
    }
    if (camera == nullptr) {
        camera = m_manager->getActiveCamera().get();
    }
    if (camera == nullptr) {
        return nowhere;
    }
    core::vector2di half(0, 0);
    if (const video::IRenderTarget* target = m_driver->getCurrentRenderTarget()) {
        half = core::vector2di(target->getViewport().getWidth() / 2, target->getViewport().getHeight() / 2);
    }
    const core::matrix4 transform = camera->getProjectionMatrix() * camera->getViewMatrix();
    core::vector4df projected;
    transform.transformVect(projected, core::vector4df(position.X, position.Y, position.Z, 1.0f));
    if (projected.W < 0.0f) {
        return core::vector2di(-10000, -10000);
    }
    const f32 zDiv = projected.W == 0.0f ? 1.0f : 1.0f / projected.W;
    const f32 halfW = static_cast<f32>(half.X);
    const f32 halfH = static_cast<f32>(half.Y);
    // Projected coordinates run from -1 to 1 with y upwards, hence the minus for y. In an 800 by
    // 600 viewport, 0.5 on both axes gives (600, 150).
    return core::vector2di(half.X + static_cast<s32>(halfW * projected.X * zDiv + 0.5f),
                           half.Y - static_cast<s32>(halfH * projected.Y * zDiv + 0.5f));
}

ISceneNode* CCollisionManager::pickNodeAtScreenPoint(const core::vector2di& point, s32 idMask, bool skipDebugObjects)
{
    const core::line3df ray = getRayFromScreenPoint(point, nullptr);
    if (ray.start == ray.end) {
        return nullptr;
    }
    return pickNodeAlongRay(ray, idMask, skipDebugObjects, nullptr);
}

// Searches everything below root, the scene's root by default, but not root itself. The result is
// a plain pointer that keeps nothing alive.
ISceneNode* CCollisionManager::pickNodeAlongRay(const core::line3df& ray, s32 idMask, bool skipDebugObjects,
                                                ISceneNode* root)
{
    if (root == nullptr) {
        if (m_manager == nullptr) {
            return nullptr;
        }
        root = m_manager->getRootSceneNode().get();
    }
    ISceneNode* best = nullptr;
    f32 bestDistance = kFarthest;
    const SSceneGraphReadLock lock;
    pickAmongChildren(root, ray, idMask, skipDebugObjects, best, bestDistance);
    return best;
}

void CCollisionManager::pickAmongChildren(ISceneNode* parent, const core::line3df& ray, s32 idMask,
                                          bool skipDebugObjects, ISceneNode*& best, f32& bestDistance) const
{
    for (ISceneNode& child : parent->getChildren()) {
        // A hidden node takes its whole subtree out of the search.
        if (!child.isTrulyVisible()) {
            continue;
        }
        const bool filtered =
            (skipDebugObjects && child.isDebugObject()) || (idMask != 0 && (child.getID() & idMask) == 0);
        if (!filtered) {
            const core::matrix4& toWorld = child.getAbsoluteTransformation();
            core::matrix4 toObject;
            // The box is in the node's own space, so the ray is brought there. A transform without
            // an inverse, such as a scale of 0, makes that impossible.
            if (!toWorld.getInverse(toObject)) {
                continue;
            }
            core::line3df local;
            toObject.transformVect(local.start, ray.start);
            toObject.transformVect(local.end, ray.end);
            const core::aabbox3df& box = child.getBoundingBox();
            if (box.intersectsWithLine(local)) {
                // Compared in world units, so that a scaled node neither
                // wins nor loses against nodes at other distances.
                core::vector3df corners[8];
                box.getEdges(corners);
                f32 farthest = 0.0f;
                for (core::vector3df& corner : corners) {
                    toWorld.transformVect(corner);
                    farthest = std::max(farthest, corner.getDistanceFromSQ(ray.start));
                }
                // Nodes are ranked by the farthest corner of their box, so a small object wins
                // over the room that encloses it. Equal distances keep the node found earlier.
                if (farthest < bestDistance) {
                    best = &child;
                    bestDistance = farthest;
                }
            }
        }
        // The best node and its distance are passed by reference, so the subtree competes with
        // everything found so far.
        pickAmongChildren(&child, ray, idMask, skipDebugObjects, best, bestDistance);
    }
}

ISceneNode* CCollisionManager::pickNodeInFrontOfCamera(ICameraSceneNode* camera, s32 idMask, bool skipDebugObjects)
{
    if (camera == nullptr) {
        return nullptr;
    }
    const core::vector3df start = camera->getAbsolutePosition();
    // The ray reaches from the camera towards its target, but its length is the far value, so
    // nodes beyond the target can be picked.
    const core::vector3df end = start + normalized(camera->getTarget() - start) * camera->getFarValue();
    return pickNodeAlongRay(core::line3df(start, end), idMask, skipDebugObjects, nullptr);
}

}  // namespace tessel::scene
