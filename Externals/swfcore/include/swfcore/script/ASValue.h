#pragma once

#include <cstdint>

#include "swfcore/script/FunctionCall.h"

namespace swfcore {

class ASFunction;
class ASObject;
class ASProperty;
class String;

// The one value type of both script interpreters, of member tables and of
// native calls: a small tagged record that owns what it holds (owned string
// copies, counted object references, a property's target and property
// object). It is copied by value everywhere; copying runs the assignment
// rules below, so a bound property is read while it is copied. The copies,
// setters and conversions of the plain kinds are forced in line: the
// interpreters run them in every instruction, and an optimising build of
// large program units otherwise leaves them as calls (at about twice the
// cost of the instruction).
class ASValue {
public:
    enum Tag : uint8_t {
        kUndefined = 0,
        kBoolean = 1,
        kNumber = 2,
        kSharedString = 3,  // a permanent String, shared by pointer
        kOwnedString = 4,   // a String record of this value
        kObject = 5,        // a null pointer is null
        kProperty = 6,      // target object and property object
        kPair = 7,          // getter and setter of an AS3 trait, not counted
    };
    // Member attributes carried in the flags.
    static constexpr uint8_t kDontEnumerate = 1;
    static constexpr uint8_t kReadOnly = 4;

    ASValue() : mPair{nullptr, nullptr} {}
    explicit ASValue(bool value) : mTag(kBoolean), mPair{nullptr, nullptr} { mBool = value; }
    explicit ASValue(int32_t value) : mTag(kNumber), mPair{nullptr, nullptr} { mNumber = double(value); }
    explicit ASValue(double value) : mTag(kNumber), mPair{nullptr, nullptr} { mNumber = value; }
    explicit ASValue(ASObject* object);
    // Zero-terminated 16-bit text, as an owned string.
    explicit ASValue(const uint16_t* text);
    // An owned copy of the text; null gives the empty text.
    explicit ASValue(const char* text);
    [[gnu::always_inline]] ASValue(const ASValue& other) : ASValue() { *this = other; }
    // Takes the other's payload and flags as they are (no property is read)
    // and leaves it undefined; containers use it to move their elements.
    ASValue(ASValue&& other) noexcept;
    [[gnu::always_inline]] ~ASValue() { dropRefs(); }
    [[gnu::always_inline]] ASValue& operator=(const ASValue& other)
    {
        // Undefined, booleans and numbers carry nothing counted: copied in
        // place over a value that holds nothing counted either (the
        // interpreters' common case), by the same rules as assign(). Only
        // the field of the kind is copied: a wider read of a value just
        // written would wait for the writes to reach the cache.
        if (other.mTag <= kNumber && !holdsReference()) {
            copyPlain(other);
            return *this;
        }
        return assign(other);
    }
    // Plain values hold nothing counted: undefined, booleans and numbers.
    // The interpreters' fast paths test for them and then change them in
    // place with the plain forms below, which have no reference to drop.
    bool isPlain() const { return mTag <= kNumber; }
    // Over a value that holds nothing counted, from a plain one: as
    // operator= does it.
    [[gnu::always_inline]] void copyPlain(const ASValue& other)
    {
        mTag = other.mTag;
        mFlags = other.mTag == kUndefined ? 0 : other.mFlags;
        if (other.mTag == kNumber) {
            mNumber = other.mNumber;
        } else {
            mBool = other.mBool;
        }
    }
    // Over a value that holds nothing counted: as setNumber, setUndefined.
    void setPlainNumber(double value)
    {
        mTag = kNumber;
        mNumber = value;
    }
    void setPlainUndefined() { mTag = kUndefined; }
    // The payload of a number, a boolean (the tag tested first).
    double plainNumber() const { return mNumber; }
    bool plainBool() const { return mBool; }
    // Exchanges payloads and flags as they are.
    void swap(ASValue& other) noexcept;

    Tag tag() const { return mTag; }
    uint8_t flags() const { return mFlags; }
    void setFlags(uint8_t flags) { mFlags = flags; }

    // Releases the payload; the tag is left for the caller to set.
    [[gnu::always_inline]] void dropRefs()
    {
        if (holdsReference()) {
            releaseReference();
        }
    }
    [[gnu::always_inline]] void setUndefined()
    {
        dropRefs();
        mTag = kUndefined;
    }
    [[gnu::always_inline]] void setNumber(double value)
    {
        dropRefs();
        mTag = kNumber;
        mNumber = value;
    }
    [[gnu::always_inline]] void setBool(bool value)
    {
        dropRefs();
        mTag = kBoolean;
        mBool = value;
    }
    void setObject(ASObject* object);
    void setNativeFunction(NativeFunction callback);
    // A permanent string is shared, any other copied.
    void setString(const String& text);
    void setStringValue(const String& text) { setString(text); }
    // Reuses a held owned record; null gives the empty text.
    void setString(const char* text);
    void setGetter(ASFunction* getter);
    void setSetter(ASFunction* setter);
    // A property value (tag 6) without a target over a new property object
    // of the two function values.
    void makeProperty(const ASValue& getter, const ASValue& setter);
    // For a property value, replaces the target.
    void setPropertyTarget(ASObject* target);

