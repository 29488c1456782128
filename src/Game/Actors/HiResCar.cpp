/*
 * Loads a menu vehicle's model and clips, fades a started clip in when asked, and puts planar
 * shadows under its skinned meshes. LoadModelFiles has to succeed before BuildBlend, which wires
 * the animator and a frozen pose into one group on the scene node. FindClip gives the index
 * PlayClip selects, and StepCrossfade then moves the weight from the frozen pose to the clip. The
 * two end tests read m_ClipSet, the animator's own timeline, which PlayClip sets. Unload drops all
 * of this but keeps the scene manager.
 */
#include "Game/Actors/HiResCar.h"

#include <strings.h>
#include <algorithm>
#include <cmath>
#include <vector>

#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaSkinnedMesh.h"
#include "tessel/collada/CColladaSkinnedMeshSceneNode.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/collada/IColladaMesh.h"
#include "tessel/collada/SStreamDescriptor.h"
#include "tessel/collada/animation/CSceneNodeAnimatorGroup.h"
#include "tessel/collada/animation/CSceneNodeAnimatorTrackSubset.h"
#include "tessel/collada/animation/CTimeline.h"
#include "tessel/collada/animation/IColladaSceneNodeAnimator.h"
#include "tessel/collada/animation/ITimeline.h"
#include "tessel/scene/CLightSceneNode.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/CShadowProjectionSceneNode.h"
#include "tessel/scene/IMeshSceneNode.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/scene/SceneGraphLock.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SColor.h"

namespace hirescar {

constexpr const char* kDarknessParameter = "darknessParameter";
constexpr const char* kLightingParameter = "BRDFTexture";
constexpr const char* kEnvironmentParameter = "EnvTexture";
constexpr const char* kEnvironmentTexture = "cube_out_1.dds";
constexpr const char* kShadowSuffix = "_shadow";
// A crossfade shorter than this would pop.
constexpr float kShortestBlend = 0.1f;
// In the timeline's own time unit, and allowed on both sides of the clip's end.
constexpr float kClipEndTolerance = 0.0001f;
constexpr tessel::u32 kShadowAlpha = 250;
constexpr float kShadowBias = 0.1f;
// How the shadow's copy of a skinned mesh keeps its streams: the skinned
// vertices, then the mesh it deforms.
constexpr tessel::collada::SStreamDescriptor kShadowVertexStreams{4, 2, false};
constexpr tessel::collada::SStreamDescriptor kShadowIndexStreams{2, 2, false};

}  // namespace hirescar

HiResCar::HiResCar() = default;

HiResCar::~HiResCar()
{
    // Through the table would reach only this class's Unload here; the
    // subclasses release in their own destructors first.
    HiResCar::Release();
}

// Lets go of the node and animator without detaching the node from the scene or touching the clip
// set and the blend, so a loaded vehicle goes through Unload first.
bool HiResCar::Init(tessel::scene::CSceneManager* sceneManager,
                    const boost::intrusive_ptr<tessel::scene::ISceneNode>& parent)
{
    m_SceneNode = nullptr;
    m_Animator = nullptr;
    m_SceneManager = sceneManager;
    m_ParentNode = parent;
    return true;
}

void HiResCar::Release()
{
    Unload();
}

void HiResCar::Unload()
{
    if (m_SceneNode) {
        // A drop shadow holds the mesh node it hangs under: taken off, so
        // the two do not keep each other alive.
        std::vector<boost::intrusive_ptr<tessel::scene::ISceneNode>> shadows;
        {
            // The read lock covers only the search: the removals below change the graph and run
            // after it is released. The vector's references keep the shadows alive until then.
            tessel::scene::SSceneGraphReadLock lock;
            m_SceneNode->getSceneNodesFromType(tessel::scene::ESNT_SHADOW_PROJECTION, shadows);
        }
        for (const boost::intrusive_ptr<tessel::scene::ISceneNode>& shadow : shadows) {
            shadow->remove();
        }
        // The model is this vehicle's alone (its meshes own their buffers):
        // it goes with the vehicle instead of waiting in the scene cache.
        m_SceneNode->remove();
        m_SceneNode = nullptr;
    }
    if (m_Animator) {
        m_Animator = nullptr;
    }
    m_ClipSet = nullptr;
    m_Snapshot = nullptr;
    m_BlendGroup = nullptr;
    // StepCrossfade returns at once from here on, and with the group gone the weight getters fall
    // back to (1, 0).
    m_Blending = false;
    m_BlendRemaining = 0.0f;
    m_ParentNode = nullptr;
}

