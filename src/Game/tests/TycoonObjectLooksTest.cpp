// The town object's grid, turns and looks on the null driver: half-tile
// snapping, the footprint tests, the footprint from the model's corner
// nodes, the lightmap channel through four turns, the outline band's
// geometry and when its render objects are made, the darkness and the
// snapshot of the materials' techniques. The models are made here with the
// engine's scene API, their materials from a renderer that declares the
// parameters the looks set.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Game/Town/TycoonMapManager.h"
#include "Game/Town/TycoonObject.h"
#include "ModelSceneFixture.h"
#include "TownDataFixture.h"
#include "tessel/core/vector4d.h"
#include "tessel/scene/CEmptySceneNode.h"
#include "tessel/scene/CMesh.h"
#include "tessel/scene/CMeshBuffer.h"
#include "tessel/scene/CMeshSceneNode.h"
#include "tessel/scene/SceneGraphLock.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CMaterialRendererManager.h"
#include "tessel/video/EVertexAttribute.h"
#include "tessel/video/E_SHADER_PARAMETER_SEMANTIC.h"
#include "tessel/video/E_SHADER_PARAMETER_TYPE.h"
#include "tessel/video/IShaderProgram.h"
#include "tessel/video/SIndexStream.h"
#include "tessel/video/SRenderState.h"
#include "tessel/video/SShaderParameterDef.h"

namespace tycoonobjectlookstest {

using tessel::core::vector3df;
using tessel::scene::ISceneNode;
using tessel::video::CMaterial;
using NodePtr = boost::intrusive_ptr<ISceneNode>;
using MaterialPtr = boost::intrusive_ptr<CMaterial>;

// A program without device objects whose fragment stage declares the two
// parameters of the town's building materials.
class LooksProgram : public tessel::video::IShaderProgram {
public:
    LooksProgram() : IShaderProgram(IShaderProgram::UNREGISTERED_ID, "looks_test_program", nullptr)
    {
        using namespace tessel::video;
        m_parameters = {SShaderParameterDef("Lightmap_Direction", ESPS_NONE, ESPT_FLOAT4, 1, 0, 255, 65535, 0),
                        SShaderParameterDef("darknessParameter", ESPS_NONE, ESPT_FLOAT, 1, 0, 255, 65535, 0)};
        // setStage receives a bare pointer and a count, so the vector is filled first and not
        // changed afterwards; growing it could move the definitions.
        setStage(1, m_parameters.data(), 0, static_cast<tessel::u16>(m_parameters.size()));
        setVertexAttributeMask(1);
        updateFlags();
    }
    // There is nothing to release, since the program holds no device objects.
    void unload() override {}

private:
    // It is a member rather than a local of the constructor so that the definitions passed to
    // setStage last as long as the program.
    std::vector<tessel::video::SShaderParameterDef> m_parameters;
};

// A renderer of two base techniques; with `parameters` it has
// "Lightmap_Direction" and "darknessParameter", otherwise none.
boost::intrusive_ptr<tessel::video::CMaterialRenderer> MakeRenderer(tessel::video::IVideoDriver* driver,
                                                                    const char* name, bool parameters)
{
    using namespace tessel::video;
    CMaterialRendererManager& manager = *driver->getMaterialRendererManager();
    CMaterialRendererManager::SCreationContext context;
    // A result that is not null is the renderer already known by this name. It is returned as it
    // stands and `parameters` has no effect then, so a name must go with one value of
    // `parameters`, as the two calls in SetUp do.
    if (boost::intrusive_ptr<CMaterialRenderer> existing =
            manager.beginMaterialRenderer(driver, name, nullptr, true, context)) {
        return existing;
    }
    const boost::intrusive_ptr<IShaderProgram> program = new LooksProgram();
    // Without parameters both pointers stay null; they are used further down under the same
    // condition.
    CMaterialRendererManager::SParameter* lightmap =
        parameters ? context.addParameter("Lightmap_Direction", ESPS_NONE, ESPT_FLOAT4, 1) : nullptr;
    CMaterialRendererManager::SParameter* darkness =
        parameters ? context.addParameter("darknessParameter", ESPS_NONE, ESPT_FLOAT, 1) : nullptr;
    // The tests address these two techniques by number, 0 and 1, when they call setBaseTechnique.
    // The plain renderer has both as well, so one number can be set on materials of either
    // renderer.
    for (const char* technique : {"Buildings", "Buildings_NO_LIGHTMAP_OR_SPEC"}) {
        context.beginTechnique(technique, true);
        SRenderState state;
        state.setDefaults();
        context.beginPass(program.get(), state);
        const CMaterialRendererManager::STechniqueDefinition* definition = context.endTechnique(false, 0);
        if (parameters) {
            // The binding needs the definition that endTechnique returns, so it comes after it. It
            // is repeated for both techniques so that the parameters reach the pass whichever one
            // a material uses.
            context.bindParameter(lightmap, ESPS_NONE, definition, 0, "Lightmap_Direction", 1);
            context.bindParameter(darkness, ESPS_NONE, definition, 0, "darknessParameter", 1);
        }
    }
    return manager.endMaterialRenderer(context);
}

// A mesh node named `name` with one empty mesh buffer per material.
NodePtr MeshNode(const char* name, const std::vector<MaterialPtr>& materials)
{
    const boost::intrusive_ptr<tessel::scene::CMesh> mesh = new tessel::scene::CMesh();
    // One buffer per material makes a material's index in the node equal to its place in the list,
    // which the checks on indices 0 to 4 rely on.
    for (const MaterialPtr& material : materials) {
        // The buffers carry no vertices or indices, because these tests read materials and nodes
        // and do not look at a drawn picture.
        const boost::intrusive_ptr<tessel::scene::CMeshBuffer> buffer =
            new tessel::scene::CMeshBuffer(1u << tessel::video::EVA_POSITION, tessel::video::SIndexStream(), 0);
        mesh->addMeshBuffer(buffer, material, nullptr);
    }
    NodePtr node = new tessel::scene::CMeshSceneNode(mesh.get(), -1);
    node->setName(name);
    return node;
}

// Nodes without a mesh serve as the root, as the corners that give the footprint and as the
// outline marker. For the corners the position is what counts.
NodePtr EmptyNode(const char* name, const vector3df& position = vector3df())
{
    NodePtr node = new tessel::scene::CEmptySceneNode();
    node->setName(name);
    node->setPosition(position);
    return node;
}

// A placed object of the test's own model, with the protected steps at
// hand.
class LooksObject : public TycoonObject {
public:
    // The model comes first because ComputeBounds looks for the corner nodes in it, and the
    // placement comes last, when the footprint is known. With a null model the object keeps
    // records alone, and the tests then set the footprint by hand.
    LooksObject(const vector3df& position, const NodePtr& model) : TycoonObject("BDG_LOOKS", position, 0)
    {
        SetSceneNode(model);
        ComputeBounds();
        ResetPlacement();
    }
    using TycoonObject::ComputeBounds;
    using TycoonObject::SetFootprint;
    using TycoonObject::SetNodeOffset;
};

// The fixture keeps its own references to the materials it puts into a model, so a test can read
// parameters and techniques from them directly and compare these with what the object reports.
class TycoonObjectLooksTest : public modelscenefixture::ModelSceneTest {
protected:
    void SetUp() override
    {
        ModelSceneTest::SetUp();
        LoadList(DataManager::kElementTemplates, "element_templates", "name,type\nBDG_LOOKS,2\n");
        // The two renderers let a model mix materials that have the looks' parameters with one
        // that lacks them; the walk over the model has to cope with both.
        m_looks = MakeRenderer(m_driver.get(), "looks_test_buildings", true);
        m_plain = MakeRenderer(m_driver.get(), "looks_test_plain", false);
        ASSERT_TRUE(m_looks);
        ASSERT_TRUE(m_plain);
        // If the parameters were not declared, the later checks on their values would fail for a
        // reason that has nothing to do with the town object, so the test stops here.
        ASSERT_NE(m_looks->getParameterID("Lightmap_Direction"), tessel::video::CMaterialRenderer::INVALID_ID);
        ASSERT_NE(m_looks->getParameterID("darknessParameter"), tessel::video::CMaterialRenderer::INVALID_ID);
        ASSERT_EQ(m_looks->getBaseTechniqueCount(), 2);
    }

