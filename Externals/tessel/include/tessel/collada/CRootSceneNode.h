#pragma once

#include <map>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/IReferenceCounted.h"
#include "tessel/collada/CColladaSceneNode.h"
#include "tessel/core/SSharedString.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/IMaterialOwner.h"

namespace tessel::video {
class IVideoDriver;
}

namespace tessel::scene {
class IOneShotUpdatable;
}

namespace tessel::collada {

class CColladaMeshSceneNode;
class CColladaSkinnedMesh;
class CMorphingMesh;
class CParticleSystemSceneNode;

inline constexpr u32 ESNT_COLLADA_ROOT = scene::makeSceneNodeType('d', 'a', 'e', 'r');

// The top node of a scene built from a Collada resource file, and the
// scene's construction context: while the database builds the tree, nodes
// and resources that need scene-wide information register here, and once
// the tree is complete the root resolves what had to wait (light
// parameters of materials and renderers). It caches the scene's materials
// by material id and shared controller data by controller id, and decides
// whether the scene animates in the update pass (mode 1) or while it
// registers for drawing (mode 0).
//
// The registries of nodes hold no references: the nodes belong to the
// tree. Cached materials report to the root when the cache's reference is
// their last one, and leave the cache then.
class CRootSceneNode : public CColladaSceneNode, public video::IMaterialOwner {
public:
    // An instance the scene recorded under a name, for the animation binding.
    struct SNamedInstance {
        core::SSharedString name;
        // Declared after the name: released first.
        boost::intrusive_ptr<scene::ISceneNode> node;
    };

    explicit CRootSceneNode(const CColladaDatabase& database);
    ~CRootSceneNode() override;

    u32 getType() const override { return ESNT_COLLADA_ROOT; }
    // The name of the scene's resource file; null without one.
    const char* getUID() const override;

    // ---- Registration while the scene is built ----
    // The particle-system nodes and morphs listed here leave the lists when
    // they go; the root tells them when it goes first.
    void addParticleSystem(scene::ISceneNode* node);
    void removeParticleSystem(scene::ISceneNode* node);
    void addMorph(CMorphingMesh* morph);
    const std::vector<scene::ISceneNode*>& getParticleSystems() const { return m_Nodes; }
    // A skin waits for `finishConstruction` to bind its skeleton, since its
    // joints may not be in the tree yet; once the scene is complete it is
    // bound at once. The root keeps a waiting skin alive until then.
    void addPendingSkin(CColladaSkinnedMesh* skin);
    void removeMorph(CMorphingMesh* morph);
    void addCamera(scene::ISceneNode* camera) { m_Cameras.push_back(camera); }
    void addLight(scene::ISceneNode* light) { m_Lights.push_back(light); }
    void addNamedInstance(const char* name, scene::ISceneNode* node);
    const std::vector<SNamedInstance>& getNamedInstances() const { return m_NamedInstances; }
    void clearNamedInstances();

    // The object kept under a controller id, or null.
    IReferenceCounted* findControllerData(const core::SSharedString& id) const;
    // Keeps `data` unless the id already has an object: the first one stays.
    void addControllerData(const core::SSharedString& id, IReferenceCounted* data);

    // A light reference (a light's UID after '#', or a name the factory
    // resolves) for element `element` of parameter `parameter`, resolved by
    // `resolveLightParameters`.
    void addPendingLightParameter(video::CMaterial* material, u16 parameter, u32 element, const char* reference);
    void addPendingLightParameter(video::CMaterialRenderer* renderer, u16 parameter, u32 element,
                                  const char* reference);

    // ---- Searches: the first match in registration order ----
    // Nodes (particle systems) and cameras ignore the case of ASCII letters.
    scene::ISceneNode* findNodeByUID(const char* uid) const;
    scene::ISceneNode* findParticleSystem(const char* uid) const { return findNodeByUID(uid); }
    scene::ISceneNode* findParticleSystemNode(const char* uid) const { return findNodeByUID(uid); }
    scene::ISceneNode* findCameraByUID(const char* uid) const;
    // Lights and morphs compare exactly.
    scene::ISceneNode* findLightByUID(const char* uid) const;
    scene::ISceneNode* findLight(const char* uid) const { return findLightByUID(uid); }
    CMorphingMesh* findMorphByName(const char* name) const;
    // The mesh node an emitter names by `uid`: the node of the tree with
    // that UID when it shows a plain or skinned mesh; else the first plain,
    // then skinned, mesh node whose UID is its parent's UID, '_' and `uid`
    // (instances of a node are named after it). Nodes of other types are
    // not taken; null when nothing matches.
    CColladaMeshSceneNode* findEmitterMeshNode(const char* uid);

