/*
 * Implements the script array as a dense list of values on top of ASObject. Names and numeric keys
 * are turned into an index, and whatever is no usable index falls through to the object's ordinary
 * members. Indexed writes and push go through setElement, which grows the list and keeps it within
 * kIndexLimit. AS2 arrays come from make_array followed by construct, AS3 ones from the class
 * registry, and pushReferents and clearRefs tie the elements into the marking of live objects.
 */
#include "swfcore/script/ASArray.h"

#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/script/ASClass.h"
#include "swfcore/script/ASCppFunction.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/BuiltinMethods.h"
#include "swfcore/script/ClassRegistry.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/StandardMembers.h"

namespace swfcore {

namespace {

constexpr int32_t kLengthMember = 47;

// The index a name of digits alone stands for (the empty name is 0), or -1
// for any other name. Values too large for an element read as the limit,
// which setElement refuses.
int32_t index_of_name(const String& name)
{
    const char* text = name.c_str();
    int64_t index = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') {
            return -1;
        }
        // Digits past the limit are no longer added, so a long name cannot overflow, but the loop
        // runs on to reject a later non-digit. Leading zeros do not count: 007 is 7.
        if (index < ASArray::kIndexLimit) {
            index = index * 10 + (*c - '0');
        }
    }
    return index < ASArray::kIndexLimit ? int32_t(index) : ASArray::kIndexLimit;
}

// Keys of number type that are not NaN address elements directly.
bool is_index_key(const ASValue& key)
{
    return key.tag() == ASValue::kNumber && key.toNumber() == key.toNumber();
}

ASObject* make_array(Player* player)
{
    void* block = swf_new(sizeof(ASArray));
    return block != nullptr ? new (block) ASArray(player) : nullptr;
}

// Fills the array already made as `this`, while as_array_init makes a new one and returns it as
// the result.
void construct_this(const FunctionCall& call)
{
    if (ASArray* array = as_array(call.thisObject)) {
        array->construct(call);
    }
}

ASValue native_function(Player* player, NativeFunction native)
{
    void* block = swf_new(sizeof(ASCppFunction));
    return ASValue(block != nullptr ? new (block) ASCppFunction(player, native, 0) : nullptr);
}

constexpr struct {
    const char* name;
    int32_t value;
} kSortFlags[] = {
    {"CASEINSENSITIVE", 1}, {"DESCENDING", 2}, {"UNIQUESORT", 4}, {"RETURNINDEXEDARRAY", 8}, {"NUMERIC", 16},
};

void add_sort_flags(ASObject* object)
{
    for (const auto& flag : kSortFlags) {
        ASValue value(double(flag.value));
        object->setBuiltinMember(String(flag.name), value);
    }
}

// Guards the conversion to text against an array that holds itself.
thread_local int32_t sJoinDepth = 0;
// Arrays nested deeper than this read as empty text, which is what ends the conversion of one that
// contains itself.
constexpr int32_t kMaxJoinDepth = 64;

}  // namespace

ASArray::ASArray(Player* player) : ASObject(player)
{
    // Every array is made by the AS2 array constructor (instanceof Array);
    // the one native of table 9 serves them all.
    ASValue constructor;
    if (get_builtin_method(kArrayMethods, String("constructor"), &constructor)) {
        setConstructor(constructor);
    }
}

ASArray::~ASArray()
{
    mValues.reserve(0);
}

const char* ASArray::toString()
{
    String text("");
    if (sJoinDepth < kMaxJoinDepth) {
        ++sJoinDepth;
        // A copy: converting an element must not see the block move.
        const Array<ASValue> values(mValues);
        String scratch;
        for (int32_t i = 0; i < values.size(); ++i) {
            if (i > 0) {
                text.append(",");
            }
            text.append(values[i].toString(scratch).c_str());
        }
        --sJoinDepth;
    }
    // Kept in a member because the caller gets a bare pointer, which the next toString on this
    // array replaces.
    mText = text;
    return mText.c_str();
}

bool ASArray::getStandardMember(int32_t index, ASValue& result)
{
    if (index != kLengthMember) {
        return false;
    }
    result.setNumber(double(mValues.size()));
    return true;
}

bool ASArray::getMember(const String& name, ASValue& result)
{
    // Built-in methods and named members win over elements; the name is read as an index only when
    // neither is found.
    if (get_builtin_method(kArrayMethods, name, &result) || ASObject::getMember(name, result)) {
        return true;
    }
    const int32_t index = index_of_name(name);
    if (index < 0 || index >= mValues.size()) {
        return false;
    }
    result = mValues[index];
    return true;
}

bool ASArray::setMember(const String& name, const ASValue& value)
{
    const int32_t index = index_of_name(name);
    if (index >= 0 && setElement(index, value)) {
        return true;
    }
    return ASObject::setMember(name, value);
}

bool ASArray::getMemberByValue(const ASValue& key, ASValue& result)
{
    if (is_index_key(key)) {
        const int32_t index = key.toInt();
        if (index >= 0 && index < mValues.size()) {
            result = mValues[index];
            return true;
        }
    }
    return ASObject::getMemberByValue(key, result);
}