void HiResCar::Reset()
{
    if (m_SceneNode) {
        m_SceneNode->setVisible(false);
    }
}

void HiResCar::Update(float /*dt*/) {}

// m_Name picks the lighting texture, so it has to be set before the call: "abc" asks for
// "cos_abc_default_in.TGA".
void HiResCar::BindPaintTextures(tessel::video::CMaterial& material) const
{
    tessel::video::IVideoDriver* driver = m_SceneManager != nullptr ? m_SceneManager->getVideoDriver() : nullptr;
    tessel::video::CTextureManager* textures = driver != nullptr ? driver->getTextureManager() : nullptr;
    if (textures == nullptr) {
        return;
    }
    // Looked up per material: INVALID_ID means this one has no such parameter, and its texture is
    // then not even requested.
    const tessel::u16 lighting = material.getParameterID(hirescar::kLightingParameter);
    if (lighting != tessel::video::CMaterialRenderer::INVALID_ID) {
        material.setParameterTexture(lighting, 0, textures->getTexture(("cos_" + m_Name + "_default_in.TGA").c_str()));
    }
    const tessel::u16 environment = material.getParameterID(hirescar::kEnvironmentParameter);
    if (environment != tessel::video::CMaterialRenderer::INVALID_ID) {
        material.setParameterTexture(environment, 0, textures->getTexture(hirescar::kEnvironmentTexture));
    }
}

void HiResCar::BindPaintTextures()
{
    if (!m_SceneNode) {
        return;
    }
    const tessel::u32 count = m_SceneNode->getMaterialCount();
    for (tessel::u32 i = 0; i < count; ++i) {
        if (tessel::video::CMaterial* material = m_SceneNode->getMaterial(i)) {
            BindPaintTextures(*material);
        }
    }
}

// The value goes to the materials as given, without clamping, and is not remembered: a model
// loaded later needs its own call.
void HiResCar::SetDarkness(float value)
{
    if (!m_SceneNode) {
        return;
    }
    const tessel::u32 count = m_SceneNode->getMaterialCount();
    for (tessel::u32 i = 0; i < count; ++i) {
        tessel::video::CMaterial* material = m_SceneNode->getMaterial(i);
        if (material == nullptr) {
            continue;
        }
        const tessel::u16 id = material->getParameterID(hirescar::kDarknessParameter);
        if (id == tessel::video::CMaterialRenderer::INVALID_ID) {
            continue;
        }
        material->setParameter(id, value);
    }
}

// Reads the name, the parent and the base position as they are now, so they must be set
// beforehand. Each call adds new shadows without looking for earlier ones; a second call on the
// same model would double them.
void HiResCar::CreateDropShadows()
{
    if (!m_SceneNode) {
        return;
    }
    std::vector<boost::intrusive_ptr<tessel::scene::ISceneNode>> meshNodes;
    {
        // Collected before any shadow is made, because the loop below adds children to the same
        // graph and must not do so under the read lock.
        tessel::scene::SSceneGraphReadLock lock;
        m_SceneNode->getSceneNodesFromType(tessel::collada::ESNT_COLLADA_SKINNED_MESH, meshNodes);
    }
    tessel::video::IVideoDriver* driver = m_SceneManager != nullptr ? m_SceneManager->getVideoDriver() : nullptr;
    // The stage light the vehicle stands under, when its parent is one.
    tessel::video::CLight* light = nullptr;
    // A missing parent casts to null as well, so the light stays null both then and under a parent
    // of another type.
    if (auto* lightNode = dynamic_cast<tessel::scene::CLightSceneNode*>(m_ParentNode.get())) {
        light = lightNode->getLight();
    }
    const std::string shadowName = m_Name + hirescar::kShadowSuffix;
    for (const boost::intrusive_ptr<tessel::scene::ISceneNode>& node : meshNodes) {
        auto* meshNode = dynamic_cast<tessel::scene::IMeshSceneNode*>(node.get());
        boost::intrusive_ptr<tessel::scene::IMesh> mesh = meshNode != nullptr ? meshNode->getMesh() : nullptr;
        if (!mesh) {
            continue;
        }
        // Done before the shadow is built on the mesh. The mesh keeps its own sharing mode, and
        // one that is not skinned counts as not sharing.
        if (auto* colladaMesh = dynamic_cast<tessel::collada::IColladaMesh*>(mesh.get())) {
            const auto* skinned = dynamic_cast<tessel::collada::CColladaSkinnedMesh*>(colladaMesh);
            colladaMesh->prepareProcessBuffers(driver, skinned != nullptr && skinned->isSharingProcessBuffer(),
                                               hirescar::kShadowVertexStreams, hirescar::kShadowIndexStreams);
        }
        // The ground under the vehicle: normal up, through (0, base y, 0).
        const float planeD = -m_BasePosition.Y;
        // The plane is normal (0, 1, 0) plus planeD: a base height of 2 gives planeD -2, and a
        // point at y = 2 fulfils 1 * 2 - 2 = 0. The number is fixed here, so moving the base
        // position later does not move the shadow's plane.
        boost::intrusive_ptr<tessel::scene::CShadowProjectionSceneNode> shadow(
            new tessel::scene::CShadowProjectionSceneNode(
                driver, mesh.get(), node.get(), light, tessel::scene::CShadowProjectionSceneNode::ETC_TWO_PASS, 0.0f,
                1.0f, 0.0f, planeD, tessel::video::SColor(hirescar::kShadowAlpha, 0, 0, 0), hirescar::kShadowBias, -1,
                tessel::core::vector3df(0, 0, 0), tessel::core::quaternion(0, 0, 0, 1),
                tessel::core::vector3df(1, 1, 1)));
        shadow->setName(shadowName.c_str());
        shadow->setVisible(true);
        // From here the graph keeps the shadow. Unload finds it again by its node type, not by its
        // name.
        node->addChild(shadow.get());
    }
}

