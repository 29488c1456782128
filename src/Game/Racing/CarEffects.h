#pragma once

#include <cstdint>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "Game/Actors/AnimatedObject.h"

namespace tessel::scene {
class CSceneManager;
class ISceneNode;
}  // namespace tessel::scene
namespace tessel::video {
class CMaterial;
class IVideoDriver;
struct SRenderState;
}  // namespace tessel::video

// A car's effects: tire dust and skid streaks while it drifts, sparks on a
// wall, two exhaust flames during nitro and the start boost, and the larger
// flame of the quick-time boost. Each is an effect scene loaded from its
// file and hung under a tire or the car; it is switched on and off through
// the emission of its particle systems, so that what was already emitted
// (the marks on the road) stays and fades on its own. A car without a
// model, or a file that does not load, leaves the objects empty: every
// operation still keeps its flags and timers and skips the missing scenes.
class CarEffects {
public:
    // The tires the dust and each streak set follow, by index.
    static constexpr const char* kTireNodes[4] = {"TIRE_BL", "TIRE_BR", "TIRE_FL", "TIRE_FR"};
    static constexpr const char* kDustFile = "tire_dust.bdae";
    static constexpr const char* kStreakFile = "TireStreak.bdae";
    static constexpr const char* kSparksFile = "Fx_Sparks.bdae";
    static constexpr const char* kFlameFile = "fx_boost.bdae";
    static constexpr const char* kStuntFlameFile = "fx_srd_boost.bdae";
    // The dust and streak material: its renderer, shader file and textures.
    static constexpr const char* kGroundEffectName = "car_dust_effect";
    static constexpr const char* kGroundShaderFile = "car_dust_ps.glsl";
    static constexpr const char* kDustTexture = "Smoke.png";
    static constexpr const char* kStreakTexture = "skid_marks.tga";
    // The flames start each of their clips up to this one.
    static constexpr int kFlameAnimations = 5;
    // A skid that resumes sooner after the last one goes on with its marks.
    static constexpr float kStreakResumeTime = 0.1f;
    // Streaks stay off this long after StopAll, while the car settles.
    static constexpr float kStreaksAfterReset = 0.2f;

    CarEffects() = default;
    // Takes the effect scenes off the car.
    ~CarEffects();
    CarEffects(const CarEffects&) = delete;
    CarEffects& operator=(const CarEffects&) = delete;

    // ---- Construction, with the car ----
    // `tires` in the order of kTireNodes; a missing tire gets no object.
    void CreateTireDust(tessel::scene::CSceneManager* sceneManager, tessel::video::IVideoDriver* driver,
                        tessel::scene::ISceneNode* const tires[4]);
    void CreateSkidStreaks(tessel::scene::CSceneManager* sceneManager, tessel::video::IVideoDriver* driver,
                           tessel::scene::ISceneNode* const tires[4]);
    void CreateSparks(tessel::scene::CSceneManager* sceneManager, tessel::scene::ISceneNode* carNode);
    void CreateBoostFlames(tessel::scene::CSceneManager* sceneManager, tessel::scene::ISceneNode* carNode);
    // The render state the dust and streak material draws with: the engine
    // default, blended by source alpha, tested against the scene's depth
    // without writing it.
    static tessel::video::SRenderState GroundEffectRenderState();

    // ---- Every step ----
    void AdvanceTimers(float seconds);
    void StartDust();
    void StopDust();
    void StartSkidStreaks();
    void StopSkidStreaks();

    // ---- Events ----
    // Sparks on the wall side that was hit.
    void PlayWallSparks(bool rightSide);
    void StartNitroFlames();
    void StopNitroFlames();
    bool AreNitroFlamesOn() const { return m_flamesOn; }
    void StartQteBoostFlame();
    void StopQteBoostFlame();
    bool IsQteBoostFlameOn() const { return m_stuntFlameOn; }
    // Everything off, at reset and destruction.
    void StopAll();

    // ---- Reads ----
    bool IsDustOn() const { return m_dustOn; }
    bool AreSkidStreaksOn() const { return m_streaksOn; }
    int32_t GetCurrentStreakSet() const { return m_currentStreakSet; }
    float GetTimeStreaksOff() const { return m_timeStreaksOff; }
    float GetTimeSinceReset() const { return m_timeSinceReset; }
    const AnimatedObject& GetDust(int tire) const { return m_dust[tire]; }
    const AnimatedObject& GetStreak(int set, int tire) const { return m_streaks[set][tire]; }
    const AnimatedObject& GetSparks() const { return m_sparks; }
    const AnimatedObject& GetFlame(int side) const { return m_flames[side]; }
    const AnimatedObject& GetStuntFlame() const { return m_stuntFlame; }
    tessel::video::CMaterial* GetDustMaterial() const { return m_dustMaterial.get(); }
    tessel::video::CMaterial* GetStreakMaterial() const { return m_streakMaterial.get(); }
    // True while every particle system of `object` emits (false for an
    // object without systems).
    static bool IsEmitting(const AnimatedObject& object);

private:
    // Loads `file` into `object`; a file that gives no scene is traced once
    // per file and leaves the object empty.
    bool LoadEffect(AnimatedObject& object, const char* file, tessel::scene::CSceneManager* sceneManager);

    AnimatedObject m_dust[4];
    bool m_dustOn = false;
    AnimatedObject m_streaks[2][4];
    bool m_streaksOn = false;
    AnimatedObject m_sparks;
    AnimatedObject m_flames[2];
    AnimatedObject m_stuntFlame;
    bool m_flamesOn = false;
    bool m_stuntFlameOn = false;
    // Seconds since the streaks were last switched off.
    float m_timeStreaksOff = 0.0f;
    // Seconds since the last StopAll.
    float m_timeSinceReset = 0.0f;
    int32_t m_currentStreakSet = 0;
    // The sparks emit until their clip ends.
    bool m_sparksOn = false;
    boost::intrusive_ptr<tessel::video::CMaterial> m_dustMaterial;
    boost::intrusive_ptr<tessel::video::CMaterial> m_streakMaterial;
    // Effect files already reported, each followed by a line break.
    std::string m_reportedFiles;
};
