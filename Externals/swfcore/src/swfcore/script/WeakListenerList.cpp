/*
 * Keeps listeners by weak references and passes events, method calls and time steps on to those
 * still alive. Dead or removed listeners leave empty slots, which later additions fill again, so
 * the order isn't strictly that of registration. Delivery walks a copy of the list, because a
 * listener may add or remove others while it runs.
 */
#include "swfcore/script/WeakListenerList.h"

#include <cstdlib>

#include "swfcore/core/String.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/ASObject.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/CallMethod.h"
#include "swfcore/script/EventId.h"
#include "swfcore/script/FunctionCall.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/StandardMembers.h"

namespace swfcore {

void WeakListenerList::add(ASObject* object)
{
    if (object == nullptr) {
        return;
    }
    int32_t freeSlot = -1;
    for (int32_t i = 0; i < mEntries.size(); ++i) {
        ASObject* entry = mEntries[i].get();
        if (entry == object) {
            return;
        }
        if (entry == nullptr) {
            freeSlot = i;
        }
    }
    // Reuse waits until the whole list has been searched, since the object may already be stored
    // behind an empty slot. If several are empty, the last one is taken.
    if (freeSlot >= 0) {
        mEntries[freeSlot] = object;
        return;
    }
    const int32_t needed = mEntries.size() + 1;
    if (needed > mEntries.capacity()) {
        // Grows by half more than needed, so that repeated additions don't reallocate each time:
        // needing 5 reserves 7.
        mEntries.reserve(needed + needed / 2);
    }
    mEntries.push_back(WeakRef<ASObject>(object));
}

// Empties the slot instead of closing the gap. A delivery already under way has its own copy and
// still reaches the object if it is alive.
void WeakListenerList::remove(ASObject* object)
{
    for (WeakRef<ASObject>& entry : mEntries) {
        if (entry.get() == object) {
            entry = nullptr;
        }
    }
}

int32_t WeakListenerList::liveCount()
{
    int32_t count = 0;
    for (WeakRef<ASObject>& entry : mEntries) {
        count += entry.get() != nullptr ? 1 : 0;
    }
    return count;
}

ASObject* WeakListenerList::getLive(int32_t n)
{
    if (n < 0) {
        return nullptr;
    }
    for (WeakRef<ASObject>& entry : mEntries) {
        ASObject* object = entry.get();
        // `n` counts down only on live entries. With A, an empty slot and B, asking for 1 passes
        // A, skips the slot and returns B.
        if (object != nullptr && n-- == 0) {
            return object;
        }
    }
    return nullptr;
}

ASObject* WeakListenerList::getLive(const String& name)
{
    // Text that doesn't start with a number reads as 0 and gives the first live listener.
    return getLive(std::atoi(name.c_str()));
}

void WeakListenerList::copyFrom(const WeakListenerList& other)
{
    mEntries.resize(other.mEntries.size());
    for (int32_t i = 0; i < mEntries.size(); ++i) {
        mEntries[i] = other.mEntries[i];
    }
}

void WeakListenerList::markAlive()
{
    for (WeakRef<ASObject>& entry : mEntries) {
        if (ASObject* object = entry.get()) {
            object->markAlive();
        }
    }
}

void WeakListenerList::notify(const EventId& event)
{
    WeakListenerList copy;
    copy.copyFrom(*this);
    for (WeakRef<ASObject>& entry : copy.mEntries) {
        if (ASObject* object = entry.get()) {
            // The copy holds only weak references, so this keeps the listener alive through its
            // own handler. One that dies before its turn reads as null and is skipped.
            const StrongRef<ASObject> keep(object);
            object->onEvent(event);
        }
    }
}

// Calls the named method on each live listener that has it, with the arguments of the original
// call and the listener as `this`. Nothing happens without a player and its root, and return
// values are dropped.
void WeakListenerList::broadcast(const String& methodName, const FunctionCall& call)
{
    Player* player = call.env != nullptr ? call.env->getPlayer() : nullptr;
    if (player == nullptr || player->getRoot() == nullptr) {
        return;
    }
    WeakListenerList copy;
    copy.copyFrom(*this);
    // Looked up once for the whole round. A standard name is tried by index first and falls back
    // to the ordinary lookup by name.
    const int32_t standard = get_standard_member_index(methodName);
    for (WeakRef<ASObject>& entry : copy.mEntries) {
        ASObject* object = entry.get();
        if (object == nullptr) {
            continue;
        }
        const StrongRef<ASObject> keep(object);
        ASValue method;
        const bool found =
            (standard >= 0 && object->getStandardMember(standard, method)) || object->getMember(methodName, method);
        if (!found) {
            continue;
        }
        ASValue result;
        call_method(result, method, call.env, ASValue(object), call.nargs, call.firstArgIndex, "???");
    }
}

void WeakListenerList::advanceAll(float seconds)
{
    // Room on the stack for the usual copy, which avoids a heap allocation at every step; longer
    // lists spill to the heap. It is declared before the array so that it outlives it.
    alignas(WeakRef<ASObject>) unsigned char storage[kInlineAdvance * sizeof(WeakRef<ASObject>)];
    Array<WeakRef<ASObject>> copy(storage, kInlineAdvance, Array<WeakRef<ASObject>>::kSpillToHeap);
    copy.resize(mEntries.size());
    for (int32_t i = 0; i < copy.size(); ++i) {
        copy[i] = mEntries[i];
    }
    for (WeakRef<ASObject>& entry : copy) {
        if (ASObject* object = entry.get()) {
            const StrongRef<ASObject> keep(object);
            object->advance(seconds);
        }
    }
}

}  // namespace swfcore
