// The race path's construction: the lane walk, links and merges, the spline
// fit and sampling, and the shaping of the driving line.
#include "Game/Racing/RacePath.h"

#include <algorithm>

#include "Game/Town/TrackItem.h"

bool RacePath::PointsMeet(const tessel::core::vector3df& a, const tessel::core::vector3df& b)
{
    const double dx = static_cast<double>(a.X) - b.X;
    const double dy = static_cast<double>(a.Y) - b.Y;
    const double dz = static_cast<double>(a.Z) - b.Z;
    return dx * dx + dy * dy + dz * dz < 1e-12;
}

RacePath::RacePath(const tessel::video::SColor& debugColour, uint16_t id) : m_debugColour(debugColour), m_id(id) {}

RacePath::~RacePath() = default;

tessel::core::vector3df RacePath::GetStartPoint() const
{
    return {};
}

tessel::core::vector3df RacePath::GetEndPoint() const
{
    return {};
}

void RacePath::AddFirstPiece(const DataManager::TrackElement&) {}
void RacePath::AddPiece(const DataManager::TrackElement&) {}

void RacePath::AddNext(RacePath* path)
{
    if (std::find(m_nextPaths.begin(), m_nextPaths.end(), path) == m_nextPaths.end()) {
        m_nextPaths.push_back(path);
    }
    path->AddPrevious(this);
}

void RacePath::AddPrevious(RacePath* path)
{
    if (std::find(m_previousPaths.begin(), m_previousPaths.end(), path) == m_previousPaths.end()) {
        m_previousPaths.push_back(path);
    }
}

void RacePath::RemoveNext(RacePath* path)
{
    m_nextPaths.erase(std::remove(m_nextPaths.begin(), m_nextPaths.end(), path), m_nextPaths.end());
}

void RacePath::RemovePrevious(RacePath* path)
{
    m_previousPaths.erase(std::remove(m_previousPaths.begin(), m_previousPaths.end(), path), m_previousPaths.end());
}

void RacePath::Absorb(RacePath*) {}

bool RacePath::Build()
{
    return false;
}

void RacePath::AddStartSegment(const tessel::core::vector3df&, const tessel::core::vector3df&) {}
void RacePath::ExtendStraight() {}
