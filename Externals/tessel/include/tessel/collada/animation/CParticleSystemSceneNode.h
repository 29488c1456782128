#pragma once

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

class CRootSceneNode;

inline constexpr u32 ESNT_COLLADA_PARTICLE_SYSTEM = scene::makeSceneNodeType('d', 'a', 'e', 'g');

// The node of a particle-system instance of a Collada scene. It keeps a copy
// of its database, the particle-system record (its UID is the record's id)
// and the instance's data that follows the record's reference, and lists
// itself with the scene's root, which binds it and gives its emitter a
// mesh once the scene is complete. Creating, updating and drawing the
// particle system come with the particle systems; until then the node keeps
// what it is given for it.
class CParticleSystemSceneNode : public CColladaSceneNode {
public:
    // The emitter's shape as the particle system describes it: shape type 7
    // takes its birth positions from the mesh of the node with `MeshUID`.
    struct SEmitterDescription {
        static constexpr s32 MeshShape = 7;
        s32 ShapeType = -1;
        std::string MeshUID;
    };

    CParticleSystemSceneNode(const CColladaDatabase& database, const u8* record, const u8* extra, CRootSceneNode* root);
    ~CParticleSystemSceneNode() override;

    u32 getType() const override { return ESNT_COLLADA_PARTICLE_SYSTEM; }
    const u8* getExtra() const { return m_Extra; }

    // The particle system; null until the particle systems make one.
    ps::IColladaParticleSystem* getParticleSystem() const { return m_ParticleSystem; }
    // Not owned: whoever makes the system keeps it for the node's lifetime.
    // The node's material becomes the system's material property.
    void setParticleSystem(ps::IColladaParticleSystem* system);
    const SEmitterDescription& getEmitterDescription() const { return m_Emitter; }
    void setEmitterDescription(const SEmitterDescription& description) { m_Emitter = description; }

    // The geometry the particles are made with: vertex flags for billboards
    // and strips, or the mesh of mesh particles.
    void setEmitterShape(video::IVideoDriver* driver, u32 shapeFlags, scene::IMesh* mesh);
    bool hasEmitterShape() const { return m_HasShape; }
    u32 getShapeFlags() const { return m_ShapeFlags; }
    scene::IMesh* getShapeMesh() const { return m_ShapeMesh.get(); }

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

    // Kept here and handed to the system as its material property.
    void setMaterial(video::CMaterial* material);
    video::CMaterial* getMaterial(u32 index) const override { return index == 0 ? m_Material.get() : nullptr; }
    u32 getMaterialCount() const override { return 1; }

private:
    const u8* m_Extra;
    CRootSceneNode* m_Root;
    CRootSceneNode* m_BoundRoot = nullptr;
    std::vector<CRootSceneNode*> m_ListedBy;
    std::vector<scene::ISceneNode*> m_ForceNodes;
    ps::IColladaParticleSystem* m_ParticleSystem = nullptr;
    SEmitterDescription m_Emitter;
    bool m_HasShape = false;
    u32 m_ShapeFlags = 0;
    boost::intrusive_ptr<scene::IMesh> m_ShapeMesh;
    boost::intrusive_ptr<scene::IMesh> m_EmitterMesh;
    std::string m_EmitterMeshName;
    bool m_Sharing = true;
    SStreamDescriptor m_Streams{2, 2, false};
    boost::intrusive_ptr<video::CMaterial> m_Material;
};

}  // namespace tessel::collada
