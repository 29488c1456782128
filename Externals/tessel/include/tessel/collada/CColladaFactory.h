#pragma once

#include <span>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/collada/ColladaMaterialRenderers.h"
#include "tessel/collada/SBufferDescriptor.h"
#include "tessel/collada/SStreamDescriptor.h"
#include "tessel/core/tessel_types.h"

namespace tessel {
class IReferenceCounted;
}

namespace tessel::video {
class CMaterial;
class CMaterialRenderer;
class CMaterialVertexAttributeMap;
class ITexture;
class IVideoDriver;
}  // namespace tessel::video

namespace tessel::scene {
class CIKSolver;
class ISceneNodeAnimator;
class CSceneManager;
class IMesh;
class ISceneNode;
}  // namespace tessel::scene

namespace tessel::collada {

class CAnimationPackage;
class CAnimationSet;
class CColladaDatabase;
class CRootSceneNode;
class IColladaSceneNodeAnimator;
class ILODSelector;
struct STextureSampler;

// What `createAnimator` is asked to make: the kind is the second field.
struct SAnimatorKind {
    u32 Header = 0;
    s32 Kind = 0;
};

// Decides which concrete engine objects a database makes from its records,
// and answers the small policy questions asked while they are built. The
// database never constructs those objects itself: it always asks the factory
// it was given, so an application changes what a file turns into by deriving
// from the factory and overriding single operations. Records are addresses
// inside the database's file (see CColladaDatabase). Defaults that need
// another operation ask it through the database's factory, so overrides apply.
//
// The engine keeps one default instance for the whole process; every
// database made without a factory uses it. A factory holds no state and is
// not reference counted: whoever hands one to a database keeps it alive.
class CColladaFactory {
public:
    CColladaFactory() = default;
    virtual ~CColladaFactory() = default;

    CColladaFactory(const CColladaFactory&) = delete;
    CColladaFactory& operator=(const CColladaFactory&) = delete;

    // The process-wide default factory. It is built during static
    // initialisation, before any engine thread can ask for it.
    static CColladaFactory& getDefault();

    // ---- Textures and material renderers ----
    // Whether a texture is registered under its image's id instead of its path.
    virtual bool useImageIdAsTextureName(const CColladaDatabase& db, const u8* image);
    // The image's file beside the resource file, else under its path as
    // stored; null when neither loads.
    virtual boost::intrusive_ptr<video::ITexture> createTexture(const CColladaDatabase& db, video::IVideoDriver* driver,
                                                                const u8* image);
    virtual const char* getMaterialRendererName(const CColladaDatabase& db, const char* effectId, const char* fileName);
    // The technique an effect draws with: the first named "LowEnd", else 0.
    virtual s32 getTechniqueIndex(const CColladaDatabase& db, const u8* effect, std::span<const char* const> names);
    // The renderer of an effect: with the null driver the renderer "NULL"
    // whatever the effect; without an effect record the renderer manager's
    // pink wireframe fallback; else the renderer registered under the
    // effect's renderer name (the first definition of a name wins), built
    // from the effect on programmable drivers, none on others.
    virtual boost::intrusive_ptr<video::CMaterialRenderer> createMaterialRenderer(
        const CColladaDatabase& db, video::IVideoDriver* driver, const u8* effect, const char* effectId,
        const char* fileName, CRootSceneNode* root);
    // The techniques a renderer takes from an effect, by its technique map
    // block: the level `getTechniqueIndex` picks among the map's level names.
    // Left empty when the effect has no map.
    virtual void getTechniqueMap(const CColladaDatabase& db, const u8* effect, const u8* mapBlock,
                                 SPassSelection& selection);
    // Called before a renderer is built from `effect`; may add effects to
    // build it from. Nothing here.
    virtual void onMaterialRendererCreation(const CColladaDatabase& db, const u8* effect,
                                            std::vector<SRendererSource>& sources);
    // A material of `renderer` named after the material record, holding the
    // record's parameter values (a technique-type value whose technique the
    // renderer has selects the material's technique) and group, its shader
    // committed at once.
    virtual boost::intrusive_ptr<video::CMaterial> createMaterialFromRenderer(const CColladaDatabase& db,
                                                                              video::IVideoDriver* driver,
                                                                              video::CMaterialRenderer* renderer,
                                                                              const u8* material, CRootSceneNode* root);
    // The material of a material record: with a scene root, the material the
    // root already made for this material id; else its effect (by URL, in
    // this file or the file the record names) made a renderer, then a
    // material of it, owned by the root.
    // Null (reported) when the effect cannot be found or gives no renderer.
    virtual boost::intrusive_ptr<video::CMaterial> createMaterial(const CColladaDatabase& db,
                                                                  video::IVideoDriver* driver, const u8* material,
                                                                  CRootSceneNode* root);
    // Called with the settings of a sampler value before they are applied
    // to its texture; may change them. Nothing here.
    virtual void onTextureSampler(const CColladaDatabase& db, video::ITexture* texture, STextureSampler& sampler);
    // The define texts of a pass's two stages: the stage records' own.
    virtual void getShaderDefines(const CColladaDatabase& db, const u8* effect, const u8* technique, const u8* pass,
                                  const char* defines[2]);

