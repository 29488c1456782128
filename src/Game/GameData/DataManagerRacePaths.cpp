// The data manager's part in preparing a race: the race paths built from the
// lists of track pieces on the map, and the race's target times.
#include <cinttypes>
#include <cmath>
#include <iterator>

#include "Game/Actors/AnimatedObject.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/Racing/RacePath.h"
#include "Game/Town/ChallengeCar.h"
#include "Game/Town/DistanceBasedAnimatedElement.h"
#include "Game/Town/LanePath.h"
#include "Game/Town/TownPickUp.h"
#include "Game/Town/TownTrackItem.h"
#include "Game/Town/TrackItem.h"
#include "Game/Town/TycoonObjectManager.h"
#include "ZKLegacy/Commons.h"

namespace {

// Without a selected vehicle the target times assume this top speed.
constexpr double kRaceDefaultTopSpeed = 1600.0;
// The target times are those of a drive at this share of the top speed.
constexpr double kRaceTargetSpeedShare = 0.8;
constexpr int32_t kRaceTopSpeedPerformance = 2;
// World units of a grid tile.
constexpr float kTileUnits = 300.0f;

}  // namespace

// Grid coordinates are taken down to a multiple of half a tile.
tessel::core::vector3df DataManager::TrackElement::GetWorldPosition() const
{
    const auto snap = [](float c) { return std::trunc(2.0f * c) / 2.0f * kTileUnits; };
    return {snap(gridPosition.X), snap(gridPosition.Y), snap(gridPosition.Z)};
}

DataManager::DataManager()
{
    // The timer starts now; its first delay is drawn when the town first
    // asks, so that making the manager takes no draw from the sequence a
    // seeded race replays.
    m_badgeTimerStart = GetWallClock();
    m_badgeDelay = -1;
}

DataManager::~DataManager()
{
    // A start piece takes its crowd record out of the list as it goes, so
    // the pieces must go while the list is still there (members die in the
    // reverse order of their declaration, the list before the pieces).
    ClearTrackObjects();
    town_specials.clear();
}

void DataManager::BuildRacePaths()
{
    m_racePaths.clear();  // before the lists the paths read
    m_trackLists.clear();
    m_trackListsSecond.clear();
    TycoonObjectManager* objects = TycoonObjectManager::GetInstance();
    objects->CollectTrackChains(objects->getFirstFlaggedObject(), m_trackLists);

    if (m_trackLists.size() > size_t{UINT16_MAX} + 1) {
        ZKLegacy::Api::debug_out("DataManager::BuildRacePaths: %zu track lists, only the first 65536 get paths",
                                 m_trackLists.size());
    }
    // Each path keeps its list's position as its id, so that the paths of a
    // track of several lists do not replace each other in the map.
    for (size_t i = 0; i < m_trackLists.size() && i <= UINT16_MAX; ++i) {
        const TrackList& list = m_trackLists[i];
        if (list.empty()) {
            continue;
        }
        const auto id = static_cast<uint16_t>(i);
        auto path = std::make_unique<RacePath>(tessel::video::SColor(255, 0, 255, 0), id);
        path->SetTrackList(&list);
        path->AddFirstPiece(list.front());
        for (auto element = std::next(list.begin()); element != list.end(); ++element) {
            path->AddPiece(*element);
        }
        path->AddFirstPiece(list.front());  // closes the lap
        m_racePaths[id] = std::move(path);
    }
    FinishRacePaths();
}

void DataManager::FinishRacePaths()
{
    LinkRacePaths();
    MergeRacePaths();
    for (const auto& [id, path] : m_racePaths) {
        path->Build();
    }
}

void DataManager::LinkRacePaths()
{
    for (const auto& [idA, a] : m_racePaths) {
        for (const auto& [idB, b] : m_racePaths) {
            if (RacePath::PointsMeet(a->GetEndPoint(), b->GetStartPoint())) {
                a->AddNext(b.get());
            }
        }
    }
}

void DataManager::MergeRacePaths()
{
    for (auto it = m_racePaths.begin(); it != m_racePaths.end();) {
        RacePath* path = it->second.get();
        if (path->GetNextPaths().size() != 1) {
            ++it;
            continue;
        }
        RacePath* following = path->GetNextPaths().front();
        if (following->GetPreviousPaths().size() != 1 || following->GetPreviousPaths().front() != path ||
            following->GetId() == path->GetId()) {
            ++it;
            continue;
        }
        path->Absorb(following);
        for (RacePath* next : following->GetNextPaths()) {
            if (next != following) {
                next->RemovePrevious(following);
                next->AddPrevious(path);
            }
        }
        m_racePaths.erase(following->GetId());  // deletes it; `it` stays valid and is examined again
    }
}

void DataManager::DeleteRacePaths()
{
    m_racePaths.clear();
}

std::vector<DataManager::TrackList>& DataManager::GetTrackListsToFill()
{
    m_racePaths.clear();  // before the lists the paths read
    m_trackLists.clear();
    m_trackListsSecond.clear();
    return m_trackLists;
}

void DataManager::SetRacePath(uint16_t id, std::unique_ptr<RacePath> path)
{
    m_racePaths[id] = std::move(path);
}

RacePath* DataManager::GetRacePath(uint16_t id) const
{
    const auto found = m_racePaths.find(id);
    return found == m_racePaths.end() ? nullptr : found->second.get();
}

int32_t DataManager::GetRacePathWaypointCount(uint16_t id) const
{
    const RacePath* path = GetRacePath(id);
    return path ? path->GetCount() : 0;
}

void DataManager::SetRaceTargetTime(int32_t laps)
{
    double speed = kRaceDefaultTopSpeed;
    const UserData::CarRecord* car = UserData::GetInstance()->GetCurrentCar();
    if (car != nullptr && GetCarTemplate(car->id) != nullptr) {
        speed = car->GetPerformance(kRaceTopSpeedPerformance);
    }
    if (!(speed > 0.0) || !std::isfinite(speed)) {
        ZKLegacy::Api::debug_out("DataManager::SetRaceTargetTime: top speed %g is not usable, %g taken", speed,
                                 kRaceDefaultTopSpeed);
        speed = kRaceDefaultTopSpeed;
    }
    const RacePath* mainPath = GetRacePath(0);
    const double length = mainPath ? mainPath->GetTotalLength() : 0.0;
    const double milliseconds = laps * length / (speed * kRaceTargetSpeedShare) * 1000.0;
    UserData::GetInstance()->SetRaceTargetTimes(static_cast<float>(milliseconds));
}