bool ASArray::setMemberByValue(const ASValue& key, const ASValue& value)
{
    if (is_index_key(key) && setElement(key.toInt(), value)) {
        return true;
    }
    // A refused index (negative, too large) is kept as a named member
    // rather than dropped.
    return ASObject::setMemberByValue(key, value);
}

// Lists every index below the length, including gaps that were never assigned.
void ASArray::enumerate(Array<ASValue>& names)
{
    ASObject::enumerate(names);
    for (int32_t i = 0; i < mValues.size(); ++i) {
        names.push_back(ASValue(double(i)));
    }
}

// One value can refer to an object and to a property target, and both need marking. clearRefs has
// to look at the same two.
void ASArray::pushReferents(Player& player)
{
    ASObject::pushReferents(player);
    for (const ASValue& value : mValues) {
        if (ASObject* object = value.toObject()) {
            player.pushMarked(object);
        }
        if (ASObject* target = value.getPropertyTarget()) {
            player.pushMarked(target);
        }
    }
}

void ASArray::clearRefs(int32_t mark)
{
    ASObject::clearRefs(mark);
    for (ASValue& value : mValues) {
        ASObject* object = value.toObject();
        if (object != nullptr && object->getMark() < mark) {
            // The element stays in place as undefined, so the length and the later indices do not
            // shift.
            value.setUndefined();
        }
        ASObject* target = value.getPropertyTarget();
        if (target != nullptr && target->getMark() < mark) {
            value.setPropertyTarget(nullptr);
        }
    }
}

void ASArray::construct(const FunctionCall& call)
{
    // Both fields at -1 mean the arguments lie on the stack, with their count on top and the first
    // element just below it. A stack of c, b, a, 3 from the bottom up gives the array a, b, c.
    if (call.nargs == -1 && call.firstArgIndex == -1) {
        if (call.env == nullptr || call.env->stackSize() == 0) {
            return;
        }
        Array<ASValue>& stack = call.env->stack();
        int32_t count = stack[stack.size() - 1].toInt();
        stack.resize(stack.size() - 1);
        // A count from the script may be negative or exceed what the stack holds, so it is clamped
        // before the elements are read and removed.
        count = count < 0 ? 0 : (count > stack.size() ? stack.size() : count);
        for (int32_t i = 0; i < count; ++i) {
            push(stack[stack.size() - 1 - i]);
        }
        stack.resize(stack.size() - count);
        return;
    }
    const ASValue& first = call.arg(0);
    if (call.nargs == 1 && is_index_key(first)) {
        // A single number is a length and not an element: 5 gives five unset elements. Zero,
        // negative and too large counts leave the array as it is.
        const int32_t count = first.toInt();
        if (count > 0 && count < kIndexLimit) {
            mValues.resize(count);
        }
        return;
    }
    for (int32_t i = 0; i < call.nargs; ++i) {
        push(call.arg(i));
    }
}

bool ASArray::setElement(int32_t index, const ASValue& value)
{
    if (index < 0 || index >= kIndexLimit) {
        return false;
    }
    if (index >= mValues.size()) {
        // The value may be one of the elements, which growing moves.
        const ASValue copy(value);
        // Writing past the end fills the gap with default values: index 5 on a list of 2 makes the
        // length 6.
        mValues.resize(index + 1);
        mValues[index] = copy;
        return true;
    }
    mValues[index] = value;
    return true;
}

// At kIndexLimit elements setElement refuses and the value is dropped without notice.
void ASArray::push(const ASValue& value)
{
    setElement(mValues.size(), value);
}

void ASArray::removeAt(int32_t index)
{
    if (index < 0 || index >= mValues.size()) {
        return;
    }
    // Later elements move down one place, so the order is kept and the cost grows with the
    // distance to the end.
    for (int32_t i = index; i + 1 < mValues.size(); ++i) {
        mValues[i] = mValues[i + 1];
    }
    mValues.resize(mValues.size() - 1);
}

StrongRef<ASObject> createArray(Player* player)
{
    if (player != nullptr && player->isAS3()) {
        // The registry builds the instance from the AS3 Array class. If what comes back is no
        // array, as_array makes the result null.
        ASObject* made = player->getClassRegistry().createInstance(String(""), String("Array"));
        return StrongRef<ASObject>(as_array(made));
    }
    return StrongRef<ASObject>(make_array(player));
}

void as_array_init(const FunctionCall& call)
{
    Player* player = call.env != nullptr ? call.env->getPlayer() : nullptr;
    // The strong reference keeps the new array alive while construct runs and until the result
    // holds it.
    const StrongRef<ASObject> made(make_array(player));
    if (ASArray* array = as_array(made.get())) {
        array->construct(call);
    }
    call.result->setObject(made.get());
}

StrongRef<ASObject> registerArrayGlobal(Player* player)
{
    const ASValue function = native_function(player, as_array_init);
    StrongRef<ASObject> global(function.toObject());
    if (global) {
        // The sort flags are set on the function object itself, so scripts read them from the
        // global and not from an array.
        add_sort_flags(global.get());
    }
    return global;
}

ASClass* registerArrayClass(Player* player)
{
    ASClass* asClass = ASClass::createBuiltin(player, "Array", make_array, native_function(player, construct_this));
    if (asClass != nullptr) {
        add_sort_flags(asClass);
    }
    return asClass;
}

}  // namespace swfcore