    // ---- Geometry bindings ----
    // The vertex inputs of `material`'s renderer for mesh buffer
    // `bufferIndex`, as the material binding record lists them for the
    // renderer's driver family: per named technique and pass, which stream
    // of the buffer feeds each attribute; passes the record leaves out share
    // one map that feeds nothing. The first map made for a binding stays
    // with the file and is the answer until `rebuild` asks for a new one.
    // Null without a renderer or for a driver family the record has no
    // inputs for. Runs under one process-wide lock.
    virtual boost::intrusive_ptr<video::CMaterialVertexAttributeMap> createVertexAttributeMap(
        const CColladaDatabase& db, const u8* binding, scene::IMesh* mesh, video::CMaterial* material, u32 bufferIndex,
        bool rebuild);

    // ---- Meshes ----
    // The mesh of a geometry record of this file, with the sharing flag and
    // the index and vertex buffer policies asked of the database's factory,
    // in that order.
    virtual boost::intrusive_ptr<scene::IMesh> createMesh(const CColladaDatabase& db, video::IVideoDriver* driver,
                                                          const u8* geometry);

    // The mesh of a skin controller record, for the scene under `root`.
    virtual boost::intrusive_ptr<scene::IMesh> createSkinnedMesh(const CColladaDatabase& db,
                                                                 video::IVideoDriver* driver, const u8* controller,
                                                                 CRootSceneNode* root);

    // The data of a shared controller (type 3) record: the two arrays of
    // its inline data block, of kind 0 or 1; null for other kinds or data
    // that does not lie in the file.
    virtual boost::intrusive_ptr<IReferenceCounted> createControllerData(const CColladaDatabase& db,
                                                                         const u8* controller, CRootSceneNode* root);

    // ---- Scenes ----
    // The light node of a light record (none without a record).
    virtual boost::intrusive_ptr<scene::ISceneNode> createLightSceneNode(const CColladaDatabase& db, const u8* light);
    // The root node of a scene of this database.
    virtual boost::intrusive_ptr<CRootSceneNode> createRootSceneNode(const CColladaDatabase& db);

    // ---- Buffer and stream policies ----
    virtual SBufferDescriptor getVertexBufferDescriptor(const CColladaDatabase& db, const u8* geometry);
    virtual SBufferDescriptor getIndexBufferDescriptor(const CColladaDatabase& db, const u8* geometry);
    virtual SStreamDescriptor getNodeStreamDescriptor(const CColladaDatabase& db, const u8* parameters);
    virtual SStreamDescriptor getSegmentedMeshStreamDescriptor(const CColladaDatabase& db, const u8* instance);
    virtual SStreamDescriptor getControllerVertexStreamDescriptor(const CColladaDatabase& db, const u8* controller);
    virtual SStreamDescriptor getControllerIndexStreamDescriptor(const CColladaDatabase& db, const u8* controller);
    virtual bool getMeshSharingFlag(const CColladaDatabase& db, const u8* geometry);
    virtual bool getNodeSharingFlag(const CColladaDatabase& db, const u8* parameters);
    virtual bool getSegmentedMeshSharingFlag(const CColladaDatabase& db, const u8* instance);
    // A controller mesh that shares the process buffer cannot be an
    // emitter's shape.
    virtual bool isSharingProcessBuffer(const CColladaDatabase& db, const u8* controller);

