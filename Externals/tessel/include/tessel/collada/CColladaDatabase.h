#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/tessel_types.h"

namespace tessel {
class IReferenceCounted;
}

namespace tessel::scene {
class IMesh;
class ISceneNode;
class ISceneNodeAnimator;
}  // namespace tessel::scene

namespace tessel::video {
class CMaterial;
class CMaterialRenderer;
class ITexture;
class IVideoDriver;
}  // namespace tessel::video

namespace tessel::collada {

class CColladaFactory;
class CColladaResFile;
class IColladaSceneNodeAnimator;
class CRootSceneNode;
struct SAnimationTargetDescription;

// The view through which the engine reads one loaded binary Collada resource
// file: it finds records by index or by id and hands them to its factory,
// which makes the engine objects. A small value: copying copies the file
// reference and the factory pointer. Records are returned as addresses inside
// the file's image, valid while the file is loaded; "none" is null.
class CColladaDatabase {
public:
    // The record libraries, as the bits of `find`'s kinds.
    enum EKind : u32 {
        KIND_ANIMATION_CHANNEL = 1,
        KIND_ANIMATION_CLIP = 2,
        KIND_IMAGE = 4,
        KIND_EFFECT = 8,
        KIND_MATERIAL = 16,
        KIND_GEOMETRY = 32,
        KIND_CONTROLLER = 64,
        KIND_NODE_LIBRARY = 128,
    };

    // The file `name` through the resource file manager (flags 0, or `flags`);
    // a null factory means the process-wide default factory.
    explicit CColladaDatabase(const char* name, CColladaFactory* factory = nullptr);
    CColladaDatabase(const char* name, u32 flags, CColladaFactory* factory = nullptr);
    // The file `name`, looked for relative to the folder of `other`'s file.
    CColladaDatabase(const CColladaDatabase& other, const char* name, CColladaFactory* factory = nullptr);
    explicit CColladaDatabase(boost::intrusive_ptr<CColladaResFile> file, CColladaFactory* factory = nullptr);

    CColladaDatabase(const CColladaDatabase& other) = default;
    CColladaDatabase& operator=(const CColladaDatabase& other) = default;
    // Unloads the file from the manager's cache when only this database and
    // the cache still hold it.
    ~CColladaDatabase();

    const boost::intrusive_ptr<CColladaResFile>& getResFile() const { return m_File; }
    CColladaFactory& getFactory() const { return *m_Factory; }
    // The file's absolute path ("" without a file).
    const char* getFileName() const;
    // The root record, or null.
    u8* getRoot() const;
    // The file's up axis: 0 X, 1 Y, 2 Z (other values name none); 1 without
    // a file.
    u32 getUpAxis() const;

    // Elements by index. An index outside its array gives none and an error
    // log: indices come from files and are never trusted.
    u8* getAnimationChannel(s32 index) const;
    u8* getAnimationClip(s32 index) const;
    u8* getIKRecord(s32 index) const;
    u8* getGeometry(s32 index) const;
    u8* getParticleSystem(s32 index) const;
    u8* getMaterial(s32 index) const;
    u8* getImage(s32 index) const;
    u8* getNamedMeshNode(s32 index) const;
    // The first node library (index 0) is the usual one; none without any.
    u8* getNodeLibrary(s32 index = 0) const;
    const char* getExternalFileName(s32 index) const;
    // A node binding record: the UID of a node of this file at 0, the UID of a
    // node of the including scene at 4 (strings; see `getString`).
    u8* getBinding(s32 index) const;

    // Elements by id: the first, in array order, whose whole id equals `id`
    // (case-sensitive); none when there is no such element.
    u8* getAnimationChannel(const char* id) const;
    u8* getExtraObject(const char* id) const;
    u8* getCamera(const char* id) const;
    u8* getLight(const char* id) const;
    u8* getImage(const char* id) const;
    u8* getEffect(const char* id) const;
    u8* getMaterial(const char* id) const;
    u8* getGeometry(const char* id) const;
    u8* getController(const char* id) const;
    u8* getParticleSystem(const char* id) const;
    u8* getBlendedNode(const char* id) const;
    u8* getControllerSceneNode(const char* id) const;
    u8* getNodeLibrary(const char* id) const;