    // Each call appends to m_materials, so the order of the calls in Model fixes the indices the
    // tests use.
    MaterialPtr Material(bool looks, uint8_t technique)
    {
        MaterialPtr material = CMaterial::allocate(looks ? m_looks.get() : m_plain.get());
        material->setBaseTechnique(technique);
        m_materials.push_back(material);
        return material;
    }

    // The test building: corner nodes `span` tiles apart in x and z (none
    // when 0); "body" with six materials, of which the looks reach the first
    // five, and "inner" under it; the four lightmap nodes; the marker
    // "outline". Materials are remembered in visiting order (the sixth of
    // "body" last).
    NodePtr Model(float spanX, float spanZ)
    {
        NodePtr root = EmptyNode("looks_root");
        if (spanX > 0.0f) {
            // The corners lie evenly around the origin, so the model's centre is the object's grid
            // position. Their heights 0 and 1 give the footprint its y of 1.
            root->addChild(EmptyNode("dim_min", vector3df(-spanX * 0.5f, 0.0f, -spanZ * 0.5f)).get());
            root->addChild(EmptyNode("dim_max", vector3df(spanX * 0.5f, 1.0f, spanZ * 0.5f)).get());
        }
        // The calls in a braced list run from left to right, so the five land in m_materials in
        // index order with techniques 1, 0, 0, 1, 0. The second one comes from the renderer
        // without parameters.
        const std::vector<MaterialPtr> body = {Material(true, 1), Material(false, 0), Material(true, 0),
                                               Material(true, 1), Material(true, 0)};
        // It is allocated directly and not through Material, which keeps it out of m_materials.
        // Checks over that list therefore expect changes, while this material is examined on its
        // own for having none.
        MaterialPtr sixth = CMaterial::allocate(m_looks.get());
        std::vector<MaterialPtr> all = body;
        all.push_back(sixth);
        NodePtr bodyNode = MeshNode("body", all);
        // The child gets its material after the five of "body" and so has index 5 in m_materials.
        bodyNode->addChild(MeshNode("inner", {Material(true, 1)}).get());
        root->addChild(bodyNode.get());
        for (const char* name : {"lightmap_r", "lightmap_g", "lightmap_b", "lightmap_a"}) {
            // These four take the indices 6 to 9.
            root->addChild(MeshNode(name, {Material(true, 0)}).get());
        }
        root->addChild(EmptyNode("outline").get());
        m_sixth = sixth;
        return root;
    }

