/*
 * Runs functions defined by script bytecode. call() picks the environment and the this object,
 * binds arguments as named locals or as registers, hands the body to the installed runner, then
 * cuts the environment back to its former size. bindFunction serves the plain form and
 * bindFunction2 the form with registers and preload flags. script_function_call implements the
 * script-side "call" member by shifting the arguments down one place and calling again.
 */
#include "swfcore/script/ASScriptFunction.h"

#include <algorithm>
#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/script/ASArray.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/BuiltinMethods.h"
#include "swfcore/script/CallMethod.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/PlayerDebugger.h"
#include "zkf/debugger/Profiler.h"

namespace swfcore {

namespace {

// While no runner is installed, call() still binds and unwinds but runs no body.
ASScriptFunction::BodyRunner sBodyRunner = nullptr;

// The DefineFunction2 preloads in register order.
constexpr uint16_t kRegisterPreloads[] = {
    ASScriptFunction::kPreloadThis, ASScriptFunction::kPreloadArguments, ASScriptFunction::kPreloadSuper,
    ASScriptFunction::kPreloadRoot, ASScriptFunction::kPreloadParent,    ASScriptFunction::kPreloadGlobal,
};

}  // namespace

ASScriptFunction::ASScriptFunction(Player* player, const ActionBuffer& buffer, int32_t bodyStart,
                                   const Array<WithStackEntry>& withStack)
    : ASFunction(player), mBuffer(buffer), mWithStack(withStack), mBodyStart(bodyStart)
{
    // The "call" member reaches the function through this reference.
    thisRedirect() = this;
    void* block = swf_new(sizeof(ASObject));
    setPrototypeObject(block != nullptr ? new (block) ASObject(player) : nullptr);
}

ASScriptFunction::~ASScriptFunction()
{
    mTarget = nullptr;
    mParams.reserve(0);
    mWithStack.reserve(0);
}

// Built-in methods come first, so an own member of the same name does not replace them.
bool ASScriptFunction::getMember(const String& name, ASValue& result)
{
    return get_builtin_method(kScriptFunctionMethods, name, &result) || ASObject::getMember(name, result);
}

void ASScriptFunction::addArg(int32_t reg, const String& name)
{
    mParams.resize(mParams.size() + 1);
    mParams.back().reg = reg;
    mParams.back().name = name;
}

void ASScriptFunction::setTarget(ASObject* target)
{
    mTarget = target;
}

// Returns the former runner so that a caller can put it back later.
ASScriptFunction::BodyRunner ASScriptFunction::setBodyRunner(BodyRunner runner)
{
    const BodyRunner previous = sBodyRunner;
    sBodyRunner = runner;
    return previous;
}

// The environment comes from the call, is replaced by that of the this object if it has one, and
// is replaced again by that of a live clip target. With neither of the first two, the function
// returns without running and leaves the result alone.
void ASScriptFunction::call(FunctionCall& call)
{
    // Holds the target for the whole call, because the body may release it while its environment
    // is in use.
    StrongRef<ASObject> target(mTarget.get());
    ASEnvironment* env = call.env;
    if (call.thisObject != nullptr && call.thisObject->getEnvironment() != nullptr) {
        env = call.thisObject->getEnvironment();
    }
    if (env == nullptr) {
        return;
    }
    // The default this is the environment's target, read before the switch to the clip's
    // environment, and it counts only if it is a character. A this object given by the call wins,
    // by way of its redirect when it has one.
    ASObject* thisObject = env->getTarget();
    if (thisObject != nullptr && !thisObject->is(kCharacterId)) {
        thisObject = nullptr;
    }
    if (call.thisObject != nullptr) {
        ASObject* redirect = call.thisObject->thisRedirect().get();
        thisObject = redirect != nullptr ? redirect : call.thisObject;
    }
    // A function defined on a live clip runs in the clip's environment.
    if (target && target->is(kCharacterId) && target->getEnvironment() != nullptr) {
        env = target->getEnvironment();
    }

    // Taken before the barrier is pushed, so cutting back to this count removes the barrier along
    // with the call's locals.
    const int32_t localCount = env->getLocalCount();
    env->pushFrameBarrier();
    int32_t registerBlock = 0;
    if (mIsFunction2) {
        registerBlock = bindFunction2(call, *env, thisObject);
    } else {
        bindFunction(call, *env, thisObject);
    }

    // Whatever the body leaves above this height is cut off after it returns.
    const int32_t stackSize = env->stackSize();
    Player* player = env->getPlayer();
    const bool profiling = player != nullptr && player->isScriptProfiling();
    if (profiling) {
        zkf::debugger::Profiler::GetInstance()->BeginEvent(call.name, nullptr, 0, true);
    }
    if (sBodyRunner != nullptr) {
        // The debugger's call stack: the call's locals start after the
        // barrier at position localCount.
        debugger_push_frame(mName.length() > 0 ? mName.c_str() : call.name, *env, localCount);
        sBodyRunner(*this, *env, call.result);
        debugger_pop_frame(*env);
    }
    if (profiling) {
        zkf::debugger::Profiler::GetInstance()->EndEvent();
    }
    env->cutStack(stackSize);
    env->cutLocals(localCount);
    // The registers bound for this call are the last ones in the array, so shortening it by the
    // block size gives the caller its own registers back. A plain function has a block of 0 and
    // changes nothing.
    Array<ASValue>& registers = env->localRegisters();
    registers.resize(std::max(registers.size() - registerBlock, 0));
}

// Extra arguments get no local, and a parameter without an argument gets none either: with three
// parameters and two arguments, the third name stays unbound in this frame.
void ASScriptFunction::bindFunction(FunctionCall& call, ASEnvironment& env, ASObject* thisObject)
{
    const int32_t bound = std::min(call.nargs, mParams.size());
    for (int32_t i = 0; i < bound; ++i) {
        env.addLocal(mParams[i].name, call.arg(i));
    }
    env.addLocal(String("this"), ASValue(thisObject));
    if (call.thisObject != nullptr) {
        env.addLocal(String("super"), ASValue(call.thisObject->getProto()));
    }
}

// The result counts register 0 too. With a declared count of 4, parameters up to register 6 and
// three preloads, it is the larger of 5 and 7, so registers 0 to 6 exist.
int32_t ASScriptFunction::getRegisterBlockSize() const
{
    // The block covers every register the parameters and preloads name, so
    // a register beyond the declared count never lands outside it.
    int32_t highest = 0;
    for (const Param& param : mParams) {
        highest = std::max(highest, param.reg);
    }
    int32_t preloads = 0;
    for (uint16_t flag : kRegisterPreloads) {
        preloads += (mFlags & flag) != 0 ? 1 : 0;
    }
    highest = std::max(highest, preloads);
    return std::max(int32_t(mLocalRegisterCount) + 1, highest + 1);
}

int32_t ASScriptFunction::bindFunction2(FunctionCall& call, ASEnvironment& env, ASObject* thisObject)
{
    const int32_t block = getRegisterBlockSize();
    Array<ASValue>& registers = env.localRegisters();
    // Registers are laid out downwards from the top of the array. With 10 in use and a block of 5,
    // top is 14: register 0 is element 14, register 1 is element 13 and register 4 is element 10,
    // just above the caller's last one.
    const int32_t top = registers.size() + block - 1;
    registers.resize(top + 1);
    const auto reg = [&env, top](int32_t r) -> ASValue& { return env.localRegisters()[top - r]; };

    const int32_t bound = std::min(call.nargs, mParams.size());
    for (int32_t i = 0; i < bound; ++i) {
        // Register 0 marks a parameter that is passed as a named local instead.
        if (mParams[i].reg == 0) {
            env.addLocal(mParams[i].name, call.arg(i));
        } else {
            reg(mParams[i].reg) = call.arg(i);
        }
    }
    // Preloads fill registers from 1 upwards with no gaps for flags that are off: with just this
    // and root set, this takes register 1 and root register 2. They are written after the
    // parameters, so a preload wins a register both name. The order must stay that of
    // kRegisterPreloads.
    int32_t next = 1;
    if ((mFlags & kPreloadThis) != 0) {
        reg(next++).setObject(thisObject);
    }
    if ((mFlags & kSuppressThis) == 0) {
        env.addLocal(String("this"), ASValue(thisObject));
    }
    // One array serves both the register and the local, so script sees the same object through
    // either.
    if ((mFlags & kPreloadArguments) != 0 || (mFlags & kSuppressArguments) == 0) {
        StrongRef<ASObject> arguments = createArray(env.getPlayer());
        if (arguments) {
            for (int32_t i = 0; i < call.nargs; ++i) {
                append_element(arguments.get(), call.arg(i));
            }
        }
        if ((mFlags & kPreloadArguments) != 0) {
            reg(next++).setObject(arguments.get());
        }
        if ((mFlags & kSuppressArguments) == 0) {
            env.addLocal(String("arguments"), ASValue(arguments.get()));
        }
    }
    if ((mFlags & kPreloadSuper) != 0) {
        // The register is used up even without a this object, so that later preloads keep their
        // places.
        ASValue& slot = reg(next++);
        if (call.thisObject != nullptr) {
            slot.setObject(findSuper(call));
        }
    }
    if ((mFlags & kSuppressSuper) == 0 && call.thisObject != nullptr) {
        env.addLocal(String("super"), ASValue(call.thisObject->getProto()));
    }
    if ((mFlags & kPreloadRoot) != 0) {
        reg(next++).setObject(env.getRoot());
    }
    if ((mFlags & kPreloadParent) != 0) {
        ASValue& slot = reg(next++);
        if (ASObject* envTarget = env.getTarget()) {
            envTarget->getMemberByName(String("_parent"), slot);
        }
    }
    if ((mFlags & kPreloadGlobal) != 0) {
        Player* player = env.getPlayer() != nullptr ? env.getPlayer() : getPlayer();
        reg(next++).setObject(player != nullptr ? player->getGlobal() : nullptr);
    }
    // call() needs this size to take the block off again.
    return block;
}

// A negative mSuperDepth means the depth is not yet known. The first search stores it, and later
// calls just climb that many prototypes. If the first two prototypes hold this function under the
// called name, the depth is 2 and the third prototype is returned.
ASObject* ASScriptFunction::findSuper(const FunctionCall& call)
{
    ASObject* proto = call.thisObject->getProto();
    if (mSuperDepth >= 0) {
        for (int32_t i = 0; i < mSuperDepth && proto != nullptr; ++i) {
            proto = proto->getProto();
        }
        return proto;
    }
    // Skip the prototypes that hold this very function under the called
    // name: the super object is the first one above them.
    const String name(call.name);
    int32_t depth = 0;
    // The bound keeps the depth within int8_t, where a larger count could turn negative and read
    // as unknown, and it also ends the walk on a circular chain.
    while (proto != nullptr && depth < 127) {
        const int32_t found = proto->members().find(proto->internName(name));
        if (found < 0 || proto->members().entryAt(found).value.toObject() != this) {
            break;
        }
        proto = proto->getProto();
        ++depth;
    }
    mSuperDepth = int8_t(depth);
    return proto;
}

// Argument 0 becomes the this value of the new call. Without arguments or a redirect to a
// function, nothing is called and the result stays as it was.
void script_function_call(const FunctionCall& call)
{
    ASObject* function = call.thisObject != nullptr ? call.thisObject->thisRedirect().get() : nullptr;
    if (call.nargs < 1 || function == nullptr) {
        return;
    }
    // The incoming argument 1 becomes argument 0 of the new call.
    ASEnvironment env(call.env != nullptr ? call.env->getPlayer() : function->getPlayer(), call.nargs - 1);
    // Pushing backwards leaves the first argument on top. With three incoming arguments, argument
    // 2 is pushed and then argument 1, so stackSize() - 1 is the index of the new call's argument
    // 0.
    for (int32_t i = call.nargs - 1; i >= 1; --i) {
        env.push(call.arg(i));
    }
    const ASValue thisValue(call.arg(0).toObject());
    call_method(*call.result, ASValue(function), &env, thisValue, call.nargs - 1, env.stackSize() - 1, "call");
}

}  // namespace swfcore
