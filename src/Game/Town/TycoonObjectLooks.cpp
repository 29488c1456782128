// The town object's grid arithmetic and its looks: placement and quarter
// turns of its node, the lightmap channel of its rotation, the selection
// outline band, the darkness and the snapshot of its materials' techniques.
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>

#include "Core/GameUtils.h"
#include "Game/Game.h"
#include "Game/Render/StripMesh.h"
#include "Game/States/TycoonModeTypes.h"
#include "Game/Town/TycoonMapManager.h"
#include "Game/Town/TycoonObject.h"
#include "ZKLegacy/Commons.h"
#include "tessel/core/vector4d.h"
#include "tessel/scene/CMesh.h"
#include "tessel/scene/CMeshBuffer.h"
#include "tessel/scene/CMeshSceneNode.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/scene/SceneGraphLock.h"
#include "tessel/video/BufferTypes.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CMaterialRendererManager.h"
#include "tessel/video/CMaterialVertexAttributeMap.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/EVertexAttribute.h"
#include "tessel/video/E_PRIMITIVE_TYPE.h"
#include "tessel/video/IBuffer.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SBufferDesc.h"
#include "tessel/video/SIndexStream.h"
#include "tessel/video/SVertexStream.h"

namespace tycoonobjectlooks {

using tessel::core::vector3df;
using tessel::scene::ISceneNode;
using tessel::video::CMaterial;

// The float nearest to 1/300. A shorter decimal (0.0033333) falls short by
// three parts in a million, enough to put a world point exactly on a tile
// half a tile back after the snap.
constexpr float kWorldToGridFactor = 1.0f / 300.0f;
// Footprint tests: positions this close count as touching.
constexpr float kContactSlack = 0.1f;
// A corner node pair 2.9 tiles apart still spans 3 tiles.
constexpr float kBoundsSlack = 0.2f;
// Materials a node may carry that the looks reach: indices 0 to 4.
constexpr tessel::u32 kMaterialsPerNode = 5;

// The band: its width outside the footprint, its lift over the ground (so
// that it does not fight with the ground's depth), and the node layer it is
// drawn in (after the town's models).
constexpr float kOutlineWidth = 125.0f;
constexpr float kOutlineLift = 2.0f;
constexpr int kOutlineLayer = 9;
// The layer of the model's lightmap nodes.
constexpr int kLightmapLayer = 5;
// The engine's default effect "Unlit Non Textured Blend": vertex colours,
// blended by their alpha, so the band fades out at its outer edge.
constexpr tessel::u32 kOutlineEffect = 1;

const tessel::video::SColor kOutlineInner(255, 39, 168, 255);
const tessel::video::SColor kOutlineOuter(0, 255, 255, 255);

// The band's corners around the footprint's corner c, in units of the
// footprint's extent (fx, fz times 300) and of the band's width w.
struct OutlineCorner {
    float extentX, widthX, extentZ, widthZ;
    float u, v;
    bool inner;
};
constexpr OutlineCorner kOutlineCorners[8] = {
    {0, 0, 0, 0, 0, 0, true}, {0, -1, 0, -1, 0, 1, false}, {0, -1, 1, 1, 1, 1, false}, {0, 0, 1, 0, 1, 0, true},
    {1, 0, 1, 0, 1, 1, true}, {1, 1, 1, 1, 1, 1, false},   {1, 0, 0, 0, 1, 0, true},   {1, 1, 0, -1, 1, 0, false},
};
// One strip round the four sides, back to where it began.
constexpr uint16_t kOutlineIndices[10] = {0, 1, 3, 2, 4, 5, 6, 7, 0, 1};

// The band is drawn as a strip mesh: its vertices must be laid out as the
// strips' are.
static_assert(sizeof(TycoonObject::OutlineVertex) == sizeof(GuideVertex));
static_assert(offsetof(TycoonObject::OutlineVertex, position) == offsetof(GuideVertex, Pos));
static_assert(offsetof(TycoonObject::OutlineVertex, uv) == offsetof(GuideVertex, TCoords));
static_assert(offsetof(TycoonObject::OutlineVertex, colour) == offsetof(GuideVertex, Color));

// The lightmap node that shows for each channel of the mask (r, g, b, a).
constexpr const char* kLightmapNodes[4] = {"lightmap_r", "lightmap_g", "lightmap_b", "lightmap_a"};

// Calls `visit` with every material of the subtree of `root`: the nodes in
// pre-order, on each node the materials from index 0 up to the first one it
// lacks (at most kMaterialsPerNode). The snapshot of the techniques relies
// on this order being the same on every walk.
template <class Visit>
void ForEachMaterial(ISceneNode* root, Visit visit)
{
    if (root == nullptr) {
        return;
    }
    const tessel::scene::SSceneGraphReadLock lock;
    for (ISceneNode* node = root; node != nullptr; node = ISceneNode::nextInPreOrder(node, true, root)) {
        const tessel::u32 count = node->getMaterialCount();
        for (tessel::u32 i = 0; i < kMaterialsPerNode && i < count; ++i) {
            CMaterial* material = node->getMaterial(i);
            if (material == nullptr) {
                break;
            }
            visit(*material);
        }
    }
}

// A quarter turn about -y, the way every rotation step turns a model.
tessel::core::quaternion QuarterTurn()
{
    tessel::core::quaternion turn;
    turn.fromAngleAxis(-1.5707964f, vector3df(0.0f, 1.0f, 0.0f));
    return turn;
}

// What a quarter turn does besides turning the node: the world rotation
// record (which track files set for pieces without a model) turns with it,
// and the lightmap channel moves on: (a, b, c, d) becomes (b, c, d, a).
void TurnRecords(tessel::core::quaternion& worldRotation, float (&mask)[4])
{
    worldRotation = worldRotation * QuarterTurn();
    const float first = mask[0];
    mask[0] = mask[1];
    mask[1] = mask[2];
    mask[2] = mask[3];
    mask[3] = first;
}

// The scene manager of the game, which the map root belongs to.
tessel::scene::CSceneManager* GameSceneManager()
{
    Game* game = Game::GetInstance();
    return game != nullptr ? game->GetSceneManager() : nullptr;
}

}  // namespace tycoonobjectlooks

