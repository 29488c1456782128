/*
 * Executes the bytecode of one ActionScript 3 method over registers, an operand stack and a scope
 * stack that the caller owns. avm2_execute() announces the running frame to the player, builds an
 * Avm2Run and calls run(), which decodes and performs one instruction per turn of its loop. Before
 * an instruction that looks simple, run() lets runPlain() take as many plain-value instructions as
 * it can, then carries on by the general rules. Calls, construction and exception dispatch sit in
 * helpers that work on the shared mFrame, so the loop's local frame is copied there before them
 * and back after. A fault logs a line and ends the method; the result is written by the two return
 * instructions alone.
 */
#include "swfcore/script/Avm2Interpreter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/Log.h"
#include "swfcore/core/String.h"
#include "swfcore/core/VarU32.h"
#include "swfcore/script/ASArray.h"
#include "swfcore/script/ASClass.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/ASObject.h"
#include "swfcore/script/ASPackage.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/CallMethod.h"
#include "swfcore/script/ClassRegistry.h"
#include "swfcore/script/DebuggerModule.h"
#include "swfcore/script/MethodClosure.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/ScriptScope.h"
#include "swfcore/script/StandardMembers.h"
#include "swfcore/script/abc_def.h"
#include "swfcore/script/as_3_function.h"

namespace swfcore {

namespace {

// An activation starts with this many slots and grows when written beyond.
constexpr int32_t kActivationSlots = 32;
// The floor for both the declared stack depth and the code length, so a frame has room for at
// least 8 values: a 5-byte method that declares 2 still gets 8.
constexpr int32_t kMinStack = 8;

// Places the object in memory from swf_new(), so it has to be let go the way that allocator
// expects and not by a plain delete. Each caller here wraps the pointer in a StrongRef at once,
// which then holds it.
template <class T, class... Args>
T* avm2_make(Args&&... args)
{
    return new (swf_new(sizeof(T))) T(static_cast<Args&&>(args)...);
}

// Little-endian, with bit 23 as the sign. The bytes FC FF FF make 0xFFFFFC = 16777212, and less
// 0x1000000 that is -4. It reads three bytes unchecked, so callers first make sure that they lie
// inside the code.
[[gnu::always_inline]] inline int32_t read_s24(const uint8_t* at)
{
    const int32_t raw = int32_t(at[0]) | (int32_t(at[1]) << 8) | (int32_t(at[2]) << 16);
    return (raw & 0x800000) != 0 ? raw - 0x1000000 : raw;
}

// The entry of an own, enumerable member whose name text is `name`, or -1.
int32_t avm2_find_own_member(ASObject* object, const char* name)
{
    const MemberTable& table = object->members();
    // Walks the whole table because callers need the entry's position, to go on from there, and
    // not the value. A loop that uses names as its index therefore pays for one scan per step.
    for (auto it = table.begin(); it != table.end(); ++it) {
        if ((it->value.flags() & ASValue::kDontEnumerate) == 0 && strcmp(it->key->c_str(), name) == 0) {
            return it.index();
        }
    }
    return -1;
}

// The integer instructions' conversion: the number truncated and taken
// modulo 2^32, so that int arithmetic wraps; NaN and the infinities give 0.
[[gnu::always_inline]] inline int32_t avm2_wrap_int(double value)
{
    // Inside the int range (NaN fails both tests) the cast truncates.
    if (value >= -2147483648.0 && value < 2147483648.0) {
        return int32_t(value);
    }
    if (!std::isfinite(value)) {
        return 0;
    }
    // From here on the value is finite but outside the int range, at least before its fraction is
    // cut off.
    const double truncated = std::trunc(value);
    // Catches values just below the range: -2147483648.5 fails the first test, yet truncates to
    // -2147483648, which an int holds.
    if (truncated >= -2147483648.0 && truncated <= 2147483647.0) {
        return int32_t(truncated);
    }
    // fmod keeps the sign of its first operand, so a negative value needs one more 2^32 to land in
    // 0 to 2^32 - 1. For -4294967297 the remainder is -1, which becomes 4294967295 and then -1 as
    // an int.
    double low = std::fmod(truncated, 4294967296.0);
    if (low < 0) {
        low += 4294967296.0;
    }
    // Goes by way of uint32_t because converting a double above the int maximum straight to
    // int32_t is undefined. 3000000000 comes out as -1294967296.
    return int32_t(uint32_t(low));
}

// Converts by toNumber() first, so a value of any type reaches the integer instructions through
// its number and is then wrapped like one.
[[gnu::always_inline]] inline int32_t avm2_wrap_int(const ASValue& value)
{
    return avm2_wrap_int(value.toNumber());
}

// Sums, differences and products of two ints, wrapped to 32 bits.
[[gnu::always_inline]] inline double avm2_int_result(int64_t value)
{
    // A 64-bit sum, difference or product of two ints is exact, and the casts keep its low 32
    // bits: 2147483647 + 1 is 2147483648, which reads back as -2147483648.
    return double(int32_t(uint32_t(uint64_t(value))));
}

// A class counts as top level when it has no package or one with an empty name. This keeps a
// script's own class called "int" inside some package from being taken for the built-in type.
bool avm2_is_top_level(ASClass* asClass, const char* name)
{
    const bool topLevel = asClass->getPackage() == nullptr || asClass->getPackage()->getName().length() == 0;
    return topLevel && strcmp(asClass->getName().c_str(), name) == 0;
}

// The type test of istype, astype and their late forms: the instance test,
// except that int and uint hold only the whole numbers of their ranges.
bool avm2_is_type(const ASValue& value, ASClass* asClass)
{
    if (asClass == nullptr) {
        return false;
    }
    const bool isInt = avm2_is_top_level(asClass, "int");
    if (isInt || avm2_is_top_level(asClass, "uint")) {
        // Judged by tag, without conversion: a boolean or a string of digits is neither int nor
        // uint.
        if (value.tag() != ASValue::kNumber) {
            return false;
        }
        const double number = value.toNumber();
        // NaN fails the equality, as it differs from itself, and the infinities pass it but fail
        // the range. So 3000000000 is a uint and no int, -1 is an int and no uint, and 2.5 is
        // neither.
        return std::trunc(number) == number &&
               (isInt ? number >= -2147483648.0 && number <= 2147483647.0 : number >= 0 && number <= 4294967295.0);
    }
    return as_3_function::isInstanceOf(value, asClass);
}

// typeof: classes are objects, null is an object.
const char* avm2_type_of(const ASValue& value)
{
    ASObject* object = value.toObject();
    // Asked before typeOf(), so a class value answers "object" whatever typeOf() would say of it.
    if (object != nullptr && as_class_cast(object) != nullptr) {
        return "object";
    }
    const char* type = value.isNull() ? "object" : value.typeOf();
    // Guards the callers, which build a string from the answer, against a type that has no name.
    return type != nullptr ? type : "undefined";
}

// Iteration keeps a position in the index register, as compilers expect of
// it (some pass it through convert_i between steps): 0 before the first
// member, then one past the member table entry of the member visited. An
// index that is a name resumes after the member of that name.

// The entry of the enumerable member an index stands on, or -1.
int32_t avm2_iteration_entry(ASObject* object, const ASValue& index)
{
    const MemberTable& table = object->members();
    if (index.isString()) {
        return avm2_find_own_member(object, index.getStringRef().c_str());
    }
    const double position = index.toNumber();
    // Written as a negated test so that NaN is refused along with 0 and negative positions. The
    // upper bound also keeps the cast below within int range.
    if (!(position >= 1) || position > double(table.capacity())) {
        return -1;
    }
    const int32_t entry = int32_t(position) - 1;
    MemberTable::Iterator it(&table, entry);
    // The iterator's own index is compared with the entry asked for, so a position whose member
    // has gone gives -1 and not some neighbour. The flags are read only once the two agree.
    return it.index() == entry && (it->value.flags() & ASValue::kDontEnumerate) == 0 ? entry : -1;
}

// The entry of the next enumerable member after the one an index stands on,
// or -1 once the walk has passed the last. Every step moves forward, so a
// walk ends even when members come and go under it.
int32_t avm2_next_entry(ASObject* object, const ASValue& index)
{
    const MemberTable& table = object->members();
    int32_t start = 0;
    if (index.isString()) {
        const int32_t last = avm2_find_own_member(object, index.getStringRef().c_str());
        // If the named member has been removed, its place is unknown and the walk ends; starting
        // again from 0 could visit members twice or loop without end.
        start = last >= 0 ? last + 1 : table.capacity();
    } else {
        const double position = index.toNumber();
        // A position is already one past the entry visited, so it serves as the next start
        // unchanged: 3 means entry 2 was visited and the search resumes at entry 3. NaN and
        // anything below 1 start at 0, and the minimum keeps a huge number from overflowing the
        // cast.
        start = position >= 1 ? int32_t(std::min(position, double(table.capacity()))) : 0;
    }
    // With members in entries 0 and 2, index 0 finds entry 0 and the caller stores 1. Index 1 then
    // finds entry 2 and the caller stores 3, and index 3 finds nothing, so -1 comes back and the
    // stored index is 0 again.
    for (MemberTable::Iterator it(&table, start); it != table.end(); ++it) {
        if ((it->value.flags() & ASValue::kDontEnumerate) == 0) {
            return it.index();
        }
    }
    return -1;
}

// The state of one running method; the loop below reads and writes its
// fields directly.
class Avm2Run {
public:
    // Keeps references to the caller's arrays, so they must outlive the object. The function must
    // not be null, since it is asked for its block and player at once; either of those may be null
    // and is tested later.
    Avm2Run(as_3_function* function, Array<ASValue>& registers, Array<ASValue>& stack,
            Array<StrongRef<ASObject>>& scopes, ASValue& result, ASEnvironment* env)
        : mFunction(function),
          mAbc(function->getAbc()),
          mPlayer(function->getPlayer()),
          mRegisters(registers),
          mStack(stack),
          mScopes(scopes),
          mResult(result),
          mEnv(env)
    {
        mFrame.code = function->code.data();
        mFrame.size = function->code.size();
        // The declared max_stack is not trusted: a method pushes at most one
        // value per byte of its code before it loops (push grows the stack
        // past that), so a hostile max_stack cannot make every call build
        // and clear a frame of 65535 values.
        const int32_t declared = function->maxStack < kMinStack ? kMinStack : function->maxStack;
        const int32_t bound = mFrame.size > kMinStack ? mFrame.size : kMinStack;
        // The smaller of the two bounds wins: a declared 65535 with 20 bytes of code makes room
        // for 20 values, while a declared 4 with 100 bytes makes room for 8.
        const int32_t room = declared < bound ? declared : bound;
        // The array only grows here, so a larger stack handed in by the caller is kept as it is.
        if (mStack.size() < room) {
            mStack.resize(room);
        }
        // Taken after the resize, which may have moved the array.
        mFrame.s = mStack.data();
        mFrame.stackSize = mStack.size();
        mFrame.registerCount = uint32_t(mRegisters.size());
    }

