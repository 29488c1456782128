// The car's effect objects: their scenes, materials and switches.
#include <string>

#include "Game/Racing/CarEffects.h"
#include "Game/Render/RenderUtils.h"
#include "ZKLegacy/Commons.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/collada/animation/ITimeline.h"
#include "tessel/collada/ps/CParticleSystemManager.h"
#include "tessel/collada/ps/IColladaParticleSystem.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/scene/ISceneNodeAnimator.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/SRenderState.h"

namespace careffects {

// The particle parameter that scales a system's births: 1 emits at the
// system's own rate, 0 emits nothing.
constexpr tessel::u32 kBirthScale = 11;
// These scales are relative to the node the effect hangs under. Dust at 0.15 on a car scaled by
// 240 comes out at 36 if the nodes between have a scale of 1.
constexpr float kDustScale = 0.15f;
constexpr float kSparksScale = 3.0f;
constexpr float kFlameScale = 0.5f;
constexpr float kStuntFlameScale = 1.0f;
// Indexed by side and mirrored in x, in the car's space. The flame's own scale does not change
// these distances.
const tessel::core::vector3df kFlamePlaces[2] = {{0.1f, 0.2f, -0.2f}, {-0.1f, 0.2f, -0.2f}};
// The right side lies at negative x in the car's space.
const tessel::core::vector3df kSparksRight{-0.25f, 0.0f, 0.0f};
const tessel::core::vector3df kSparksLeft{0.25f, 0.0f, 0.0f};

// Null covers both an object without an animator and an animator without a timeline, so empty
// objects pass through the helpers below.
tessel::collada::ITimeline* TimelineOf(const AnimatedObject& object)
{
    tessel::scene::ISceneNodeAnimator* animator = object.GetAnimator();
    return animator != nullptr ? animator->getTimeline().get() : nullptr;
}

// Stopping an effect's animator takes its clip back to the start, so that
// the next start plays it from there.
void StopAnimators(const AnimatedObject& object)
{
    // Only the clip's time is moved. Emission is a separate switch, which callers set through
    // SetEmission.
    if (tessel::collada::ITimeline* timeline = TimelineOf(object)) {
        timeline->setCurrentTime(timeline->getCurrentClipStart());
    }
}

// Starts clip `index` from its beginning, looping.
void StartAnimation(AnimatedObject& object, int index)
{
    // The clip is selected before the rewind, because the rewind goes to the start of the current
    // clip. The other way round, the previous clip would be rewound.
    object.SelectAnimation(index, true);
    StopAnimators(object);
}

// Emission is switched through the object's highlight calls. This does not rewind the clip, so a
// caller that wants it from the start does that as well.
void SetEmission(AnimatedObject& object, bool on)
{
    if (on) {
        object.SetHighlight();
    } else {
        object.ClearHighlight();
    }
}

// An empty object or a missing parent is left alone. The scale is set on the effect's root, so it
// replaces a scale the root had from its file.
void Attach(AnimatedObject& object, tessel::scene::ISceneNode* parent, float scale)
{
    tessel::scene::ISceneNode* root = object.GetRoot();
    if (root == nullptr || parent == nullptr) {
        return;
    }
    root->setScale(tessel::core::vector3df(scale, scale, scale));
    parent->addChild(root);
}

// The material the dust and the streaks draw with, showing `texture`; none
// where the driver builds no shaders (a simulated car) or the shader does
// not build.
boost::intrusive_ptr<tessel::video::CMaterial> CreateGroundMaterial(tessel::video::IVideoDriver* driver,
                                                                    const char* texture)
{
    // One shader file serves both stages; the define passed for each selects its part.
    boost::intrusive_ptr<tessel::video::CMaterialRenderer> renderer =
        RenderUtils::CreateGlslRenderer(driver, CarEffects::kGroundEffectName, CarEffects::kGroundShaderFile,
                                        "#define _VERTEX\n", "#define _FRAGMENT\n");
    if (!renderer) {
        return nullptr;
    }
    renderer->setRenderState(0, 0, CarEffects::GroundEffectRenderState());
    boost::intrusive_ptr<tessel::video::CMaterial> material = RenderUtils::CreateMaterialFromRenderer(renderer.get());
    RenderUtils::SetMaterialTexture(driver, material.get(), "DiffuseSampler", texture);
    return material;
}

}  // namespace careffects

