#pragma once

#include <cstdint>

#include "swfcore/core/Array.h"
#include "swfcore/core/String.h"
#include "swfcore/core/WeakRef.h"
#include "swfcore/script/ASFunction.h"
#include "swfcore/script/ActionBuffer.h"
#include "swfcore/script/WithStackEntry.h"

namespace swfcore {

class ASEnvironment;

// A function of ActionScript 2 code (class id 7): a body inside the action
// buffer it was defined in, its declared parameters and, for DefineFunction2,
// its register count and preload flags. A call binds a new activation on
// the environment (a frame of locals and, for DefineFunction2, a block of
// registers), runs the body through the installed body runner, and then
// takes the activation down again.
class ASScriptFunction : public ASFunction {
public:
    // DefineFunction2 flags, in the file format's order.
    enum Flags : uint16_t {
        kPreloadThis = 1 << 0,
        kSuppressThis = 1 << 1,
        kPreloadArguments = 1 << 2,
        kSuppressArguments = 1 << 3,
        kPreloadSuper = 1 << 4,
        kSuppressSuper = 1 << 5,
        kPreloadRoot = 1 << 6,
        kPreloadParent = 1 << 7,
        kPreloadGlobal = 1 << 8,
    };
    struct Param {
        int32_t reg = 0;  // 0: bound as a local of the name
        String name;
    };
    // Runs a body on the bound environment, writing its return value.
    using BodyRunner = void (*)(ASScriptFunction& function, ASEnvironment& env, ASValue* result);

    ASScriptFunction(Player* player, const ActionBuffer& buffer, int32_t bodyStart,
                     const Array<WithStackEntry>& withStack);

    bool is(int32_t classId) const override { return classId == kScriptFunctionId || ASFunction::is(classId); }
    bool getMember(const String& name, ASValue& result) override;
    void call(FunctionCall& call) override;

    void addArg(int32_t reg, const String& name);
    void setBodyLength(int32_t length) { mBodyLength = length; }
    // The name the definition gave (empty for a function expression); the
    // debugger's call stack shows it.
    void setName(const String& name) { mName = name; }
    const String& getName() const { return mName; }
    void setFunction2(bool function2) { mIsFunction2 = function2; }
    void setLocalRegisterCount(uint8_t count) { mLocalRegisterCount = count; }
    void setFlags(uint16_t flags) { mFlags = flags; }
    // The display object whose environment the body runs in while it lives.
    void setTarget(ASObject* target);

    ActionBuffer& getActionBuffer() { return mBuffer; }
    const Array<WithStackEntry>& getWithStack() const { return mWithStack; }
    int32_t getBodyStart() const { return mBodyStart; }
    int32_t getBodyLength() const { return mBodyLength; }
    bool isFunction2() const { return mIsFunction2; }
    int32_t getSuperDepth() const { return mSuperDepth; }
    // How many registers a DefineFunction2 activation owns: the declared
    // count plus one, widened to every register a parameter or preload names.
    int32_t getRegisterBlockSize() const;

    // The runner every call's body goes through (null: bodies do not run);
    // returns the previous one.
    static BodyRunner setBodyRunner(BodyRunner runner);

protected:
    ~ASScriptFunction() override;

private:
    // Adds the DefineFunction2 registers and locals; returns the number of
    // registers added to the environment's register array.
    int32_t bindFunction2(FunctionCall& call, ASEnvironment& env, ASObject* thisObject);
    void bindFunction(FunctionCall& call, ASEnvironment& env, ASObject* thisObject);
    ASObject* findSuper(const FunctionCall& call);

    ActionBuffer mBuffer;
    Array<WithStackEntry> mWithStack;
    int32_t mBodyStart;
    int32_t mBodyLength = 0;
    Array<Param> mParams;
    bool mIsFunction2 = false;
    uint8_t mLocalRegisterCount = 0;
    int8_t mSuperDepth = -1;
    uint16_t mFlags = 0;
    WeakRef<ASObject> mTarget;
    String mName;
};

// The "call" member of script functions: argument 0 is the this object of
// the call (null unless an object) and the rest its arguments; without any
// argument nothing is called.
void script_function_call(const FunctionCall& call);

}  // namespace swfcore