    // The default span of 1.9 gives a footprint of 2 x 2. A further call in the same test adds its
    // materials behind the earlier ones, so a test that uses indices should make one object.
    std::unique_ptr<LooksObject> Make(const vector3df& position, float spanX = 1.9f, float spanZ = 1.9f)
    {
        return std::make_unique<LooksObject>(position, Model(spanX, spanZ));
    }

    static tessel::core::vector4df LightmapOf(CMaterial* material)
    {
        // The value starts at -1 so that a parameter that could not be read is not taken for a
        // mask or for zeros.
        tessel::core::vector4df value(-1, -1, -1, -1);
        material->getParameter(material->getParameterID("Lightmap_Direction"), 0, value);
        return value;
    }
    static float DarknessOf(CMaterial* material)
    {
        // No stored darkness is negative, so -1 shows that nothing was read.
        float value = -1.0f;
        material->getParameter(material->getParameterID("darknessParameter"), 0, value);
        return value;
    }
    // The materials of the looks renderer the object's walk reaches.
    std::vector<CMaterial*> LooksMaterials() const
    {
        std::vector<CMaterial*> found;
        for (const MaterialPtr& material : m_materials) {
            // The material of the plain renderer drops out here, so from the second one on the
            // indices are one lower than in m_materials.
            if (material->getMaterialRenderer() == m_looks.get()) {
                found.push_back(material.get());
            }
        }
        return found;
    }
    // Unlike LooksMaterials this includes the plain material, which gives ten entries that line up
    // with the object's saved techniques.
    std::vector<uint8_t> Techniques() const
    {
        std::vector<uint8_t> techniques;
        for (const MaterialPtr& material : m_materials) {
            techniques.push_back(material->getBaseTechnique());
        }
        return techniques;
    }

