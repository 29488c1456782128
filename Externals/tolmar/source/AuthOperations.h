#pragma once

namespace tolmar {

// Puts the auth service's operations into the dispatch tables: the typed
// ones under their request codes (the inputs read by parameter name) and
// the request forms that the handle worker runs.
void RegisterAuthOperations();

}  // namespace tolmar
