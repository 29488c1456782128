#pragma once

#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/collada/CColladaSceneNode.h"
#include "tessel/collada/SStreamDescriptor.h"
#include "tessel/video/CMaterial.h"

namespace tessel::video {
class IVideoDriver;
}

namespace tessel::scene {
class IMesh;
}

namespace tessel::collada::ps {
class IColladaParticleSystem;
}

namespace tessel::collada {

class CAnimationBlock;
class CAnimationTrack;
class CRootSceneNode;

inline constexpr u32 ESNT_COLLADA_PARTICLE_SYSTEM = scene::makeSceneNodeType('d', 'a', 'e', 'g');

// The node of a particle-system instance of a Collada scene. It keeps a copy
// of its database, the particle-system record (its UID is the record's id,
// the description of the system follows the id and the name) and the
// instance's force list, and lists itself with the scene's root, which binds
// it and attaches its force fields once the scene is complete.
// `initParticleSystem` makes the system from the description; the node then
// updates it with the scene, registers and draws its particles and answers
// its box. A description of a type without a system leaves the node inert:
// it registers nothing, draws nothing and keeps empty boxes.
class CParticleSystemSceneNode : public CColladaSceneNode {
public:
    // The emitter's shape as the particle system describes it: shape type 7
    // takes its birth positions from the mesh of the node with `MeshUID`.
    struct SEmitterDescription {
        static constexpr s32 MeshShape = 7;
        s32 ShapeType = -1;
        std::string MeshUID;
    };

    // Vertex attribute bits of the particles' geometry.
    static constexpr u32 VertexCustomAttribute = 1u << 28;

    // `forces` is the instance's force list: a count, then a self-relative
    // array of "#uid" texts.
    CParticleSystemSceneNode(const CColladaDatabase& database, const u8* record, const u8* forces,
                             CRootSceneNode* root);
    ~CParticleSystemSceneNode() override;

    u32 getType() const override { return ESNT_COLLADA_PARTICLE_SYSTEM; }
    const u8* getExtra() const { return m_Extra; }
    // The description's system type (byte 92); 0xff without a record.
    u8 getSystemType() const;

    // Makes the particle system from the description: `vertexFlags` for
    // billboards and strips, or the mesh of mesh particles (whose first
    // buffer's attributes then give the flags); bit 28 follows description
    // byte 356. The seed, the parameters, the emission values and the shape
    // block are copied; the system follows the node's absolute
    // transformation. A second call replaces the system.
    void initParticleSystem(const CColladaDatabase& database, u32 vertexFlags, scene::IMesh* mesh);
    bool hasEmitterShape() const { return m_HasShape; }
    // The flags as given, and as the system was made with.
    u32 getShapeFlags() const { return m_ShapeFlags; }
    u32 getVertexFlags() const { return m_VertexFlags; }
    scene::IMesh* getShapeMesh() const { return m_ShapeMesh.get(); }

    // The particle system; null until one is made or given.
    ps::IColladaParticleSystem* getParticleSystem() const { return m_ParticleSystem; }
    // Puts `system` (not owned: whoever gives it keeps it for the node's
    // lifetime) in place of the node's own; the node's material becomes the
    // system's material property. Null leaves the node without a system.
    void setParticleSystem(ps::IColladaParticleSystem* system);
    const SEmitterDescription& getEmitterDescription() const { return m_Emitter; }
    void setEmitterDescription(const SEmitterDescription& description) { m_Emitter = description; }

    // The mesh the emitter takes its birth positions from, and the UID of
    // the node it was found under; none leaves the emitter without a mesh.
    void setEmitterMesh(scene::IMesh* mesh, const char* name);
    scene::IMesh* getEmitterMesh() const { return m_EmitterMesh.get(); }
    const std::string& getEmitterMeshName() const { return m_EmitterMeshName; }

    // The root whose scene the system lives in (not held: the root owns the
    // tree). The root clears it when it goes first.
    void bindToRoot(CRootSceneNode* root) { m_BoundRoot = root; }
    CRootSceneNode* getBoundRoot() const { return m_BoundRoot; }
    // The root the node was made for; cleared when that root goes.
    CRootSceneNode* getRoot() const { return m_Root; }
    // Kept by the roots that list the node (its own, and the root of a
    // scene that instances the node's scene): the node leaves their lists
    // when it goes, and a root that goes first is forgotten.
    void onListedBy(CRootSceneNode* root) { m_ListedBy.push_back(root); }
    void forgetRoot(const CRootSceneNode* root);

