/*
 * Builds the script Math object: a plain ASObject filled from one table of constants and one of
 * native functions. Each native reads its arguments as numbers through number_arg and writes one
 * double into the call's result. createMathObject returns null if there is no memory for the
 * object.
 */
#include "swfcore/script/MathObject.h"

#include <cmath>
#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/RandomGenerator.h"
#include "swfcore/core/String.h"
#include "swfcore/script/ASObject.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/FunctionCall.h"

namespace swfcore {

namespace {

double number_arg(const FunctionCall& call, int32_t i)
{
    return call.arg(i).toNumber();
}

// Makes a native out of a double-to-double function at compile time, so the table below can hold
// plain function pointers. The parameter type also picks the double overload of names such as
// std::fabs.
template <double (*F)(double)>
void unary(const FunctionCall& call)
{
    call.result->setNumber(F(number_arg(call, 0)));
}

double round_half_up(double x)
{
    // Halves go towards positive infinity: -2.5 gives -2.
    return std::floor(x + 0.5);
}

// The vertical coordinate comes first, as in std::atan2: arguments 1 and 0 give half of pi.
void math_atan2(const FunctionCall& call)
{
    call.result->setNumber(std::atan2(number_arg(call, 0), number_arg(call, 1)));
}

void math_random(const FunctionCall& call)
{
    // Both ends can come out: the generator's whole range maps onto [0, 1].
    call.result->setNumber(double(random_next()) / 4294967295.0);
}

// One comparison: equal values and NaN on either side give the second.
void math_max(const FunctionCall& call)
{
    const double a = number_arg(call, 0);
    const double b = number_arg(call, 1);
    call.result->setNumber(a > b ? a : b);
}

// The same rule for ties and NaN as in math_max: (NaN, 3) gives 3, while (3, NaN) gives NaN.
void math_min(const FunctionCall& call)
{
    const double a = number_arg(call, 0);
    const double b = number_arg(call, 1);
    call.result->setNumber(a < b ? a : b);
}

void math_pow(const FunctionCall& call)
{
    call.result->setNumber(std::pow(number_arg(call, 0), number_arg(call, 1)));
}

constexpr struct {
    const char* name;
    double value;
} kMathConstants[] = {
    {"e", 2.718281828459045},        {"ln2", 0.6931471805599453},    {"log2e", 1.4426950408889634},
    {"ln10", 2.302585092994046},     {"log10e", 0.4342944819032518}, {"pi", 3.141592653589793},
    {"sqrt1_2", 0.7071067811865476}, {"sqrt2", 1.4142135623730951},
};

constexpr struct {
    const char* name;
    NativeFunction native;
} kMathNatives[] = {
    {"abs", unary<std::fabs>},  {"acos", unary<std::acos>}, {"asin", unary<std::asin>},
    {"atan", unary<std::atan>}, {"atan2", math_atan2},      {"ceil", unary<std::ceil>},
    {"cos", unary<std::cos>},   {"exp", unary<std::exp>},   {"floor", unary<std::floor>},
    {"log", unary<std::log>},   {"random", math_random},    {"round", unary<round_half_up>},
    {"sin", unary<std::sin>},   {"sqrt", unary<std::sqrt>}, {"tan", unary<std::tan>},
    {"max", math_max},          {"min", math_min},          {"pow", math_pow},
};

}  // namespace

StrongRef<ASObject> createMathObject(Player* player)
{
    void* block = swf_new(sizeof(ASObject));
    // Must come before the placement new, which may not construct an object at a null address.
    if (block == nullptr) {
        return nullptr;
    }
    // The reference is taken before any member is set, so the object has an owner while it is
    // being filled.
    StrongRef<ASObject> math(new (block) ASObject(player));
    for (const auto& constant : kMathConstants) {
        ASValue value(constant.value);
        math->setBuiltinMember(String(constant.name), value);
    }
    for (const auto& native : kMathNatives) {
        ASValue value;
        value.setNativeFunction(native.native);
        math->setBuiltinMember(String(native.name), value);
    }
    return math;
}

}  // namespace swfcore
