#pragma once

#include <cstdint>

#include "swfcore/core/Array.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/EventId.h"

namespace swfcore {

class MovieDefinition;
class Stream;

// One clip-action handler of a PlaceObject2/3 tag: the event it answers
// (code and, for key presses, the key) and an ActionScript 2 function over
// the record's actions, installed on the placed instance as the member
// named after the event.
struct ClipEvent {
    EventId event;
    ASValue handler;

    ClipEvent(uint8_t code, uint8_t keyCode) : event(code, keyCode, 0) {}
};

namespace swf_event {

// The clip-event code each bit of the event flags stands for (bits 0-18).
extern const uint8_t kFlagEvents[19];

// Reads the clip actions of a place tag into `out`: 16-bit event flags in
// movies before version 6, 32-bit ones from 6 on. A record whose actions do
// not fill its stated size ends the list (logged); the events read before it
// stay.
void read(Stream& in, MovieDefinition* definition, Array<ClipEvent*>& out);
void destroy(Array<ClipEvent*>& events);

}  // namespace swf_event

}  // namespace swfcore
