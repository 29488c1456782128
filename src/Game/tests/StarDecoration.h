#pragma once

// A town decoration's part in the stars, as tests play it: it owns a star
// time, puts a star out through the pick-up manager once that time is set
// and at least 60 seconds old, takes the star back once collected, and
// takes it back when it goes.
#include <cstdint>

#include "Game/GameData/DataManager.h"
#include "Game/Racing/PickUpManager.h"
#include "Game/Racing/TrackPickUp.h"
#include "tessel/core/vector3d.h"

namespace stardecoration {

class StarDecoration {
public:
    static constexpr int64_t kRespawnSeconds = 60;

    // `starTime` as a loaded map gives it: 0 while a star is out or none
    // was ever collected.
    StarDecoration(const tessel::core::vector3df& place, int64_t starTime) : m_place(place), m_starTime(starTime) {}
    ~StarDecoration()
    {
        if (m_star != nullptr) {
            PickUpManager::GetInstance()->RemoveStar(m_star);
        }
    }
    StarDecoration(const StarDecoration&) = delete;
    StarDecoration& operator=(const StarDecoration&) = delete;

    // The decoration's tick on the data manager's wall clock.
    void Update()
    {
        if (m_star != nullptr && m_star->IsCollected()) {
            PickUpManager::GetInstance()->RemoveStar(m_star);
            m_star = nullptr;
        }
        if (m_star == nullptr && m_starTime != 0 && DataManager::GetWallClock() - m_starTime >= kRespawnSeconds) {
            m_star = PickUpManager::GetInstance()->SpawnStar(&m_starTime, m_place);
        }
    }

    TrackPickUp* GetStar() const { return m_star; }
    int64_t GetStarTime() const { return m_starTime; }

private:
    tessel::core::vector3df m_place;
    int64_t m_starTime = 0;
    TrackPickUp* m_star = nullptr;
};

}  // namespace stardecoration
