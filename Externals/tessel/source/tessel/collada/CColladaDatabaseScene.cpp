// Scene construction: a file's visual scenes become a tree of scene nodes
// under a root node, with every instance kind a node record can hold.
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ResourcePaths.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaFactory.h"
#include "tessel/collada/CColladaResFile.h"
#include "tessel/collada/CColladaSegmentedMeshSceneNode.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/collada/CRotatingBillboardSceneNode.h"
#include "tessel/collada/IColladaMesh.h"
#include "tessel/collada/ISegmentedControllerData.h"
#include "tessel/collada/animation/CPForceSceneNode.h"
#include "tessel/collada/animation/CParticleSystemSceneNode.h"
#include "tessel/collada/animation/IColladaSceneNodeAnimator.h"
#include "tessel/collada/animation/ParticleParameterAnimation.h"
#include "tessel/core/ProcessBuffer.h"
#include "tessel/core/loadBytes.h"
#include "tessel/core/quaternion.h"
#include "tessel/os/Printer.h"
#include "tessel/scene/CEmptySceneNode.h"
#include "tessel/scene/CLODSceneNode.h"
#include "tessel/scene/IMesh.h"
#include "tessel/scene/ISceneNodeAnimator.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialVertexAttributeMap.h"
#include "tessel/video/ITexture.h"
#include "zkf/core/ProfilerScope.h"

namespace tessel::collada {

namespace {

// The record ends with the billboard word: 76 + 4 = 80. Children and instances are counted arrays
// of 8 bytes each, a count and a reference, which is why they lie at 56 and 64 with the next field
// 8 further on.
constexpr u32 NodeSize = 80;
constexpr u32 NodeChildren = 56;
constexpr u32 NodeInstances = 64;
constexpr u32 NodeExtra = 72;
constexpr u32 NodeBillboard = 76;
// An entry is a type number at 0 and a self-relative reference to the instance data at 4.
constexpr u32 InstanceEntrySize = 8;
constexpr u32 SceneInstances = 212;
constexpr u32 VisualSceneInstance = 6;
// This reaches the end of the visible flag, the last common field read: 24 + 4 = 28.
constexpr u32 InstanceDataSize = 28;
constexpr u32 SceneBindingRecordSize = 60;
constexpr u32 SceneBindingMaterialIndex = 8;
constexpr u32 SceneInstanceBindings = 12;
constexpr u32 ParticleParameters = 8;
constexpr s32 BlendedNodeInstance = 12;
constexpr u32 SceneControllerRecordSize = 12;
// A level record embeds a full node record at 8, so its further nodes start at 8 + 80 = 88, its
// child levels at 96 and its controller reference at 104, which ends the record at 108.
constexpr u32 LevelOfDetailSize = 108;
constexpr u32 LevelOfDetailNodes = 88;
constexpr u32 LevelOfDetailLevels = 96;
constexpr u32 LevelOfDetailController = 104;
// Node records nest through offsets a file could point backwards: deeper
// trees are refused rather than followed without end.
constexpr u32 MaxNodeDepth = 256;
// Segment masks are 32-bit: a count above this cannot be selected.
constexpr s32 MaxSegments = 31;
constexpr auto FrustumBox = static_cast<scene::E_CULLING_TYPE>(2);

// The nodes being built on this thread, as (file, node id), and the depth
// of the build: a node instance of itself or of one of its ancestors would
// otherwise be built again without end.
thread_local std::set<std::pair<std::string, std::string>> t_NodesInBuild;
// The count belongs to the thread and not to a database, so a chain of node instances that passes
// from file to file is bounded by the same limit as one nested tree.
thread_local u32 t_Depth = 0;

// Scope guard for one call of constructSceneNode: it enters the node's key and raises the depth,
// and undoes both on every way out. A node without an id is counted in the depth but cannot be
// recognised by key.
struct SNodeInBuild {
    SNodeInBuild(const char* file, const char* id) : key(file, id != nullptr ? id : ""), added(id != nullptr)
    {
        if (added) {
            // When the key is already present, the entry belongs to an outer guard. Clearing the
            // flag keeps this guard's destructor from erasing it while the outer node is still
            // being built.
            added = t_NodesInBuild.insert(key).second;
        }
        ++t_Depth;
    }
    ~SNodeInBuild()
    {
        if (added) {
            t_NodesInBuild.erase(key);
        }
        --t_Depth;
    }
    // A copy would erase the key and lower the depth a second time.
    SNodeInBuild(const SNodeInBuild&) = delete;
    SNodeInBuild& operator=(const SNodeInBuild&) = delete;

