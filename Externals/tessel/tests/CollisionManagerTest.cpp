/*
 * Checks the collision manager's ray building, projection, ray hits, picking and sliding against
 * geometry worked out by hand. A fixture puts a scene manager on a null driver with a 64 by 48
 * screen target; the tests add the cameras and boxes they need and query the manager directly.
 * Where triangles are needed, a selector delivers a fixed list, so the test controls both the
 * geometry and the order of delivery. Most tests walk a table of cases and name the one that
 * fails. Nodes need current absolute transforms before a query, which the helpers see to and which
 * a test must repeat after changing a scale.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CCollisionManager.h"
#include "tessel/scene/CEmptySceneNode.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ITriangleSelector.h"
#include "tessel/scene/SceneGraphLock.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/CScreenRenderTarget.h"

namespace tessel::scene {
namespace {

using core::triangle3df;
using core::vector3df;

// Delivers its fixed triangles in order, whatever the box, transformed as
// asked.
class CListSelector final : public ITriangleSelector {
public:
    // The list is taken by value and moved in, so each selector owns its triangles and the test's
    // own table stays as it was.
    explicit CListSelector(std::vector<triangle3df> triangles) : m_triangles(std::move(triangles)) {}

    s32 getTriangleCount() const override { return static_cast<s32>(m_triangles.size()); }
    void getTriangles(triangle3df* triangles, s32 arraySize, s32& outCount, const core::aabbox3df& /*box*/,
                      const core::matrix4* transform) const override
    {
        outCount = 0;
        for (const triangle3df& triangle : m_triangles) {
            // The output never grows past arraySize. A short buffer gets the first triangles and
            // the rest are dropped: with 4 slots for 6 triangles outCount ends at 4.
            if (outCount >= arraySize) {
                break;
            }
            // Works on a copy because the method is const and later queries must start from the
            // same stored triangles. With a null transform they go out as stored.
            triangle3df out = triangle;
            if (transform != nullptr) {
                transform->transformVect(out.pointA);
                transform->transformVect(out.pointB);
                transform->transformVect(out.pointC);
            }
            triangles[outCount++] = out;
        }
    }

private:
    std::vector<triangle3df> m_triangles;
};

// Two triangles covering the square of half size `half` around `centre`
// in the plane whose normal is the given axis (0 x, 1 y, 2 z), facing its
// positive side when `positive`.
void addSquare(std::vector<triangle3df>& out, vector3df centre, u32 axis, bool positive, f32 half)
{
    // The two axes in the plane follow `axis` cyclically: axis 2 gives 0 and 1, axis 1 gives 2 and
    // 0.
    const u32 u = (axis + 1) % 3;
    const u32 v = (axis + 2) % 3;
    vector3df corners[4];
    // The offsets walk round the square, so consecutive corners are neighbours and both triangles
    // can share the diagonal from corner 0 to corner 2.
    const f32 du[4] = {-half, half, half, -half};
    const f32 dv[4] = {-half, -half, half, half};
    for (u32 i = 0; i < 4; ++i) {
        corners[i] = centre;
        corners[i][u] += du[i];
        corners[i][v] += dv[i];
    }
    // u x v points along +axis for the cyclic order x, y, z.
    if (positive) {
        // For axis 2 and half size h the edges from corner 0 are (2h, 0, 0) and (2h, 2h, 0). Their
        // cross product has z 4h * h, so the triangle faces +z.
        out.emplace_back(corners[0], corners[1], corners[2]);
        out.emplace_back(corners[0], corners[2], corners[3]);
    } else {
        // Swapping the last two corners of each triangle turns its normal round while covering the
        // same square.
        out.emplace_back(corners[0], corners[2], corners[1]);
        out.emplace_back(corners[0], corners[3], corners[2]);
    }
}

