#pragma once

#include <cstdint>

#include "swfcore/core/Array.h"
#include "swfcore/core/String.h"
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
    // A local variable of a running function. A frame barrier is a local
    // with the empty name that opens each call's frame.
    struct Local {
        String name;
        ASValue value;
    };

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

    // Drops values from the top until `size` remain.
    void cutStack(int32_t size);

    // Locals are searched from the newest; names match ignoring ASCII case.
    void addLocal(const String& name, const ASValue& value);
    void pushFrameBarrier();
    int32_t getLocalCount() const { return mLocals.size(); }
    // Drops the newest locals until `count` remain.
    void cutLocals(int32_t count);
    Local& localAt(int32_t index) { return mLocals[index]; }
    // The newest local of the name, searching past frame barriers unless
    // `currentFrameOnly`; null when there is none.
    ASValue* findLocal(const String& name, bool currentFrameOnly);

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
    Array<Local> mLocals;
    StrongRef<ASObject> mTarget;
    WeakRef<Player> mPlayer;
};

}  // namespace swfcore
