#pragma once

#include <cstdint>
#include <string>

#include "Game/Town/TycoonObject.h"

// A decoration (element types 4 and 5): its map record adds its pick-up
// timer, and its coin pick-ups appear at its pick-up spot.
class Decoration : public TycoonObject {
public:
    Decoration(const tessel::core::vector3df& gridPosition, std::string templateName,
               tessel::scene::CSceneManager* sceneManager);

    Decoration* AsDecoration() override { return this; }
    // The record's extra: the timer, written as 1 while it is 0.
    void Serialize(sociallib::CMemoryStream& stream) const override;
    void Deserialize(sociallib::CMemoryStream& stream) override;

    int64_t GetPickUpTimer() const { return m_pickUpTimer; }
    void SetPickUpTimer(int64_t timer) { m_pickUpTimer = timer; }
    // In world units.
    const tessel::core::vector3df& GetPickUpSpot() const { return m_pickUpSpot; }
    void SetPickUpSpot(const tessel::core::vector3df& spot) { m_pickUpSpot = spot; }

private:
    int64_t m_pickUpTimer = 0;
    tessel::core::vector3df m_pickUpSpot;
};
