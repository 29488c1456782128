#pragma once

#include <string>

#include <boost/intrusive_ptr.hpp>

#include "Game/Town/TycoonObject.h"

namespace tessel::scene {
class ISceneNode;
}

// The grand-prix building with a challenger's vehicle standing on it,
// placed by the object manager on the track maps. It covers 2 by 2 cells
// and starts locked; the track builder unlocks the challengers one by one.
class ChallengeCar : public TycoonObject {
public:
    // The building every challenger stands on, and the node of it that
    // carries the vehicle.
    static constexpr const char* kBuildingModel = "bdg_us_grandprix.bdae";
    static constexpr const char* kStandNode = "tex";
    static constexpr float kNodeLift = 2.0f;
    // The vehicle's size on the stand, relative to the building's scale.
    static constexpr float kVehicleScale = 2.0f;
    // How far above the stand the camera looks at a challenger.
    static constexpr float kViewHeight = 300.0f;

    // `vehicleModelName` (".bdae" added when it lacks it) is also the
    // object's template name. Without a scene manager there is no model.
    ChallengeCar(const tessel::core::vector3df& gridPosition, std::string vehicleModelName,
                 tessel::scene::CSceneManager* sceneManager);
    // Takes the vehicle off the stand: the building's node may be reused.
    ~ChallengeCar() override;

    bool IsLocked() const { return m_locked; }
    void SetLocked(bool locked) { m_locked = locked; }

    // Where the camera looks at the challenger, in world units: 300 units
    // above the stand (the building's root node when its model has no
    // "tex"; the world position when there is no model).
    tessel::core::vector3df GetViewPoint() const;
    tessel::scene::ISceneNode* GetVehicleNode() const { return m_vehicleNode.get(); }

protected:
    void ComputeBounds() override { SetFootprint({2, 0, 2}); }
    void RotateNode() override { TycoonObject::RotateNode(); }

private:
    // The node the vehicle hangs under: "tex", or the building's root.
    tessel::scene::ISceneNode* Stand() const;

    boost::intrusive_ptr<tessel::scene::ISceneNode> m_vehicleNode;
    bool m_locked = true;
};