float HiResCar::GetClipWeight() const
{
    return m_BlendGroup ? m_BlendGroup->getBlendWeights().getWeight(0) : 1.0f;
}

float HiResCar::GetSnapshotWeight() const
{
    return m_BlendGroup ? m_BlendGroup->getBlendWeights().getWeight(1) : 0.0f;
}

// m_Name changes even when the load fails. The node, animator and clip set are built in locals
// first, so a failure leaves the members as they were.
bool HiResCar::LoadModelFiles(const std::string& name)
{
    tessel::video::IVideoDriver* driver = m_SceneManager != nullptr ? m_SceneManager->getVideoDriver() : nullptr;
    const std::string modelFile = name + "_high.bdae";
    const std::string animationFile = name + "_high_ani.bdae";
    m_Name = name;
    // Without a driver (no Init, or a scene manager without one) nothing
    // could be built.
    if (driver == nullptr) {
        return false;
    }
    boost::intrusive_ptr<tessel::collada::CRootSceneNode> scene =
        tessel::collada::CColladaDatabase::constructScene(modelFile.c_str(), driver, &m_Factory);
    if (!scene) {
        return false;
    }
    boost::intrusive_ptr<tessel::collada::IColladaSceneNodeAnimator> animator =
        tessel::collada::CColladaDatabase::constructAnimator(animationFile.c_str(), &m_Factory);
    // An animator without a timeline is refused too, since clip lookup, selection and the end
    // tests all work through it.
    if (!animator || !animator->getTimeline()) {
        return false;
    }
    // Set together only once both files gave something, so these three belong to the same vehicle.
    m_SceneNode = scene;
    m_Animator = animator;
    m_ClipSet = animator->getTimeline();
    return true;
}

// Runs once per load: each call hangs another group on the node. Without a model it does nothing,
// and PlayClip then switches clips without a fade.
void HiResCar::BuildBlend()
{
    if (!m_SceneNode || !m_Animator) {
        return;
    }
    m_BlendGroup = new tessel::collada::CSceneNodeAnimatorGroup;
    m_BlendGroup->getBlender().setAdditive(0);
    // Built from the animator's own animation set, so the frozen pose covers the same tracks as
    // the clips it is blended with.
    m_Snapshot = new tessel::collada::CSceneNodeAnimatorTrackSubset(m_Animator->getAnimationSet());
    // The order of these two calls fixes the input numbers: 0 is the clip and 1 the frozen pose,
    // as PlayClip, StepCrossfade and the weight getters assume.
    m_BlendGroup->addAnimator(m_Animator);
    m_BlendGroup->addAnimator(m_Snapshot);
    m_BlendGroup->setWeight(0, 1.0f);
    m_BlendGroup->setWeight(1, 0.0f);
    // The node gets the group rather than the animator itself, so what it shows is the weighted
    // mix.
    m_SceneNode->addAnimator(m_BlendGroup.get());
}

