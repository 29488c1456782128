#pragma once

#include <cstdint>

#include "zkf/event/CoreEvent.h"

namespace tessel::gui {
class IGUIElement;
}

namespace tessel {

// What GUI elements tell each other (a click, a focus change, a scroll). It
// travels through the same OnEvent as the framework's input events, but is
// always delivered by a direct call and never queued; see gui::EGUIEventType
// for the kinds.
struct GUIEvent : zkf::CoreEvent {
    // The user event type of "tessel::GUIEvent"; -1 until the first record
    // is made with an event manager.
    static int sType;

    // The element the event is about (the sender for most kinds).
    gui::IGUIElement* Caller = nullptr;
    // The other element of a focus change; null for the other kinds.
    gui::IGUIElement* Element = nullptr;
    int32_t EventType = -1;

    // Registers the type with the framework's event manager the first time
    // (a no-op without one) and takes its id.
    GUIEvent();

    // Whether `event` is one of these records rather than a framework event.
    static bool isGUIEvent(const zkf::CoreEvent& event) { return sType >= 0 && event.mType == sType; }
};

// Two pointers make the record larger than the 16 bytes of a 32-bit build;
// the manager copies registered events into slots of MAX_SIZE bytes.
static_assert(sizeof(GUIEvent) < zkf::CoreEvent::MAX_SIZE, "a GUI event fits an event slot");

}  // namespace tessel