    // ---- The material cache ----
    // The cached material made for a material record with this id.
    boost::intrusive_ptr<video::CMaterial> findMaterial(const char* materialId) const;
    boost::intrusive_ptr<video::CMaterial> findMaterialByName(const char* materialId) const
    {
        return findMaterial(materialId);
    }
    // The material of a record of `db` (by default the root's own file)
    // made through that database, cached when one results.
    boost::intrusive_ptr<video::CMaterial> constructCachedMaterial(const CColladaDatabase& db, const u8* material,
                                                                   video::IVideoDriver* driver);
    boost::intrusive_ptr<video::CMaterial> constructCachedMaterial(const u8* material, video::IVideoDriver* driver)
    {
        return constructCachedMaterial(getDatabase(), material, driver);
    }
    // The cached material of the record's id, else a new cached one.
    boost::intrusive_ptr<video::CMaterial> getMaterialForRecord(const CColladaDatabase& db, const u8* material,
                                                                video::IVideoDriver* driver);
    boost::intrusive_ptr<video::CMaterial> getMaterialForRecord(const u8* material, video::IVideoDriver* driver)
    {
        return getMaterialForRecord(getDatabase(), material, driver);
    }
    // The cached material of this id, else one made from the database's
    // material record of that id; null when the file has none.
    boost::intrusive_ptr<video::CMaterial> getMaterialById(const char* materialId, video::IVideoDriver* driver);
    video::CMaterial* getMaterial(u32 index) const override;
    u32 getMaterialCount() const override { return static_cast<u32>(m_Materials.size()); }
    // The cache's reference is the material's last one: it leaves the cache.
    void onMaterialReferenceDropToOne(video::CMaterial* material) override;

    // ---- Completing the scene ----
    // Binds the waiting skins' skeletons to this root, aims every camera
    // whose record names a target at the node of the tree with that UID
    // (none when no node has it), binds the particle systems to this root
    // and gives each emitter of mesh shape the mesh it names (see
    // `findEmitterMeshNode`; none when nothing matches), brings the tree's
    // absolute transformations up to date and marks the scene complete.
    void finishConstruction();
    bool isConstructed() const { return m_Constructed; }
    // Writes every pending light parameter: a '#' reference is looked for
    // among the scene's lights first, then the factory is asked; a light
    // without a parent joins the scene under the root. Unresolved ones are
    // logged and keep their value.
    void resolveLightParameters();
    // Joins the scenes of the file's external files to this one: each is
    // built, its bound nodes moved under their targets in this scene, and
    // its root added as a hidden child. A missing file ends the list.
    void loadExternalFiles(video::IVideoDriver* driver, u32 flags);

    // ---- Animation and drawing ----
    // 1: the scene animates in the update pass; 0: while it registers.
    u32 getAnimationMode() const { return m_AnimationMode; }
    void setAnimationMode(u32 mode) { m_AnimationMode = mode; }
    f32 getLastTime() const { return m_LastTime; }
    // Handed to the scene manager once per animated frame; may be null.
    void setFrameUpdater(scene::IOneShotUpdatable* updater);
    void onAnimate(f32 timeMs) override;
    using scene::ISceneNode::onAnimate;
    bool onRegisterSceneNode(u32 context) override;
    void accept(scene::IRenderableVisitor& visitor) override;
    // Kept apart from the node flags.
    void setAutomaticCulling(u32 /*selector*/, scene::E_CULLING_TYPE mode) override { m_Culling = mode; }
    scene::E_CULLING_TYPE getAutomaticCulling(u32 /*selector*/) const override { return m_Culling; }

    // The motion relay of the animator last attached here; a new one
    // replaces (and releases) the one held before.
    void setMotionRelay(const boost::intrusive_ptr<IReferenceCounted>& relay) { m_MotionRelay = relay; }
    IReferenceCounted* getMotionRelay() const { return m_MotionRelay.get(); }

    // The base node's attributes and "Source", the resource file's name;
    // reading takes the base node's attributes only.
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;

private:
    struct SMaterialEntry {
        const u8* record;
        // The record's id; the record may belong to another file.
        std::string id;
        boost::intrusive_ptr<video::CMaterial> material;
    };
    struct SPendingLight {
        // 0: a material's parameter; 1: a renderer's default.
        u32 kind;
        std::string reference;
        boost::intrusive_ptr<video::CMaterial> material;
        boost::intrusive_ptr<video::CMaterialRenderer> renderer;
        u16 parameter;
        u32 element;
    };
    struct SSharedStringLess {
        bool operator()(const core::SSharedString& a, const core::SSharedString& b) const { return a.compare(b) < 0; }
    };

    std::vector<scene::ISceneNode*> m_Nodes;
    // The particle-system nodes among them, in the same order.
    std::vector<CParticleSystemSceneNode*> m_ParticleSystems;
    std::vector<boost::intrusive_ptr<CColladaSkinnedMesh>> m_PendingSkins;
    std::vector<CMorphingMesh*> m_Morphs;
    std::vector<scene::ISceneNode*> m_Cameras;
    std::vector<SMaterialEntry> m_Materials;
    std::vector<scene::ISceneNode*> m_Lights;
    boost::intrusive_ptr<scene::IOneShotUpdatable> m_FrameUpdater;
    std::map<core::SSharedString, boost::intrusive_ptr<IReferenceCounted>, SSharedStringLess> m_ControllerData;
    bool m_Constructed = false;
    u32 m_AnimationMode = 1;
    scene::E_CULLING_TYPE m_Culling = static_cast<scene::E_CULLING_TYPE>(0);
    f32 m_LastTime = 0;
    std::vector<SPendingLight> m_PendingLights;
    std::vector<SNamedInstance> m_NamedInstances;
    boost::intrusive_ptr<IReferenceCounted> m_MotionRelay;
};

}  // namespace tessel::collada
