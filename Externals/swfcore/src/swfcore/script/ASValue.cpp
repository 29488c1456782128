/*
 * Implements the tagged script value: mTag says whether the storage holds a boolean, a number, a
 * shared or owned string, a counted object, a property or a getter and setter pair. A change of
 * form releases the old content first and then writes the new tag and payload. Conversions and
 * typeOf read a property through its getter by way of evaluated(), while a pair has to be called
 * explicitly with the object it belongs to. The bit operations replace the value with a number,
 * all but the unsigned shift going through to_int32_pinned.
 */
#include "swfcore/script/ASValue.h"

#include <cmath>
#include <cstring>
#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/String.h"
#include "swfcore/script/ASCppFunction.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/ASObject.h"
#include "swfcore/script/ASProperty.h"
#include "swfcore/script/BuiltinMethods.h"
#include "swfcore/script/CallDepthScope.h"

namespace swfcore {

namespace {

String* new_string(const char* text)
{
    void* block = swf_new(sizeof(String));
    return block != nullptr ? new (block) String(text) : nullptr;
}

String* copy_string(const String& text)
{
    void* block = swf_new(sizeof(String));
    return block != nullptr ? new (block) String(text) : nullptr;
}

const String& empty_string()
{
    static const String empty;
    return empty;
}

}  // namespace

double get_nan()
{
    // All bits set is a NaN in single precision, and it stays one when widened. memcpy moves the
    // bits without breaking the aliasing rules.
    const uint32_t bits = 0xFFFFFFFFu;
    float nan;
    memcpy(&nan, &bits, sizeof nan);
    return double(nan);
}

ASValue::ASValue(ASObject* object) : ASValue()
{
    setObject(object);
}

ASValue::ASValue(const uint16_t* text) : ASValue()
{
    // Makes an owned string to fill in place. If it could not be allocated the tag is not
    // kOwnedString, and the text is skipped.
    setString("");
    if (mTag == kOwnedString) {
        mOwned->assignUtf16(text);
        mOwned->invalidateHash();
    }
}

ASValue::ASValue(const char* text) : ASValue()
{
    setString(text);
}

// The whole payload travels as mPair, whatever the tag, and no reference count changes. The source
// must end up undefined, or its destructor would release what this value now owns.
ASValue::ASValue(ASValue&& other) noexcept : mTag(other.mTag), mFlags(other.mFlags), mPair(other.mPair)
{
    other.mTag = kUndefined;
    other.mFlags = 0;
    other.mPair = {nullptr, nullptr};
}

// Each placement new writes over a value that was just emptied by a move, so nothing is leaked or
// released twice.
void ASValue::swap(ASValue& other) noexcept
{
    ASValue held(std::move(other));
    new (&other) ASValue(std::move(*this));
    new (this) ASValue(std::move(held));
}

// Pointers are cleared before the counts are dropped, because a drop can destroy an object whose
// clean-up comes back to this value. The tag is left for the caller to set. A pair holds no counts
// and falls to the default.
void ASValue::releaseReference()
{
    switch (mTag) {
    case kOwnedString:
        if (mOwned != nullptr) {
            delete_string(mOwned);
            mOwned = nullptr;
        }
        break;
    case kObject:
        if (mObject != nullptr) {
            ASObject* object = mObject;
            mObject = nullptr;
            object->dropRef();
        }
        break;
    case kProperty: {
        ASProperty* property = mProperty.property;
        ASObject* target = mProperty.target;
        mProperty = {nullptr, nullptr};
        if (property != nullptr) {
            property->dropRef();
        }
        if (target != nullptr) {
            target->dropRef();
        }
        break;
    }
    default:
        break;
    }
}

void ASValue::setObject(ASObject* object)
{
    if (mTag == kObject && mObject == object) {
        return;
    }
    // Count the new object first: releasing the old may destroy its holder.
    if (object != nullptr) {
        object->addRef();
    }
    dropRefs();
    mTag = kObject;
    mObject = object;
}

// The function has no Player of its own, so when it serves as an accessor the call depth is
// counted by the target's Player.
void ASValue::setNativeFunction(NativeFunction callback)
{
    void* block = swf_new(sizeof(ASCppFunction));
    setObject(block != nullptr ? new (block) ASCppFunction(nullptr, callback, 0) : nullptr);
}

// A permanent string is referred to by address and not copied. Other text is copied before the old
// content is released, since it may live inside that content. If the copy fails, the value becomes
// undefined.
void ASValue::setString(const String& text)
{
    if (mTag == kOwnedString && mOwned == &text) {
        return;
    }
    if (text.isPermanent()) {
        dropRefs();
        mTag = kSharedString;
        mShared = &text;
        return;
    }
    String* copy = copy_string(text);
    dropRefs();
    if (copy == nullptr) {
        mTag = kUndefined;
        return;
    }
    mTag = kOwnedString;
    mOwned = copy;
}

void ASValue::setString(const char* text)
{
    // An owned string is rewritten in place, with null taken as empty text.
    if (mTag == kOwnedString) {
        *mOwned = text != nullptr ? text : "";
        return;
    }
    String* copy = new_string(text);
    dropRefs();
    if (copy == nullptr) {
        mTag = kUndefined;
        return;
    }
    mTag = kOwnedString;
    mOwned = copy;
}

// An existing pair keeps its setter, and any other content is released and the setter starts out
// null. The pair does not count its functions, so something else must keep them alive.
void ASValue::setGetter(ASFunction* getter)
{
    if (mTag != kPair) {
        dropRefs();
        mTag = kPair;
        mPair.setter = nullptr;
    }
    mPair.getter = getter;
}

void ASValue::setSetter(ASFunction* setter)
{
    if (mTag != kPair) {
        dropRefs();
        mTag = kPair;
        mPair.getter = nullptr;
    }
    mPair.setter = setter;
}

// The property starts without a target and reads as undefined until setPropertyTarget binds it. It
// reads the same way if the allocation failed and the pointer is null.
void ASValue::makeProperty(const ASValue& getter, const ASValue& setter)
{
    void* block = swf_new(sizeof(ASProperty));
    ASProperty* property = block != nullptr ? new (block) ASProperty(getter, setter) : nullptr;
    if (property != nullptr) {
        property->addRef();
    }
    dropRefs();
    mTag = kProperty;
    mProperty = {nullptr, property};
}

void ASValue::setPropertyTarget(ASObject* target)
{
    if (mTag != kProperty || mProperty.target == target) {
        return;
    }
    // The new target is counted and stored before the old one is dropped, because that drop may
    // run clean-up code which sees this value.
    if (target != nullptr) {
        target->addRef();
    }
    ASObject* old = mProperty.target;
    mProperty.target = target;
    if (old != nullptr) {
        old->dropRef();
    }
}

// Copying a bound property takes the value its getter gives now, while copying an unbound one
// shares the ASProperty. That lets an accessor definition be copied about and bound to a target
// later.
ASValue& ASValue::assign(const ASValue& other)
{
    if (this == &other) {
        return *this;
    }
    mFlags = other.mFlags;
    switch (other.mTag) {
    case kUndefined:
        mFlags = 0;
        setUndefined();
        break;
    case kBoolean:
        setBool(other.mBool);
        break;
    case kNumber:
        setNumber(other.mNumber);
        break;
    case kSharedString:
        setString(*other.mShared);
        break;
    case kOwnedString:
        setString(*other.mOwned);
        break;
    case kObject:
        setObject(other.mObject);
        break;
    case kProperty:
        if (other.mProperty.target != nullptr) {
            // Read into a temporary: the getter may look at this value.
            ASValue result;
            other.getPropertyValue(result);
            // The nested assignment brings in the flags of the temporary, so the ones taken from
            // other are saved and put back.
            const uint8_t flags = mFlags;
            *this = result;
            mFlags = flags;
        } else {
            if (other.mProperty.property != nullptr) {
                // Counted before the release, since this value may hold the last reference to the
                // same ASProperty.
                other.mProperty.property->addRef();
            }
            dropRefs();
            mTag = kProperty;
            mProperty = {nullptr, other.mProperty.property};
        }
        break;
    case kPair:
        // A pair is read through its getter and written through its setter
        // in place; a copy keeps both halves as a pair, never as a property.
        dropRefs();
        mTag = kPair;
        mPair = other.mPair;
        break;
    }
    return *this;
}

bool ASValue::isFunction() const
{
    return toFunction() != nullptr;
}

// Gives null for anything but a function object. A property is not evaluated here.
ASFunction* ASValue::toFunction() const
{
    return mTag == kObject ? as_cast<ASObject::kFunctionId, ASFunction>(mObject) : nullptr;
}

const String& ASValue::getStringRef() const
{
    switch (mTag) {
    case kSharedString:
        return *mShared;
    case kOwnedString:
        return *mOwned;
    default:
        return empty_string();
    }
}

const char* ASValue::toCString() const
{
    return getStringRef().c_str();
}

ASValue ASValue::evaluated() const
{
    ASValue result;
    getPropertyValue(result);
    return result;
}

// A string value returns its own text and leaves scratch alone; other forms write to scratch and
// return it. The reference is therefore good just as long as both the value and scratch stay
// unchanged.
const String& ASValue::toString(String& scratch) const
{
    switch (mTag) {
    case kUndefined:
        scratch = "undefined";
        break;
    case kBoolean:
        scratch = mBool ? "true" : "false";
        break;
    case kNumber: {
        char buffer[50];
        number_to_text(mNumber, buffer);
        scratch = buffer;
        break;
    }
    case kSharedString:
    case kOwnedString:
        return getStringRef();
    case kObject:
        scratch = mObject == nullptr ? "null" : mObject->toString();
        break;
    case kProperty: {
        // The evaluated value dies at the end of this block, so string text is copied to scratch
        // instead of being returned by reference.
        const ASValue value = evaluated();
        if (value.isString()) {
            scratch = value.getStringRef();
        } else {
            value.toString(scratch);
        }
        break;
    }
    case kPair:
        scratch = "";
        break;
    }
    return scratch;
}

// Undefined, null and text that does not parse give NaN, while a pair gives 0.
double ASValue::convertToNumber() const
{
    switch (mTag) {
    case kBoolean:
        return mBool ? 1.0 : 0.0;
    case kNumber:
        return mNumber;
    case kSharedString:
    case kOwnedString: {
        double result;
        return string_to_number(toCString(), &result) ? result : get_nan();
    }
    case kObject:
        return mObject == nullptr ? get_nan() : mObject->toNumber();
    case kProperty:
        return evaluated().toNumber();
    case kPair:
        return 0.0;
    default:
        return get_nan();
    }
}

// Cuts towards zero, so -3.7 gives -3. NaN gives 0 here, unlike in to_int32_pinned, and a number
// outside the 32-bit range, such as 3000000000, gives INT32_MIN.
int32_t ASValue::toInt() const
{
    const double number = toNumber();
    if (std::isnan(number)) {
        return 0;
    }
    const double truncated = std::trunc(number);
    if (truncated < -2147483648.0 || truncated > 2147483647.0) {
        return INT32_MIN;
    }
    return int32_t(truncated);
}

// NaN enters the bit operations as INT32_MIN, so an undefined value gives 0 for an AND with 1 and
// -2147483647 for an OR with 1.
void ASValue::bitAnd(int32_t n)
{
    setNumber(double(to_int32_pinned(toNumber()) & n));
}

void ASValue::bitOr(int32_t n)
{
    setNumber(double(to_int32_pinned(toNumber()) | n));
}

void ASValue::bitXor(int32_t n)
{
    setNumber(double(to_int32_pinned(toNumber()) ^ n));
}

void ASValue::shiftLeft(int32_t n)
{
    // Just the low five bits of the count matter, so 33 shifts by 1. The shift is done unsigned
    // because a signed one could overflow: 1073741824 shifted by 1 comes back as -2147483648.
    setNumber(double(int32_t(uint32_t(to_int32_pinned(toNumber())) << (n & 31))));
}

void ASValue::shiftRight(int32_t n)
{
    // The sign is carried down, so -8 shifted by 1 gives -4.
    setNumber(double(to_int32_pinned(toNumber()) >> (n & 31)));
}

void ASValue::shiftRightUnsigned(int32_t n)
{
    // Numbers beyond the 64-bit range keep no low bits, as the machine's
    // conversion gives.
    const double number = std::trunc(toNumber());
    const bool inRange = number >= -9223372036854775808.0 && number < 9223372036854775808.0;
    // Keeps the low 32 bits, so 4294967301 becomes 5 and -1 becomes 0xFFFFFFFF. Shifting the
    // latter by 28 gives 15, while a shift by 0 gives -1, as the result is stored as a signed
    // number. NaN fails both range tests and counts as 0.
    const uint32_t low = inRange ? uint32_t(uint64_t(int64_t(number))) : 0u;
    setNumber(double(int32_t(low >> (n & 31))));
}

// The range test comes before the cast, because casting a double that does not fit is undefined in
// C++.
int32_t to_int32_pinned(double value)
{
    if (std::isnan(value)) {
        return INT32_MIN;
    }
    const double truncated = std::trunc(value);
    return truncated < -2147483648.0 || truncated > 2147483647.0 ? INT32_MIN : int32_t(truncated);
}

bool ASValue::convertToBool() const
{
    switch (mTag) {
    case kBoolean:
        return mBool;
    case kNumber:
        return mNumber != 0.0 || std::isnan(mNumber);
    case kSharedString:
    case kOwnedString:
        // Any text with characters in it is true, including "0" and "false".
        return getStringRef().length() != 0;
    case kObject:
        return mObject != nullptr && mObject->toBool();
    case kProperty:
        return evaluated().toBool();
    default:
        return false;
    }
}

const char* ASValue::typeOf() const
{
    switch (mTag) {
    case kUndefined:
        return "undefined";
    case kBoolean:
        return "boolean";
    case kNumber:
        return "number";
    case kSharedString:
    case kOwnedString:
        return "string";
    case kObject:
        return mObject == nullptr ? "null" : mObject->typeOf();
    case kProperty:
        return evaluated().typeOf();
    default:
        // A pair has no type name, so callers must be ready for a null pointer.
        return nullptr;
    }
}

// Loose comparison: undefined equals null, and a number or boolean is compared with text as
// numbers, so 5 equals "5" and true equals "1". Two strings compare by text, two objects by
// identity.
bool ASValue::equals(const ASValue& other) const
{
    const Tag right = other.mTag;
    const bool rightString = other.isString();
    switch (mTag) {
    case kUndefined:
        return right == kUndefined || other.isNull();
    case kBoolean:
        if (right == kBoolean) {
            return mBool == other.mBool;
        }
        if (right == kNumber) {
            return mBool == other.toBool();
        }
        return rightString && toNumber() == other.toNumber();
    case kNumber:
        if (right == kBoolean || right == kNumber || rightString) {
            return mNumber == other.toNumber();
        }
        return false;
    case kSharedString:
    case kOwnedString:
        if (rightString) {
            return getStringRef() == other.getStringRef();
        }
        if (right == kBoolean || right == kNumber) {
            return toNumber() == other.toNumber();
        }
        return false;
    case kObject:
        if (right == kObject) {
            return mObject == other.mObject;
        }
        return mObject == nullptr && right == kUndefined;
    case kProperty:
        return evaluated().equals(other);
    default:
        return false;
    }
}

// A property on either side is evaluated first, and then the kinds must agree. Shared and owned
// strings count as one kind and compare by text. NaN does not equal itself, and pairs are never
// equal.
bool ASValue::strictEquals(const ASValue& other) const
{
    if (mTag == kProperty) {
        return evaluated().strictEquals(other);
    }
    if (other.mTag == kProperty) {
        return strictEquals(other.evaluated());
    }
    switch (mTag) {
    case kUndefined:
        return other.mTag == kUndefined;
    case kBoolean:
        return other.mTag == kBoolean && mBool == other.mBool;
    case kNumber:
        return other.mTag == kNumber && mNumber == other.mNumber;
    case kSharedString:
    case kOwnedString:
        return other.isString() && getStringRef() == other.getStringRef();
    case kObject:
        return other.mTag == kObject && mObject == other.mObject;
    default:
        return false;
    }
}

bool ASValue::instanceOf(ASObject* constructor) const
{
    if (mTag == kObject) {
        return mObject != nullptr && constructor != nullptr && mObject->instanceOf(constructor);
    }
    // A plain value has no prototype chain to walk, so the constructor is recognised by its native
    // callback. A constructor that is not a native function never matches.
    ASCppFunction* native = as_cpp_function_cast(constructor);
    if (native == nullptr) {
        return false;
    }
    const NativeFunction callback = native->getCallback();
    // These two callbacks accept a boolean, number or string alike, but not undefined.
    if (callback == as_global_object || callback == as_do_nothing) {
        return mTag == kBoolean || mTag == kNumber || isString();
    }
    switch (mTag) {
    case kBoolean:
        return callback == as_global_boolean;
    case kNumber:
        return callback == as_global_number || callback == as_class_int || callback == as_class_uint;
    case kSharedString:
    case kOwnedString:
        return callback == as_global_string;
    default:
        return false;
    }
}

// Booleans, numbers and strings have just their built-in methods, while an object searches by its
// own id for the name. Undefined, properties and pairs have no members here.
bool ASValue::getMember(const String& name, ASValue& result) const
{
    switch (mTag) {
    case kBoolean:
        return get_builtin_method(kBooleanMethods, name, &result);
    case kNumber:
        return get_builtin_method(kNumberMethods, name, &result);
    case kSharedString:
    case kOwnedString:
        return get_builtin_method(kStringMethods, name, &result);
    case kObject:
        return mObject != nullptr && mObject->getMemberAt(mObject->getNameId(name), name, result);
    default:
        return false;
    }
}

bool ASValue::getMemberAt(int32_t nameId, const String& name, ASValue& result) const
{
    if (mTag == kObject) {
        return mObject != nullptr && mObject->getMemberAt(nameId, name, result);
    }
    // The id is of use to objects alone, so other values look up by name.
    return getMember(name, result);
}

bool ASValue::setMember(const String& name, const ASValue& value) const
{
    if (mTag != kObject || mObject == nullptr) {
        return false;
    }
    return mObject->setMemberAt(mObject->getNameId(name), name, value);
}

// A missing member gives undefined, with no sign that it was not found.
ASValue ASValue::getMemberValue(const String& name) const
{
    ASValue result;
    getMember(name, result);
    return result;
}

void ASValue::getPropertyValue(ASValue& result) const
{
    if (mTag != kProperty || mProperty.property == nullptr || mProperty.target == nullptr) {
        // An unbound property reads as undefined.
        result.setUndefined();
        return;
    }
    mProperty.property->get(mProperty.target, result);
}

// Writing to an unbound property, or to a value that is no property, is silently ignored.
void ASValue::setPropertyValue(const ASValue& value) const
{
    if (mTag == kProperty && mProperty.property != nullptr && mProperty.target != nullptr) {
        mProperty.property->set(mProperty.target, value);
    }
}

// Runs the getter on thisValue in place of the bound target, so it also works on an unbound
// property. No environment is set up for the call. Without a getter, or at the depth limit, result
// keeps its content.
void ASValue::callPropertyGetter(const ASValue& thisValue, ASValue& result) const
{
    ASFunction* getter = mTag == kProperty && mProperty.property != nullptr ? mProperty.property->getGetter() : nullptr;
    if (getter == nullptr) {
        return;
    }
    ASObject* target = thisValue.toObject();
    // Picks the Player as the other accessor calls do: the getter's own, else the target's.
    const CallDepthScope depth(getter->getPlayer() != nullptr ? getter->getPlayer()
                               : target != nullptr            ? target->getPlayer()
                                                              : nullptr);
    if (!depth.entered()) {
        return;
    }
    FunctionCall call;
    call.result = &result;
    call.thisObject = target;
    call.thisValue = &thisValue;
    call.name = "get";
    getter->call(call);
}

// True means that a getter exists, even if the depth limit kept it from running.
bool ASValue::callPairGetter(ASObject* object, ASValue& result) const
{
    ASFunction* getter = getPairGetter();
    if (getter == nullptr) {
        return false;
    }
    call_getter(*getter, object, result);
    return true;
}

bool ASValue::callPairSetter(ASObject* object, const ASValue& value) const
{
    ASFunction* setter = getPairSetter();
    if (setter == nullptr) {
        return false;
    }
    call_setter(*setter, object, value);
    return true;
}

void as_boolean_to_string(const FunctionCall& call)
{
    // A call without a this value reads as false.
    const bool value = call.thisValue != nullptr && call.thisValue->toBool();
    call.result->setString(value ? "true" : "false");
}

void as_global_boolean(const FunctionCall& call)
{
    // Anything but exactly one argument gives false.
    call.result->setBool(call.nargs == 1 && call.arg(0).toBool());
}

void as_global_isnan(const FunctionCall& call)
{
    // Anything but exactly one argument counts as not a number and gives true.
    call.result->setBool(call.nargs != 1 || std::isnan(call.arg(0).toNumber()));
}

}  // namespace swfcore