    // Searches the libraries named by the bits of `kinds` in the order of the
    // bits; on a hit `kinds` becomes the bit of the library that matched.
    u8* find(const char* id, u32& kinds) const;

    s32 getImageCount() const;
    s32 getMaterialCount() const;
    s32 getGeometryCount() const;

    // The entry of the animation block table that holds `key`: the last one
    // whose start key is not above it; the first entry answers every key
    // below the second entry's start. None when the table is empty.
    u8* findAnimationBlock(s32 key) const;

    // ---- Construction through the factory ----
    // The renderer of an effect record (none: the factory's fallback).
    boost::intrusive_ptr<video::CMaterialRenderer> constructEffect(video::IVideoDriver* driver, const u8* effect,
                                                                   CRootSceneNode* root) const;
    // An unknown id is logged and still gets the factory's fallback.
    boost::intrusive_ptr<video::CMaterialRenderer> constructEffect(video::IVideoDriver* driver, const char* id,
                                                                   CRootSceneNode* root) const;
    boost::intrusive_ptr<video::ITexture> constructImage(video::IVideoDriver* driver, const u8* image) const;
    boost::intrusive_ptr<video::ITexture> constructImage(video::IVideoDriver* driver, s32 index) const;
    // Every image in order; slot i of `textures` (one per image), when given,
    // receives image i's texture.
    void constructImages(video::IVideoDriver* driver, boost::intrusive_ptr<video::ITexture>* textures) const;
    // The material of a material record, made by the factory while the
    // file's folder is searched for relative texture paths; none without a
    // record.
    boost::intrusive_ptr<video::CMaterial> constructMaterial(video::IVideoDriver* driver, const u8* material,
                                                             CRootSceneNode* root) const;
    // The mesh of a geometry record of this file that stores its mesh here
    // (kind 0); none for others.
    boost::intrusive_ptr<scene::IMesh> constructMesh(video::IVideoDriver* driver, const u8* geometry) const;
    // The mesh of a geometry instance record (the geometry of this file, or
    // of the file the instance names beside this one, missing files and
    // geometries reported) with each material binding's material, through
    // the root's cache when a root is given, and its vertex-attribute map.
    boost::intrusive_ptr<scene::IMesh> constructGeometry(video::IVideoDriver* driver, const u8* instance,
                                                         CRootSceneNode* root) const;
    // The object of a controller record. A skin (type 0) is its mesh, see
    // `constructSkin`. A shared controller (type 3) is made once per scene:
    // the factory is asked only when the root holds nothing under the
    // controller's id, and the object stays in the root, so nothing is
    // returned for it. A morph (type 1) is its mesh, see `constructMorph`.
    // Other types give nothing.
    boost::intrusive_ptr<IReferenceCounted> constructController(video::IVideoDriver* driver, const u8* controller,
                                                                CRootSceneNode* root) const;
    // The mesh of a geometry or controller instance record: a controller
    // when its reference names one of this file, else a geometry.
    boost::intrusive_ptr<scene::IMesh> constructMeshInstance(video::IVideoDriver* driver, const u8* instance,
                                                             CRootSceneNode* root) const;
    boost::intrusive_ptr<IReferenceCounted> constructController(video::IVideoDriver* driver, const char* id,
                                                                CRootSceneNode* root) const;
    // The factory's mesh of a skin controller record, handed to `root` to
    // bind its skeleton once the scene is complete. Without a root nothing
    // is made (reported): the skin could never find its joints.
    boost::intrusive_ptr<scene::IMesh> constructSkin(video::IVideoDriver* driver, const u8* controller,
                                                     CRootSceneNode* root) const;
    // The factory's mesh of a morph controller record, listed with `root`,
    // where the scene's animations find it. Without a root nothing is made
    // (reported).
    boost::intrusive_ptr<scene::IMesh> constructMorph(video::IVideoDriver* driver, const u8* controller,
                                                      CRootSceneNode* root) const;
    // The factory's animator of this file's animations; none for a file
    // without animation channels or a further animation record.
    boost::intrusive_ptr<IColladaSceneNodeAnimator> constructAnimator() const;
    // The same for the file `name` (loaded with flags 0) through a database
    // of `factory` (null: the default) that lives for the call; none when
    // the file cannot be loaded.
    static boost::intrusive_ptr<IColladaSceneNodeAnimator> constructAnimator(const char* name,
                                                                             CColladaFactory* factory);
    // The factory's object for the extra record with this id, or none.
    boost::intrusive_ptr<IReferenceCounted> constructExtraObject(const char* id) const;