// ---- Grid ----

tessel::core::vector3df TycoonObject::SnapToHalfTile(const tessel::core::vector3df& v)
{
    const auto snap = [](float c) { return static_cast<float>(std::trunc(c * 2.0f)) * 0.5f; };
    return {snap(v.X), snap(v.Y), snap(v.Z)};
}

tessel::core::vector3df TycoonObject::GridToWorld(const tessel::core::vector3df& grid)
{
    return SnapToHalfTile(grid) * kCellUnits;
}

tessel::core::vector3df TycoonObject::WorldToGrid(const tessel::core::vector3df& world)
{
    return SnapToHalfTile(world * tycoonobjectlooks::kWorldToGridFactor);
}

namespace tycoonobjectlooks {

// The distances of two objects' positions and the half sums of their
// footprints (sums of whole tiles, halved).
struct FootprintGap {
    float dx, dz, sx, sz;
};
FootprintGap Gap(const TycoonObject& a, const TycoonObject& b)
{
    const vector3df d = a.GetPosition() - b.GetPosition();
    return {std::fabs(d.X), std::fabs(d.Z), static_cast<float>(a.GetFootprint().x + b.GetFootprint().x) * 0.5f,
            static_cast<float>(a.GetFootprint().z + b.GetFootprint().z) * 0.5f};
}

}  // namespace tycoonobjectlooks

bool TycoonObject::Overlaps(const TycoonObject& other) const
{
    using tycoonobjectlooks::kContactSlack;
    const tycoonobjectlooks::FootprintGap g = tycoonobjectlooks::Gap(*this, other);
    return g.dx < g.sx - kContactSlack && g.dz < g.sz - kContactSlack;
}