    bool isUndefined() const { return mTag == kUndefined; }
    bool isNull() const { return mTag == kObject && mObject == nullptr; }
    bool isString() const { return mTag == kSharedString || mTag == kOwnedString; }
    bool isFunction() const;
    ASObject* toObject() const { return mTag == kObject ? mObject : nullptr; }
    ASFunction* toFunction() const;
    ASProperty* getProperty() const { return mTag == kProperty ? mProperty.property : nullptr; }
    ASObject* getPropertyTarget() const { return mTag == kProperty ? mProperty.target : nullptr; }
    ASFunction* getPairGetter() const { return mTag == kPair ? mPair.getter : nullptr; }
    ASFunction* getPairSetter() const { return mTag == kPair ? mPair.setter : nullptr; }

    // The held string, or a process-wide empty one.
    const String& getStringRef() const;
    const char* toCString() const;
    // The held string, or `scratch` filled with the converted text.
    const String& toString(String& scratch) const;
    [[gnu::always_inline]] double toNumber() const { return mTag == kNumber ? mNumber : convertToNumber(); }
    int32_t toInt() const;
    [[gnu::always_inline]] bool toBool() const { return mTag == kBoolean ? mBool : convertToBool(); }
    // Null for a getter/setter pair.
    const char* typeOf() const;
    bool equals(const ASValue& other) const;
    // Equality without conversion: both sides of one kind (a property is
    // read first) and equal within it; NaN equals nothing, null is not
    // undefined, objects are the same object.
    bool strictEquals(const ASValue& other) const;
    bool operator==(const ASValue& other) const { return equals(other); }
    bool operator!=(const ASValue& other) const { return !equals(other); }
    bool instanceOf(ASObject* constructor) const;

    // The operators both interpreters share, acting in place. Arithmetic is
    // IEEE double arithmetic on toNumber. The bitwise ones take the value
    // pinned to 32 bits (to_int32_pinned) and a right operand read with
    // toInt; shifts use its low 5 bits, the left shift wraps and the right
    // shift fills with the sign.
    void addNumber(double x) { setNumber(toNumber() + x); }
    void subtractNumber(double x) { setNumber(toNumber() - x); }
    void multiplyNumber(double x) { setNumber(toNumber() * x); }
    void divideNumber(double x) { setNumber(toNumber() / x); }
    // False when either side is NaN.
    bool lessThan(double x) const { return toNumber() < x; }
    void bitAnd(int32_t n);
    void bitOr(int32_t n);
    void bitXor(int32_t n);
    void shiftLeft(int32_t n);
    void shiftRight(int32_t n);
    // The number truncated to 64 bits, its low 32 bits shifted logically;
    // the result is kept as a signed 32-bit number.
    void shiftRightUnsigned(int32_t n);

    bool getMember(const String& name, ASValue& result) const;
    bool getMemberAt(int32_t nameId, const String& name, ASValue& result) const;
    bool setMember(const String& name, const ASValue& value) const;
    ASValue getMemberValue(const String& name) const;

    // A property without a target reads as undefined and ignores writes.
    void getPropertyValue(ASValue& result) const;
    void setPropertyValue(const ASValue& value) const;
    void callPropertyGetter(const ASValue& thisValue, ASValue& result) const;
    bool callPairGetter(ASObject* object, ASValue& result) const;
    bool callPairSetter(ASObject* object, const ASValue& value) const;

private:
    // Reads a property value into a temporary (undefined without a target).
    ASValue evaluated() const;
    // An owned string, a counted object or a property's target and object.
    bool holdsReference() const { return uint8_t(mTag - kOwnedString) <= uint8_t(kProperty - kOwnedString); }
    void releaseReference();
    ASValue& assign(const ASValue& other);
    double convertToNumber() const;
    bool convertToBool() const;

    struct PropertyPayload {
        ASObject* target;
        ASProperty* property;
    };
    struct PairPayload {
        ASFunction* getter;
        ASFunction* setter;
    };

    Tag mTag = kUndefined;
    uint8_t mFlags = 0;
    union {
        bool mBool;
        double mNumber;
        const String* mShared;
        String* mOwned;
        ASObject* mObject;
        PropertyPayload mProperty;
        PairPayload mPair;
    };
};

// The player's NaN: the float pattern 0xFFFFFFFF widened to double.
double get_nan();

// Truncation toward zero; NaN, the infinities and values outside the signed
// 32-bit range give -2147483648.
int32_t to_int32_pinned(double value);

// The natives of the value layer.
void as_boolean_to_string(const FunctionCall& call);
void as_global_boolean(const FunctionCall& call);
void as_global_isnan(const FunctionCall& call);

}  // namespace swfcore
