/*
 * Fills and searches process-wide tables that map a table number and a name to a built-in value,
 * and supplies native functions for conversions and for Object's property methods.
 * init_standard_method_names loads the tables, get_builtin_method reads them and
 * clear_standard_method_names empties them. The natives share one convention: arguments come from
 * call.arg, the receiver from call.thisObject, and the answer goes into call.result. Text and
 * numbers are converted by string_to_int, string_to_number and number_to_text, which don't depend
 * on the process's locale.
 */
#include "swfcore/script/BuiltinMethods.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/Hash.h"
#include "swfcore/core/HashFunctions.h"
#include "swfcore/core/Log.h"
#include "swfcore/core/String.h"
#include "swfcore/script/ASArray.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/ASObject.h"
#include "swfcore/script/ASScriptFunction.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/CallMethod.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/PrimitiveMethods.h"
#include "swfcore/script/as_3_function.h"

namespace swfcore {

namespace {

using MethodTable = Hash<String, ASValue, StringHashNocase, StringEqualNocase>;

// A table exists once it holds an entry; clearing gives its block back.
MethodTable sMethodTables[kBuiltinTableCount];

MethodTable* table_for(int32_t table)
{
    // Table numbers arrive as plain integers, so both ends are checked. With null from here,
    // adding becomes a no-op and a lookup answers false.
    return table >= 0 && table < kBuiltinTableCount ? &sMethodTables[table] : nullptr;
}

ASValue native_value(NativeFunction callback)
{
    ASValue value;
    value.setNativeFunction(callback);
    return value;
}

// Reads numbers the "C" way whatever the process's locale.
locale_t c_locale()
{
    // Made on the first call and kept for the life of the process. Under a locale with a decimal
    // comma, strtod would stop at the point of "1.5" and the text would be refused as incomplete.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

}  // namespace

void init_standard_method_names()
{
    add_builtin_method(kObjectMethods, "addProperty", native_value(as_object_add_property));
    add_builtin_method(kObjectMethods, "hasOwnProperty", native_value(as_object_has_own_property));
    add_builtin_method(kObjectMethods, "propertyIsEnumerable", native_value(as_object_property_is_enumerable));
    add_builtin_method(kObjectMethods, "setPropertyIsEnumerable", native_value(as_object_set_property_is_enumerable));
    add_builtin_method(kNumberMethods, "toString", native_value(as_number_to_string));
    add_builtin_method(kNumberMethods, "valueOf", native_value(as_do_nothing));
    add_builtin_method(kBooleanMethods, "toString", native_value(as_boolean_to_string));
    add_builtin_method(kBooleanMethods, "valueOf", native_value(as_do_nothing));
    const struct {
        const char* name;
        NativeFunction callback;
    } stringMethods[] = {{"toString", as_string_to_string},
                         {"fromCharCode", as_string_from_char_code},
                         {"charCodeAt", as_string_char_code_at},
                         {"concat", as_string_concat},
                         {"indexOf", as_string_index_of},
                         {"lastIndexOf", as_string_last_index_of},
                         {"slice", as_string_slice},
                         {"substring", as_string_substring},
                         {"substr", as_string_substr},
                         {"toLowerCase", as_string_to_lower_case},
                         {"toUpperCase", as_string_to_upper_case},
                         {"charAt", as_string_char_at},
                         {"split", as_string_split}};
    for (const auto& method : stringMethods) {
        add_builtin_method(kStringMethods, method.name, native_value(method.callback));
    }
    // Read through its getter with the string as this; there is no setter.
    ASValue length;
    length.makeProperty(native_value(as_string_length), ASValue());
    length.setFlags(ASValue::kReadOnly | ASValue::kDontEnumerate);
    add_builtin_method(kStringMethods, "length", length);
    // One script name, three natives: the table searched decides which way of calling is used.
    add_builtin_method(kCppFunctionMethods, "call", native_value(native_function_call));
    add_builtin_method(kScriptFunctionMethods, "call", native_value(script_function_call));
    add_builtin_method(kClosureMethods, "call", native_value(as_3_function::callNative));
    registerArrayMethods();
}

void clear_standard_method_names()
{
    // The tables themselves remain, so init_standard_method_names can fill them again afterwards.
    for (MethodTable& table : sMethodTables) {
        table.clear();
    }
}

void add_builtin_method(int32_t table, const char* name, const ASValue& value)
{
    if (MethodTable* methods = table_for(table)) {
        methods->add(String(name), value);
    }
}

// The name joins the kObjectMethods table, next to hasOwnProperty and the others, and is matched
// without regard to case like them.
void register_native_function(const char* name, NativeFunction callback)
{
    if (MethodTable* methods = table_for(kObjectMethods)) {
        methods->set(String(name), native_value(callback));
    }
}

// Answers whether the table holds the name. A caller that only wants to know this may pass a null
// result; on a miss the result is left as it was.
bool get_builtin_method(int32_t table, const String& name, ASValue* result)
{
    const MethodTable* methods = table_for(table);
    if (methods == nullptr) {
        return false;
    }
    const int32_t index = methods->find(name);
    if (index < 0) {
        return false;
    }
    if (result != nullptr) {
        *result = methods->entryAt(index).value;
    }
    return true;
}

void as_do_nothing(const FunctionCall&) {}

void as_global_number(const FunctionCall& call)
{
    // A conversion needs exactly one argument; with none or several the answer is 0. as_class_int
    // and as_class_uint keep the same rule.
    call.result->setNumber(call.nargs == 1 ? call.arg(0).toNumber() : 0.0);
}

namespace {

// The number truncated and taken modulo 2 to the 32.
uint32_t builtinWrapTo32Bits(double number)
{
    // NaN and the infinities have no remainder to wrap, and casting them to an integer would be
    // undefined, so they become 0 here.
    if (!std::isfinite(number)) {
        return 0;
    }
    // fmod keeps the sign of its first operand, so a negative remainder is lifted by 2 to the 32.
    // For example, -1.5 truncates to -1 and becomes 4294967295, while 4294967297 becomes 1. The
    // outcome lies between 0 and 4294967295, which int64_t holds exactly.
    const double wrapped = std::fmod(std::trunc(number), 4294967296.0);
    return uint32_t(int64_t(wrapped < 0 ? wrapped + 4294967296.0 : wrapped));
}

}  // namespace

void as_class_int(const FunctionCall& call)
{
    // The 32 wrapped bits are read as signed here: 4294967295 gives -1 and 2147483648 gives
    // -2147483648. as_class_uint reports the same bits unsigned.
    call.result->setNumber(call.nargs == 1 ? double(int32_t(builtinWrapTo32Bits(call.arg(0).toNumber()))) : 0.0);
}

void as_class_uint(const FunctionCall& call)
{
    call.result->setNumber(call.nargs == 1 ? double(builtinWrapTo32Bits(call.arg(0).toNumber())) : 0.0);
}

void as_global_string(const FunctionCall& call)
{
    if (call.nargs != 1) {
        call.result->setString("");
        return;
    }
    // The reference returned by toString may point at this scratch string, so it must live until
    // the text has been used.
    String scratch;
    const String& text = call.arg(0).toString(scratch);
    call.result->setString(text.c_str());
}

void as_global_object(const FunctionCall& call)
{
    // Without an environment the object is still made, with a null player. If the allocation fails
    // the result is a null object.
    Player* player = call.env != nullptr ? call.env->getPlayer() : nullptr;
    void* block = swf_new(sizeof(ASObject));
    call.result->setObject(block != nullptr ? new (block) ASObject(player) : nullptr);
}

void as_global_parse_float(const FunctionCall& call)
{
    double value;
    // value is uninitialised until a conversion succeeds, so it may be read only when this flag is
    // true. A wrong argument count short-circuits the conversion and ends as NaN.
    const bool read = call.nargs == 1 && string_to_number(call.arg(0).toCString(), &value);
    call.result->setNumber(read ? value : get_nan());
}

void as_global_parse_int(const FunctionCall& call)
{
    if (call.nargs == 2) {
        log_error("parseInt: radix is not yet supported\n");
    }
    int32_t value;
    const bool read = call.nargs >= 1 && string_to_int(call.arg(0).toCString(), &value);
    call.result->setNumber(read ? double(value) : get_nan());
}

void as_object_add_property(const FunctionCall& call)
{
    if (call.nargs != 3 || call.thisObject == nullptr) {
        call.result->setBool(false);
        return;
    }
    ASValue property;
    // Argument 1 is the getter and argument 2 the setter, stored as one property value under the
    // name in argument 0.
    property.makeProperty(call.arg(1), call.arg(2));
    String scratch;
    call.thisObject->setBuiltinMember(call.arg(0).toString(scratch), property);
    call.result->setBool(true);
}

void as_object_has_own_property(const FunctionCall& call)
{
    if (call.nargs != 1 || call.thisObject == nullptr) {
        call.result->setBool(false);
        return;
    }
    ASObject* object = call.thisObject;
    String scratch;
    const String& name = call.arg(0).toString(scratch);
    if (object->findOwnMember(name) >= 0) {
        call.result->setBool(true);
        return;
    }
    // A name absent from the object's own table may still be answered by getMemberAt. The value it
    // fetches is dropped; only whether it was found counts.
    ASValue member;
    call.result->setBool(object->getMemberAt(object->getNameId(name), name, member));
}

void as_object_property_is_enumerable(const FunctionCall& call)
{
    bool enumerable = false;
    if (call.nargs >= 1 && call.thisObject != nullptr) {
        String scratch;
        const int32_t entry = call.thisObject->findOwnMember(call.arg(0).toString(scratch));
        // The index is tested before entryAt uses it, so a missing member counts as not
        // enumerable.
        enumerable =
            entry >= 0 && (call.thisObject->members().entryAt(entry).value.flags() & ASValue::kDontEnumerate) == 0;
    }
    call.result->setBool(enumerable);
}

void as_object_set_property_is_enumerable(const FunctionCall& call)
{
    if (call.nargs < 1 || call.thisObject == nullptr) {
        return;
    }
    String scratch;
    const int32_t entry = call.thisObject->findOwnMember(call.arg(0).toString(scratch));
    if (entry < 0) {
        return;
    }
    ASValue& member = call.thisObject->members().entryAt(entry).value;
    // Leaving out the second argument means true. Only the kDontEnumerate bit changes, through the
    // reference into the member table, and the other flags survive.
    const bool enumerable = call.nargs < 2 || call.arg(1).toBool();
    member.setFlags(enumerable ? uint8_t(member.flags() & ~ASValue::kDontEnumerate)
                               : uint8_t(member.flags() | ASValue::kDontEnumerate));
}

bool string_to_int(const char* text, int32_t* result)
{
    if (text == nullptr) {
        return false;
    }
    char* end = nullptr;
    // Parsed in 64 bits so that a value outside int32_t can be clamped rather than wrapped:
    // "3000000000" gives 2147483647. Text too large even for long long saturates in strtoll and is
    // then clamped the same way.
    const long long value = strtoll_l(text, &end, 10, c_locale());
    // The first test catches text without digits, the second anything left after them. "42"
    // passes, while "", "42px" and "4.2" are refused and leave the result untouched.
    if (end == text || *end != '\0') {
        return false;
    }
    *result = value < INT32_MIN ? INT32_MIN : (value > INT32_MAX ? INT32_MAX : int32_t(value));
    return true;
}

bool string_to_number(const char* text, double* result)
{
    if (text == nullptr) {
        return false;
    }
    char* end = nullptr;
    // strtod also accepts hexadecimal text and the names of NaN and the infinities, so what
    // number_to_text prints for them reads back. Text that overflows, such as "1e999", yields
    // infinity and still counts as read.
    const double value = strtod_l(text, &end, c_locale());
    if (end == text || *end != '\0') {
        return false;
    }
    *result = value;
    return true;
}

// Taking the array by reference keeps its size known, so sizeof gives 50 and not the size of a
// pointer. to_chars writes no terminator, hence the one byte held back for it; 14 digits with
// sign, point and exponent fit easily in the other 49. With 14 digits, 0.1 + 0.2 prints as 0.3.
void number_to_text(double value, char (&buffer)[50])
{
    if (std::isnan(value)) {
        snprintf(buffer, sizeof buffer, "NaN");
        return;
    }
    // The C library spells infinities "inf"; scripts print and read back the
    // language's own names.
    if (std::isinf(value)) {
        snprintf(buffer, sizeof buffer, "%s", value < 0 ? "-Infinity" : "Infinity");
        return;
    }
    // General format with 14 significant digits, as "%.14g" in the "C" locale.
    const auto converted = std::to_chars(buffer, buffer + sizeof buffer - 1, value, std::chars_format::general, 14);
    *converted.ptr = '\0';
}

}  // namespace swfcore
