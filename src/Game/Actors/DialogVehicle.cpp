/*
 * Runs a menu vehicle that plays intro, talking, listening and carousel clips above a shadow
 * plane. Init comes first, then Load, which fills the clip table and leaves the not-loaded state;
 * until then the playing and shadow calls return at once. The Start methods either switch clips
 * immediately or store a request in m_State, and Update carries the request out once the clip
 * allows it. Update also places the shadow again from the model's current pose. StartIntro records
 * the side of the screen that later picks between the left and right clips.
 */
#include "Game/Actors/DialogVehicle.h"

#include <cmath>
#include <string>

#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaSceneNode.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/core/aabbox3d.h"
#include "tessel/core/matrix4.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"

namespace dialogvehicle {

constexpr const char* kReflectiveVariant = "Korvale_PIXEL_REFLECT";
constexpr const char* kPlainVariant = "Korvale_NO_REFLECTION";
constexpr float kLoopBlendTime = 0.3f;
// The shadow of "KORVALE"'s model is drawn turned against its body.
constexpr float kKorvaleShadowYaw = 40.0f;
// The plane reaches a little past the body's sides.
constexpr float kShadowWidthMargin = 0.15f;
// A renderer that answers getTechniqueID with this value is taken as not having the variant.
constexpr tessel::u8 kNoTechnique = 0xFF;

tessel::video::IVideoDriver* DriverOf(tessel::scene::CSceneManager* manager)
{
    return manager != nullptr ? manager->getVideoDriver() : nullptr;
}

// The node's box in its own space; a Collada node's box is kept only when
// asked for, so it is brought up to date first.
const tessel::core::aabbox3df& LocalBox(tessel::scene::ISceneNode& node)
{
    // The cast gives null for nodes of other kinds, whose box is used as it stands.
    if (auto* collada = dynamic_cast<tessel::collada::CColladaSceneNode*>(&node)) {
        collada->updateBoundingBox();
    }
    return node.getBoundingBox();
}

// A plane without extent along an axis gives a scale of 1 there instead of a division by zero.
float Ratio(float numerator, float denominator)
{
    return denominator != 0.0f ? numerator / denominator : 1.0f;
}

}  // namespace dialogvehicle

DialogVehicle::DialogVehicle() = default;

DialogVehicle::~DialogVehicle()
{
    // The base's destructor no longer reaches this class's Unload.
    Release();
}

bool DialogVehicle::Init(tessel::scene::CSceneManager* sceneManager,
                         const boost::intrusive_ptr<tessel::scene::ISceneNode>& parent)
{
    HiResCar::Init(sceneManager, parent);
    // IsLoaded goes by this state alone, so Init belongs before Load: a vehicle already loaded
    // would count as unloaded while still holding its shadow plane.
    m_State = kNotLoaded;
    m_CurrentSlot = 0;
    m_Looping = false;
    m_Locked = false;
    return true;
}

bool DialogVehicle::Load(const std::string& name, const ClipNames& clipNames, bool visible)
{
    if (IsLoaded()) {
        return true;
    }
    // Without its files the vehicle stays unloaded: everything it would do
    // then returns at once.
    if (!LoadModelFiles(name)) {
        // The result is true here too, so a caller that needs to know whether there is a model
        // must ask IsLoaded.
        return true;
    }
    // SwitchMaterialVariant picks materials by comparing them with the current variant, so the
    // reflective one has to be set before the switch to the plain one.
    SetMaterialVariant(dialogvehicle::kReflectiveVariant);
    SwitchMaterialVariant(dialogvehicle::kPlainVariant);
    m_ClipIndices[0] = -1;
    for (int32_t slot = 1; slot < kClipSlotCount; ++slot) {
        m_ClipIndices[static_cast<size_t>(slot)] = FindClip(clipNames[static_cast<size_t>(slot)]);
    }
    m_SceneNode->setVisible(visible);
    BuildBlend();
    // Each successful load starts from no offset, so SetShadowYawOffset has to be called after
    // Load.
    m_ShadowYawOffset = 0.0f;
    // Set last, once the model, the clip table and the blend are ready, because this opens the
    // methods that check IsLoaded.
    m_State = kIdle;
    return true;
}

