#pragma once

#include <cstdint>

namespace zkwebtools {

// The library's result codes: 0 is success, failures have the top bit set.
constexpr int32_t kResultOk = 0;
// A failure with no code of its own (also every unmapped libcurl result).
constexpr int32_t kResultError = static_cast<int32_t>(0x80000000u);
// The handle resolves to no object, or the manager holds no initialised core.
constexpr int32_t kResultInvalidHandle = static_cast<int32_t>(0x80000001u);
constexpr int32_t kResultInvalidArgument = static_cast<int32_t>(0x80000002u);
// Already initialised, busy, nothing to cancel, still in use.
constexpr int32_t kResultInvalidState = static_cast<int32_t>(0x80000003u);
// The request was sent: its settings can no longer change.
constexpr int32_t kResultAlreadySent = static_cast<int32_t>(0x80000004u);
// Out of memory, or no data where data was expected.
constexpr int32_t kResultOutOfMemory = static_cast<int32_t>(0x80000005u);
// No transfer object, no free worker slot, request not configured.
constexpr int32_t kResultCannotProceed = static_cast<int32_t>(0x80000006u);
// A required service is not running (thread, task group, libcurl, OpenSSL locking).
constexpr int32_t kResultNotRunning = static_cast<int32_t>(0x80000007u);
constexpr int32_t kResultTimedOut = static_cast<int32_t>(0x80000008u);
// Minimum and maximum worker counts both 0.
constexpr int32_t kResultBadWorkerConfiguration = static_cast<int32_t>(0x80000009u);
constexpr int32_t kResultTooManyTypes = static_cast<int32_t>(0x80000010u);
constexpr int32_t kResultTaskNotFound = static_cast<int32_t>(0x80000011u);
constexpr int32_t kResultCancelled = static_cast<int32_t>(0x80000012u);
// No worker picked the transfer up within the queue wait limit.
constexpr int32_t kResultQueueTimedOut = static_cast<int32_t>(0x80000013u);
constexpr int32_t kResultUnsupportedProtocol = static_cast<int32_t>(0x80000101u);
constexpr int32_t kResultMalformedUrl = static_cast<int32_t>(0x80000102u);
constexpr int32_t kResultTooManyRedirects = static_cast<int32_t>(0x80000103u);
constexpr int32_t kResultHostNotResolved = static_cast<int32_t>(0x80000104u);
constexpr int32_t kResultConnectFailed = static_cast<int32_t>(0x80000105u);
constexpr int32_t kResultTlsHandshakeFailed = static_cast<int32_t>(0x80000106u);

inline bool IsOperationSuccess(int32_t result)
{
    return result == kResultOk;
}

// The library's code of a libcurl result: 0 for 0, its own code for the
// results callers tell apart, kResultError for every other one.
int32_t ResultFromCurl(int curlCode);

}  // namespace zkwebtools