// Gives every test a fresh driver, scene manager and empty scene, so no camera is active until a
// test calls addCamera.
class CollisionManagerTest : public ::testing::Test {
protected:
    CollisionManagerTest()
        : m_driver(new video::CNullDriver(nullptr)), m_manager(new CSceneManager(m_driver.get(), nullptr))
    {
        // The expected numbers rest on this size: the centre is pixel (32, 24) and the aspect is
        // 4:3.
        m_driver->pushRenderTarget(new video::CScreenRenderTarget(m_driver.get(), core::dimension2di(64, 48)));
    }

    CCollisionManager& collision() { return *m_manager->getCollisionManager(); }

    // A camera at `position` looking along -z, made active and up to date.
    boost::intrusive_ptr<CCameraSceneNode> addCamera(const vector3df& position, bool orthogonal = false)
    {
        // Only the direction of the target matters; 100 units along -z keeps the view axis
        // parallel to z wherever the camera stands.
        boost::intrusive_ptr<CCameraSceneNode> camera(
            new CCameraSceneNode(-1, position, position + vector3df(0, 0, -100)));
        m_manager->getRootSceneNode()->addChild(camera.get());
        camera->setOrthogonal(orthogonal);
        // Position first, then view, then activation, so that queries given a null camera find one
        // that is ready to use.
        camera->updateAbsolutePosition();
        camera->updateView();
        m_manager->setActiveCamera(camera.get());
        return camera;
    }

    // A null parent stands for the root node. The parent keeps its child alive, so callers may
    // drop the returned pointer when they don't need the node again.
    boost::intrusive_ptr<CEmptySceneNode> addBox(ISceneNode* parent, const char* name, const vector3df& position,
                                                 s32 id = 0)
    {
        boost::intrusive_ptr<CEmptySceneNode> node(new CEmptySceneNode(id));
        node->setName(name);
        node->setPosition(position);
        (parent != nullptr ? parent : m_manager->getRootSceneNode().get())->addChild(node.get());
        // Done after attaching, because the absolute position depends on the parent's: "near" at
        // 20 under a group at -20 ends at z 0.
        node->updateAbsolutePositionRecursive(true, true);
        return node;
    }

    // Must stay declared before m_manager: members are initialised in this order and the manager
    // is built from m_driver.get(). Destruction runs the other way, so this reference outlasts the
    // manager.
    boost::intrusive_ptr<video::CNullDriver> m_driver;
    boost::intrusive_ptr<CSceneManager> m_manager;
};

