/*
 * Passes a script event on to a native callback. The first argument must be an event; without one,
 * or without a callback, the call does nothing. The record and both target handles are locals of
 * the call, so a callback must not keep pointers to them.
 */
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/script/ASEvent.h"
#include "swfcore/script/FunctionCall.h"
#include "swfcore/script/NativeListenerFunction.h"
#include "swfcore/script/Player.h"

namespace swfcore {

void NativeListenerFunction::call(FunctionCall& call)
{
    if (mEventCallback == nullptr || call.nargs < 1) {
        return;
    }
    ASEvent* event = as_cast<ASObject::kEventId, ASEvent>(call.arg(0).toObject());
    if (event == nullptr) {
        return;
    }
    // The handles live only during the callback, as the record does.
    CharacterHandle currentTarget{ASValue(event->currentTarget.get())};
    CharacterHandle target{ASValue(event->target.get())};
    NativeEventCall record;
    record.type = event->getType();
    record.currentTarget = &currentTarget;
    record.target = &target;
    record.event.setObject(event);
    Player* player = getPlayer();
    // A listener without a player still gets its event, with a null renderFX.
    record.renderFX = player != nullptr ? player->getRenderFX() : nullptr;
    record.userData = getUserData();
    mEventCallback(record);
}

}  // namespace swfcore
