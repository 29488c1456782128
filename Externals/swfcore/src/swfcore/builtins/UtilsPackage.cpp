/*
 * Implements the flash.utils functions that scripts call: a millisecond clock, interval and
 * timeout timers, and lookups between class names and class objects. registerUtilsPackage binds
 * them by wrapping each row of a table in a native function object. Each native function reads its
 * arguments from the FunctionCall and answers through call.result, which may be null. Script holds
 * a timer only as an identity number, which the clearing function turns back into an object
 * through the player.
 */
#include <cstring>
#include <new>

#include "swfcore/builtins/ASDictionary.h"
#include "swfcore/builtins/ASTimer.h"
#include "swfcore/builtins/FlashPackages.h"
#include "swfcore/core/Alloc.h"
#include "swfcore/core/PlayerClock.h"
#include "swfcore/core/String.h"
#include "swfcore/script/ASClass.h"
#include "swfcore/script/ASCppFunction.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/ASPackage.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/BuiltinMethods.h"
#include "swfcore/script/FunctionCall.h"
#include "swfcore/script/IntervalTimerFactory.h"
#include "swfcore/script/MethodClosure.h"
#include "swfcore/script/Player.h"

namespace swfcore {

namespace {

// The object is built in place in a block from swf_new, so a failed allocation gives null and the
// constructor never runs.
ASObject* make_dictionary(Player* player)
{
    void* block = swf_new(sizeof(ASDictionary));
    return block != nullptr ? new (block) ASDictionary(player) : nullptr;
}

// The base of getTimer, shared by every Player of the process.
bool sTimerBaseTaken = false;
// The clock reading at the first getTimer call. It means something only once sTimerBaseTaken is
// true, as 0 could also be a real reading.
uint32_t sTimerBase = 0;

// setInterval and setTimeout: the timer's identity number, or 0 when no
// timer was made.
void start_interval_timer(const FunctionCall& call, bool once)
{
    if (call.result == nullptr) {
        return;
    }
    // Written first, so that every early return below leaves 0 as the answer.
    call.result->setNumber(0);
    ASFunction* function = call.arg(0).toFunction();
    IntervalTimerFactory* factory = get_interval_timer_factory();
    Player* player = call.player();
    if (function == nullptr || factory == nullptr || player == nullptr) {
        return;
    }
    ASValue callback = call.arg(0);
    ASValue thisValue;
    thisValue.setObject(nullptr);
    // A method closure is taken apart into its bare function and its bound object, which the
    // factory receives as separate values. Any other function keeps the null this value.
    auto* closure = as_cast<ASObject::kMethodClosureId, MethodClosure>(function);
    if (closure != nullptr && closure->getFunction() != nullptr) {
        callback.setObject(closure->getFunction());
        thisValue.setObject(closure->getThisObject());
    }
    Array<ASValue> arguments;
    // Arguments 0 and 1 are the callback and the delay; the rest go to the callback. With nargs 4,
    // arguments 2 and 3 are collected.
    for (int32_t i = 2; i < call.nargs; ++i) {
        arguments.push_back(call.arg(i));
    }
    // This reference holds the timer while its member is set and its number is read.
    const StrongRef<ASObject> timer(factory->create(player, thisValue, callback, call.arg(1).toNumber(), arguments));
    if (!timer) {
        return;
    }
    // The repeat count is the only difference between setTimeout and setInterval.
    if (once) {
        timer->setMemberByName(String("repeatCount"), ASValue(int32_t(1)));
    }
    call.result->setNumber(double(timer->getIdentityNumber()));
}

struct UtilsFunction {
    const char* name;
    NativeFunction native;
};

// Both clear names share one native function, because both kinds of timer come from the same
// factory and are found by the same kind of number.
constexpr UtilsFunction kUtilsFunctions[] = {
    {"getTimer", as3_get_timer},
    {"setInterval", as3_set_interval},
    {"clearInterval", as3_clear_interval},
    {"setTimeout", as3_set_timeout},
    {"clearTimeout", as3_clear_interval},
    {"getDefinitionByName", as3_get_definition_by_name},
    {"getQualifiedClassName", as3_get_qualified_class_name},
};

}  // namespace

// Splits at the last dot: "flash.utils.Dictionary" gives "flash.utils" and "Dictionary", and a
// name without a dot gets an empty package. The name must not be the same object as packageName,
// which is written before the name is last read.
void splitQualifiedName(const String& name, String& packageName, String& className)
{
    const char* text = name.c_str();
    const char* dot = std::strrchr(text, '.');
    if (dot == nullptr) {
        packageName = String();
        className = name;
        return;
    }
    packageName = String(text, int32_t(dot - text));
    className = String(dot + 1);
}

// The first call in the process sets the base and so answers 0; it does so even when no result is
// wanted.
void as3_get_timer(const FunctionCall& call)
{
    const auto now = static_cast<uint32_t>(get_time_ms());
    if (!sTimerBaseTaken) {
        sTimerBaseTaken = true;
        sTimerBase = now;
    }
    if (call.result != nullptr) {
        // The unsigned subtraction stays right when the 32-bit clock wraps: a base of 4294967290
        // and a reading of 5 give 11.
        call.result->setNumber(double(static_cast<int32_t>(now - sTimerBase)));
    }
}

void as3_set_interval(const FunctionCall& call)
{
    start_interval_timer(call, false);
}

void as3_set_timeout(const FunctionCall& call)
{
    start_interval_timer(call, true);
}

void as3_clear_interval(const FunctionCall& call)
{
    Player* player = call.player();
    IntervalTimerFactory* factory = get_interval_timer_factory();
    if (player == nullptr || factory == nullptr) {
        return;
    }
    // The number comes from script and could belong to an object of another type, so the type is
    // checked before the factory gets it.
    ASObject* timer = player->findObjectByIdentity(static_cast<uint32_t>(call.arg(0).toInt()));
    if (timer != nullptr && timer->is(IntervalTimerFactory::kIntervalTimerId)) {
        // Keeps the timer alive until clear returns, even if clear drops the last other reference.
        const StrongRef<ASObject> keep(timer);
        factory->clear(timer);
    }
}

void as3_get_definition_by_name(const FunctionCall& call)
{
    if (call.result == nullptr) {
        return;
    }
    call.result->setObject(nullptr);
    Player* player = call.player();
    if (player == nullptr) {
        return;
    }
    String scratch;
    String packageName;
    String className;
    splitQualifiedName(call.arg(0).toString(scratch), packageName, className);
    call.result->setObject(player->getClassRegistry().lookupClass(packageName, className, true));
}

void as3_get_qualified_class_name(const FunctionCall& call)
{
    if (call.result == nullptr) {
        return;
    }
    const ASValue& value = call.arg(0);
    // A primitive names the class it is a value of, as compiled code
    // expects when it picks how to print or convert a value; a whole number
    // in the 32-bit range is an int.
    switch (value.tag()) {
    case ASValue::kUndefined:
        call.result->setString("void");
        return;
    case ASValue::kBoolean:
        call.result->setString("Boolean");
        return;
    case ASValue::kNumber: {
        const double number = value.toNumber();
        // The range tests come first because converting an out-of-range double to int32_t is
        // undefined; NaN fails them too. So 3.0 is "int", while 3.5 and 2147483648.0 are "Number".
        const bool whole = number >= -2147483648.0 && number <= 2147483647.0 && number == double(int32_t(number));
        call.result->setString(whole ? "int" : "Number");
        return;
    }
    default:
        break;
    }
    if (value.isString()) {
        call.result->setString("String");
        return;
    }
    // Null has to be caught here, since further down an object pointer without a class is named
    // "Object".
    if (value.isNull()) {
        call.result->setString("null");
        return;
    }
    ASObject* object = value.toObject();
    ASClass* asClass = object != nullptr ? object->getClass() : nullptr;
    if (asClass == nullptr) {
        call.result->setString("Object");
        return;
    }
    String name;
    asClass->getQualifiedName(name);
    call.result->setString(name);
}

// The Timer class is registered first, and the package that call returns is the one filled here;
// null from it ends the registration.
ASPackage* registerUtilsPackage(Player* player)
{
    ASPackage* package = registerTimerClass(player, ASPackage::create(player, "flash.utils"));
    if (package == nullptr) {
        return nullptr;
    }
    package->addNativeClass(nullptr, "Dictionary", make_dictionary, as_do_nothing);
    for (const UtilsFunction& f : kUtilsFunctions) {
        ASValue function;
        if (void* block = swf_new(sizeof(ASCppFunction))) {
            function.setObject(new (block) ASCppFunction(player, f.native, 0));
        }
        package->setValue(String(f.name), function);
    }
    return package;
}

}  // namespace swfcore
