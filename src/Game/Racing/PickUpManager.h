#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "tessel/core/vector3d.h"

class Car;
class MysteryGift;
class TrackPickUp;
namespace sociallib {
class CMemoryStream;
}

// The race's pick-ups: every star the town decorations put out near the
// track, collected by the player's car during a race, and the total they
// are worth. It also keeps the bookkeeping of gift boxes, which nothing
// puts out in this game: only their entry in the map file remains.
class PickUpManager {
public:
    static constexpr const char* kStarModel = "star.bdae";
    // The value of the pending-gift entry in a map file: no gift list follows.
    static constexpr int32_t kNoPendingGifts = -1;
    // The most gift boxes out at once; a full set restarts the gift timer
    // when one goes.
    static constexpr size_t kGiftLimit = 3;

    // The manager, made on first use.
    static PickUpManager* GetInstance();
    static void DestroyInstance();

    PickUpManager();
    ~PickUpManager();
    PickUpManager(const PickUpManager&) = delete;
    PickUpManager& operator=(const PickUpManager&) = delete;

    // A new star from "star.bdae" at `position`, kept here; `timeReference`
    // (the decoration's star time, may be null) is set to 0 and gets the
    // wall-clock time when the star is collected.
    TrackPickUp* SpawnStar(int64_t* timeReference, const tessel::core::vector3df& position);
    // Deletes `star` when it is one of the manager's; false otherwise.
    bool RemoveStar(TrackPickUp* star);
    bool RemovePickUp(TrackPickUp* star) { return RemoveStar(star); }
    const std::vector<std::unique_ptr<TrackPickUp>>& GetStars() const { return m_stars; }

    // One race frame: each star checked against `car`'s position; the value
    // of the stars collected in this frame, also added to the total. Without
    // a car nothing is collected and the answer is 0.
    int32_t Update(float milliseconds, Car* car);
    // Deletes the first collected gift whose effect finished.
    void UpdateGifts();
    // Nothing to put back for a new race: stars stay until their
    // decorations take them.
    void Clear();
    // The value of every star collected since start (the results show it),
    // and its reset for a new race.
    int32_t GetTotal() const { return m_total; }
    void ResetTotal() { m_total = 0; }

    // Gift spawning is not built: no gift is ever due, and none is put out.
    int32_t GetDueGiftCount() const { return 0; }
    void SpawnGift(int32_t key, const tessel::core::vector3df& position);
    size_t GetGiftCount() const { return m_gifts.size(); }
    int64_t GetLastGiftTime() const { return m_lastGiftTime; }

    // The pending-gift entry after a map's objects: always -1 written; what
    // is read is ignored.
    void WritePending(sociallib::CMemoryStream& stream);
    void ReadPending(sociallib::CMemoryStream& stream);
    // The names the map files call them by.
    void Serialize(sociallib::CMemoryStream& stream);
    void Write(sociallib::CMemoryStream& stream, bool flag);

private:
    std::vector<std::unique_ptr<TrackPickUp>> m_stars;
    std::map<int32_t, std::unique_ptr<MysteryGift>> m_gifts;
    int64_t m_lastGiftTime = 0;
    int32_t m_total = 0;
};