    // Hands this node to the force fields its instance lists (UIDs with a
    // leading '#'): each listed node's 'daef' children add their forces to
    // this node's system, and the last of them is kept as force node i. An
    // entry naming no node, or one without fields, leaves its slot null.
    void attachForceNodes(CRootSceneNode* root);
    const std::vector<scene::ISceneNode*>& getForceNodes() const { return m_ForceNodes; }

    void setStreamDescriptor(bool sharing, const SStreamDescriptor& streams);
    bool isSharing() const { return m_Sharing; }
    const SStreamDescriptor& getStreamDescriptor() const { return m_Streams; }

    // The animation block the system reads its named curves from; the node
    // holds one use of it. Another block drops the curve tracks made over
    // the old one.
    void setAnimationBlock(CAnimationBlock* block);
    CAnimationBlock* getAnimationBlock() const { return m_AnimationBlock; }
    // A track over `channel` (a channel record of the node's file) and the
    // key data of the animation block, kept by the node for as long as that
    // block; null without block data. The track may have failed its checks.
    const CAnimationTrack* makeCurveTrack(const u8* channel);
    void clearCurveTracks();

    // Kept here and handed to the system as its material property.
    void setMaterial(video::CMaterial* material);
    video::CMaterial* getMaterial(u32 index) const override { return index == 0 ? m_Material.get() : nullptr; }
    u32 getMaterialCount() const override { return 1; }

    // ---- The scene graph ----
    // The node's animators, then the system's step (with the root's first
    // animator and the active camera's view matrix).
    void onAnimate(f32 timeMs) override;
    using scene::ISceneNode::onAnimate;
    // Registers the particles for the transparent pass while the node and
    // its parents are visible and particles live.
    bool onRegisterSceneNode(u32 context) override;
    bool onRegisterRenderable(u32 context) override;
    void accept(scene::IRenderableVisitor& visitor) override;
    void render(u32 part) override;
    // The system's world box, and the same moved into the node's space.
    const core::aabbox3df& getBoundingBox() const override;
    const core::aabbox3df& getTransformedBoundingBox() const override;
    bool isRenderBatchable() const override;
    // The batched bake: the scene manager calls it for the listed particle
    // parts in drawing order before any of them draws, so that every system
    // of a pool has written its particles before the pool's batches are
    // drawn. `last` ends a run of batched systems: its system closes its
    // pool's batch.
    void setRenderBatchEnd(u32 part, bool last) override;
    boost::intrusive_ptr<scene::ISceneNode> clone() override { return nullptr; }
    // The node has no transformation of its own in its record.
    void resetTransformation(bool recursive) override;

private:
    void destroyParticleSystem();
    void copyDescription(const u8* description);

    const u8* m_Extra;
    CRootSceneNode* m_Root;
    CRootSceneNode* m_BoundRoot = nullptr;
    std::vector<CRootSceneNode*> m_ListedBy;
    std::vector<scene::ISceneNode*> m_ForceNodes;
    ps::IColladaParticleSystem* m_ParticleSystem = nullptr;
    ps::IColladaParticleSystem* m_OwnSystem = nullptr;
    const core::aabbox3df* m_WorldBox = nullptr;
    // Each node its own: nodes are asked for boxes from several threads.
    mutable core::aabbox3df m_LocalBox{0, 0, 0, 0, 0, 0};
    SEmitterDescription m_Emitter;
    bool m_HasShape = false;
    u32 m_ShapeFlags = 0;
    u32 m_VertexFlags = 0;
    boost::intrusive_ptr<scene::IMesh> m_ShapeMesh;
    boost::intrusive_ptr<scene::IMesh> m_EmitterMesh;
    std::string m_EmitterMeshName;
    bool m_Sharing = true;
    SStreamDescriptor m_Streams{2, 2, false};
    CAnimationBlock* m_AnimationBlock = nullptr;
    std::vector<std::unique_ptr<CAnimationTrack>> m_CurveTracks;
    boost::intrusive_ptr<video::CMaterial> m_Material;
    bool m_CloseBatch = false;
    // The system baked into its pool this frame and has yet to draw.
    bool m_SharedBaked = false;
};

}  // namespace tessel::collada