    boost::intrusive_ptr<tessel::video::CMaterialRenderer> m_looks;
    boost::intrusive_ptr<tessel::video::CMaterialRenderer> m_plain;
    // The references keep the materials alive even when the object and its model are gone.
    std::vector<MaterialPtr> m_materials;
    MaterialPtr m_sixth;
};

// ---- Grid ----

TEST_F(TycoonObjectLooksTest, SnappingTruncatesTowardZeroToHalfTiles)
{
    // Twice the value is cut to a whole number and halved: 2.74 gives 5.48, then 5, then 2.5. For
    // -0.74 it is -1.48, then -1, then -0.5; rounding down would give -1 instead.
    const struct {
        float in, out;
    } cases[] = {{0.0f, 0.0f},  {0.49f, 0.0f},  {0.5f, 0.5f},    {0.99f, 0.5f},  {1.0f, 1.0f},
                 {2.74f, 2.5f}, {-0.49f, 0.0f}, {-0.74f, -0.5f}, {-1.2f, -1.0f}, {-2.5f, -2.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        // The y coordinate gets the opposite sign, so each row tests both directions and shows
        // that y is snapped like the others.
        EXPECT_EQ(TycoonObject::SnapToHalfTile(vector3df(c.in, -c.in, c.in)), vector3df(c.out, -c.out, c.out));
        // The conversion snaps first and then scales by 300 units a tile: 2.74 ends at 750 and not
        // at 822.
        EXPECT_EQ(TycoonObject::GridToWorld(vector3df(c.in, 0.0f, c.in)), vector3df(c.out * 300, 0, c.out * 300));
    }
    // World positions on a tile or half tile come back to it exactly, not
    // half a tile short.
    for (int halves = -20; halves <= 20; ++halves) {
        const vector3df grid(halves * 0.5f, 0.0f, -halves * 0.5f);
        // Dividing by 300 can land a hair below a half tile, and truncating would then lose that
        // half. The way back has to allow for such rounding.
        EXPECT_EQ(TycoonObject::WorldToGrid(TycoonObject::GridToWorld(grid)), grid) << halves;
    }
    // The allowance is small: 449 / 300 is about 1.497 and still falls to 1, and -151 / 300 is
    // about -0.503 and goes to -0.5.
    EXPECT_EQ(TycoonObject::WorldToGrid(vector3df(449.0f, 0.0f, -151.0f)), vector3df(1.0f, 0.0f, -0.5f));
}

TEST_F(TycoonObjectLooksTest, FootprintTestsBetweenTwoObjects)
{
    // a: 2 x 2 at the origin; b at (dx, dz) with its own footprint.
    const struct {
        // On each axis the distance of the centres is compared with half the sum of the
        // footprints, here (2 + 2) / 2 = 2. Less than that on both axes is an overlap, contact on
        // one an edge, contact on both a corner. There is some slack: 1.95 still counts as
        // contact, 1.85 no longer does. For widths 2 and 1 the sum gives 1.5, so a distance of 2
        // leaves a gap.
        float dx, dz;
        int32_t bx, bz;
        bool overlaps, edge, corner;
    } cases[] = {
        {2.0f, 0.0f, 2, 2, false, true, false},     // side by side
        {1.95f, 0.0f, 2, 2, false, true, false},    // still only an edge
        {1.85f, 0.0f, 2, 2, true, false, false},    // overlapping
        {0.0f, -2.0f, 2, 2, false, true, false},    // edge along z
        {2.0f, 2.0f, 2, 2, false, false, true},     // corner contact
        {-1.95f, 2.05f, 2, 2, false, false, true},  // corner within the slack
        {2.5f, 0.0f, 2, 2, false, false, false},    // apart
        {2.0f, 0.0f, 1, 3, false, false, false},    // 1.5 apart is a gap for 2 + 1
        {1.5f, 0.5f, 1, 3, false, true, false},     // a 1 x 3 beside it
        {0.0f, 0.0f, 1, 1, true, false, false},     // inside
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dz << " footprint " << c.bx << " x " << c.bz);
        LooksObject a(vector3df(), nullptr);
        LooksObject b(vector3df(c.dx, 0.0f, c.dz), nullptr);
        // Without a model there are no corner nodes to measure, so the footprints are set after
        // construction.
        a.SetFootprint({2, 1, 2});
        b.SetFootprint({c.bx, 1, c.bz});
        EXPECT_EQ(a.Overlaps(b), c.overlaps);
        EXPECT_EQ(a.SharesEdgeWith(b), c.edge);
        EXPECT_EQ(a.TouchesCornerOf(b), c.corner);
        // The roles are swapped because the footprints differ in some rows; a test that looked at
        // the caller's size alone would give another answer here.
        EXPECT_EQ(b.Overlaps(a), c.overlaps) << "symmetric";
        EXPECT_EQ(b.SharesEdgeWith(a), c.edge) << "symmetric";
        EXPECT_EQ(b.TouchesCornerOf(a), c.corner) << "symmetric";
    }
}

// ---- Footprint and placement ----

TEST_F(TycoonObjectLooksTest, TheFootprintComesFromTheCornerNodesOrIsOneCell)
{
    TownTraceCatcher trace;
    const struct {
        // A span gets a little slack and is then cut to whole tiles: 2.9 becomes 3 and 1.9 becomes
        // 2, while 0.75 stays below 1 and gives 0.
        float spanX, spanZ;
        TycoonObject::Footprint footprint;
        bool warned;
    } cases[] = {
        {2.9f, 1.9f, {3, 1, 2}, false},
        {1.0f, 4.0f, {1, 1, 4}, false},
        {0.75f, 0.75f, {0, 1, 0}, false},  // under a tile even with the slack
        {0.0f, 0.0f, {1, 1, 1}, true},     // no corner nodes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spanX);
        // A warning from the row before would otherwise be found again.
        trace.lines.clear();
        const std::unique_ptr<LooksObject> object = Make(vector3df(), c.spanX, c.spanZ);
        EXPECT_EQ(object->GetFootprint().x, c.footprint.x);
        EXPECT_EQ(object->GetFootprint().y, c.footprint.y);
        EXPECT_EQ(object->GetFootprint().z, c.footprint.z);
        // The comparison with the expected flag also makes sure that a model with both corners
        // raises no warning.
        EXPECT_EQ(trace.Saw("TycoonObject::ComputeBounds: the model of BDG_LOOKS has no \"dim_min\" or \"dim_max\"; "
                            "it covers 1 x 1 x 1"),
                  c.warned);
    }
}

TEST_F(TycoonObjectLooksTest, PlacementPutsTheNodeUnderTheMapRootRaisedByItsOffset)
{
    const std::unique_ptr<LooksObject> object = Make(vector3df(2.0f, 0.0f, 3.5f));
    ISceneNode* node = object->GetSceneNode();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getParent(), TycoonMapManager::GetInstance()->GetMapRootNode());
    // A tile is 300 units wide, so 2 becomes 600 and 3.5 becomes 1050.
    EXPECT_EQ(node->getPosition(), vector3df(600.0f, 0.0f, 1050.0f));
    // The models are built in tiles, and this scale brings them to world units.
    EXPECT_EQ(node->getScale(), vector3df(300.0f, 300.0f, 300.0f));
    EXPECT_EQ(object->GetRotation(), 0);
    // The offset is in world units and is added after the scaling: the node rises by 4, not by 4
    // tiles. It is checked after the next SetPosition and has to last through the one after that
    // too.
    object->SetNodeOffset(vector3df(0.0f, 4.0f, 0.0f));
    object->SetPosition(vector3df(1.5f, 0.0f, -2.0f));
    EXPECT_EQ(node->getPosition(), vector3df(450.0f, 4.0f, -600.0f));
    // An unsnapped position stands on the half tile below it.
    object->SetPosition(vector3df(1.7f, 0.0f, 0.3f));
    // 1.7 snaps to 1.5 and so to 450, and 0.3 snaps to 0. The height from the offset stays.
    EXPECT_EQ(node->getPosition(), vector3df(450.0f, 4.0f, 0.0f));
    EXPECT_EQ(object->GetPosition(), vector3df(1.7f, 0.0f, 0.3f)) << "the grid position is kept as given";
}

