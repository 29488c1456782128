#include "swfcore/script/NativeListenerFunction.h"

#include "swfcore/script/ASEvent.h"

namespace swfcore {

void NativeEventCall::stopImmediatePropagation(NativeEventCall& call)
{
    if (ASEvent* event = as_cast<ASObject::kEventId, ASEvent>(call.event.toObject())) {
        event->bubbles = false;
        event->stoppedImmediately = true;
    }
}

NativeListenerFunction::NativeListenerFunction(Player* player, NativeEventCallback callback, uintptr_t userData)
    : ASCppFunction(player, nullptr, userData), mEventCallback(callback)
{
}

// NativeListenerFunction::call hands the game handles of display objects,
// so it is defined with them (display/NativeEventCall.cpp).

}  // namespace swfcore
