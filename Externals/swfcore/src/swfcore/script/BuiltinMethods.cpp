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
#include "swfcore/core/String.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/ASObject.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/Player.h"

namespace swfcore {

namespace {

using MethodTable = Hash<String, ASValue, StringHashNocase, StringEqualNocase>;

// A table exists once it holds an entry; clearing gives its block back.
MethodTable sMethodTables[kBuiltinTableCount];

MethodTable* table_for(int32_t table)
{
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
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

}  // namespace

void init_standard_method_names()
{
    add_builtin_method(kNumberMethods, "valueOf", native_value(as_do_nothing));
    add_builtin_method(kBooleanMethods, "toString", native_value(as_boolean_to_string));
    add_builtin_method(kBooleanMethods, "valueOf", native_value(as_do_nothing));
}

void clear_standard_method_names()
{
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

void register_native_function(const char* name, NativeFunction callback)
{
    if (MethodTable* methods = table_for(kObjectMethods)) {
        methods->set(String(name), native_value(callback));
    }
}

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
    call.result->setNumber(call.nargs == 1 ? call.arg(0).toNumber() : 0.0);
}

void as_global_string(const FunctionCall& call)
{
    if (call.nargs != 1) {
        call.result->setString("");
        return;
    }
    String scratch;
    const String& text = call.arg(0).toString(scratch);
    call.result->setString(text.c_str());
}

void as_global_object(const FunctionCall& call)
{
    Player* player = call.env != nullptr ? call.env->getPlayer() : nullptr;
    void* block = swf_new(sizeof(ASObject));
    call.result->setObject(block != nullptr ? new (block) ASObject(player) : nullptr);
}

bool string_to_number(const char* text, double* result)
{
    if (text == nullptr) {
        return false;
    }
    char* end = nullptr;
    const double value = strtod_l(text, &end, c_locale());
    if (end == text || *end != '\0') {
        return false;
    }
    *result = value;
    return true;
}

void number_to_text(double value, char (&buffer)[50])
{
    if (std::isnan(value)) {
        snprintf(buffer, sizeof buffer, "NaN");
        return;
    }
    // General format with 14 significant digits, as "%.14g" in the "C" locale.
    const auto converted = std::to_chars(buffer, buffer + sizeof buffer - 1, value, std::chars_format::general, 14);
    *converted.ptr = '\0';
}

}  // namespace swfcore