// The effect scenes hang under the car's nodes, which can outlive this object, so they are
// unloaded one by one here instead of being left in the scene.
CarEffects::~CarEffects()
{
    for (AnimatedObject& dust : m_dust) {
        dust.Unload();
    }
    for (auto& set : m_streaks) {
        for (AnimatedObject& streak : set) {
            streak.Unload();
        }
    }
    m_sparks.Unload();
    for (AnimatedObject& flame : m_flames) {
        flame.Unload();
    }
    m_stuntFlame.Unload();
}

// The defaults go in first, since they would overwrite the settings that follow.
tessel::video::SRenderState CarEffects::GroundEffectRenderState()
{
    tessel::video::SRenderState state;
    state.setDefaults();
    state.setBlendEnable(true);
    // At an alpha of 0.25 a pixel takes a quarter of the smoke or mark and three quarters of what
    // is behind it.
    state.setBlendFactors(tessel::video::EBF_SRC_ALPHA, tessel::video::EBF_ONE_MINUS_SRC_ALPHA);
    // Particles overlap one another. If they wrote depth, a near one would cut out those drawn
    // later behind it, even where it is almost transparent.
    state.setDepthMask(false);
    state.setDepthTestEnable(true);
    return state;
}

// Success is judged by whether the object has a root afterwards. Four dust objects and eight
// streaks share their files, so without the record one missing file would be traced for each of
// them.
bool CarEffects::LoadEffect(AnimatedObject& object, const char* file, tessel::scene::CSceneManager* sceneManager)
{
    object.Load(file, sceneManager);
    if (object.GetRoot() != nullptr) {
        return true;
    }
    const std::string key = std::string(file) + "\n";
    // The leading line break makes only a whole name match: without it, boost.bdae would be found
    // inside fx_boost.bdae.
    if (("\n" + m_reportedFiles).find("\n" + key) == std::string::npos) {
        m_reportedFiles += key;
        // A trace, not an assertion: a car drives the same without its
        // effects, and cars built from bare models (tools, tests) have none.
        ZKLegacy::Api::debug_out("The effect file %s gives no scene; the car goes on without it", file);
    }
    return false;
}

// Slot i belongs to tire i. A missing tire or scene leaves its slot empty and the other slots in
// place, and the switches still walk over all four.
void CarEffects::CreateTireDust(tessel::scene::CSceneManager* sceneManager, tessel::video::IVideoDriver* driver,
                                tessel::scene::ISceneNode* const tires[4])
{
    m_dustMaterial = careffects::CreateGroundMaterial(driver, kDustTexture);
    for (int i = 0; i < 4; ++i) {
        // The tire is tested first, so a missing one neither loads the file nor adds a trace.
        if (tires[i] == nullptr || !LoadEffect(m_dust[i], kDustFile, sceneManager)) {
            continue;
        }
        careffects::StartAnimation(m_dust[i], 0);
        if (m_dustMaterial) {
            m_dust[i].SetParticleMaterial(m_dustMaterial.get());
        }
        // Switched off and rewound before it is attached, so that the dust enters the scene quiet.
        careffects::SetEmission(m_dust[i], false);
        careffects::StopAnimators(m_dust[i]);
        careffects::Attach(m_dust[i], tires[i], careffects::kDustScale);
    }
}

// Builds two full sets for the same tires with one shared material. StartSkidStreaks alternates
// between them, so each tire carries two streak objects of which one set at a time emits.
void CarEffects::CreateSkidStreaks(tessel::scene::CSceneManager* sceneManager, tessel::video::IVideoDriver* driver,
                                   tessel::scene::ISceneNode* const tires[4])
{
    m_streakMaterial = careffects::CreateGroundMaterial(driver, kStreakTexture);
    for (auto& set : m_streaks) {
        for (int i = 0; i < 4; ++i) {
            if (tires[i] == nullptr || !LoadEffect(set[i], kStreakFile, sceneManager)) {
                continue;
            }
            careffects::StartAnimation(set[i], 0);
            if (m_streakMaterial) {
                set[i].SetParticleMaterial(m_streakMaterial.get());
            }
            // Births stay where the tire was at each step instead of being
            // spread along its motion: the strip follows the tire.
            set[i].SetParticleFlag(0);
            careffects::SetEmission(set[i], false);
            careffects::StopAnimators(set[i]);
            careffects::Attach(set[i], tires[i], 1.0f);
        }
    }
    // The first skid after construction draws with set 1: by the time the 0.2 seconds after a
    // reset have passed, the streaks have been off for more than 0.1, which changes the set before
    // use.
    m_currentStreakSet = 0;
}

