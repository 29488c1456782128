// The ActionScript 2 interpreter: ActionBuffer::execute and the runner that
// script function bodies go through.
//
// This player's own readings, kept on purpose: Add converts both operands to
// numbers while Add2 joins texts; Modulo by 0 pushes undefined; Delete
// leaves the member holding undefined; StrictEquals is Equals; the blocks
// after a Try run one after the other; WaitForFrame never skips; codes it
// does not implement are skipped silently. An action short of operands
// reads undefined for the missing ones, the counts of calls and object
// initialisers are clamped to the stack, and a register outside the
// activation reads undefined and stores nothing, each with its message.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/Log.h"
#include "swfcore/core/PlayerClock.h"
#include "swfcore/core/RandomGenerator.h"
#include "swfcore/core/String.h"
#include "swfcore/script/ASArray.h"
#include "swfcore/script/ASCppFunction.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/ASObject.h"
#include "swfcore/script/ASScriptFunction.h"
#include "swfcore/script/ActionBuffer.h"
#include "swfcore/script/BuiltinMethods.h"
#include "swfcore/script/CallMethod.h"
#include "swfcore/script/GlobalNatives.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/PlayerDebugger.h"
#include "swfcore/script/ScriptIndex.h"
#include "swfcore/script/SpriteControl.h"
#include "swfcore/script/StandardMembers.h"

namespace swfcore {

namespace {

// The constructor keeps at most this many inherited entries, and a With record beyond the limit
// adds none. Such a record still pops its object and its block still runs, with names looked up
// through the eight entries already there.
constexpr int32_t kMaxWithDepth = 8;

const char* const kBranchMessage = "branch to offset %d -- this section only runs to %d\n";

// One execution of a range of a buffer's records.
class ActionRun {
public:
    // The stack size at construction becomes mBase, so the runner must be built after the caller
    // has pushed its own values and before this execution pushes any. registerCount matters only
    // when isFunction2 is true; otherwise registers come from the environment's global set.
    ActionRun(ActionBuffer& buffer, ASEnvironment& env, int32_t start, int32_t length, ASValue* result,
              const Array<WithStackEntry>& withStack, bool isFunction2, int32_t registerCount)
        : mBuffer(buffer),
          mBytes(buffer.bytes()),
          mCode(buffer.bytes().data()),
          mBase(env.stackSize()),
          mEnv(env),
          mStart(start),
          mResult(result),
          mIsFunction2(isFunction2),
          mRegisterCount(registerCount)
    {
        // The sum is taken in 64 bits so that a large length cannot wrap round, then cut to the
        // buffer. With start 100, length 50 and 120 bytes, mStop becomes 120.
        const int64_t stop = int64_t(start) + length;
        mStop = stop > mBytes.size() ? mBytes.size() : int32_t(stop);
        mWith.reserve(kMaxWithDepth);
        // Entries are copied outermost first, so that back() is the innermost block, which run()
        // closes first. Past the limit it is the innermost entries that are left out.
        for (const WithStackEntry& entry : withStack) {
            if (mWith.size() < kMaxWithDepth) {
                mWith.push_back(entry);
            }
        }
    }

    void run();

private:
    [[gnu::always_inline]] Array<ASValue>& stack() { return mEnv.stack(); }
    // Makes at least n values of this execution addressable: operands an
    // action misses read undefined, added below the values there are. The
    // values below the execution's first one (a caller's) are never read
    // or popped.
    [[gnu::always_inline]] void need(int32_t n)
    {
        // Counts from mBase, not from the bottom of the stack: with 5 values and mBase 4, need(3)
        // finds one value and adds two.
        if (stack().size() - mBase < n) {
            padStack(n);
        }
    }
    void padStack(int32_t n);
    // The value `depth` below the top (0 is A); need() first.
    [[gnu::always_inline]] ASValue& operand(int32_t depth) { return stack()[stack().size() - 1 - depth]; }
    // Stores into the value `depth` below the top. A property is read
    // first: its getter may run on this environment and move the stack, so
    // the slot is looked up only afterwards.
    void setOperand(int32_t depth, const ASValue& value)
    {
        if (value.tag() == ASValue::kProperty && value.getPropertyTarget() != nullptr) {
            ASValue read;
            read = value;
            operand(depth) = read;
            return;
        }
        operand(depth) = value;
    }
    [[gnu::always_inline]] void pop(int32_t n)
    {
        // Stops at mBase, so popping more than this execution has pushed leaves the caller's
        // values alone. With mBase 4 and 6 values, pop(3) leaves 4.
        const int32_t size = stack().size() - n;
        stack().resize(size > mBase ? size : mBase);
    }
    // A value that holds no property goes straight onto a stack with room
    // for it; the environment's push does the rest.
    [[gnu::always_inline]] void push(const ASValue& value)
    {
        Array<ASValue>& values = stack();
        if (value.tag() != ASValue::kProperty && values.size() < values.capacity()) {
            values.push_back(value);
            return;
        }
        mEnv.push(value);
    }
    // A new undefined value on the top, for the caller to set.
    ASValue& pushSlot()
    {
        // The returned reference points into the stack's storage, so the caller sets it at once,
        // before another push can move that storage.
        mEnv.push(ASValue());
        return stack().back();
    }
    // Every read of the code lies inside start to stop, which the loop and
    // each action check, so the bytes are read without a second test.
    [[gnu::always_inline]] int32_t u16(int32_t at) const { return mCode[at] | (mCode[at + 1] << 8); }
    // The zero-terminated text at `at`, within the record ending at `end`;
    // `at` moves past the terminator (to `end` without one).
    String text(int32_t& at, int32_t end) const;
    SpriteControl* targetSprite()
    {
        ASObject* target = mEnv.getTarget();
        return target != nullptr ? target->getSpriteControl() : nullptr;
    }
    [[gnu::always_inline]] ASValue* registerSlot(int32_t n);
    bool jumpTo(int32_t offset, int32_t next, int32_t& pc);

    [[gnu::always_inline]] bool doNumberAction(uint8_t code);
    void doSimple(uint8_t code);
    // Kept in line in the loop; the literal's interning is not.
    [[gnu::always_inline]] void doPush(int32_t at, int32_t end);
    [[gnu::noinline]] void pushLiteral(int32_t typeAt, int32_t& at, int32_t end);
    void doGetUrl(const String& url, const ASValue& target);
    void doGotoFrame2(uint8_t flags);
    void doStartDrag();
    void doDefineFunction(uint8_t code, int32_t at, int32_t end, int32_t& next);
    void doCallFunction();
    void doCallMethod();
    void doNewObject();
    void doNewMethod();
    void doGetMember();
    void doSetMember();
    void doEnumerate(ASObject* object);
    void doDelete2();

