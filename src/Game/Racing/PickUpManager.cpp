/*
 * Owns the stars of a race and turns the car's position into collected value once a frame.
 * SpawnStar hands out plain pointers, which stay good until RemoveStar or the end of the manager;
 * Update does not erase a collected star, so removal is left to the caller. Gifts are owned the
 * same way in a map, and their entry in the map file is one 32-bit number, written as a constant
 * and read only to be passed over.
 */
#include "Game/Racing/PickUpManager.h"

#include <algorithm>
#include <bit>

#include "Game/GameData/DataManager.h"
#include "Game/Racing/Car.h"
#include "Game/Racing/TrackPickUp.h"
#include "ZKLegacy/Commons.h"
#include "sociallib/CMemoryStream.h"

// The pending-gift entry goes through the stream as a memory image of a
// 32-bit value, which is the file's little-endian order only here.
static_assert(std::endian::native == std::endian::little);

namespace {

PickUpManager* sPickUpManager = nullptr;

}  // namespace

PickUpManager* PickUpManager::GetInstance()
{
    if (sPickUpManager == nullptr) {
        sPickUpManager = new PickUpManager();
    }
    return sPickUpManager;
}

void PickUpManager::DestroyInstance()
{
    delete sPickUpManager;
    sPickUpManager = nullptr;
}

PickUpManager::PickUpManager() = default;
// Defined here because the header only forward-declares the pick-up types, and unique_ptr needs
// the full type to delete one.
PickUpManager::~PickUpManager() = default;

TrackPickUp* PickUpManager::SpawnStar(int64_t* timeReference, const tessel::core::vector3df& position)
{
    if (timeReference != nullptr) {
        *timeReference = 0;
    }
    m_stars.push_back(std::make_unique<TrackPickUp>(kStarModel, position, timeReference));
    // Growing the list moves only the owning pointers, so stars handed out earlier keep their
    // address.
    return m_stars.back().get();
}

bool PickUpManager::RemoveStar(TrackPickUp* star)
{
    const auto found = std::find_if(m_stars.begin(), m_stars.end(),
                                    [star](const std::unique_ptr<TrackPickUp>& own) { return own.get() == star; });
    if (star == nullptr || found == m_stars.end()) {
        return false;
    }
    m_stars.erase(found);
    return true;
}

int32_t PickUpManager::Update(float milliseconds, Car* car)
{
    if (car == nullptr) {
        // A star's flag of an earlier frame is not this frame's collection.
        return 0;
    }
    const tessel::core::vector3df position = car->getPosition();
    int32_t collected = 0;
    for (const std::unique_ptr<TrackPickUp>& star : m_stars) {
        star->Update(milliseconds, position);
        // Testing the frame's flag keeps a collected star, which stays in the list, from paying
        // out again in later frames.
        if (star->IsCollectedThisFrame()) {
            collected += star->GetValue();
        }
    }
    m_total += collected;
    return collected;
}

void PickUpManager::UpdateGifts()
{
    // One gift goes per call, the lowest key first; other finished ones wait for the next calls.
    const auto done = std::find_if(m_gifts.begin(), m_gifts.end(), [](const auto& entry) {
        return entry.second->IsCollected() && entry.second->IsEffectFinished();
    });
    if (done == m_gifts.end()) {
        return;
    }
    // Taken before the erase: of three gifts two are left afterwards, and the test would miss the
    // full set.
    const bool wasFull = m_gifts.size() >= kGiftLimit;
    m_gifts.erase(done);
    ZKLegacy::Api::debug_out("DELETED!");
    if (wasFull) {
        m_lastGiftTime = DataManager::GetWallClock();
    }
}

void PickUpManager::Clear()
{
    ZKLegacy::Api::debug_out("PickUpManager::Clear");
}

void PickUpManager::SpawnGift(int32_t /*key*/, const tessel::core::vector3df& /*position*/) {}

void PickUpManager::WritePending(sociallib::CMemoryStream& stream)
{
    const int32_t pending = kNoPendingGifts;
    stream.WriteArray(&pending, 1);
}

void PickUpManager::ReadPending(sociallib::CMemoryStream& stream)
{
    int32_t pending = 0;
    stream.ReadArray(&pending, 1);
}

void PickUpManager::Serialize(sociallib::CMemoryStream& stream)
{
    ZKLegacy::Api::debug_out("PickUpManager::Serialize");
    ReadPending(stream);
}

void PickUpManager::Write(sociallib::CMemoryStream& stream, bool flag)
{
    ZKLegacy::Api::debug_out("PickUpManager::Write %d", flag ? 1 : 0);
    WritePending(stream);
}
