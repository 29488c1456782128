#include "Game/Racing/RacePath.h"

#include <algorithm>
#include <cmath>

#include "Game/Town/TycoonObject.h"
#include "ZKLegacy/Commons.h"

namespace {

// Squared distance below which two points are one: 1e-6 apart.
constexpr double kRacePathJoinDistanceSQ = 1e-12;

double RacePathDistanceSQ(const tessel::core::vector3df& a, const tessel::core::vector3df& b)
{
    const double dx = static_cast<double>(a.X) - b.X;
    const double dy = static_cast<double>(a.Y) - b.Y;
    const double dz = static_cast<double>(a.Z) - b.Z;
    return dx * dx + dy * dy + dz * dz;
}

}  // namespace

const RacePathSettings* RacePathSettings::GetDefault()
{
    static const RacePathSettings settings;
    return &settings;
}

RacePath::RacePath(const tessel::core::vector3df& start, const tessel::core::vector3df& end,
                   const RacePathSettings* /*settings*/, int32_t /*flags*/)
    : m_start(start), m_end(end)
{
}

void RacePath::AddFirstPiece(TycoonObject* piece)
{
    m_firstPiece = piece;
    m_points = {piece->GetPieceStart(), piece->GetPieceEnd()};
}

void RacePath::AddPiece(TycoonObject* piece)
{
    if (m_points.empty()) {
        AddFirstPiece(piece);
        return;
    }
    if (piece == m_firstPiece) {
        return;  // the lap closes where it began, or the path stays open
    }
    if (RacePathDistanceSQ(piece->GetPieceStart(), m_points.back()) >= kRacePathJoinDistanceSQ) {
        ZKLegacy::Api::debug_out("RacePath::AddPiece: %s does not start where the path ends",
                                 piece->GetTemplateName().c_str());
        return;
    }
    m_points.push_back(piece->GetPieceEnd());
}

const tessel::core::vector3df& RacePath::GetStartPoint() const
{
    return m_points.empty() ? m_start : m_points.front();
}

const tessel::core::vector3df& RacePath::GetEndPoint() const
{
    return m_points.empty() ? m_end : m_points.back();
}

void RacePath::AddNextPath(RacePath* path)
{
    m_nextPaths.push_back(path);
}

void RacePath::AddPreviousPath(RacePath* path)
{
    m_previousPaths.push_back(path);
}

void RacePath::RemovePreviousPath(RacePath* path)
{
    m_previousPaths.erase(std::remove(m_previousPaths.begin(), m_previousPaths.end(), path), m_previousPaths.end());
}

void RacePath::Absorb(RacePath* follower)
{
    if (!follower->m_points.empty()) {
        m_points.insert(m_points.end(), follower->m_points.begin() + 1, follower->m_points.end());
    }
    m_pieces.insert(m_pieces.end(), follower->m_pieces.begin(), follower->m_pieces.end());
    m_nextPaths = follower->m_nextPaths;
}

void RacePath::Build()
{
    m_totalLength = 0.0;
    for (size_t i = 1; i < m_points.size(); ++i) {
        m_totalLength += std::sqrt(RacePathDistanceSQ(m_points[i - 1], m_points[i]));
    }
}
