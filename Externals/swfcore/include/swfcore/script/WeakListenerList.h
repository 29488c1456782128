#pragma once

#include <cstdint>

#include "swfcore/core/Array.h"
#include "swfcore/core/WeakRef.h"

namespace swfcore {

class ASObject;
class EventId;
class String;
struct FunctionCall;

// The listeners of Key, of broadcasters and loaders, and the objects the
// root movie advances each frame: weak references, so that a listener
// nothing else keeps alive drops out. A dead entry is cleared whenever an
// operation passes over it and its slot is reused. Every pass over the
// listeners works on a copy, so handlers may add and remove listeners.
class WeakListenerList {
public:
    // Entries the per-frame advance copies without allocating.
    static constexpr int32_t kInlineAdvance = 64;

    // Null and an object already listed add nothing; otherwise the object
    // takes the last free slot, or a new one at the end.
    void add(ASObject* object);
    // Clears every entry of the object; the slots stay.
    void remove(ASObject* object);
    int32_t liveCount();
    // The n-th live entry in array order; null when n is out of range.
    ASObject* getLive(int32_t n);
    // n read from the name the way atoi reads it.
    ASObject* getLive(const String& name);
    void copyFrom(const WeakListenerList& other);
    // Marks every live listener in the running collection.
    void markAlive();
    // Calls each listener's handler of the event.
    void notify(const EventId& event);
    // Calls each listener's method of that name with the call's arguments.
    void broadcast(const String& methodName, const FunctionCall& call);
    // The per-frame step of every listener.
    void advanceAll(float seconds);

    int32_t size() const { return mEntries.size(); }

private:
    Array<WeakRef<ASObject>> mEntries;
};

}  // namespace swfcore