void CarEffects::CreateSparks(tessel::scene::CSceneManager* sceneManager, tessel::scene::ISceneNode* carNode)
{
    if (carNode == nullptr || !LoadEffect(m_sparks, kSparksFile, sceneManager)) {
        return;
    }
    careffects::StopAnimators(m_sparks);
    // Quiet until a wall is hit.
    careffects::SetEmission(m_sparks, false);
    careffects::Attach(m_sparks, carNode, careffects::kSparksScale);
}

void CarEffects::CreateBoostFlames(tessel::scene::CSceneManager* sceneManager, tessel::scene::ISceneNode* carNode)
{
    // Shared by the two nitro flames and the quick-time flame. It selects clips 0 to 4 in turn and
    // switches the emission off after each, the same walk that the start and stop methods make.
    // False means that the flame has no root to place.
    const auto prepare = [this, sceneManager, carNode](AnimatedObject& flame, const char* file, float scale) {
        if (carNode == nullptr || !LoadEffect(flame, file, sceneManager)) {
            return false;
        }
        for (int a = 0; a < kFlameAnimations; ++a) {
            careffects::StartAnimation(flame, a);
            careffects::SetEmission(flame, false);
            careffects::StopAnimators(flame);
        }
        careffects::Attach(flame, carNode, scale);
        return true;
    };
    for (int side = 0; side < 2; ++side) {
        if (prepare(m_flames[side], kFlameFile, careffects::kFlameScale)) {
            // Reached only when the flame loaded, since an empty one has no root.
            m_flames[side].GetRoot()->setPosition(careffects::kFlamePlaces[side]);
        }
    }
    prepare(m_stuntFlame, kStuntFlameFile, careffects::kStuntFlameScale);
    m_flamesOn = false;
    m_stuntFlameOn = false;
}

// One silent system is enough for false, as is a system without the birth parameter. The test is
// for exactly zero, so a reduced rate such as 0.5 still counts as emitting.
bool CarEffects::IsEmitting(const AnimatedObject& object)
{
    auto* root = dynamic_cast<tessel::collada::CRootSceneNode*>(object.GetRoot());
    if (root == nullptr || root->getParticleSystems().empty()) {
        return false;
    }
    for (tessel::scene::ISceneNode* node : root->getParticleSystems()) {
        tessel::collada::ps::IColladaParticleSystem* system = tessel::collada::ps::getNodeParticleSystem(node);
        const void* at = system != nullptr ? system->getParameterPointer(careffects::kBirthScale) : nullptr;
        if (at == nullptr || *static_cast<const float*>(at) == 0.0f) {
            return false;
        }
    }
    return true;
}

// Takes seconds, while the car's step is in milliseconds: Car::UpdateEffects turns 16 into 0.016.
// The time off runs only while the streaks are off, and the time since reset runs on regardless.
void CarEffects::AdvanceTimers(float seconds)
{
    if (!m_streaksOn) {
        m_timeStreaksOff += seconds;
    }
    m_timeSinceReset += seconds;
    // Nothing else ends the sparks of a wall hit: their clip does not loop, and the step that
    // finds it finished switches the emission off.
    if (m_sparksOn && m_sparks.IsAnimationFinished()) {
        careffects::SetEmission(m_sparks, false);
        m_sparksOn = false;
    }
}

// Called on every sub-step of a drift, so the flag limits the switching to the first call. The
// clip is not rewound.
void CarEffects::StartDust()
{
    if (m_dustOn) {
        return;
    }
    for (AnimatedObject& dust : m_dust) {
        careffects::SetEmission(dust, true);
    }
    m_dustOn = true;
}

void CarEffects::StopDust()
{
    if (!m_dustOn) {
        return;
    }
    for (AnimatedObject& dust : m_dust) {
        careffects::SetEmission(dust, false);
    }
    m_dustOn = false;
}

