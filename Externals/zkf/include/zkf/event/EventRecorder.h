#pragma once

#include "zkf/event/EventReceiver.h"

namespace zkf {

class EventManager;

// Records dispatched events as an input macro and plays macros back. It
// joins the manager's recorder list for its whole life (the manager does not
// own it) and is stepped once per frame before the queued events go out.
class EventRecorder : public EventReceiver {
public:
    explicit EventRecorder(EventManager& manager);
    ~EventRecorder() override;

    // The per-frame step, run by EventManager::DispatchEvents.
    virtual void Update();

    bool OnEvent(const CoreEvent& event) override;

protected:
    EventManager& mManager;
};

}  // namespace zkf
