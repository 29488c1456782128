/*
 * Turns ordinary script objects into broadcasters. The native initialize gives its argument a new
 * listeners object under `_listeners` and three methods; each of these finds the list again
 * through `this`, so one set of natives serves every broadcaster. They do nothing when
 * `_listeners` is missing or holds another kind of value.
 */
#include "swfcore/builtins/AsBroadcaster.h"

#include <new>

#include "swfcore/builtins/ASListeners.h"
#include "swfcore/core/Alloc.h"
#include "swfcore/core/String.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/FunctionCall.h"
#include "swfcore/script/StandardMembers.h"

namespace swfcore {

namespace {

// The object's `_listeners` when it holds a listeners object.
ASListeners* broadcaster_listeners(const FunctionCall& call)
{
    if (call.thisObject == nullptr) {
        return nullptr;
    }
    ASValue listeners;
    if (!call.thisObject->getMemberByName(String("_listeners"), listeners)) {
        return nullptr;
    }
    return as_cast<ASListeners::kListenersId, ASListeners>(listeners.toObject());
}

void broadcaster_set_member(ASObject* object, const char* name, const ASValue& value)
{
    const String text(name);
    const int32_t standard = get_standard_member_index(text);
    // Names with a standard index go to that slot first; setMember is the fallback for other names
    // and for objects that refuse the slot.
    if (standard >= 0 && object->setStandardMember(standard, value)) {
        return;
    }
    object->setMember(text, value);
}

void broadcaster_set_native(ASObject* object, const char* name, NativeFunction native)
{
    ASValue value;
    value.setNativeFunction(native);
    broadcaster_set_member(object, name, value);
}

}  // namespace

// Gives a null reference when allocation fails.
StrongRef<ASObject> registerAsBroadcaster(Player* player)
{
    void* block = swf_new(sizeof(ASObject));
    const StrongRef<ASObject> broadcaster(block != nullptr ? new (block) ASObject(player) : nullptr);
    if (broadcaster) {
        ASValue initialize;
        initialize.setNativeFunction(as_broadcaster_initialize);
        broadcaster->setBuiltinMember(String("initialize"), initialize);
    }
    return broadcaster;
}

void as_broadcaster_initialize(const FunctionCall& call)
{
    ASObject* object = call.arg(0).toObject();
    if (call.nargs != 1 || object == nullptr) {
        return;
    }
    void* block = swf_new(sizeof(ASListeners));
    const StrongRef<ASObject> listeners(block != nullptr ? new (block) ASListeners(call.player()) : nullptr);
    // Checked before anything is written, so a failed allocation leaves the object unchanged.
    if (!listeners) {
        return;
    }
    // Initializing an object a second time puts a new, empty list here, and listeners added before
    // no longer hear its messages.
    broadcaster_set_member(object, "_listeners", ASValue(listeners.get()));
    broadcaster_set_native(object, "addListener", as_broadcaster_add_listener);
    broadcaster_set_native(object, "removeListener", as_broadcaster_remove_listener);
    broadcaster_set_native(object, "broadcastMessage", as_broadcaster_broadcast_message);
}

void as_broadcaster_add_listener(const FunctionCall& call)
{
    if (ASListeners* listeners = broadcaster_listeners(call)) {
        listeners->list().add(call.arg(0).toObject());
    }
}

void as_broadcaster_remove_listener(const FunctionCall& call)
{
    if (ASListeners* listeners = broadcaster_listeners(call)) {
        listeners->list().remove(call.arg(0).toObject());
    }
}

void as_broadcaster_broadcast_message(const FunctionCall& call)
{
    if (ASListeners* listeners = broadcaster_listeners(call)) {
        // The whole call is handed on, so the list reads the message and its arguments itself.
        listeners->broadcastMessage(call);
    }
}

}  // namespace swfcore
