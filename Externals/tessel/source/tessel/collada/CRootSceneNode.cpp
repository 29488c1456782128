/*
 * Acts as the root of a scene and as the registry through which its parts find one another. Nodes,
 * morphs, skins, materials and light references are registered while the tree is built;
 * finishConstruction then links skins, cameras and particle systems, and resolveLightParameters
 * links lights to materials. Nodes, particle systems and morphs are listed by plain pointer, so
 * they must leave the lists before they go, whereas materials and controller data are held by
 * reference. The animation mode decides whether the subtree is animated in onAnimate or put off
 * until onRegisterSceneNode.
 */
#include "tessel/collada/CRootSceneNode.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "tessel/collada/CColladaCameraSceneNode.h"
#include "tessel/collada/CColladaFactory.h"
#include "tessel/collada/CColladaMeshSceneNode.h"
#include "tessel/collada/CColladaResFile.h"
#include "tessel/collada/CColladaSkinnedMesh.h"
#include "tessel/collada/CColladaSkinnedMeshSceneNode.h"
#include "tessel/collada/CMorphingMesh.h"
#include "tessel/collada/animation/CParticleSystemSceneNode.h"
#include "tessel/debugger/EngineProfilerCategories.h"
#include "tessel/io/IAttributes.h"
#include "tessel/os/Printer.h"
#include "tessel/scene/CLightSceneNode.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/IRenderableVisitor.h"
#include "tessel/scene/SceneGraphLock.h"
#include "tessel/scene/SceneWalkVisitors.h"
#include "tessel/scene/walkSubtree.h"
#include "zkf/core/ProfilerScope.h"
#include "zkf/core/StringUtils.h"