    // The string whose stored reference lies at `field` of a record of this
    // file, or null.
    const char* getString(const u8* field) const;
    // The id of a record (at its offset 0; controllers keep theirs at 4).
    const char* getId(const u8* record) const { return getString(record); }

    // Whether `size` bytes at `bytes` lie inside this file's image.
    bool contains(const u8* bytes, u32 size) const;
    // The `size` bytes that the self-relative offset at `field` points at,
    // or null for 0 or a target outside the image.
    u8* getSelfRelative(const u8* field, u32 size) const;
    // Element `index` of the counted array at `field` ({count, self-relative
    // first element}) of `size`-byte elements, or null when the index is not
    // below the count or the elements leave the image.
    u8* getArrayElement(const u8* field, u32 size, u32 index) const;

    // The image offset of a record address of this file (for side tables).
    u32 getOffset(const u8* record) const;

    // ---- Animation targets ----
    // The first channel, in array order, that animates `target` (position
    // and rotation types each match their whole group); none for null.
    u8* findAnimationChannel(const SAnimationTargetDescription* target) const;
    // The first channel whose target UID is `name`, whatever its type (the
    // named curves of particle systems); none for null or no match.
    u8* findAnimationTrack(const char* name) const;
    // The target's value as the file stores it: true with its address in
    // `out` (null for a material parameter without a stored value), false
    // with `out` null when the file has no such value.
    bool getTargetRestValue(const SAnimationTargetDescription* target, const void*& out) const;

    // ---- Scenes ----
    // Load flag bits read by scene construction: 0x40 attaches the file's
    // animator; 0x80 makes every image's texture before the first material.
    static constexpr u32 SCENE_ANIMATOR = 0x40;
    static constexpr u32 SCENE_IMAGES_FIRST = 0x80;
    // The flags of the short static form: mesh, skin and morph data read at
    // load, and the animator attached.
    static constexpr u32 SCENE_DEFAULT_FLAGS = 92;

    // The tree of every visual scene of the file under a new root, finished,
    // with its animator and external files; none without a file. `images`,
    // when given, has one slot per image of the file and receives the
    // textures (with flag 0x80).
    boost::intrusive_ptr<CRootSceneNode> constructScene(video::IVideoDriver* driver, u32 flags,
                                                        boost::intrusive_ptr<video::ITexture>* images = nullptr) const;
    // A new root holding, as its one child, the node with this id (depth
    // first in the first node library); none when there is no such node.
    boost::intrusive_ptr<CRootSceneNode> constructNode(video::IVideoDriver* driver, const char* nodeId) const;
    // Adds the nodes of the node library `libraryId` to `root` and names the
    // root after the library; `root` unchanged without that library.
    CRootSceneNode* constructVisualScene(video::IVideoDriver* driver, const char* libraryId,
                                         CRootSceneNode* root) const;
    // The node of a node record with its instances and children; none when
    // the factory makes no node.
    boost::intrusive_ptr<scene::ISceneNode> constructSceneNode(video::IVideoDriver* driver, const u8* node,
                                                               CRootSceneNode* root) const;

