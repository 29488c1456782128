// Picking: the ground plane under a ray, and rays against the boxes and
// triangles of written meshes with 16-bit and 32-bit lists and a strip.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Core/GameUtils.h"
#include "Game/Scene/SceneUtils.h"
#include "SceneFilesFixture.h"
#include "tessel/scene/CEmptySceneNode.h"
#include "tessel/scene/IMesh.h"
#include "tessel/scene/IMeshSceneNode.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CMaterialRendererManager.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SRenderState.h"

namespace {

using tessel::core::line3df;
using tessel::core::vector3df;
using NodePtr = boost::intrusive_ptr<tessel::scene::ISceneNode>;

// The two ray points define an endless line, so the hit may lie outside them. From (0, 10, 0) to
// (0, 9, 1) the ray drops 1 per unit of Z and reaches height 0 after ten lengths, at Z = 10. With
// the end above the start the same height lies ten lengths backwards, at Z = -10. A horizontal ray
// has no such point and answers the origin.
TEST(SceneUtilsPlaneTest, RaysMeetTheGroundBeyondTheirEnds)
{
    const struct {
        const char* name;
        line3df ray;
        float height;
        vector3df expected;
    } cases[] = {
        {"beyond the end", line3df(0, 10, 0, 0, 9, 1), 0.0f, vector3df(0, 0, 10)},
        {"behind the start", line3df(0, 10, 0, 0, 11, 1), 0.0f, vector3df(0, 0, -10)},
        {"raised ground", line3df(2, 10, 0, 2, 0, 0), 4.0f, vector3df(2, 4, 0)},
        {"horizontal", line3df(0, 5, 0, 3, 5, 1), 2.0f, vector3df(0, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from (7, 7, 7) shows that the horizontal case really writes the origin instead
        // of leaving the output as it was.
        vector3df out(7, 7, 7);
        const vector3df& answer = SceneUtils::PickOnHorizontalPlane(out, c.ray, c.height);
        // The returned reference has to be the output argument itself, not a copy with equal
        // values.
        EXPECT_EQ(&answer, &out);
        EXPECT_NEAR(out.X, c.expected.X, 1e-5);
        EXPECT_NEAR(out.Y, c.expected.Y, 1e-5);
        EXPECT_NEAR(out.Z, c.expected.Z, 1e-5);
    }
}

// A quad from (0, 0) to (1, 1) in z = 0 drawn by `indices` as a list or a
// strip; `extraVertices` unused vertices after it make the group's vertex
// range long enough for 32-bit indices.
bdae::MeshData QuadMesh(const std::vector<uint32_t>& indices, uint32_t kind, uint32_t extraVertices, bool wide)
{
    bdae::MeshData mesh;
    mesh.inputs = {bdae::MeshInput{12, 0, 6, 3}};
    // Corners in index order: 0 at (0, 0), 1 at (1, 0), 2 at (1, 1), 3 at (0, 1). Indices 0, 1, 2
    // therefore cover the half below the diagonal and 0, 2, 3 the half above it.
    std::vector<float> positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    // The filler vertices sit at (0.5, 0.5, 0.5), off the quad's plane. No index names them, so
    // they add to the vertex range without adding a triangle.
    positions.resize(positions.size() + 3 * static_cast<size_t>(extraVertices), 0.5f);
    const auto* bytes = reinterpret_cast<const uint8_t*>(positions.data());
    mesh.vertices.assign(bytes, bytes + positions.size() * sizeof(float));
    bdae::MeshGroup group;
    group.kind = kind;
    // The highest vertex number in the group: 3 for the bare quad, 70003 with 70000 extra
    // vertices, which no longer fits in 16 bits.
    group.largest = 3 + extraVertices;
    group.indexCount = static_cast<uint32_t>(indices.size());
    group.indices = wide ? bdae::indices32(indices) : bdae::indices16(indices);
    mesh.groups.push_back(group);
    // The box is given by hand around the quad alone, so the filler vertices do not widen it. It
    // has no depth in z.
    mesh.box = {0, 0, 0, 1, 1, 0};
    return mesh;
}

class SceneUtilsTest : public ::testing::Test, public scenetest::SceneFilesFixture {
protected:
    // Writes a scene file with one node that instances the mesh, loads it through the game's
    // loader and returns the mesh node below the loaded root, not the root itself. The answer is
    // null when loading fails, so callers assert it before use.
    NodePtr LoadMesh(const std::string& file, const bdae::MeshData& mesh)
    {
        // The instance names its geometry as "#g", which has to match the key "g" in the geometry
        // list below.
        bdae::Scene scene = scenetest::sceneOf({scenetest::sceneNode("quad", {scenetest::sceneInstance(3, "#g")})});
        scene.geometries = {{"g", mesh}};
        writeScene(file, scene);
        NodePtr loaded = GameUtils::LoadScene(file.c_str(), sceneManager.get());
        if (!loaded) {
            return nullptr;
        }
        root()->addChild(loaded.get());
        // The shift makes world and mesh coordinates differ: a pick that left out the node's
        // transformation would look for the quad at x 0 to 1 instead of 10 to 11.
        loaded->setPosition(vector3df(10, 0, 0));
        // No frame is run here, so the world transformations have to be brought up to date by hand
        // after the move.
        loaded->updateAbsolutePositionRecursive(true, true);
        return loaded->getSceneNodeFromType(tessel::scene::makeSceneNodeType('d', 'a', 'e', 'm'));
    }
    // Straight down the z axis through (x, y) of the quad, which sits at
    // x + 10 in the world.
    static line3df Through(float x, float y) { return line3df(x + 10, y, 5, x + 10, y, -5); }
};

TEST_F(SceneUtilsTest, RaysHitTheTrianglesOfListsAndStrips)
{
    const struct {
        const char* name;
        // The strip 1, 2, 0, 3 forms the triangles 1, 2, 0 and 2, 0, 3, the same two halves as the
        // full list.
        std::vector<uint32_t> indices;
        uint32_t kind;
        uint32_t extra;
        bool wide;
        bool lowerRight;  // hit at (0.75, 0.25)
        bool upperLeft;   // hit at (0.25, 0.75)
    } cases[] = {
        {"16-bit list", {0, 1, 2, 0, 2, 3}, 0, 0, false, true, true},
        {"16-bit list, one triangle", {0, 1, 2}, 0, 0, false, true, false},
        {"32-bit list, second triangle", {0, 2, 3}, 0, 70000, true, false, true},
        {"strip", {1, 2, 0, 3}, 1, 0, false, true, true},
    };
    // Gives each case a file name of its own, "mesh0.bdae" to "mesh3.bdae", so no case loads the
    // mesh of an earlier one.
    int file = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const NodePtr node =
            LoadMesh("mesh" + std::to_string(file++) + ".bdae", QuadMesh(c.indices, c.kind, c.extra, c.wide));
        ASSERT_TRUE(node);
        EXPECT_TRUE(SceneUtils::IsMeshNode(node.get()));
        EXPECT_FALSE(SceneUtils::IsSkinnedMeshNode(node.get()));
        // The box answers for the whole quad, so this holds even in the one-triangle case, where
        // the same ray misses the triangles.
        EXPECT_TRUE(SceneUtils::RayHitsNodeBox(Through(0.25f, 0.75f), node.get()));
        EXPECT_EQ(SceneUtils::RayHitsNode(Through(0.75f, 0.25f), node.get()), c.lowerRight);
        EXPECT_EQ(SceneUtils::RayHitsNode(Through(0.25f, 0.75f), node.get()), c.upperLeft);
        // Outside the box nothing is hit.
        EXPECT_FALSE(SceneUtils::RayHitsNode(Through(1.5f, 0.5f), node.get()));
        // x = -0.5 is 9.5 in the world, just left of the box that starts at 10.
        EXPECT_FALSE(SceneUtils::RayHitsNodeBox(Through(-0.5f, 0.5f), node.get()));
    }
}

TEST_F(SceneUtilsTest, BlendingBuffersAreNeverHit)
{
    const NodePtr node = LoadMesh("blend.bdae", QuadMesh({0, 1, 2, 0, 2, 3}, 0, 0, false));
    ASSERT_TRUE(node);
    // The same ray has to hit with the loaded material first; otherwise the miss at the end would
    // prove nothing about blending.
    ASSERT_TRUE(SceneUtils::RayHitsNode(Through(0.5f, 0.25f), node.get()));

    // A renderer whose one pass blends.
    tessel::video::CMaterialRendererManager& manager = *driver->getMaterialRendererManager();
    tessel::video::CMaterialRendererManager::SCreationContext context;
    ASSERT_FALSE(manager.beginMaterialRenderer(driver.get(), "pick_blend_test", nullptr, true, context));
    context.beginTechnique("opaque", true);
    tessel::video::SRenderState blending;
    // The defaults come first, as setting them later would overwrite the blend flag.
    blending.setDefaults();
    blending.setBlendEnable(true);
    context.beginPass(nullptr, blending);
    context.endTechnique(true, 0);
    const boost::intrusive_ptr<tessel::video::CMaterialRenderer> renderer = manager.endMaterialRenderer(context);
    ASSERT_TRUE(renderer);
    // A pass without a program takes the fallback's state; the blending
    // state is given afterwards.
    renderer->setRenderState(0, 0, blending);
    const boost::intrusive_ptr<tessel::video::CMaterial> material = tessel::video::CMaterial::allocate(renderer.get());
    ASSERT_TRUE(material->isBlendEnabled());
    auto* meshNode = dynamic_cast<tessel::scene::IMeshSceneNode*>(node.get());
    ASSERT_NE(meshNode, nullptr);
    // The mesh was built with a single group, so replacing the material at index 0 changes
    // everything the ray could hit.
    meshNode->getMesh()->setMaterial(0, material, nullptr);

    // Blending takes the triangles out of picking but leaves the box test as it was.
    EXPECT_TRUE(SceneUtils::RayHitsNodeBox(Through(0.5f, 0.25f), node.get()));
    EXPECT_FALSE(SceneUtils::RayHitsNode(Through(0.5f, 0.25f), node.get()));
}

// A model's world box is what it shows: a hidden part, whose world
// transformation nobody keeps up to date while it is hidden, does not
// stretch the box (a building slot's box reached the world's origin, so
// the ground there found the slot).
TEST_F(SceneUtilsTest, AModelsWorldBoxLeavesItsHiddenPartsOut)
{
    const NodePtr shown = LoadMesh("shown.bdae", QuadMesh({0, 1, 2, 0, 2, 3}, 0, 0, false));
    ASSERT_TRUE(shown);
    // LoadMesh returns the mesh node, so the model that owns it is one step up.
    tessel::scene::ISceneNode* model = shown->getParent();
    ASSERT_NE(model, nullptr);
    bdae::Scene scene = scenetest::sceneOf({scenetest::sceneNode("part", {scenetest::sceneInstance(3, "#g")})});
    scene.geometries = {{"g", QuadMesh({0, 1, 2, 0, 2, 3}, 0, 0, false)}};
    writeScene("part.bdae", scene);
    const NodePtr part = GameUtils::LoadScene("part.bdae", sceneManager.get());
    ASSERT_TRUE(part);
    // The hidden part differs from the shown one on two axes: it stands 40 away in z, and its
    // world transformation is not updated here. Counting it would push the box off z = 0 or below
    // x = 10, and the checks below cover both.
    part->setPosition(vector3df(0, 0, 40));
    model->addChild(part.get());
    part->setVisible(false);

    tessel::core::aabbox3df box;
    ASSERT_TRUE(SceneUtils::GetModelWorldBox(box, model));
    EXPECT_NEAR(box.MinEdge.X, 10.0f, 1e-4);
    EXPECT_NEAR(box.MaxEdge.X, 11.0f, 1e-4);
    EXPECT_NEAR(box.MinEdge.Z, 0.0f, 1e-4);
    EXPECT_NEAR(box.MaxEdge.Z, 0.0f, 1e-4);
}

TEST_F(SceneUtilsTest, NodesWithoutMeshesAreNeverHit)
{
    // The node stays at the origin, and the rays below run straight through that point, so a miss
    // comes from the absent mesh and not from the aim.
    NodePtr empty(new tessel::scene::CEmptySceneNode());
    root()->addChild(empty.get());
    boost::intrusive_ptr<tessel::scene::IMesh> mesh;
    tessel::core::aabbox3df box;
    tessel::core::matrix4 matrix;
    EXPECT_FALSE(SceneUtils::GetNodeMeshAndBox(mesh, box, matrix, empty.get()));
    EXPECT_FALSE(SceneUtils::RayHitsNodeBox(line3df(0, 0, 5, 0, 0, -5), empty.get()));
    EXPECT_FALSE(SceneUtils::RayHitsNode(line3df(0, 0, 5, 0, 0, -5), empty.get()));
    // Null is a valid argument for these queries and answers false, like a node without a mesh.
    EXPECT_FALSE(SceneUtils::GetNodeMeshAndBox(mesh, box, matrix, nullptr));
    EXPECT_FALSE(SceneUtils::IsMeshNode(nullptr));
    EXPECT_FALSE(SceneUtils::IsSkinnedMeshNode(nullptr));
}

TEST_F(SceneUtilsTest, WithoutCameraTheRayStaysAndTheDefaultRayIsPicked)
{
    // Six different values, so a change to any one coordinate would show in the comparison.
    line3df ray(1, 2, 3, 4, 5, 6);
    EXPECT_FALSE(SceneUtils::GetRayFromScreen(ray, tessel::core::vector2di(10, 10), nullptr));
    EXPECT_EQ(ray, line3df(1, 2, 3, 4, 5, 6));
    vector3df out;
    // Without a camera the pick still gives a point. (3, 3, 3) lies on the line through the origin
    // along (1, 1, 1): reaching height 3 takes x and z to 3 as well.
    SceneUtils::PickOnHorizontalPlaneFromScreen(out, tessel::core::vector2di(10, 10), 3.0f);
    EXPECT_NEAR(out.X, 3.0f, 1e-5);
    EXPECT_NEAR(out.Y, 3.0f, 1e-5);
    EXPECT_NEAR(out.Z, 3.0f, 1e-5);
}

}  // namespace
