#include "tessel/core/EngineStatics.h"

#include "zkf/core/Mutex.h"

namespace tessel::core {

namespace {
// Constant-initialised (zero), so it holds its contents before any static
// constructor can read it.
constinit vector3df gEmissionDirections[EMISSION_DIRECTION_COUNT];
zkf::Mutex gGeometryCreationMutex(false);
}  // namespace

vector3df* getEmissionDirections()
{
    return gEmissionDirections;
}

zkf::Mutex& getGeometryCreationMutex()
{
    return gGeometryCreationMutex;
}

}  // namespace tessel::core