    // The static forms load the file through the resource file manager,
    // work on a temporary database with `factory` (null: the default one)
    // and answer none when the file cannot be loaded.
    static boost::intrusive_ptr<CRootSceneNode> constructScene(const char* fileName, video::IVideoDriver* driver,
                                                               u32 flags, CColladaFactory* factory,
                                                               boost::intrusive_ptr<video::ITexture>* images = nullptr);
    static boost::intrusive_ptr<CRootSceneNode> constructScene(const char* fileName, video::IVideoDriver* driver,
                                                               CColladaFactory* factory = nullptr);
    // The same, handing the scene out through `out`.
    static void constructScene(boost::intrusive_ptr<CRootSceneNode>& out, const char* fileName,
                               video::IVideoDriver* driver, CColladaFactory* factory = nullptr);
    static boost::intrusive_ptr<CRootSceneNode> constructNode(const char* fileName, video::IVideoDriver* driver,
                                                              const char* nodeId, CColladaFactory* factory = nullptr);

    // Objects of single records, through the factory; none when the record
    // is missing. Cameras and lights are registered with `root`.
    boost::intrusive_ptr<scene::ISceneNode> constructCamera(const char* id, CRootSceneNode* root) const;
    boost::intrusive_ptr<scene::ISceneNode> constructLight(const char* id, CRootSceneNode* root) const;
    boost::intrusive_ptr<scene::ISceneNode> constructBlendedNode(const char* id) const;
    boost::intrusive_ptr<scene::ISceneNode> constructNamedMeshNode(video::IVideoDriver* driver, s32 index) const;

    // ---- Controller, segmented and level-of-detail instances ----
    // The mesh of a controller instance record with its materials (through
    // the root's cache) and vertex-attribute maps, its buffers prepared for
    // the factory's streams.
    boost::intrusive_ptr<scene::IMesh> constructControllerInstance(video::IVideoDriver* driver, const u8* instance,
                                                                   CRootSceneNode* root) const;
    // The shared segmented object kept in `root` under `controllerId`, or
    // its variant for the selected segments, made once per root and named
    // "<id>_<mask>_<parameter>". Null when the root has no shared object.
    boost::intrusive_ptr<IReferenceCounted> constructSegmentVariant(u32 mask, s32 parameter, const char* controllerId,
                                                                    CRootSceneNode* root) const;

private:
    enum class ELibrary : u8;
    u8* element(ELibrary library, s32 index) const;
    u8* elementById(ELibrary library, const char* id) const;
    u8* selfRelativeTarget(u32 field, u32 size) const;
    // The material a material binding record names, through the root's
    // cache when a root is given.
    boost::intrusive_ptr<video::CMaterial> constructBindingMaterial(video::IVideoDriver* driver, const u8* binding,
                                                                    CRootSceneNode* root) const;
    boost::intrusive_ptr<scene::ISceneNode> constructInstance(video::IVideoDriver* driver, s32 type, const u8* data,
                                                              const u8* node, CRootSceneNode* root) const;
    boost::intrusive_ptr<scene::ISceneNode> constructSegmentedInstance(video::IVideoDriver* driver, const u8* data,
                                                                       const u8* node, CRootSceneNode* root) const;
    boost::intrusive_ptr<scene::ISceneNode> constructLevelOfDetailInstance(video::IVideoDriver* driver, const u8* data,
                                                                           const u8* node, CRootSceneNode* root) const;
    // The LOD mesh node of a level-of-detail mesh instance: its selector,
    // and the meshes of the levels the factory's level mask keeps.
    boost::intrusive_ptr<scene::ISceneNode> constructLODMeshInstance(video::IVideoDriver* driver, const u8* data,
                                                                     const u8* node, CRootSceneNode* root) const;

    boost::intrusive_ptr<CColladaResFile> m_File;
    CColladaFactory* m_Factory;
};

}  // namespace tessel::collada
