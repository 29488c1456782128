#pragma once

#include <cstdint>

#include "swfcore/core/Array.h"
#include "swfcore/core/String.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/core/WeakRef.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/WithStackEntry.h"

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

    void push(const ASValue& value)
    {
        // A property is read first and a full inline stack moves: both out
        // of line.
        if (value.tag() != ASValue::kProperty && (mStack != &mInlineStack || mInlineStack.size() < kInlineValues)) {
            mStack->push_back(value);
            return;
        }
        pushSlow(value);
    }
    void push(const String& text);
    Array<ASValue>& stack() { return *mStack; }
    int32_t stackSize() const { return mStack->size(); }
    bool stackIsInline() const { return mStack == &mInlineStack; }

    // Drops values from the top until `size` remain.
    void cutStack(int32_t size);

    // Variables of ActionScript 2. A name with a path ("a.b.c", "/a:c")
    // reads or writes the member of the object the path names; a plain
    // name resolves, in order, on the with-stack (newest first), the locals
    // of every frame, the target, the special names ("this", "_root",
    // "root", "_level0", "_global", "stage") and the global object. A read
    // that nothing answers gives undefined; `withIndex` (when given)
    // receives the with-stack entry that answered, else -1.
    ASValue getVariable(const String& name, const Array<WithStackEntry>& withStack, int32_t* withIndex = nullptr);
    ASValue getVariableRaw(const String& name, const Array<WithStackEntry>& withStack, int32_t* withIndex = nullptr);
    // A path that does not name a display object takes nothing; a plain
    // name goes to the with-stack object or local that has it, else the
    // target, else (no target) a new local.
    void setVariable(const String& name, const ASValue& value, const Array<WithStackEntry>& withStack);
    void setVariableRaw(const String& name, const ASValue& value, const Array<WithStackEntry>& withStack);

    // Locals are searched from the newest; names match byte for byte.
    void setLocal(const String& name, const ASValue& value);
    void declareLocal(const String& name, const ASValue& value);
    void declareLocalIfMissing(const String& name);
    void declareLocal(const String& name) { declareLocalIfMissing(name); }
    void addLocal(const String& name, const ASValue& value) { declareLocal(name, value); }
    void pushFrameBarrier();
    int32_t getLocalCount() const { return mLocals.size(); }
    // Drops the newest locals until `count` remain.
    void cutLocals(int32_t count);
    Local& localAt(int32_t index) { return mLocals[index]; }
    // The index of the newest local of the name, stopping at the first
    // frame barrier unless `allFrames`; -1 when there is none.
    int32_t findLocal(const String& name, bool allFrames) const;

    // Targets: a string is a path from the current target ("" the default
    // target), an object stands for itself; only display objects become
    // the target.
    void setTargetByValue(const ASValue& value, ASObject* defaultTarget);
    ASObject* findTargetByValue(const ASValue& value);
    ASObject* findTarget(const ASValue& value) { return findTargetByValue(value); }
    ASObject* getTargetCharacter() const { return mTarget.get(); }
    // Members of the target, standard members first; false without one.
    bool getTargetMember(const String& name, ASValue& result);
    bool setTargetMember(const String& name, const ASValue& value);
    bool getMember(const String& name, ASValue& result) { return getTargetMember(name, result); }
    bool setMember(const String& name, const ASValue& value) { return setTargetMember(name, value); }

    // Loads into the display object the target value names: an empty url
    // unloads it (the root empties its display list instead); the object
    // put in its place, or null.
    ASObject* loadMovie(const String& url, const ASValue& targetValue);
    ASObject* loadFile(const String& url, const ASValue& targetValue) { return loadMovie(url, targetValue); }

    // Garbage collection of a sprite's environment: marks the target and
    // every value held (locals, stack, registers); clearRefs lets go of
    // whatever the running cycle did not mark.
    void markAlive();
    void clearRefs(int32_t mark);

    ASValue& globalRegister(int32_t i) { return mGlobalRegisters[i & (kGlobalRegisters - 1)]; }
    Array<ASValue>& localRegisters() { return mLocalRegisters; }
    ASObject* getTarget() const { return mTarget.get(); }
    void setTarget(ASObject* target);
    Player* getPlayer() { return mPlayer.get(); }
    ASObject* getRoot();
    // An exception no handler of a bytecode call caught; only a caller that
    // looks for it (after a void property call) takes it.
    void setPendingException(const ASValue& exception)
    {
        mPendingException = exception;
        mHasPendingException = true;
    }
    bool hasPendingException() const { return mHasPendingException; }
    // Moves the pending exception out; false when there is none.
    bool takePendingException(ASValue& exception)
    {
        if (!mHasPendingException) {
            return false;
        }
        exception = mPendingException;
        mPendingException.setUndefined();
        mHasPendingException = false;
        return true;
    }

private:
    void pushSlow(const ASValue& value);

    alignas(ASValue) unsigned char mInlineStorage[kInlineValues * sizeof(ASValue)];
    Array<ASValue> mInlineStack;
    Array<ASValue> mHeapStack;
    Array<ASValue>* mStack;
    ASValue mGlobalRegisters[kGlobalRegisters];
    Array<ASValue> mLocalRegisters;
    Array<Local> mLocals;
    StrongRef<ASObject> mTarget;
    WeakRef<Player> mPlayer;
    ASValue mPendingException;
    bool mHasPendingException = false;
};

}  // namespace swfcore