    void run();

private:
    // The loop's registers. run() keeps its own copy in a local, which the
    // compiler holds in machine registers: as fields of this object they
    // would be read again after every store to a value (a value's tag is a
    // byte, and a byte store may alias anything). The helpers below that
    // are not in line work on mFrame, which run() fills before calling them
    // and reads back after.
    struct Frame {
        // Borrowed from the function's code array, which must stay unchanged for as long as the
        // method runs.
        const uint8_t* code = nullptr;
        // Goes stale whenever mStack is resized; whoever resizes it must refresh this and
        // stackSize together.
        ASValue* s = nullptr;  // operand stack base
        int32_t size = 0;      // of the code
        // Offset of the next byte to read. It may equal size, which ends the loop as if the method
        // had run off its last instruction.
        int32_t pc = 0;
        // The top value is s[sp - 1], so code must prove the depth with need() before it indexes
        // downwards from here.
        int32_t sp = 0;  // operand stack depth
        // A copy of mStack.size(), kept so that push can test for a full stack without reading the
        // array.
        int32_t stackSize = 0;
        uint32_t registerCount = 0;  // never changes while the method runs
    };

    // Ends the call with a line naming the fault and where it happened.
    [[gnu::noinline, gnu::cold]] void fault(const char* what) const
    {
        // This only logs. The method stops because the helpers then give false and run() returns
        // on it. The offset is that of the opcode, as pc may already stand past some of the
        // operands.
        log_error("AVM2 %s: %s at offset %d\n", mAbc != nullptr ? mAbc->getString(mFunction->name).c_str() : "?", what,
                  mOpcodeAt);
    }
    [[gnu::always_inline]] bool u30(Frame& f, uint32_t& value)
    {
        // Most operands are one byte.
        if (f.pc < f.size && f.code[f.pc] < 0x80) {
            // A byte below 0x80 has no continuation bit and is the whole value: 0x05 is 5. The
            // bytes 0x80 0x01 take the longer way and make 128.
            value = f.code[f.pc++];
            return true;
        }
        // Read through a copy: the frame's address must not escape, or it
        // could not live in machine registers.
        int32_t at = f.pc;
        const bool read = read_u30(f.code, f.size, at, value);
        f.pc = at;
        if (!read) {
            fault("operand past the end of the code");
            return false;
        }
        return true;
    }
    [[gnu::always_inline]] bool u8(Frame& f, uint32_t& value)
    {
        if (f.pc >= f.size) {
            fault("operand past the end of the code");
            return false;
        }
        value = f.code[f.pc++];
        return true;
    }
    // Counts come from operands as large as 32 bits: compared unnarrowed.
    [[gnu::always_inline]] bool need(const Frame& f, int64_t count)
    {
        // The depth is widened to match the count. An argument count of 4294967295 plus one would
        // wrap to 0 in 32 bits and pass; in 64 bits it is 4294967296 and fails.
        if (int64_t(f.sp) < count) {
            fault("pop from an empty stack");
            return false;
        }
        return true;
    }
    // Kept in line in the loop, which pushes in most instructions.
    [[gnu::always_inline]] void push(Frame& f, const ASValue& value)
    {
        // Growing may move the stack before the value is stored, so the argument must not refer to
        // a value on that same stack. This is why dup makes a copy first.
        if (f.sp == f.stackSize) {
            f.s = grow(1);
            f.stackSize = mStack.size();
        }
        f.s[f.sp++] = value;
    }
    // Doubles the stack; gives its new base.
    [[gnu::noinline]] ASValue* grow(int32_t more)
    {
        // The added count makes room even when the array is empty; with a count of 1, 8 slots
        // become 17.
        mStack.resize(mStack.size() * 2 + more);
        return mStack.data();
    }
    // Needs a depth of at least 1, which callers have checked. Clearing the vacated slot lets go
    // of what it held and leaves it plain, which runPlain() demands of a slot before it pushes
    // there.
    [[gnu::always_inline]] void drop(Frame& f) { f.s[--f.sp].setUndefined(); }
    [[gnu::always_inline]] bool reg(const Frame& f, uint32_t index)
    {
        // The index is unsigned, so this one comparison covers the whole range. It must come
        // before any use of the raw register pointer.
        if (index >= f.registerCount) {
            fault("register outside the frame");
            return false;
        }
        return true;
    }
    [[gnu::always_inline]] bool jumpTo(Frame& f, int64_t target)
    {
        // A target equal to the size is allowed: the loop then finds no more code and the method
        // ends. Targets arrive in 64 bits so that position plus offset cannot overflow before this
        // test.
        if (target < 0 || target > f.size) {
            fault("branch outside the code");
            return false;
        }
        f.pc = int32_t(target);
        return true;
    }
    // A branch: the s24 operand, counted from the end of the instruction.
    [[gnu::always_inline]] bool branch(Frame& f, bool taken)
    {
        // The operand is stepped over even when the branch is not taken, so callers must come here
        // either way. For a branch opcode at 10 the operand fills 11 to 13 and counting starts at
        // 14: an offset of -8 leads to 6.
        if (f.pc + 3 > f.size) {
            fault("operand past the end of the code");
            return false;
        }
        const int32_t offset = read_s24(f.code + f.pc);
        f.pc += 3;
        return taken ? jumpTo(f, int64_t(f.pc) + offset) : true;
    }
    // The multiname operand: its name id and text; false outside the pool.
    [[gnu::always_inline]] bool multiname(Frame& f, uint32_t& index, int32_t& nameId, const String*& name)
    {
        if (!u30(f, index)) {
            return false;
        }
        // Entry 0 is refused along with those past the end. After this check other lookups may use
        // the index, cast to int32_t, without testing it again.
        if (index == 0 || index >= uint32_t(mAbc->getNameIds().size())) {
            fault("multiname outside the pool");
            return false;
        }
        nameId = mAbc->getNameIds()[int32_t(index)];
        // Points at the text the registry holds instead of copying it.
        name = &mAbc->getRegistry()->getName(nameId);
        return true;
    }
    // The index must have passed multiname() first. A late name has its key on the operand stack,
    // so this answer decides how many operands a property instruction takes.
    bool isLateName(uint32_t index) const
    {
        return mAbc->getMultinamePool()[int32_t(index)].kind() == abc_def::kMultinameL;
    }
    // Slots are numbered from 1. A scope object (activation, catch) grows
    // to a slot written beyond its end and reads undefined there; any other
    // object refuses a slot it does not have. A null object reads
    // undefined and ignores a write.
    bool readSlot(ASObject* object, uint32_t slot, ASValue& result)
    {
        // For a null object the result is left as the caller passed it, so callers hand in a fresh
        // value, which reads undefined.
        if (object == nullptr || (slot <= uint32_t(INT32_MAX) && object->getSlot(int32_t(slot), result))) {
            return true;
        }
        // Reached when the object has no such slot. Reading does not grow a scope object; only a
        // write does.
        if (object->is(ASObject::kScriptScopeId)) {
            result.setUndefined();
            return true;
        }
        fault("slot outside the object");
        return false;
    }
    bool writeSlot(ASObject* object, uint32_t slot, const ASValue& value)
    {
        if (object == nullptr) {
            return true;
        }
        // Growth stops below 0x10000, so one instruction cannot ask for an enormous scope. Writing
        // slot 40 of an activation with 32 slots grows it to 40, while a slot of 70000 leaves the
        // size alone and is settled by setSlot() below.
        if (slot > uint32_t(object->getSlotCount()) && object->is(ASObject::kScriptScopeId) && slot < 0x10000) {
            object->setSlotCount(int32_t(slot));
        }
        if (slot <= uint32_t(INT32_MAX) && object->setSlot(int32_t(slot), value)) {
            return true;
        }
        fault("slot outside the object");
        return false;
    }
    void reportMissingMethod(const ASValue& receiver, const String& name) const
    {
        ASObject* object = receiver.toObject();
        // The owner is the class of the object, or the object itself when it is a class without
        // one. With neither, the bare method name is reported, without a dot in front.
        ASClass* owner =
            object != nullptr ? (object->getClass() != nullptr ? object->getClass() : as_class_cast(object)) : nullptr;
        std::string text = owner != nullptr ? owner->getName().c_str() : "";
        text += text.empty() ? "" : ".";
        text += name.c_str();
        mAbc->getRegistry()->reportMissing("method", String(""), String(text.c_str()));
    }
    [[gnu::always_inline]] bool popCall(Frame& f, uint32_t argc, ASValue& receiver, ASEnvironment& callEnv)
    {
        if (!need(f, int64_t(argc) + 1)) {
            return false;
        }
        // The depth goes through a local for the same reason as in u30(): passing f.sp by
        // reference would let the frame's address escape.
        int32_t depth = f.sp;
        // Moves the arguments and the value beneath them off the operand stack. The callers then
        // take callEnv.stackSize() - 1 as the place of the first argument.
        as_3_function::popArguments(receiver, callEnv, f.s, depth, int32_t(argc));
        f.sp = depth;
        return true;
    }
    // Calls a helper that is not in line, on mFrame filled from and read
    // back into run()'s copy.
    template <typename Helper>
    [[gnu::always_inline]] bool outOfLine(Frame& f, Helper helper)
    {
        // All fields travel both ways, even when the helper fails, because it may have grown the
        // stack, moved pc or changed the depth. References into f.s taken before this call must
        // not be used after it.
        mFrame = f;
        const bool ok = helper();
        f = mFrame;
        return ok;
    }
    // callproplex (`lex`) calls with a null this.
    bool callProperty(bool keep, bool lex = false);
    bool constructProperty();
    bool construct();
    bool callSuper(bool keep, bool constructor);
    bool hasNext2();
    bool throwValue(const ASValue& exception, int32_t offset, bool clearStack);
    static void add(ASValue& a, const ASValue& b);
    void runPlain();

