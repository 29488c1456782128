#pragma once

#include <cstdint>

#include "Game/Actors/TycoonCamera.h"
#include "Game/States/GS_StateBase.h"

// The town builder. Until the builder lands it only shows the town: the
// current map's scene from the town camera, which one finger drags and the
// wheel or a pinch zooms, with "tycoon.swf" and the player's status bar
// over it.
class GS_TownTycoon : public GS_StateBase {
public:
    // Every builder state answers the builder's type id; the town builder
    // answers its own as well (the track builder's is 26).
    static constexpr int32_t kTycoonTypeId = 25;
    static constexpr int32_t kTypeId = 27;

    GS_TownTycoon();
    ~GS_TownTycoon() override;

    bool IsType(int stateType) override;
    int Create() override;
    void Release() override;
    void Update(int64_t dt) override;
    void Render() override;
    void Pause() override;
    void Resume() override;
    // A wheel step zooms the town camera in (up) or out.
    void OnMouseWheel(float delta) override;

    TycoonCamera& GetCamera() { return m_Camera; }

    // Set by whoever hands the town over from behind the cloud cover (the
    // loading state, the garage, the world map): the clouds part as the
    // town appears.
    bool m_CloudsOutPending = false;

private:
    // Takes "tycoon.swf" and the status bar off the screen and stops
    // listening.
    void Hide();

    TycoonCamera m_Camera;
};