    // ---- Scenes and external files ----
    virtual bool shouldLoadExternalFiles(const CColladaDatabase& db);
    virtual u32 getExternalFileLoadFlags(const CColladaDatabase& db, const char* fileName, u32 flags);
    // Adds the bit that has an external scene share the including scene's
    // animation timeline.
    virtual u32 getExternalSceneFlags(const CColladaDatabase& db, const CColladaDatabase& external, u32 flags);
    virtual bool attachesInstancesToRoot(const CColladaDatabase& db, const u8* node);
    virtual bool shouldConstructExternalAnimator(const CColladaDatabase& db);
    // The object of an extra record, for the animation timelines; none here.
    virtual boost::intrusive_ptr<IReferenceCounted> createExtraObject(const CColladaDatabase& db, const u8* record);

    // The chain that an IK setup record describes, with the axis limits the
    // file gives; null for a setup that is not a kind 1 chain.
    virtual boost::intrusive_ptr<scene::CIKSolver> createIKSolver(const CColladaDatabase& db, const u8* setup);

    // ---- Lights of material parameters ----
    // The light node a light reference names when the scene's own lights do
    // not have it: the node of that UID (the reference after its first '#',
    // else the whole reference) in the scene of the engine device whose
    // resource files these are, when it is a light; else null.
    virtual boost::intrusive_ptr<scene::ISceneNode> getLightSceneNodeForRenderer(const CColladaDatabase& db,
                                                                                 video::CMaterialRenderer* renderer,
                                                                                 u16 parameter, u32 element,
                                                                                 const char* reference);
    virtual boost::intrusive_ptr<scene::ISceneNode> getLightSceneNodeForMaterial(const CColladaDatabase& db,
                                                                                 video::CMaterial* material,
                                                                                 u16 parameter, u32 element,
                                                                                 const char* reference);
    // The lookup of both: the light node of `scenes` whose UID is the
    // reference after its first '#' (the whole reference without one).
    static boost::intrusive_ptr<scene::ISceneNode> findLightNode(scene::CSceneManager* scenes, const char* reference);

    // ---- Nodes of a scene's records ----
    // The plain node of a node record.
    virtual boost::intrusive_ptr<scene::ISceneNode> createNodeSceneNode(const CColladaDatabase& db, const u8* node);
    // The nodes that show a geometry instance's mesh and a controller
    // instance's mesh, at the origin with no id. `extra` is the node record's
    // extra data (none: null), for overrides; the defaults do not read it.
    virtual boost::intrusive_ptr<scene::ISceneNode> createMeshSceneNode(const CColladaDatabase& db, scene::IMesh* mesh,
                                                                        const u8* extra);
    virtual boost::intrusive_ptr<scene::ISceneNode> createSkinnedMeshSceneNode(const CColladaDatabase& db,
                                                                               scene::IMesh* mesh, const u8* extra);
    // The node of a segmented mesh instance's mesh, made as the mesh nodes.
    virtual boost::intrusive_ptr<scene::ISceneNode> createSegmentedMeshSceneNode(const CColladaDatabase& db,
                                                                                 scene::IMesh* mesh, const u8* extra);
    // The camera of a camera record (none without a record); the caller
    // registers it with the scene's root.
    virtual boost::intrusive_ptr<scene::ISceneNode> createCameraSceneNode(const CColladaDatabase& db, const u8* camera);
    // The node of a named mesh node record: the record's geometry (by its
    // reference, in this file) made a mesh by this factory's own
    // `createMesh`, shown by a mesh node that keeps the record's two names.
    // Null (reported) when the geometry is not in the file.
    virtual boost::intrusive_ptr<scene::ISceneNode> createNamedMeshSceneNode(const CColladaDatabase& db,
                                                                             video::IVideoDriver* driver,
                                                                             const u8* record);
    // A record handed out as an object that keeps the file loaded. The
    // database never asks for one; the operation serves the game.
    virtual boost::intrusive_ptr<IReferenceCounted> createRecordInstance(const CColladaDatabase& db, const u8* record);

    // ---- Animators ----
    // The animator of `kind.Kind`, made with `set` where it plays one: 0
    // plays the set, 1 a subset of its tracks, 2 runs a group of animators,
    // 3, 5 and 6 blend clips of the set, 4 blends tracks. Null for any other
    // kind. The database never asks for one; the operation serves the game.
    virtual boost::intrusive_ptr<IColladaSceneNodeAnimator> createAnimator(const CColladaDatabase& db,
                                                                           CAnimationSet* set,
                                                                           const SAnimatorKind& kind);
    // The animator of the database's own animations: it plays a new set
    // that holds the database.
    virtual boost::intrusive_ptr<IColladaSceneNodeAnimator> createDatabaseAnimator(const CColladaDatabase& db);
    // The animation package of a package record of the database's file
    // (see CAnimationPackage::findRecord); none without a record.
    virtual boost::intrusive_ptr<CAnimationPackage> createAnimationPackage(const CColladaDatabase& db,
                                                                           const u8* record);