namespace tessel::collada {

namespace {

zkf::debugger::ProfilerCategory& rootSceneCategory()
{
    return debugger::getProfilerCategory(debugger::EPC_SCENE);
}

// The first node of `nodes` whose UID equals `uid`; a node without a UID
// never matches.
template <typename Compare>
scene::ISceneNode* findByUID(const std::vector<scene::ISceneNode*>& nodes, const char* uid, Compare compare)
{
    if (uid == nullptr) {
        return nullptr;
    }
    for (scene::ISceneNode* node : nodes) {
        const char* own = node->getUID();
        if (own != nullptr && compare(own, uid) == 0) {
            return node;
        }
    }
    return nullptr;
}

}  // namespace

CRootSceneNode::CRootSceneNode(const CColladaDatabase& database) : CColladaSceneNode(database, nullptr) {}

CRootSceneNode::~CRootSceneNode()
{
    // Before the tree goes: every listed node and morph is still alive (they
    // leave the lists when they go), and they must not reach this root from
    // their own destructors once it is gone.
    for (CParticleSystemSceneNode* system : m_ParticleSystems) {
        system->forgetRoot(this);
    }
    for (CMorphingMesh* morph : m_Morphs) {
        morph->setRoot(nullptr);
    }
    // The lists are emptied before removeAll lets the nodes go, so that nothing called from there
    // can follow a pointer to a node already destroyed.
    m_Nodes.clear();
    m_ParticleSystems.clear();
    m_Morphs.clear();
    removeAll();
    m_FrameUpdater = nullptr;
    // The materials outlive the cache in whoever still holds them; they no
    // longer report here.
    for (SMaterialEntry& entry : m_Materials) {
        entry.material->setOwner(nullptr);
    }
    m_NamedInstances.clear();
    m_PendingLights.clear();
    m_ControllerData.clear();
    m_Materials.clear();
}

const char* CRootSceneNode::getUID() const
{
    // Without a resource file there is no UID, and serializeAttributes then writes an empty
    // source.
    return getDatabase().getResFile() ? getDatabase().getFileName() : nullptr;
}

void CRootSceneNode::addParticleSystem(scene::ISceneNode* node)
{
    if (node == nullptr) {
        return;
    }
    // Any node is accepted and becomes visible to findNodeByUID. Particle systems also join a
    // second list, which finishConstruction walks, and are told which root lists them.
    m_Nodes.push_back(node);
    if (auto* system = dynamic_cast<CParticleSystemSceneNode*>(node)) {
        m_ParticleSystems.push_back(system);
        system->onListedBy(this);
    }
}

void CRootSceneNode::removeParticleSystem(scene::ISceneNode* node)
{
    // Takes out repeated entries as well; a node that is not listed changes nothing.
    m_Nodes.erase(std::remove(m_Nodes.begin(), m_Nodes.end(), node), m_Nodes.end());
    m_ParticleSystems.erase(std::remove(m_ParticleSystems.begin(), m_ParticleSystems.end(), node),
                            m_ParticleSystems.end());
}

void CRootSceneNode::addMorph(CMorphingMesh* morph)
{
    if (morph == nullptr) {
        return;
    }
    // The list adds no reference. The morph keeps the root instead, and its destructor uses that
    // to call removeMorph.
    m_Morphs.push_back(morph);
    morph->setRoot(this);
}

void CRootSceneNode::removeMorph(CMorphingMesh* morph)
{
    const auto found = std::find(m_Morphs.begin(), m_Morphs.end(), morph);
    // The root is cleared just for a morph found here, so that one listed with another root keeps
    // it.
    if (found != m_Morphs.end()) {
        m_Morphs.erase(found);
        morph->setRoot(nullptr);
    }
}

void CRootSceneNode::addNamedInstance(const char* name, scene::ISceneNode* node)
{
    m_NamedInstances.push_back({core::SSharedString(name), node});
}

void CRootSceneNode::clearNamedInstances()
{
    // The member is empty before any entry is released at the end of the scope, so a destructor
    // that comes back to this root does not meet a list in the middle of being cleared.
    std::vector<SNamedInstance> released;
    released.swap(m_NamedInstances);
}

IReferenceCounted* CRootSceneNode::findControllerData(const core::SSharedString& id) const
{
    const auto found = m_ControllerData.find(id);
    // The pointer is borrowed: the map keeps its reference, and a caller that needs the data for
    // longer has to take its own.
    return found != m_ControllerData.end() ? found->second.get() : nullptr;
}

void CRootSceneNode::addControllerData(const core::SSharedString& id, IReferenceCounted* data)
{
    // emplace leaves an existing entry as it is, so for a repeated id findControllerData goes on
    // answering with the first data.
    m_ControllerData.emplace(id, data);
}

void CRootSceneNode::addPendingLightParameter(video::CMaterial* material, u16 parameter, u32 element,
                                              const char* reference)
{
    // Kind 0 fills the material and leaves the renderer null; kind 1 does the reverse. Nothing is
    // looked up yet, since the light may not exist until resolveLightParameters runs.
    m_PendingLights.push_back({0, reference != nullptr ? reference : "", material, nullptr, parameter, element});
}

void CRootSceneNode::addPendingLightParameter(video::CMaterialRenderer* renderer, u16 parameter, u32 element,
                                              const char* reference)
{
    m_PendingLights.push_back({1, reference != nullptr ? reference : "", nullptr, renderer, parameter, element});
}

scene::ISceneNode* CRootSceneNode::findNodeByUID(const char* uid) const
{
    return findByUID(m_Nodes, uid, zkf::Stricmp);
}

scene::ISceneNode* CRootSceneNode::findCameraByUID(const char* uid) const
{
    return findByUID(m_Cameras, uid, zkf::Stricmp);
}

scene::ISceneNode* CRootSceneNode::findLightByUID(const char* uid) const
{
    // Compared with strcmp, so upper and lower case differ here, while the node and camera lookups
    // use zkf::Stricmp.
    return findByUID(m_Lights, uid, std::strcmp);
}

// Tries the UID as it stands, then looks for a mesh node whose UID is its parent's UID, an
// underscore and `uid`. For "hand", a node "arm_hand" under a parent "arm" matches: the length is
// 3, own[3] is '_' and the rest is "hand".
CColladaMeshSceneNode* CRootSceneNode::findEmitterMeshNode(const char* uid)
{
    if (uid == nullptr) {
        return nullptr;
    }
    const auto showsMesh = [](scene::ISceneNode* node) -> CColladaMeshSceneNode* {
        const u32 type = node != nullptr ? node->getType() : 0;
        return type == ESNT_COLLADA_MESH || type == ESNT_COLLADA_SKINNED_MESH
                   ? dynamic_cast<CColladaMeshSceneNode*>(node)
                   : nullptr;
    };
    // A node that has this UID but shows no mesh does not end the search; the compound names are
    // tried next.
    if (CColladaMeshSceneNode* node = showsMesh(getSceneNodeFromUID(uid).get())) {
        return node;
    }
    std::vector<boost::intrusive_ptr<scene::ISceneNode>> candidates;
    getSceneNodesFromType(ESNT_COLLADA_MESH, candidates);
    getSceneNodesFromType(ESNT_COLLADA_SKINNED_MESH, candidates);
    for (const boost::intrusive_ptr<scene::ISceneNode>& candidate : candidates) {
        const scene::ISceneNode* parent = candidate->getParent();
        const char* parentUID = parent != nullptr ? parent->getUID() : nullptr;
        const char* own = candidate->getUID();
        if (parentUID == nullptr || own == nullptr) {
            continue;
        }
        const size_t length = std::strlen(parentUID);
        // The order matters: once strncmp has matched `length` characters, own[length] is at worst
        // the terminator, and own + length + 1 is read just when an underscore stands before it.
        if (std::strncmp(own, parentUID, length) == 0 && own[length] == '_' &&
            std::strcmp(own + length + 1, uid) == 0) {
            if (CColladaMeshSceneNode* node = showsMesh(candidate.get())) {
                return node;
            }
        }
    }
    return nullptr;
}

CMorphingMesh* CRootSceneNode::findMorphByName(const char* name) const
{
    if (name == nullptr) {
        return nullptr;
    }
    for (CMorphingMesh* morph : m_Morphs) {
        if (morph->getObjectId() == name) {
            return morph;
        }
    }
    return nullptr;
}

boost::intrusive_ptr<video::CMaterial> CRootSceneNode::findMaterial(const char* materialId) const
{
    if (materialId == nullptr) {
        return nullptr;
    }
    for (const SMaterialEntry& entry : m_Materials) {
        if (entry.id == materialId) {
            return entry.material;
        }
    }
    return nullptr;
}

boost::intrusive_ptr<video::CMaterial> CRootSceneNode::constructCachedMaterial(const CColladaDatabase& db,
                                                                               const u8* material,
                                                                               video::IVideoDriver* driver)
{
    boost::intrusive_ptr<video::CMaterial> result = db.constructMaterial(driver, material, this);
    const char* id = material != nullptr ? db.getId(material) : nullptr;
    // A factory may answer with the material it made before; a second entry
    // for it would keep it here after the scene lets it go.
    const bool cached = std::any_of(m_Materials.begin(), m_Materials.end(),
                                    [&result](const SMaterialEntry& entry) { return entry.material == result; });
    // A failed construction is not recorded, so the next request for the same material tries
    // again.
    if (result && !cached) {
        m_Materials.push_back({material, id != nullptr ? id : "", result});
    }
    return result;
}

boost::intrusive_ptr<video::CMaterial> CRootSceneNode::getMaterialForRecord(const CColladaDatabase& db,
                                                                            const u8* material,
                                                                            video::IVideoDriver* driver)
{
    if (material == nullptr) {
        return nullptr;
    }
    // The lookup goes by id and not by record address, so records with the same id share one
    // material, even when they come from different databases.
    if (boost::intrusive_ptr<video::CMaterial> cached = findMaterial(db.getId(material))) {
        return cached;
    }
    return constructCachedMaterial(db, material, driver);
}

boost::intrusive_ptr<video::CMaterial> CRootSceneNode::getMaterialById(const char* materialId,
                                                                       video::IVideoDriver* driver)
{
    if (boost::intrusive_ptr<video::CMaterial> cached = findMaterial(materialId)) {
        return cached;
    }
    // Just the root's own database is searched by id. A material from another database is found
    // here if getMaterialForRecord has cached it before.
    const u8* record = getDatabase().getResFile() ? getDatabase().getMaterial(materialId) : nullptr;
    return record != nullptr ? constructCachedMaterial(record, driver) : nullptr;
}

video::CMaterial* CRootSceneNode::getMaterial(u32 index) const
{
    // The index is a position in the cache, so later materials move down by one when
    // onMaterialReferenceDropToOne erases an entry.
    return index < m_Materials.size() ? m_Materials[index].material.get() : nullptr;
}

void CRootSceneNode::onMaterialReferenceDropToOne(video::CMaterial* material)
{
    const auto found = std::find_if(m_Materials.begin(), m_Materials.end(),
                                    [material](const SMaterialEntry& entry) { return entry.material == material; });
    // A material that is not in the cache is ignored, and its owner is left as it is.
    if (found == m_Materials.end()) {
        return;
    }
    // Out of the cache before the reference goes, so that its release does
    // not report here again.
    boost::intrusive_ptr<video::CMaterial> released = std::move(found->material);
    m_Materials.erase(found);
    released->setOwner(nullptr);
}

void CRootSceneNode::addPendingSkin(CColladaSkinnedMesh* skin)
{
    if (skin == nullptr) {
        return;
    }
    // Before finishConstruction the tree may still lack nodes the skin has to find, so the skin
    // waits, held by a reference. Afterwards it is bound at once.
    if (m_Constructed) {
        skin->bindToRoot(this);
    } else {
        m_PendingSkins.push_back(skin);
    }
}

// Has to run when the tree is complete, because the references below are looked up in it by UID.
// Skins come first, then camera targets and particle systems; absolute positions follow when the
// links are set.
void CRootSceneNode::finishConstruction()
{
    std::vector<boost::intrusive_ptr<CColladaSkinnedMesh>> skins;
    // Swapped into a local, so that a skin added during bindToRoot cannot disturb the loop, and
    // the references held for waiting end with this call.
    skins.swap(m_PendingSkins);
    for (const boost::intrusive_ptr<CColladaSkinnedMesh>& skin : skins) {
        skin->bindToRoot(this);
    }
    for (scene::ISceneNode* node : m_Cameras) {
        auto* camera = dynamic_cast<CColladaCameraSceneNode*>(node);
        // A listed node that is not a camera gets an empty reference and is skipped by the next
        // test.
        const char* target = camera != nullptr ? camera->getTargetReference() : "";
        if (target[0] != '\0') {
            // The first character is skipped, so "#eye" looks for the UID "eye". When no node has
            // it, the camera is given a null target.
            camera->setTargetNode(getSceneNodeFromUID(target + 1).get());
        }
    }
    for (CParticleSystemSceneNode* system : m_ParticleSystems) {
        system->bindToRoot(this);
        system->attachForceNodes(this);
        const CParticleSystemSceneNode::SEmitterDescription& emitter = system->getEmitterDescription();
        // Other shapes need no mesh, so the search through the tree is made just for emitters of
        // mesh shape.
        if (emitter.ShapeType != CParticleSystemSceneNode::SEmitterDescription::MeshShape) {
            continue;
        }
        if (CColladaMeshSceneNode* meshNode = findEmitterMeshNode(emitter.MeshUID.c_str())) {
            system->setEmitterMesh(meshNode->getMesh().get(), meshNode->getUID());
        }
    }
    updateAbsolutePositionRecursive(true, true);
    onSceneConstructed();
    setFlagBits(scene::ESNF_BOX_DIRTY, true);
    // Set last: from here on addPendingSkin binds skins directly instead of queueing them.
    m_Constructed = true;
}

void CRootSceneNode::resolveLightParameters()
{
    std::vector<SPendingLight> pending;
    // Each record is tried once. One that finds no light is logged and not queued again.
    pending.swap(m_PendingLights);
    const CColladaDatabase& db = getDatabase();
    for (const SPendingLight& record : pending) {
        const char* reference = record.reference.c_str();
        boost::intrusive_ptr<scene::ISceneNode> light;
        // A reference with '#' is first looked up among the lights listed here. One without it, or
        // one not found, goes to the factory.
        if (reference[0] == '#') {
            light = findLightByUID(reference + 1);
        }
        if (!light) {
            light = record.kind == 1 ? db.getFactory().getLightSceneNodeForRenderer(
                                           db, record.renderer.get(), record.parameter, record.element, reference)
                                     : db.getFactory().getLightSceneNodeForMaterial(
                                           db, record.material.get(), record.parameter, record.element, reference);
        }
        auto* node = dynamic_cast<scene::CLightSceneNode*>(light.get());
        if (node == nullptr) {
            os::Printer::logf(ELL_ERROR, "failed to resolve light parameter");
            continue;
        }
        // A light without a parent is not in a tree yet. It is attached here and listed, so that
        // later records can find it by UID instead of asking the factory again.
        if (node->getParent() == nullptr) {
            addChild(node);
            m_Lights.push_back(node);
        }
        if (record.kind == 1) {
            record.renderer->setParameter(record.parameter, static_cast<u16>(record.element), node->getLight());
        } else {
            record.material->setParameter(record.parameter, static_cast<u16>(record.element), node->getLight());
        }
    }
}

void CRootSceneNode::setFrameUpdater(scene::IOneShotUpdatable* updater)
{
    m_FrameUpdater = updater;
}

void CRootSceneNode::onAnimate(f32 timeMs)
{
    // Mode 1 animates the subtree here, in the update pass, provided updates are enabled. In mode
    // 0 the work is left to onRegisterSceneNode.
    if (m_AnimationMode == 1 && (getFlags() & scene::ESNF_UPDATE_ENABLED) != 0) {
        zkf::debugger::ProfilerScope scope("[Tessel] CRootSceneNode : onAnimate", nullptr, rootSceneCategory());
        CColladaSceneNode::onAnimate(timeMs);
    }
    // Stored in each mode, because onRegisterSceneNode animates with this time in mode 0.
    m_LastTime = timeMs;
    // Handed over on each call, even when the subtree was not animated, since the scene manager
    // takes it as a one-shot.
    if (m_FrameUpdater && getSceneManager() != nullptr) {
        getSceneManager()->addOneShotUpdatable(m_FrameUpdater.get());
    }
}

bool CRootSceneNode::onRegisterSceneNode(u32 /*context*/)
{
    zkf::debugger::ProfilerScope scope("[Tessel] CRootSceneNode::onRegisterSceneNode", nullptr, rootSceneCategory());
    if (m_AnimationMode == 0) {
        // The children's subtrees: the root itself was animated in the
        // update pass, and a second run would hand its frame updater over
        // twice in one frame.
        scene::SSceneGraphReadLock lock;
        scene::SAnimateVisitor visitor{m_LastTime, false};
        for (scene::ISceneNode* child = getFirstChild(); child != nullptr; child = child->getNextSibling()) {
            scene::walkSubtree(child, visitor);
        }
    }
    return true;
}

void CRootSceneNode::accept(scene::IRenderableVisitor& visitor)
{
    // The root is visited just in mode 0, the mode in which onRegisterSceneNode has animation to
    // do.
    if (m_AnimationMode == 0) {
        visitor.visit(*this, 0);
    }
}

void CRootSceneNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    CColladaSceneNode::serializeAttributes(out, options);
    const char* source = getUID();
    out->addString("Source", source != nullptr ? source : "");
}

}  // namespace tessel::collada
