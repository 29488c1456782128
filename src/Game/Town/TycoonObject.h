#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/quaternion.h"
#include "tessel/core/vector3d.h"
#include "tessel/scene/ISceneNode.h"

class TrafficVehicle;

// A placed town object (building, decoration, track piece), as far as the
// purchases and the race paths need it. Until the town builder lands its
// construction is a flag and its upgrade calls leave trace lines.
class TycoonObject {
public:
    // The start and finish piece of a race track.
    static constexpr uint32_t kFlagStart = 2;

    TycoonObject(std::string templateName, int32_t level, int32_t id = 0)
        : m_templateName(std::move(templateName)), m_level(level), m_id(id)
    {
    }
    virtual ~TycoonObject() = default;
    TycoonObject(const TycoonObject&) = delete;
    TycoonObject& operator=(const TycoonObject&) = delete;

    const std::string& GetTemplateName() const { return m_templateName; }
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

    // Where the object stands in the world and how it is turned.
    const tessel::core::vector3df& GetPosition() const { return m_position; }
    void SetPosition(const tessel::core::vector3df& position) { m_position = position; }
    const tessel::core::quaternion& GetRotation() const { return m_rotation; }
    void SetRotation(const tessel::core::quaternion& rotation) { m_rotation = rotation; }

    // The object's model in the scene, once the town has built one; the map
    // view's bounds take the world position of every visible one.
    tessel::scene::ISceneNode* GetSceneNode() const { return m_sceneNode.get(); }
    void SetSceneNode(const boost::intrusive_ptr<tessel::scene::ISceneNode>& node) { m_sceneNode = node; }

    // The town vehicle visiting the building; not owned.
    TrafficVehicle* GetVisitor() const { return m_visitor; }
    void SetVisitor(TrafficVehicle* visitor) { m_visitor = visitor; }

    // The flag word: what the object is to the town and the race.
    uint32_t GetFlags() const { return m_flags; }
    void SetFlags(uint32_t flags) { m_flags = flags; }
    void AddFlags(uint32_t mask) { m_flags |= mask; }
    void ClearFlags(uint32_t mask) { m_flags &= ~mask; }
    void ToggleFlags(uint32_t mask) { m_flags ^= mask; }
    bool HasAnyFlag(uint32_t mask) const { return (m_flags & mask) != 0; }
    bool HasAllFlags(uint32_t mask) const { return (m_flags & mask) == mask; }
    // The piece a race starts and finishes on; laps count where it begins.
    bool IsStartFinishPiece() const { return HasAllFlags(kFlagStart); }

private:
    std::string m_templateName;
    int32_t m_level;
    int32_t m_id;
    bool m_underConstruction = false;
    TrafficVehicle* m_visitor = nullptr;
    uint32_t m_flags = 0;
    tessel::core::vector3df m_position;
    tessel::core::quaternion m_rotation;
    boost::intrusive_ptr<tessel::scene::ISceneNode> m_sceneNode;
};
