#pragma once

#include <cstdint>

#include "swfcore/core/String.h"
#include "swfcore/script/ASCppFunction.h"
#include "swfcore/script/ASValue.h"

namespace swfcore {

class CharacterHandle;
class RenderFX;

// What a game listener of an AS3 event receives; it lives only during the
// callback.
struct NativeEventCall {
    String type;
    // Handles of the event's current target and target (empty ones for
    // targets that are not display objects).
    CharacterHandle* currentTarget = nullptr;
    CharacterHandle* target = nullptr;
    ASValue event;
    RenderFX* renderFX = nullptr;
    uintptr_t userData = 0;

    // Ends the dispatch after this listener: bubbles cleared,
    // stopped-immediately set.
    static void stopImmediatePropagation(NativeEventCall& call);
};

using NativeEventCallback = void (*)(NativeEventCall& call);

// A game callback listening to AS3 events (class id 11): its first argument
// must be an event object, which the callback gets in a NativeEventCall.
class NativeListenerFunction : public ASCppFunction {
public:
    static constexpr int32_t kListenerId = 11;

    NativeListenerFunction(Player* player, NativeEventCallback callback, uintptr_t userData);

    bool is(int32_t classId) const override { return classId == kListenerId || ASCppFunction::is(classId); }
    void call(FunctionCall& call) override;
    // Removal compares listeners by this pointer alone.
    NativeEventCallback getEventCallback() const { return mEventCallback; }

protected:
    ~NativeListenerFunction() override = default;

private:
    NativeEventCallback mEventCallback;
};

}  // namespace swfcore
