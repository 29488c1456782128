#pragma once

#include <cstdint>

namespace tolmar {

// The client's update thread pauses between its passes for the update
// period; these wake it before the period ends when there is work: a request
// was queued or a transfer ended. A wake while it runs a pass is kept for its
// next pause, so none is lost. Safe under any lock of the client or the HTTP
// library: it takes only a lock of its own.
void WakeUpdateThread();
// The pause: returns when woken or after `milliseconds`.
void WaitForUpdateWake(uint32_t milliseconds);

}  // namespace tolmar