// ---- Turns and the lightmap channel ----

TEST_F(TycoonObjectLooksTest, FourTurnsRestoreRotationFootprintAndLightmapChannel)
{
    // The footprint of 3 x 2 has unequal sides, so the swap of x and z at each quarter turn can be
    // seen.
    const std::unique_ptr<LooksObject> object = Make(vector3df(1.0f, 0.0f, 1.0f), 2.9f, 1.9f);
    ISceneNode* node = object->GetSceneNode();
    ASSERT_NE(node, nullptr);
    const char* const lightmaps[4] = {"lightmap_r", "lightmap_g", "lightmap_b", "lightmap_a"};
    const vector3df ahead(0.0f, 0.0f, 1.0f);
    const struct {
        int32_t rotation;
        int32_t x, z;
        // The channel runs against the rotation: 0, 3, 2, 1 for the rotations 0, 1, 2, 3. The mask
        // has its 1 at the same index as the lightmap node that is shown.
        float mask[4];
        int shown;  // index into lightmaps
        vector3df heading;
    } steps[] = {
        {0, 3, 2, {1, 0, 0, 0}, 0, {0, 0, 1}},   // as placed: red
        {1, 2, 3, {0, 0, 0, 1}, 3, {-1, 0, 0}},  // alpha
        {2, 3, 2, {0, 0, 1, 0}, 2, {0, 0, -1}},  // blue
        {3, 2, 3, {0, 1, 0, 0}, 1, {1, 0, 0}},   // green
        {0, 3, 2, {1, 0, 0, 0}, 0, {0, 0, 1}},   // red again, a full circle
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        const auto& step = steps[i];
        SCOPED_TRACE(testing::Message() << "after " << i << " turns");
        // The first row checks the object as placed, so five rows make four turns.
        if (i > 0) {
            object->Rotate();
        }
        EXPECT_EQ(object->GetRotation(), step.rotation);
        EXPECT_EQ(object->GetFootprint().x, step.x);
        EXPECT_EQ(object->GetFootprint().z, step.z);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(object->GetLightmapMask()[k], step.mask[k]) << k;
            const NodePtr lightmap = node->getSceneNodeFromName(lightmaps[k]);
            ASSERT_NE(lightmap, nullptr);
            // One of the four nodes may be visible; the other three must have been hidden by the
            // same turn.
            EXPECT_EQ(lightmap->isVisible(), k == step.shown) << lightmaps[k];
            EXPECT_EQ(lightmap->getRenderingLayer(), 5) << lightmaps[k];
        }
        const tessel::core::vector4df want(step.mask[0], step.mask[1], step.mask[2], step.mask[3]);
        // This includes the materials under the hidden lightmap nodes, so the mask has to be
        // written regardless of visibility.
        for (CMaterial* material : LooksMaterials()) {
            EXPECT_EQ(LightmapOf(material), want);
        }
        // The turned vector comes from computed angles and is compared with a tolerance, while the
        // masks and footprints are exact.
        EXPECT_TRUE(node->getRotation().rotateVect(ahead).equals(step.heading, 1e-5f));
        EXPECT_TRUE(node->getRotation().equals(object->GetWorldRotation()));
        EXPECT_EQ(object->GetPosition(), vector3df(1.0f, 0.0f, 1.0f)) << "it turns in place";
    }
    EXPECT_EQ(LightmapOf(m_sixth.get()), tessel::core::vector4df(0, 0, 0, 0)) << "only material indices 0 to 4";
    // After the full circle the object stands at 0, so this goes to the half turn in one call and
    // must arrive at the same blue channel as two single turns.
    object->RotateTo(2);
    EXPECT_EQ(object->GetRotation(), 2);
    EXPECT_EQ(object->GetLightmapMask()[2], 1.0f);
}

