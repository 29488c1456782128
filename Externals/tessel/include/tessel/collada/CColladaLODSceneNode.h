#pragma once

#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/collada/CColladaMeshSceneNode.h"
#include "tessel/collada/ILODSelector.h"

namespace tessel::collada {

inline constexpr u32 ESNT_COLLADA_LOD = scene::makeSceneNodeType('d', 'a', 'e', 'l');

// The node of a level-of-detail mesh instance: several levels, each a list
// of meshes, of which one level is shown, chosen at most once a frame by
// the selector from the node's world box. It draws through the mesh node,
// pointing the mesh node's mesh at one mesh of the level at a time. Render
// ids carry (level << 24) | (mesh << 16) | (buffer + 1), so levels and
// meshes of a level stop at 255 and buffers below 65535: what lies beyond
// is refused when added (reported) and never drawn.
class CColladaLODSceneNode : public CColladaMeshSceneNode {
public:
    static constexpr u32 kMaxLevel = 255;
    static constexpr u32 kMaxMesh = 255;
    static constexpr u32 kMaxBuffer = 65535;

    CColladaLODSceneNode(ILODSelector* selector, s32 id = 0, const core::vector3df& position = core::vector3df(0, 0, 0),
                         const core::quaternion& rotation = core::quaternion(0, 0, 0, 1),
                         const core::vector3df& scale = core::vector3df(1, 1, 1));
    ~CColladaLODSceneNode() override;

    u32 getType() const override { return ESNT_COLLADA_LOD; }

    // Appends `mesh` to level `level`; false (reported) for a level past
    // the selector's or the render ids' reach, or a level already holding
    // 256 meshes.
    bool addMesh(u32 level, scene::IMesh* mesh);
    u32 getLevelCount() const { return static_cast<u32>(m_Levels.size()); }
    const std::vector<boost::intrusive_ptr<scene::IMesh>>& getLevel(u32 level) const;
    ILODSelector* getSelector() const { return m_Selector.get(); }
    s32 getCurrentLevel() const { return m_CurrentLevel; }
    // The selector's choice for the active camera; the current level
    // without one.
    s32 selectCurrentLevel();

    static u32 makeRenderID(u32 level, u32 mesh, u32 buffer) { return (level << 24) | (mesh << 16) | (buffer + 1); }

    bool onRegisterSceneNode(u32 context) override;
    // Every buffer of every level, without asking the meshes.
    bool onRegisterRenderable(u32 context) override;
    void render(u32 part) override;
    void renderRenderable(u32 part) override;
    void onAnimate(f32 timeMs) override;
    using ISceneNode::onAnimate;
    s32 getVertexCount(u32 part);

    // The union of the current level's meshes' boxes, cached until the level
    // changes.
    const core::aabbox3df& getBoundingBox() const override;
    const core::aabbox3df& getTransformedBoundingBox() const override;
    using ISceneNode::getTransformedBoundingBox;
    // The instance's UID; else the current mesh's name; else the first mesh
    // of the current level's; else "".
    const char* getUID() const override;
    void onVisibilityChanged(bool visible) override;
    // Same selector, transform, flags and animators; the levels empty.
    boost::intrusive_ptr<scene::ISceneNode> clone() override;

private:
    // Points the mesh node at mesh `mesh` of level `level`; false when there
    // is none.
    bool selectMesh(u32 level, u32 mesh);
    void registerLevelBuffers(u32 context, u32 level, bool askState);

    boost::intrusive_ptr<ILODSelector> m_Selector;
    s32 m_CurrentLevel = 0;
    s32 m_LastFrame = -1;
    mutable bool m_BoxDirty = true;
    mutable core::aabbox3df m_LocalBox;
    mutable core::aabbox3df m_WorldBox;
    std::vector<std::vector<boost::intrusive_ptr<scene::IMesh>>> m_Levels;
};

}  // namespace tessel::collada
