/*
 * Runs a bytecode method and supplies the operations on properties, types and exceptions that go
 * with it. A call either goes to a native override or builds a frame of registers, stack and
 * scopes and hands it to avm2_execute. Property lookups take a name id from the owning abc_def
 * together with the name's text, because private names have ids of their own. When something is
 * thrown, dispatchException asks findHandler for a matching record, which in turn relies on
 * isInstanceOf, and either prepares the frame for the handler or leaves the exception pending in
 * the environment.
 */
#include "swfcore/script/as_3_function.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/ProfilerCategories.h"
#include "swfcore/script/ASClass.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/ASPackage.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/Avm2Interpreter.h"
#include "swfcore/script/BuiltinMethods.h"
#include "swfcore/script/CallMethod.h"
#include "swfcore/script/ClassRegistry.h"
#include "swfcore/script/DebuggerModule.h"
#include "swfcore/script/FunctionCall.h"
#include "swfcore/script/MethodClosure.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/TraitsInfo.h"
#include "swfcore/script/abc_def.h"
#include "zkf/core/ProfilerCategory.h"
#include "zkf/core/ProfilerScope.h"

namespace swfcore {

// Wraps the stream so that the same readFrom serves both this path and the cursor used by the
// block reader.
void ExceptionInfo::read(Stream& stream, abc_def& /*block*/)
{
    StreamFields fields(stream);
    readFrom(fields);
}

as_3_function::as_3_function(abc_def* abc, int32_t methodIndex, Player* player)
    : ASFunction(player), mAbc(abc), mMethodIndex(methodIndex)
{
}

as_3_function::~as_3_function()
{
    mNativeOverride = nullptr;
    mSuperFunction = nullptr;
}

bool as_3_function::getMember(const String& name, ASValue& result)
{
    // The built-in closure methods come first, so a member of the same name on the object does not
    // hide them.
    return get_builtin_method(kClosureMethods, name, &result) || ASObject::getMember(name, result);
}

// Works as a pair with clearRefs: what is not pushed here keeps an old mark, and clearRefs would
// then drop the override while the function still needs it.
void as_3_function::pushReferents(Player& player)
{
    ASFunction::pushReferents(player);
    if (mNativeOverride) {
        player.pushMarked(mNativeOverride.get());
    }
}

void as_3_function::clearRefs(int32_t mark)
{
    ASFunction::clearRefs(mark);
    if (mNativeOverride && mNativeOverride->getMark() < mark) {
        mNativeOverride = nullptr;
    }
}

void as_3_function::call(FunctionCall& call)
{
    // The override replaces the bytecode completely. The debugger frame gets no registers, because
    // native code has none to show.
    if (mNativeOverride) {
        DebuggerModule::pushFrame(call.player(), call.name, this, nullptr);
        mNativeOverride->call(call);
        DebuggerModule::popFrame(call.player());
        return;
    }
    // The caller's result is left untouched when there is nothing to run.
    if (!hasBody) {
        return;
    }
    // A small frame lives on the native stack; a larger one, or a stack that
    // grows past its room, moves to the heap.
    alignas(ASValue) unsigned char registerRoom[kFrameRegisters * sizeof(ASValue)];
    alignas(ASValue) unsigned char stackRoom[kFrameStack * sizeof(ASValue)];
    alignas(StrongRef<ASObject>) unsigned char scopeRoom[kFrameScopes * sizeof(StrongRef<ASObject>)];
    // Declared after the raw rooms, so the arrays are destroyed before the storage they use goes
    // away.
    Array<ASValue> registers(registerRoom, kFrameRegisters, Array<ASValue>::kSpillToHeap);
    // Register 0 holds the receiver and arguments start at register 1.
    registers.resize(localCount + 1);
    if (call.thisValue != nullptr) {
        registers[0] = *call.thisValue;
    } else {
        registers[0].setObject(call.thisObject);
    }
    // Parameters beyond the local count have no register to go to.
    const int32_t params = paramCount < registers.size() - 1 ? paramCount : registers.size() - 1;
    // Surplus arguments are dropped: five arguments for two parameters fill registers 1 and 2
    // only.
    const int32_t given = call.nargs < params ? call.nargs : params;
    for (int32_t i = 0; i < given; ++i) {
        registers[i + 1] = call.arg(i);
    }
    if ((flags & kHasOptional) != 0 && mAbc != nullptr) {
        // Defaults belong to the last parameters. With four parameters and two defaults, they
        // serve parameters 2 and 3, counted from 0. If three arguments were given, only parameter
        // 3 takes its default, in register 4.
        const int32_t firstOptional = int32_t(paramCount) - optionalValues.size();
        for (int32_t k = 0; k < optionalValues.size(); ++k) {
            const int32_t param = firstOptional + k;
            if (param >= given && param < params) {
                mAbc->getConstant(optionalValues[k].kind, int32_t(optionalValues[k].index), registers[param + 1]);
            }
        }
    }
    // "<class>.<call name>", formatted only while the category records.
    zkf::debugger::ProfilerCategory& category = get_profiler_category(SPC_ACTION_SCRIPT);
    char label[128] = "";
    if (category.IsEnabled()) {
        ASClass* asClass = call.thisObject != nullptr ? call.thisObject->getClass() : nullptr;
        std::snprintf(label, sizeof label, "%s.%s", asClass != nullptr ? asClass->getName().c_str() : "",
                      call.name != nullptr ? call.name : "");
    }
    const zkf::debugger::ProfilerScope event(label, nullptr, category);
    Array<ASValue> stack(stackRoom, kFrameStack, Array<ASValue>::kSpillToHeap);
    Array<StrongRef<ASObject>> scopes(scopeRoom, kFrameScopes, Array<StrongRef<ASObject>>::kSpillToHeap);
    // Takes the result when the caller did not ask for one, since avm2_execute needs a place to
    // write it.
    ASValue local;
    DebuggerModule::pushFrame(call.player(), call.name, this, &registers);
    avm2_execute(this, registers, stack, scopes, call.result != nullptr ? *call.result : local, call.env);
    DebuggerModule::popFrame(call.player());
}

// Moves a receiver and its arguments from the operand stack to the call environment. With depth 5
// and two arguments, base is 2: the receiver in slot 2 is pushed first, then slot 4, then slot 3,
// so the first argument ends on top. The stack must hold at least argCount + 1 values.
void as_3_function::popArguments(ASValue& receiver, ASEnvironment& callEnv, ASValue* stack, int32_t& depth,
                                 int32_t argCount)
{
    const int32_t base = depth - argCount - 1;
    receiver = stack[base];
    callEnv.push(receiver);
    for (int32_t i = depth - 1; i > base; --i) {
        callEnv.push(stack[i]);
    }
    // Slots above the new depth are cleared so that they do not keep objects alive.
    for (int32_t i = depth - 1; i >= base; --i) {
        stack[i].setUndefined();
    }
    depth = base;
}

void as_3_function::getProperty(const ASValue& object, int32_t nameId, const String& name, ASValue& result, bool bind)
{
    result.setUndefined();
    if (object.isUndefined() || object.isNull()) {
        return;
    }
    if (!object.getMemberAt(nameId, name, result)) {
        result.setUndefined();
        return;
    }
    // An accessor was found, so its getter runs with the object as receiver. The value goes
    // through a separate variable because result still holds the accessor being called.
    if (result.tag() == ASValue::kProperty) {
        ASValue read;
        result.callPropertyGetter(object, read);
        result = read;
        return;
    }
    ASObject* target = object.toObject();
    ASObject* held = result.toObject();
    // A bytecode method read as a value is tied to its object, so that it keeps its receiver when
    // called later. Other functions are returned unbound.
    if (bind && target != nullptr && held != nullptr && held->is(kAs3FunctionId)) {
        void* block = swf_new(sizeof(MethodClosure));
        StrongRef<ASObject> closure(new (block)
                                        MethodClosure(target->getPlayer(), static_cast<ASFunction*>(held), target));
        result.setObject(closure.get());
    }
}

// Searches scopes from the innermost outwards, and only then the package the multiname points to.
// The multiname must be a valid index, as it is used unchecked.
ASObject* as_3_function::findProperty(const Array<StrongRef<ASObject>>& scopes, int32_t multiname, const String& name)
{
    const int32_t nameId = mAbc->getNameIds()[multiname];
    for (int32_t i = scopes.size() - 1; i >= 0; --i) {
        ASObject* scope = scopes[i].get();
        if (scope == nullptr) {
            continue;
        }
        ASValue found;
        if (scope->getMemberAt(nameId, name, found)) {
            return scope;
        }
        ASValue ignored;
        // For a static member the class is returned, not the scope, because the class is the
        // object that holds it.
        if (ASClass* asClass = scope->getClass(); asClass != nullptr && asClass->findStatic(name, ignored)) {
            return asClass;
        }
    }
    ClassRegistry* registry = mAbc->getRegistry();
    if (ASPackage* package = registry->findPackage(mAbc->getNamespaceName(multiname), false)) {
        if (ASClass* asClass = package->findClass(name, true)) {
            return asClass;
        }
        if (package->hasMember(name)) {
            return package;
        }
    }
    return nullptr;
}

ASObject* as_3_function::hasProperty(const ASValue& object, int32_t nameId, const String& name)
{
    ASObject* target = object.toObject();
    ASValue found;
    // Returns the object itself as the positive answer; the value found is discarded.
    return target != nullptr && target->getMemberAt(nameId, name, found) ? target : nullptr;
}

bool as_3_function::isInstanceOf(const ASValue& value, ASClass* asClass)
{
    if (asClass == nullptr) {
        return false;
    }
    ASObject* object = value.toObject();
    if (object != nullptr && object->getClass() != nullptr && object->getClass()->isSubclassOf(asClass)) {
        return true;
    }
    if (value.instanceOf(asClass) ||
        (asClass->getConstructor() != nullptr && value.instanceOf(asClass->getConstructor()))) {
        return true;
    }
    // The special names below count only for a class in the unnamed package or in none. A class
    // called Object in a named package gets no such treatment.
    const bool topLevel = asClass->getPackage() == nullptr || asClass->getPackage()->getName().length() == 0;
    if (!topLevel) {
        return false;
    }
    const char* className = asClass->getName().c_str();
    if (value.isFunction() && strcmp(className, "Function") == 0) {
        return true;
    }
    return object != nullptr && (strcmp(className, "Object") == 0 || strcmp(className, "Class") == 0);
}

// Records are tried in table order and the first match wins, so the order kept from the block
// decides between overlapping ranges.
const ExceptionInfo* as_3_function::findHandler(const ASValue& exception, int32_t offset)
{
    ClassRegistry* registry = mAbc->getRegistry();
    const int32_t multinames = mAbc->getNameIds().size();
    for (const ExceptionInfo& record : exceptions) {
        // The range holds the instructions that start in [from, to): an
        // instruction just before it, or the handler that follows it, is
        // not covered, so a handler that loops back cannot catch again what
        // it did not guard.
        if (offset < record.from || offset >= record.to) {
            continue;
        }
        // No type catches every value, strings and numbers too.
        if (record.type == 0) {
            return &record;
        }
        ASClass* type = nullptr;
        if (record.type > 0 && record.type < multinames) {
            type = registry->lookupClass(mAbc->getNamespaceName(record.type),
                                         registry->getName(mAbc->getNameIds()[record.type]), true);
        }
        // A type that cannot be resolved is null here; isInstanceOf then says no and the search
        // goes on.
        if (isInstanceOf(exception, type)) {
            return &record;
        }
    }
    return nullptr;
}

// Returns the offset at which to continue, or -1 when this method has no handler. In that case
// stack and scopes stay as they are.
int32_t as_3_function::dispatchException(const ASValue& exception, int32_t offset, Array<ASValue>& stack,
                                         int32_t& depth, Array<StrongRef<ASObject>>& scopes, bool clearStack,
                                         ASEnvironment* env)
{
    const ExceptionInfo* handler = findHandler(exception, offset);
    if (handler == nullptr) {
        if (env != nullptr) {
            env->setPendingException(exception);
        }
        return -1;
    }
    // Copied first, because the reference may point into the stack that is cleared next.
    const ASValue thrown = exception;
    const int32_t target = handler->target;
    if (clearStack) {
        for (int32_t i = 0; i < depth; ++i) {
            stack[i].setUndefined();
        }
        depth = 0;
    }
    // The handler starts with an empty scope stack and has to push the scopes it needs.
    scopes.clear();
    // The added 1 lets an empty stack grow as well: 0 becomes 1, and 8 becomes 17.
    if (depth == stack.size()) {
        stack.resize(stack.size() * 2 + 1);
    }
    stack[depth++] = thrown;
    return target;
}

// Calls the function in thisObject with argument 0 as its receiver. If there is no argument or the
// object is no function, it returns without touching the result.
void as_3_function::callNative(const FunctionCall& call)
{
    ASObject* invoked = call.thisObject;
    if (call.nargs < 1 || invoked == nullptr || !invoked->is(kFunctionId)) {
        return;
    }
    // The incoming argument 1 becomes argument 0 of the new call.
    ASEnvironment env(call.env != nullptr ? call.env->getPlayer() : invoked->getPlayer(), call.nargs - 1);
    // Pushed from last to first: for call(o, 7, 8) first 8, then 7, so that 7 is on top as
    // argument 0 of a call with two arguments.
    for (int32_t i = call.nargs - 1; i >= 1; --i) {
        env.push(call.arg(i));
    }
    const ASValue thisValue(call.arg(0).toObject());
    ASValue result;
    call_method(result, ASValue(invoked), &env, thisValue, call.nargs - 1, env.stackSize() - 1, "call");
    if (call.result != nullptr) {
        *call.result = result;
    }
}

}  // namespace swfcore
