#pragma once

namespace swfcore {

class ASClass;
class ASPackage;
class Player;

// The package flash.events: EventPhase, Event, MouseEvent, KeyboardEvent,
// TimerEvent, EventDispatcher, NetStatusEvent and FocusEvent, in that
// order, with their type constants and methods.
ASPackage* registerEventsPackage(Player* player);
// A new class object "EventDispatcher" built as the one of flash.events
// (packages that list the class hold a second one), or null.
ASClass* createEventDispatcherClass(Player* player);

}  // namespace swfcore
