#pragma once

#include <cstdint>

#include "Game/Actors/Actor.h"
#include "Game/Actors/AnimatedObject.h"
#include "tessel/core/vector3d.h"

// A star near the track: a small model with a sparkle effect that the
// player's car collects by passing close. The decoration that put it out
// owns the time it reads to know when to put out the next one; the star
// writes the collection time there.
class TrackPickUp : public Actor {
public:
    // What a star is worth, and how close the car must come (squared).
    static constexpr int32_t kValue = 10;
    static constexpr float kCollectDistanceSquared = 150.0f * 150.0f;
    // The effect's clips are played again while idle only when it has this
    // many.
    static constexpr int kReplayAnimationCount = 20;
    static constexpr const char* kEffectFile = "fx_pickup.bdae";

    // Loads `modelName` at `position` raised by 10 on y, with its effect,
    // both under the map root; `timeReference` (may be null) is set to 0.
    // A model that does not load leaves a star without a node, which nothing
    // can collect.
    TrackPickUp(const char* modelName, const tessel::core::vector3df& position, int64_t* timeReference);
    // Takes the effect out of the scene before the actor part hands its node
    // to the scene cache.
    ~TrackPickUp() override;

    // One frame: a collection check at the car's `position`, then the value
    // back to 10.
    void Update(float dt, const tessel::core::vector3df& position);
    void CheckCollect(const tessel::core::vector3df& position);

    bool IsCollected() const { return m_collected; }
    bool IsCollectedThisFrame() const { return m_collectedThisFrame; }
    int32_t GetValue() const { return m_value; }
    const int64_t* GetTimeReference() const { return m_timeReference; }
    AnimatedObject& GetEffect() { return m_effect; }

protected:
    // Restarts clips 0 and 1 of the effect, its emission on or off.
    void PlayEffect(bool highlight);

    AnimatedObject m_effect;
    bool m_collected = false;
    bool m_collectedThisFrame = false;
    int32_t m_value = kValue;
    // Not owned: the decoration's star time.
    int64_t* m_timeReference = nullptr;
};

// A gift box keyed by a number. Nothing puts one out in this game: the
// manager keeps only the bookkeeping around them.
class MysteryGift : public TrackPickUp {
public:
    MysteryGift(const char* modelName, const tessel::core::vector3df& position, int32_t key);
    ~MysteryGift() override;

    bool IsEffectFinished() const { return m_effectFinished; }
    void SetEffectFinished(bool finished) { m_effectFinished = finished; }
    int32_t GetKey() const { return m_key; }

private:
    bool m_effectFinished = false;
    int32_t m_key = 0;
};
