#pragma once

#include "swfcore/core/StrongRef.h"
#include "swfcore/script/ASObject.h"

namespace swfcore {

struct FunctionCall;

// The ActionScript 2 global AsBroadcaster: initialize(object) makes the
// object a broadcaster by giving it a `_listeners` object and the natives
// addListener, removeListener and broadcastMessage (ordinary members, so
// they enumerate).
StrongRef<ASObject> registerAsBroadcaster(Player* player);
inline StrongRef<ASObject> make_asbroadcaster_object(Player* player)
{
    return registerAsBroadcaster(player);
}

// Nothing unless the one argument holds an object.
void as_broadcaster_initialize(const FunctionCall& call);
// The natives of a broadcaster; each reads this object's `_listeners`.
void as_broadcaster_add_listener(const FunctionCall& call);
void as_broadcaster_remove_listener(const FunctionCall& call);
void as_broadcaster_broadcast_message(const FunctionCall& call);

}  // namespace swfcore