    // ---- Morphs, billboards, controller nodes and segmented meshes ----
    // The mesh of a morph controller record, for the scene under `root`.
    virtual boost::intrusive_ptr<scene::IMesh> createMorphingMesh(const CColladaDatabase& db,
                                                                  video::IVideoDriver* driver, const u8* controller,
                                                                  CRootSceneNode* root);
    // The camera-facing node of a node record with billboard data.
    virtual boost::intrusive_ptr<scene::ISceneNode> createBillboardSceneNode(const CColladaDatabase& db,
                                                                             const u8* node);
    // The node of a controller scene node record (none without a record).
    virtual boost::intrusive_ptr<scene::ISceneNode> createControllerSceneNode(const CColladaDatabase& db,
                                                                              video::IVideoDriver* driver,
                                                                              const u8* record, CRootSceneNode* root);
    // The mesh of a segmented mesh instance, with the sharing flag and the
    // stream policy asked of the database's factory, in that order.
    virtual boost::intrusive_ptr<scene::IMesh> createSegmentedMesh(const CColladaDatabase& db,
                                                                   video::IVideoDriver* driver, const u8* instance,
                                                                   CRootSceneNode* root);

    // ---- Particle systems and their force fields ----
    // The node of a particle-system record; `extra` is the instance's data
    // after the record's reference (its force list). The node's particle
    // system follows the record's shape kind: 0 billboards (vertex flags
    // 0x10003, 0x18003 with normals), 1 mesh particles (the mesh of the
    // geometry the shape block names, built by the database; a missing one
    // is reported), 2 strips (0x10003); other kinds get no system and leave
    // the node inert. None without a record.
    virtual boost::intrusive_ptr<scene::ISceneNode> createParticleSystemSceneNode(const CColladaDatabase& db,
                                                                                  video::IVideoDriver* driver,
                                                                                  const u8* record, const u8* extra,
                                                                                  CRootSceneNode* root);
    // The force field of a blended node record, one operation per kind
    // (gravity, wind, deflector, vortex); none without a record.
    virtual boost::intrusive_ptr<scene::ISceneNode> createBlendedSceneNode0(const CColladaDatabase& db,
                                                                            const u8* record);
    virtual boost::intrusive_ptr<scene::ISceneNode> createBlendedSceneNode1(const CColladaDatabase& db,
                                                                            const u8* record);
    virtual boost::intrusive_ptr<scene::ISceneNode> createBlendedSceneNode2(const CColladaDatabase& db,
                                                                            const u8* record);
    virtual boost::intrusive_ptr<scene::ISceneNode> createBlendedSceneNode3(const CColladaDatabase& db,
                                                                            const u8* record);
    // The operation of the kind the record's byte at 8 names; none for
    // other kinds or no record.
    boost::intrusive_ptr<scene::ISceneNode> createBlendedSceneNode(const CColladaDatabase& db, const u8* record);
    // The segments a segmented instance (and, with `levelOfDetail`, a
    // level-of-detail instance) of a node shows: every segment, variant 0.
    struct SSegmentSelection {
        u32 mask;
        s32 parameter;
    };
    virtual SSegmentSelection getInstanceBinding(const CColladaDatabase& db, const u8* node, const u8* data);
    virtual SSegmentSelection getInstanceBinding(const CColladaDatabase& db, const u8* node, const u8* data,
                                                 bool levelOfDetail);

    // The level selector of a LOD mesh description: kind 0 by distance,
    // 1 by projected area, none for other kinds. A level count of 0 or
    // arrays outside the file give none (reported).
    virtual boost::intrusive_ptr<ILODSelector> createLODSelector(const CColladaDatabase& db, const u8* record);

    // ---- Reserved operations, kept overridable ----
    virtual void* reserved3(const CColladaDatabase& db, void* value);
    virtual s32 reserved13(const CColladaDatabase& db, u32 first, u32 second, u32 third);
    virtual void* reserved33(const CColladaDatabase& db, void* value);
    virtual void* reserved34(const CColladaDatabase& db, void* value);
    virtual void* reserved47(const CColladaDatabase& db, u32 first, u32 second, u32 third);
};

}  // namespace tessel::collada