    std::pair<std::string, std::string> key;
    bool added;
};

// The id a reference names: the text after its leading '#'.
const char* referencedId(const char* reference)
{
    // Null and empty references both become null, so callers have one case to test. "#lamp" gives
    // "lamp", while a lone "#" gives an empty string and not null.
    return reference != nullptr && reference[0] != '\0' ? reference + 1 : nullptr;
}

zkf::debugger::ProfilerCategory& colladaCategory()
{
    static zkf::debugger::ProfilerCategory category("tessel/Collada", true);
    return category;
}

bool segmentSelected(u32 mask, s32 segment)
{
    // The range test comes first because shifting a 32-bit value by a negative amount or by 32 or
    // more is undefined.
    return segment >= 0 && segment < 32 && ((mask >> segment) & 1u) != 0;
}

// The nodes that stand for segment `segment` in a level tree whose level at
// `countdown` is `level`.
void gatherSegment(const scene::SLODTreeNode& level, s32 countdown, s32 segment,
                   std::vector<boost::intrusive_ptr<scene::ISceneNode>>& out)
{
    // The countdown starts at the highest segment on the root level and drops by one per
    // generation. With three segments, asking for segment 0 starts at 2, collects the further
    // nodes at 2 and at 1, then takes the main node of each level at 0. Asking for segment 2 stops
    // at once with the root's main node. A branch that ends early adds just the further nodes it
    // passed.
    if (countdown == segment) {
        if (level.Node) {
            out.push_back(level.Node);
        }
        return;
    }
    out.insert(out.end(), level.FurtherNodes.begin(), level.FurtherNodes.end());
    for (const scene::SLODTreeNode* child : level.Children) {
        gatherSegment(*child, countdown - 1, segment, out);
    }
}

// Both kinds of slash count as separators, and the last one is dropped with the name:
// "models/door" gives "models". A bare name gives ".", so a caller can append "/" and another name
// in either case.
std::string folderOf(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// The material records of this file that an instance's bindings name by
// index, in binding order. An index outside the materials is reported by
// the lookup and skipped.
std::vector<const u8*> boundMaterialRecords(const CColladaDatabase& db, const u8* data)
{
    // The caller must have checked that the record reaches at least byte 20, the end of the
    // counted array at 12. constructInstance does so with its 28-byte test before it comes here.
    std::vector<const u8*> records;
    const u32 count = core::loadBytes<u32>(data + SceneInstanceBindings);
    for (u32 i = 0; i < count; ++i) {
        const u8* binding = db.getArrayElement(data + SceneInstanceBindings, SceneBindingRecordSize, i);
        if (binding == nullptr) {
            os::Printer::logf(ELL_ERROR, "database %s: material binding %u lies outside the file", db.getFileName(), i);
            break;
        }
        if (const u8* record = db.getMaterial(core::loadBytes<s32>(binding + SceneBindingMaterialIndex))) {
            records.push_back(record);
        }
    }
    return records;
}

// One texture slot per image of a file, in the building thread's scratch
// memory: the textures stay referenced from before the first material until
// the scene is built, then go with the slots.
class CSceneImageSlots {
public:
    // With a count of zero or less, or when no block can be had, the object stays empty: get()
    // returns null and the destructor does nothing.
    explicit CSceneImageSlots(s32 count)
    {
        if (count <= 0) {
            return;
        }
        // The slots must not be lost for want of scratch room.
        const core::ScopedThreadFlagRestore restore;
        core::setProcessBufferHeapFallbackEnabled(true);
        const auto slots = static_cast<size_t>(count);
        void* block = core::allocProcessBuffer(slots * sizeof(boost::intrusive_ptr<video::ITexture>));
        if (block == nullptr) {
            return;
        }
        m_Slots = static_cast<boost::intrusive_ptr<video::ITexture>*>(block);
        // The block is raw memory. Assigning to an intrusive_ptr releases its old value first, so
        // each slot has to be constructed as a null pointer before anyone stores a texture in it.
        std::uninitialized_value_construct_n(m_Slots, slots);
        m_Count = slots;
    }
    ~CSceneImageSlots()
    {
        if (m_Slots == nullptr) {
            return;
        }
        // The pointers are destroyed first, which drops their texture references, and the memory
        // is handed back after that. The block did not come from new, so nothing else would run
        // their destructors.
        std::destroy_n(m_Slots, m_Count);
        core::releaseProcessBuffer(m_Slots);
    }
    // Two copies would destroy the same slots and release the same block twice.
    CSceneImageSlots(const CSceneImageSlots&) = delete;
    CSceneImageSlots& operator=(const CSceneImageSlots&) = delete;

    boost::intrusive_ptr<video::ITexture>* get() const { return m_Slots; }

private:
    boost::intrusive_ptr<video::ITexture>* m_Slots = nullptr;
    size_t m_Count = 0;
};

}  // namespace

// Builds every visual scene that the root record names under one new root node, then finishes that
// root. It returns null without a file or when the factory makes no root; a file with no root
// record still gives a root without scenes.
boost::intrusive_ptr<CRootSceneNode> CColladaDatabase::constructScene(
    video::IVideoDriver* driver, u32 flags, boost::intrusive_ptr<video::ITexture>* images) const
{
    // The text is put together only while the category is enabled. It is declared before the
    // profiler scope, which receives a pointer into it, so it is destroyed after the scope.
    std::string detail;
    if (colladaCategory().IsEnabled()) {
        detail = std::string("File: ") + getFileName();
    }
    zkf::debugger::ProfilerScope scope("[Tessel] CColladaDatabase::constructScene", detail.c_str(), colladaCategory());
    if (!m_File) {
        return nullptr;
    }
    // The textures of every image exist before the first material asks for
    // them, and stay referenced until the scene is built.
    const bool imagesFirst = (flags & SCENE_IMAGES_FIRST) != 0;
    // Slots are needed only when images come first and the caller passed none; otherwise the count
    // is 0 and the object stays empty. Being a local of the whole method, it keeps its references
    // through loadExternalFiles at the end.
    const CSceneImageSlots ownImages(imagesFirst && images == nullptr ? getImageCount() : 0);
    if (imagesFirst) {
        constructImages(driver, images != nullptr ? images : ownImages.get());
    }
    boost::intrusive_ptr<CRootSceneNode> root = m_Factory->createRootSceneNode(*this);
    if (!root) {
        return nullptr;
    }
    const u8* rootRecord = getRoot();
    const u32 sceneCount = rootRecord != nullptr ? core::loadBytes<u32>(rootRecord + SceneInstances) : 0;
    for (u32 i = 0; i < sceneCount; ++i) {
        const u8* entry = getArrayElement(rootRecord + SceneInstances, InstanceEntrySize, i);
        if (entry == nullptr) {
            os::Printer::logf(ELL_ERROR, "database %s: scene instance %u lies outside the file", getFileName(), i);
            break;
        }
        // Entries of another type are skipped without a message, and the loop goes on to the next
        // one.
        if (core::loadBytes<u32>(entry) != VisualSceneInstance) {
            continue;
        }
        // Eight bytes are asked for because the reference to the library sits at 4 and is itself 4
        // bytes wide.
        const u8* data = getSelfRelative(entry + 4, 8);
        const char* library = data != nullptr ? referencedId(getString(data + 4)) : nullptr;
        if (library != nullptr) {
            constructVisualScene(driver, library, root.get());
        }
    }
    // These steps run once, after the last visual scene has been attached, so they work on the
    // complete tree. Moving them into the loop would run them on a partly built root and repeat
    // them for each scene.
    root->finishConstruction();
    root->resolveLightParameters();
    if ((flags & SCENE_ANIMATOR) != 0) {
        if (boost::intrusive_ptr<scene::ISceneNodeAnimator> animator = constructAnimator()) {
            root->addAnimator(animator.get());
        }
    }
    root->loadExternalFiles(driver, flags);
    return root;
}

// Adds the top-level nodes of one library to the given root. The return value is that same root
// even when the library is not found, so it does not tell whether anything was built.
CRootSceneNode* CColladaDatabase::constructVisualScene(video::IVideoDriver* driver, const char* libraryId,
                                                       CRootSceneNode* root) const
{
    const u8* library = getNodeLibrary(libraryId);
    if (library == nullptr || root == nullptr) {
        return root;
    }
    // The name is set on the shared root, so when a file lists several visual scenes the last one
    // found decides it.
    root->setName(getString(library + 4));
    const u32 count = core::loadBytes<u32>(library + 8);
    for (u32 i = 0; i < count; ++i) {
        const u8* node = getArrayElement(library + 8, NodeSize, i);
        if (node == nullptr) {
            os::Printer::logf(ELL_ERROR, "database %s: node %u of library %s lies outside the file", getFileName(), i,
                              libraryId);
            break;
        }
        // A node that cannot be built is left out and its siblings still follow; only an array
        // element outside the file ends the loop.
        if (boost::intrusive_ptr<scene::ISceneNode> built = constructSceneNode(driver, node, root)) {
            root->addChild(built.get());
        }
    }
    return root;
}

namespace {

// The node record with `id` below the counted array at `field`, depth first.
const u8* findNodeRecord(const CColladaDatabase& db, const u8* field, const char* id, u32 depth)
{
    // The 8 bytes are the count and the array reference, which must be readable before the count
    // is loaded. The depth limit ends the search where child offsets lead back to an earlier
    // record.
    if (depth > MaxNodeDepth || !db.contains(field, 8)) {
        return nullptr;
    }
    const u32 count = core::loadBytes<u32>(field);
    for (u32 i = 0; i < count; ++i) {
        const u8* node = db.getArrayElement(field, NodeSize, i);
        if (node == nullptr) {
            return nullptr;
        }
        const char* nodeId = db.getId(node);
        // A node is compared before its children, so when an id occurs twice the first one met in
        // depth-first order wins.
        if (nodeId != nullptr && std::string_view(nodeId) == id) {
            return node;
        }
        // A null result from below means only that this subtree lacks the id or could not be read
        // further, so the search carries on with the next sibling.
        if (const u8* found = findNodeRecord(db, node + NodeChildren, id, depth + 1)) {
            return found;
        }
    }
    return nullptr;
}

}  // namespace

// Builds a single node of library 0, found by id at any level of nesting, under a root of its own.
// The root is finished as in constructScene, but no light parameters are resolved, no animator is
// added and no external files are loaded here.
boost::intrusive_ptr<CRootSceneNode> CColladaDatabase::constructNode(video::IVideoDriver* driver,
                                                                     const char* nodeId) const
{
    const u8* library = getNodeLibrary(0);
    if (library == nullptr || nodeId == nullptr) {
        return nullptr;
    }
    // The set holds the nodes that constructSceneNode is working on further up this thread's
    // stack. If node "a" holds an instance of "a", building "a" enters the key, the instance
    // arrives here, finds it and gets null, and "a" is completed without that instance.
    if (t_NodesInBuild.count({getFileName(), nodeId}) != 0) {
        os::Printer::logf(ELL_ERROR, "database %s: node %s instances itself; the instance is left out", getFileName(),
                          nodeId);
        return nullptr;
    }
    const u8* node = findNodeRecord(*this, library + 8, nodeId, 0);
    if (node == nullptr) {
        return nullptr;
    }
    boost::intrusive_ptr<CRootSceneNode> root = m_Factory->createRootSceneNode(*this);
    if (!root) {
        return nullptr;
    }
    if (boost::intrusive_ptr<scene::ISceneNode> built = constructSceneNode(driver, node, root.get())) {
        root->addChild(built.get());
    }
    root->finishConstruction();
    return root;
}

// Creates the node, attaches its instances, applies name and transform, and then builds the
// children recursively. The same root is passed all the way down so that cameras, lights and
// controllers found at any depth register with it. Null means that the node and everything below
// it are left out.
boost::intrusive_ptr<scene::ISceneNode> CColladaDatabase::constructSceneNode(video::IVideoDriver* driver,
                                                                             const u8* node, CRootSceneNode* root) const
{
    if (!m_File || !contains(node, NodeSize)) {
        return nullptr;
    }
    // The test runs before the guard raises the count, so 256 nodes may be nested and the next one
    // is refused.
    if (t_Depth >= MaxNodeDepth) {
        os::Printer::logf(ELL_ERROR, "database %s: node tree deeper than %u levels", getFileName(), MaxNodeDepth);
        return nullptr;
    }
    // The guard has to live until the method returns: instances and children are built under it,
    // and those are the calls that could come back to this node.
    const SNodeInBuild guard(getFileName(), getId(node));
    const u32 instanceCount = core::loadBytes<u32>(node + NodeInstances);
    bool merge = false;
    boost::intrusive_ptr<scene::ISceneNode> result;
    if (core::loadBytes<u32>(node + NodeBillboard) != 0) {
        result = m_Factory->createBillboardSceneNode(*this, node);
    } else {
        // Merging replaces the node with its instance, which can work for one instance only, as a
        // second would push out the first. The factory is therefore not asked when there are more,
        // and a billboard node never merges.
        if (instanceCount <= 1) {
            merge = m_Factory->attachesInstancesToRoot(*this, node);
        }
        result = m_Factory->createNodeSceneNode(*this, node);
    }
    if (!result) {
        return nullptr;
    }
    for (u32 i = 0; i < instanceCount; ++i) {
        const u8* entry = getArrayElement(node + NodeInstances, InstanceEntrySize, i);
        if (entry == nullptr) {
            os::Printer::logf(ELL_ERROR, "database %s: instance %u lies outside the file", getFileName(), i);
            break;
        }
        const auto type = core::loadBytes<s32>(entry);
        // Four bytes is the least an instance can have, a single index or reference.
        // constructInstance and the methods it calls check the longer records.
        const u8* data = getSelfRelative(entry + 4, 4);
        boost::intrusive_ptr<scene::ISceneNode> object =
            data != nullptr ? constructInstance(driver, type, data, node, root) : nullptr;
        if (!object) {
            continue;
        }
        // When merging, the instance takes the place of the node made above and is registered with
        // the root under the node's id, since no separate node is left to carry it. Type 16 is
        // attached as a child even then.
        if (merge && type != 16) {
            if (root != nullptr) {
                root->addNamedInstance(getId(node), object.get());
            }
            result = object;
        } else {
            result->addChild(object.get());
        }
        // A force field brings itself up to date once it sits in the tree.
        if (type == BlendedNodeInstance) {
            if (auto* force = dynamic_cast<CPForceSceneNode*>(object.get())) {
                force->refresh(force->getRefreshFlag());
            }
        }
    }
    // Name, transform and visibility are applied after the instance loop because a merge may have
    // swapped the result by now. Set earlier, they would be lost with the discarded node. For a
    // merged object this visibility also overrides the one read from the instance record.
    result->setName(getString(node + 4));
    result->setPosition(core::vector3df(core::loadBytes<f32>(node + 12), core::loadBytes<f32>(node + 16),
                                        core::loadBytes<f32>(node + 20)));
    result->setRotation(core::quaternion(core::loadBytes<f32>(node + 24), core::loadBytes<f32>(node + 28),
                                         core::loadBytes<f32>(node + 32), core::loadBytes<f32>(node + 36)));
    result->setScale(core::vector3df(core::loadBytes<f32>(node + 40), core::loadBytes<f32>(node + 44),
                                     core::loadBytes<f32>(node + 48)));
    result->setVisible(core::loadBytes<u32>(node + 52) != 0);
    const u32 childCount = core::loadBytes<u32>(node + NodeChildren);
    // Child records lie inline in the array, a full 80 bytes each, unlike instances, which are
    // reached through a reference.
    for (u32 i = 0; i < childCount; ++i) {
        const u8* child = getArrayElement(node + NodeChildren, NodeSize, i);
        if (child == nullptr) {
            os::Printer::logf(ELL_ERROR, "database %s: child node %u lies outside the file", getFileName(), i);
            break;
        }
        // A refused child is skipped, so a fault deep in the tree costs that branch and not its
        // parent.
        if (boost::intrusive_ptr<scene::ISceneNode> built = constructSceneNode(driver, child, root)) {
            result->addChild(built.get());
        }
    }
    return result;
}

// Turns one instance entry into a scene node by its type number. The record layout depends on the
// type: the rendering layer, for example, is read at 20 for types 2, 3 and 9, at 8 for lights and
// at 16 for type 13. A null result makes the caller skip the entry.
boost::intrusive_ptr<scene::ISceneNode> CColladaDatabase::constructInstance(video::IVideoDriver* driver, s32 type,
                                                                            const u8* data, const u8* node,
                                                                            CRootSceneNode* root) const
{
    const u8* extra = getSelfRelative(node + NodeExtra, 1);
    // Every kind but the bare index records carries at least the common
    // record; a shorter one at the end of the file is refused.
    if (type != 12 && type != 16 && type != 14 && !contains(data, InstanceDataSize)) {
        os::Printer::logf(ELL_ERROR, "database %s: instance of type %d lies outside the file", getFileName(), type);
        return nullptr;
    }
    switch (type) {
    case 1:
        return constructCamera(referencedId(getString(data + 4)), root);
    case 2: {
        boost::intrusive_ptr<scene::IMesh> mesh = constructControllerInstance(driver, data, root);
        const auto* colladaMesh = dynamic_cast<const IColladaMesh*>(mesh.get());
        // Kinds 2 and 3 go to the skinned node. A mesh that is no IColladaMesh, or no mesh at all,
        // counts as kind 0 and takes the plain path.
        const s32 kind = colladaMesh != nullptr ? colladaMesh->getColladaMeshType() : 0;
        boost::intrusive_ptr<scene::ISceneNode> object =
            kind == 2 || kind == 3 ? m_Factory->createSkinnedMeshSceneNode(*this, mesh.get(), extra)
                                   : m_Factory->createMeshSceneNode(*this, mesh.get(), extra);
        if (object) {
            object->setVisible(core::loadBytes<u32>(data + 24) != 0);
            object->setRenderingLayer(core::loadBytes<s32>(data + 20));
            object->setAutomaticCulling(0, FrustumBox);
        }
        return object;
    }
    case 3: {
        boost::intrusive_ptr<scene::IMesh> mesh = constructGeometry(driver, data, root);
        // Without geometry no node is made, whereas a controller instance goes to the factory in
        // either case.
        if (!mesh) {
            return nullptr;
        }
        boost::intrusive_ptr<scene::ISceneNode> object = m_Factory->createMeshSceneNode(*this, mesh.get(), extra);
        if (object) {
            object->setVisible(core::loadBytes<u32>(data + 24) != 0);
            object->setRenderingLayer(core::loadBytes<s32>(data + 20));
        }
        return object;
    }
    case 4: {
        boost::intrusive_ptr<scene::ISceneNode> object = constructLight(referencedId(getString(data + 4)), root);
        if (object) {
            object->setRenderingLayer(core::loadBytes<s32>(data + 8));
        }
        return object;
    }
    case 9: {
        // The particle system is looked up by id. The instance adds its material bindings, its
        // layer and the values from 24 on, which go straight to the factory.
        const u8* record = getParticleSystem(referencedId(getString(data + 4)));
        boost::intrusive_ptr<scene::ISceneNode> object =
            record != nullptr ? m_Factory->createParticleSystemSceneNode(*this, driver, record, data + 24, root)
                              : nullptr;
        if (!object) {
            return nullptr;
        }
        auto* system = dynamic_cast<CParticleSystemSceneNode*>(object.get());
        // Every binding gets a material of its own, even for a material
        // the scene has already made.
        for (const u8* material : boundMaterialRecords(*this, data)) {
            // The material comes from the root when there is one; without a root the database
            // makes it directly.
            const boost::intrusive_ptr<video::CMaterial> made =
                root != nullptr ? root->constructCachedMaterial(*this, material, driver)
                                : constructMaterial(driver, material, nullptr);
            if (system != nullptr && made) {
                system->setMaterial(made.get());
            }
        }
        object->setRenderingLayer(core::loadBytes<s32>(data + 20));
        if (system != nullptr) {
            const u8* parameters = getSelfRelative(data + ParticleParameters, 1);
            // The sharing flag and the stream options are read once and given to both the system
            // and its parameter curves, so the two work with the same settings.
            const bool sharing = m_Factory->getNodeSharingFlag(*this, parameters);
            const SStreamDescriptor options = m_Factory->getNodeStreamDescriptor(*this, parameters);
            system->setStreamDescriptor(sharing, options);
            bindParticleParameterCurves(*system, sharing, options);
        }
        return object;
    }
    case 10: {
        const char* fileId = getString(data);
        const char* nodeId = referencedId(getString(data + 4));
        if (nodeId == nullptr) {
            return nullptr;
        }
        boost::intrusive_ptr<CRootSceneNode> built;
        // An empty or absent file name means a node of this file. Otherwise the name is taken
        // relative to the folder of this file: from "models/door", the name "lamp" leads to
        // "models/lamp".
        if (fileId != nullptr && fileId[0] != '\0') {
            // The name comes from the data, so it is tested before it becomes part of a path and
            // before anything is opened.
            if (!staysInFolder(fileId)) {
                os::Printer::logf(ELL_ERROR, "database %s: node instance of %s names a file outside its folder: %s",
                                  getFileName(), nodeId, fileId);
                return nullptr;
            }
            const std::string path = folderOf(getFileName()) + "/" + fileId;
            // This form opens a second database with the same factory. The set of nodes in build
            // and the depth count carry over, since they belong to the thread.
            built = constructNode(path.c_str(), driver, nodeId, m_Factory);
            // The external file's animator is attached to the nested root, not to the outer one.
            // An instance within this file gets none here.
            if (built && m_Factory->shouldConstructExternalAnimator(*this)) {
                if (boost::intrusive_ptr<scene::ISceneNodeAnimator> animator =
                        constructAnimator(path.c_str(), m_Factory)) {
                    built->addAnimator(animator.get());
                }
            }
        } else {
            built = constructNode(driver, nodeId);
        }
        // The nested node has a root of its own, so its particle systems registered there. The
        // first one is passed on to the outer root; front() needs the emptiness test before it.
        if (built && root != nullptr && !built->getParticleSystems().empty()) {
            root->addParticleSystem(built->getParticleSystems().front());
        }
        // The nested root itself becomes the object that is attached to the instancing node.
        return built;
    }
    case 11: {
        const u8* record = getControllerSceneNode(referencedId(getString(data + 4)));
        boost::intrusive_ptr<scene::ISceneNode> object =
            record != nullptr ? m_Factory->createControllerSceneNode(*this, driver, record, root) : nullptr;
        // The node makes each bound material itself.
        if (auto* billboard = dynamic_cast<CRotatingBillboardSceneNode*>(object.get())) {
            for (const u8* material : boundMaterialRecords(*this, data)) {
                billboard->setMaterial(material, driver);
            }
        }
        return object;
    }
    case 12:
        return constructBlendedNode(referencedId(getString(data)));
    case 13: {
        boost::intrusive_ptr<scene::IMesh> mesh = m_Factory->createSegmentedMesh(*this, driver, data, root);
        boost::intrusive_ptr<scene::ISceneNode> object =
            m_Factory->createSegmentedMeshSceneNode(*this, mesh.get(), extra);
        if (object) {
            object->setRenderingLayer(core::loadBytes<s32>(data + 16));
            object->setAutomaticCulling(0, FrustumBox);
        }
        return object;
    }
    case 14:
        return constructSegmentedInstance(driver, data, node, root);
    case 15:
        return constructLevelOfDetailInstance(driver, data, node, root);
    case 16:
        return constructNamedMeshNode(driver, core::loadBytes<s32>(data));
    case 17:
        return constructLODMeshInstance(driver, data, node, root);
    default:
        // Types 5 to 8 and unknown ones make nothing.
        return nullptr;
    }
}

boost::intrusive_ptr<scene::ISceneNode> CColladaDatabase::constructCamera(const char* id, CRootSceneNode* root) const
{
    const u8* record = getCamera(id);
    boost::intrusive_ptr<scene::ISceneNode> camera =
        record != nullptr ? m_Factory->createCameraSceneNode(*this, record) : nullptr;
    // Without a root the camera is still built and returned; it is just not entered in a list.
    if (camera && root != nullptr) {
        root->addCamera(camera.get());
    }
    return camera;
}

boost::intrusive_ptr<scene::ISceneNode> CColladaDatabase::constructLight(const char* id, CRootSceneNode* root) const
{
    const u8* record = getLight(id);
    boost::intrusive_ptr<scene::ISceneNode> light =
        record != nullptr ? m_Factory->createLightSceneNode(*this, record) : nullptr;
    // Lights are registered while the tree is built, ahead of the resolveLightParameters call that
    // constructScene makes on the same root.
    if (light && root != nullptr) {
        root->addLight(light.get());
    }
    return light;
}

boost::intrusive_ptr<scene::ISceneNode> CColladaDatabase::constructBlendedNode(const char* id) const
{
    const u8* record = getBlendedNode(id);
    if (record == nullptr) {
        return nullptr;
    }
    // The factory picks the force field by the kind byte at 8.
    return m_Factory->createBlendedSceneNode(*this, record);
}

boost::intrusive_ptr<scene::ISceneNode> CColladaDatabase::constructNamedMeshNode(video::IVideoDriver* driver,
                                                                                 s32 index) const
{
    // An index outside the array is reported by the lookup.
    const u8* record = getNamedMeshNode(index);
    return record != nullptr ? m_Factory->createNamedMeshSceneNode(*this, driver, record) : nullptr;
}

// ---- Static forms ----

boost::intrusive_ptr<CRootSceneNode> CColladaDatabase::constructScene(const char* fileName, video::IVideoDriver* driver,
                                                                      u32 flags, CColladaFactory* factory,
                                                                      boost::intrusive_ptr<video::ITexture>* images)
{
    // The database exists only for this call. Its constructor cannot return a failure, so the
    // missing file shows as a null m_File and becomes a null root here.
    const CColladaDatabase database(fileName, flags, factory);
    return database.m_File ? database.constructScene(driver, flags, images) : nullptr;
}

boost::intrusive_ptr<CRootSceneNode> CColladaDatabase::constructScene(const char* fileName, video::IVideoDriver* driver,
                                                                      CColladaFactory* factory)
{
    return constructScene(fileName, driver, SCENE_DEFAULT_FLAGS, factory);
}

void CColladaDatabase::constructScene(boost::intrusive_ptr<CRootSceneNode>& out, const char* fileName,
                                      video::IVideoDriver* driver, CColladaFactory* factory)
{
    // The assignment releases whatever root the caller held, and on failure leaves the pointer
    // null.
    out = constructScene(fileName, driver, factory);
}

boost::intrusive_ptr<CRootSceneNode> CColladaDatabase::constructNode(const char* fileName, video::IVideoDriver* driver,
                                                                     const char* nodeId, CColladaFactory* factory)
{
    const CColladaDatabase database(fileName, 0u, factory);
    return database.m_File ? database.constructNode(driver, nodeId) : nullptr;
}

// ---- Controller, segmented and level-of-detail instances ----

boost::intrusive_ptr<scene::IMesh> CColladaDatabase::constructControllerInstance(video::IVideoDriver* driver,
                                                                                 const u8* instance,
                                                                                 CRootSceneNode* root) const
{
    // The last fixed field is the counted array of bindings at 12, which ends at 20. That is less
    // than the 28 bytes of a full instance, so segment records can be passed in as well.
    if (!m_File || !contains(instance, 20)) {
        return nullptr;
    }
    const char* id = referencedId(getString(instance + 4));
    const boost::intrusive_ptr<IReferenceCounted> object = constructController(driver, id, root);
    // The controller comes back as a plain counted object; one that is not a mesh yields null
    // here. The new pointer takes its own reference.
    boost::intrusive_ptr<scene::IMesh> mesh(dynamic_cast<scene::IMesh*>(object.get()));
    if (!mesh) {
        return nullptr;
    }
    std::vector<const u8*> bindings;
    const u32 count = core::loadBytes<u32>(instance + 12);
    for (u32 i = 0; i < count; ++i) {
        const u8* binding = getArrayElement(instance + 12, SceneBindingRecordSize, i);
        if (binding == nullptr) {
            os::Printer::logf(ELL_ERROR, "database %s: material binding %u lies outside the file", getFileName(), i);
            break;
        }
        // The record is kept at the same index as its material slot. Since a bad binding ends the
        // loop, the two lists never drift apart.
        bindings.push_back(binding);
        // The attribute map is left null for now, because it is made from the mesh and has to wait
        // until the buffers are prepared.
        mesh->setMaterial(i, constructBindingMaterial(driver, binding, root), nullptr);
    }
    const u8* controller = getController(id);
    const SStreamDescriptor vertexStreams = m_Factory->getControllerVertexStreamDescriptor(*this, controller);
    const SStreamDescriptor indexStreams = m_Factory->getControllerIndexStreamDescriptor(*this, controller);
    const bool sharing = m_Factory->isSharingProcessBuffer(*this, controller);
    if (auto* colladaMesh = dynamic_cast<IColladaMesh*>(mesh.get());
        colladaMesh != nullptr && contains(controller, SceneControllerRecordSize)) {
        // The word at 0 selects the kind of controller: 0 takes the factory's index layout and 1
        // the fixed morph layout. For another value no buffers are prepared here.
        const u32 type = core::loadBytes<u32>(controller);
        if (type == 0) {
            colladaMesh->prepareBuffers(driver, sharing, vertexStreams, indexStreams);
        } else if (type == 1) {
            // Morph targets keep their indices in this layout, whatever the
            // factory prefers.
            colladaMesh->prepareBuffers(driver, sharing, vertexStreams, SStreamDescriptor{4, 2, false});
        }
    }
    // The second pass fills in the maps. It reads each material back from the mesh and sets the
    // same one again, this time together with its map.
    for (u32 i = 0; i < bindings.size(); ++i) {
        const boost::intrusive_ptr<video::CMaterial> material = mesh->getMaterial(i);
        mesh->setMaterial(
            i, material, m_Factory->createVertexAttributeMap(*this, bindings[i], mesh.get(), material.get(), i, false));
    }
    return mesh;
}

boost::intrusive_ptr<scene::IMesh> CColladaDatabase::constructMeshInstance(video::IVideoDriver* driver,
                                                                           const u8* instance,
                                                                           CRootSceneNode* root) const
{
    if (!m_File || !contains(instance, InstanceDataSize)) {
        return nullptr;
    }
    const char* reference = getString(instance + 4);
    // The controllers are asked first: if the reference names one, the instance is treated as
    // skinned or morphed, and otherwise the same record is read as a geometry instance.
    if (reference != nullptr && getController(referencedId(reference)) != nullptr) {
        return constructControllerInstance(driver, instance, root);
    }
    return constructGeometry(driver, instance, root);
}

// Returns the controller data for a chosen set of segments, and keeps each variant in the root so
// that equal selections share one object. The controller must have been constructed into this root
// beforehand, because it is looked up there and not built here.
boost::intrusive_ptr<IReferenceCounted> CColladaDatabase::constructSegmentVariant(u32 mask, s32 parameter,
                                                                                  const char* controllerId,
                                                                                  CRootSceneNode* root) const
{
    if (root == nullptr || controllerId == nullptr) {
        return nullptr;
    }
    auto* shared = dynamic_cast<ISegmentedControllerData*>(root->findControllerData(core::SSharedString(controllerId)));
    if (shared == nullptr) {
        return nullptr;
    }
    const s32 count = shared->getSegmentCount();
    // The limit also keeps the shift below defined: with 31 segments it is 1u << 31, while 32 or a
    // negative count would be out of range for a 32-bit value.
    if (count < 0 || count > MaxSegments) {
        os::Printer::logf(ELL_ERROR, "database %s: controller %s has %d segments, more than a mask can select",
                          getFileName(), controllerId, count);
        return nullptr;
    }
    // Three segments give (1 << 3) - 1 = 7, one bit per segment. Mask 13 (binary 1101) then
    // becomes 5, segments 0 and 2, because its top bit names no segment.
    const u32 full = (1u << count) - 1u;
    const u32 selected = mask & full;
    // With every segment chosen the shared data serves as it is and the parameter plays no part. A
    // controller with no segments also ends here, since both values are 0.
    if (selected == full) {
        return shared;
    }
    // The key uses the trimmed mask, so masks that differ only in bits beyond the last segment
    // find the same variant. Controller "door" with selection 5 and parameter 2 gives "door_5_2".
    const std::string name =
        std::string(controllerId) + "_" + std::to_string(selected) + "_" + std::to_string(parameter);
    const core::SSharedString key(name.c_str());
    if (IReferenceCounted* kept = root->findControllerData(key)) {
        return kept;
    }
    boost::intrusive_ptr<ISegmentedControllerData> variant = shared->makeVariant(mask, parameter);
    if (!variant) {
        return nullptr;
    }
    variant->setName(name);
    // Stored under the very key searched above, so the next request with this selection returns
    // the kept object.
    root->addControllerData(key, variant.get());
    return variant;
}

boost::intrusive_ptr<scene::ISceneNode> CColladaDatabase::constructSegmentedInstance(video::IVideoDriver* driver,
                                                                                     const u8* data, const u8* node,
                                                                                     CRootSceneNode* root) const
{
    // The record is a controller reference at 0, a segment count at 4 and a reference to the
    // entries at 8, 12 bytes in all.
    if (!contains(data, 12)) {
        return nullptr;
    }
    const char* id = referencedId(getString(data));
    const u8* controller = getController(id);
    const CColladaFactory::SSegmentSelection selection = m_Factory->getInstanceBinding(*this, node, data);
    if (controller == nullptr) {
        return nullptr;
    }
    const s32 count = core::loadBytes<s32>(data + 4);
    if (count < 0 || count > MaxSegments) {
        os::Printer::logf(ELL_ERROR,
                          "database %s: segmented instance of %s has %d segments, more than a mask can select",
                          getFileName(), id, count);
        return nullptr;
    }
    // The result is not used directly: the call matters because constructSegmentVariant looks for
    // the controller data in the root. Swapping the two would make the first instance of a
    // controller find nothing.
    constructController(driver, controller, root);
    const boost::intrusive_ptr<IReferenceCounted> variant =
        constructSegmentVariant(selection.mask, selection.parameter, id, root);
    // The variant may be null, for example without a root. The cast then gives null too, and the
    // node is still created and can receive segment meshes.
    boost::intrusive_ptr<CColladaSegmentedMeshSceneNode> result(
        new CColladaSegmentedMeshSceneNode(dynamic_cast<scene::IMesh*>(variant.get())));
    // The whole entry array is checked at once, which is why the loop can step through it without
    // further tests. The product cannot overflow, as 31 * 8 is 248. With no segments there is
    // nothing to check and no error to report.
    const u8* entries = count > 0 ? getSelfRelative(data + 8, static_cast<u32>(count) * InstanceEntrySize) : nullptr;
    if (count > 0 && entries == nullptr) {
        os::Printer::logf(ELL_ERROR, "database %s: segments of %s lie outside the file", getFileName(), id);
        return result;
    }
    // Meshes are numbered by their rank among the selected segments. With three segments and mask
    // 5, segment 0 becomes mesh 0 and segment 2 becomes mesh 1.
    s32 selected = 0;
    for (s32 j = 0; j < count; ++j) {
        if (!segmentSelected(selection.mask, j)) {
            continue;
        }
        const u8* entry = entries + static_cast<u32>(j) * InstanceEntrySize;
        const auto kind = core::loadBytes<s32>(entry);
        const u8* record = getSelfRelative(entry + 4, 20);
        boost::intrusive_ptr<scene::IMesh> mesh = kind == 2   ? constructControllerInstance(driver, record, root)
                                                  : kind == 3 ? constructGeometry(driver, record, root)
                                                              : nullptr;
        if (mesh) {
            result->addSegmentMesh(selected, mesh.get());
        }
        // Counted up even when no mesh was made, so a failed segment leaves a gap and the ones
        // after it keep their numbers.
        ++selected;
    }
    return result;
}

namespace {

// Fills `level` from a level-of-detail record: its own node, its further
// nodes and, from the pool, its child levels.
void fillLevel(const CColladaDatabase& db, video::IVideoDriver* driver, const u8* record, scene::SLODTreeNode& level,
               scene::SLODTreeNode* parent, CRootSceneNode* root, u32 depth)
{
    // Set before the depth test, so that a refused level is still properly linked to its parent.
    level.Parent = parent;
    if (depth > MaxNodeDepth) {
        os::Printer::logf(ELL_ERROR, "database %s: level tree deeper than %u levels", db.getFileName(), MaxNodeDepth);
        return;
    }
    // The main node is the record embedded at 8, which lies within the 108 bytes that the caller
    // has already checked for this level.
    level.Node = db.constructSceneNode(driver, record + 8, root);
    const u32 furtherCount = core::loadBytes<u32>(record + LevelOfDetailNodes);
    for (u32 i = 0; i < furtherCount; ++i) {
        const u8* node = db.getArrayElement(record + LevelOfDetailNodes, NodeSize, i);
        if (node == nullptr) {
            break;
        }
        if (boost::intrusive_ptr<scene::ISceneNode> built = db.constructSceneNode(driver, node, root)) {
            level.FurtherNodes.push_back(built);
        }
    }
    const u32 childCount = core::loadBytes<u32>(record + LevelOfDetailLevels);
    for (u32 i = 0; i < childCount; ++i) {
        const u8* entry = db.getArrayElement(record + LevelOfDetailLevels, InstanceEntrySize, i);
        // The entry's first word is not read. Asking for a full 108 bytes here is what allows the
        // recursive call to read the child's fixed fields without a check.
        const u8* child = entry != nullptr ? db.getSelfRelative(entry + 4, LevelOfDetailSize) : nullptr;
        if (child == nullptr) {
            break;
        }
        scene::SLODTreeNode* childLevel = scene::SLODTreeNodePool::allocate();
        // The parent stores a pointer to the pooled level, so growing the list does not move the
        // level. This matters because the level's own children keep its address as their parent.
        level.Children.push_back(childLevel);
        fillLevel(db, driver, child, *childLevel, &level, root, depth + 1);
    }
}

}  // namespace

// Builds the complete level tree first. If the instance selects just some segments, it then
// regroups those nodes into a shorter chain driven by a selector for that selection. A root is
// required, as the controller data is exchanged through it.
boost::intrusive_ptr<scene::ISceneNode> CColladaDatabase::constructLevelOfDetailInstance(video::IVideoDriver* driver,
                                                                                         const u8* data, const u8* node,
                                                                                         CRootSceneNode* root) const
{
    if (!contains(data, LevelOfDetailSize) || root == nullptr) {
        return nullptr;
    }
    const CColladaFactory::SSegmentSelection selection = m_Factory->getInstanceBinding(*this, node, data, true);
    // The controller lies in this file, or in the one the preload linked.
    CColladaDatabase owner = *this;
    const u8* controller = nullptr;
    // The link is looked up by the file offset of the reference field itself. When one exists, it
    // supplies both the other file and the controller's position in it.
    const std::pair<CColladaResFile*, u32> link = m_File->getLink(getOffset(data + LevelOfDetailController));
    if (link.first != nullptr) {
        owner = CColladaDatabase(boost::intrusive_ptr<CColladaResFile>(link.first), m_Factory);
        controller = link.first->getImage().at(link.second, SceneControllerRecordSize);
    } else {
        controller = getSelfRelative(data + LevelOfDetailController, SceneControllerRecordSize);
    }
    if (controller == nullptr) {
        return nullptr;
    }
    // Built by the owner but into this scene's root, where the lookup below and
    // constructSegmentVariant find it by id. The id at 4 is a plain name and has no '#' to skip.
    owner.constructController(driver, controller, root);
    const char* id = owner.getString(controller + 4);
    auto* shared = id != nullptr
                       ? dynamic_cast<ISegmentedControllerData*>(root->findControllerData(core::SSharedString(id)))
                       : nullptr;
    if (shared == nullptr) {
        os::Printer::logf(ELL_ERROR, "database %s: level-of-detail controller %s made no level selector", getFileName(),
                          id != nullptr ? id : "");
        return nullptr;
    }
    const s32 count = shared->getSegmentCount();
    if (count < 0 || count > MaxSegments) {
        os::Printer::logf(ELL_ERROR, "database %s: controller %s has %d segments, more than a mask can select",
                          getFileName(), id, count);
        return nullptr;
    }
    const boost::intrusive_ptr<IReferenceCounted> variant =
        constructSegmentVariant(selection.mask, selection.parameter, id, root);
    boost::intrusive_ptr<scene::CLODSceneNode> result(new scene::CLODSceneNode(shared));
    // The tree's root level belongs to the node and is filled in place, while deeper levels come
    // from the pool. The levels are attached only once the whole tree is there.
    fillLevel(*this, driver, data, result->getLevelTree(), nullptr, root, 0);
    result->attachLevels();

    const u32 full = (1u << count) - 1u;
    auto* variantSelector = dynamic_cast<scene::ILODSelector*>(variant.get());
    // A masked value cannot exceed the full mask, so the first test means that all segments are
    // selected; it also holds for a count of 0. The full tree is the answer then, and also when no
    // selector for the selection could be made.
    if ((selection.mask & full) >= full || variantSelector == nullptr) {
        return result;
    }
    // Only some segments: a chain of one level per selected segment, each
    // grouping what that segment shows in the full tree.
    boost::intrusive_ptr<scene::CLODSceneNode> chain(new scene::CLODSceneNode(variantSelector));
    scene::SLODTreeNode* previous = nullptr;
    // Runs downwards because the root level stands for the highest segment. With three segments
    // and mask 5, segment 2 becomes the chain's root level and segment 0 its child, while segment
    // 1 gets no level. If nothing is selected, the chain keeps its empty root level.
    for (s32 segment = count - 1; segment >= 0; --segment) {
        if (!segmentSelected(selection.mask, segment)) {
            continue;
        }
        std::vector<boost::intrusive_ptr<scene::ISceneNode>> gathered;
        // The countdown starts at count - 1 whichever segment is wanted, since it numbers the root
        // level of the full tree and not the level being looked for.
        gatherSegment(result->getLevelTree(), count - 1, segment, gathered);
        boost::intrusive_ptr<scene::ISceneNode> group(new scene::CEmptySceneNode());
        for (const boost::intrusive_ptr<scene::ISceneNode>& member : gathered) {
            group->addChild(member.get());
        }
        // The first selected segment uses the level that the chain already owns; each later one
        // gets a pooled level hung below the one before it.
        scene::SLODTreeNode* level = &chain->getLevelTree();
        if (previous != nullptr) {
            level = scene::SLODTreeNodePool::allocate();
            previous->Children.push_back(level);
        }
        level->Parent = previous;
        level->Node = group;
        previous = level;
    }
    // Comes after the loop because the levels must be linked and hold their groups by then. The
    // full tree served as the source of the nodes and is let go when the method returns.
    chain->attachLevels();
    return chain;
}

}  // namespace tessel::collada