void DialogVehicle::SwitchMaterialVariant(const char* variant)
{
    if (!m_SceneNode || variant == nullptr) {
        return;
    }
    bool switched = false;
    const tessel::u32 count = m_SceneNode->getMaterialCount();
    for (tessel::u32 i = 0; i < count; ++i) {
        tessel::video::CMaterial* material = m_SceneNode->getMaterial(i);
        tessel::video::CMaterialRenderer* renderer = material != nullptr ? material->getMaterialRenderer() : nullptr;
        if (renderer == nullptr) {
            continue;
        }
        const tessel::u8 current = renderer->getTechniqueID(m_MaterialVariant.c_str());
        // Only materials that stand on the current variant's technique are changed; those using
        // some other technique keep it and get no textures.
        if (current == dialogvehicle::kNoTechnique || material->getTechnique() != current) {
            continue;
        }
        const tessel::u8 next = renderer->getTechniqueID(variant);
        if (next != dialogvehicle::kNoTechnique) {
            material->setBaseTechnique(next);
            switched = true;
        }
        // The textures are bound even when this renderer lacks the new variant and the material
        // keeps its technique.
        BindPaintTextures(*material);
    }
    // The name changes only after the loop, since each material is compared with the old one. If
    // no material could switch, the old name stays, so a later call still finds them.
    if (switched) {
        m_MaterialVariant = variant;
    }
}

void DialogVehicle::AttachShadowPlane(const char* shadowFile, const char* referenceNode, const char* attachNode)
{
    if (!IsLoaded() || shadowFile == nullptr) {
        return;
    }
    m_ShadowPlane =
        tessel::collada::CColladaDatabase::constructScene(shadowFile, dialogvehicle::DriverOf(m_SceneManager));
    // A null or unknown name leaves the pointer null, and PlaceShadowPlane then does nothing.
    m_AttachNode = attachNode != nullptr ? m_SceneNode->getSceneNodeFromName(attachNode) : nullptr;
    m_ReferenceNode = referenceNode != nullptr ? m_SceneNode->getSceneNodeFromName(referenceNode) : nullptr;
    if (m_AttachNode && m_ShadowPlane) {
        m_AttachNode->addChild(m_ShadowPlane.get());
    }
    PlaceShadowPlane();
}

void DialogVehicle::PlaceShadowPlane()
{
    if (!IsLoaded() || !m_ReferenceNode || !m_AttachNode || !m_ShadowPlane) {
        return;
    }
    tessel::core::vector3df rotation = m_ReferenceNode->getAbsoluteTransformation().getRotationDegrees();
    // Only the turn about the vertical axis is kept, so the shadow stays level when the body
    // pitches or rolls.
    rotation.X = 0.0f;
    rotation.Z = 0.0f;
    if (m_Name == "KORVALE") {
        rotation.Y -= dialogvehicle::kKorvaleShadowYaw;
    } else if (m_Name != "BRUNDT") {
        // A reference yaw of 90 with an offset of 15 gives 75. "BRUNDT" takes the reference yaw
        // unchanged, and "KORVALE" uses its fixed angle, so the offset has no effect on either.
        rotation.Y -= m_ShadowYawOffset;
    }
    // The attach node gives the place on the ground and the reference node the height: (3, 2, 5)
    // with a reference height of 0.1 becomes (3, 0.1, 5).
    tessel::core::vector3df position = m_AttachNode->getAbsolutePosition();
    position.Y = m_ReferenceNode->getAbsolutePosition().Y;
    const tessel::core::vector3df vehicle = dialogvehicle::LocalBox(*m_SceneNode).getExtent();
    const tessel::core::vector3df plane = dialogvehicle::LocalBox(*m_ShadowPlane).getExtent();
    // The margin is added to the factor, not to the length. A vehicle 4 wide and 10 long over a 2
    // by 2 plane gives 4 / 2 + 0.15 = 2.15 and 10 / 2 = 5, so the shadow is 4.3 wide.
    const tessel::core::vector3df scale(dialogvehicle::Ratio(vehicle.X, plane.X) + dialogvehicle::kShadowWidthMargin,
                                        1.0f, dialogvehicle::Ratio(vehicle.Z, plane.Z));
    tessel::core::matrix4 transform;
    transform.setRotationDegrees(rotation);
    transform.setTranslation(position);
    transform.scaleRows(scale);
    // Every part was taken in world space: the plane is placed there, under
    // the attach node only so that it goes and hides with the model.
    m_ShadowPlane->setAbsoluteTransformation(transform);
}

bool DialogVehicle::PlayAnimation(int32_t slot, bool looping, bool blend, float blendTime)
{
    if (!IsLoaded()) {
        return false;
    }
    // A slot outside the table is treated like a clip that was not found: index -1 is passed on.
    const bool known = slot >= 0 && slot < kClipSlotCount;
    const int16_t clip = known ? m_ClipIndices[static_cast<size_t>(slot)] : int16_t{-1};
    if (!PlayClip(clip, looping, blend, blendTime)) {
        // Slot 0 makes Update stop before the crossfade and the pending requests.
        m_CurrentSlot = 0;
        return false;
    }
    m_CurrentSlot = slot;
    return true;
}

