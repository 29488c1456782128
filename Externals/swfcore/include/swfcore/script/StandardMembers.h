#pragma once

#include <cstdint>

#include "swfcore/core/Array.h"

namespace swfcore {

class ASObject;
class ASValue;
class String;

// Members the player implements natively are known by a standard index; a
// name's index is asked before the ordinary member table. AS2 and AS3 names
// of one property share an index ("_x" and "x" are 0). Names match exactly.
inline constexpr int32_t kStandardMemberIndexCount = 110;
inline constexpr int32_t kPrototypeMember = 48;

void init_standard_member_names();
void clear_standard_member_names();
// Adds without looking for an existing entry.
void add_standard_member_name(const char* name, int32_t index);
// -1 when the name is not standard. Hashes the text on every call.
int32_t get_standard_member_index(const String& name);
// Every standard name in registration order.
const Array<const String*>& get_standard_member_names();

// GetProperty and SetProperty of AS2: property numbers 0 to 21 name members;
// other numbers are logged and change nothing.
void get_property_by_number(ASValue& result, ASObject* target, int32_t number);
void set_property_by_number(ASObject* target, int32_t number, const ASValue& value);

}  // namespace swfcore
