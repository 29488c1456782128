/*
 * Connects the tracks of an animation set to the live scene objects they write to. On construction
 * it flattens the node tree into a list of UIDs, looks up each track according to its type number
 * and stores the result in tables indexed by track, with references that keep objects other than
 * the bound node alive. Filter and split changes only mark the track lists as stale;
 * refreshTrackLists must run before getCurrentTrackList reflects them. The animation set must be
 * linked beforehand, because the track count and value sizes are read from it at construction.
 */
#include "tessel/collada/animation/CAnimationTargetBinding.h"

#include <cstring>

#include "tessel/collada/CColladaResFile.h"
#include "tessel/collada/CMorphingMesh.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/collada/animation/CAnimationSet.h"
#include "tessel/collada/animation/IColladaSceneNodeAnimator.h"
#include "tessel/collada/animation/ParticleParameterAnimation.h"
#include "tessel/collada/ps/CParticleSystemManager.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/scene/SceneGraphLock.h"
#include "zkf/core/Assert.h"

namespace tessel::collada {

namespace {

constexpr size_t BindingMapReserve = 128;

enum class ETargetKind : u8 { None, Node, Camera, Morph, Registered, Material, MaterialParameter, Particle };

// The result picks the lookup that bindTargets uses. Type numbers in the gaps, such as 6, 25 or
// 113, map to None, and such a track keeps an empty target.
ETargetKind targetKindOf(s32 type)
{
    if ((type >= 1 && type <= 5) || (type >= 9 && type <= 13) || type == 24) {
        return ETargetKind::Node;
    }
    if (type >= 14 && type <= 17) {
        return ETargetKind::Camera;
    }
    if (type == 18) {
        return ETargetKind::Morph;
    }
    if (type == 19 || type == 20) {
        return ETargetKind::Registered;
    }
    if (type == 30) {
        return ETargetKind::Material;
    }
    if (type >= 114 && type <= 119) {
        return ETargetKind::MaterialParameter;
    }
    if ((type >= 32 && type <= 76) || (type >= 88 && type <= 92)) {
        return ETargetKind::Particle;
    }
    return ETargetKind::None;
}

const CColladaResFile* resFileOf(scene::ISceneNode* node)
{
    if (node == nullptr || node->getType() != ESNT_COLLADA_ROOT) {
        return nullptr;
    }
    return static_cast<CRootSceneNode*>(node)->getDatabase().getResFile().get();
}

void collectSubtree(scene::ISceneNode* node, const CColladaResFile* boundFile, SNodeMap& map)
{
    // A nested root from another file is left out with its whole subtree, because its UIDs may
    // repeat those of the bound file. A nested root of the same file is walked.
    if (node->getType() == ESNT_COLLADA_ROOT && resFileOf(node) != boundFile) {
        return;
    }
    map.emplace_back(node->getUID(), node);
    // Taken again at each level while the callers' locks are still held, so the lock has to allow
    // nested reads on one thread.
    scene::SSceneGraphReadLock lock;
    for (scene::ISceneNode* child = node->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
        collectSubtree(child, boundFile, map);
    }
}

}  // namespace

void collectNodesByUID(scene::ISceneNode* node, SNodeMap& map)
{
    if (node == nullptr) {
        return;
    }
    const CColladaResFile* boundFile = resFileOf(node);
    // The bound node itself is always searched, whatever its file.
    map.emplace_back(node->getUID(), node);
    {
        scene::SSceneGraphReadLock lock;
        for (scene::ISceneNode* child = node->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
            collectSubtree(child, boundFile, map);
        }
    }
    // Aliases go in last: findNodeByUID returns the first match, so a node in the tree wins over
    // an alias of the same name. The map keeps only raw name pointers.
    if (node->getType() == ESNT_COLLADA_ROOT) {
        for (const CRootSceneNode::SNamedInstance& alias : static_cast<CRootSceneNode*>(node)->getNamedInstances()) {
            map.emplace_back(alias.name.c_str(), alias.node.get());
        }
    }
}

scene::ISceneNode* findNodeByUID(const SNodeMap& map, const char* uid)
{
    if (uid == nullptr) {
        return nullptr;
    }
    for (const auto& [name, node] : map) {
        if (name != nullptr && std::strcmp(name, uid) == 0) {
            return node;
        }
    }
    return nullptr;
}

CAnimationTargetBinding::CAnimationTargetBinding(scene::ISceneNode* node, IColladaSceneNodeAnimator* animator)
    : m_Handle(new SBindingHandle)
{
    m_Handle->Binding = this;
    if (animator != nullptr) {
        m_Animation = animator->getAnimationSet();
    }
    ZKF_ASSERT_MSG(m_Animation != nullptr, "an animator without an animation set cannot be bound");
    const s32 tracks = m_Animation ? m_Animation->getTrackCount() : 0;
    sizeTables(tracks);
    // These point at the set's own vectors, whereas the tables sized above are fixed, so relinking
    // the set calls for a new binding.
    if (m_Animation) {
        m_ValueSizes = &m_Animation->getValueSizes();
        m_ValueOffsets = &m_Animation->getValueOffsets();
        for (u8 size : m_Animation->getValueSizes()) {
            m_TotalValueSize += size;
        }
    }
    bindTargets(node, animator);
}

CAnimationTargetBinding::CAnimationTargetBinding(boost::intrusive_ptr<CAnimation> boundTracks)
    : m_Handle(new SBindingHandle), m_BoundTracks(std::move(boundTracks))
{
    m_Handle->Binding = this;
    const auto& set = m_BoundTracks ? m_BoundTracks->getTrackSet() : nullptr;
    sizeTables(set ? set->getTrackCount() : 0);
}

CAnimationTargetBinding::~CAnimationTargetBinding()
{
    // Whoever still holds the handle finds null here once the binding is gone, rather than a
    // pointer to a destroyed object.
    m_Handle->Binding = nullptr;
}

void CAnimationTargetBinding::sizeTables(s32 tracks)
{
    const auto count = static_cast<size_t>(tracks > 0 ? tracks : 0);
    m_Targets.assign(count, nullptr);
    m_Extras.clear();
    m_Extras.resize(count);
    m_HandlerBindings.assign(count, SAnimationTrackBinding{});
    m_Held.assign(count, nullptr);
    m_HeldMaterials.assign(count, nullptr);
    for (auto& list : m_TrackLists) {
        list = new CTrackIndexList(static_cast<s32>(count));
    }
}

void CAnimationTargetBinding::setTarget(s32 track, void* target)
{
    setTarget(track, target, nullptr);
}

void CAnimationTargetBinding::setTarget(s32 track, void* target, const ITrackTargetExtra* extra)
{
    bindCounted(track, target, nullptr, extra);
}

// Overwrites every per-track slot, so nothing of an earlier target survives a rebind. holder is
// the object whose reference keeps target valid, and it may differ from target: a particle track
// writes to storage in a system that is kept by holding its node. An index out of range is
// ignored.
void CAnimationTargetBinding::bindCounted(s32 track, void* target, IReferenceCounted* holder,
                                          const ITrackTargetExtra* extra)
{
    if (track < 0 || static_cast<size_t>(track) >= m_Targets.size()) {
        return;
    }
    const auto t = static_cast<size_t>(track);
    m_Targets[t] = target;
    m_Extras[t].reset(extra != nullptr ? extra->clone() : nullptr);
    SAnimationTrackBinding handlerBinding;
    if (const auto* morph = dynamic_cast<const CMorphTargetIndexExtra*>(extra)) {
        // bindTargets passes the sub index plus one, and this takes it off again: sub index 3
        // travels as 4 and ends as weight index 3.
        handlerBinding.MorphWeightIndex = morph->IndexPlusOne - 1;
    } else if (const auto* parameter = dynamic_cast<const CMaterialParameterExtra*>(extra)) {
        handlerBinding.MaterialParameterId = parameter->Id;
    }
    m_HandlerBindings[t] = handlerBinding;
    m_Held[t] = holder;
    // Cleared here, so the material cases in bindTargets must store their reference after this
    // call, not before.
    m_HeldMaterials[t] = nullptr;
}

void* CAnimationTargetBinding::getTarget(s32 track) const
{
    return track >= 0 && static_cast<size_t>(track) < m_Targets.size() ? m_Targets[static_cast<size_t>(track)]
                                                                       : nullptr;
}

const ITrackTargetExtra* CAnimationTargetBinding::getExtra(s32 track) const
{
    return track >= 0 && static_cast<size_t>(track) < m_Extras.size() ? m_Extras[static_cast<size_t>(track)].get()
                                                                      : nullptr;
}

bool CAnimationTargetBinding::isTrackEnabled(s32 track) const
{
    // No filter, or one with no tracks, enables everything. A shorter filter disables what lies
    // beyond its end: with 8 tracks in it, track 8 is off.
    if (!m_Filter || m_Filter->getTrackCount() <= 0) {
        return true;
    }
    return track >= 0 && track < m_Filter->getTrackCount() && m_Filter->test(track);
}

void CAnimationTargetBinding::bindTargets(scene::ISceneNode* node, IColladaSceneNodeAnimator* animator)
{
    SNodeMap map;
    map.reserve(BindingMapReserve);
    collectNodesByUID(node, map);
    // Without a Collada root only node targets can be resolved; cameras, morphs, lights, materials
    // and particles are found through the root.
    CRootSceneNode* root =
        node != nullptr && node->getType() == ESNT_COLLADA_ROOT ? static_cast<CRootSceneNode*>(node) : nullptr;

    boost::intrusive_ptr<CAnimationTrackSet> bound(new CAnimationTrackSet);
    const s32 tracks = getTrackCount();
    for (s32 t = 0; t < tracks; ++t) {
        const SAnimationTargetDescription* target = m_Animation->getTrackTarget(t);
        CAnimationTrackSet::STrack boundTrack;
        if (target != nullptr) {
            boundTrack.Target = *target;
        }
        // Cleared first because several cases below leave early when nothing is found, and the
        // slot must then be empty and not hold an earlier object.
        clearTarget(t);
        const char* uid = target != nullptr && target->Id != nullptr ? target->Id : "";
        switch (targetKindOf(target != nullptr ? target->Type : -1)) {
        case ETargetKind::Node: {
            scene::ISceneNode* found = std::strcmp(uid, MotionNodeName) == 0 ? node : findNodeByUID(map, uid);
            // The bound node holds the animator that holds this binding: not counted.
            bindCounted(t, found, found != node ? found : nullptr, nullptr);
            boundTrack.Node = found;
            break;
        }
        case ETargetKind::Camera: {
            scene::ISceneNode* camera = root != nullptr ? root->findCameraByUID(uid) : nullptr;
            bindCounted(t, camera, camera, nullptr);
            break;
        }
        case ETargetKind::Morph: {
            CMorphingMesh* morph = root != nullptr ? root->findMorphByName(uid) : nullptr;
            if (morph != nullptr) {
                const CMorphTargetIndexExtra extra(static_cast<s32>(target->SubIndex) + 1);
                bindCounted(t, morph, morph, &extra);
            }
            break;
        }
        case ETargetKind::Registered: {
            scene::ISceneNode* light = root != nullptr ? root->findLightByUID(uid) : nullptr;
            bindCounted(t, light, light, nullptr);
            break;
        }
        case ETargetKind::Material:
        case ETargetKind::MaterialParameter: {
            boost::intrusive_ptr<video::CMaterial> material = root != nullptr ? root->findMaterial(uid) : nullptr;
            if (!material) {
                break;
            }
            if (target->Type == 30) {
                bindCounted(t, material.get(), nullptr, nullptr);
                m_HeldMaterials[static_cast<size_t>(t)] = material;
                break;
            }
            // The name is turned into an id once, at bind time, and handed on through the extra. A
            // null name, or one without a valid id in this material, leaves the track unbound.
            const u16 id = target->ParameterName != nullptr ? material->getParameterID(target->ParameterName)
                                                            : video::CMaterialRenderer::INVALID_ID;
            if (id == video::CMaterialRenderer::INVALID_ID) {
                break;
            }
            const CMaterialParameterExtra extra(target->ParameterName, id);
            bindCounted(t, material.get(), nullptr, &extra);
            m_HeldMaterials[static_cast<size_t>(t)] = material;
            break;
        }
        case ETargetKind::Particle: {
            scene::ISceneNode* found = root != nullptr ? root->findParticleSystemNode(uid) : nullptr;
            ps::IColladaParticleSystem* system = ps::getNodeParticleSystem(found);
            if (system == nullptr) {
                break;
            }
            // The node is held, since the track writes into its system.
            if (void* storage = bindParticleTrack(*system, target->Type, animator)) {
                bindCounted(t, storage, found, nullptr);
            }
            break;
        }
        case ETargetKind::None:
            break;
        }
        // Runs for unresolved tracks as well, so the bound set gets an entry for each track of the
        // animation set. Only node targets record a Node.
        bound->addTrack(boundTrack);
    }
    m_BoundTracks = new CAnimation(bound);
    // Must follow the loop, since the alias entries in map point to these names. A later binding
    // on the same root sees only aliases registered after this.
    if (root != nullptr) {
        root->clearNamedInstances();
    }
}

void CAnimationTargetBinding::setFilter(const boost::intrusive_ptr<CAnimationTrackMask>& filter)
{
    // Only a different pointer marks the lists stale; bits changed inside the same mask object do
    // not trigger a rebuild.
    if (filter != m_Filter) {
        m_OutOfDate = 1;
    }
    m_Filter = filter;
}

void CAnimationTargetBinding::setSplit(const boost::intrusive_ptr<SAnimationTrackSplit>& split)
{
    if (split != m_Split) {
        m_OutOfDate = 1;
    }
    m_Split = split;
}

// With 5 tracks, a filter on 0, 1 and 3 and a split on 1 and 4, list 0 becomes 0, 1, 3, list 1
// becomes 1 and list 2 becomes 0, 3.
void CAnimationTargetBinding::refreshTrackLists()
{
    if (m_OutOfDate == 0) {
        return;
    }
    const s32 tracks = getTrackCount();
    CAnimationTrackMask filtered(tracks);
    if (m_Filter) {
        filtered.andWith(*m_Filter);
    }
    auto rebuild = [tracks](CTrackIndexList& list, const CAnimationTrackMask& bits) {
        list.clear();
        for (s32 t = 0; t < tracks; ++t) {
            if (bits.test(t)) {
                list.append(static_cast<u16>(t));
            }
        }
    };
    rebuild(*m_TrackLists[0], filtered);
    if (m_Split && m_Split->Mask) {
        CAnimationTrackMask inside(tracks);
        inside.copyFrom(filtered);
        inside.andWith(*m_Split->Mask);
        rebuild(*m_TrackLists[1], inside);
        CAnimationTrackMask outside(tracks);
        // Works on a copy so the shared split mask stays as it is. Inverting must come before the
        // filter is applied, or filtered-out tracks would be switched back on.
        outside.copyFrom(*m_Split->Mask);
        outside.invert();
        outside.andWith(filtered);
        rebuild(*m_TrackLists[2], outside);
    }
    m_OutOfDate = 0;
}

// Returns a list as it was last built and never rebuilds it, so pending filter or split changes do
// not show here.
const boost::intrusive_ptr<CTrackIndexList>& CAnimationTargetBinding::getCurrentTrackList() const
{
    if (m_ListMode == 1) {
        return m_TrackLists[1];
    }
    if (m_ListMode == 2 && m_Split) {
        return m_TrackLists[2];
    }
    return m_TrackLists[0];
}

}  // namespace tessel::collada
