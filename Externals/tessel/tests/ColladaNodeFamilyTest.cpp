// The Collada scene-node family built from writer-made records: transform
// and billboard nodes, the target, Collada and aimed cameras, light records.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include "FileTestFolder.h"
#include "bdae/Scene.h"
#include "tessel/collada/CColladaBillboardSceneNode.h"
#include "tessel/collada/CColladaCameraSceneNode.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaFactory.h"
#include "tessel/collada/CColladaLightSceneNode.h"
#include "tessel/collada/CColladaMeshSceneNode.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/collada/CColladaSceneNode.h"
#include "tessel/collada/res/ResLayout.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CEmptySceneNode.h"
#include "tessel/scene/CMesh.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/CTargetCameraSceneNode.h"
#include "tessel/scene/SCameraFrustum.h"
#include "tessel/scene/SceneGraphLock.h"
#include "tessel/video/CNullDriver.h"
#include "zktest/tessel/SharedStringHeapScope.h"

namespace tessel::collada {
namespace {

namespace lay = res::layout;

// The fixture turns an in-memory bdae::Scene into an opened database: load() serialises the scene,
// stores the bytes in the test folder and opens them by name. nodeRecord() then finds the raw
// record that a scene-node constructor takes next to the database. Tests that need no record pass
// null instead and use the database just to satisfy the constructor.
class ColladaNodeFamilyTest : public ::testing::Test {
protected:
    // The initialisers run in member declaration order, and each one uses the member before it:
    // the file system takes the folder's fs(), and the manager takes the file system. Reordering
    // the members would hand over something not yet constructed.
    ColladaNodeFamilyTest()
        : fileSystem(new io::CFileSystem(&folder.fs())), manager(new CColladaResFileManager(fileSystem.get()))
    {
    }
    // The name is both the file written and the key for opening it. Loops below reuse one name for
    // several scenes, so the file is replaced on each pass, after the previous pass's database has
    // gone out of scope.
    CColladaDatabase load(const std::string& name, const bdae::Scene& scene)
    {
        const std::vector<u8> bytes = bdae::buildResource(scene);
        folder.write(name, std::string(bytes.begin(), bytes.end()));
        return CColladaDatabase(name.c_str());
    }
    // Node record `index` of the first library.
    static const u8* nodeRecord(const CColladaDatabase& db, u32 index)
    {
        // The root holds an array of libraries, and the node array sits 8 bytes into a library
        // record. A scene without libraries gives a null library, which has to be caught before
        // the offset is added; the caller then gets null, which CColladaSceneNode accepts as "no
        // record".
        const u8* library = db.getArrayElement(db.getRoot() + lay::RootNodeLibraries, lay::NodeLibrarySize, 0);
        return library != nullptr ? db.getArrayElement(library + 8, lay::NodeSize, index) : nullptr;
    }

