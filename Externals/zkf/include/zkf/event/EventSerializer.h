#pragma once

#include <cstdint>
#include <iosfwd>

namespace zkf {

struct CoreEvent;
class ByteArray;
class ByteArrayReader;
class EventScreenMapping;

// Turns events of the types it is attached to into the binary form that
// travels to and from the remote controller. The event manager owns the
// default one and attaches it to the framework's input and application types.
class EventSerializer {
public:
    EventSerializer() = default;
    virtual ~EventSerializer();

    EventSerializer(const EventSerializer&) = delete;
    EventSerializer& operator=(const EventSerializer&) = delete;

    virtual bool Write(ByteArray& out, const CoreEvent& event);
    // `buffer` holds CoreEvent::MAX_SIZE bytes; returns the event built in it.
    virtual CoreEvent* Read(void* buffer, ByteArrayReader& in);
};

// Binary form: type, flags, then the type's fields with the device as its
// index and positions normalised. False for a type without fields.
bool WriteEvent(ByteArray& out, const CoreEvent& event, int flags);
// Null for an unknown type, a device index outside 0 to 3 or a short record.
CoreEvent* ReadEvent(void* buffer, ByteArrayReader& in, int& flags);

// Text form of one event as the macro recorder writes it (after the name and
// code): flags name, flags, fields.
void DumpEvent(std::ostream& out, const CoreEvent& event, int flags);
// Reads what DumpEvent wrote for `type`; null when the type has no text form
// or the record is broken.
CoreEvent* ReadEventText(void* buffer, int type, std::istream& in, int& flags);

// Pixel size positions are normalised against when no mapping is installed
// (tools, tests).
void SetEventScreenSize(int32_t width, int32_t height);
// The mapping positions go through instead of the fixed size (null: none).
// The application installs its own while it exists; the mapping must
// outlive its installation.
void SetEventScreenMapping(const EventScreenMapping* mapping);

}  // namespace zkf