TEST_F(TycoonObjectLooksTest, AnObjectWithoutAModelTurnsItsRecordsAlone)
{
    LooksObject object(vector3df(1.0f, 0.0f, 2.0f), nullptr);
    // The sides are unequal again, so that the turn shows in the footprint.
    object.SetFootprint({3, 1, 2});
    object.Rotate();
    EXPECT_EQ(object.GetRotation(), 1);
    EXPECT_EQ(object.GetFootprint().x, 2);
    EXPECT_EQ(object.GetFootprint().z, 3);
    EXPECT_EQ(object.GetLightmapMask()[3], 1.0f);
    // The world rotation comes from the object's own record, since there is no node it could be
    // read from.
    EXPECT_TRUE(object.GetWorldRotation().rotateVect(vector3df(0, 0, 1)).equals(vector3df(-1, 0, 0), 1e-5f));
    object.SetOutline(true);
    // The flag records that the band was asked for; whether one exists is told by GetOutlineNode.
    EXPECT_TRUE(object.IsOutlineShown());
    EXPECT_EQ(object.GetOutlineNode(), nullptr) << "no model, no band";
    EXPECT_FALSE(object.IsVisible());
    object.SetDarkness(0.5f);
    // Without materials to darken, the request is not recorded either.
    EXPECT_FALSE(object.IsDarknessSet());
}

// ---- Outline band ----

TEST_F(TycoonObjectLooksTest, TheOutlineBandCirclesTheFootprint)
{
    // 2 x 2 at (2, 0, 3): the footprint runs from (300, 600) to (900, 1200).
    const std::unique_ptr<LooksObject> object = Make(vector3df(2.0f, 0.0f, 3.0f));
    // This is a reference to the object's own vector, so the checks after the turn and the move
    // read the rewritten corners without fetching them again.
    const std::vector<TycoonObject::OutlineVertex>& vertices = object->GetOutlineVertices();
    const tessel::video::SColor inner(255, 39, 168, 255);
    const tessel::video::SColor outer(0, 255, 255, 255);
    const struct {
        // An inner corner lies on the footprint and its outer partner 125 units further out on
        // both axes: 300 - 125 = 175 and 900 + 125 = 1025. The band lies 2 units above the ground.
        vector3df position;
        float u, v;
        bool inner;
    } want[] = {
        {{300, 2, 600}, 0, 0, true},  {{175, 2, 475}, 0, 1, false},  {{175, 2, 1325}, 1, 1, false},
        {{300, 2, 1200}, 1, 0, true}, {{900, 2, 1200}, 1, 1, true},  {{1025, 2, 1325}, 1, 1, false},
        {{900, 2, 600}, 1, 0, true},  {{1025, 2, 475}, 1, 0, false},
    };
    ASSERT_EQ(vertices.size(), std::size(want));
    // 12 bytes of position, 8 of texture coordinates and 4 of colour, without padding in between.
    static_assert(sizeof(TycoonObject::OutlineVertex) == 24);
    for (size_t i = 0; i < vertices.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(vertices[i].position, want[i].position);
        EXPECT_EQ(vertices[i].uv, tessel::core::vector2df(want[i].u, want[i].v));
        EXPECT_EQ(vertices[i].colour, want[i].inner ? inner : outer);
    }
    // The indices alternate between inner and outer corners around the footprint. Vertices 3 and 2
    // are swapped because the outer corner comes first in that pair, and the final 0 and 1 close
    // the ring.
    EXPECT_EQ(object->GetOutlineIndices(), (std::vector<uint16_t>{0, 1, 3, 2, 4, 5, 6, 7, 0, 1}));
    // A turn of a 3 x 2 object and a move rewrite the corners.
    object->SetFootprint({3, 1, 2});
    // The turn makes it 2 x 3 around (600, 900), so x runs from 300 to 900 and z from 450 to 1350.
    object->Rotate();
    EXPECT_EQ(vertices[0].position, vector3df(300, 2, 450));
    EXPECT_EQ(vertices[4].position, vector3df(900, 2, 1350));
    object->SetPosition(vector3df(0.0f, 0.0f, 0.0f));
    // Around the origin the same footprint begins at -300 and -450.
    EXPECT_EQ(vertices[0].position, vector3df(-300, 2, -450));
}

