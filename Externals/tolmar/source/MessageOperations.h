#pragma once

namespace tolmar {

// Puts the message service's operations into the dispatch tables: the
// typed ones under their request codes (inputs read by parameter name) and
// the request forms that the handle worker runs.
void RegisterMessageOperations();

}  // namespace tolmar
