#pragma once

#include <cstdint>
#include <vector>

#include "tessel/core/vector3d.h"

class TycoonObject;

// The settings a race path is made with (the race code's shared defaults).
struct RacePathSettings {
    static const RacePathSettings* GetDefault();
};

// A race path: one chain of connected track pieces, linked to the paths that
// follow it and precede it. Until the race code lands, a piece is a straight
// line from its start to its end: a path's points are its first piece's
// start and every piece's end, its length the sum of the lines between
// them. A piece that does not start where the path ends is left out with a
// trace line; appending the first piece again adds no point: a path whose
// last piece ends where the first starts is a closed lap.
class RacePath {
public:
    RacePath(const tessel::core::vector3df& start, const tessel::core::vector3df& end, const RacePathSettings* settings,
             int32_t flags);

    uint16_t GetChainId() const { return m_chainId; }
    void SetChainId(uint16_t chainId) { m_chainId = chainId; }

    // The pieces the path was built from (not owned).
    const std::vector<TycoonObject*>& GetPieces() const { return m_pieces; }
    void SetPieces(const std::vector<TycoonObject*>& pieces) { m_pieces = pieces; }
    void AddFirstPiece(TycoonObject* piece);
    void AddPiece(TycoonObject* piece);

    const tessel::core::vector3df& GetStartPoint() const;
    const tessel::core::vector3df& GetEndPoint() const;

    // The paths that follow and precede this one (not owned).
    const std::vector<RacePath*>& GetNextPaths() const { return m_nextPaths; }
    const std::vector<RacePath*>& GetPreviousPaths() const { return m_previousPaths; }
    void AddNextPath(RacePath* path);
    void AddPreviousPath(RacePath* path);
    void RemovePreviousPath(RacePath* path);

    // Takes over the points and the followers of a path that starts where
    // this one ends.
    void Absorb(RacePath* follower);
    // Computes the tables once every path is linked.
    void Build();

    double GetTotalLength() const { return m_totalLength; }
    int32_t GetCount() const { return static_cast<int32_t>(m_points.size()); }

private:
    uint16_t m_chainId = 0;
    TycoonObject* m_firstPiece = nullptr;
    std::vector<TycoonObject*> m_pieces;
    std::vector<tessel::core::vector3df> m_points;
    tessel::core::vector3df m_start;
    tessel::core::vector3df m_end;
    std::vector<RacePath*> m_nextPaths;
    std::vector<RacePath*> m_previousPaths;
    double m_totalLength = 0.0;
};
