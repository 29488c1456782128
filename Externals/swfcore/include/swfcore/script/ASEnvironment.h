#pragma once

#include <cstdint>

#include "swfcore/core/Array.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/core/WeakRef.h"
#include "swfcore/script/ASValue.h"

namespace swfcore {

class ASObject;
class Player;

// The execution context of script code and native calls: a value stack
// (top at the end) that carries call arguments, registers, locals and the
// object the code addresses. Short calls (size hint 0 to 8) start the stack
// on inline storage; a push that finds it full moves the stack to the heap,
// so a long body run on such an environment never writes past it.
class ASEnvironment {
public:
    static constexpr int32_t kInlineValues = 8;
    static constexpr int32_t kGlobalRegisters = 4;

    ASEnvironment(Player* player, int32_t sizeHint);
    ~ASEnvironment();
    ASEnvironment(const ASEnvironment&) = delete;
    ASEnvironment& operator=(const ASEnvironment&) = delete;

    void push(const ASValue& value);
    void push(const String& text);
    Array<ASValue>& stack() { return *mStack; }
    int32_t stackSize() const { return mStack->size(); }
    bool stackIsInline() const { return mStack == &mInlineStack; }

    ASValue& globalRegister(int32_t i) { return mGlobalRegisters[i & (kGlobalRegisters - 1)]; }
    Array<ASValue>& localRegisters() { return mLocalRegisters; }
    ASObject* getTarget() const { return mTarget.get(); }
    void setTarget(ASObject* target);
    Player* getPlayer() { return mPlayer.get(); }
    ASObject* getRoot();

private:
    alignas(ASValue) unsigned char mInlineStorage[kInlineValues * sizeof(ASValue)];
    Array<ASValue> mInlineStack;
    Array<ASValue> mHeapStack;
    Array<ASValue>* mStack;
    ASValue mGlobalRegisters[kGlobalRegisters];
    Array<ASValue> mLocalRegisters;
    StrongRef<ASObject> mTarget;
    WeakRef<Player> mPlayer;
};

}  // namespace swfcore
