/*
 * Reads a clip's event handlers from a tag into a list of ClipEvent objects, and frees that list.
 * Each record carries a set of event flags and one action body; the body is wrapped in a script
 * function for every known flag that is set. The list holds raw pointers, so whoever owns it must
 * pass it to destroy().
 */
#include "swfcore/swf/ClipEvent.h"

#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/Log.h"
#include "swfcore/core/Stream.h"
#include "swfcore/script/ASScriptFunction.h"
#include "swfcore/script/ActionBuffer.h"
#include "swfcore/swf/MovieDefinition.h"

namespace swfcore {

namespace swf_event {

// The published clip-event flag layout, read as a little-endian integer.
const uint8_t kFlagEvents[19] = {
    EventId::kLoad,     EventId::kEnterFrame, EventId::kUnload,         EventId::kMouseMove, EventId::kMouseDown,
    EventId::kMouseUp,  EventId::kKeyDown,    EventId::kKeyUp,          EventId::kData,      EventId::kInitialize,
    EventId::kPress,    EventId::kRelease,    EventId::kReleaseOutside, EventId::kRollOver,  EventId::kRollOut,
    EventId::kDragOver, EventId::kDragOut,    EventId::kKeyPress,       EventId::kConstruct,
};

namespace {

constexpr uint32_t kKeyPressFlag = 0x20000;

ClipEvent* make_clip_event(uint8_t code, uint8_t keyCode)
{
    void* memory = swf_new(sizeof(ClipEvent));
    return memory != nullptr ? new (memory) ClipEvent(code, keyCode) : nullptr;
}

}  // namespace

void read(Stream& in, MovieDefinition* definition, Array<ClipEvent*>& out)
{
    // A handler may be called (onConstruct at placement) before any frame
    // action has run: its body must already go through the interpreter.
    install_action_body_runner();
    // Flag fields are 32 bits wide from version 6 and 16 before; the wrong width would misplace
    // everything after them.
    const bool wide = definition->getVersion() >= 6;
    auto readFlags = [&in, wide]() -> uint32_t { return wide ? in.readU32() : in.readU16(); };
    // These two fields are read only to step over them; events are found from each record's own
    // flags.
    in.readU16();
    readFlags();
    for (;;) {
        in.align();
        const int32_t before = in.getPosition();
        const uint32_t flags = readFlags();
        // Zero flags end the list. The position check also ends it if the stream stops advancing,
        // which could otherwise loop forever.
        if (flags == 0 || in.getPosition() == before) {
            return;
        }
        uint32_t size = in.readU32();
        uint8_t keyCode = 0;
        if ((flags & kKeyPressFlag) != 0) {
            keyCode = in.readU8();
            // The key byte is counted in the record size but not in the action body: a size of 10
            // leaves 9 to compare below.
            size = size > 0 ? size - 1 : 0;
        }
        ActionBuffer buffer;
        const int32_t start = in.getPosition();
        buffer.read(in);
        const int32_t length = in.getPosition() - start;
        // A mismatch means the next record's start is unknown, so reading stops. Events from
        // earlier records stay in the list.
        if (uint32_t(length) != size) {
            log_error("swf_event::read(), event_length = %d, but read %d\n", int32_t(size), length);
            return;
        }
        if (flags > 0x80000) {
            log_error("swf_event::read() -- unknown event type received, flags = 0x%x\n", flags);
        }
        // Flags of 0x3 yield two events, load and enter-frame, each with its own function over the
        // same actions.
        for (int32_t bit = 0; bit < 19; ++bit) {
            if ((flags & (1u << bit)) == 0) {
                continue;
            }
            ClipEvent* event = make_clip_event(kFlagEvents[bit], bit == 17 ? keyCode : 0);
            if (event == nullptr) {
                continue;
            }
            // The handler stays off the player's heap, like the definition
            // that holds it: it lives as long as the tag.
            void* block = swf_new(sizeof(ASScriptFunction));
            if (block != nullptr) {
                StrongRef<ASScriptFunction> handler(new (block)
                                                        ASScriptFunction(nullptr, buffer, 0, Array<WithStackEntry>()));
                handler->setBodyLength(buffer.bytes().size());
                event->handler.setObject(handler.get());
            }
            out.push_back(event);
        }
    }
}

// Events were built in place in swf_new() memory, so each is destructed by hand and its block
// freed with the matching size.
void destroy(Array<ClipEvent*>& events)
{
    for (ClipEvent* event : events) {
        event->~ClipEvent();
        swf_free(event, sizeof(ClipEvent));
    }
    events.reserve(0);
}

}  // namespace swf_event

}  // namespace swfcore
