#include "tessel/core/EngineStatics.h"

namespace tessel::core {

namespace {
// Constant-initialised (zero), so it holds its contents before any static
// constructor can read it.
constinit vector3df gEmissionDirections[EMISSION_DIRECTION_COUNT];
}  // namespace

vector3df* getEmissionDirections()
{
    return gEmissionDirections;
}

}  // namespace tessel::core