// Case is ignored and the first match wins: with "Idle" at 1 and "IDLE" at 4 the result is 1. The
// -1 of a missing clip can go straight into PlayClip, which then selects nothing.
int16_t HiResCar::FindClip(const char* clipName) const
{
    if (!m_ClipSet || clipName == nullptr) {
        return -1;
    }
    // Looked up here rather than through the timeline, which reports every
    // name it lacks: a vehicle without some clip is normal.
    const tessel::s32 count = m_ClipSet->getClipCount();
    for (tessel::s32 i = 0; i < count; ++i) {
        const char* name = m_ClipSet->getClipName(i);
        if (name != nullptr && strcasecmp(name, clipName) == 0) {
            return static_cast<int16_t>(i);
        }
    }
    return -1;
}

// The order matters: the pose is captured while the old clip and the old weights still apply, then
// the weights flip, and only then does the timeline move to the new clip. Captured later, the fade
// would start from the wrong pose.
bool HiResCar::PlayClip(int16_t clipIndex, bool looping, bool blend, float blendTime)
{
    m_Blending = blend;
    if (blend) {
        // A request of 0.05 becomes 0.1, while 0.3 stays 0.3.
        m_BlendDuration = std::max(blendTime, hirescar::kShortestBlend);
        m_BlendRemaining = m_BlendDuration;
        if (m_Snapshot && m_BlendGroup) {
            // The pose shown right now, blended or not, is what the new clip
            // fades in over.
            m_Snapshot->setDelegate(m_BlendGroup);
            m_Snapshot->captureCurrentValues();
            // The snapshot is itself an input of the group, so the group is its source only for
            // the capture; left set, the two would refer to each other.
            m_Snapshot->setDelegate(nullptr);
        }
        if (m_BlendGroup) {
            m_BlendGroup->setWeight(0, 0.0f);
            m_BlendGroup->setWeight(1, 1.0f);
        }
    } else if (m_BlendGroup) {
        m_BlendGroup->setWeight(0, 1.0f);
        m_BlendGroup->setWeight(1, 0.0f);
    }
    // The weights and m_Blending have already changed by now, but the timeline and m_Looping keep
    // their old values.
    if (clipIndex < 0) {
        return false;
    }
    if (m_ClipSet) {
        m_ClipSet->setClipIndex(clipIndex);
        m_ClipSet->setLooping(looping);
    }
    m_Looping = looping;
    return true;
}

// The two weights add up to 1. With a duration of 0.3, a first step of 75 ms leaves 0.225, a share
// of 0.75, so the clip weighs 0.25 and the pose 0.75; after 300 ms in all they are 1 and 0.
// m_Blending stays set after that, and further steps write the same end weights.
void HiResCar::StepCrossfade(float dt)
{
    if (!m_Blending) {
        return;
    }
    m_BlendRemaining = std::clamp(m_BlendRemaining - dt * 0.001f, 0.0f, m_BlendDuration);
    // PlayClip gives a blend at least 0.1, so the zero case only guards the division.
    const float left = m_BlendDuration > 0.0f ? m_BlendRemaining / m_BlendDuration : 0.0f;
    if (m_BlendGroup) {
        m_BlendGroup->setWeight(0, 1.0f - left);
        m_BlendGroup->setWeight(1, left);
    }
}

bool HiResCar::IsClipAtEnd() const
{
    if (!m_ClipSet) {
        return false;
    }
    // Clips are ranges of one timeline, so the start is taken off first: a clip from 2.0 lasting
    // 1.5 is at its end at time 3.5. The test is two-sided, so a time well past the end fails just
    // as one before it does.
    const float clipTime = m_ClipSet->getTime() - m_ClipSet->getCurrentClipStart();
    return std::fabs(clipTime - m_ClipSet->getCurrentClipDuration()) < hirescar::kClipEndTolerance;
}

bool HiResCar::HasClipStopped() const
{
    // A looping clip never counts as stopped, even at the moment it stands on its end.
    if (!m_ClipSet || m_ClipSet->isLooping()) {
        return false;
    }
    // The clock stands at its bound once a clip that does not loop ran out.
    // (A clip selected since still finds the flag of the last update set:
    // its time back at the start tells it apart.)
    const bool atBound = m_ClipSet->getTime() >= m_ClipSet->getRangeEnd();
    // The crossing flag exists only on CTimeline; with another kind of timeline the position alone
    // decides.
    if (const auto* clock = dynamic_cast<const tessel::collada::CTimeline*>(m_ClipSet.get())) {
        return atBound && clock->hasCrossedBoundary();
    }
    return atBound;
}
