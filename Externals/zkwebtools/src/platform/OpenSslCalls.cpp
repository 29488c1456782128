#include "platform/OpenSslCalls.h"

#include <openssl/crypto.h>
#include <openssl/opensslv.h>

// Releases before 1.1.0 need a locking callback installed by their user;
// the library supports only releases that lock for themselves.
#if OPENSSL_VERSION_NUMBER < 0x10100000L
#error "OpenSSL 1.1.0 or later is required"
#endif

namespace zkwebtools::platform {

bool OpenSslLocksInternally()
{
    // The library in use, not only the headers built against, must lock.
    return OpenSSL_version_num() >= 0x10100000UL;
}

}  // namespace zkwebtools::platform
