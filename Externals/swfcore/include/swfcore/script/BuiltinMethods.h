#pragma once

#include <cstdint>

#include "swfcore/script/FunctionCall.h"

namespace swfcore {

class ASValue;
class String;

// Methods every value of a kind answers live in process-wide tables looked
// up by name (ignoring case) instead of on each object.
enum BuiltinTable : int32_t {
    kObjectMethods = 0,  // every object, consulted before its own members
    kSpriteMethods = 1,
    kNumberMethods = 2,
    kBooleanMethods = 3,
    kStringMethods = 4,
    kCppFunctionMethods = 5,
    kScriptFunctionMethods = 6,
    kClosureMethods = 7,
    kEditTextMethods = 8,
    kArrayMethods = 9,
    kBuiltinTableCount = 10,
};

// Fills the tables whose natives exist, once.
void init_standard_method_names();
// Frees the tables and empties the process-wide string pool.
void clear_standard_method_names();
// Adds (or replaces) a native in table 0: every object answers it.
void register_native_function(const char* name, NativeFunction callback);
// Adds an entry to a table (made on first use).
void add_builtin_method(int32_t table, const char* name, const ASValue& value);
// False when the table is missing or lacks the name; otherwise the value is
// copied out (when `result` is given).
bool get_builtin_method(int32_t table, const String& name, ASValue* result);

// A native that does nothing (the result stays as the caller left it).
void as_do_nothing(const FunctionCall& call);
// The global Number and String conversions: their one argument converted;
// other counts give 0 or the empty text.
void as_global_number(const FunctionCall& call);
void as_global_string(const FunctionCall& call);
// The AS3 int and uint classes called as functions: their one argument as a
// number wrapped to 32 bits, signed or not (NaN and the infinities give 0);
// other counts give 0.
void as_class_int(const FunctionCall& call);
void as_class_uint(const FunctionCall& call);
// The global Object constructor: a new empty object of the caller's Player.
void as_global_object(const FunctionCall& call);
// parseFloat: exactly one string argument read whole, else NaN.
void as_global_parse_float(const FunctionCall& call);
// parseInt: the first argument's string read whole in base 10, else NaN; a
// radix is logged as unsupported and ignored.
void as_global_parse_int(const FunctionCall& call);
// The methods every object answers. addProperty (name, getter, setter)
// stores a property member that enumeration skips; hasOwnProperty (name)
// answers for own members, and then for any member a read would find.
void as_object_add_property(const FunctionCall& call);
void as_object_has_own_property(const FunctionCall& call);
// propertyIsEnumerable (name): an own member that enumeration visits.
// setPropertyIsEnumerable (name, flag, default true): marks an own member
// visited or skipped by enumeration; other names are left alone.
void as_object_property_is_enumerable(const FunctionCall& call);
void as_object_set_property_is_enumerable(const FunctionCall& call);
// The text-to-number reading of the player: leading white space allowed, at
// least one character read and nothing left after the number; the "C"
// locale whatever the process's locale.
bool string_to_number(const char* text, double* result);
// The same whole-text rule for a base-10 integer; values beyond the 32-bit
// range are pinned to its ends.
bool string_to_int(const char* text, int32_t* result);
// "%.14g" in the "C" locale; "NaN", "Infinity" and "-Infinity" for the
// numbers that are not finite.
void number_to_text(double value, char (&buffer)[50]);

}  // namespace swfcore
