#pragma once

namespace tolmar {

// Puts the asset service's operations into the dispatch tables: the typed
// ones under their request codes (inputs read by parameter name; 4502 has
// a request form only) and the request forms that the handle worker runs.
void RegisterAssetOperations();

}  // namespace tolmar
