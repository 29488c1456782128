#pragma once

namespace zkf {

struct CoreEvent;

// Sees every dispatched event before the receivers do, and may change or
// drop it. The event manager knows nothing of what one does: the input
// manager installs the one that applies input events to their devices.
class EventPreprocessor {
public:
    EventPreprocessor() = default;
    virtual ~EventPreprocessor() = default;

    EventPreprocessor(const EventPreprocessor&) = delete;
    EventPreprocessor& operator=(const EventPreprocessor&) = delete;

    // False drops the event: no receiver sees it.
    virtual bool Preprocess(CoreEvent& event) = 0;
};

}  // namespace zkf
