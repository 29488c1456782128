#pragma once

#include <cstdint>
#include <string>

#include "Game/Town/TycoonObject.h"

class TrackPickUp;

// A decoration (element types 4 and 5): every 60 seconds it offers a star
// beside itself through the pick-up manager. Its star timer is the second
// the current wait began: 0 while a star is out, restarted by the star when
// the player collects it. The map record adds the timer.
class Decoration : public TycoonObject {
public:
    // World units the model stands above its grid position.
    static constexpr float kNodeLift = 4.0f;
    // Seconds from placement, or from a collection, to the next star.
    static constexpr int64_t kStarDelay = 60;

    // Built with flags 0 (the map reader sets the stored flags afterwards);
    // the first star is due a minute from now, at the decoration itself.
    Decoration(const tessel::core::vector3df& gridPosition, std::string templateName,
               tessel::scene::CSceneManager* sceneManager);
    // A star still out goes with its decoration.
    ~Decoration() override;

    Decoration* AsDecoration() override { return this; }
    // The record's extra: the star timer, written as 1 while a star is out
    // so that a loaded decoration puts one out again at once.
    void Serialize(sociallib::CMemoryStream& stream) const override;
    void Deserialize(sociallib::CMemoryStream& stream) override;
    // Ends a due upgrade, then looks after the star.
    void UpdateConstruction() override;

    // Takes a collected star back, and puts a new one out once the timer is
    // set and a minute old. An empty slot never offers one.
    void UpdateStar();

    TrackPickUp* GetStar() const { return m_star; }
    int64_t GetStarTimer() const { return m_starTimer; }
    void SetStarTimer(int64_t seconds) { m_starTimer = seconds; }
    // Where the star appears, in world units.
    const tessel::core::vector3df& GetStarPosition() const { return m_starPosition; }
    void SetStarPosition(const tessel::core::vector3df& position) { m_starPosition = position; }

    // The builder's names for the same two.
    int64_t GetPickUpTimer() const { return GetStarTimer(); }
    void SetPickUpTimer(int64_t seconds) { SetStarTimer(seconds); }
    const tessel::core::vector3df& GetPickUpSpot() const { return GetStarPosition(); }
    void SetPickUpSpot(const tessel::core::vector3df& spot) { SetStarPosition(spot); }

private:
    // Owned by the pick-up manager; none while no star is out.
    TrackPickUp* m_star = nullptr;
    // The star writes the collection time here: the address must stay
    // valid while the star lives, which the destructor sees to.
    int64_t m_starTimer = 0;
    tessel::core::vector3df m_starPosition;
};
