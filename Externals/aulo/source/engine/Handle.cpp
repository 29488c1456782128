/*
 * Looks up the engine behind a handle, giving null once the engine is gone or one with a different
 * serial has taken its place.
 */
#include "aulo/engine/Handle.h"

#include "aulo/engine/AuloEngineInternal.h"

namespace aulo {

AuloEngineInternal* Handle::GetEngine() const
{
    AuloEngineInternal* engine = mEngine ? *mEngine : nullptr;
    return engine && engine->GetSerial() == mEngineSerial ? engine : nullptr;
}

}  // namespace aulo
