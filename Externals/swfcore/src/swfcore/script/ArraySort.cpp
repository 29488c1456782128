#include <strings.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "swfcore/script/ASArray.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/CallMethod.h"
#include "swfcore/script/FunctionCall.h"

// sort and sortOn. The elements are sorted as a copy by a merge sort that
// only ever reads and writes inside its buffers, whatever the rule answers:
// a script compare function need not be an order, and may change the array
// while it runs. Equal elements keep the order they had.
namespace swfcore {

namespace {

constexpr int32_t kCaseInsensitive = 1;
constexpr int32_t kDescending = 2;
constexpr int32_t kNumeric = 16;

// What the rule by flags compares of one element, converted once.
struct FlagKey {
    double number = 0.0;
    std::string text;
};

FlagKey key_of(const ASValue& value, int32_t flags)
{
    FlagKey key;
    if ((flags & kNumeric) != 0) {
        key.number = value.toNumber();
        return key;
    }
    String scratch;
    key.text = value.toString(scratch).c_str();
    return key;
}

// The rule by flags: numbers by <, NaN never less; texts by the
// case-insensitive order first when asked, then byte order.
bool flag_less(const FlagKey& a, const FlagKey& b, int32_t flags)
{
    const FlagKey& x = (flags & kDescending) != 0 ? b : a;
    const FlagKey& y = (flags & kDescending) != 0 ? a : b;
    if ((flags & kNumeric) != 0) {
        return x.number < y.number;
    }
    if ((flags & kCaseInsensitive) != 0) {
        const int folded = strcasecmp(x.text.c_str(), y.text.c_str());
        if (folded != 0) {
            return folded < 0;
        }
    }
    return std::strcmp(x.text.c_str(), y.text.c_str()) < 0;
}

// Stable merge sort of the positions 0..n-1 by `less` over them; every
// index stays inside `order` and `scratch`.
template <class Less>
std::vector<int32_t> merge_sort(int32_t n, Less less)
{
    std::vector<int32_t> order(size_t(n > 0 ? n : 0));
    for (int32_t i = 0; i < n; ++i) {
        order[size_t(i)] = i;
    }
    std::vector<int32_t> scratch(order.size());
    for (size_t width = 1; width < order.size(); width *= 2) {
        for (size_t left = 0; left < order.size(); left += 2 * width) {
            const size_t middle = std::min(left + width, order.size());
            const size_t right = std::min(left + 2 * width, order.size());
            size_t i = left;
            size_t j = middle;
            size_t out = left;
            while (i < middle && j < right) {
                // The right one goes first only when strictly less: ties keep
                // their order.
                if (less(order[j], order[i])) {
                    scratch[out++] = order[j++];
                } else {
                    scratch[out++] = order[i++];
                }
            }
            while (i < middle) {
                scratch[out++] = order[i++];
            }
            while (j < right) {
                scratch[out++] = order[j++];
            }
        }
        order.swap(scratch);
    }
    return order;
}

// Writes the sorted copy back over the first elements; what a compare
// function appended meanwhile stays after them.
void write_back(ASArray& array, const std::vector<ASValue>& copy, const std::vector<int32_t>& order)
{
    Array<ASValue>& values = array.values();
    if (values.size() < int32_t(order.size())) {
        values.resize(int32_t(order.size()));
    }
    for (size_t i = 0; i < order.size(); ++i) {
        values[int32_t(i)] = copy[size_t(order[i])];
    }
}

std::vector<ASValue> copy_of(const ASArray& array)
{
    return std::vector<ASValue>(array.values().begin(), array.values().end());
}

void sort_by_flags(ASArray& array, const std::vector<ASValue>& copy, const std::vector<ASValue>& compared,
                   int32_t flags)
{
    std::vector<FlagKey> keys;
    keys.reserve(compared.size());
    for (const ASValue& value : compared) {
        keys.push_back(key_of(value, flags));
    }
    const std::vector<int32_t> order = merge_sort(
        int32_t(keys.size()), [&](int32_t a, int32_t b) { return flag_less(keys[size_t(a)], keys[size_t(b)], flags); });
    write_back(array, copy, order);
}

// less(a, b) asks the function with (b, a): b is pushed last and is the
// first argument; the function itself is this. Only an answer of exactly 1
// counts.
bool function_less(ASEnvironment& env, const ASValue& function, const ASValue& a, const ASValue& b)
{
    Array<ASValue>& stack = env.stack();
    const int32_t base = stack.size();
    env.push(a);
    env.push(b);
    ASValue result;
    call_method(result, function, &env, function, 2, base + 1, "???");
    if (env.stackSize() > base) {
        env.stack().resize(base);
    }
    return result.toInt() == 1;
}

}  // namespace

void as_array_sort(const FunctionCall& call)
{
    ASArray* array = as_array(call.thisObject);
    if (array == nullptr) {
        return;
    }
    const StrongRef<ASObject> keep(array);
    call.result->setObject(array);
    ASValue function;
    int32_t flagsAt = 0;
    if (call.nargs > 0 && call.arg(0).isFunction()) {
        function = call.arg(0);
        flagsAt = 1;
    }
    const int32_t flags = call.nargs > flagsAt ? call.arg(flagsAt).toInt() : 0;
    if (array->length() == 0) {
        return;
    }
    const std::vector<ASValue> copy = copy_of(*array);
    if (!function.isFunction()) {
        sort_by_flags(*array, copy, copy, flags);
        return;
    }
    if (call.env == nullptr) {
        return;
    }
    ASEnvironment& env = *call.env;
    const std::vector<int32_t> order = merge_sort(int32_t(copy.size()), [&](int32_t a, int32_t b) {
        return function_less(env, function, copy[size_t(a)], copy[size_t(b)]);
    });
    write_back(*array, copy, order);
}

void as_array_sort_on(const FunctionCall& call)
{
    ASArray* array = as_array(call.thisObject);
    if (array == nullptr || array->length() == 0) {
        return;
    }
    const StrongRef<ASObject> keep(array);
    const String name(call.nargs > 0 && call.arg(0).isString() ? call.arg(0).getStringRef() : String(""));
    const int32_t flags = call.nargs > 1 ? call.arg(1).toInt() : 0;
    const std::vector<ASValue> copy = copy_of(*array);
    std::vector<ASValue> members(copy.size());
    for (size_t i = 0; i < copy.size(); ++i) {
        copy[i].getMember(name, members[i]);
    }
    sort_by_flags(*array, copy, members, flags);
}

}  // namespace swfcore