TEST_F(TycoonObjectLooksTest, TheBandsMeshIsBuiltOnlyAfterItsGeometryChanged)
{
    ISceneNode* mapRoot = TycoonMapManager::GetInstance()->GetMapRootNode();
    ASSERT_NE(mapRoot, nullptr);
    std::unique_ptr<LooksObject> object = Make(vector3df(1.0f, 0.0f, 1.0f));
    EXPECT_EQ(object->GetOutlineMeshBuildCount(), 0) << "nothing is built until the band shows";
    EXPECT_EQ(object->GetOutlineNode(), nullptr);
    const struct {
        const char* step;
        std::function<void()> act;
        bool shown;
        // Both are running totals and not what exists at the moment, so hiding the band does not
        // lower them.
        int32_t meshes, nodes;
    } steps[] = {
        {"show", [&] { object->SetOutline(true); }, true, 1, 1},
        {"show again", [&] { object->SetOutline(true); }, true, 1, 1},
        {"hide", [&] { object->SetOutline(false); }, false, 1, 1},
        {"show unchanged", [&] { object->SetHighlighted(true); }, true, 1, 2},
        {"turn while shown", [&] { object->Rotate(); }, true, 2, 3},
        {"move while shown", [&] { object->SetPosition(vector3df(2.0f, 0.0f, 1.0f)); }, true, 3, 4},
        {"hide", [&] { object->setOutline(false); }, false, 3, 4},
        {"move while hidden", [&] { object->SetPosition(vector3df(3.0f, 0.0f, 1.0f)); }, false, 3, 4},
        {"show after the move", [&] { object->SetOutline(true); }, true, 4, 5},
    };
    // The steps build on each other. Showing an unchanged band again makes a new node around the
    // old mesh, while a turn or a move makes a new mesh and node if the band is shown. A move
    // while it is hidden costs nothing until the next show, which then makes both.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        step.act();
        EXPECT_EQ(object->IsOutlineShown(), step.shown);
        EXPECT_EQ(object->GetOutlineMeshBuildCount(), step.meshes);
        EXPECT_EQ(object->GetOutlineNodeCount(), step.nodes);
        ISceneNode* band = object->GetOutlineNode();
        ASSERT_EQ(band != nullptr, step.shown);
        if (band != nullptr) {
            EXPECT_EQ(band->getParent(), mapRoot);
            EXPECT_EQ(band->getRenderingLayer(), 9);
            // The vertices already contain the object's place on the map, so the node itself stays
            // at the origin. Moving it as well would shift the band twice.
            EXPECT_EQ(band->getPosition(), vector3df(0, 0, 0));
        }
        size_t bands = 0;
        // The children are walked under the read lock, which ends with this pass of the loop,
        // before the next step changes the graph.
        const tessel::scene::SSceneGraphReadLock lock;
        for (ISceneNode& child : mapRoot->getChildren()) {
            // Apart from the object's own model, whatever hangs under the map root here counts as
            // a band, so one that was replaced but not removed would raise the number.
            bands += &child != object->GetSceneNode() ? 1 : 0;
        }
        EXPECT_EQ(bands, step.shown ? 1u : 0u) << "no band is left behind";
    }
    // The selection shows and hides the band with it.
    EXPECT_TRUE(object->IsHighlighted()) << "selected in the fourth step";
    // Deselecting also hides the band that the last step had shown through SetOutline.
    object->SetHighlighted(false);
    EXPECT_FALSE(object->IsHighlighted());
    EXPECT_FALSE(object->IsOutlineShown());
    object->SetOutline(true);
    EXPECT_FALSE(object->IsHighlighted()) << "the band alone does not select";
    object->SetHighlighted(true);
    EXPECT_TRUE(object->IsHighlighted());
    EXPECT_TRUE(object->IsOutlineShown());
    // Going, the object takes its shown band off the map.
    const NodePtr band = object->GetOutlineNode();
    ASSERT_NE(band, nullptr);
    // `band` holds a reference of its own, so the node can still be asked for its parent after the
    // object is gone.
    object.reset();
    EXPECT_EQ(band->getParent(), nullptr);
}

TEST_F(TycoonObjectLooksTest, VisibilityAndTheOutlineMarkerFollowTheModel)
{
    const std::unique_ptr<LooksObject> object = Make(vector3df());
    ISceneNode* node = object->GetSceneNode();
    const NodePtr marker = node->getSceneNodeFromName("outline");
    ASSERT_NE(marker, nullptr);
    EXPECT_TRUE(object->IsVisible());
    object->SetVisible(false);
    EXPECT_FALSE(node->isVisible());
    // Both queries answer from the same state, and the call below undoes what SetVisible did.
    EXPECT_FALSE(object->IsConstructionVisible());
    object->setConstructionVisible(true);
    EXPECT_TRUE(object->IsVisible());
    object->ShowOutlineMarker(false);
    // This is the node named "outline" inside the model, not the band under the map root, and it
    // is switched apart from the object's own visibility.
    EXPECT_FALSE(marker->isVisible());
    object->ShowOutlineMarker(true);
    EXPECT_TRUE(marker->isVisible());
}

// ---- Darkness and the technique snapshot ----

