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

void NativeListenerFunction::call(FunctionCall& call)
{
    if (mEventCallback == nullptr || call.nargs < 1) {
        return;
    }
    ASEvent* event = as_cast<ASObject::kEventId, ASEvent>(call.arg(0).toObject());
    if (event == nullptr) {
        return;
    }
    NativeEventCall record;
    record.type = event->getType();
    record.event.setObject(event);
    // The RenderFX owning the Player joins with the Player's completion.
    record.userData = getUserData();
    mEventCallback(record);
}

}  // namespace swfcore
