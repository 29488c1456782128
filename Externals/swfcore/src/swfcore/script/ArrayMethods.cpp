/*
 * Runs script calls on an array as native operations on its elements, one function per method
 * name. Arguments come in through call.arg and call.nargs, and an answer goes out through
 * call.result, which stays untouched when there is nothing to give. Methods that change the array
 * work in place on the storage behind values(), while concat, slice and splice gather their answer
 * in a new array from createArray. A table pairs the names with the functions, and
 * registerArrayMethods publishes it under kArrayMethods.
 */
#include <cstdint>

#include "swfcore/script/ASArray.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/BuiltinMethods.h"
#include "swfcore/script/FunctionCall.h"

// The array methods of standard method table 9. Each works on this when it
// is an array and does nothing otherwise.
namespace swfcore {

namespace {

// Takes 64 bits so that callers can add a length or a count to a script's 32-bit number without
// overflow. The narrowing cast is reached only once the value lies between low and high.
int32_t clamp_index(int64_t value, int32_t low, int32_t high)
{
    return value < low ? low : (value > high ? high : int32_t(value));
}

void array_to_string(const FunctionCall& call)
{
    if (ASArray* array = as_array(call.thisObject)) {
        call.result->setString(array->toString());
    }
}

void array_push(const FunctionCall& call)
{
    ASArray* array = as_array(call.thisObject);
    if (array == nullptr) {
        return;
    }
    for (int32_t i = 0; i < call.nargs; ++i) {
        array->push(call.arg(i));
    }
    // The answer is the new length, also when no argument was given and nothing was added.
    call.result->setNumber(double(array->length()));
}

void array_pop(const FunctionCall& call)
{
    ASArray* array = as_array(call.thisObject);
    if (array == nullptr || array->length() == 0) {
        return;
    }
    // The last element must be copied out before the resize drops its slot. An empty array never
    // gets here, so size() - 1 is at least 0.
    Array<ASValue>& values = array->values();
    *call.result = values[values.size() - 1];
    values.resize(values.size() - 1);
}

void array_shift(const FunctionCall& call)
{
    ASArray* array = as_array(call.thisObject);
    if (array == nullptr || array->length() == 0) {
        return;
    }
    *call.result = array->values()[0];
    array->removeAt(0);
}

void array_unshift(const FunctionCall& call)
{
    ASArray* array = as_array(call.thisObject);
    if (array == nullptr) {
        return;
    }
    // The elements are copied first because clear() empties the storage they live in. Pushing the
    // arguments and then the copy keeps both in order: [3] with arguments 1 and 2 becomes [1, 2,
    // 3], and the answer is 3.
    const Array<ASValue> old(array->values());
    array->values().clear();
    for (int32_t i = 0; i < call.nargs; ++i) {
        array->push(call.arg(i));
    }
    for (const ASValue& value : old) {
        array->push(value);
    }
    call.result->setNumber(double(array->length()));
}

void array_concat(const FunctionCall& call)
{
    ASArray* array = as_array(call.thisObject);
    if (array == nullptr) {
        return;
    }
    // This reference holds the new array while it is being filled; the receiver itself is only
    // read.
    const StrongRef<ASObject> made = createArray(call.player());
    ASArray* result = as_array(made.get());
    if (result == nullptr) {
        return;
    }
    for (const ASValue& value : array->values()) {
        result->push(value);
    }
    // An array argument gives its elements (one level: arrays inside it stay
    // arrays), any other argument itself.
    for (int32_t i = 0; i < call.nargs; ++i) {
        if (ASArray* other = as_array(call.arg(i).toObject())) {
            for (const ASValue& value : other->values()) {
                result->push(value);
            }
        } else {
            result->push(call.arg(i));
        }
    }
    call.result->setObject(result);
}

// Every element contributes its text, as in the array's own text; the
// separator is the argument's text when it is a string, else empty, and ","
// without an argument.
void array_join(const FunctionCall& call)
{
    ASArray* array = as_array(call.thisObject);
    if (array == nullptr) {
        return;
    }
    String separator(",");
    if (call.nargs > 0) {
        separator = call.arg(0).isString() ? call.arg(0).getStringRef() : String("");
    }
    String text("");
    const Array<ASValue>& values = array->values();
    for (int32_t i = 0; i < values.size(); ++i) {
        if (i > 0) {
            text.append(separator.c_str());
        }
        // The scratch string is handed to toString for its conversion, so it has to outlive the
        // append that reads the returned text.
        String scratch;
        text.append(values[i].toString(scratch).c_str());
    }
    call.result->setString(text.c_str());
}

void array_reverse(const FunctionCall& call)
{
    ASArray* array = as_array(call.thisObject);
    if (array == nullptr) {
        return;
    }
    Array<ASValue>& values = array->values();
    // The two indexes walk towards each other and stop when they meet, leaving a middle element in
    // place. An empty array starts with j at -1 and swaps nothing.
    for (int32_t i = 0, j = values.size() - 1; i < j; ++i, --j) {
        values[i].swap(values[j]);
    }
}

void array_slice(const FunctionCall& call)
{
    ASArray* array = as_array(call.thisObject);
    if (array == nullptr) {
        return;
    }
    const int32_t n = array->length();
    int64_t start = call.nargs > 0 ? call.arg(0).toInt() : 0;
    int64_t end = call.nargs > 1 ? call.arg(1).toInt() : n;
    // A negative position counts from the end. With 5 elements, a start of -2 becomes 3 and the
    // missing end is 5, so elements 3 and 4 are copied. A start of 3 with an end of 1 gives an
    // empty array.
    start += start < 0 ? n : 0;
    end += end < 0 ? n : 0;
    const int32_t from = clamp_index(start, 0, n);
    const int32_t to = clamp_index(end, 0, n);
    const StrongRef<ASObject> made = createArray(call.player());
    ASArray* result = as_array(made.get());
    if (result == nullptr) {
        return;
    }
    for (int32_t i = from; i < to; ++i) {
        result->push(array->values()[i]);
    }
    call.result->setObject(result);
}

// At most one item goes in, before the first removed element; an undefined
// item, or a start at or past the end, inserts nothing.
void array_splice(const FunctionCall& call)
{
    ASArray* array = as_array(call.thisObject);
    if (array == nullptr) {
        return;
    }
    const int32_t n = array->length();
    int64_t start = call.nargs > 0 ? call.arg(0).toInt() : 0;
    start += start < 0 ? n : 0;
    // Without a count, everything from the start to the end is removed, since start + (n - start)
    // is n.
    const int64_t count = call.nargs > 1 ? int64_t(call.arg(1).toInt()) : n - start;
    const int32_t s = clamp_index(start, 0, n);
    const int32_t e = clamp_index(start + count, 0, n);
    const StrongRef<ASObject> made = createArray(call.player());
    ASArray* removed = as_array(made.get());
    if (removed == nullptr) {
        return;
    }
    // The loop reads from this copy because kept is the array's own storage, cleared and rebuilt
    // below. With [a, b, c, d] and arguments 1, 2, x, s is 1 and e is 3: a is kept, x goes in, b
    // and c move to removed, and d is kept, leaving [a, x, d].
    const Array<ASValue> old(array->values());
    Array<ASValue>& kept = array->values();
    kept.clear();
    // Every argument after the count goes in where the removed elements
    // were, in order, also at the very end.
    for (int32_t i = 0; i <= n; ++i) {
        if (i == s) {
            for (int32_t k = 2; k < call.nargs; ++k) {
                kept.push_back(call.arg(k));
            }
        }
        if (i == n) {
            break;
        }
        if (i >= s && i < e) {
            removed->push(old[i]);
        } else {
            kept.push_back(old[i]);
        }
    }
    call.result->setObject(removed);
}

// The start is used only with exactly two arguments, and is kept inside
// the elements so the scan never leaves them.
void array_index_of(const FunctionCall& call)
{
    ASArray* array = as_array(call.thisObject);
    if (array == nullptr) {
        return;
    }
    const Array<ASValue>& values = array->values();
    const ASValue& wanted = call.arg(0);
    // With 3 elements, a start of -1 scans from 0, and a start of 9 becomes 3, so the loop does
    // not run and the answer is -1.
    const int32_t from = call.nargs == 2 ? clamp_index(call.arg(1).toInt(), 0, values.size()) : 0;
    for (int32_t i = from; i < values.size(); ++i) {
        if (values[i].equals(wanted)) {
            call.result->setNumber(double(i));
            return;
        }
    }
    call.result->setNumber(-1.0);
}

void array_last_index_of(const FunctionCall& call)
{
    ASArray* array = as_array(call.thisObject);
    if (array == nullptr) {
        return;
    }
    const Array<ASValue>& values = array->values();
    const ASValue& wanted = call.arg(0);
    const int32_t last = values.size() - 1;
    // The lower bound is -1, not 0, so a negative start scans nothing and answers -1. For an empty
    // array last is also -1, which keeps the bounds in order.
    const int32_t from = call.nargs == 2 ? clamp_index(call.arg(1).toInt(), -1, last) : last;
    for (int32_t i = from; i >= 0; --i) {
        if (values[i].equals(wanted)) {
            call.result->setNumber(double(i));
            return;
        }
    }
    call.result->setNumber(-1.0);
}

// Each row pairs the name a script uses with its function; a new method needs a row here to be
// registered.
constexpr struct {
    const char* name;
    NativeFunction native;
} kArrayMethodTable[] = {
    {"toString", array_to_string}, {"push", array_push},         {"pop", array_pop},
    {"shift", array_shift},        {"unshift", array_unshift},   {"concat", array_concat},
    {"join", array_join},          {"reverse", array_reverse},   {"slice", array_slice},
    {"splice", array_splice},      {"indexOf", array_index_of},  {"lastIndexOf", array_last_index_of},
    {"sort", as_array_sort},       {"sortOn", as_array_sort_on}, {"constructor", as_array_init},
};

}  // namespace

void registerArrayMethods()
{
    for (const auto& method : kArrayMethodTable) {
        ASValue value;
        value.setNativeFunction(method.native);
        add_builtin_method(kArrayMethods, method.name, value);
    }
}

}  // namespace swfcore
