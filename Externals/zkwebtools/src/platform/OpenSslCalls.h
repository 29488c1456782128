#pragma once

namespace zkwebtools::platform {

// True when the OpenSSL the library runs on locks its shared state itself,
// so no lock set and no locking callback are needed.
bool OpenSslLocksInternally();

}  // namespace zkwebtools::platform