bool TycoonObject::SharesEdgeWith(const TycoonObject& other) const
{
    using tycoonobjectlooks::kContactSlack;
    const tycoonobjectlooks::FootprintGap g = tycoonobjectlooks::Gap(*this, other);
    return (std::fabs(g.dx - g.sx) < kContactSlack && g.dz < g.sz - kContactSlack) ||
           (std::fabs(g.dz - g.sz) < kContactSlack && g.dx < g.sx - kContactSlack);
}

bool TycoonObject::TouchesCornerOf(const TycoonObject& other) const
{
    using tycoonobjectlooks::kContactSlack;
    const tycoonobjectlooks::FootprintGap g = tycoonobjectlooks::Gap(*this, other);
    return std::fabs(g.dx - g.sx) < kContactSlack && std::fabs(g.dz - g.sz) < kContactSlack;
}

// ---- Placement and turns ----

void TycoonObject::ComputeBounds()
{
    if (!m_SceneNode) {
        return;
    }
    const boost::intrusive_ptr<tessel::scene::ISceneNode> low = m_SceneNode->getSceneNodeFromName("dim_min");
    const boost::intrusive_ptr<tessel::scene::ISceneNode> high = m_SceneNode->getSceneNodeFromName("dim_max");
    if (!low || !high) {
        // Every placeable model carries both; one that does not still
        // takes a cell, so that it can be picked and moved.
        m_footprint = {1, 1, 1};
        ZKLegacy::Api::debug_out(
            "TycoonObject::ComputeBounds: the model of %s has no \"dim_min\" or \"dim_max\"; it covers 1 x 1 x 1",
            m_templateName.c_str());
        return;
    }
    // The model is neither scaled nor placed yet: its corners are in tiles.
    m_SceneNode->updateAbsolutePositionRecursive(true, true);
    const tessel::core::vector3df span = high->getAbsolutePosition() - low->getAbsolutePosition();
    const auto cells = [](float extent) {
        return static_cast<int32_t>(std::fabs(extent) + tycoonobjectlooks::kBoundsSlack);
    };
    m_footprint = {cells(span.X), cells(span.Y), cells(span.Z)};
}

void TycoonObject::ResetPlacement(tessel::scene::CSceneManager* /*sceneManager*/)
{
    if (m_SceneNode) {
        m_SceneNode->setPosition(GridToWorld(m_position));
        m_SceneNode->setScale(tessel::core::vector3df(kCellUnits, kCellUnits, kCellUnits));
        m_SceneNode->setRotation(m_worldRotation);
        if (tessel::scene::ISceneNode* mapRoot = TycoonMapManager::GetInstance()->GetMapRootNode()) {
            mapRoot->addChild(m_SceneNode.get());
        }
    }
    m_rotation = 0;
    if (m_outline.node && m_outline.node->getParent() != nullptr) {
        m_outline.node->remove();
    }
    m_outline.node = nullptr;
    m_outlineShown = false;
    UpdatePosition();
    SaveMaterialTechniques();
    ApplyLightmapChannel();
}

void TycoonObject::UpdatePosition()
{
    if (m_SceneNode) {
        setPosition(GridToWorld(m_position) + m_nodeOffset);
    }
    BuildOutlineGeometry();
}

void TycoonObject::Rotate()
{
    m_rotation = (m_rotation + 1) % 4;
    if (m_SceneNode) {
        RotateNode();
    } else {
        tycoonobjectlooks::TurnRecords(m_worldRotation, m_lightmapMask);
    }
    std::swap(m_footprint.x, m_footprint.z);
    BuildOutlineGeometry();
}

void TycoonObject::RotateNode()
{
    tycoonobjectlooks::TurnRecords(m_worldRotation, m_lightmapMask);
    GameUtils::RotateQuarterTurn(m_SceneNode.get());
    ApplyLightmapChannel();
}

