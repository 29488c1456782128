#pragma once

#include "bdae/Scene.h"

namespace zktest::tessel {

// A scene of one cube, `half` units from its centre at the origin to each
// face: positions only, twelve triangles, its material ("paint") the
// engine's first default effect from "./DefaultEffects.bdae" in `colour`
// (RGBA, 0 to 1), on node "box" of the scene's one node library.
bdae::Scene CubeScene(float half, const float colour[4]);

}  // namespace zktest::tessel
