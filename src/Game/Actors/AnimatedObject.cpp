/*
 * Holds one loaded Collada scene and drives its first animator and its particle systems. Load
 * drops what was held, builds the scene and passes it to SetRoot, which also takes the animator.
 * The animation calls then go through that animator's timeline, and the particle calls walk the
 * root's own list of particle nodes. Both lookups answer null or an empty list when there is no
 * scene, so calls made before Load do nothing or return zero, empty or false. One particle node
 * can be selected, and the selection holds its own reference to it.
 */
#include "Game/Actors/AnimatedObject.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Core/GameUtils.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/collada/animation/CParticleSystemSceneNode.h"
#include "tessel/collada/animation/ITimeline.h"
#include "tessel/collada/ps/CParticleSystemManager.h"
#include "tessel/collada/ps/IColladaParticleSystem.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/scene/ISceneNodeAnimator.h"
#include "tessel/video/CMaterial.h"

namespace {

using tessel::collada::CParticleSystemSceneNode;
using tessel::collada::ITimeline;
using tessel::collada::ps::IColladaParticleSystem;
using tessel::scene::ISceneNode;

// The particle-system parameters the effects set.
constexpr tessel::u32 kParamScaleA = 11;
constexpr tessel::u32 kParamScaleB = 12;
constexpr tessel::u32 kParamScaleC = 13;
constexpr tessel::u32 kParamParticleLimit = 14;
constexpr tessel::u32 kParamFlag = 43;
constexpr tessel::u32 kParamMaterial = 87;

// The list is handed out by reference, so the empty answer has to be an object that outlives the
// call; a temporary would dangle.
const std::vector<ISceneNode*>& noParticleNodes()
{
    static const std::vector<ISceneNode*> none;
    return none;
}

// The particle-system nodes the scene's root lists, in scene order.
const std::vector<ISceneNode*>& particleNodesOf(ISceneNode* root)
{
    // The cast below is unchecked, so the node's type is tested first; any other kind of root
    // counts as having no particle nodes.
    if (root == nullptr || root->getType() != tessel::collada::ESNT_COLLADA_ROOT) {
        return noParticleNodes();
    }
    return static_cast<tessel::collada::CRootSceneNode*>(root)->getParticleSystems();
}

// Copies the raw bytes of `value` over the parameter, so T must match the parameter's own type:
// 1.0f writes a float's four bytes, a plain 1 would write an integer's bits, and a uint8_t writes
// a single byte.
template <class T>
void setParameter(IColladaParticleSystem* system, tessel::u32 id, T value)
{
    if (system == nullptr) {
        return;
    }
    // A parameter the system does not have is skipped.
    if (void* at = system->getParameterPointer(id)) {
        std::memcpy(at, &value, sizeof(value));
    }
}

// The pointer returned carries no reference: callers use it at once and do not keep it.
ITimeline* timelineOf(tessel::scene::ISceneNodeAnimator* animator)
{
    return animator != nullptr ? animator->getTimeline().get() : nullptr;
}

}  // namespace

// These four are defined here because the intrusive_ptr members add and release references on
// types that the header only declares.
AnimatedObject::AnimatedObject() = default;
AnimatedObject::AnimatedObject(const AnimatedObject& other) = default;
AnimatedObject& AnimatedObject::operator=(const AnimatedObject& other) = default;
AnimatedObject::~AnimatedObject() = default;

// Copies share the nodes, so removing them here takes the scene away from its parent for the other
// copies too.
void AnimatedObject::Unload()
{
    m_Animator = nullptr;
    if (m_Root) {
        m_Root->remove();
        m_Root = nullptr;
    }
    if (m_SelectedParticleNode) {
        m_SelectedParticleNode->remove();
        m_SelectedParticleNode = nullptr;
    }
}

void AnimatedObject::Load(const char* fileName, tessel::scene::CSceneManager* sceneManager)
{
    // This also clears the animator: SetRoot takes one only when the new root has some, so without
    // this call the previous scene's animator would remain.
    Unload();
    tessel::video::IVideoDriver* driver = sceneManager != nullptr ? sceneManager->getVideoDriver() : nullptr;
    SetRoot(tessel::collada::CColladaDatabase::constructScene(
        fileName, driver, tessel::collada::CColladaDatabase::SCENE_DEFAULT_FLAGS, nullptr));
}

void AnimatedObject::SetRoot(const boost::intrusive_ptr<ISceneNode>& node)
{
    m_Root = node;
    if (m_Root && !m_Root->getAnimators().empty()) {
        m_Animator = m_Root->getAnimators().front();
    }
    // This runs for a null root as well, so even a load that yields no scene restarts the particle
    // systems.
    tessel::collada::ps::CParticleSystemManager::getInstance().resetAll(0);
}

void AnimatedObject::Show()
{
    if (m_Root) {
        m_Root->setVisible(true);
    }
}

void AnimatedObject::Hide()
{
    if (m_Root) {
        m_Root->setVisible(false);
    }
}

int AnimatedObject::GetAnimationCount() const
{
    const ITimeline* timeline = timelineOf(m_Animator.get());
    return timeline != nullptr ? timeline->getClipCount() : 0;
}

std::string AnimatedObject::GetAnimationName(int index) const
{
    const ITimeline* timeline = timelineOf(m_Animator.get());
    // With three clips the indices 0 to 2 pass; -1 and 3 give the empty string.
    if (timeline == nullptr || index < 0 || index >= timeline->getClipCount()) {
        return {};
    }
    const char* name = timeline->getClipName(index);
    // A std::string must not be built from a null pointer, so a clip without a name becomes "".
    return name != nullptr ? name : "";
}