void TycoonObject::ApplyLightmapChannel()
{
    using namespace tycoonobjectlooks;
    if (!m_SceneNode) {
        return;
    }
    const tessel::core::vector4df mask(m_lightmapMask[0], m_lightmapMask[1], m_lightmapMask[2], m_lightmapMask[3]);
    ForEachMaterial(m_SceneNode.get(), [&mask](CMaterial& material) {
        const tessel::u16 id = material.getParameterID("Lightmap_Direction");
        if (id != tessel::video::CMaterialRenderer::INVALID_ID) {
            material.setParameterColor(id, 0, mask);
        }
    });
    int channel = 0;
    while (channel < 4 && m_lightmapMask[channel] == 0.0f) {
        ++channel;
    }
    if (channel == 4) {
        return;  // no channel: the nodes stay as they are
    }
    // The matching node shows and the other three hide: a model whose
    // lightmap nodes all start visible shows one lightmap, not three.
    for (int k = 0; k < 4; ++k) {
        const boost::intrusive_ptr<ISceneNode> node = m_SceneNode->getSceneNodeFromName(kLightmapNodes[k]);
        if (!node) {
            continue;
        }
        GameUtils::SetRenderingLayerRecursive(node.get(), kLightmapLayer);
        node->setVisible(k == channel);
    }
}

// ---- Outline band ----

TycoonObject::OutlineBand::OutlineBand() = default;

TycoonObject::OutlineBand::~OutlineBand()
{
    // A shown band hangs under the map root, which outlives the object.
    if (node && node->getParent() != nullptr) {
        node->remove();
    }
}

void TycoonObject::FillOutlineGeometry()
{
    using namespace tycoonobjectlooks;
    const float extentX = static_cast<float>(m_footprint.x) * kCellUnits;
    const float extentZ = static_cast<float>(m_footprint.z) * kCellUnits;
    const vector3df corner =
        GridToWorld(m_position) + vector3df(0.0f, kOutlineLift, 0.0f) - vector3df(extentX * 0.5f, 0.0f, extentZ * 0.5f);
    m_outline.vertices.clear();
    for (const OutlineCorner& c : kOutlineCorners) {
        const vector3df offset(c.extentX * extentX + c.widthX * kOutlineWidth, 0.0f,
                               c.extentZ * extentZ + c.widthZ * kOutlineWidth);
        m_outline.vertices.push_back(
            {corner + offset, tessel::core::vector2df(c.u, c.v), c.inner ? kOutlineInner : kOutlineOuter});
    }
    m_outline.indices.assign(std::begin(kOutlineIndices), std::end(kOutlineIndices));
    m_outline.vertexCount = static_cast<int32_t>(m_outline.vertices.size());
    m_outline.indexCount = static_cast<int32_t>(m_outline.indices.size());
    m_outline.dirty = true;
}

void TycoonObject::BuildOutlineGeometry()
{
    FillOutlineGeometry();
    RemoveOutlineNode();
    // A shown band follows the object at once rather than vanishing until
    // it is shown again.
    if (m_outlineShown) {
        CreateOutlineNode(true);
    }
}

void TycoonObject::CreateOutlineNode(bool rebuild)
{
    using namespace tycoonobjectlooks;
    if (!m_SceneNode) {
        return;
    }
    tessel::scene::CSceneManager* scenes = GameSceneManager();
    tessel::video::IVideoDriver* driver = scenes != nullptr ? scenes->getVideoDriver() : nullptr;
    ISceneNode* mapRoot = TycoonMapManager::GetInstance()->GetMapRootNode();
    if (driver == nullptr || mapRoot == nullptr) {
        return;
    }
    // An object whose node was given to it directly was never placed.
    if (m_outline.vertices.empty()) {
        FillOutlineGeometry();
    }
    const bool wasDirty = m_outline.dirty;
    if (wasDirty) {
        if (!m_outline.material) {
            if (tessel::video::CMaterialRendererManager* renderers = driver->getMaterialRendererManager()) {
                m_outline.material = renderers->createMaterialInstance(driver, kOutlineEffect, 0);
            }
        }
        m_outline.mesh = StripMesh::CreateMesh(driver, m_outline.vertices.data(), m_outline.vertices.size(),
                                               m_outline.indices, m_outline.material);
        if (!m_outline.mesh) {
            ZKLegacy::Api::debug_out(
                "TycoonObject::CreateOutlineNode: the driver makes no buffers for the outline of %s",
                m_templateName.c_str());
            return;
        }
        m_outline.dirty = false;
        ++m_outline.meshBuilds;
    }
    if ((!wasDirty && !rebuild) || !m_outline.mesh) {
        return;
    }
    if (m_outline.node && m_outline.node->getParent() != nullptr) {
        m_outline.node->remove();
    }
    m_outline.node = new tessel::scene::CMeshSceneNode(m_outline.mesh.get(), -1, vector3df(0.0f, 0.0f, 0.0f),
                                                       tessel::core::quaternion(0.0f, 0.0f, 0.0f, 1.0f),
                                                       vector3df(1.0f, 1.0f, 1.0f));
    GameUtils::SetRenderingLayerRecursive(m_outline.node.get(), kOutlineLayer);
    mapRoot->addChild(m_outline.node.get());
    SaveMaterialTechniques();
    ++m_outline.nodeCount;
}

