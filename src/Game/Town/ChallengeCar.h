#pragma once

#include <string>

#include "Game/Town/TycoonObject.h"

// The grand-prix building with a challenger's vehicle on it, placed on the
// track maps; it covers 2 by 2 cells and starts locked.
class ChallengeCar : public TycoonObject {
public:
    ChallengeCar(const tessel::core::vector3df& gridPosition, std::string modelName,
                 tessel::scene::CSceneManager* sceneManager);

    bool IsLocked() const { return m_locked; }
    void SetLocked(bool locked) { m_locked = locked; }

protected:
    void ComputeBounds() override { SetFootprint({2, 0, 2}); }

private:
    bool m_locked = true;
};
