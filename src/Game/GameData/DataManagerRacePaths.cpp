// The data manager's part in preparing a race: the race paths built from the
// chains of track pieces on the map, and the race's target times.
#include <cinttypes>
#include <cmath>
#include <iterator>

#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/Racing/RacePath.h"
#include "Game/Town/DistanceBasedAnimatedElement.h"
#include "Game/Town/TycoonObject.h"
#include "Game/Town/TycoonObjectManager.h"
#include "ZKLegacy/Commons.h"

namespace {

// Squared distance below which a path's end meets another's start: 1e-6.
constexpr double kRaceLinkDistanceSQ = 1e-12;
// Without a selected vehicle the target times assume this top speed.
constexpr double kRaceDefaultTopSpeed = 1600.0;
// The target times are those of a drive at this share of the top speed.
constexpr double kRaceTargetSpeedShare = 0.8;
constexpr int32_t kRaceTopSpeedPerformance = 2;

bool RacePointsMeet(const tessel::core::vector3df& a, const tessel::core::vector3df& b)
{
    const double dx = static_cast<double>(a.X) - b.X;
    const double dy = static_cast<double>(a.Y) - b.Y;
    const double dz = static_cast<double>(a.Z) - b.Z;
    return dx * dx + dy * dy + dz * dz < kRaceLinkDistanceSQ;
}

}  // namespace

DataManager::DataManager()
{
    ResetBadgeTimer();
}

DataManager::~DataManager() = default;

void DataManager::BuildRacePaths()
{
    m_pieceChains.clear();
    m_pieceChainsSecond.clear();
    TycoonObjectManager* objects = TycoonObjectManager::GetInstance();
    objects->CollectTrackChains(objects->getFirstFlaggedObject(), m_pieceChains);

    m_racePaths.clear();
    const std::vector<std::vector<TycoonObject*>> chains = m_pieceChains;
    if (chains.size() > size_t{UINT16_MAX} + 1) {
        ZKLegacy::Api::debug_out("DataManager::BuildRacePaths: %zu chains, only the first 65536 get paths",
                                 chains.size());
    }
    for (size_t i = 0; i < chains.size() && i <= UINT16_MAX; ++i) {
        const std::vector<TycoonObject*>& chain = chains[i];
        if (chain.empty()) {
            continue;
        }
        auto path = std::make_unique<RacePath>(tessel::core::vector3df(), tessel::core::vector3df(),
                                               RacePathSettings::GetDefault(), 0);
        const auto chainId = static_cast<uint16_t>(i);
        path->SetChainId(chainId);
        path->SetPieces(chain);
        path->AddFirstPiece(chain.front());
        for (auto piece = std::next(chain.begin()); piece != chain.end(); ++piece) {
            path->AddPiece(*piece);
        }
        path->AddPiece(chain.front());  // closes the lap
        m_racePaths[chainId] = std::move(path);
    }

    for (const auto& [idA, a] : m_racePaths) {
        for (const auto& [idB, b] : m_racePaths) {
            if (RacePointsMeet(a->GetEndPoint(), b->GetStartPoint())) {
                a->AddNextPath(b.get());
                b->AddPreviousPath(a.get());
            }
        }
    }

    for (auto it = m_racePaths.begin(); it != m_racePaths.end();) {
        RacePath* path = it->second.get();
        if (path->GetNextPaths().size() != 1) {
            ++it;
            continue;
        }
        RacePath* follower = path->GetNextPaths().front();
        if (follower->GetPreviousPaths().size() != 1 || follower->GetPreviousPaths().front() != path ||
            follower->GetChainId() == path->GetChainId()) {
            ++it;
            continue;
        }
        path->Absorb(follower);
        for (RacePath* next : follower->GetNextPaths()) {
            next->RemovePreviousPath(follower);
            next->AddPreviousPath(path);
        }
        m_racePaths.erase(follower->GetChainId());  // deletes it; `it` stays valid
    }

    for (const auto& [chainId, path] : m_racePaths) {
        path->Build();
    }
}

void DataManager::DeleteRacePaths()
{
    m_racePaths.clear();
}

RacePath* DataManager::GetRacePath(uint16_t chainId) const
{
    const auto found = m_racePaths.find(chainId);
    return found == m_racePaths.end() ? nullptr : found->second.get();
}

int32_t DataManager::GetRacePathWaypointCount(uint16_t chainId) const
{
    const RacePath* path = GetRacePath(chainId);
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
