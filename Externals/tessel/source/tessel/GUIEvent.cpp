#include "tessel/GUIEvent.h"

#include "zkf/event/EventManager.h"

namespace tessel {

int GUIEvent::sType = -1;

namespace {
constexpr const char* kGUIEventTypeName = "tessel::GUIEvent";
}

GUIEvent::GUIEvent()
{
    zkf::EventManager* events = zkf::EventManager::GetInstance();
    if (events != nullptr) {
        // The id is the manager's: one made after the manager that
        // registered it (a new application in the same process) registers
        // the type again.
        zkf::EventTypeInfo info;
        if (sType >= 0 && !(events->GetEventTypeInfo(sType, info) && info.name == kGUIEventTypeName)) {
            sType = -1;
        }
        events->RegisterUserEventType<GUIEvent>(sType, kGUIEventTypeName);
    }
    mType = static_cast<uint16_t>(sType >= 0 ? sType : 0);
}

}  // namespace tessel