// During the first 0.2 seconds after a reset this returns without setting the flag, so a drift
// that lasts gets its marks from a later sub-step.
void CarEffects::StartSkidStreaks()
{
    if (m_timeSinceReset < kStreaksAfterReset || m_streaksOn) {
        return;
    }
    // A gap of 0.05 seconds goes on with the same set; a gap of 0.3 takes the other one.
    if (m_timeStreaksOff < kStreakResumeTime) {
        // The same skid again: its marks go on.
        for (AnimatedObject& streak : m_streaks[m_currentStreakSet]) {
            careffects::SetEmission(streak, true);
        }
    } else {
        // A new skid lays its marks with the other set, so that the last
        // skid's marks stay on the road.
        m_currentStreakSet = (m_currentStreakSet + 1) % 2;
        for (AnimatedObject& streak : m_streaks[m_currentStreakSet]) {
            // Rewound only for a new skid. A resumed one keeps its clip running, as a jump to the
            // start would break the strip.
            careffects::StopAnimators(streak);
            careffects::SetEmission(streak, true);
        }
    }
    m_streaksOn = true;
}

void CarEffects::StopSkidStreaks()
{
    if (!m_streaksOn) {
        return;
    }
    // The other set needs no switching, because it was turned off when its own skid ended.
    for (AnimatedObject& streak : m_streaks[m_currentStreakSet]) {
        careffects::SetEmission(streak, false);
    }
    m_streaksOn = false;
    // Restarts the count that StartSkidStreaks compares with the resume time. It must happen at
    // the moment of switching off, or the gap would include earlier pauses.
    m_timeStreaksOff = 0.0f;
}

// A second hit while sparks still fly moves them to the new side and starts the clip again.
void CarEffects::PlayWallSparks(bool rightSide)
{
    if (tessel::scene::ISceneNode* root = m_sparks.GetRoot()) {
        root->setPosition(rightSide ? careffects::kSparksRight : careffects::kSparksLeft);
    }
    // Not looping, because AdvanceTimers waits for this clip to finish.
    m_sparks.SelectAnimation(0, false);
    careffects::StopAnimators(m_sparks);
    careffects::SetEmission(m_sparks, true);
    // Stays false for an empty object, so AdvanceTimers does not wait on a clip that is not there.
    m_sparksOn = m_sparks.GetRoot() != nullptr;
}

// Has no early return, unlike the dust: calling it while the flames burn starts their clips again.
void CarEffects::StartNitroFlames()
{
    for (AnimatedObject& flame : m_flames) {
        for (int a = 0; a < kFlameAnimations; ++a) {
            careffects::StartAnimation(flame, a);
            careffects::SetEmission(flame, true);
        }
    }
    m_flamesOn = true;
}

void CarEffects::StopNitroFlames()
{
    // Also keeps StopAll from restarting the clips of flames that are already out.
    if (!m_flamesOn) {
        return;
    }
    for (AnimatedObject& flame : m_flames) {
        for (int a = 0; a < kFlameAnimations; ++a) {
            careffects::StartAnimation(flame, a);
            careffects::SetEmission(flame, false);
        }
    }
    m_flamesOn = false;
}

void CarEffects::StartQteBoostFlame()
{
    for (int a = 0; a < kFlameAnimations; ++a) {
        careffects::StartAnimation(m_stuntFlame, a);
        careffects::SetEmission(m_stuntFlame, true);
    }
    m_stuntFlameOn = true;
}

void CarEffects::StopQteBoostFlame()
{
    if (!m_stuntFlameOn) {
        return;
    }
    for (int a = 0; a < kFlameAnimations; ++a) {
        careffects::StartAnimation(m_stuntFlame, a);
        careffects::SetEmission(m_stuntFlame, false);
    }
    m_stuntFlameOn = false;
}

// Goes through both streak sets and the dust whatever their flags say, so that the idle set is
// rewound too.
void CarEffects::StopAll()
{
    for (auto& set : m_streaks) {
        for (AnimatedObject& streak : set) {
            careffects::SetEmission(streak, false);
            careffects::StopAnimators(streak);
        }
    }
    m_streaksOn = false;
    // Begins the 0.2 seconds without streaks. As the time off keeps running through them, the next
    // skid takes the other set.
    m_timeSinceReset = 0.0f;
    for (AnimatedObject& dust : m_dust) {
        careffects::SetEmission(dust, false);
        careffects::StopAnimators(dust);
    }
    m_dustOn = false;
    StopQteBoostFlame();
    StopNitroFlames();
}