TEST_F(CollisionManagerTest, ScreenPointsBecomeRaysToTheFarPlane)
{
    // No camera exists yet, so the null argument has no active camera to fall back on and the ray
    // collapses to a zero line.
    EXPECT_EQ(collision().getRayFromScreenPoint(core::vector2di(32, 24), nullptr), core::line3df(0, 0, 0, 0, 0, 0));

    // 72 degrees high at an aspect of 4:3 and a far plane at 3000.
    const f32 top = 3000.0f * std::tan(1.2566371f * 0.5f);
    // tan(36 degrees) is about 0.7265, which makes `top` about 2180 and `side` about 2906 at the
    // far plane.
    const f32 side = top * 4.0f / 3.0f;
    struct SCase {
        const char* what;
        bool orthogonal;
        core::vector2di point;
        vector3df start;
        vector3df end;
    };
    // Each ray ends 3000 units down -z, at 3 - 3000 = -2997. Perspective rays start at the camera
    // and fan out; orthographic ones keep the same x and y at both ends. Screen y grows downwards,
    // so pixel row 0 belongs to the upper edge.
    const SCase cases[] = {
        {"centre", false, {32, 24}, {1, 2, 3}, {1, 2, -2997}},
        {"upper left", false, {0, 0}, {1, 2, 3}, {1 - side, 2 + top, -2997}},
        {"lower right", false, {64, 48}, {1, 2, 3}, {1 + side, 2 - top, -2997}},
        // The orthographic view is 8/3 wide and 2 high.
        {"orthographic upper left", true, {0, 0}, {1 - 4.0f / 3.0f, 3, 3}, {1 - 4.0f / 3.0f, 3, -2997}},
        {"orthographic centre", true, {32, 24}, {1, 2, 3}, {1, 2, -2997}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        boost::intrusive_ptr<CCameraSceneNode> camera = addCamera(vector3df(1, 2, 3), c.orthogonal);
        const core::line3df ray = collision().getRayFromScreenPoint(c.point, nullptr);
        for (u32 axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(ray.start[axis], c.start[axis], 0.01f) << axis;
            // The far end gets a wider tolerance than the start because rounding in the view is
            // magnified over 3000 units.
            EXPECT_NEAR(ray.end[axis], c.end[axis], 0.5f) << axis;
        }
        // Each case adds its own camera, so the old one leaves the scene before the next is made.
        camera->remove();
    }
}

TEST_F(CollisionManagerTest, PositionsProjectToTheViewport)
{
    // Without a camera the answer is (-1000, -1000), distinct from the (-10000, -10000) given
    // below for a point behind the camera.
    EXPECT_EQ(collision().getScreenPointFromPosition(vector3df(0, 0, -10), nullptr), core::vector2di(-1000, -1000));
    addCamera(vector3df(0, 0, 0));
    // Half the height of the view at distance 10, about 7.27; a point that high lands on pixel row
    // 0, and one 4/3 as far to the right on column 64.
    const f32 topAtTen = 10.0f * std::tan(1.2566371f * 0.5f);
    struct SCase {
        const char* what;
        vector3df position;
        core::vector2di expected;
    };
    const SCase cases[] = {
        {"straight ahead", {0, 0, -10}, {32, 24}}, {"far ahead", {0, 0, -2500}, {32, 24}},
        {"top edge", {0, topAtTen, -10}, {32, 0}}, {"right edge", {topAtTen * 4.0f / 3.0f, 0, -10}, {64, 24}},
        {"behind", {0, 0, 10}, {-10000, -10000}},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(collision().getScreenPointFromPosition(c.position, nullptr), c.expected) << c.what;
    }
}

TEST_F(CollisionManagerTest, NearestRayHitTakesTheFirstOfTheNearest)
{
    // nearA and nearB share the plane z -5 and are both crossed at the same point, so only the
    // order of delivery can separate them. Both face +z, towards the start of most rays below.
    const triangle3df nearA(vector3df(-1, -1, -5), vector3df(1, -1, -5), vector3df(0, 1, -5));
    const triangle3df nearB(vector3df(-2, -2, -5), vector3df(2, -2, -5), vector3df(0, 2, -5));
    const triangle3df farT(vector3df(-1, -1, -8), vector3df(1, -1, -8), vector3df(0, 1, -8));
    // Lies at z -3, nearer than the others, but spans x 5 to 7, so a ray along the z axis never
    // meets it.
    const triangle3df aside(vector3df(5, -1, -3), vector3df(7, -1, -3), vector3df(6, 1, -3));
    // Crossed at z -3, but every corner lies farther from the start than farT's crossing.
    const triangle3df wide(vector3df(-100, -100, -3), vector3df(100, -100, -3), vector3df(0, 100, -3));
    struct SCase {
        const char* what;
        std::vector<triangle3df> triangles;
        core::line3df ray;
        bool hit;
        vector3df point;
        triangle3df triangle;
    };
    // A hit must lie strictly between the ends of the ray: touching the plane with either end
    // counts as a miss. The facing of the triangle doesn't matter, as the backwards case shows.
    const SCase cases[] = {
        {"through one", {nearA}, {0, 0, 0, 0, 0, -10}, true, {0, 0, -5}, nearA},
        {"nearer of two, delivered second", {farT, nearA}, {0, 0, 0, 0, 0, -10}, true, {0, 0, -5}, nearA},
        {"same distance: first delivered", {nearB, nearA}, {0, 0, 0, 0, 0, -10}, true, {0, 0, -5}, nearB},
        {"ends exactly on it", {nearA}, {0, 0, 0, 0, 0, -5}, false, {}, {}},
        {"starts exactly on it", {nearA}, {0, 0, -5, 0, 0, -10}, false, {}, {}},
        {"stops short", {nearA}, {0, 0, 0, 0, 0, -4}, false, {}, {}},
        {"passes beside", {aside}, {0, 0, 0, 0, 0, -10}, false, {}, {}},
        {"parallel to it", {nearA}, {-3, 0, -5, 3, 0, -5}, false, {}, {}},
        {"wide one crossed near its middle, delivered second",
         {farT, wide},
         {0, 0, 0, 0, 0, -10},
         true,
         {0, 0, -3},
         wide},
        {"backwards through it", {nearA}, {0, 0, -10, 0, 0, 0}, true, {0, 0, -5}, nearA},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        boost::intrusive_ptr<CListSelector> selector(new CListSelector(c.triangles));
        // Starts far from every expected point, so a hit that leaves the output unwritten can't
        // pass. On a miss the outputs are not looked at.
        vector3df point(99, 99, 99);
        triangle3df triangle;
        ASSERT_EQ(collision().getNearestRayHit(c.ray, selector.get(), point, triangle), c.hit);
        if (c.hit) {
            EXPECT_EQ(point, c.point);
            EXPECT_EQ(triangle, c.triangle);
        }
    }
    vector3df point;
    triangle3df triangle;
    // A null selector is a plain miss, even for a ray that would cross nearA.
    EXPECT_FALSE(collision().getNearestRayHit(core::line3df(0, 0, 0, 0, 0, -10), nullptr, point, triangle));
}

TEST_F(CollisionManagerTest, PickingTestsBoxesAlongTheRay)
{
    // Starts at z 10 and runs down the z axis, so a larger z means nearer to the start.
    const core::line3df ray(0, 0, 10, 0, 0, -100);
    EXPECT_EQ(collision().pickNodeAtScreenPoint(core::vector2di(32, 24), 0, false), nullptr);
    EXPECT_EQ(collision().pickNodeInFrontOfCamera(nullptr, 0, false), nullptr);
    EXPECT_EQ(collision().pickNodeAlongRay(ray, 0, false, nullptr), nullptr);

    struct SCase {
        const char* what;
        s32 idMask;
        bool skipDebug;
        const char* expected;
    };
    // A debug group behind everything holds: "near" at z 0 with id 1 and
    // its "child" at z 2 with id 2; "far" at z -5 with id 4; "aside", off
    // the ray.
    boost::intrusive_ptr<CEmptySceneNode> group = addBox(nullptr, "group", vector3df(0, 0, -20));
    group->setIsDebugObject(true);
    addBox(group.get(), "aside", vector3df(5, 0, 25), 7);
    boost::intrusive_ptr<CEmptySceneNode> nearNode = addBox(group.get(), "near", vector3df(0, 0, 20), 1);
    addBox(nearNode.get(), "child", vector3df(0, 0, 2), 2);
    addBox(group.get(), "far", vector3df(0, 0, 15), 4);
    // A mask of 0 accepts any id; otherwise the id must share a bit with it. Mask 2 passes over
    // "near" (id 1) but still reaches its child (id 2), and 8 shares no bit with ids 1, 2, 4 or 7.
    const SCase cases[] = {
        {"nearest box", 0, false, "child"},
        {"the children of a masked node", 2, false, "child"},
        {"mask of far", 4, false, "far"},
        {"mask matching none", 8, false, nullptr},
        {"debug objects' children still count", 0, true, "child"},
    };
    for (const SCase& c : cases) {
        ISceneNode* picked = collision().pickNodeAlongRay(ray, c.idMask, c.skipDebug, nullptr);
        EXPECT_EQ(picked != nullptr ? picked->getName() : std::string("none"),
                  c.expected != nullptr ? c.expected : "none")
            << c.what;
    }

    {
        // The child list is read under the scene graph's read lock, and the block ends it before
        // the next pick.
        const SSceneGraphReadLock lock;
        nearNode->getChildren().begin()->setIsDebugObject(true);
    }
    // With the child now a debug object, skipping those leaves "near" at z 0 as the first box. The
    // flag stays set, but the later picks pass false and see the child again.
    EXPECT_EQ(collision().pickNodeAlongRay(ray, 0, true, nullptr)->getName(), "near");

    nearNode->setVisible(false);
    EXPECT_EQ(collision().pickNodeAlongRay(ray, 0, false, nullptr)->getName(), "far") << "hidden subtree";
    nearNode->setVisible(true);

    // A zero scale flattens the node and its child alike, so the ray can't be carried into their
    // spaces and both drop out. The scale is restored below for the picks that follow.
    nearNode->setScale(vector3df(0, 0, 0));
    nearNode->updateAbsolutePositionRecursive(true, true);
    EXPECT_EQ(collision().pickNodeAlongRay(ray, 0, false, nullptr)->getName(), "far") << "no inverse";
    nearNode->setScale(vector3df(1, 1, 1));
    nearNode->updateAbsolutePositionRecursive(true, true);

    EXPECT_EQ(collision().pickNodeAlongRay(ray, 0, false, nearNode.get())->getName(), "child") << "root not tested";

    // Stands where the ray started and looks the same way, so picking from the camera and from the
    // centre pixel must agree with the picks along the ray.
    boost::intrusive_ptr<CCameraSceneNode> camera = addCamera(vector3df(0, 0, 10));
    EXPECT_EQ(collision().pickNodeInFrontOfCamera(camera.get(), 0, false)->getName(), "child");
    EXPECT_EQ(collision().pickNodeAtScreenPoint(core::vector2di(32, 24), 0, false)->getName(), "child");
    // Towards the corner only the camera's own frustum box lies on the ray.
    EXPECT_EQ(collision().pickNodeAtScreenPoint(core::vector2di(0, 0), 0, false), camera.get());
}

TEST_F(CollisionManagerTest, ScaledNodesCompareInWorldUnits)
{
    // Ten times larger, its far corners lie 20 units behind the small
    // node's; in its own units it would look nearer.
    boost::intrusive_ptr<CEmptySceneNode> large = addBox(nullptr, "large", vector3df(0, 0, -5));
    // Measured in this node's own units the ray starts (10 + 5) / 10 = 1.5 from its centre,
    // against 8 for the small node. In world units it is 15 against 8.
    large->setScale(vector3df(10, 10, 10));
    large->updateAbsolutePositionRecursive(true, true);
    addBox(nullptr, "small", vector3df(0, 0, 2));
    EXPECT_EQ(collision().pickNodeAlongRay(core::line3df(0, 0, 10, 0, 0, -100), 0, false, nullptr)->getName(), "small");
}

TEST_F(CollisionManagerTest, EllipsoidsSlideAlongWallsAndFall)
{
    // A room: wall at z -10 facing +z, floor at y -1 facing up with a gap
    // for |x| < 5.
    std::vector<triangle3df> room;
    // Axis 2 with `positive` set: a square in the xy plane facing +z, reaching from -50 to 50 in x
    // and y.
    addSquare(room, vector3df(0, 0, -10), 2, true, 50);
    std::vector<triangle3df> floor;
    // Wound so that the normals point up: the edges (0, 0, 100) and (45, 0, 100) have a cross
    // product along +y.
    floor.emplace_back(vector3df(-50, -1, -50), vector3df(-50, -1, 50), vector3df(-5, -1, 50));
    floor.emplace_back(vector3df(-50, -1, -50), vector3df(-5, -1, 50), vector3df(-5, -1, -50));
    floor.emplace_back(vector3df(5, -1, -50), vector3df(5, -1, 50), vector3df(50, -1, 50));
    floor.emplace_back(vector3df(5, -1, -50), vector3df(50, -1, 50), vector3df(50, -1, -50));
    std::vector<triangle3df> roomWithFloor = room;
    roomWithFloor.insert(roomWithFloor.end(), floor.begin(), floor.end());

    const f32 speed = 0.05f;
    struct SCase {
        const char* what;
        const std::vector<triangle3df>* triangles;
        vector3df position;
        vector3df radii;
        vector3df movement;
        vector3df gravity;
        vector3df expected;
        bool falling;
        bool wallTriangle;
    };
    // At 45 degrees the gap of 0.05 is kept along the path, so its share in z is 0.05 / sqrt(2),
    // about 0.035.
    const f32 diagonalBack = speed / std::sqrt(2.0f);
    // A unit sphere stops with its centre 1 from the wall plus the gap, at z -8.95. With radius 2
    // in z both double, giving -7.9, since the gap is measured in radii. At 45 degrees only the
    // motion into the wall is lost and x still reaches -20. A zero radius cancels the move.
    const SCase cases[] = {
        {"straight into the wall", &room, {0, 0, 0}, {1, 1, 1}, {0, 0, -20}, {}, {0, 0, -9 + speed}, false, true},
        {"wide ellipsoid into the wall",
         &room,
         {0, 0, 0},
         {2, 1, 2},
         {0, 0, -20},
         {},
         {0, 0, -8 + 2 * speed},
         false,
         true},
        {"at 45 degrees", &room, {0, 0, 0}, {1, 1, 1}, {-20, 0, -20}, {}, {-20, 0, -9 + diagonalBack}, false, true},
        {"free movement", &room, {0, 0, 0}, {1, 1, 1}, {3, 0, 4}, {}, {3, 0, 4}, false, false},
        {"over the gap", &roomWithFloor, {0, 0, 0}, {1, 1, 1}, {1, 0, 0}, {0, -1, 0}, {1, -1, 0}, true, false},
        {"on the floor", &roomWithFloor, {20, 0, 0}, {1, 1, 1}, {1, 0, 0}, {0, -1, 0}, {21, 0, 0}, false, false},
        {"zero radius", &room, {0, 0, 0}, {1, 0, 1}, {0, 0, -20}, {}, {0, 0, 0}, false, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        boost::intrusive_ptr<CListSelector> selector(new CListSelector(*c.triangles));
        triangle3df triangle;
        // Starts as the opposite of what is expected, so a call that leaves the flag alone fails
        // the check.
        bool falling = !c.falling;
        const vector3df end = collision().collideAndSlide(selector.get(), c.position, c.radii, c.movement, triangle,
                                                          falling, speed, c.gravity);
        for (u32 axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(end[axis], c.expected[axis], 1e-3f) << axis;
        }
        // With a zero radius only the unmoved position is checked, not the flag.
        if (c.radii.Y != 0) {
            EXPECT_EQ(falling, c.falling);
        }
        if (c.wallTriangle) {
            // The reported triangle must be in world units: for the ellipsoid with radius 2 in z,
            // the wall would lie at -5 in its own scaled space.
            EXPECT_NEAR(triangle.pointA.Z, -10.0f, 1e-4f);
            EXPECT_NEAR(triangle.pointB.Z, -10.0f, 1e-4f);
        }
    }
    triangle3df triangle;
    bool falling = false;
    // Without a selector the position comes back unchanged; neither the movement nor gravity is
    // applied.
    EXPECT_EQ(collision().collideAndSlide(nullptr, vector3df(1, 2, 3), vector3df(1, 1, 1), vector3df(0, 0, -5),
                                          triangle, falling, speed, vector3df(0, -1, 0)),
              vector3df(1, 2, 3));
}

}  // namespace
}  // namespace tessel::scene
