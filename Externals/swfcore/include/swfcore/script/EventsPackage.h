#pragma once

namespace swfcore {

class ASPackage;
class Player;

// The package flash.events: EventPhase, Event, MouseEvent, KeyboardEvent,
// TimerEvent, EventDispatcher, NetStatusEvent and FocusEvent, in that
// order, with their type constants and methods.
ASPackage* registerEventsPackage(Player* player);

}  // namespace swfcore
