#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "Game/Actors/HiResCar.h"

namespace tessel::scene {
class ISceneNode;
}

// A menu vehicle of the dialogue portraits and of the selection carousel:
// the full-detail vehicle with its reflective materials switched to a plain
// variant lit by textures of its own, a flat shadow plane that follows its
// body, and a small animation state machine: an intro from its side of the
// screen, talking and listening loops, and the carousel's intro and idle
// loop. A request for a loop waits for the end of the clip that plays,
// unless that clip loops or the request is forced.
class DialogVehicle : public HiResCar {
public:
    // The animation states.
    enum State : int32_t {
        kNotLoaded = 0,
        kIdle = 1,
        kIntro = 2,
        kTalkingRequested = 3,
        kListeningRequested = 4,
        kTalking = 5,
        kListening = 6,
        kCarouselIntro = 7,
        kCarouselIdleRequested = 8,
        kCarouselIdle = 9,
    };
    // The clip slots; slot 0 plays nothing.
    static constexpr int32_t kClipSlotCount = 9;
    using ClipNames = std::array<const char*, kClipSlotCount>;

    DialogVehicle();
    ~DialogVehicle() override;

    // The base's Init, then state 0, no clip, not looping, not locked.
    bool Init(tessel::scene::CSceneManager* sceneManager,
              const boost::intrusive_ptr<tessel::scene::ISceneNode>& parent) override;
    // Loads "<name>_high.bdae" and "<name>_high_ani.bdae", switches the
    // reflective materials to "Korvale_NO_REFLECTION" and looks the table's
    // clip names up (slot 0 is never looked up). True, also when already
    // loaded or when the files are missing (the vehicle then stays in
    // state 0).
    bool Load(const std::string& name, const ClipNames& clipNames, bool visible);
    // Loads the shadow model, hangs it under the model's node `attachNode`
    // and places it after `referenceNode`.
    void AttachShadowPlane(const char* shadowFile, const char* referenceNode, const char* attachNode);
    // Every material using the technique of the current variant moves to the
    // technique named `variant` and gets the vehicle's lighting textures.
    void SwitchMaterialVariant(const char* variant);
    // The shadow plane under the attach node, turned like the reference node
    // and stretched to the vehicle's box; nothing without both nodes.
    void PlaceShadowPlane();

    bool PlayAnimation(int32_t slot, bool looping, bool blend, float blendTime);
    void StartIntro(bool onTheLeft);
    void StartTalking(bool force);
    void StartListening(bool force);
    void StartCarouselIntro();
    void StartCarouselIdle(bool force);

    void Reset() override;
    void Unload() override;
    void Update(float dt) override;

    bool IsLoaded() const { return m_State != kNotLoaded; }
    int32_t GetState() const { return m_State; }
    int32_t GetCurrentClipSlot() const { return m_CurrentSlot; }
    int16_t GetClipIndex(int32_t slot) const { return m_ClipIndices[static_cast<size_t>(slot)]; }
    bool IsOnTheLeft() const { return m_OnTheLeft; }

    float GetShadowYawOffset() const { return m_ShadowYawOffset; }
    void SetShadowYawOffset(float degrees) { m_ShadowYawOffset = degrees; }
    float GetCarouselOffset() const { return m_CarouselOffset; }
    void SetCarouselOffset(float offset) { m_CarouselOffset = offset; }
    bool IsLocked() const { return m_Locked; }
    void SetLocked(bool locked) { m_Locked = locked; }
    bool IsNew() const { return m_New; }
    void SetNew(bool isNew) { m_New = isNew; }

    tessel::scene::ISceneNode* GetShadowPlane() const { return m_ShadowPlane.get(); }
    tessel::scene::ISceneNode* GetReferenceNode() const { return m_ReferenceNode.get(); }
    tessel::scene::ISceneNode* GetAttachNode() const { return m_AttachNode.get(); }
    tessel::scene::ISceneNode* GetBadgeAnchor() const { return m_BadgeAnchor.get(); }
    void SetBadgeAnchor(tessel::scene::ISceneNode* node);

private:
    // The playing clip has ended or loops: a waiting request may switch.
    bool MaySwitchNow() const;

    int32_t m_State = kNotLoaded;
    int32_t m_CurrentSlot = 0;
    boost::intrusive_ptr<tessel::scene::ISceneNode> m_ShadowPlane;
    boost::intrusive_ptr<tessel::scene::ISceneNode> m_ReferenceNode;
    boost::intrusive_ptr<tessel::scene::ISceneNode> m_AttachNode;
    boost::intrusive_ptr<tessel::scene::ISceneNode> m_BadgeAnchor;
    float m_ShadowYawOffset = 0.0f;
    std::array<int16_t, kClipSlotCount> m_ClipIndices{-1, -1, -1, -1, -1, -1, -1, -1, -1};
    bool m_OnTheLeft = false;
    float m_CarouselOffset = 0.0f;
    bool m_Locked = false;
    bool m_New = false;
};