void TycoonObject::RemoveOutlineNode()
{
    if (!m_outline.node) {
        return;
    }
    // The map root normally holds it; after a map change it may hang
    // elsewhere, and it must not stay there.
    if (m_outline.node->getParent() != nullptr && !m_outline.node->remove()) {
        return;
    }
    m_outline.node = nullptr;
    SaveMaterialTechniques();
}

void TycoonObject::SetOutline(bool on)
{
    if (!on) {
        RemoveOutlineNode();
        m_outlineShown = false;
        return;
    }
    if (m_outlineShown) {
        return;
    }
    m_outlineShown = true;
    CreateOutlineNode(true);
}

void TycoonObject::ShowOutlineMarker(bool on)
{
    if (!m_SceneNode) {
        return;
    }
    if (const boost::intrusive_ptr<tessel::scene::ISceneNode> marker = m_SceneNode->getSceneNodeFromName("outline")) {
        marker->setVisible(on);
    }
}

void TycoonObject::SetVisible(bool visible)
{
    if (m_SceneNode) {
        m_SceneNode->setVisible(visible);
    }
}

bool TycoonObject::IsVisible() const
{
    return m_SceneNode && m_SceneNode->isVisible();
}

// ---- Darkness and the technique snapshot ----

void TycoonObject::SetDarkness(tessel::scene::ISceneNode* node, float value)
{
    if (node == nullptr) {
        return;
    }
    if (value < 0.0f) {
        value = 1.0f;
    }
    if (!m_darknessSet || m_darkness != value) {
        m_darkness = value;
        tycoonobjectlooks::ForEachMaterial(node, [value](tessel::video::CMaterial& material) {
            const tessel::u16 id = material.getParameterID("darknessParameter");
            if (id != tessel::video::CMaterialRenderer::INVALID_ID) {
                material.setParameter(id, value);
            }
        });
    }
    m_darknessSet = true;
}

void TycoonObject::ResetDarkness(tessel::scene::ISceneNode* node)
{
    SetDarkness(node, 1.0f);
    m_darknessSet = false;
}

void TycoonObject::SaveMaterialTechniques()
{
    // While an effect or the darkness has changed the techniques, the
    // snapshot keeps the ones from before.
    if (!m_SceneNode || m_effectMode == 1 || m_darknessSet) {
        return;
    }
    m_savedTechniques.clear();
    tycoonobjectlooks::ForEachMaterial(m_SceneNode.get(), [this](tessel::video::CMaterial& material) {
        m_savedTechniques.push_back(material.getBaseTechnique());
    });
}

void TycoonObject::RestoreMaterialTechniques()
{
    size_t next = 0;
    tycoonobjectlooks::ForEachMaterial(m_SceneNode.get(), [this, &next](tessel::video::CMaterial& material) {
        if (next < m_savedTechniques.size()) {
            material.setBaseTechnique(m_savedTechniques[next++]);
        }
    });
    m_effectFactors[0] = 1.0f;
    m_effectFactors[1] = 1.0f;
    m_darknessSet = false;
    m_effectMode = 0;
}

void TycoonObject::RestoreMaterialEffect()
{
    if (m_SceneNode && m_effectMode != 0) {
        RestoreMaterialTechniques();
    }
}
