#include "zkf/event/EventRecorder.h"

#include "zkf/event/EventManager.h"

namespace zkf {

EventRecorder::EventRecorder(EventManager& manager) : mManager(manager)
{
    mManager.AddRecorder(this);
}

EventRecorder::~EventRecorder()
{
    mManager.RemoveEventReceiver(this);
    mManager.RemoveRecorder(this);
}

void EventRecorder::Update() {}

bool EventRecorder::OnEvent(const CoreEvent&)
{
    return false;
}

}  // namespace zkf
