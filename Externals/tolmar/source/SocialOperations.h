#pragma once

namespace tolmar {

// Puts the social operations into the dispatch tables: a typed operation
// for every code from 4001 to 4040 and the request forms that the handle
// worker runs (none for 4022 and 4023).
void RegisterSocialOperations();

}  // namespace tolmar
