#pragma once

namespace tolmar {

// Puts the storage service's operations, the user profile's and the
// configuration download into the dispatch tables: the typed ones under
// their request codes (inputs read by parameter name) and the request forms
// that the handle worker runs.
void RegisterStorageOperations();

}  // namespace tolmar