void DialogVehicle::StartIntro(bool onTheLeft)
{
    if (!IsLoaded()) {
        return;
    }
    // The result is not looked at: the state becomes kIntro even when the clip is missing. The
    // Start methods below work the same way.
    PlayAnimation(onTheLeft ? 1 : 2, false, false, dialogvehicle::kLoopBlendTime);
    m_State = kIntro;
    m_OnTheLeft = onTheLeft;
}

bool DialogVehicle::MaySwitchNow() const
{
    return IsClipAtEnd() || m_Looping;
}

void DialogVehicle::StartTalking(bool force)
{
    if (!IsLoaded()) {
        return;
    }
    if (MaySwitchNow() || force) {
        PlayAnimation(m_OnTheLeft ? 5 : 6, true, true, dialogvehicle::kLoopBlendTime);
        m_State = kTalking;
    } else {
        // The state holds a single request, so a later one replaces it. Asked for during the left
        // intro, talking waits here until Update sees the clip stopped, then slot 5 starts and the
        // state becomes kTalking.
        m_State = kTalkingRequested;
    }
}

void DialogVehicle::StartListening(bool force)
{
    if (!IsLoaded()) {
        return;
    }
    if (MaySwitchNow() || force) {
        PlayAnimation(m_OnTheLeft ? 3 : 4, true, true, dialogvehicle::kLoopBlendTime);
        m_State = kListening;
    } else {
        m_State = kListeningRequested;
    }
}

void DialogVehicle::StartCarouselIntro()
{
    if (!IsLoaded()) {
        return;
    }
    PlayAnimation(7, false, false, dialogvehicle::kLoopBlendTime);
    m_State = kCarouselIntro;
}

void DialogVehicle::StartCarouselIdle(bool force)
{
    if (!IsLoaded()) {
        return;
    }
    if (MaySwitchNow() || force) {
        PlayAnimation(8, true, true, dialogvehicle::kLoopBlendTime);
        m_State = kCarouselIdle;
    } else {
        m_State = kCarouselIdleRequested;
    }
}

void DialogVehicle::Reset()
{
    if (!IsLoaded()) {
        return;
    }
    HiResCar::Reset();
    // Slot 0 has no clip, so this ends with m_CurrentSlot at 0. Setting kIdle afterwards drops any
    // request still waiting.
    PlayAnimation(0, false, false, 0.0f);
    m_State = kIdle;
}

void DialogVehicle::Unload()
{
    if (IsLoaded()) {
        // This has to come before the state changes, because PlayAnimation returns at once on an
        // unloaded vehicle.
        PlayAnimation(0, false, false, 0.0f);
        m_State = kNotLoaded;
        if (m_ShadowPlane) {
            m_ShadowPlane->removeAll();
            m_ShadowPlane->remove();
            m_ShadowPlane = nullptr;
        }
    }
    // These point into the model: holding them would keep it alive.
    m_ReferenceNode = nullptr;
    m_AttachNode = nullptr;
    m_BadgeAnchor = nullptr;
    HiResCar::Unload();
}

void DialogVehicle::Update(float dt)
{
    if (!IsLoaded()) {
        return;
    }
    HiResCar::Update(dt);
    // Placed after the base's update and before the slot check, so the shadow follows the vehicle
    // even when no clip plays.
    PlaceShadowPlane();
    if (m_CurrentSlot == 0) {
        return;
    }
    StepCrossfade(dt);
    // A looping clip may be left at any moment; any other must have stopped before a request is
    // served.
    if (!HasClipStopped() && !m_Looping) {
        return;
    }
    switch (m_State) {
    case kTalkingRequested:
        PlayAnimation(m_OnTheLeft ? 5 : 6, true, true, dialogvehicle::kLoopBlendTime);
        m_State = kTalking;
        break;
    case kListeningRequested:
        PlayAnimation(m_OnTheLeft ? 3 : 4, true, true, dialogvehicle::kLoopBlendTime);
        m_State = kListening;
        break;
    case kCarouselIdleRequested:
        PlayAnimation(8, true, true, dialogvehicle::kLoopBlendTime);
        m_State = kCarouselIdle;
        break;
    default:
        break;
    }
}

void DialogVehicle::SetBadgeAnchor(tessel::scene::ISceneNode* node)
{
    // The member takes a reference of its own, which Unload gives up together with the other
    // nodes.
    m_BadgeAnchor = node;
}
