#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "zkwebtools/Mutex.h"
#include "zkwebtools/SseEvent.h"

namespace zkwebtools {

// Splits a server-sent event stream, fed in pieces as they arrive, into
// lines (LF, CR LF or CR), fields and events. Malformed lines are logged and
// skipped. Bytes are fed on the transfer's thread while a consumer pops
// events on another, so the event queue has its own lock; it is bounded, the
// oldest event giving way to a new one.
class SseParser {
public:
    static constexpr size_t kMaxQueuedEvents = 1024;

    // Feeds every byte in order; 0 (nothing can fail yet).
    int32_t Push(const uint8_t* bytes, size_t count);
    // Forgets the partial line, the pending fields and every queued event.
    void Reset();
    // Takes the oldest queued event; false when there is none.
    bool PopEvent(SseEvent* event);
    size_t GetEventCount();

private:
    void Feed(uint8_t byte);
    void FinishLine();
    void ParseField(const std::string& line);
    void Dispatch();
    void Enqueue(SseEvent&& event);

    std::vector<std::pair<std::string, std::string>> mPendingFields;
    std::string mLine;
    // The line end seen and not resolved yet: 0, CR, LF, a CR LF pair whose
    // line is finished, or a CR that ended an event.
    uint8_t mLastBreak = 0;
    std::deque<SseEvent> mEvents;
    Mutex mEventMutex;
};

}  // namespace zkwebtools