TEST_F(TycoonObjectLooksTest, DarknessReachesEveryMaterialThatHasIt)
{
    const std::unique_ptr<LooksObject> object = Make(vector3df());
    const struct {
        // A negative value is stored as 1, the same value that ClearDarkness leaves, while 0 is
        // kept as a valid setting.
        float given, stored;
    } cases[] = {{0.3f, 0.3f}, {-0.5f, 1.0f}, {0.0f, 0.0f}, {-1.0f, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        object->SetDarkness(c.given);
        EXPECT_TRUE(object->IsDarknessSet());
        EXPECT_EQ(object->GetDarkness(), c.stored);
        for (CMaterial* material : LooksMaterials()) {
            EXPECT_EQ(DarknessOf(material), c.stored);
        }
    }
    // The check works because the last row stored 1 in the materials that are reached; had the
    // sixth been reached too, it would now hold 1.
    EXPECT_NE(DarknessOf(m_sixth.get()), 1.0f) << "only material indices 0 to 4";
    object->SetDarkness(0.25f);
    object->ClearDarkness();
    EXPECT_FALSE(object->IsDarknessSet());
    for (CMaterial* material : LooksMaterials()) {
        // Clearing writes 1 back into the materials and does not merely drop the flag.
        EXPECT_EQ(DarknessOf(material), 1.0f);
    }
    // A subtree of its own: only its materials.
    object->SetDarkness(object->GetSceneNode()->getSceneNodeFromName("inner").get(), 0.5f);
    // Without the plain material the list has four entries from "body", at 0 to 3, so the one of
    // "inner" is at 4.
    EXPECT_EQ(DarknessOf(LooksMaterials()[4]), 0.5f) << "inner";
    EXPECT_EQ(DarknessOf(LooksMaterials()[0]), 1.0f) << "body";
}

TEST_F(TycoonObjectLooksTest, TheSnapshotKeepsTheTechniquesFromBeforeAnEffect)
{
    const std::unique_ptr<LooksObject> object = Make(vector3df());
    // Visiting order: body's five reached materials, inner, the four
    // lightmap nodes.
    const std::vector<uint8_t> placed = {1, 0, 0, 1, 0, 1, 0, 0, 0, 0};
    // The loops below use one index for both lists, so their lengths must agree first.
    ASSERT_EQ(m_materials.size(), placed.size());
    // The snapshot was already taken while the object was being placed, without a call from the
    // test.
    EXPECT_EQ(object->GetSavedTechniques(), placed);
    // It plays the part of an effect that changes the techniques behind the object's back.
    const auto switchAll = [this](uint8_t technique) {
        for (const MaterialPtr& material : m_materials) {
            material->setBaseTechnique(technique);
        }
    };
    const struct {
        const char* name;
        std::function<void()> begin;
        // Tells whether SaveMaterialTechniques replaces the snapshot. Darkness and effect mode 1
        // keep the old one, so that techniques changed meanwhile are not saved as the original
        // state; mode 2 and a plain object take a new one.
        bool retaken;
    } cases[] = {
        {"darkness", [&] { object->SetDarkness(0.4f); }, false},
        {"effect mode 1", [&] { object->SetEffectMode(1); }, false},
        {"effect mode 2", [&] { object->SetEffectMode(2); }, true},
        {"no effect", [] {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both factors are moved away from 1 so that their return to 1 after the restore proves
        // something.
        object->SetEffectFactors(0.5f, 2.0f);
        c.begin();
        switchAll(1);
        object->SaveMaterialTechniques();
        // A new snapshot holds nothing but the 1 that switchAll has just set; a kept one still has
        // the mixed values from the placement.
        EXPECT_EQ(object->GetSavedTechniques(), c.retaken ? std::vector<uint8_t>(placed.size(), 1) : placed);
        // Restoring gives every material its saved technique in visiting
        // order and ends the effect and the darkness.
        switchAll(0);
        object->RestoreMaterialTechniques();
        // The techniques were set to 0 in between, so a match with the snapshot, which has a 1 in
        // it in either case, must come from the restore.
        EXPECT_EQ(Techniques(), object->GetSavedTechniques());
        EXPECT_EQ(object->GetEffectMode(), 0);
        EXPECT_EQ(object->GetEffectFactor(0), 1.0f);
        EXPECT_EQ(object->GetEffectFactor(1), 1.0f);
        EXPECT_FALSE(object->IsDarknessSet());
        // Back to the placed state for the next case.
        for (size_t i = 0; i < placed.size(); ++i) {
            m_materials[i]->setBaseTechnique(placed[i]);
        }
        // This save goes through because the restore has ended both the effect and the darkness;
        // otherwise the next case would start from the wrong snapshot.
        object->SaveMaterialTechniques();
        ASSERT_EQ(object->GetSavedTechniques(), placed);
    }
    // The effect's own restore acts only while an effect runs.
    switchAll(1);
    // No effect runs at this point, so the techniques stay at 1 although the snapshot differs.
    object->RestoreMaterialEffect();
    EXPECT_EQ(Techniques(), std::vector<uint8_t>(placed.size(), 1));
    object->SetEffectMode(3);
    object->RestoreMaterialEffect();
    // With mode 3 running, the same call brings back the snapshot saved at the end of the last
    // case.
    EXPECT_EQ(Techniques(), placed);
    EXPECT_EQ(object->GetEffectMode(), 0);
}

}  // namespace tycoonobjectlookstest