    ActionBuffer& mBuffer;
    Array<uint8_t>& mBytes;
    // Points into the buffer's bytes as they lay when the run was built. pushLiteral writes
    // through it, so a rewritten record is seen by later runs of the same bytes.
    uint8_t* mCode;
    // Stack size when the run began, and the floor for need() and pop().
    int32_t mBase;
    ASEnvironment& mEnv;
    int32_t mStart;
    int32_t mStop = 0;
    // May be null, in which case Return drops its value. It is written by Return alone, so a
    // section that ends any other way leaves the caller's value as it was.
    ASValue* mResult;
    bool mIsFunction2;
    int32_t mRegisterCount;
    // Set by End, by Return, by a branch outside the section and by a bad literal index. The loop
    // tests it before the next record, so the current action still finishes its own work.
    bool mEnded = false;
    Array<WithStackEntry> mWith;
    // The target in force when the section began. It is held by a strong reference because
    // SetTarget actions may change the environment's target meanwhile, and run() puts this one
    // back at the end.
    StrongRef<ASObject> mStartTarget;
};

void ActionRun::padStack(int32_t n)
{
    // The new values go on the top first and are then swapped down beneath the real ones, which
    // keep their order. With a and b present and one missing, a b u becomes a u b and then u a b,
    // so A is still b and only the deepest operand reads undefined.
    const int32_t missing = n - (stack().size() - mBase);
    for (int32_t i = 0; i < missing; ++i) {
        mEnv.push(ASValue());
    }
    Array<ASValue>& values = stack();
    for (int32_t i = values.size() - 1; i >= mBase + missing; --i) {
        values[i].swap(values[i - missing]);
    }
}

String ActionRun::text(int32_t& at, int32_t end) const
{
    // Example: the bytes of "ab" and a zero at 10 give a text of length 2 and leave `at` at 13.
    // Without a zero before `end` the text takes everything up to `end`, and a second call from
    // there returns an empty text.
    int32_t stop = at;
    while (stop < end && mCode[stop] != 0) {
        ++stop;
    }
    String result(reinterpret_cast<const char*>(mCode + at), stop - at);
    at = stop < end ? stop + 1 : end;
    return result;
}

inline ASValue* ActionRun::registerSlot(int32_t n)
{
    // A DefineFunction2 activation owns the last mRegisterCount values of the local registers,
    // numbered backwards from the end: with 4 values in the array, register 1 is index 2. The
    // first bound keeps a number inside this activation's block, the second keeps the index from
    // going negative. Plain functions and frame actions use the global registers instead.
    if (mIsFunction2) {
        Array<ASValue>& registers = mEnv.localRegisters();
        if (n >= mRegisterCount || n >= registers.size()) {
            return nullptr;
        }
        return &registers[registers.size() - 1 - n];
    }
    return n < ASEnvironment::kGlobalRegisters ? &mEnv.globalRegister(n) : nullptr;
}

bool ActionRun::jumpTo(int32_t offset, int32_t next, int32_t& pc)
{
    // Offsets count from the record after the branch: with next 40 and offset -10 the target is
    // 30. A target equal to mStop is accepted, since it simply ends the loop. On failure pc is
    // left alone and mEnded stops the run.
    const int32_t target = next + offset;
    if (target < mStart || target > mStop) {
        log_error(kBranchMessage, target, mStop);
        mEnded = true;
        return false;
    }
    pc = target;
    return true;
}

void ActionRun::run()
{
    // Must be read before the first action, as SetTarget and SetTarget2 hand it to the environment
    // along with the new target.
    mStartTarget = mEnv.getTarget();
    // Every action, jumped to or not, spends one instruction of the
    // Player's budget, so loops of any shape end with it.
    Player* player = mEnv.getPlayer();
    // The end of the section never moves while it runs: held here, it is not
    // read again after every store to a value.
    const int32_t stop = mStop;
    int32_t pc = mStart;
    while (pc < stop && !mEnded) {
        // Leaves by break, not return, so the target is still restored below when the budget runs
        // out.
        if (player != nullptr && !player->takeInstruction()) {
            break;
        }
        if (player != nullptr) {
            player->getDebugger().onActionAs2(mBuffer, mEnv, &pc);
        }
        // A loop, because nested With blocks may end at the same offset. The test uses the
        // position reached, so a forward jump beyond a block's end closes it as well as running
        // through it does.
        while (!mWith.empty() && pc >= mWith.back().blockEnd) {
            mWith.resize(mWith.size() - 1);
        }
        const uint8_t code = mCode[pc];
        // Codes below 0x80 are a single byte without a length. The number path is tried first, and
        // a false answer means that it has left the stack untouched for doSimple.
        if (code < 0x80) {
            ++pc;
            if (!doNumberAction(code)) {
                doSimple(code);
            }
            continue;
        }
        // Longer records have a three-byte header: the code and a 16-bit payload length. The first
        // test comes before the length is read, so the length bytes are known to lie inside the
        // section. At pc 10 with stop 20, a length of 7 just fits and 8 is refused.
        if (pc + 3 > mStop || pc + 3 + u16(pc + 1) > mStop) {
            log_error("error: action record at %d runs past %d\n", pc, mStop);
            break;
        }
        const int32_t at = pc + 3;
        // Where the loop goes after the switch. Jump, If and the function definitions steer
        // control by changing this value rather than pc.
        int32_t next = at + u16(pc + 1);
        switch (code) {
        case 0x81:  // GotoFrame
            if (SpriteControl* sprite = targetSprite(); sprite != nullptr && next - at >= 2) {
                sprite->gotoFrame(u16(at));
            }
            break;
        case 0x83: {  // GetURL
            int32_t cursor = at;
            // The first call moves cursor past the URL's terminator, so the second reads the
            // target that follows it. The two reads must stay in this order.
            const String url = text(cursor, next);
            const String target = text(cursor, next);
            ASValue targetValue;
            targetValue.setString(target);
            doGetUrl(url, targetValue);
            break;
        }
        case 0x87:  // StoreRegister
            if (next > at) {
                // The value is copied from the top without being popped, so an expression can
                // store a result and go on using it.
                need(1);
                if (ASValue* slot = registerSlot(mCode[at])) {
                    *slot = operand(0);
                } else {
                    log_error("store_register[%d] -- register out of bounds!", mCode[at]);
                }
            }
            break;
        case 0x88:  // ConstantPool
            mBuffer.process_decl_dict(pc, next, mEnv.getPlayer());
            break;
        case 0x8B: {  // SetTarget
            int32_t cursor = at;
            ASValue name;
            name.setString(text(cursor, next));
            mEnv.setTargetByValue(name, mStartTarget.get());
            break;
        }
        case 0x8C:  // GotoLabel
            // Moves the frame without touching the play state, unlike doGotoFrame2, and ignores
            // whether the label was found.
            if (SpriteControl* sprite = targetSprite()) {
                int32_t cursor = at;
                sprite->gotoLabeledFrame(text(cursor, next));
            }
            break;
        case 0x8D:  // WaitForFrame2: every frame is there before it plays.
            pop(1);
            break;
        case 0x8E:  // DefineFunction2
        case 0x9B:  // DefineFunction
            // The third argument is a copy of next, the end of this record, while the fourth is a
            // reference through which next is moved past the function's body. Without that the
            // body would run at once, where it is defined.
            doDefineFunction(code, at, next, next);
            break;
        case 0x94:  // With
            need(1);
            // The block begins after this record and its size is the payload: with next at 50 and
            // a size of 20, the entry lasts until offset 70. The entry holds its own strong
            // reference, so the object outlives the pop below.
            if (mWith.size() < kMaxWithDepth && next - at >= 2) {
                mWith.push_back(WithStackEntry{StrongRef<ASObject>(operand(0).toObject()), next + u16(at)});
            }
            pop(1);
            break;
        case 0x96:  // Push
            doPush(at, next);
            break;
        case 0x99:  // Jump
            // The cast makes the offset signed, so the bytes F6 FF mean -10 and allow loops.
            // jumpTo writes its target into next, which becomes pc after the switch. When it
            // fails, continue returns to the loop test, where mEnded ends the run.
            if (next - at >= 2 && !jumpTo(int16_t(u16(at)), next, next)) {
                continue;
            }
            break;
        case 0x9A: {  // GetURL2
            need(2);
            String scratch;
            // The URL lies beneath the target. Both are copied before the pop, because the stack
            // slots they come from are gone when doGetUrl runs.
            const String url(operand(1).toString(scratch));
            const ASValue target = operand(0);
            pop(2);
            doGetUrl(url, target);
            break;
        }
        case 0x9D: {  // If
            need(1);
            // The condition is popped before the branch is decided, so the stack has the same
            // depth whether or not the jump is taken.
            const bool condition = operand(0).toBool();
            pop(1);
            if (condition && next - at >= 2 && !jumpTo(int16_t(u16(at)), next, next)) {
                continue;
            }
            break;
        }
        case 0x9E:  // Call
            need(1);
            if (SpriteControl* sprite = targetSprite()) {
                const ASValue frame = operand(0);
                sprite->callFrame(frame);
            }
            pop(1);
            break;
        case 0x9F:  // GotoFrame2
            // A record with no payload counts as flags 0, which stops at the frame; any other
            // value plays from it.
            doGotoFrame2(next > at ? mCode[at] : 0);
            break;
        default:
            // Try, WaitForFrame and the codes this player does not know:
            // skipped by their length.
            break;
        }
        pc = next;
    }
    // The ways out of the loop all lead here, so a SetTarget without its closing counterpart does
    // not leak into the code that runs next.
    mEnv.setTarget(mStartTarget.get());
}

// The arithmetic and comparisons of two numbers, which loops run most, done
// on the stack's values as doSimple would; false for any other action or
// operands, which doSimple then runs.
inline bool ActionRun::doNumberAction(uint8_t code)
{
    Array<ASValue>& values = stack();
    const int32_t size = values.size();
    // With fewer than two values of this execution, doSimple has to take over, as it pads the
    // stack through need().
    if (size - mBase < 2) {
        return false;
    }
    const ASValue& a = values.data()[size - 1];
    ASValue& b = values.data()[size - 2];
    if (a.tag() != ASValue::kNumber || b.tag() != ASValue::kNumber) {
        return false;
    }
    // x is the lower value and y the top one, matching the order they were pushed: 7 then 5 with
    // Subtract gives 2. The result overwrites the lower slot and the top is dropped afterwards.
    // Division by zero follows IEEE arithmetic, giving an infinity or NaN, and comparisons with
    // NaN give false.
    const double x = b.toNumber();
    const double y = a.toNumber();
    switch (code) {
    case 0x0A:  // Add
    case 0x47:  // Add2
        b.setNumber(x + y);
        break;
    case 0x0B:  // Subtract
        b.setNumber(x - y);
        break;
    case 0x0C:  // Multiply
        b.setNumber(x * y);
        break;
    case 0x0D:  // Divide
        b.setNumber(x / y);
        break;
    case 0x0F:  // Less
    case 0x48:  // Less2
        b.setBool(x < y);
        break;
    case 0x67:  // Greater
        b.setBool(x > y);
        break;
    // Nothing has been written yet at this point, so codes such as Modulo or Equals reach doSimple
    // with both operands in place.
    default:
        return false;
    }
    values.resize(size - 1);
    return true;
}

void ActionRun::doSimple(uint8_t code)
{
    switch (code) {
    case 0x00:  // End
        mEnded = true;
        return;
    case 0x04:  // NextFrame
    case 0x05:  // PreviousFrame
        if (SpriteControl* sprite = targetSprite()) {
            sprite->gotoFrame(sprite->getCurrentFrame() + (code == 0x04 ? 1 : -1));
        }
        return;
    case 0x06:  // Play
    case 0x07:  // Stop
        if (SpriteControl* sprite = targetSprite()) {
            // State 0 plays and 1 stops; doGotoFrame2 relies on the same values.
            sprite->setPlayState(code == 0x06 ? 0 : 1);
        }
        return;
    // These seven codes log a message and leave the stack as it is, where the default case says
    // nothing at all.
    case 0x08:
    case 0x2A:
    case 0x2C:
    case 0x31:
    case 0x35:
    case 0x37:
    case 0x45:
        log_error("todo opcode: %02X\n", code);
        return;
    case 0x09:  // StopSounds: no sound handler is installed.
        return;
    case 0x0A:    // Add
    case 0x0B:    // Subtract
    case 0x0C:    // Multiply
    case 0x0D: {  // Divide
        // Reached when an operand is missing or is not a number; two plain numbers were handled by
        // doNumberAction. The lower operand is changed in place and becomes the result.
        need(2);
        const double a = operand(0).toNumber();
        ASValue& b = operand(1);
        if (code == 0x0A) {
            b.addNumber(a);
        } else if (code == 0x0B) {
            b.subtractNumber(a);
        } else if (code == 0x0C) {
            b.multiplyNumber(a);
        } else {
            b.divideNumber(a);
        }
        pop(1);
        return;
    }
    case 0x0E:    // Equals
    case 0x49:    // Equals2
    case 0x66: {  // StrictEquals: the same general equality
        need(2);
        const bool equal = operand(1).equals(operand(0));
        operand(1).setBool(equal);
        pop(1);
        return;
    }
    case 0x0F: {  // Less
        need(2);
        const bool less = operand(1).lessThan(operand(0).toNumber());
        operand(1).setBool(less);
        pop(1);
        return;
    }
    case 0x10:    // And
    case 0x11: {  // Or
        need(2);
        // The top operand is converted only when the lower one does not settle the answer, though
        // both are consumed. The result is a boolean, not one of the operands.
        const bool b = operand(1).toBool();
        const bool result = code == 0x10 ? (b && operand(0).toBool()) : (b || operand(0).toBool());
        operand(1).setBool(result);
        pop(1);
        return;
    }
    case 0x12:  // Not
        need(1);
        operand(0).setBool(!operand(0).toBool());
        return;
    case 0x13: {  // StringEquals
        need(2);
        // strcmp stops at the first zero byte, so the lengths are compared too: "a" and a
        // three-byte text of a, zero, b would otherwise count as equal.
        const bool equal = strcmp(operand(1).getStringRef().c_str(), operand(0).getStringRef().c_str()) == 0 &&
                           operand(1).getStringRef().length() == operand(0).getStringRef().length();
        operand(1).setBool(equal);
        pop(1);
        return;
    }
    case 0x14: {  // StringLength
        need(1);
        const String& textA = operand(0).getStringRef();
        operand(0).setNumber(String::utf8Length(textA.c_str(), textA.length()));
        return;
    }
    case 0x15: {  // StringExtract
        need(3);
        const String whole(operand(2).getStringRef());
        const int32_t first = script_index(operand(1).toNumber());
        // The start and then the count are forced into the text, so any numbers are accepted. For
        // a text of length 5, a start of 3 with a count of 10 yields the last 2 bytes, and a
        // negative start reads from 0. Positions are plain byte offsets into the text, while
        // StringLength above uses utf8Length.
        const int32_t from = first < 0 ? 0 : (first > whole.length() ? whole.length() : first);
        int32_t count = operand(0).toInt();
        count = count < 0 ? 0 : (count > whole.length() - from ? whole.length() - from : count);
        operand(2).setString(String(whole.c_str() + from, count));
        pop(2);
        return;
    }
    case 0x17:  // Pop
        pop(1);
        return;
    case 0x18: {  // ToInteger
        need(1);
        // Rounds towards minus infinity before converting: -2.5 becomes -3, where a plain cast
        // would give -2.
        operand(0).setNumber(to_int32_pinned(std::floor(operand(0).toNumber())));
        return;
    }
    case 0x1C: {  // GetVariable
        need(1);
        // The name is copied out first, because the lookup may run script that moves the stack a
        // reference would point into.
        const String name(operand(0).getStringRef());
        const ASValue value = mEnv.getVariable(name, mWith);
        setOperand(0, value);
        return;
    }
    case 0x1D: {  // SetVariable
        need(2);
        const String name(operand(1).getStringRef());
        mEnv.setVariable(name, operand(0), mWith);
        pop(2);
        return;
    }
    case 0x20: {  // SetTarget2
        need(1);
        const ASValue target = operand(0);
        mEnv.setTargetByValue(target, mStartTarget.get());
        pop(1);
        return;
    }
    case 0x21: {  // StringAdd
        need(2);
        String joined(operand(1).getStringRef());
        joined.append(operand(0).getStringRef().c_str());
        operand(1).setString(joined);
        pop(1);
        return;
    }
    case 0x22: {  // GetProperty
        need(2);
        // The target lies beneath the property number. A target that cannot be found yields
        // undefined, and the operands are consumed all the same.
        ASObject* target = mEnv.findTargetByValue(operand(1));
        ASValue value;
        if (target != nullptr) {
            get_property_by_number(value, target, operand(0).toInt());
        }
        setOperand(1, value);
        pop(1);
        return;
    }
    case 0x23: {  // SetProperty
        need(3);
        // From the top down the operands are the value, the property number and the target. With
        // no such target the value is dropped quietly.
        if (ASObject* target = mEnv.findTargetByValue(operand(2))) {
            set_property_by_number(target, operand(1).toInt(), operand(0));
        }
        pop(3);
        return;
    }
    case 0x24:  // CloneSprite: copies belong to the display list.
        pop(3);
        return;
    case 0x25: {  // RemoveSprite
        need(1);
        ASObject* target = mEnv.findTargetByValue(operand(0));
        if (SpriteControl* sprite = target != nullptr ? target->getSpriteControl() : nullptr) {
            // Holds the object until the call returns, whichever references its removal from the
            // parent drops.
            const StrongRef<ASObject> keep(target);
            sprite->removeFromParent();
        }
        pop(1);
        return;
    }
    case 0x26: {  // Trace
        need(1);
        FunctionCall call;
        // The result slot is the argument's own slot. That is harmless here since the value is
        // popped straight after the call and trace leaves nothing on the stack.
        call.result = &operand(0);
        call.env = &mEnv;
        call.nargs = 1;
        call.firstArgIndex = stack().size() - 1;
        call.name = "trace";
        as_global_trace(call);
        pop(1);
        return;
    }
    case 0x27:  // StartDrag
        doStartDrag();
        return;
    case 0x28:  // EndDrag
        if (SpriteControl* sprite = targetSprite()) {
            sprite->stopDragging();
        }
        return;
    case 0x29:    // StringLess
    case 0x68: {  // StringGreater
        need(2);
        const String& a = operand(0).getStringRef();
        const String& b = operand(1).getStringRef();
        // The lower text is the left side: "apple" pushed before "pear" makes StringLess true and
        // StringGreater false.
        const bool result = code == 0x29 ? b.lessThan(a) : b.greaterThan(a);
        operand(1).setBool(result);
        pop(1);
        return;
    }
    case 0x2B: {  // CastOp
        need(2);
        // The object is on top and the constructor beneath it, the reverse of InstanceOf. The
        // object is a raw pointer kept alive by its stack slot, so it must be stored in the lower
        // slot before the pop.
        ASObject* object = operand(0).toObject();
        ASObject* constructor = operand(1).toFunction();
        const bool is = object != nullptr && object->instanceOf(constructor);
        operand(1).setObject(is ? object : nullptr);
        pop(1);
        return;
    }
    case 0x30: {  // RandomNumber
        need(1);
        const int32_t max = operand(0).toInt();
        // A maximum of 5 gives 0 to 4. Maximums of 1 or less, negative ones included, are taken as
        // 1, which gives 0 and avoids a division by zero.
        operand(0).setNumber(double(random_next() % uint32_t(max > 1 ? max : 1)));
        return;
    }
    case 0x32: {  // CharToAscii: the first byte read signed.
        need(1);
        String scratchA;
        // A first byte of 0xE9 therefore gives -23, not 233, and an empty text gives 0 from its
        // terminator.
        operand(0).setNumber(int8_t(operand(0).toString(scratchA).c_str()[0]));
        return;
    }
    case 0x33: {  // AsciiToChar
        need(1);
        // Only the low byte counts: 321 is 0x141, so it gives "A". A low byte of 0 gives an empty
        // text.
        const char byte[2] = {char(operand(0).toInt() & 0xFF), 0};
        operand(0).setString(String(byte));
        return;
    }
    case 0x34: {  // GetTime
        Player* player = mEnv.getPlayer();
        // The result is the milliseconds since the player started; without a player it is the
        // clock's raw reading.
        const uint64_t start = player != nullptr ? player->getStartTime() : 0;
        ASValue now;
        now.setNumber(double(get_time_ms() - start));
        push(now);
        return;
    }
    case 0x3A: {  // Delete: the member stays, holding undefined.
        need(2);
        const String name(operand(0).getStringRef());
        // The name is on top and the object beneath. Popping just the name keeps the object on the
        // stack, and so referenced, while its member is changed; its slot then takes the result.
        ASObject* object = operand(1).toObject();
        pop(1);
        ASValue current;
        // The member is looked up before it is written, so deleting an unknown name does not
        // create a member and answers false.
        const bool found = object != nullptr && object->getMemberByName(name, current);
        if (found) {
            object->setMemberByName(name, ASValue());
        }
        operand(0).setBool(found);
        return;
    }
    case 0x3B:  // Delete2
        doDelete2();
        return;
    case 0x3C: {  // DefineLocal
        need(2);
        const String name(operand(1).getStringRef());
        mEnv.setLocal(name, operand(0));
        pop(2);
        return;
    }
    case 0x3D:
        doCallFunction();
        return;
    case 0x3E:  // Return
        need(1);
        if (mResult != nullptr) {
            *mResult = operand(0);
        }
        pop(1);
        mEnded = true;
        return;
    case 0x3F: {  // Modulo
        need(2);
        const double y = operand(0).toNumber();
        const double x = operand(1).toNumber();
        // fmod keeps the sign of the left operand, so -7 modulo 3 is -1. A NaN divisor passes this
        // test and gives NaN, not undefined.
        if (y != 0) {
            operand(1).setNumber(std::fmod(x, y));
        } else {
            operand(1).setUndefined();
        }
        pop(1);
        return;
    }
    case 0x40:
        doNewObject();
        return;
    case 0x41: {  // DefineLocal2
        need(1);
        const String name(operand(0).getStringRef());
        mEnv.declareLocalIfMissing(name);
        pop(1);
        return;
    }
    case 0x42: {  // InitArray
        need(1);
        int32_t n = operand(0).toInt();
        pop(1);
        n = n < 0 ? 0 : (n > stack().size() ? stack().size() : n);
        // The top value becomes element 0, so script that pushes 3, 2, 1 and a count of 3 gets the
        // array 1, 2, 3. The elements are read in place and popped together once the array is
        // complete.
        StrongRef<ASObject> array = createArray(mEnv.getPlayer());
        for (int32_t i = 0; i < n && array; ++i) {
            append_element(array.get(), operand(i));
        }
        pop(n);
        push(ASValue(array.get()));
        return;
    }
    case 0x43: {  // InitObject
        need(1);
        int32_t n = operand(0).toInt();
        pop(1);
        n = n < 0 ? 0 : (n > stack().size() / 2 ? stack().size() / 2 : n);
        void* block = swf_new(sizeof(ASObject));
        StrongRef<ASObject> object(block != nullptr ? new (block) ASObject(mEnv.getPlayer()) : nullptr);
        for (int32_t i = 0; i < n && object; ++i) {
            // Each pair has its value on top and its name beneath; both are popped before the next
            // pair is read, so operands 0 and 1 are right on every pass.
            object->setMemberByName(operand(1).getStringRef(), operand(0));
            pop(2);
        }
        push(ASValue(object.get()));
        return;
    }
    case 0x44: {  // TypeOf
        need(1);
        const char* type = operand(0).typeOf();
        operand(0).setString(type != nullptr ? type : "undefined");
        return;
    }
    case 0x46: {  // Enumerate
        need(1);
        const String name(operand(0).getStringRef());
        // Keeping the variable in this local value holds the object while doEnumerate walks it.
        // Enumerate2 takes a strong reference for the same purpose, since it pops its operand
        // first.
        const ASValue value = mEnv.getVariable(name, mWith);
        pop(1);
        doEnumerate(value.toObject());
        return;
    }
    case 0x47: {  // Add2
        need(2);
        ASValue& a = operand(0);
        ASValue& b = operand(1);
        // One text among the operands is enough to join them, the lower one first: the number 1
        // beneath "2" gives "12". Otherwise both are added as numbers.
        if (a.isString() || b.isString()) {
            String scratchA;
            String scratchB;
            String joined(b.toString(scratchB));
            joined.append(a.toString(scratchA).c_str());
            b.setString(joined);
        } else {
            b.addNumber(a.toNumber());
        }
        pop(1);
        return;
    }
    case 0x48: {  // Less2
        need(2);
        ASValue& b = operand(1);
        const bool less =
            b.isString() ? b.getStringRef().lessThan(operand(0).getStringRef()) : b.lessThan(operand(0).toNumber());
        b.setBool(less);
        pop(1);
        return;
    }
    case 0x4A:  // ToNumber
        need(1);
        operand(0).setNumber(operand(0).toNumber());
        return;
    case 0x4B: {  // ToString
        need(1);
        String scratchA;
        const String converted(operand(0).toString(scratchA));
        operand(0).setString(converted);
        return;
    }
    case 0x4C: {  // PushDuplicate
        need(1);
        // Copied before the push, because a push that grows the stack would leave a reference to
        // the old slot dangling.
        const ASValue copy = operand(0);
        push(copy);
        return;
    }
    case 0x4D:  // StackSwap
        need(2);
        operand(0).swap(operand(1));
        return;
    case 0x4E:
        doGetMember();
        return;
    case 0x4F:
        doSetMember();
        return;
    case 0x50:  // Increment
    case 0x51:  // Decrement
        need(1);
        operand(0).setNumber(operand(0).toNumber() + (code == 0x50 ? 1 : -1));
        return;
    case 0x52:
        doCallMethod();
        return;
    case 0x53:
        doNewMethod();
        return;
    case 0x54: {  // InstanceOf
        need(2);
        // Here the constructor is on top and the tested value beneath it.
        const bool is = operand(1).instanceOf(operand(0).toFunction());
        operand(1).setBool(is);
        pop(1);
        return;
    }
    case 0x55: {  // Enumerate2
        need(1);
        const StrongRef<ASObject> object(operand(0).toObject());
        pop(1);
        doEnumerate(object.get());
        return;
    }
    case 0x60:
    case 0x61:
    case 0x62:
    case 0x63:
    case 0x64:
    case 0x65: {
        need(2);
        // The top operand becomes the 32-bit right side and the lower one is changed in place. For
        // the shifts the top is the count: 1 beneath 3 with code 0x63 asks for 1 shifted left by
        // 3.
        const int32_t a = operand(0).toInt();
        ASValue& b = operand(1);
        switch (code) {
        case 0x60:
            b.bitAnd(a);
            break;
        case 0x61:
            b.bitOr(a);
            break;
        case 0x62:
            b.bitXor(a);
            break;
        case 0x63:
            b.shiftLeft(a);
            break;
        case 0x64:
            b.shiftRight(a);
            break;
        default:
            b.shiftRightUnsigned(a);
            break;
        }
        pop(1);
        return;
    }
    case 0x67: {  // Greater
        need(2);
        ASValue& b = operand(1);
        const bool greater = b.isString() ? b.getStringRef().greaterThan(operand(0).getStringRef())
                                          : b.toNumber() > operand(0).toNumber();
        b.setBool(greater);
        pop(1);
        return;
    }
    case 0x69: {  // Extends
        need(2);
        const ASValue superclass = operand(0);
        ASObject* subclass = operand(1).toObject();
        // Extends pushes no result, so the operands can go before the work starts; superclass was
        // copied out for that reason.
        pop(2);
        if (subclass == nullptr) {
            return;
        }
        void* block = swf_new(sizeof(ASObject));
        StrongRef<ASObject> prototype(block != nullptr ? new (block) ASObject(mEnv.getPlayer()) : nullptr);
        if (!prototype) {
            return;
        }
        // The subclass gets a fresh object as its prototype, with the superclass's prototype as
        // parent, so that inherited members are found without sharing one object between both
        // classes. If the superclass has no prototype object, the new one stays without that
        // parent.
        ASValue superPrototype;
        if (ASObject* super = superclass.toObject()) {
            super->getMemberByName(String("prototype"), superPrototype);
        }
        if (ASObject* parent = superPrototype.toObject()) {
            prototype->setPrototype(parent);
        }
        // Records the superclass as the constructor of the new prototype; doCallFunction looks for
        // such a recorded constructor when the value it is to call is an object.
        prototype->setConstructor(superclass);
        subclass->setMemberByName(String("prototype"), ASValue(prototype.get()));
        return;
    }
    default:
        // Codes this player does not know are skipped.
        return;
    }
}

// A text literal of a Push record, interned on its first run; the record
// is then rewritten to name its entry in the literal table.
void ActionRun::pushLiteral(int32_t typeAt, int32_t& at, int32_t end)
{
    Array<const String*>& literals = mBuffer.literals();
    const String literal = text(at, end);
    Player* player = mEnv.getPlayer();
    const String* interned = player != nullptr ? player->internString(literal) : nullptr;
    // Without a player, or when interning yields nothing, the text is pushed directly and the
    // record stays as it is, to be tried again on the next run.
    if (interned == nullptr) {
        pushSlot().setString(literal);
        return;
    }
    pushSlot().setString(*interned);
    // The record now names the literal, so the next run pushes it without
    // interning it again; it keeps its length, the index taking the place
    // of the first two bytes of the text.
    const bool terminated = at - typeAt == literal.length() + 2;
    if (literal.length() > 0 && terminated && literals.size() < ActionBuffer::kMaxLiterals) {
        const int32_t index = literals.size();
        // The index written into the code means something only together with this table, so
        // entries must keep their positions for as long as the rewritten bytes are in use.
        literals.push_back(interned);
        mCode[typeAt] = 10;
        mCode[typeAt + 1] = uint8_t(index);
        mCode[typeAt + 2] = uint8_t(index >> 8);
    }
}

inline void ActionRun::doPush(int32_t at, int32_t end)
{
    Array<const String*>& dictionary = mBuffer.dictionary();
    Array<const String*>& literals = mBuffer.literals();
    // One record may hold many values, pushed in order so that the last ends on top. An item cut
    // short by the record's end stops the record there; the values before it stay pushed and run()
    // goes on with the next record.
    while (at < end && !mEnded) {
        const int32_t typeAt = at;
        const uint8_t type = mCode[at++];
        const int32_t left = end - at;
        switch (type) {
        case 0:
            pushLiteral(typeAt, at, end);
            break;
        case 1: {
            if (left < 4) {
                return;
            }
            // The four bytes are assembled low byte first and their bits copied into a float: 00
            // 00 C0 3F is 0x3FC00000, which is 1.5. memcpy is used because a pointer cast would
            // break the aliasing rules.
            const uint32_t bits = uint32_t(u16(at)) | (uint32_t(u16(at + 2)) << 16);
            float number = 0;
            std::memcpy(&number, &bits, 4);
            push(ASValue(double(number)));
            at += 4;
            break;
        }
        case 2:
            pushSlot().setObject(nullptr);
            break;
        case 3:
            pushSlot();
            break;
        case 4: {
            if (left < 1) {
                return;
            }
            const int32_t n = mCode[at++];
            if (const ASValue* slot = registerSlot(n)) {
                // Registers live apart from the stack: the slot stays valid.
                push(*slot);
            } else {
                // An undefined value is still pushed, so the actions that follow find the number
                // of operands they expect.
                log_error("push register[%d] -- register out of bounds!\n", n);
                pushSlot();
            }
            break;
        }
        case 5:
            if (left < 1) {
                return;
            }
            pushSlot().setBool(mCode[at++] != 0);
            break;
        case 6: {
            if (left < 8) {
                return;
            }
            // A double is stored with its high half first, though each half is low byte first: 1.0
            // is 00 00 F0 3F 00 00 00 00. Reading it as one 8-byte integer would swap the halves.
            const uint64_t high = uint32_t(u16(at)) | (uint32_t(u16(at + 2)) << 16);
            const uint64_t low = uint32_t(u16(at + 4)) | (uint32_t(u16(at + 6)) << 16);
            const uint64_t bits = (high << 32) | low;
            double number = 0;
            std::memcpy(&number, &bits, 8);
            push(ASValue(number));
            at += 8;
            break;
        }
        case 7:
            if (left < 4) {
                return;
            }
            // Assembled unsigned and then converted, so FF FF FF FF becomes -1.
            push(ASValue(int32_t(uint32_t(u16(at)) | (uint32_t(u16(at + 2)) << 16))));
            at += 4;
            break;
        case 8:
        case 9: {
            if (left < (type == 8 ? 1 : 2)) {
                return;
            }
            // The two types differ only in the width of the index, 1 byte or 2. An index past the
            // dictionary pushes the number 0 and an empty entry pushes an empty text, so the item
            // yields one value in either case.
            const int32_t index = type == 8 ? mCode[at] : u16(at);
            at += type == 8 ? 1 : 2;
            if (index >= dictionary.size()) {
                log_error("error: dict_lookup(%d) is out of bounds!\n", index);
                pushSlot().setNumber(0);
            } else if (dictionary[index] != nullptr) {
                pushSlot().setString(*dictionary[index]);
            } else {
                pushSlot().setString("");
            }
            break;
        }
        case 10: {
            if (left < 2) {
                return;
            }
            const int32_t index = u16(at);
            // This ends the section, unlike a bad dictionary index, because the item's length
            // comes from the literal: without it the place of the next item is unknown.
            if (index >= literals.size()) {
                log_error("error: dict_lookup(%d) is out of bounds!\n", index);
                mEnded = true;
                return;
            }
            pushSlot().setString(*literals[index]);
            // The index overlies the first two bytes of the text, so the step is the whole text
            // and its terminator. For "abc" that is 4 bytes, which with the type byte makes the
            // original 5.
            at += literals[index]->length() + 1;
            at = at > end ? end : at;
            break;
        }
        default:
            // Another type byte is consumed alone.
            break;
        }
    }
}

void ActionRun::doGetUrl(const String& url, const ASValue& target)
{
    static const char kPrefix[] = "FSCommand:";
    // The test is case-sensitive. For "FSCommand:quit" the player receives "quit" as the command
    // and the target's text as its argument. Without a player the command is dropped; it does not
    // fall through to loadMovie.
    if (strncmp(url.c_str(), kPrefix, sizeof(kPrefix) - 1) == 0) {
        String scratch;
        if (Player* player = mEnv.getPlayer()) {
            player->fsCommand(url.c_str() + sizeof(kPrefix) - 1, target.toString(scratch).c_str());
        }
        return;
    }
    mEnv.loadMovie(url, target);
}

void ActionRun::doGotoFrame2(uint8_t flags)
{
    need(1);
    const bool play = flags != 0;
    const ASValue frame = operand(0);
    pop(1);
    SpriteControl* sprite = targetSprite();
    // The operand has already been popped, so giving up here leaves the stack right and both frame
    // and play state unchanged.
    if (sprite == nullptr || frame.isUndefined()) {
        return;
    }
    if (frame.isString()) {
        // A text is tried as a label first and as a number second, so a frame labelled "12" wins
        // over frame number 12. A text that is neither returns before the play state is touched.
        if (!sprite->gotoLabeledFrame(frame.getStringRef())) {
            double number = 0;
            if (!string_to_number(frame.getStringRef().c_str(), &number)) {
                return;
            }
            sprite->gotoFrame(script_index(number));
        }
    } else {
        const double number = frame.toNumber();
        if (std::isnan(number)) {
            return;
        }
        sprite->gotoFrame(script_index(number));
    }
    // Reached only after a label was found or a frame number was passed on.
    sprite->setPlayState(play ? 0 : 1);
}

void ActionRun::doStartDrag()
{
    need(3);
    ASObject* target = mEnv.findTargetByValue(operand(0));
    if (target == nullptr || !target->is(ASObject::kCharacterId)) {
        String scratch;
        log_error("error: startDrag of invalid target '%s'.\n", operand(0).toString(scratch).c_str());
        // Goes on with a null target instead of returning, because the remaining operands, up to
        // seven in all, must still be popped.
        target = nullptr;
    }
    const bool lockCenter = operand(1).toBool();
    const bool constrain = operand(2).toBool();
    pop(3);
    // Without a rectangle the record keeps (0, 0, 1, 1), unused.
    float rect[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    if (constrain) {
        // The four edges are on the stack only when constrain is true, so this second need() and
        // its pop must stay inside the test.
        need(4);
        // Pushed left, top, right, bottom: the bottom lies on top.
        for (int32_t i = 0; i < 4; ++i) {
            rect[3 - i] = float(operand(i).toNumber());
        }
        pop(4);
    }
    SpriteControl* sprite = target != nullptr ? target->getSpriteControl() : nullptr;
    if (sprite != nullptr) {
        sprite->startDragging(lockCenter, constrain, rect[0], rect[1], rect[2], rect[3]);
    }
}

void ActionRun::doDefineFunction(uint8_t code, int32_t at, int32_t end, int32_t& next)
{
    const bool two = code == 0x8E;
    // The payload holds the name, the parameter count, for DefineFunction2 the register count and
    // flags, then the parameters and last the body's length. The body itself follows the record,
    // so it starts at `end`.
    const String name = text(at, end);
    if (end - at < 2) {
        return;
    }
    int32_t count = u16(at);
    at += 2;
    uint8_t registerCount = 0;
    uint16_t flags = 0;
    if (two) {
        if (end - at < 3) {
            return;
        }
        registerCount = mCode[at];
        flags = uint16_t(u16(at + 1));
        at += 3;
    }
    struct Param {
        int32_t reg;
        String name;
    };
    Array<Param> params;
    for (int32_t i = 0; i < count && at < end; ++i) {
        // In a DefineFunction2 record a register byte precedes each parameter name; parameters of
        // a plain DefineFunction carry 0.
        int32_t reg = 0;
        if (two) {
            reg = mCode[at++];
        }
        params.push_back(Param{reg, text(at, end)});
    }
    if (end - at < 2) {
        return;
    }
    const int32_t bodyStart = end;
    const int32_t bodyLength = u16(at);
    if (bodyStart + bodyLength > mStop) {
        log_error("error: function '%s' runs to %d -- this section only runs to %d\n", name.c_str(),
                  bodyStart + bodyLength, mStop);
        // A body that does not fit leaves no sound place to resume, so next is moved to the end of
        // the section and the run finishes there without defining the function.
        next = mStop;
        return;
    }
    // Resumes after the body: a record ending at 60 with a body of 25 bytes continues at 85.
    next = bodyStart + bodyLength;
    if (name.length() > 0) {
        ASValue existing;
        if (mEnv.getTargetMember(name, existing)) {
            ASScriptFunction* function = as_cast<ASObject::kScriptFunctionId, ASScriptFunction>(existing.toObject());
            // A section that runs again meets its own definitions again. When the target already
            // holds the function made from the same data at the same offset, that object is kept,
            // along with any members script has stored on it.
            if (function != nullptr && function->getActionBuffer().sharesDataWith(mBuffer) &&
                function->getBodyStart() == bodyStart) {
                return;
            }
        }
    }
    void* block = swf_new(sizeof(ASScriptFunction));
    if (block == nullptr) {
        return;
    }
    // The With entries open at the definition go into the function, and run_action_body starts its
    // run from them, so the body sees the same scopes wherever it is called from.
    StrongRef<ASScriptFunction> function(new (block) ASScriptFunction(mEnv.getPlayer(), mBuffer, bodyStart, mWith));
    function->setTarget(mEnv.getTarget());
    if (two) {
        function->setFunction2(true);
        function->setLocalRegisterCount(registerCount);
        function->setFlags(flags);
    }
    for (const Param& param : params) {
        function->addArg(param.reg, param.name);
    }
    function->setBodyLength(bodyLength);
    function->setName(name);
    // A named function becomes a member of the target and pushes nothing; a nameless one is an
    // expression, whose value is left on the stack.
    if (name.length() > 0) {
        mEnv.setTargetMember(name, ASValue(function.get()));
    } else {
        push(ASValue(function.get()));
    }
}

void ActionRun::doCallFunction()
{
    need(2);
    // From the top down: the function or its name, the argument count, then the arguments. In a
    // stack of 10 values with 2 arguments, the name is at 9, the count at 8 and the arguments at 7
    // and 6; the final pop removes 4 and the result takes their place.
    const ASValue nameValue = operand(0);
    int32_t n = operand(1).toInt();
    const int32_t available = stack().size() - 2;
    n = n < 0 ? 0 : (n > available ? available : n);
    ASValue thisValue;
    thisValue.setObject(nullptr);
    ASValue function = nameValue;
    String name("?");
    StrongRef<ASObject> previousTarget;
    bool targetSwapped = false;
    if (nameValue.isString()) {
        name = nameValue.getStringRef();
        int32_t withIndex = -1;
        function = mEnv.getVariable(name, mWith, &withIndex);
        // A function found through a With entry runs with that entry's object as the target if it
        // is a character. The old target is held and put back after the call.
        if (withIndex >= 0) {
            ASObject* object = mWith[withIndex].object.get();
            if (object != nullptr && object->is(ASObject::kCharacterId)) {
                previousTarget = mEnv.getTarget();
                mEnv.setTarget(object);
                targetSwapped = true;
            }
        }
    }
    if (ASObject* object = function.toObject()) {
        ASValue constructor;
        if (object->getConstructor(constructor)) {
            // Calling "super" runs the recorded constructor with the object itself as `this`; for
            // other names the constructor is called with a null `this`.
            if (name.equals("super")) {
                object->attachConstructor(constructor);
                thisValue.setObject(object);
            }
            function = constructor;
        }
    }
    // Logged without returning, so the operands are popped and one result is pushed here too.
    if (!function.isFunction()) {
        log_error("error in call_function: '%s' is not a function\n", name.c_str());
    }
    ASValue result;
    call_method(result, function, &mEnv, thisValue, n, stack().size() - 3, name.c_str());
    if (targetSwapped) {
        mEnv.setTarget(previousTarget.get());
    }
    pop(2 + n);
    push(result);
}

void ActionRun::doCallMethod()
{
    need(3);
    const ASValue nameValue = operand(0);
    const ASValue object = operand(1);
    int32_t n = operand(2).toInt();
    const int32_t available = stack().size() - 3;
    n = n < 0 ? 0 : (n > available ? available : n);
    // The name, the object and the count take the top three places, so the first argument is the
    // fourth value from the top.
    const int32_t firstArg = stack().size() - 4;
    const String name(nameValue.isString() ? nameValue.getStringRef() : String());
    ASValue result;
    ASValue method;
    if (name.length() > 0 && object.getMember(name, method)) {
        call_method(result, method, &mEnv, object, n, firstArg, name.c_str());
    } else if (!nameValue.isUndefined() && name.length() > 0) {
        log_error("error: can't find method %s\n", name.c_str());
    } else if (ASObject* target = object.toObject()) {
        ASValue constructor;
        if (target->is(ASObject::kFunctionId)) {
            // A function called without a name receives itself as `this`.
            call_method(result, object, &mEnv, object, n, firstArg, name.c_str());
        } else if (target->thisRedirect().get() != nullptr && target->getConstructor(constructor)) {
            target->attachConstructor(constructor);
            call_method(result, constructor, &mEnv, object, n, firstArg, name.c_str());
        } else {
            log_error("error: call_method can't call constructor 0x%p.%s\n", static_cast<void*>(target), name.c_str());
        }
    }
    // Every path above ends here, so a call leaves exactly one value in place of its operands,
    // even when it failed.
    pop(3 + n);
    push(result);
}

// A new object of the constructor: its prototype object answers "this"
// for the object, as the local "super" of the constructor's calls does.
StrongRef<ASObject> construct_script_object(ASEnvironment& env, const ASValue& constructor, int32_t n, int32_t firstArg,
                                            const char* name)
{
    void* block = swf_new(sizeof(ASObject));
    StrongRef<ASObject> object(block != nullptr ? new (block) ASObject(env.getPlayer()) : nullptr);
    if (!object) {
        return object;
    }
    // Has to happen before the constructor runs, since its body may already use inherited members
    // and "super".
    if (ASObject* prototype = object->attachConstructor(constructor)) {
        prototype->thisRedirect() = object.get();
        // The class's own members were copied onto the object; what it
        // inherits stays reachable through the superclass's prototype, which
        // is also where "super" looks first.
        ASValue classPrototype;
        if (ASObject* function = constructor.toObject()) {
            function->getMemberByName(String("prototype"), classPrototype);
        }
        if (ASObject* inherited = classPrototype.toObject()) {
            prototype->setPrototype(inherited->getProto());
        }
    }
    // What the constructor returns is dropped; the new object is the value of the expression
    // whatever its body returned.
    ASValue ignored;
    call_method(ignored, constructor, &env, ASValue(object.get()), n, firstArg, name);
    object->setConstructor(constructor);
    return object;
}

StrongRef<ASObject> construct_native_object(ASEnvironment& env, const ASValue& constructor, int32_t n, int32_t firstArg,
                                            const char* name)
{
    // A native constructor builds its own object and returns it, so `this` is null and the call's
    // result is the new object. A result that is not an object leaves nothing made.
    ASValue thisValue;
    thisValue.setObject(nullptr);
    ASValue result;
    call_method(result, constructor, &env, thisValue, n, firstArg, name);
    return StrongRef<ASObject>(result.toObject());
}

void stamp_collection_mark(ASObject* object)
{
    // Accepts null, so both callers can pass on a failed construction without testing it.
    if (object != nullptr && object->getPlayer() != nullptr) {
        object->setMark(object->getPlayer()->getCollectionMark());
    }
}

void ActionRun::doNewObject()
{
    need(2);
    String scratch;
    const String className(operand(0).toString(scratch));
    int32_t n = operand(1).toInt();
    pop(2);
    n = n < 0 ? 0 : (n > stack().size() ? stack().size() : n);
    // The name and the count are already popped, so the first argument is on top. The arguments
    // stay on the stack during construction and are popped only afterwards.
    const int32_t firstArg = stack().size() - 1;
    const ASValue constructor = mEnv.getVariable(className, mWith);
    ASObject* function = constructor.toObject();
    StrongRef<ASObject> made;
    ASValue result;
    if (function != nullptr && function->is(ASObject::kCppFunctionId)) {
        made = construct_native_object(mEnv, constructor, n, firstArg, "new");
        result.setObject(made.get());
    } else if (function != nullptr && function->is(ASObject::kScriptFunctionId)) {
        made = construct_script_object(mEnv, constructor, n, firstArg, className.c_str());
        result.setObject(made.get());
    } else {
        // result stays undefined for an unknown class, and the arguments are still popped below.
        log_error("can't create object with unknown class '%s'\n", className.c_str());
    }
    stamp_collection_mark(made.get());
    pop(n);
    push(result);
}

void ActionRun::doNewMethod()
{
    need(3);
    const ASValue method = operand(0);
    const ASValue object = operand(1);
    int32_t n = operand(2).toInt();
    pop(3);
    n = n < 0 ? 0 : (n > stack().size() ? stack().size() : n);
    const int32_t firstArg = stack().size() - 1;
    ASValue constructor = method;
    // The top operand is either the constructor itself or its name in the object beneath. The
    // value is cleared before the lookup so that a name not found cannot be mistaken for a
    // constructor.
    if (!method.isFunction()) {
        constructor.setUndefined();
        if (ASObject* target = object.toObject()) {
            target->getMemberByName(method.getStringRef(), constructor);
        }
    }
    ASObject* function = constructor.toObject();
    StrongRef<ASObject> made;
    if (function != nullptr && function->is(ASObject::kCppFunctionId)) {
        made = construct_native_object(mEnv, constructor, n, firstArg, "???");
    } else if (function != nullptr && function->is(ASObject::kScriptFunctionId)) {
        made = construct_script_object(mEnv, constructor, n, firstArg, "???");
    }
    stamp_collection_mark(made.get());
    pop(n);
    push(ASValue(made.get()));
}

void ActionRun::doGetMember()
{
    need(2);
    const ASValue name = operand(0);
    const ASValue target = operand(1);
    ASValue result;
    if (ASObject* object = target.toObject()) {
        // Holds the object while getters or __resolve run script, which could drop the other
        // references to it.
        const StrongRef<ASObject> keep(object);
        bool found = false;
        // A number goes to the lookup by value. NaN is kept out and looked up by its text, like
        // any other name.
        if (name.tag() == ASValue::kNumber && !std::isnan(name.toNumber())) {
            found = object->getMemberByValue(name, result);
        } else {
            String scratch;
            found = object->getMemberByName(name.toString(scratch), result);
        }
        ASValue resolve;
        if (!found) {
            result.setUndefined();
            // __resolve is asked only when the member is missing. The name is pushed as its single
            // argument and popped after the call, so the slots of this action are back on top when
            // the result is stored.
            if (object->getMemberByName(String("__resolve"), resolve) && resolve.isFunction()) {
                push(name);
                call_method(result, resolve, &mEnv, target, 1, stack().size() - 1, "__resolve");
                pop(1);
            }
        }
    } else {
        // A target that is not an object, such as a text, answers for its own members. A property
        // found this way has its getter called here with the target as `this`; the separate value
        // keeps the property intact until its getter has returned.
        target.getMember(name.getStringRef(), result);
        if (result.tag() == ASValue::kProperty) {
            ASValue value;
            result.callPropertyGetter(target, value);
            result = value;
        }
    }
    setOperand(1, result);
    pop(1);
}

void ActionRun::doSetMember()
{
    // From the top down: the value, the name, the object. All three are copied or held first,
    // since a setter may run script. When the target is no object the assignment is dropped.
    need(3);
    const ASValue value = operand(0);
    const ASValue name = operand(1);
    const StrongRef<ASObject> object(operand(2).toObject());
    if (object) {
        if (name.tag() == ASValue::kNumber && !std::isnan(name.toNumber())) {
            object->setMemberByValue(name, value);
        } else {
            object->setMemberByName(name.getStringRef(), value);
        }
    }
    pop(3);
}

void ActionRun::doEnumerate(ASObject* object)
{
    ASValue end;
    end.setObject(nullptr);
    // The null goes beneath the names as the end marker: script pops names until it meets it. A
    // missing object pushes the marker alone, so such a loop ends at once.
    push(end);
    if (object == nullptr) {
        return;
    }
    Array<ASValue> names;
    object->enumerate(names);
    for (const ASValue& name : names) {
        push(name);
    }
}

void ActionRun::doDelete2()
{
    need(1);
    const String name(operand(0).getStringRef());
    const ASValue found = mEnv.getVariableRaw(name, mWith);
    bool deleted = false;
    // A variable that exists but holds undefined counts as not found, so deleting it twice answers
    // true and then false.
    if (!found.isUndefined()) {
        const int32_t local = mEnv.findLocal(name, true);
        ASValue current;
        // A local hides a target member of the same name, so only the local is cleared. Its entry
        // stays in place, holding undefined.
        if (local >= 0) {
            mEnv.localAt(local).value.setUndefined();
        } else if (mEnv.getTargetMember(name, current)) {
            mEnv.setTargetMember(name, ASValue());
        }
        deleted = true;
    }
    operand(0).setBool(deleted);
}

void run_action_body(ASScriptFunction& function, ASEnvironment& env, ASValue* result)
{
    // The run works on an ActionBuffer of its own, so the processed position it reaches must be
    // copied back to the function's buffer at the end for later calls to find.
    ActionBuffer buffer(function.getActionBuffer());
    // Gives registerSlot the size of this activation's block. A plain function passes 0, which
    // goes unused because its registers are the global ones.
    const int32_t registers = function.isFunction2() ? function.getRegisterBlockSize() : 0;
    ActionRun run(buffer, env, function.getBodyStart(), function.getBodyLength(), result, function.getWithStack(),
                  function.isFunction2(), registers);
    run.run();
    function.getActionBuffer().setProcessedAt(buffer.getProcessedAt());
}

}  // namespace

void ActionBuffer::execute(ASEnvironment& env, int32_t start, int32_t length, ASValue* result,
                           const Array<WithStackEntry>& withStack, bool isFunction2)
{
    // An empty or misplaced range runs nothing and leaves result untouched; a range that merely
    // runs too far is cut by ActionRun.
    if (start < 0 || length <= 0 || start >= bytes().size()) {
        return;
    }
    ActionRun run(*this, env, start, length, result, withStack, isFunction2,
                  isFunction2 ? env.localRegisters().size() : 0);
    // The debugger frame must be pushed and popped in pairs. run() comes back here however the
    // section ends, so the pop below needs no other path.
    debugger_push_frame("actions", env, env.getLocalCount());
    run.run();
    debugger_pop_frame(env);
}

void install_action_body_runner()
{
    // The setter returns the runner it replaced, and a different one found there is put back, so
    // the first runner installed stays. Calling this again has no further effect.
    const ASScriptFunction::BodyRunner previous = ASScriptFunction::setBodyRunner(run_action_body);
    if (previous != nullptr && previous != run_action_body) {
        ASScriptFunction::setBodyRunner(previous);
    }
}

}  // namespace swfcore