    // Declared first and therefore destroyed last, so the heap scope still stands while the
    // manager, the file system and the folder are torn down.
    zktest::tessel::SharedStringHeapScope heap;
    tesseltest::FileTestFolder folder;
    boost::intrusive_ptr<io::CFileSystem> fileSystem;
    boost::intrusive_ptr<CColladaResFileManager> manager;
};

// Id and name are made different on purpose: with equal strings a test could not tell whether
// getName() and getUID() read the right field. "top" gives the name "top-name".
bdae::Node familyNode(const std::string& id)
{
    bdae::Node node;
    node.id = id;
    node.name = id + "-name";
    return node;
}

// A plain mesh node whose mesh has the box `box`.
boost::intrusive_ptr<CColladaMeshSceneNode> boxMeshNode(const core::aabbox3df& box)
{
    // The local reference ends on return, so from then on the mesh lives by the reference the node
    // holds. The returned raw pointer converts to an intrusive_ptr, which takes the first outside
    // reference to the node.
    boost::intrusive_ptr<scene::CMesh> mesh(new scene::CMesh());
    mesh->setBoundingBox(box);
    return new CColladaMeshSceneNode(mesh.get());
}

TEST_F(ColladaNodeFamilyTest, RecordsBecomeNodes)
{
    // This node sets each field away from its neutral value, so a field that is not read shows up
    // as a default. The rotation is a quaternion in x, y, z, w order: 0.7071 is the sine and
    // cosine of 45 degrees, which makes a turn of 90 degrees about Z.
    bdae::Node top = familyNode("top");
    top.position = {1, 2, 3};
    top.rotation = {0, 0, 0.70710678f, 0.70710678f};
    top.scale = {2, 2, 2};
    top.scope = "scope-a";
    // The first value is the block's kind, read back below as 7.
    top.extra = {7, 42};
    bdae::Node hidden = familyNode("hidden");
    hidden.visible = false;
    bdae::Scene scene;
    // The order in this list is the index given to nodeRecord() below: 0 is top, 1 is hidden and 2
    // is bare.
    scene.nodeLibraries = {{"lib", "Library", {top, hidden, familyNode("bare")}}};
    const CColladaDatabase db = load("nodes.bdae", scene);

    boost::intrusive_ptr<CColladaSceneNode> node(new CColladaSceneNode(db, nodeRecord(db, 0)));
    EXPECT_EQ(node->getName(), "top-name");
    EXPECT_STREQ(node->getUID(), "top");
    EXPECT_STREQ(node->getScopeID(), "scope-a");
    EXPECT_EQ(node->getPosition(), core::vector3df(1, 2, 3));
    EXPECT_EQ(node->getScale(), core::vector3df(2, 2, 2));
    EXPECT_FLOAT_EQ(node->getRotation().Z, 0.70710678f);
    EXPECT_TRUE(node->isVisible());
    ASSERT_NE(node->getExtraBlock(), nullptr);
    EXPECT_EQ(node->getExtraBlockKind(), 7u);

    boost::intrusive_ptr<CColladaSceneNode> invisible(new CColladaSceneNode(db, nodeRecord(db, 1)));
    EXPECT_FALSE(invisible->isVisible());
    // The bare record exists but has neither scope nor extra block. The scope must then read as an
    // empty string and not as null, while the block is null with kind 0.
    boost::intrusive_ptr<CColladaSceneNode> bare(new CColladaSceneNode(db, nodeRecord(db, 2)));
    EXPECT_STREQ(bare->getScopeID(), "");
    EXPECT_EQ(bare->getExtraBlock(), nullptr);
    EXPECT_EQ(bare->getExtraBlockKind(), 0u);

    // Without a record: defaults, empty ids, no block.
    boost::intrusive_ptr<CColladaSceneNode> none(new CColladaSceneNode(db, nullptr));
    EXPECT_STREQ(none->getUID(), "");
    EXPECT_STREQ(none->getScopeID(), "");
    EXPECT_EQ(none->getExtraBlock(), nullptr);
    EXPECT_EQ(none->getPosition(), core::vector3df(0, 0, 0));

    // resetTransformation brings back the record's transform, down the tree.
    node->addChild(invisible.get());
    node->setPosition(core::vector3df(9, 9, 9));
    // The child's record sets no scale, so its record value is 1. Moving it to 5 lets the checks
    // tell whether a reset reached the child.
    invisible->setScale(core::vector3df(5, 5, 5));
    {
        // Both resets run while the scene graph read lock is held; the inner block releases it
        // before the final checks.
        scene::SSceneGraphReadLock lock;
        // The argument decides whether children are reset too. With false the child keeps its
        // scale of 5; with true it goes back to 1. The parent is moved away again in between, so
        // the second call has real work to do on it as well.
        node->resetTransformation(false);
        EXPECT_EQ(invisible->getScale(), core::vector3df(5, 5, 5));
        node->setPosition(core::vector3df(9, 9, 9));
        node->resetTransformation(true);
    }
    EXPECT_EQ(node->getPosition(), core::vector3df(1, 2, 3));
    EXPECT_EQ(invisible->getScale(), core::vector3df(1, 1, 1));
}

// A node's box is the union of its Collada node and mesh children's boxes in
// its own space; cameras and other kinds add nothing.
TEST_F(ColladaNodeFamilyTest, TheBoxUnitesNodeAndMeshChildren)
{
    // The nodes in this test have no records, so their transforms come from the setters alone and
    // an empty scene is enough.
    const CColladaDatabase db = load("empty.bdae", bdae::Scene{});
    boost::intrusive_ptr<CColladaSceneNode> parent(new CColladaSceneNode(db, nullptr));
    boost::intrusive_ptr<CColladaSceneNode> group(new CColladaSceneNode(db, nullptr));
    boost::intrusive_ptr<CColladaMeshSceneNode> inner = boxMeshNode(core::aabbox3df(0, 0, 0, 1, 1, 1));
    group->addChild(inner.get());
    // In the parent's space the inner unit box becomes 10 to 11 in X and 0 to 1 in Y and Z.
    group->setPosition(core::vector3df(10, 0, 0));
    boost::intrusive_ptr<CColladaMeshSceneNode> mesh = boxMeshNode(core::aabbox3df(-1, -2, -3, 0, 0, 0));
    // Scaling by 2 stretches the box (-1, -2, -3)..(0, 0, 0) to (-2, -4, -6)..(0, 0, 0). Together
    // with the group's box this gives the expected union of (-2, -4, -6)..(11, 1, 1).
    mesh->setScale(core::vector3df(2, 2, 2));
    // Both extra children are placed far outside the expected box. If the camera counted, the
    // minimum would drop to -100; if the empty node's position counted, the maximum Y would rise
    // to 50.
    boost::intrusive_ptr<scene::CCameraSceneNode> camera(new scene::CCameraSceneNode(-1, {-100, -100, -100}));
    boost::intrusive_ptr<scene::CEmptySceneNode> empty(new scene::CEmptySceneNode());
    empty->setPosition(core::vector3df(0, 50, 0));
    parent->addChild(group.get());
    parent->addChild(mesh.get());
    parent->addChild(camera.get());
    parent->addChild(empty.get());
    // Just the parent is updated, yet the group's box is checked too, so the update has to work
    // down the tree. The group's own box stays at 0 to 1, because its shift by 10 belongs to the
    // parent's space.
    parent->updateBoundingBox();
    EXPECT_EQ(group->getBoundingBox(), core::aabbox3df(0, 0, 0, 1, 1, 1));
    EXPECT_EQ(parent->getBoundingBox(), core::aabbox3df(-2, -4, -6, 11, 1, 1));
}

// A kind-2 billboard turning around an axis of the frame widens its box
// across the axis to the farthest corner's distance; other billboards get
// the cube of that size.
TEST_F(ColladaNodeFamilyTest, BillboardBoxesHoldEveryOrientation)
{
    // The mesh box used below is (-1, 0, -1)..(1, 3, 1), whose farthest corner lies at sqrt(1 + 9
    // + 1) = sqrt(11), about 3.317. About Y the height 0 to 3 stays while X and Z grow to plus and
    // minus 3.317. The full corner distance is used even there, not the shorter sqrt(2) measured
    // across the axis. An oblique axis such as (0, 0.6, 0.8) and kind 0 both give the cube.
    const struct {
        u32 kind;
        std::array<float, 3> axis;
        core::aabbox3df expected;
    } cases[] = {
        {2, {0, 1, 0}, core::aabbox3df(-std::sqrt(11.0f), 0, -std::sqrt(11.0f), std::sqrt(11.0f), 3, std::sqrt(11.0f))},
        {2,
         {1, 0, 0},
         core::aabbox3df(-1, -std::sqrt(11.0f), -std::sqrt(11.0f), 1, std::sqrt(11.0f), std::sqrt(11.0f))},
        {2,
         {0, 0, 1},
         core::aabbox3df(-std::sqrt(11.0f), -std::sqrt(11.0f), -1, std::sqrt(11.0f), std::sqrt(11.0f), 1)},
        {2, {0, 0.6f, 0.8f}, core::aabbox3df(core::vector3df(-std::sqrt(11.0f)), core::vector3df(std::sqrt(11.0f)))},
        {0, {0, 1, 0}, core::aabbox3df(core::vector3df(-std::sqrt(11.0f)), core::vector3df(std::sqrt(11.0f)))},
    };
    for (const auto& c : cases) {
        bdae::Node record = familyNode("board");
        record.billboard = true;
        record.billboardKind = c.kind;
        record.billboardAxis = c.axis;
        bdae::Scene scene;
        scene.nodeLibraries = {{"lib", "Library", {record}}};
        const CColladaDatabase db = load("board.bdae", scene);
        boost::intrusive_ptr<CColladaBillboardSceneNode> board(new CColladaBillboardSceneNode(db, nodeRecord(db, 0)));
        boost::intrusive_ptr<CColladaMeshSceneNode> mesh = boxMeshNode(core::aabbox3df(-1, 0, -1, 1, 3, 1));
        board->addChild(mesh.get());
        // The mesh is attached before the update because the board has no geometry of its own: the
        // widening applies to the box gathered from its children.
        board->updateBoundingBox();
        const core::aabbox3df& box = board->getBoundingBox();
        for (int i = 0; i < 3; ++i) {
            // Starting at X, the index i walks through X, Y and Z, so one loop covers the three
            // components. A tolerance is needed because the expected edges are square roots.
            EXPECT_NEAR((&box.MinEdge.X)[i], (&c.expected.MinEdge.X)[i], 1e-5f) << c.kind << " axis " << i;
            EXPECT_NEAR((&box.MaxEdge.X)[i], (&c.expected.MaxEdge.X)[i], 1e-5f) << c.kind << " axis " << i;
        }
    }
}

// Maps a direction, not a point: the translation of the matrix stays out of the result. The
// billboard test relies on this, since its board stands at (2, 0, 1) and still maps (0, 0, 1) to
// itself before a camera is set.
core::vector3df familyMapped(const core::matrix4& m, const core::vector3df& v)
{
    core::vector3df out;
    m.rotateVect(out, v);
    return out;
}

// Compares by component within 1e-4, which leaves room for rounding in the normalised and rotated
// vectors; the text names the check that failed.
void expectFamilyVectorNear(const core::vector3df& a, const core::vector3df& b, const char* what)
{
    EXPECT_NEAR(a.X, b.X, 1e-4f) << what;
    EXPECT_NEAR(a.Y, b.Y, 1e-4f) << what;
    EXPECT_NEAR(a.Z, b.Z, 1e-4f) << what;
}

// Billboards turn towards the active camera: a full-facing one points its
// up vector at the camera (or against the view direction in facing mode 2);
// a kind-2 one keeps its axis and turns its face into the plane of the axis
// and the camera. Without an active camera it is a plain node.
TEST_F(ColladaNodeFamilyTest, BillboardsFaceTheCamera)
{
    // The four rows cross both values: kind picks free turning or turning about the axis, and
    // facing picks the direction to the camera or the view's z axis.
    const struct {
        u32 kind;
        u32 facing;
    } cases[] = {{0, 0}, {0, 2}, {2, 0}, {2, 2}};
    for (const auto& c : cases) {
        bdae::Node record = familyNode("board");
        record.billboard = true;
        record.billboardKind = c.kind;
        record.billboardFacing = c.facing;
        record.billboardUp = {0, 0, 1};
        record.billboardAxis = {0, 1, 0};
        bdae::Scene scene;
        scene.nodeLibraries = {{"lib", "Library", {record}}};
        const CColladaDatabase db = load("facing.bdae", scene);
        boost::intrusive_ptr<video::IVideoDriver> driver = video::createNullDriver(nullptr);
        boost::intrusive_ptr<scene::CSceneManager> sceneManager(new scene::CSceneManager(driver.get(), nullptr));
        boost::intrusive_ptr<scene::CEmptySceneNode> parent(new scene::CEmptySceneNode());
        // The offset parent puts the board away from the world origin. A direction taken from the
        // board's local position, which is zero, would then differ from the one taken from its
        // absolute position.
        parent->setPosition(core::vector3df(2, 0, 1));
        sceneManager->getRootSceneNode()->addChild(parent.get());
        boost::intrusive_ptr<CColladaBillboardSceneNode> board(new CColladaBillboardSceneNode(db, nodeRecord(db, 0)));
        parent->addChild(board.get());
        // This pass runs before a camera is active and fixes the plain-node result. It also
        // settles the parent's absolute matrix, which the later update of the board alone builds
        // on.
        sceneManager->getRootSceneNode()->updateAbsolutePositionRecursive(true, true);
        // No camera: the plain node's matrix, the parent's translation.
        EXPECT_EQ(board->getAbsoluteTransformation().getTranslation(), core::vector3df(2, 0, 1));
        EXPECT_EQ(familyMapped(board->getAbsoluteTransformation(), {0, 0, 1}), core::vector3df(0, 0, 1));

        boost::intrusive_ptr<scene::CCameraSceneNode> camera(
            new scene::CCameraSceneNode(-1, core::vector3df(8, 3, 9), core::vector3df(2, 0, 1)));
        sceneManager->getRootSceneNode()->addChild(camera.get());
        sceneManager->setActiveCamera(camera.get());
        // The order matters: the board reads the camera's state when it is updated, so the
        // camera's absolute position and its view matrix have to be current first. Updating the
        // board earlier would turn it by stale values.
        camera->updateAbsolutePosition();
        camera->updateView();
        board->updateAbsolutePosition();
        const core::matrix4& m = board->getAbsoluteTransformation();
        EXPECT_EQ(m.getTranslation(), core::vector3df(2, 0, 1));
        const core::matrix4& view = camera->getViewMatrix();
        // Elements 2, 6 and 10 are the third component of each basis vector in the view matrix.
        // Together they form the view's z axis in world space.
        const core::vector3df viewZ(view[2], view[6], view[10]);
        // The difference is (6, 3, 8) with length sqrt(109), so the unit vector is about (0.575,
        // 0.287, 0.766).
        core::vector3df toCamera = core::vector3df(8, 3, 9) - core::vector3df(2, 0, 1);
        toCamera.normalize();
        const core::vector3df axis(0, 1, 0);
        if (c.kind != 2) {
            // The up vector turns to the camera (or the view's z axis).
            expectFamilyVectorNear(familyMapped(m, {0, 0, 1}), c.facing == 2 ? viewZ : toCamera, "up faces the camera");
        } else {
            const core::vector3df d = c.facing == 2 ? viewZ : toCamera;
            // The double cross product removes the part of d along the axis and keeps the rest.
            // With the direction to the camera, (6, 3, 8) becomes (6, 0, 8) up to length, and
            // normalising gives (0.6, 0, 0.8). That is as far as the face can turn while the Y
            // axis stays fixed.
            core::vector3df flat = axis.crossProduct(d).crossProduct(axis);
            flat.normalize();
            expectFamilyVectorNear(familyMapped(m, axis), axis, "the axis stays");
            // right = axis x up = (1, 0, 0); the reference right x axis = (0, 0, 1).
            expectFamilyVectorNear(familyMapped(m, {0, 0, 1}), flat, "the face turns to the camera");
        }
    }
}

TEST_F(ColladaNodeFamilyTest, CamerasFromRecords)
{
    bdae::Scene scene;
    // After the id come the lens value, the near plane and the far plane. The lens value depends
    // on the projection: 0.9 is a field of view for the perspective camera, while 7 is the half
    // height of the orthographic one.
    scene.cameras = {{"persp", 0.9f, 2, 500, ""}, {"ortho", 7, 0.5f, 80, ""}};
    scene.cameras[0].aspect = 1.5f;
    scene.cameras[1].projection = 1;
    scene.cameras[1].aspect = 2.0f;
    // Axis values 0, 1 and 2 select X, Y and Z as the up vector. The value 5 is outside that range
    // and must fall back to Y.
    const struct {
        u32 upAxis;
        core::vector3df up;
    } axes[] = {{0, {1, 0, 0}}, {1, {0, 1, 0}}, {2, {0, 0, 1}}, {5, {0, 1, 0}}};
    for (const auto& a : axes) {
        scene.upAxis = a.upAxis;
        // The axis value is part of the name, so each pass loads a file of its own.
        const CColladaDatabase db = load("cameras" + std::to_string(a.upAxis) + ".bdae", scene);
        boost::intrusive_ptr<CColladaCameraSceneNode> persp(new CColladaCameraSceneNode(db, db.getCamera("persp")));
        EXPECT_EQ(persp->getUpVector(), a.up) << a.upAxis;
        EXPECT_EQ(persp->getType(), ESNT_COLLADA_CAMERA);
        EXPECT_STREQ(persp->getUID(), "persp");
        EXPECT_FALSE(persp->isOrthogonal());
        EXPECT_FLOAT_EQ(persp->getFOV(), 0.9f);
        EXPECT_FLOAT_EQ(persp->getAspectRatio(), 1.5f);
        EXPECT_FLOAT_EQ(persp->getNearValue(), 2.0f);
        EXPECT_FLOAT_EQ(persp->getFarValue(), 500.0f);
        boost::intrusive_ptr<CColladaCameraSceneNode> ortho(new CColladaCameraSceneNode(db, db.getCamera("ortho")));
        EXPECT_TRUE(ortho->isOrthogonal());
        EXPECT_FLOAT_EQ(ortho->getOrthoHalfHeight(), 7.0f);
        // An orthographic record has no field of view to give, so the camera must keep its
        // default. A result of 7 here would mean the half height had been stored in the wrong
        // place.
        EXPECT_FLOAT_EQ(ortho->getFOV(), scene::CCameraSceneNode::kDefaultFOV);
        EXPECT_FLOAT_EQ(ortho->getAspectRatio(), 2.0f);
        EXPECT_FLOAT_EQ(ortho->getNearValue(), 0.5f);
        EXPECT_FLOAT_EQ(ortho->getFarValue(), 80.0f);
    }
    // The factory's camera is the aimed one.
    const CColladaDatabase db = load("aimed.bdae", scene);
    // The same "persp" record gave ESNT_COLLADA_CAMERA when the class was constructed directly
    // above. Through the factory the node type has to differ, which shows which class was built.
    const boost::intrusive_ptr<scene::ISceneNode> built =
        db.getFactory().createCameraSceneNode(db, db.getCamera("persp"));
    EXPECT_EQ(built->getType(), ESNT_COLLADA_AIMED_CAMERA);
}

// The camera base turns Euler radians into its rotation.
TEST(ColladaCameraBaseTest, EulerRadiansBecomeTheRotation)
{
    const core::quaternion expected(0.3f, -1.1f, 0.7f);
    boost::intrusive_ptr<scene::ISceneNode> probe(new scene::CEmptySceneNode());
    // The expected quaternion goes through setRotation() and is read back from the probe, so
    // whatever the setter does to a rotation applies to both sides and an exact comparison is
    // possible.
    probe->setRotation(expected);
    // A minimal concrete camera, needed so that the base constructor can run. Its arguments are
    // the id 3, the position, the Euler angles in radians and the scale. The overrides are stubs
    // that return zeros or the members below, and no check in this test depends on them.
    struct CEulerCamera final : scene::ICameraSceneNode {
        CEulerCamera() : scene::ICameraSceneNode(3, {1, 2, 3}, {0.3f, -1.1f, 0.7f}, {1, 1, 1}) {}
        void setProjectionMatrix(const core::matrix4&, bool) override {}
        const core::matrix4& getProjectionMatrix() override { return m; }
        const core::matrix4& getViewMatrix() const override { return m; }
        void setTarget(const core::vector3df&) override {}
        const core::vector3df& getTarget() const override { return v; }
        void setUpVector(const core::vector3df&) override {}
        const core::vector3df& getUpVector() const override { return v; }
        f32 getNearValue() const override { return 0; }
        f32 getFarValue() const override { return 0; }
        f32 getAspectRatio() const override { return 0; }
        f32 getFOV() const override { return 0; }
        bool isInfiniteFarPlane() const override { return false; }
        void setNearValue(f32) override {}
        void setFarValue(f32) override {}
        void setAspectRatio(f32) override {}
        void setFOV(f32) override {}
        void setInfiniteFarPlane(bool) override {}
        const scene::SCameraFrustum& getViewFrustum() const override { return frustum; }
        void setInputReceiverEnabled(bool) override {}
        bool isInputReceiverEnabled() const override { return true; }
        void setOrthogonal(bool) override {}
        f32 getOrthoHalfHeight() const override { return 0; }
        void setOrthoHalfHeight(f32) override {}
        void recalculateProjectionMatrix() override {}
        bool OnEvent(const zkf::CoreEvent& /*event*/) override { return false; }
        const core::aabbox3df& getBoundingBox() const override { return box; }
        // These members exist because several getters return references, which need an object that
        // lives as long as the camera.
        core::matrix4 m;
        core::vector3df v;
        core::aabbox3df box{0, 0, 0, 0, 0, 0};
        scene::SCameraFrustum frustum;
    };
    boost::intrusive_ptr<CEulerCamera> euler(new CEulerCamera());
    EXPECT_EQ(euler->getRotation(), probe->getRotation());
    EXPECT_EQ(euler->getPosition(), core::vector3df(1, 2, 3));
    // Neither isOrthogonal() nor IsEnabled() is overridden in the stub, so both answers are the
    // starting state set by the base.
    EXPECT_FALSE(euler->isOrthogonal());
    EXPECT_TRUE(euler->IsEnabled());
}

// Without a target node the target camera looks 100 units along its own
// minus Z wherever it moves; with one it follows the node.
TEST(TargetCameraTest, LooksAheadOrFollowsItsTarget)
{
    boost::intrusive_ptr<scene::CTargetCameraSceneNode> camera(new scene::CTargetCameraSceneNode(nullptr));
    EXPECT_EQ(camera->getType(), scene::ESNT_TARGET_CAMERA);
    EXPECT_EQ(camera->getTargetNode(), nullptr);
    const core::vector3df places[] = {{0, 0, 0}, {5, -2, 7}};
    for (const core::vector3df& place : places) {
        camera->setPosition(place);
        // Registration computes the target from the absolute transformation, so it has to follow
        // updateAbsolutePosition(). At (5, -2, 7) the expected target is (5, -2, -93).
        camera->updateAbsolutePosition();
        camera->onRegisterSceneNode(0);
        expectFamilyVectorNear(camera->getTarget(), place + core::vector3df(0, 0, -100), "ahead");
    }
    // A quarter turn about Y, with the position (5, -2, 7) left over from the loop. The expected
    // point is obtained by sending (0, 0, -100) through the camera's own matrix, so the check does
    // not depend on the sign convention of the turn.
    camera->setRotation(core::quaternion(0, 1.5707964f, 0));
    camera->updateAbsolutePosition();
    camera->onRegisterSceneNode(0);
    core::vector3df ahead(0, 0, -100);
    camera->getAbsoluteTransformation().transformVect(ahead);
    expectFamilyVectorNear(camera->getTarget(), ahead, "turned");

    boost::intrusive_ptr<scene::CEmptySceneNode> target(new scene::CEmptySceneNode());
    boost::intrusive_ptr<scene::CTargetCameraSceneNode> follower(
        new scene::CTargetCameraSceneNode(target.get(), core::vector3df(1, 1, 1)));
    EXPECT_EQ(follower->getTargetNode(), target.get());
    const core::vector3df steps[] = {{10, 0, 0}, {3, 4, -20}};
    for (const core::vector3df& step : steps) {
        target->setPosition(step);
        // The follower takes the target's absolute position, so the target must be updated before
        // the follower registers. The follower's own position (1, 1, 1) has no part in the result,
        // and the target is compared exactly.
        target->updateAbsolutePosition();
        follower->onRegisterSceneNode(0);
        EXPECT_EQ(follower->getTarget(), step);
    }
}

// The aimed camera takes its target along its record's viewing direction,
// at least one unit away and as far as its largest coordinate.
TEST_F(ColladaNodeFamilyTest, AimedCameraTargets)
{
    bdae::Scene scene;
    scene.cameras = {{"aim", 0.9f, 1, 1000, ""}};
    // The viewing direction is plus Z here, unlike the target camera above, which looks along
    // minus Z. Taking the wrong convention would flip the expected targets.
    scene.cameras[0].direction = {0, 0, 1};
    scene.cameras[0].up = {0, 1, 0};
    const CColladaDatabase db = load("aim.bdae", scene);
    boost::intrusive_ptr<CColladaAimedCameraSceneNode> camera(
        new CColladaAimedCameraSceneNode(db, db.getCamera("aim")));
    EXPECT_EQ(camera->getType(), ESNT_COLLADA_AIMED_CAMERA);
    // At the origin the largest coordinate is 0, so the minimum distance of one unit applies and
    // the target is (0, 0, 1). Without that minimum the target would fall on the camera and leave
    // no viewing direction.
    camera->updateAbsolutePosition();
    camera->onRegisterSceneNode(0);
    expectFamilyVectorNear(camera->getTarget(), core::vector3df(0, 0, 1), "origin");
    expectFamilyVectorNear(camera->getUpVector(), core::vector3df(0, 1, 0), "up");

    // The largest coordinate is now 100, so the target lies 100 units along the turned direction.
    // The distance grows with the position, while the direction comes from the rotation alone.
    camera->setPosition(core::vector3df(100, 5, -3));
    camera->setRotation(core::quaternion(0, 1.5707964f, 0));
    camera->updateAbsolutePosition();
    camera->onRegisterSceneNode(0);
    core::vector3df direction;
    camera->getAbsoluteTransformation().rotateVect(direction, core::vector3df(0, 0, 1));
    expectFamilyVectorNear(camera->getTarget(), core::vector3df(100, 5, -3) + direction * 100.0f, "far");
}

TEST_F(ColladaNodeFamilyTest, LightsFromRecords)
{
    bdae::Scene scene;
    // The first three factors are the attenuation, and the next two are the inner and outer cone
    // angles, 10 and 40. Each light kind gets the same list, so the checks show which kinds make
    // use of which factors.
    const std::vector<float> factors = {1, 0.5f, 0.25f, 10, 40, 3};
    for (u32 kind = 0; kind < 5; ++kind) {
        bdae::Light light;
        light.id = "light" + std::to_string(kind);
        light.kind = kind;
        light.color = {255, 128, 0};
        light.alpha = 255;
        light.intensity = 0.75f;
        light.word = 0x1234;
        light.bytes = {1, 9};
        // The first float, 50, becomes the light's radius. The other four are kept as record
        // values, so the 5 at index 4 here is read back as floats[3].
        light.floats = {50, 2, 3, 4, 5};
        light.factors = factors;
        scene.lights.push_back(light);
    }
    const CColladaDatabase db = load("lights.bdae", scene);
    const video::SColorf colour(1.0f, 128.0f / 255.0f, 0.0f, 1.0f);
    const video::SColorf black(0, 0, 0, 0);
    const video::SColorf white(1, 1, 1, 1);
    // One row for each record kind, in order. Kind 0 puts its colour into the ambient term and
    // leaves diffuse and specular black with zero alpha. Kinds 1 and 4 both become point lights,
    // but kind 4 has a white diffuse colour and does not take the attenuation factors.
    const struct {
        u16 type;
        video::SColorf diffuse;
        video::SColorf specular;
        video::SColorf ambient;
        bool attenuation;
        bool spot;
    } cases[] = {
        {video::ELT_AMBIENT, black, black, colour, false, false},
        {video::ELT_POINT, colour, colour, video::SColorf(0, 0, 0, 1), true, false},
        {video::ELT_SPOT, colour, colour, video::SColorf(0, 0, 0, 1), true, true},
        {video::ELT_DIRECTIONAL, colour, colour, video::SColorf(0, 0, 0, 1), false, false},
        {video::ELT_POINT, white, colour, video::SColorf(0, 0, 0, 1), false, false},
    };
    for (u32 kind = 0; kind < 5; ++kind) {
        const auto& c = cases[kind];
        const std::string id = "light" + std::to_string(kind);
        boost::intrusive_ptr<CColladaLightSceneNode> node(new CColladaLightSceneNode(db, db.getLight(id.c_str())));
        const video::CLight& light = *node->getLight();
        EXPECT_STREQ(node->getUID(), id.c_str());
        EXPECT_EQ(node->getType(), scene::ESNT_LIGHT);
        EXPECT_EQ(light.getType(), c.type) << kind;
        EXPECT_EQ(light.getDiffuseColor(), c.diffuse) << kind;
        EXPECT_EQ(light.getSpecularColor(), c.specular) << kind;
        EXPECT_EQ(light.getAmbientColor(), c.ambient) << kind;
        EXPECT_FLOAT_EQ(light.getIntensity(), 0.75f) << kind;
        // Comparing the equality with a bool tests both directions: kinds 1 and 2 must carry the
        // factors, and the other kinds must not. The outer cone angle is checked in the same way
        // and may be 40 for the spot light alone.
        EXPECT_EQ(light.getAttenuation() == core::vector3df(1, 0.5f, 0.25f), c.attenuation) << kind;
        EXPECT_EQ(light.getOuterConeAngle() == 40.0f, c.spot) << kind;
        if (c.spot) {
            EXPECT_FLOAT_EQ(light.getInnerConeAngle(), 10.0f);
        }
        // The flags keep the light's default marks (both tables to build).
        EXPECT_EQ(light.getFlags() & 0x0C, 0x0C) << kind;
        EXPECT_FLOAT_EQ(light.getRadius(), 50.0f);
        EXPECT_TRUE(light.getCastShadows());
        // These values are read from the node and not from the CLight. The byte is 9, the second
        // entry of the record's bytes.
        EXPECT_EQ(node->getRecordValues().word, 0x1234);
        EXPECT_EQ(node->getRecordValues().byte, 9);
        EXPECT_FLOAT_EQ(node->getRecordValues().floats[3], 5.0f);
    }
    // The colour bytes (255, 128, 0, 255).
    EXPECT_NEAR(colour.g, 0.50196f, 1e-5f);
}

}  // namespace
}  // namespace tessel::collada
