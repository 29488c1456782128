#pragma once

#include <cstdint>

#include "swfcore/core/Array.h"
#include "swfcore/core/String.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/script/ASObject.h"

namespace swfcore {

class ASClass;

// The array of both script runtimes. Elements are not members: they live in
// one contiguous block, index i at values()[i], and the member table holds
// only the named members scripts add. Names made of digits alone (the empty
// name included) reach elements; the standard member length is the element
// count and cannot be written. Standard method table 9 answers before
// everything else.
class ASArray : public ASObject {
public:
    static constexpr int32_t kArrayId = 20;
    // setElement refuses indices from here on: a script that writes such a
    // name gets an ordinary member rather than an array of that size.
    static constexpr int32_t kIndexLimit = 1 << 24;

    explicit ASArray(Player* player);

    bool is(int32_t classId) const override { return classId == kArrayId || classId == kObjectId; }
    // The elements' texts joined with ","; the text stays cached here.
    const char* toString() override;
    bool getStandardMember(int32_t index, ASValue& result) override;
    bool getMember(const String& name, ASValue& result) override;
    bool setMember(const String& name, const ASValue& value) override;
    bool getMemberByValue(const ASValue& key, ASValue& result) override;
    bool setMemberByValue(const ASValue& key, const ASValue& value) override;
    // The enumerable named members, then the numbers 0 .. length - 1.
    void enumerate(Array<ASValue>& names) override;
    void pushReferents(Player& player) override;
    void clearRefs(int32_t mark) override;
    using ASObject::construct;
    // Fills this new array from a constructor call: one number that is not
    // NaN gives that many undefined elements; otherwise the arguments in
    // order. The call InitArray makes (count and first position both -1)
    // takes the count and then the elements off the environment's stack,
    // the first popped becoming element 0.
    void construct(const FunctionCall& call);

    int32_t length() const { return mValues.size(); }
    Array<ASValue>& values() { return mValues; }
    const Array<ASValue>& values() const { return mValues; }
    // False for a negative index or one at kIndexLimit or above; an index
    // past the end grows the array with undefined elements first.
    bool setElement(int32_t index, const ASValue& value);
    void push(const ASValue& value);
    void removeAt(int32_t index);

protected:
    ~ASArray() override;

private:
    String mText;
    Array<ASValue> mValues;
};

// The array object when `object` is one, else null.
inline ASArray* as_array(ASObject* object)
{
    return as_cast<ASArray::kArrayId, ASArray>(object);
}

// Appends to `object` when it is an array; nothing otherwise.
inline void append_element(ASObject* object, const ASValue& value)
{
    if (ASArray* array = as_array(object)) {
        array->push(value);
    }
}

// A new empty array for the Player: an instance of the AS3 class Array in
// an AS3 movie (null when that class makes no array), a native array
// otherwise.
StrongRef<ASObject> createArray(Player* player);
// The AS2 global Array: a native function that makes an array through
// ASArray::construct, with or without new, and the sort flags as
// dont-enumerate numbers.
StrongRef<ASObject> registerArrayGlobal(Player* player);
// The AS3 top-level class Array: arrays for instances, ASArray::construct
// for a constructor, and the same flags.
ASClass* registerArrayClass(Player* player);
// The AS2 array constructor native (also what the global Array runs).
void as_array_init(const FunctionCall& call);
// Fills standard method table 9 with the array methods (sorting included).
void registerArrayMethods();
// Methods of table 9 (sort and sortOn live with the sorting).
void as_array_sort(const FunctionCall& call);
void as_array_sort_on(const FunctionCall& call);

// The names the player core knew these by.
inline StrongRef<ASObject> new_array(Player* player)
{
    return createArray(player);
}
inline StrongRef<ASObject> make_array_class_object(Player* player)
{
    return registerArrayGlobal(player);
}
inline ASClass* make_as3_array_class(Player* player)
{
    return registerArrayClass(player);
}
inline void array_builtin_methods()
{
    registerArrayMethods();
}

}  // namespace swfcore
