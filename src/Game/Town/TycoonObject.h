#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "tessel/core/vector3d.h"

class TrafficVehicle;

// A placed town object (building, decoration, track piece), as far as the
// purchases and the race paths need it. Until the town builder lands its
// construction is a flag, its upgrade calls leave trace lines, and a track
// piece is a straight line between two points.
class TycoonObject {
public:
    TycoonObject(std::string templateName, int32_t level, int32_t id = 0)
        : m_templateName(std::move(templateName)), m_level(level), m_id(id)
    {
    }

    std::string GetTemplateName() const { return m_templateName; }
    // The id by which the town object manager finds the object.
    int32_t GetId() const { return m_id; }
    int32_t GetLevel() const { return m_level; }

    // True while the construction or upgrade time has not run out.
    bool IsUnderConstruction() const { return m_underConstruction; }
    void SetUnderConstruction(bool underConstruction) { m_underConstruction = underConstruction; }
    // Starts the next upgrade: the object rises one level and builds.
    void StartUpgrade();
    // The running construction counts as finished.
    void FinishConstructionNow();

    // The town vehicle visiting the building; not owned.
    TrafficVehicle* GetVisitor() const { return m_visitor; }
    void SetVisitor(TrafficVehicle* visitor) { m_visitor = visitor; }

    // Where a track piece starts and ends.
    const tessel::core::vector3df& GetPieceStart() const { return m_pieceStart; }
    const tessel::core::vector3df& GetPieceEnd() const { return m_pieceEnd; }
    void SetPieceEnds(const tessel::core::vector3df& start, const tessel::core::vector3df& end)
    {
        m_pieceStart = start;
        m_pieceEnd = end;
    }

private:
    std::string m_templateName;
    int32_t m_level;
    int32_t m_id;
    bool m_underConstruction = false;
    TrafficVehicle* m_visitor = nullptr;
    tessel::core::vector3df m_pieceStart;
    tessel::core::vector3df m_pieceEnd;
};