void AnimatedObject::SelectAnimation(int index, bool loop)
{
    ITimeline* timeline = timelineOf(m_Animator.get());
    // An index outside the clips leaves the current clip and its looping as they are.
    if (timeline == nullptr || index < 0 || index >= timeline->getClipCount()) {
        return;
    }
    timeline->setClipIndex(index);
    timeline->setLooping(loop);
}

float AnimatedObject::GetAnimationProgress() const
{
    const ITimeline* timeline = timelineOf(m_Animator.get());
    if (timeline == nullptr) {
        return 0.0f;
    }
    // Times are measured on the whole timeline, so the clip's start is taken off both parts: a
    // clip from 2 to 6 with the time at 3 gives 1 / 4 = 0.25.
    const float start = timeline->getCurrentClipStart();
    return (timeline->getTime() - start) / (timeline->getCurrentClipEnd() - start);
}

bool AnimatedObject::IsAnimationFinished() const
{
    const ITimeline* timeline = timelineOf(m_Animator.get());
    // Without a timeline this stays false, so code that waits for the end needs an animator.
    return timeline != nullptr && timeline->getTime() >= timeline->getCurrentClipEnd();
}

bool AnimatedObject::SelectParticleNode(int n)
{
    // Cleared first, so that a failed call leaves nothing selected instead of the previous node.
    ClearSelection();
    const std::vector<ISceneNode*>& nodes = particleNodesOf(m_Root.get());
    if (n < 0 || static_cast<size_t>(n) >= nodes.size()) {
        return false;
    }
    m_SelectedParticleNode = nodes[static_cast<size_t>(n)];
    return true;
}

bool AnimatedObject::SelectParticleNodeByName(const char* text)
{
    ClearSelection();
    if (text == nullptr || text[0] == '\0') {
        return false;
    }
    // The first match in list order wins, so when several names share the ending the later nodes
    // can only be reached by index.
    for (ISceneNode* node : particleNodesOf(m_Root.get())) {
        if (GameUtils::FindTailNoCase(node->getName().c_str(), text) != nullptr) {
            m_SelectedParticleNode = node;
            return true;
        }
    }
    return false;
}

void AnimatedObject::ClearSelection()
{
    m_SelectedParticleNode = nullptr;
}

void AnimatedObject::ShowSelected()
{
    if (m_SelectedParticleNode) {
        m_SelectedParticleNode->setVisible(true);
    }
}

// To show a single system, hide them all with this, select its node and call ShowSelected.
void AnimatedObject::HideParticleNodes()
{
    for (ISceneNode* node : particleNodesOf(m_Root.get())) {
        node->setVisible(false);
    }
}

void AnimatedObject::RestartParticles()
{
    for (ISceneNode* node : particleNodesOf(m_Root.get())) {
        if (IColladaParticleSystem* system = tessel::collada::ps::getNodeParticleSystem(node)) {
            system->reset();
        }
    }
}

uint32_t AnimatedObject::GetMaxParticleCount() const
{
    size_t most = 0;
    for (ISceneNode* node : particleNodesOf(m_Root.get())) {
        if (const IColladaParticleSystem* system = tessel::collada::ps::getNodeParticleSystem(node)) {
            // The largest count is kept, not the sum: systems with 40, 120 and 75 live particles
            // give 120.
            most = std::max(most, system->getLiveParticles().size());
        }
    }
    return static_cast<uint32_t>(most);
}

int32_t AnimatedObject::GetSelectedParticleLimit() const
{
    IColladaParticleSystem* system = tessel::collada::ps::getNodeParticleSystem(m_SelectedParticleNode.get());
    // A result of 0 does not tell a limit of 0 from a missing system or parameter.
    if (system == nullptr) {
        return 0;
    }
    const void* at = system->getParameterPointer(kParamParticleLimit);
    if (at == nullptr) {
        return 0;
    }
    int32_t limit = 0;
    std::memcpy(&limit, at, sizeof(limit));
    return limit;
}

void AnimatedObject::SetParticleFlag(uint8_t flag)
{
    for (ISceneNode* node : particleNodesOf(m_Root.get())) {
        setParameter(tessel::collada::ps::getNodeParticleSystem(node), kParamFlag, flag);
    }
}

void AnimatedObject::ZeroParticleParameters()
{
    for (ISceneNode* node : particleNodesOf(m_Root.get())) {
        IColladaParticleSystem* system = tessel::collada::ps::getNodeParticleSystem(node);
        // The literals must stay floats, since setParameter takes the type to write from its
        // argument. A node without a system is passed on as null and skipped there.
        setParameter(system, kParamScaleA, 0.0f);
        setParameter(system, kParamScaleB, 0.0f);
        setParameter(system, kParamScaleC, 0.0f);
    }
}

void AnimatedObject::SetParticleParametersUnit()
{
    for (ISceneNode* node : particleNodesOf(m_Root.get())) {
        IColladaParticleSystem* system = tessel::collada::ps::getNodeParticleSystem(node);
        setParameter(system, kParamScaleA, 1.0f);
        setParameter(system, kParamScaleB, 0.0f);
        setParameter(system, kParamScaleC, 0.0f);
    }
}

void AnimatedObject::SetParticleMaterial(tessel::video::CMaterial* material)
{
    for (ISceneNode* node : particleNodesOf(m_Root.get())) {
        // The cast to CParticleSystemSceneNode is unchecked, so nodes of another type are passed
        // over and keep their material.
        if (node->getType() != tessel::collada::ESNT_COLLADA_PARTICLE_SYSTEM) {
            continue;
        }
        static_cast<CParticleSystemSceneNode*>(node)->setMaterial(material);
        // The system reads the node's material; the node holds the reference.
        setParameter(tessel::collada::ps::getNodeParticleSystem(node), kParamMaterial, material);
    }
}
