/*
 * Keeps the engine's reference count on a data object in step with the handles naming it. Copying
 * adds a reference, destroying or overwriting a handle releases one, and a move carries the
 * reference across without touching the count.
 */
#include "aulo/engine/DataHandle.h"

#include "aulo/engine/AuloEngineInternal.h"

namespace aulo {

DataHandle::~DataHandle()
{
    if (AuloEngineInternal* engine = GetEngine()) {
        engine->ReleaseDataHandle(*this);
    }
}

DataHandle::DataHandle(const DataHandle& other) : Handle(other)
{
    if (AuloEngineInternal* engine = GetEngine()) {
        engine->AddRefDataHandle(*this);
    }
}

DataHandle::DataHandle(DataHandle&& other) noexcept : Handle(other)
{
    other.Clear();
}

DataHandle& DataHandle::operator=(const DataHandle& other)
{
    // Without this test, the release below could drop the last reference to the object about to be
    // kept.
    if (this == &other) {
        return *this;
    }
    if (AuloEngineInternal* engine = GetEngine()) {
        engine->ReleaseDataHandle(*this);
    }
    Handle::operator=(other);
    if (AuloEngineInternal* engine = GetEngine()) {
        engine->AddRefDataHandle(*this);
    }
    return *this;
}

DataHandle& DataHandle::operator=(DataHandle&& other) noexcept
{
    if (this == &other) {
        return *this;
    }
    if (AuloEngineInternal* engine = GetEngine()) {
        engine->ReleaseDataHandle(*this);
    }
    Handle::operator=(other);
    // The reference now belongs to this handle; clearing the source stops its destructor from
    // releasing it again.
    other.Clear();
    return *this;
}

}  // namespace aulo
