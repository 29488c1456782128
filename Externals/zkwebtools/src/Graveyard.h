#pragma once

#include <memory>

#include "RefCounted.h"

namespace zkwebtools {

// Keeps objects that can no longer be reached or deleted in order (a core
// still in use when its manager lets go, objects still referenced by handles
// when their core shuts down) and deletes them when the process exits.
void Bury(std::unique_ptr<RefCounted> object);

}  // namespace zkwebtools
