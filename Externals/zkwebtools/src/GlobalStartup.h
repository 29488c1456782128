#pragma once

#include <cstdint>

namespace zkwebtools {

// libcurl's global state and OpenSSL's locking exist once per process while
// every core counts itself in at construction and out at destruction: the
// first one in starts up, the last one out tears down, the others wait until
// the state is settled (a core made during a teardown waits for its end).

// True when this user is counted in; false when it was the first and the
// start-up failed (the count is back at 0, so the next core tries again, and
// this one must not count itself out).
// The first call also makes the library's debugger module ("ZKWT20").
bool CurlUserIn();
void CurlUserOut();
// libcurl's global initialisation succeeded and is not torn down.
bool IsCurlReady();

bool OpenSslUserIn();
void OpenSslUserOut();
// OpenSSL serialises its own shared state as transfers need it.
bool IsOpenSslLockingInPlace();

// Tests: replace libcurl's global calls (null restores them).
struct CurlGlobalCalls {
    int (*init)(long flags);
    void (*cleanup)();
};
void SetCurlGlobalCalls(const CurlGlobalCalls* calls);

}  // namespace zkwebtools
