#pragma once

#include <cstdint>

#include "swfcore/core/Array.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/core/WeakRef.h"
#include "swfcore/script/ASFunction.h"
#include "swfcore/script/ASValue.h"

namespace swfcore {

class ASClass;
class ASEnvironment;
class Stream;
class String;
class abc_def;

// One exception record of a method body: code offsets, the caught type
// (multiname index, 0 for any) and the variable's name.
struct ExceptionInfo {
    int32_t from = 0, to = 0, target = 0, type = 0, name = 0;
    // The traits of the scope newcatch makes for this record (its variable
    // in slot 1): an index into the block's activation lists, -1 for none.
    int32_t catchTraits = -1;

    // The five numbers in that order, from a record of `block`.
    void read(Stream& stream, abc_def& block);
    template <class Source>
    void readFrom(Source& source)
    {
        from = int32_t(source.u30());
        to = int32_t(source.u30());
        target = int32_t(source.u30());
        type = int32_t(source.u30());
        name = int32_t(source.u30());
    }
};
using except_info = ExceptionInfo;

// An optional parameter's default: a pool index and its constant kind.
struct OptionalValue {
    uint32_t index = 0;
    uint8_t kind = 0;
};

// A method of a bytecode block (class id 8): its signature and, once its
// body is read, its frame sizes, code and exception table. A call runs the
// native override when the game installed one, else its bytecode.
class as_3_function : public ASFunction {
public:
    // Method flag: the method info lists default values.
    static constexpr uint8_t kHasOptional = 0x08;
    // Room a call keeps on the native stack: registers (this and up to 7
    // locals), operand stack and scope stack. Larger frames use the heap.
    static constexpr int32_t kFrameRegisters = 8;
    static constexpr int32_t kFrameStack = 8;
    static constexpr int32_t kFrameScopes = 16;

    as_3_function(abc_def* abc, int32_t methodIndex, Player* player);

    bool is(int32_t classId) const override { return classId == kAs3FunctionId || ASFunction::is(classId); }
    // The methods of AS3 functions ("call"), then the ordinary members.
    bool getMember(const String& name, ASValue& result) override;
    void pushReferents(Player& player) override;
    void clearRefs(int32_t mark) override;
    void call(FunctionCall& call) override;

    // The "call" method: the function it is invoked on, with this = the
    // first argument (null unless an object) and the rest as arguments;
    // without arguments nothing is called.
    static void callNative(const FunctionCall& call);

    // The method this one overrides, or a constructor's base constructor;
    // set by the class's static initialisation.
    ASFunction* getSuperFunction() const { return mSuperFunction.get(); }
    void setSuperFunction(ASFunction* function) { mSuperFunction = function; }
    // A native that runs in place of the bytecode.
    ASFunction* getNativeOverride() const { return mNativeOverride.get(); }
    void setNativeOverride(ASFunction* native) { mNativeOverride = native; }

    // The interpreter's operations. Arguments of a call: the receiver, then
    // the arguments from the last to the first, move from the operand stack
    // (whose depth is `depth`) into the call's environment.
    static void popArguments(ASValue& receiver, ASEnvironment& callEnv, ASValue* stack, int32_t& depth,
                             int32_t argCount);
    // The value's member by name id and name, undefined when absent; a
    // property is read through its getter. With `bind`, a bytecode function
    // comes back bound to the object.
    static void getProperty(const ASValue& object, int32_t nameId, const String& name, ASValue& result, bool bind);
    // The innermost scope object that holds the name (or the class of one
    // whose class chain holds it as a static), else the class or package
    // of the multiname's package; null when nothing holds it.
    ASObject* findProperty(const Array<StrongRef<ASObject>>& scopes, int32_t multiname, const String& name);
    // The object itself when it has the member, else null.
    static ASObject* hasProperty(const ASValue& object, int32_t nameId, const String& name);
    static bool isInstanceOf(const ASValue& value, ASClass* asClass);
    // The first record whose range holds the offset (that of the throwing
    // instruction; from inclusive, to exclusive) and whose type the
    // exception is an instance of (type 0: any value); null when none.
    const ExceptionInfo* findHandler(const ASValue& exception, int32_t offset);
    // The handler's target offset with the exception pushed (the operand
    // stack emptied when `clearStack`), or -1 with the exception handed to
    // the environment as pending.
    int32_t dispatchException(const ASValue& exception, int32_t offset, Array<ASValue>& stack, int32_t& depth,
                              Array<StrongRef<ASObject>>& scopes, bool clearStack, ASEnvironment* env);

    abc_def* getAbc() const { return mAbc; }
    int32_t getMethodIndex() const { return mMethodIndex; }

    // The signature, from the method info. Sizes were checked by the block's
    // first pass, so they fit their fields.
    int32_t returnType = 0;
    int32_t name = 0;
    uint8_t flags = 0;
    uint16_t paramCount = 0;
    Array<int32_t> paramNames;
    Array<OptionalValue> optionalValues;
    // The body.
    uint16_t maxStack = 0;
    uint16_t localCount = 0;
    uint16_t maxScopeDepth = 0;
    Array<uint8_t> code;
    Array<ExceptionInfo> exceptions;
    // The body's traits, which newactivation gives its activation: an index
    // into the block's activation lists, -1 when the body declares none.
    int32_t activationTraits = -1;
    bool hasBody = false;

protected:
    ~as_3_function() override;

private:
    abc_def* mAbc;
    int32_t mMethodIndex;
    // Not counted: the overridden method belongs to its own definition.
    mutable WeakRef<ASFunction> mSuperFunction;
    StrongRef<ASFunction> mNativeOverride;
};

}  // namespace swfcore
