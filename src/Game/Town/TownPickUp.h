#pragma once

#include <cstdint>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "Game/Town/TycoonObject.h"
#include "tessel/core/vector3d.h"

namespace tessel::scene {
class ISceneNodeAnimator;
}

// A coin that springs out of a building when its coins are collected: it is
// thrown out from high above the building, spins as it falls to the ground,
// bounces and lies there, and after its lifetime (or at once when the player taps it)
// adds its amount to the player's coins and flies up off the screen. It
// glows (it is in the bloom's glow list) until it flies away. The object
// manager updates it every frame and deletes it once it is finished.
class TownPickUp : public TycoonObject {
public:
    static constexpr int32_t kStateFlyingOut = 0;
    static constexpr int32_t kStateLying = 2;
    static constexpr int32_t kStateFlyingAway = 3;
    static constexpr int32_t kStateFinished = 4;

    // World units above the ground a coin starts from, and the height it
    // comes to lie at.
    static constexpr float kStartHeight = 800.0f;
    static constexpr float kGroundHeight = 50.0f;
    static constexpr float kScale = 40.0f;

    // Thrown from over `gridPosition` (in cells), its way over the ground
    // turned by `launchAngle` degrees about the vertical; carries `amount`
    // coins. The model is the template
    // name + ".bdae" with its clips; without a scene manager or the file the
    // coin moves and pays all the same, unseen.
    TownPickUp(const tessel::core::vector3df& gridPosition, std::string templateName, float launchAngle, int32_t amount,
               tessel::scene::CSceneManager* sceneManager);
    // Leaves the glow list (when still in it) and releases the animator.
    ~TownPickUp() override;

    // The frame's step, `elapsed` milliseconds on.
    virtual void Update(int64_t elapsed);
    // The player tapped it: its amount is added and it flies away. A coin
    // already flying away (or gone) pays nothing again.
    void Collect();
    // Selects the model's clip `name`; a model without it keeps its pose.
    void PlayClip(const std::string& name, bool loop);

    bool IsFinished() const { return m_state == kStateFinished; }
    int32_t GetState() const { return m_state; }
    void SetState(int32_t state) { m_state = state; }
    int32_t GetAmount() const { return m_amount; }
    float GetLaunchAngle() const { return m_launchAngle; }
    // Where the coin is in the world now (its grid position stays the
    // building's).
    const tessel::core::vector3df& GetCoinPosition() const { return m_coinPosition; }
    const tessel::core::vector3df& GetVelocity() const { return m_velocity; }
    const std::string& GetCurrentClip() const { return m_currentClip; }
    // Milliseconds of the data manager's wall clock.
    int64_t GetSpawnTime() const { return m_spawnTime; }
    int32_t GetLifetime() const { return m_lifetime; }
    int32_t GetSpinAngle() const { return m_spinAngle; }
    int32_t GetSpinSpeed() const { return m_spinSpeed; }

private:
    // The node turned by the spin angle, at the coin's position.
    void PlaceNode();
    void FlyAway();
    // Leaves a rising "  +amount" label where the coin is, on the current
    // game state's labels.
    void ShowAmount();
    // Above the top edge of the screen, seen through the scene manager's
    // active camera; a coin nobody can see counts as gone.
    bool IsAboveScreen() const;

    tessel::scene::CSceneManager* m_sceneManager;
    boost::intrusive_ptr<tessel::scene::ISceneNodeAnimator> m_animator;
    std::string m_currentClip;
    int64_t m_spawnTime = 0;
    tessel::core::vector3df m_groundPoint;
    // World units per step unit (a quarter of a millisecond).
    tessel::core::vector3df m_velocity;
    tessel::core::vector3df m_coinPosition;
    float m_launchAngle;
    int32_t m_lifetime = 0;
    int32_t m_amount;
    int32_t m_spinAngle = 0;
    int32_t m_state = kStateFlyingOut;
    int32_t m_spinSpeed = 0;
};
