#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "Game/Actors/HiResCar.h"
#include "Game/GameData/UserData.h"

namespace tessel::collada {
class IColladaSceneNodeAnimator;
struct SAnimationEvent;
}  // namespace tessel::collada
namespace tessel::scene {
class ISceneNode;
}

// The vehicle the garage shows on its turning platform: the full-detail
// vehicle with the garage's clips (intro, idle, active, upgrade, outro), flat
// drop shadows, and one-shot effects its clips' events put on the scene (the
// catchphrase puff of "KORVALE"). After any clip but the outro the idle clip
// plays, and it restarts over a short crossfade each time it ends; after the
// outro the vehicle stops and hides.
class GarageVehicle : public HiResCar {
public:
    enum State : int32_t {
        kNotLoaded = 0,
        kLoaded = 1,
        kStopped = 2,
        kIntro = 3,
        // Active, upgrade or idle.
        kPlaying = 4,
        kOutro = 5,
    };
    enum Slot : int32_t {
        kSlotNone = 0,
        kSlotIntro = 1,
        kSlotIdle = 2,
        kSlotActive = 3,
        kSlotUpgrade = 4,
        kSlotOutro = 5,
        kSlotCount = 6,
    };
    // The vehicle whose clips call for the puff, the event's name, the
    // effect's file and where it goes on the model.
    static constexpr const char* kEffectVehicle = "KORVALE";
    static constexpr const char* kEffectEvent = "vroosha_event";
    static constexpr const char* kEffectFile = "fx_vroosh.bdae";
    static constexpr const char* kEffectNode = "Bn_lowerlip_L_03";
    // The clip each effect file plays.
    static constexpr const char* kEffectClip = "clip";
    static constexpr float kBlendTime = 0.3f;

    // Effect number -> effect file name.
    using EffectFiles = std::map<int32_t, std::string>;

    GarageVehicle();
    // Unloads first.
    ~GarageVehicle() override;

    // The base's Init; state 0, no clip; true.
    bool Init(tessel::scene::CSceneManager* sceneManager,
              const boost::intrusive_ptr<tessel::scene::ISceneNode>& parent) override;
    // Loads the record's vehicle ("<id>_high.bdae" and "<id>_high_ani.bdae"),
    // hangs it hidden under `parent` when given, with its blend and drop
    // shadows; state 1. True, also when already loaded or when the files give
    // nothing (the vehicle then stays in state 0).
    bool Load(const boost::intrusive_ptr<tessel::scene::ISceneNode>& parent, const UserData::CarRecord& record);
    // Opens each effect file in ascending number, with its animator on the
    // clip "clip", stopped. A file that gives nothing is left out.
    void LoadEffects(const EffectFiles& files);
    bool PlayAnimation(int32_t slot, bool looping, bool blend, float blendTime);

    // Hides the vehicle, puts the intro's first pose on it; state 2.
    void Reset() override;
    void StartIntro();
    void StartActive();
    void StartUpgrade();
    void StartOutro();
    void Unload() override;
    // Clip ends, the playing effects, the crossfade; `dt` in milliseconds.
    void Update(float dt) override;

    bool IsLoaded() const { return m_State != kNotLoaded; }
    // The intro, a clip after it, or the outro plays.
    bool IsOnShow() const { return m_State > kStopped; }
    bool IsIdle() const { return m_State == kPlaying; }
    int32_t GetState() const { return m_State; }
    int32_t GetCurrentClipSlot() const { return m_CurrentSlot; }
    int16_t GetClipIndex(int32_t slot) const { return m_ClipIndices[static_cast<size_t>(slot)]; }
    // The effect's scene; null when it was not loaded.
    tessel::scene::ISceneNode* GetEffectNode(int32_t effect) const;
    tessel::collada::IColladaSceneNodeAnimator* GetEffectAnimator(int32_t effect) const;
    const std::set<int32_t>& GetPlayingEffects() const { return m_PlayingEffects; }

    // The animator's event callback; `userData` is the vehicle.
    static void OnAnimationEvent(const tessel::collada::SAnimationEvent* event, void* userData);

private:
    struct Effect {
        boost::intrusive_ptr<tessel::scene::ISceneNode> node;
        boost::intrusive_ptr<tessel::collada::IColladaSceneNodeAnimator> animator;
    };

    void PlayEffect(int32_t effect);
    void StopEffect(int32_t effect);

    int32_t m_State = kNotLoaded;
    int32_t m_CurrentSlot = kSlotNone;
    std::array<int16_t, kSlotCount> m_ClipIndices{-1, -1, -1, -1, -1, -1};
    std::map<int32_t, Effect> m_Effects;
    std::set<int32_t> m_PlayingEffects;
};
