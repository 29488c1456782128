#pragma once

#include "swfcore/script/FunctionCall.h"

namespace swfcore {

// The methods numbers and strings answer from their built-in tables. The
// subject is the call's this value; a string method reads it with
// ASValue::getStringRef, so a non-string subject is the empty text.
// Character positions count UTF-8 characters unless a byte offset is named.

// No argument: the text of number_to_text. With a radix of 2 to 36: the
// number's 32-bit truncation in capital digits, a minus sign in front of a
// negative one; any other radix gives the empty text.
void as_number_to_string(const FunctionCall& call);

void as_string_to_string(const FunctionCall& call);
// The getter of the read-only "length" property: characters, not bytes.
void as_string_length(const FunctionCall& call);
// Each argument truncated to an integer and appended as one code point.
void as_string_from_char_code(const FunctionCall& call);
// The code point at a character, NaN outside the text.
void as_string_char_code_at(const FunctionCall& call);
// The character (cut to 16 bits) as a text; outside the text the result
// stays undefined.
void as_string_char_at(const FunctionCall& call);
// The subject followed by each argument's text.
void as_string_concat(const FunctionCall& call);
// The search text is argument 0's string (empty for other values) and the
// start a byte offset; the answer counts characters, -1 when absent. A
// start past the end finds nothing; a negative one searches from 0.
void as_string_index_of(const FunctionCall& call);
// The last occurrence at or after the start.
void as_string_last_index_of(const FunctionCall& call);
// Negative bounds count from the end once.
void as_string_slice(const FunctionCall& call);
// Bounds clamped to the text, taken in either order.
void as_string_substring(const FunctionCall& call);
// A start and a count, both clamped (a negative start is 0); an empty
// range or no argument leaves the result undefined.
void as_string_substr(const FunctionCall& call);
// ASCII letters mapped, every other character kept.
void as_string_to_lower_case(const FunctionCall& call);
void as_string_to_upper_case(const FunctionCall& call);
// (separator, limit): an array of the caller's Player. The separator is
// argument 0's text (empty splits into characters), the limit argument 1
// (the length in characters when absent; 0 or less gives no element). A
// text ending in the separator gives a trailing empty element, and an empty
// text one empty element when a positive limit is given.
void as_string_split(const FunctionCall& call);

}  // namespace swfcore