    // Borrowed, and used throughout the run for the code's exception table, super function and
    // scope lookups.
    as_3_function* mFunction;
    // May be null. run() returns before using it in that case, so the code beyond that test relies
    // on it.
    abc_def* mAbc;
    // May be null, in which case no instruction budget applies.
    Player* mPlayer;
    // run() keeps a raw pointer to these values, so the array must not be resized while the method
    // runs.
    Array<ASValue>& mRegisters;
    Array<ASValue>& mStack;
    Array<StrongRef<ASObject>>& mScopes;
    // Written by returnvoid and returnvalue alone. A method that faults, runs out of budget or
    // runs off its end leaves here what the caller had put in.
    ASValue& mResult;
    ASEnvironment* mEnv;
    // Offset of the opcode that run() is executing. Fault lines, exception dispatch and
    // lookupswitch count from it. runPlain() does not update it, and needs not to, as it reports
    // no faults.
    int32_t mOpcodeAt = 0;
    // The meeting point of run() and its helpers. While run() works on its local copy the contents
    // here are out of date.
    Frame mFrame;
};

// Pops the arguments and the receiver, looks the name up on the receiver and then does one of
// three things: treats the call as a type conversion when the name stands for a class, reports a
// method that is not there, or makes the call. With `keep` the result is pushed.
bool Avm2Run::callProperty(bool keep, bool lex)
{
    Frame& f = mFrame;
    uint32_t index = 0;
    uint32_t argc = 0;
    int32_t nameId = 0;
    const String* name = nullptr;
    if (!multiname(f, index, nameId, name) || !u30(f, argc)) {
        return false;
    }
    // Tested before the environment is built, because its size comes from argc: a hostile count
    // would otherwise ask for a huge one. Passing this also proves that argc fits an int32_t.
    if (!need(f, int64_t(argc) + 1)) {
        return false;
    }
    ASEnvironment callEnv(mPlayer, int32_t(argc) + 1);
    ASValue receiver;
    popCall(f, argc, receiver, callEnv);
    const int32_t first = callEnv.stackSize() - 1;
    ASValue property;
    as_3_function::getProperty(receiver, nameId, *name, property, false);
    ASValue result;
    // Only a class value can be the class the name stands for.
    ASClass* named = as_class_cast(property.toObject()) != nullptr
                         ? mAbc->getRegistry()->lookupClass(mAbc->getNamespaceName(int32_t(index)), *name, false)
                         : nullptr;
    // The name must lead to the very class found on the receiver. Then Foo(x) is a conversion and
    // creates nothing.
    if (named != nullptr && property.toObject() == named) {
        // A primitive class does the converting itself, so it is called like a function.
        if (named->isPrimitive()) {
            call_method(result, property, &callEnv, receiver, int32_t(argc), first, name->c_str());
        } else if (argc > 0 && as_3_function::isInstanceOf(callEnv.stack()[first], named)) {
            result = callEnv.stack()[first];
        } else {
            result.setObject(nullptr);
        }
    } else if (property.isUndefined()) {
        // A method this player lacks: told once, the call gives undefined.
        reportMissingMethod(receiver, *name);
    } else {
        // callproplex differs in this argument alone: the lookup still used the receiver, but the
        // function is given a null this.
        call_method(result, property, &callEnv, lex ? ASValue(static_cast<ASObject*>(nullptr)) : receiver,
                    int32_t(argc), first, name->c_str());
    }
    if (keep) {
        push(f, result);
        return true;
    }
    ASValue exception;
    // An exception left pending by the call is dispatched from this instruction's offset. If no
    // handler takes it, false goes back to run(), which ends the method.
    if (callEnv.takePendingException(exception)) {
        return throwValue(exception, mOpcodeAt, false);
    }
    return true;
}

// Pops the arguments and the object that the name is looked up on, finds the class, creates the
// instance and runs the constructor on it. Whatever goes wrong after the operands are read, one
// value is pushed, so the stack depth stays as the code that follows expects.
bool Avm2Run::constructProperty()
{
    Frame& f = mFrame;
    uint32_t index = 0;
    uint32_t argc = 0;
    int32_t nameId = 0;
    const String* name = nullptr;
    if (!multiname(f, index, nameId, name) || !u30(f, argc) || !need(f, int64_t(argc) + 1)) {
        return false;
    }
    ASEnvironment callEnv(mPlayer, int32_t(argc) + 1);
    ASValue receiver;
    popCall(f, argc, receiver, callEnv);
    const int32_t first = callEnv.stackSize() - 1;
    ASValue property;
    as_3_function::getProperty(receiver, nameId, *name, property, false);
    ClassRegistry& registry = *mAbc->getRegistry();
    // Three cases follow: the property is a class, it is a function but no class, or it is
    // neither. Only the last falls back to the registry, by namespace and name.
    ASClass* asClass = property.isFunction() ? as_class_cast(property.toObject()) : nullptr;
    if (asClass == nullptr && !property.isFunction()) {
        asClass = registry.lookupClass(mAbc->getNamespaceName(int32_t(index)), *name, true);
        property.setObject(asClass);
    }
    // Holds the instance through the constructor call, until the operand stack has its own value
    // for it.
    StrongRef<ASObject> instance;
    // The instance is made from the package and class name, so a class without a package gets none
    // here and the expression gives undefined.
    if (asClass != nullptr && asClass->getPackage() != nullptr) {
        instance = registry.createInstance(asClass->getPackage()->getName(), asClass->getName());
    }
    if (!instance) {
        // Only a name that led to nothing at all is reported; a class or function that was found
        // but gave no instance passes without a line.
        if (asClass == nullptr && !property.isFunction()) {
            registry.reportMissing("class", mAbc->getNamespaceName(int32_t(index)), *name);
        }
        push(f, ASValue());
        return true;
    }
    ASValue result;
    call_method(result, property, &callEnv, ASValue(instance.get()), int32_t(argc), first, "constructor");
    // A constructor that returns a value replaces the new instance with it. An undefined result,
    // the usual case, leaves the instance.
    push(f, result.isUndefined() ? ASValue(instance.get()) : result);
    return true;
}

// Like constructProperty(), but the class is itself an operand: it lies beneath the arguments,
// where a call has its receiver, so popCall() delivers it in that place.
bool Avm2Run::construct()
{
    Frame& f = mFrame;
    uint32_t argc = 0;
    if (!u30(f, argc) || !need(f, int64_t(argc) + 1)) {
        return false;
    }
    ASEnvironment callEnv(mPlayer, int32_t(argc) + 1);
    ASValue constructor;
    popCall(f, argc, constructor, callEnv);
    const int32_t first = callEnv.stackSize() - 1;
    ASClass* asClass = as_class_cast(constructor.toObject());
    StrongRef<ASObject> instance(asClass != nullptr ? asClass->createInstance(mPlayer) : nullptr);
    // A value that is no class, or a class that gives no instance, yields undefined without a
    // fault line, and the method goes on.
    if (!instance) {
        push(f, ASValue());
        return true;
    }
    // Comes before the constructor's body, which must find the instance already initialised.
    asClass->initInstance(instance.get());
    // A class may have no constructor of its own; the initialised instance is then the whole
    // result.
    if (ASFunction* body = asClass->getConstructor()) {
        // The body's return value is dropped, unlike in constructProperty(): the instance is
        // pushed in any case.
        ASValue ignored;
        call_method(ignored, ASValue(body), &callEnv, ASValue(instance.get()), int32_t(argc), first, "constructor");
    }
    push(f, ASValue(instance.get()));
    return true;
}

// Serves callsuper, callsupervoid and constructsuper. The function to call is taken from the
// running method and not looked up by name; the name operand is just passed along to the call.
bool Avm2Run::callSuper(bool keep, bool constructor)
{
    Frame& f = mFrame;
    uint32_t index = 0;
    uint32_t argc = 0;
    int32_t nameId = 0;
    const String* name = nullptr;
    // The constructor form has no name operand in the code, so reading one would swallow its
    // argument count. The name stays null there and must not be used, which the choice of text in
    // the call below respects.
    if (!constructor && !multiname(f, index, nameId, name)) {
        return false;
    }
    if (!u30(f, argc) || !need(f, int64_t(argc) + 1)) {
        return false;
    }
    ASEnvironment callEnv(mPlayer, int32_t(argc) + 1);
    ASValue receiver;
    popCall(f, argc, receiver, callEnv);
    ASValue result;
    // Without a super function the operands are popped all the same and the result is undefined,
    // so the stack stays balanced.
    if (ASFunction* base = mFunction->getSuperFunction()) {
        call_method(result, ASValue(base), &callEnv, receiver, int32_t(argc), callEnv.stackSize() - 1,
                    constructor ? "constructor" : name->c_str());
    }
    if (keep) {
        push(f, result);
    }
    return true;
}

// Looks for a handler that covers the throwing instruction's offset and moves the frame to it.
// False means that none was found or its target lies outside the code, and run() then ends the
// method.
bool Avm2Run::throwValue(const ASValue& exception, int32_t offset, bool clearStack)
{
    Frame& f = mFrame;
    const int32_t target = mFunction->dispatchException(exception, offset, mStack, f.sp, mScopes, clearStack, mEnv);
    // The dispatch was given the stack array itself and may have resized it, so base and size are
    // read again before anything else touches them.
    f.s = mStack.data();
    f.stackSize = mStack.size();
    // A negative target stands for no handler and must not reach jumpTo(), which would log it as a
    // bad branch.
    return target >= 0 && jumpTo(f, target);
}

// Takes its object and its index from registers named by two operands, and uses the operand stack
// only to push whether there is another member.
bool Avm2Run::hasNext2()
{
    Frame& f = mFrame;
    uint32_t objectRegister = 0;
    uint32_t indexRegister = 0;
    if (!u30(f, objectRegister) || !u30(f, indexRegister) || !reg(f, objectRegister) || !reg(f, indexRegister)) {
        return false;
    }
    ASObject* object = mRegisters.data()[objectRegister].toObject();
    // Nothing to walk: false is pushed and the index register keeps its value.
    if (object == nullptr || object->members().capacity() == 0) {
        push(f, ASValue(false));
        return true;
    }
    ASValue& index = mRegisters.data()[indexRegister];
    const int32_t next = avm2_next_entry(object, index);
    // Turns an entry into the position that the next step starts from: entry 4 is stored as 5, and
    // the -1 at the end as 0.
    index.setNumber(next + 1);
    push(f, ASValue(next >= 0));
    return true;
}

// Leaves the result in `a`. One string operand makes it a joining of texts, so "1" + 2 gives "12"
// where 1 + 2 gives 3. Every other pair is added as numbers.
void Avm2Run::add(ASValue& a, const ASValue& b)
{
    if (a.isString() || b.isString()) {
        String left;
        String right;
        // The left text is copied before `a` is overwritten, since the reference from toString()
        // may lead into `a` itself.
        std::string text = a.toString(left).c_str();
        text += b.toString(right).c_str();
        a.setString(text.c_str());
    } else {
        a.setNumber(a.toNumber() + b.toNumber());
    }
}

// The instructions runPlain() may take: moves and arithmetic of plain
// values, branches and no-ops.
constexpr std::array<bool, 256> kPlainOps = [] {
    std::array<bool, 256> plain{};
    // Decides whether run() tries runPlain() at all, so it should be kept in step with the cases
    // there. An opcode listed here without a case merely costs a wasted call; one with a case that
    // is missing here is taken only in the middle of a stretch that another opcode began.
    for (const uint8_t op : {0x02, 0x09, 0x82, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x15, 0x16, 0x17, 0x18, 0x21,
                             0x24, 0x26, 0x27, 0x29, 0x2A, 0x2D, 0x62, 0x63, 0x75, 0x84, 0x91, 0x92, 0x93, 0x94, 0xA0,
                             0xA1, 0xA2, 0xC0, 0xC1, 0xC2, 0xC3, 0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7}) {
        plain[op] = true;
    }
    return plain;
}();

// Runs instructions on plain values (undefined, booleans, numbers) for as
// long as it can: the common inner loops of scripts. It calls nothing, so
// that its frame lives in machine registers (run() calls out in many of its
// cases, and a register allocator spills the frame around such a large
// loop). It stops, with nothing done, at the first instruction it cannot
// take as a plain one -- another instruction, a value that holds a
// reference, an operand, register, stack or branch fault, a full stack, the
// end of the budget -- which run() then executes by its general rules, with
// the same result.
void Avm2Run::runPlain()
{
    // The frame as plain locals, which stay in machine registers.
    const uint8_t* const code = mFrame.code;
    // Constant, as nothing in this function grows the stack; a push onto a full one is left to
    // run().
    ASValue* const s = mFrame.s;
    const int32_t size = mFrame.size;
    const int32_t stackSize = mFrame.stackSize;
    const uint32_t registerCount = mFrame.registerCount;
    int32_t pc = mFrame.pc;
    int32_t sp = mFrame.sp;
    ASValue* const r = mRegisters.data();
    const int32_t* const ints = mAbc->getIntPool().data();
    const uint32_t intCount = uint32_t(mAbc->getIntPool().size());
    Player* const player = mPlayer;
    // The budget is counted here and stored on the way out: nothing else
    // runs meanwhile.
    const int64_t budget = player != nullptr ? player->getInstructionBudget() : -1;
    // No budget (below zero) counts down from a count no loop reaches.
    int64_t left = budget < 0 ? INT64_MAX : budget;
    // A one-byte u30 operand, as run() reads most of them.
    const auto smallOperand = [&](uint32_t& value) {
        // An operand byte of 0x80 or more has more bytes to follow, which run() reads in the
        // general way.
        if (pc + 1 >= size || code[pc + 1] >= 0x80) {
            return false;
        }
        value = code[pc + 1];
        return true;
    };
    // The target of the s24 branch after the opcode, in the code or not.
    const auto branchTarget = [&](int32_t& target) {
        if (pc + 4 > size) {
            return false;
        }
        // The opcode and its operand take four bytes, so this counts from the same place as
        // branch() does. With pc at 10 and an offset of -8 the target is 14 - 8 = 6.
        const int64_t to = int64_t(pc) + 4 + read_s24(code + pc + 1);
        if (to < 0 || to > size) {
            return false;
        }
        target = int32_t(to);
        return true;
    };
    // ifnlt ... ifge on two numbers.
    const auto compareAndBranch = [&](auto test) {
        int32_t target = 0;
        // The target is worked out before anything is popped, so a bad one leaves the operands in
        // place. It stops this loop even if the comparison would fall through; run() then raises
        // the fault only when the branch is really taken.
        if (sp < 2 || s[sp - 2].tag() != ASValue::kNumber || s[sp - 1].tag() != ASValue::kNumber ||
            !branchTarget(target)) {
            return false;
        }
        const bool taken = test(s[sp - 2].plainNumber(), s[sp - 1].plainNumber());
        s[--sp].setPlainUndefined();
        s[--sp].setPlainUndefined();
        pc = taken ? target : pc + 4;
        return true;
    };
    // getlocal, setlocal of register `index`, the instruction `length` long.
    const auto getLocal = [&](uint32_t index, int32_t length) {
        // The slot above the top is about to be overwritten and must be plain as well as the
        // register; a value that holds a reference has to be replaced by the general push.
        if (index >= registerCount || !r[index].isPlain() || sp == stackSize || !s[sp].isPlain()) {
            return false;
        }
        s[sp++].copyPlain(r[index]);
        pc += length;
        return true;
    };
    const auto setLocal = [&](uint32_t index, int32_t length) {
        // The register's old value is overwritten, so it too must be plain. Storing a number over
        // an object is left to run().
        if (index >= registerCount || !r[index].isPlain() || sp < 1 || !s[sp - 1].isPlain()) {
            return false;
        }
        r[index].copyPlain(s[sp - 1]);
        s[--sp].setPlainUndefined();
        pc += length;
        return true;
    };
    // A budget of 0 skips the loop altogether, and run() then asks the player about the next
    // instruction.
    while (pc < size && left != 0) {
        const uint8_t op = code[pc];
        uint32_t a = 0;
        switch (op) {
        case 0x02:
        case 0x09:
        case 0x82:
            pc += 1;
            break;
        // Each on its own, the comparison in line.
        case 0x0C:
            // Not the same as x >= y: with NaN on either side x < y is false, so the negated forms
            // branch, while the direct forms further down fall through.
            if (!compareAndBranch([](double x, double y) { return !(x < y); })) {
                goto out;
            }
            break;
        case 0x0D:
            if (!compareAndBranch([](double x, double y) { return !(x <= y); })) {
                goto out;
            }
            break;
        case 0x0E:
            if (!compareAndBranch([](double x, double y) { return !(x > y); })) {
                goto out;
            }
            break;
        case 0x0F:
            if (!compareAndBranch([](double x, double y) { return !(x >= y); })) {
                goto out;
            }
            break;
        case 0x15:
            if (!compareAndBranch([](double x, double y) { return x < y; })) {
                goto out;
            }
            break;
        case 0x16:
            if (!compareAndBranch([](double x, double y) { return x <= y; })) {
                goto out;
            }
            break;
        case 0x17:
            if (!compareAndBranch([](double x, double y) { return x > y; })) {
                goto out;
            }
            break;
        case 0x18:
            if (!compareAndBranch([](double x, double y) { return x >= y; })) {
                goto out;
            }
            break;
        case 0x10: {
            int32_t target = 0;
            if (!branchTarget(target)) {
                goto out;
            }
            // The target already counts from the end of the instruction, so no length is added.
            pc = target;
            break;
        }
        case 0x11:
        case 0x12: {
            int32_t target = 0;
            // Only a real boolean is taken here; a number or undefined as the condition needs the
            // conversion that run() makes.
            if (sp < 1 || s[sp - 1].tag() != ASValue::kBoolean || !branchTarget(target)) {
                goto out;
            }
            // iftrue (0x11) jumps when the value is true and iffalse (0x12) when it is false, so
            // one comparison serves both.
            const bool taken = s[sp - 1].plainBool() == (op == 0x11);
            s[--sp].setPlainUndefined();
            pc = taken ? target : pc + 4;
            break;
        }
        case 0x21:
        case 0x26:
        case 0x27:
            if (sp == stackSize || !s[sp].isPlain()) {
                goto out;
            }
            // 0x21 pushes undefined, 0x26 true and 0x27 false.
            s[sp++].copyPlain(op == 0x21 ? ASValue() : ASValue(op == 0x26));
            pc += 1;
            break;
        case 0x24:  // pushbyte
            if (pc + 1 >= size || sp == stackSize || !s[sp].isPlain()) {
                goto out;
            }
            // The byte is signed: 0xFF pushes -1 and 0x7F pushes 127.
            s[sp++].copyPlain(ASValue(int32_t(int8_t(code[pc + 1]))));
            pc += 2;
            break;
        case 0x2D:  // pushint
            // All tests come before the push, so a pool index outside the range leaves the frame
            // untouched and run() names the fault.
            if (!smallOperand(a) || a >= intCount || sp == stackSize || !s[sp].isPlain()) {
                goto out;
            }
            s[sp++].copyPlain(ASValue(double(ints[a])));
            pc += 2;
            break;
        case 0x29:  // pop
            if (sp < 1 || !s[sp - 1].isPlain()) {
                goto out;
            }
            s[--sp].setPlainUndefined();
            pc += 1;
            break;
        case 0x2A:  // dup
            if (sp < 1 || sp == stackSize || !s[sp - 1].isPlain() || !s[sp].isPlain()) {
                goto out;
            }
            s[sp].copyPlain(s[sp - 1]);
            ++sp;
            pc += 1;
            break;
        case 0x62:  // getlocal
            if (!smallOperand(a) || !getLocal(a, 2)) {
                goto out;
            }
            break;
        case 0xD0:
        case 0xD1:
        case 0xD2:
        case 0xD3:
            // The register number is part of the opcode, 0xD0 to 0xD3 for registers 0 to 3, so the
            // instruction is a single byte.
            if (!getLocal(op - 0xD0, 1)) {
                goto out;
            }
            break;
        case 0x63:  // setlocal
            if (!smallOperand(a) || !setLocal(a, 2)) {
                goto out;
            }
            break;
        case 0xD4:
        case 0xD5:
        case 0xD6:
        case 0xD7:
            if (!setLocal(op - 0xD4, 1)) {
                goto out;
            }
            break;
        case 0x75:
        case 0x84:
        case 0x91:
        case 0x93:
        case 0xC0:
        case 0xC1: {  // convert_d, coerce_d, increment, decrement, their int forms
            // The tag must be a number even for the conversions: a boolean or undefined has to be
            // converted, which run() does.
            if (sp < 1 || s[sp - 1].tag() != ASValue::kNumber) {
                goto out;
            }
            ASValue& v = s[sp - 1];
            const double x = v.plainNumber();
            if (op >= 0xC0) {
                // Only what avm2_wrap_int takes by its first test.
                if (!(x >= -2147483648.0 && x < 2147483648.0)) {
                    goto out;
                }
                // The cast truncates, so -3.7 becomes -3 and its increment is -2. The step is
                // taken in 64 bits and wrapped: 2147483647 goes to -2147483648.
                v.setPlainNumber(avm2_int_result(int64_t(int32_t(x)) + (op == 0xC0 ? 1 : -1)));
            } else {
                // For convert_d and coerce_d the value is a number already and is stored back
                // unchanged.
                v.setPlainNumber(op == 0x91 ? x + 1 : op == 0x93 ? x - 1 : x);
            }
            pc += 1;
            break;
        }
        case 0x92:
        case 0x94:
        case 0xC2:
        case 0xC3: {  // inclocal, declocal, inclocal_i, declocal_i
            // The register is changed in place and the operand stack is not touched, so neither
            // depth nor room needs a test.
            if (!smallOperand(a) || a >= registerCount || r[a].tag() != ASValue::kNumber) {
                goto out;
            }
            const double x = r[a].plainNumber();
            const int32_t step = op == 0x92 || op == 0xC2 ? 1 : -1;
            // The int forms are 0xC2 and 0xC3, above both double forms, so one comparison tells
            // the pairs apart.
            if (op >= 0xC2) {
                if (!(x >= -2147483648.0 && x < 2147483648.0)) {
                    goto out;
                }
                r[a].setPlainNumber(avm2_int_result(int64_t(int32_t(x)) + step));
            } else {
                r[a].setPlainNumber(x + step);
            }
            pc += 2;
            break;
        }
        case 0xA0:
        case 0xA1:
        case 0xA2: {  // add, subtract, multiply of two numbers
            if (sp < 2 || s[sp - 2].tag() != ASValue::kNumber || s[sp - 1].tag() != ASValue::kNumber) {
                goto out;
            }
            const double x = s[sp - 2].plainNumber();
            const double y = s[sp - 1].plainNumber();
            // Done on doubles, without wrapping. Addition qualifies only because both tags are
            // numbers; with a string it would have to join texts.
            s[sp - 2].setPlainNumber(op == 0xA0 ? x + y : op == 0xA1 ? x - y : x * y);
            s[--sp].setPlainUndefined();
            pc += 1;
            break;
        }
        default:
            goto out;
        }
        // Reached only by an instruction that was completed. One that leaves by `out` is not
        // counted here, and run() charges it through takeInstruction() instead, so nothing is paid
        // for twice.
        --left;
    }
out:
    if (budget > 0 && left != budget) {
        // Only a budget above zero is counted down; it was not yet reported.
        player->setInstructionBudget(left);
    }
    // Only these two can have changed; run() relies on that and reads back no other field.
    mFrame.pc = pc;
    mFrame.sp = sp;
}

// The main loop. It stops at a return, at a fault, at an unknown opcode, when the budget is
// refused, when an exception finds no handler, or when pc reaches the end of the code.
void Avm2Run::run()
{
    ClassRegistry* registry = mAbc != nullptr ? mAbc->getRegistry() : nullptr;
    // Covers a missing block and a missing registry at once. Everything after this uses both
    // without testing them.
    if (registry == nullptr) {
        return;
    }
    // From here on this copy is the true frame; mFrame is brought up to date only around
    // runPlain() and the helpers.
    Frame f = mFrame;
    // Register numbers are checked before every use.
    ASValue* r = mRegisters.data();
    uint32_t a = 0;
    uint32_t b = 0;
    int32_t nameId = 0;
    const String* name = nullptr;
    // The player stays put while the method runs: held here, it is not read
    // again after every store to a value.
    Player* const player = mPlayer;
    while (f.pc < f.size) {
        // Tried again on each turn. If runPlain() gives up at once, the code below still carries
        // out that one instruction, so the loop moves on either way.
        if (kPlainOps[f.code[f.pc]]) {
            // Field by field: it changes only these, and a wide copy read
            // back over its narrow stores would stall.
            mFrame.s = f.s;
            mFrame.stackSize = f.stackSize;
            mFrame.pc = f.pc;
            mFrame.sp = f.sp;
            runPlain();
            f.pc = mFrame.pc;
            f.sp = mFrame.sp;
            // The stretch may have ended at the end of the code, where there is no opcode left to
            // fetch.
            if (f.pc >= f.size) {
                break;
            }
        }
        // A refusal ends the method quietly, without a fault line and without setting the result.
        if (player != nullptr && !player->takeInstruction()) {
            return;
        }
        // Set before pc moves on, so that faults and exceptions are tied to the opcode and not to
        // its operands.
        mOpcodeAt = f.pc;
        const uint8_t op = f.code[f.pc++];
        switch (op) {
        case 0x02:  // nop
        case 0x09:  // label
        case 0x82:  // coerce_a
            break;
        case 0x03: {  // throw
            if (!need(f, 1)) {
                return;
            }
            // Copied, because drop() clears the slot that it comes from.
            ASValue exception = f.s[f.sp - 1];
            drop(f);
            // On success pc stands at the handler and the loop simply goes on from there.
            if (!outOfLine(f, [&] { return throwValue(exception, mOpcodeAt, true); })) {
                return;
            }
            break;
        }
        case 0x04: {  // getsuper
            if (!multiname(f, a, nameId, name) || !need(f, 1)) {
                return;
            }
            ASValue receiver = f.s[f.sp - 1];
            ASValue result;
            // The base's version of the running method, if there is one, is called as a getter
            // without arguments. The result takes the receiver's place on the stack.
            if (ASFunction* base = mFunction->getSuperFunction()) {
                ASEnvironment callEnv(mPlayer, 1);
                call_method(result, ASValue(base), &callEnv, receiver, 0, callEnv.stackSize() - 1, name->c_str());
            } else if (ASObject* object = receiver.toObject(); object != nullptr) {
                // A property the player implements natively (a display
                // object's x, say) is the base's own.
                const int32_t standard = get_standard_member_index(*name);
                if (standard < 0 || !object->getStandardMember(standard, result)) {
                    result.setUndefined();
                }
            }
            f.s[f.sp - 1] = result;
            break;
        }
        case 0x05: {  // setsuper
            if (!multiname(f, a, nameId, name) || !need(f, 2)) {
                return;
            }
            if (ASFunction* base = mFunction->getSuperFunction()) {
                ASEnvironment callEnv(mPlayer, 1);
                // The value is the only argument. Both operands stay on the stack until the call
                // is over, so they are held while it runs, and what the call returns is ignored.
                callEnv.push(f.s[f.sp - 1]);
                ASValue ignored;
                call_method(ignored, ASValue(base), &callEnv, f.s[f.sp - 2], 1, callEnv.stackSize() - 1, name->c_str());
            } else if (ASObject* object = f.s[f.sp - 2].toObject(); object != nullptr) {
                const int32_t standard = get_standard_member_index(*name);
                // A name that is no standard member is passed over without a fault; the two
                // operands are popped in any case.
                if (standard >= 0) {
                    object->setStandardMember(standard, f.s[f.sp - 1]);
                }
            }
            drop(f);
            drop(f);
            break;
        }
        case 0x08:  // kill
            if (!u30(f, a) || !reg(f, a)) {
                return;
            }
            r[a].setUndefined();
            break;
        case 0x0C:
        case 0x0D:
        case 0x0E:
        case 0x0F:
        case 0x15:
        case 0x16:
        case 0x17:
        case 0x18: {
            if (!need(f, 2)) {
                return;
            }
            const double x = f.s[f.sp - 2].toNumber();
            const double y = f.s[f.sp - 1].toNumber();
            // Both numbers have been read, and the operands go before the branch is decided, so
            // the two paths leave the same depth.
            drop(f);
            drop(f);
            bool taken = false;
            switch (op) {
            case 0x0C:
                // The negated forms stay negations for the sake of NaN: neither x < y nor x >= y
                // holds for it, yet this one must branch.
                taken = !(x < y);
                break;
            case 0x0D:
                taken = !(x <= y);
                break;
            case 0x0E:
                taken = !(x > y);
                break;
            case 0x0F:
                taken = !(x >= y);
                break;
            case 0x15:
                taken = x < y;
                break;
            case 0x16:
                taken = x <= y;
                break;
            case 0x17:
                taken = x > y;
                break;
            default:
                taken = x >= y;
                break;
            }
            // Called even when the comparison failed, because it also steps over the offset.
            if (!branch(f, taken)) {
                return;
            }
            break;
        }
        case 0x10:  // jump
            if (!branch(f, true)) {
                return;
            }
            break;
        case 0x11:
        case 0x12: {  // iftrue, iffalse
            if (!need(f, 1)) {
                return;
            }
            const bool value = f.s[f.sp - 1].toBool();
            drop(f);
            if (!branch(f, value == (op == 0x11))) {
                return;
            }
            break;
        }
        case 0x13:
        case 0x14:
        case 0x19:
        case 0x1A: {  // ifeq, ifne, ifstricteq, ifstrictne: all loose
            if (!need(f, 2)) {
                return;
            }
            const bool equal = f.s[f.sp - 2].equals(f.s[f.sp - 1]);
            drop(f);
            drop(f);
            // ifeq and ifstricteq jump when the values are equal, the other two when they are not.
            if (!branch(f, equal == (op == 0x13 || op == 0x19))) {
                return;
            }
            break;
        }
        case 0x1B: {  // lookupswitch
            // The offsets of this instruction count from its opcode, unlike those of the branches,
            // which count from the end of the instruction.
            const int32_t base = mOpcodeAt;
            if (f.pc + 3 > f.size) {
                fault("operand past the end of the code");
                return;
            }
            const int32_t fallback = read_s24(f.code + f.pc);
            f.pc += 3;
            uint32_t cases = 0;
            // The stored count is one less than the number of offsets: a count of 2 is followed by
            // 3 of them, 9 bytes in all. The sum is made in 64 bits so that a huge count cannot
            // wrap round and pass.
            if (!u30(f, cases) || int64_t(f.pc) + (int64_t(cases) + 1) * 3 > f.size) {
                fault("operand past the end of the code");
                return;
            }
            if (!need(f, 1)) {
                return;
            }
            const int32_t index = f.s[f.sp - 1].toInt();
            drop(f);
            // The count itself is still a valid index, hence the <=. A negative index or one
            // beyond the table takes the default offset. pc need not pass over the table, as the
            // jump sets it anew.
            const int32_t offset =
                index >= 0 && uint32_t(index) <= cases ? read_s24(f.code + f.pc + index * 3) : fallback;
            if (!jumpTo(f, int64_t(base) + offset)) {
                return;
            }
            break;
        }
        case 0x1D:  // popscope
            if (mScopes.empty()) {
                fault("pop from an empty scope stack");
                return;
            }
            mScopes.resize(mScopes.size() - 1);
            break;
        case 0x1E:
        case 0x23: {  // nextname, nextvalue
            if (!need(f, 2)) {
                return;
            }
            ASObject* object = f.s[f.sp - 2].toObject();
            ASValue result;
            if (object != nullptr) {
                // The capacity is tested first, so an object that has no member table is not
                // walked.
                const int32_t entry =
                    object->members().capacity() > 0 ? avm2_iteration_entry(object, f.s[f.sp - 1]) : -1;
                if (op == 0x1E) {
                    result.setString(entry >= 0 ? *object->members().entryAt(entry).key : String(""));
                } else if (entry >= 0) {
                    result = object->members().entryAt(entry).value;
                }
            }
            // The result is its own copy by now, so dropping the index and overwriting the
            // object's slot cannot disturb it.
            drop(f);
            f.s[f.sp - 1] = result;
            break;
        }
        case 0x20:
            push(f, ASValue(static_cast<ASObject*>(nullptr)));
            break;
        case 0x21:
            push(f, ASValue());
            break;
        case 0x24:  // pushbyte
            if (!u8(f, a)) {
                return;
            }
            // Sign-extended from 8 bits: 0x80 pushes -128.
            push(f, ASValue(int32_t(int8_t(a))));
            break;
        case 0x25:  // pushshort: the u30 as read
            if (!u30(f, a)) {
                return;
            }
            push(f, ASValue(double(a)));
            break;
        case 0x26:
        case 0x27:
            push(f, ASValue(op == 0x26));
            break;
        case 0x28:
            push(f, ASValue(get_nan()));
            break;
        case 0x29:  // pop
            if (!need(f, 1)) {
                return;
            }
            drop(f);
            break;
        case 0x2A:  // dup
            if (!need(f, 1)) {
                return;
            }
            // The explicit copy matters: push() may move the stack while it makes room, and a
            // reference to the top value would then point at the old place.
            push(f, ASValue(f.s[f.sp - 1]));
            break;
        case 0x2B:  // swap
            if (!need(f, 2)) {
                return;
            }
            f.s[f.sp - 1].swap(f.s[f.sp - 2]);
            break;
        case 0x2C:  // pushstring
            if (!u30(f, a)) {
                return;
            }
            // Pool indexes come from the bytecode, so each is compared unsigned with the pool's
            // size before it is narrowed for the lookup.
            if (a >= uint32_t(mAbc->getStringPool().size())) {
                fault("string outside the pool");
                return;
            }
            {
                ASValue text;
                text.setString(mAbc->getString(int32_t(a)));
                push(f, text);
            }
            break;
        case 0x2D:  // pushint
            if (!u30(f, a)) {
                return;
            }
            if (a >= uint32_t(mAbc->getIntPool().size())) {
                fault("integer outside the pool");
                return;
            }
            push(f, ASValue(double(mAbc->getIntPool()[int32_t(a)])));
            break;
        case 0x2F:  // pushdouble
            if (!u30(f, a)) {
                return;
            }
            if (a >= uint32_t(mAbc->getDoublePool().size())) {
                fault("double outside the pool");
                return;
            }
            push(f, ASValue(mAbc->getDoublePool()[int32_t(a)]));
            break;
        case 0x1C:  // pushwith: a scope like any other here
        case 0x30:  // pushscope
            if (!need(f, 1)) {
                return;
            }
            // A value that is no object enters as a null scope. The entry is still made, so a
            // later popscope has something to remove.
            mScopes.push_back(StrongRef<ASObject>(f.s[f.sp - 1].toObject()));
            drop(f);
            break;
        case 0x1F: {  // hasnext: the next position, 0 at the end
            if (!need(f, 2)) {
                return;
            }
            ASObject* object = f.s[f.sp - 2].toObject();
            const int32_t next =
                object != nullptr && object->members().capacity() > 0 ? avm2_next_entry(object, f.s[f.sp - 1]) : -1;
            drop(f);
            // Takes the object's slot after the index has been dropped: entry 4 gives 5, and the
            // -1 at the end gives 0.
            f.s[f.sp - 1].setNumber(next + 1);
            break;
        }
        case 0x32:  // hasnext2
            if (!outOfLine(f, [&] { return hasNext2(); })) {
                return;
            }
            break;
        case 0x40: {  // newfunction
            if (!u30(f, a)) {
                return;
            }
            as_3_function* method = a < uint32_t(mAbc->getMethodCount()) ? mAbc->getMethod(int32_t(a)) : nullptr;
            if (method == nullptr) {
                fault("method outside the block");
                return;
            }
            // The object in register 0, where AVM2 keeps this, goes into the closure. The
            // StrongRef holds the new object until the stack does.
            StrongRef<ASObject> closure(avm2_make<MethodClosure>(mPlayer, method, mRegisters[0].toObject()));
            push(f, ASValue(closure.get()));
            break;
        }
        // construct: the class lies on the stack beneath the arguments.
        case 0x42:
            if (!outOfLine(f, [&] { return construct(); })) {
                return;
            }
            break;
        // callsuper pushes the result; 0x4E, callsupervoid, drops it.
        case 0x45:
        case 0x4E:
            if (!outOfLine(f, [&] { return callSuper(op == 0x45, false); })) {
                return;
            }
            break;
        // callproperty keeps its result on the stack; 0x4F, callpropvoid, has none to keep.
        case 0x46:
        case 0x4F:
            if (!outOfLine(f, [&] { return callProperty(op == 0x46); })) {
                return;
            }
            break;
        // returnvoid
        case 0x47:
            mResult.setUndefined();
            return;
        // returnvalue
        case 0x48:
            if (!need(f, 1)) {
                return;
            }
            mResult = f.s[f.sp - 1];
            drop(f);
            return;
        // constructsuper: no name operand and no result.
        case 0x49:
            if (!outOfLine(f, [&] { return callSuper(false, true); })) {
                return;
            }
            break;
        // constructprop: the class is found by name on the object beneath the arguments.
        case 0x4A:
            if (!outOfLine(f, [&] { return constructProperty(); })) {
                return;
            }
            break;
        case 0x55: {  // newobject
            if (!u30(f, a)) {
                return;
            }
            // Each member takes two operands, a name and a value. The depth is halved instead of
            // the count being doubled, which could overflow: at a depth of 5 at most 2 pairs are
            // allowed.
            if (a > uint32_t(f.sp) / 2) {
                fault("pop from an empty stack");
                return;
            }
            StrongRef<ASObject> object(avm2_make<ASObject>(mPlayer));
            // Pairs come off from the top, so the members are set in the reverse of the order in
            // which they were pushed.
            for (uint32_t i = 0; i < a; ++i) {
                // A reference into the stack, good only until the two drops below.
                const ASValue& key = f.s[f.sp - 2];
                object->setMember(key.isString() ? key.getStringRef() : String(""), f.s[f.sp - 1]);
                drop(f);
                drop(f);
            }
            push(f, ASValue(object.get()));
            break;
        }
        case 0x56: {  // newarray
            if (!u30(f, a) || !need(f, int64_t(a))) {
                return;
            }
            StrongRef<ASObject> array = createArray(mPlayer);
            // Read from the lowest element upwards, so the array keeps the order in which the
            // values were pushed. They are popped afterwards, once the array has them.
            for (int32_t i = f.sp - int32_t(a); i < f.sp; ++i) {
                append_element(array.get(), f.s[i]);
            }
            for (uint32_t i = 0; i < a; ++i) {
                drop(f);
            }
            push(f, ASValue(array.get()));
            break;
        }
        case 0x57: {  // newactivation
            StrongRef<ASObject> scope(avm2_make<ScriptScope>(mPlayer));
            TraitsInfo* traits = mAbc->getActivationTraits(mFunction->activationTraits);
            // nextSlot is one past the highest slot declared. With nextSlot 41 the scope gets 40
            // slots, with 5 it gets the usual 32.
            const int32_t declared = traits != nullptr ? traits->nextSlot - 1 : 0;
            // Sized before the traits are installed, so that the slots their variables go to are
            // already there.
            scope->setSlotCount(declared > kActivationSlots ? declared : kActivationSlots);
            if (traits != nullptr) {
                // The body's variables: slots by their ids, with their
                // defaults, and found by name through the trait list.
                scope->setTraits(traits);
                mAbc->installTraits(scope.get(), *traits);
            }
            push(f, ASValue(scope.get()));
            break;
        }
        case 0x58: {  // newclass
            if (!u30(f, a) || !need(f, 1)) {
                return;
            }
            if (a >= uint32_t(mAbc->getClassCount())) {
                fault("class outside the block");
                return;
            }
            const int32_t classMultiname = mAbc->getInstanceInfo(int32_t(a)).name;
            // The class is looked up by name in the registry and not built here. It replaces the
            // operand on top, so the depth does not change; a failed lookup leaves null there.
            ASClass* made = registry->lookupClass(mAbc->getNamespaceName(classMultiname),
                                                  registry->getName(mAbc->getNameIds()[classMultiname]), true);
            f.s[f.sp - 1].setObject(made);
            break;
        }
        case 0x5A: {  // newcatch: a fresh scope whose slot 1 the handler fills
            if (!u30(f, a)) {
                return;
            }
            StrongRef<ASObject> scope(avm2_make<ScriptScope>(mPlayer));
            // An operand beyond the exception table selects no traits, and the scope is then made
            // bare.
            const int32_t listIndex =
                a < uint32_t(mFunction->exceptions.size()) ? mFunction->exceptions[int32_t(a)].catchTraits : -1;
            TraitsInfo* traits = mAbc->getActivationTraits(listIndex);
            // At least one slot is made, as the handler needs slot 1 for the exception. With
            // nextSlot 4 there are three, with nextSlot 2 just the one.
            scope->setSlotCount(traits != nullptr && traits->nextSlot > 2 ? traits->nextSlot - 1 : 1);
            if (traits != nullptr) {
                scope->setTraits(traits);
                mAbc->installTraits(scope.get(), *traits);
            }
            push(f, ASValue(scope.get()));
            break;
        }
        case 0x5D:
        case 0x5E:
        case 0x60: {  // findpropstrict, findproperty, getlex
            if (!multiname(f, a, nameId, name)) {
                return;
            }
            // Looks through the scopes for the object that has the name. The result may be null,
            // and it is pushed as a null object by the two find instructions.
            ASObject* found = mFunction->findProperty(mScopes, int32_t(a), *name);
            if (found == nullptr && op != 0x5E) {
                // Strict lookups of a name nothing defines: most often a
                // built-in class this player does not have.
                registry->reportMissing("class or name", mAbc->getNamespaceName(int32_t(a)), *name);
            }
            if (op == 0x60) {
                ASValue value;
                // getlex is a strict find and a getproperty in one step, so the value is pushed
                // and not the object that holds it.
                as_3_function::getProperty(ASValue(found), nameId, *name, value, true);
                push(f, value);
            } else {
                push(f, ASValue(found));
            }
            break;
        }
        case 0x61:
        case 0x68: {  // setproperty, initproperty
            if (!multiname(f, a, nameId, name)) {
                return;
            }
            const bool late = isLateName(a);
            // A plain name leaves object and value on the stack; a late one has its key between
            // them.
            if (!need(f, late ? 3 : 2)) {
                return;
            }
            // This and the key below refer to stack slots, so the operands are popped only after
            // the store.
            const ASValue& value = f.s[f.sp - 1];
            ASObject* object = f.s[f.sp - (late ? 3 : 2)].toObject();
            if (object != nullptr && late) {
                const ASValue& key = f.s[f.sp - 2];
                // An object used as a key goes in as itself; any other key is turned into text and
                // stored under that name.
                if (key.toObject() != nullptr) {
                    object->setMemberByValue(key, value);
                } else {
                    String scratch;
                    const String& text = key.toString(scratch);
                    object->setMemberAt(object->getNameId(text), text, value);
                }
            } else if (object != nullptr) {
                object->setMemberAt(nameId, *name, value);
            }
            for (int i = late ? 3 : 2; i > 0; --i) {
                drop(f);
            }
            break;
        }
        case 0x62:  // getlocal
            if (!u30(f, a) || !reg(f, a)) {
                return;
            }
            push(f, r[a]);
            break;
        case 0x63:  // setlocal
            if (!u30(f, a) || !reg(f, a) || !need(f, 1)) {
                return;
            }
            r[a] = f.s[f.sp - 1];
            drop(f);
            break;
        case 0x64:  // getglobalscope
            // The global object is the bottom entry of the scope stack; with no scopes at all a
            // null object is pushed.
            push(f, ASValue(mScopes.empty() ? nullptr : mScopes[0].get()));
            break;
        case 0x65:  // getscopeobject: one byte, counted from the bottom
            if (!u8(f, a)) {
                return;
            }
            push(f, ASValue(a < uint32_t(mScopes.size()) ? mScopes[int32_t(a)].get() : nullptr));
            break;
        case 0x66:
        case 0x6A: {  // getproperty, deleteproperty
            if (!multiname(f, a, nameId, name)) {
                return;
            }
            const bool late = isLateName(a);
            if (!need(f, late ? 2 : 1)) {
                return;
            }
            // The object lies beneath the key when the name is late and on top otherwise. This
            // slot also receives the result.
            ASValue& target = f.s[f.sp - (late ? 2 : 1)];
            ASObject* object = target.toObject();
            ASValue result;
            if (late) {
                const ASValue& key = f.s[f.sp - 1];
                String scratch;
                // Text keys go by name. A deletion treats any key that is no object that way too,
                // while a read with a number or an object as its key goes to getMemberByValue()
                // unconverted.
                if (key.isString() || (op == 0x6A && key.toObject() == nullptr)) {
                    const String& text = key.toString(scratch);
                    if (op == 0x6A) {
                        result.setBool(object != nullptr && object->deleteMember(text));
                    } else {
                        // The target is passed as a value and not as an object, so a receiver that
                        // is no object is still looked up, with -1 in place of a name id.
                        as_3_function::getProperty(target, object != nullptr ? object->getNameId(text) : -1, text,
                                                   result, true);
                    }
                } else if (object != nullptr) {
                    if (op == 0x6A) {
                        result.setBool(object->deleteMemberByValue(key));
                    } else {
                        object->getMemberByValue(key, result);
                    }
                } else if (op == 0x6A) {
                    result.setBool(false);
                }
                // With the key gone, the top slot is the target's, and both forms can store their
                // result in the same place below.
                drop(f);
            } else if (op == 0x6A) {
                result.setBool(object != nullptr && object->deleteMember(*name));
            } else {
                as_3_function::getProperty(target, nameId, *name, result, true);
            }
            f.s[f.sp - 1] = result;
            break;
        }
        case 0x6C: {  // getslot
            if (!u30(f, a) || !need(f, 1)) {
                return;
            }
            ASValue result;
            // The result is fresh, as readSlot() leaves it alone for a null object and expects it
            // to be undefined already.
            if (!readSlot(f.s[f.sp - 1].toObject(), a, result)) {
                return;
            }
            f.s[f.sp - 1] = result;
            break;
        }
        case 0x6D: {  // setslot
            // The tests run in this order on purpose: the depth has to be proved before the two
            // operands are addressed.
            if (!u30(f, a) || !need(f, 2) || !writeSlot(f.s[f.sp - 2].toObject(), a, f.s[f.sp - 1])) {
                return;
            }
            drop(f);
            drop(f);
            break;
        }
        case 0x6E: {  // getglobalslot: a slot of the global scope object
            if (!u30(f, a)) {
                return;
            }
            ASValue result;
            // Without any scope the object is null, so the read gives undefined; the write in
            // setglobalslot is ignored in the same case.
            if (!readSlot(mScopes.empty() ? nullptr : mScopes[0].get(), a, result)) {
                return;
            }
            push(f, result);
            break;
        }
        case 0x6F: {  // setglobalslot
            if (!u30(f, a) || !need(f, 1) ||
                !writeSlot(mScopes.empty() ? nullptr : mScopes[0].get(), a, f.s[f.sp - 1])) {
                return;
            }
            drop(f);
            break;
        }
        case 0x73:
        case 0x74:
        case 0x75:
        case 0x76:
        case 0x85:
        case 0x90:
        case 0x91:
        case 0x93:
        case 0x96:
        case 0x97: {  // one operand, replaced in place
            if (!need(f, 1)) {
                return;
            }
            // A reference into the stack. It stays good because none of these cases pushes.
            ASValue& v = f.s[f.sp - 1];
            switch (op) {
            case 0x73:
                v.setNumber(v.toInt());
                break;
            case 0x74:
                // The int's bits are read as unsigned: -1 becomes 4294967295, held as a double.
                v.setNumber(double(uint32_t(v.toInt())));
                break;
            case 0x75:
                v.setNumber(v.toNumber());
                break;
            case 0x76:
                v.setBool(v.toBool());
                break;
            case 0x85: {
                String scratch;
                // A copy and not a reference, since toString() may give back the string inside
                // `v`, which the next line replaces.
                const String text = v.toString(scratch);
                v.setString(text);
                break;
            }
            case 0x90:
                v.setNumber(-v.toNumber());
                break;
            case 0x91:
                v.setNumber(v.toNumber() + 1);
                break;
            case 0x93:
                v.setNumber(v.toNumber() - 1);
                break;
            case 0x96:
                v.setBool(!v.toBool());
                break;
            default:
                // The complement of a 32-bit int: 5 gives -6.
                v.setNumber(~to_int32_pinned(v.toNumber()));
                break;
            }
            break;
        }
        case 0x80: {  // coerce: finds the type, leaves the operand
            if (!multiname(f, a, nameId, name) || !need(f, 1)) {
                return;
            }
            mFunction->findProperty(mScopes, int32_t(a), *name);
            break;
        }
        case 0x87:
        case 0xB3: {  // astypelate, istypelate
            if (!need(f, 2)) {
                return;
            }
            ASClass* asClass = as_class_cast(f.s[f.sp - 1].toObject());
            // An operand that is no class makes the test false, so istypelate gives false and
            // astypelate null, without a fault.
            const bool holds = avm2_is_type(f.s[f.sp - 2], asClass);
            drop(f);
            if (op == 0xB3) {
                f.s[f.sp - 1].setBool(holds);
            } else if (!holds) {
                f.s[f.sp - 1].setObject(nullptr);
            }
            break;
        }
        case 0xA0:
            if (!need(f, 2)) {
                return;
            }
            // Two numbers, the loops' common case, are added in line.
            if (f.s[f.sp - 2].tag() == ASValue::kNumber && f.s[f.sp - 1].tag() == ASValue::kNumber) {
                f.s[f.sp - 2].setNumber(f.s[f.sp - 2].toNumber() + f.s[f.sp - 1].toNumber());
                drop(f);
            } else {
                add(f.s[f.sp - 2], f.s[f.sp - 1]);
                drop(f);
            }
            break;
        case 0xA1:
        case 0xA2:
        case 0xA3:
        case 0xA4:
        case 0xA5:
        case 0xA6:
        case 0xA7:
        case 0xA8:
        case 0xA9:
        case 0xAA:
        case 0xAB:
        case 0xAC:
        case 0xAD:
        case 0xAE:
        case 0xAF:
        case 0xB0:
        case 0xB1:
        case 0xB4:
        case 0xC5:
        case 0xC6:
        case 0xC7: {  // two operands, the result in the lower one
            if (!need(f, 2)) {
                return;
            }
            // Both refer to the stack and no case pushes, so they hold until the drop at the end.
            // Each case reads `y` before it overwrites `x`, which is the slot that stays.
            ASValue& x = f.s[f.sp - 2];
            const ASValue& y = f.s[f.sp - 1];
            switch (op) {
            case 0xA1:
                x.setNumber(x.toNumber() - y.toNumber());
                break;
            case 0xA2:
                x.setNumber(x.toNumber() * y.toNumber());
                break;
            case 0xA3:
                x.setNumber(x.toNumber() / y.toNumber());
                break;
            case 0xA4: {
                const double divisor = y.toNumber();
                // A zero divisor gives 0, where std::fmod alone would give NaN. Otherwise the sign
                // follows the left operand: -7 and 3 give -1.
                x.setNumber(divisor == 0 ? 0 : std::fmod(x.toNumber(), divisor));
                break;
            }
            case 0xA5:
                x.shiftLeft(y.toInt());
                break;
            case 0xA6:
                x.shiftRight(y.toInt());
                break;
            case 0xA8:
                x.bitAnd(y.toInt());
                break;
            case 0xA9:
                x.bitOr(y.toInt());
                break;
            case 0xAB:
                x.setBool(x.equals(y));
                break;
            case 0xAC:
                x.setBool(x.strictEquals(y));
                break;
            case 0xAD:
                x.setBool(x.toNumber() < y.toNumber());
                break;
            case 0xAE:
                x.setBool(x.toNumber() <= y.toNumber());
                break;
            case 0xAF:
                x.setBool(x.toNumber() > y.toNumber());
                break;
            case 0xB0:
                x.setBool(x.toNumber() >= y.toNumber());
                break;
            case 0xA7:  // urshift: an unsigned result
                // Only the low five bits of the count are used, so 33 shifts by 1. The left
                // operand is shifted as unsigned and zeros come in from above: -1 shifted by 28
                // gives 15.
                x.setNumber(double(uint32_t(avm2_wrap_int(x)) >> (uint32_t(avm2_wrap_int(y)) & 31)));
                break;
            case 0xAA:
                x.setNumber(double(avm2_wrap_int(x) ^ avm2_wrap_int(y)));
                break;
            case 0xB1: {  // instanceof: the class chain, else the prototypes
                ASObject* type = y.toObject();
                ASClass* asClass = as_class_cast(type);
                x.setBool(asClass != nullptr ? as_3_function::isInstanceOf(x, asClass)
                                             : type != nullptr && x.instanceOf(type));
                break;
            }
            case 0xB4: {  // in: name below, object on top
                ASObject* object = y.toObject();
                bool found = false;
                if (object != nullptr) {
                    String scratch;
                    // Converted to text first, so a number on the left is looked up by its digits.
                    // With a null object on top the answer is false.
                    const String text = x.toString(scratch);
                    found = as_3_function::hasProperty(y, object->getNameId(text), text) != nullptr;
                }
                x.setBool(found);
                break;
            }
            case 0xC5:
                // The first operand is widened before the addition, so the sum cannot overflow as
                // an int before it is wrapped.
                x.setNumber(avm2_int_result(int64_t(avm2_wrap_int(x)) + avm2_wrap_int(y)));
                break;
            case 0xC6:
                x.setNumber(avm2_int_result(int64_t(avm2_wrap_int(x)) - avm2_wrap_int(y)));
                break;
            case 0xC7:
                // The widened product is exact and then cut to 32 bits: 65536 times 65536 is 2^32,
                // which leaves 0.
                x.setNumber(avm2_int_result(int64_t(avm2_wrap_int(x)) * avm2_wrap_int(y)));
                break;
            }
            drop(f);
            break;
        }
        case 0xD0:
        case 0xD1:
        case 0xD2:
        case 0xD3:
            if (!reg(f, op - 0xD0)) {
                return;
            }
            push(f, r[op - 0xD0]);
            break;
        case 0xD4:
        case 0xD5:
        case 0xD6:
        case 0xD7:
            if (!reg(f, op - 0xD4) || !need(f, 1)) {
                return;
            }
            r[op - 0xD4] = f.s[f.sp - 1];
            drop(f);
            break;
        case 0xEF: {  // debug: kind, name (string index), register, extra
            uint32_t registerNumber = 0;
            // The || runs from left to right and so reads the operands in the order of the code.
            // The first byte is read only to be passed over: the name's index overwrites it in
            // `a`.
            if (!u8(f, a) || !u30(f, a) || !u8(f, registerNumber) || !u30(f, b)) {
                return;
            }
            // The register number in the code counts from 0 and the debugger's from 1. A number
            // too large for its table is skipped, without a fault.
            if (registerNumber + 1 < uint32_t(DebuggerModule::kNamedRegisters)) {
                DebuggerModule::setRegisterName(mPlayer, int32_t(registerNumber) + 1, mAbc->getString(int32_t(a)));
            }
            break;
        }
        case 0xF0:  // debugline
            if (!u30(f, a)) {
                return;
            }
            DebuggerModule::setFrameLine(mPlayer, int32_t(a));
            if (mPlayer != nullptr) {
                DebuggerModule::onLine(mPlayer->getDebugger());
            }
            break;
        case 0xF1:  // debugfile
            if (!u30(f, a)) {
                return;
            }
            DebuggerModule::setFrameFile(mPlayer, mAbc->getString(int32_t(a)));
            break;
        case 0x2E:  // pushuint
            if (!u30(f, a)) {
                return;
            }
            if (a >= uint32_t(mAbc->getUIntPool().size())) {
                fault("unsigned integer outside the pool");
                return;
            }
            // A double holds the whole unsigned range, so a value like 4294967295 is pushed
            // without turning negative.
            push(f, ASValue(double(mAbc->getUIntPool()[int32_t(a)])));
            break;
        case 0x41: {  // call: function, this, arguments
            // One more operand than the other calls have: the function lies beneath the receiver
            // and the arguments.
            if (!u30(f, b) || !need(f, int64_t(b) + 2)) {
                return;
            }
            ASEnvironment callEnv(mPlayer, int32_t(b) + 1);
            ASValue receiver;
            popCall(f, b, receiver, callEnv);
            ASValue result;
            // The function stays on the stack while it runs and its slot then takes the result. A
            // value that is no function gives undefined, without a fault.
            if (f.s[f.sp - 1].isFunction()) {
                call_method(result, f.s[f.sp - 1], &callEnv, receiver, int32_t(b), callEnv.stackSize() - 1, "call");
            }
            f.s[f.sp - 1] = result;
            break;
        }
        case 0x44: {  // callstatic: a method of the block by its index
            if (!u30(f, a) || !u30(f, b) || !need(f, int64_t(b) + 1)) {
                return;
            }
            // The index picks a method of the block directly, with no lookup on the receiver,
            // which serves only as its this.
            as_3_function* method = a < uint32_t(mAbc->getMethodCount()) ? mAbc->getMethod(int32_t(a)) : nullptr;
            if (method == nullptr) {
                fault("method outside the block");
                return;
            }
            ASEnvironment callEnv(mPlayer, int32_t(b) + 1);
            ASValue receiver;
            popCall(f, b, receiver, callEnv);
            ASValue result;
            call_method(result, ASValue(static_cast<ASObject*>(method)), &callEnv, receiver, int32_t(b),
                        callEnv.stackSize() - 1, mAbc->getString(method->name).c_str());
            push(f, result);
            break;
        }
        case 0x4C:  // callproplex
            if (!outOfLine(f, [&] { return callProperty(true, true); })) {
                return;
            }
            break;
        case 0x53:  // applytype: the base type stands for its instantiation
            if (!u30(f, a) || !need(f, int64_t(a) + 1)) {
                return;
            }
            for (uint32_t i = 0; i < a; ++i) {
                drop(f);
            }
            break;
        case 0x5F: {  // finddef: a definition of the block, past any scope
            if (!multiname(f, a, nameId, name)) {
                return;
            }
            const Array<StrongRef<ASObject>> noScopes;
            // Searched first with an empty scope stack, so an object on the real one cannot hide
            // the definition. The real scopes are tried only when that finds nothing.
            ASObject* found = mFunction->findProperty(noScopes, int32_t(a), *name);
            push(f, ASValue(found != nullptr || mScopes.empty() ? found
                                                                : mFunction->findProperty(mScopes, int32_t(a), *name)));
            break;
        }
        case 0x70:
        case 0x77:
        case 0x78:
        case 0x81:
        case 0x83:
        case 0x84:
        case 0x88:
        case 0x89:
        case 0x95:
        case 0xC0:
        case 0xC1:
        case 0xC4: {  // one operand, replaced in place
            if (!need(f, 1)) {
                return;
            }
            ASValue& v = f.s[f.sp - 1];
            switch (op) {
            case 0x70: {  // convert_s: null and undefined give their names
                String scratch;
                // Copied, as in convert_s's neighbour 0x85 above: the text may belong to the value
                // that is about to be replaced.
                const String text = v.toString(scratch);
                v.setString(text);
                break;
            }
            case 0x77:  // convert_o, checkfilter: no errors here, the
            case 0x78:  // operand stays
                break;
            case 0x81:  // coerce_b
                v.setBool(v.toBool());
                break;
            case 0x83:  // coerce_i
                v.setNumber(avm2_wrap_int(v));
                break;
            case 0x84:  // coerce_d
                v.setNumber(v.toNumber());
                break;
            case 0x88:  // coerce_u
                // Wrapped as an int first and then read as unsigned: -1 gives 4294967295.
                v.setNumber(double(uint32_t(avm2_wrap_int(v))));
                break;
            case 0x89:  // coerce_o
                // Only undefined is changed; numbers, strings and booleans pass through as they
                // are.
                if (v.isUndefined()) {
                    v.setObject(nullptr);
                }
                break;
            case 0x95:
                v.setString(avm2_type_of(v));
                break;
            case 0xC0:  // increment_i
                v.setNumber(avm2_int_result(int64_t(avm2_wrap_int(v)) + 1));
                break;
            case 0xC1:  // decrement_i
                v.setNumber(avm2_int_result(int64_t(avm2_wrap_int(v)) - 1));
                break;
            default:  // negate_i
                // Negated in 64 bits, where the lowest int has a counterpart: -2147483648 becomes
                // 2147483648 and wraps back to -2147483648.
                v.setNumber(avm2_int_result(-int64_t(avm2_wrap_int(v))));
                break;
            }
            break;
        }
        case 0x86:
        case 0xB2: {  // astype, istype: the type named by the operand
            if (!multiname(f, a, nameId, name) || !need(f, 1)) {
                return;
            }
            ASValue& v = f.s[f.sp - 1];
            // The type is found by name alone, without the scope stack. For istype a name that
            // leads to no class makes the answer false.
            ASClass* asClass = registry->lookupClass(mAbc->getNamespaceName(int32_t(a)), *name, false);
            if (op == 0xB2) {
                v.setBool(avm2_is_type(v, asClass));
            } else if (asClass != nullptr && !avm2_is_type(v, asClass)) {
                // A type this player does not know lets the value through.
                v.setObject(nullptr);
            }
            break;
        }
        case 0x92:
        case 0x94:
        case 0xC2:
        case 0xC3: {  // inclocal, declocal, inclocal_i, declocal_i
            if (!u30(f, a) || !reg(f, a)) {
                return;
            }
            const int32_t step = op == 0x92 || op == 0xC2 ? 1 : -1;
            if (op >= 0xC2) {
                // The register is updated in place. The int form wraps the old value first, so a
                // fraction is lost: 2.5 becomes 3, while the double form gives 3.5.
                r[a].setNumber(avm2_int_result(int64_t(avm2_wrap_int(r[a])) + step));
            } else {
                r[a].setNumber(r[a].toNumber() + step);
            }
            break;
        }
        default:
            // The length of an unknown instruction's operands is not known either, so there is no
            // place to resume from and the method ends here.
            log_message("TODO opcode 0x%02X\n", op);
            return;
        }
    }
}

}  // namespace

// The entry point for running a method body. The caller supplies registers and stacks and puts the
// default into `result`, because an early end leaves it unchanged. A null player is allowed and
// merely skips the frame's registration.
void avm2_execute(as_3_function* function, Array<ASValue>& registers, Array<ASValue>& stack,
                  Array<StrongRef<ASObject>>& scopes, ASValue& result, ASEnvironment* env)
{
    Player* player = function->getPlayer();
    Player::RunningFrame frame;
    frame.function = function;
    // The frame points at the caller's arrays and itself lives on the native stack, so it is good
    // only until this function returns.
    frame.registers = &registers;
    frame.stack = &stack;
    frame.scopes = &scopes;
    if (player != nullptr) {
        player->pushRunningFrame(frame);
    }
    // One object per call: a script call made from inside the loop that comes back here runs with
    // its own frame and position.
    Avm2Run(function, registers, stack, scopes, result, env).run();
    // Must match the push above on the way out, before `frame` goes out of scope, or the player
    // would be left with a pointer to a dead frame.
    if (player != nullptr) {
        player->popRunningFrame(frame);
    }
}

}  // namespace swfcore
