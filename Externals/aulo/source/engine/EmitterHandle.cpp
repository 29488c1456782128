/*
 * Keeps the engine's reference count for an emitter in step with its handles: copying adds a
 * reference, destruction and overwriting release one, and moving passes the existing one on. When
 * GetEngine returns null, no counting is done.
 */
#include "aulo/engine/EmitterHandle.h"

#include "aulo/engine/AuloEngineInternal.h"

namespace aulo {

EmitterHandle::~EmitterHandle()
{
    if (AuloEngineInternal* engine = GetEngine()) {
        engine->ReleaseEmitterHandle(*this);
    }
}

EmitterHandle::EmitterHandle(const EmitterHandle& other) : Handle(other)
{
    if (AuloEngineInternal* engine = GetEngine()) {
        engine->AddRefEmitterHandle(*this);
    }
}

EmitterHandle::EmitterHandle(EmitterHandle&& other) noexcept : Handle(other)
{
    // The source is cleared so that its destructor does not release the reference taken over here.
    other.Clear();
}

EmitterHandle& EmitterHandle::operator=(const EmitterHandle& other)
{
    if (this == &other) {
        return *this;
    }
    if (AuloEngineInternal* engine = GetEngine()) {
        engine->ReleaseEmitterHandle(*this);
    }
    Handle::operator=(other);
    if (AuloEngineInternal* engine = GetEngine()) {
        engine->AddRefEmitterHandle(*this);
    }
    return *this;
}

EmitterHandle& EmitterHandle::operator=(EmitterHandle&& other) noexcept
{
    if (this == &other) {
        return *this;
    }
    if (AuloEngineInternal* engine = GetEngine()) {
        engine->ReleaseEmitterHandle(*this);
    }
    Handle::operator=(other);
    other.Clear();
    return *this;
}

}  // namespace aulo
