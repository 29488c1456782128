/*
 * Carries out the script methods of numbers and strings: a method takes its subject from
 * `call.thisValue`, its arguments from `call.arg`, and leaves its answer in `call.result`. The
 * text is stored as UTF-8, so searching and splitting walk byte offsets, while the slicing methods
 * work on character positions that they first bring into range. Methods that return early without
 * setting a result leave whatever the caller had put there.
 */
#include "swfcore/script/PrimitiveMethods.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "swfcore/core/String.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/script/ASArray.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/ASObject.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/BuiltinMethods.h"

namespace swfcore {

namespace {

// A missing `this` reads as the string form of undefined. That value is static because the
// returned reference must outlive this call.
const String& subject_of(const FunctionCall& call)
{
    static const ASValue undefined;
    return (call.thisValue != nullptr ? *call.thisValue : undefined).getStringRef();
}

// Bytes of the UTF-8 sequence a lead byte opens (1 for a stray byte).
int32_t utf8_sequence_length(char lead)
{
    // Plain char may be signed: without the cast, the lead byte 0xC3 would be negative, fall below
    // 0xC0 and count as a one-byte character.
    const auto byte = static_cast<unsigned char>(lead);
    return byte < 0xC0 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
}

// Counts characters, not bytes: "café" is 5 bytes but 4 characters. Positions compared with this
// count must be character positions too.
int32_t characters_of(const String& text)
{
    return String::utf8Length(text.c_str(), text.length());
}

void set_substring(const FunctionCall& call, const String& text, int32_t start, int32_t end)
{
    String part;
    text.substringUtf8(part, start, end);
    call.result->setString(part);
}

// Byte offset of the search text at or after `start`, the first or the
// last one; -1 when absent.
int32_t find_text(const FunctionCall& call, bool last)
{
    const String& text = subject_of(call);
    const char* search = call.arg(0).toCString();
    int32_t start = call.nargs >= 2 ? call.arg(1).toInt() : 0;
    if (start < 0) {
        start = 0;
    }
    // A start equal to the length passes, so an empty search text can still match at the very end.
    if (start > text.length()) {
        return -1;
    }
    const char* bytes = text.c_str();
    // An empty search text matches everywhere, so the answer is given directly. It also keeps the
    // loop below from stepping past the terminator, since strstr would match there as well.
    if (search[0] == '\0') {
        return last ? text.length() : start;
    }
    int32_t found = -1;
    // Moving on by a single byte lets overlapping matches count: the last "aa" in "aaa" is found
    // at 1, not 0.
    for (const char* hit = strstr(bytes + start, search); hit != nullptr; hit = strstr(hit + 1, search)) {
        found = int32_t(hit - bytes);
        if (!last) {
            break;
        }
    }
    return found;
}

// Turns the byte offset from find_text into a character index by counting the characters in front
// of it. In "éa" the "a" sits at byte 2, which gives index 1. A negative offset becomes -1.
void set_index(const FunctionCall& call, int32_t byteOffset)
{
    const String& text = subject_of(call);
    call.result->setNumber(byteOffset < 0 ? -1.0 : double(String::utf8Length(text.c_str(), byteOffset)));
}

}  // namespace

// Without an argument the number is written in decimal form. With a radix it is first reduced to a
// 32-bit integer, so fractions are lost, and its digits are produced from the last to the first. A
// radix outside 2 to 36 gives an empty string.
void as_number_to_string(const FunctionCall& call)
{
    const double number = call.thisValue != nullptr ? call.thisValue->toNumber() : get_nan();
    if (call.nargs < 1) {
        char buffer[50];
        number_to_text(number, buffer);
        call.result->setString(buffer);
        return;
    }
    const int32_t radix = call.arg(0).toInt();
    if (radix < 2 || radix > 36) {
        call.result->setString("");
        return;
    }
    static const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // Held in 64 bits so that negating the lowest 32-bit value, -2147483648, doesn't overflow.
    const int64_t n = to_int32_pinned(number);
    uint64_t magnitude = uint64_t(n < 0 ? -n : n);
    // 32 binary digits and a sign at most.
    char buffer[40];
    char* cursor = buffer + sizeof buffer - 1;
    *cursor = '\0';
    // Runs at least once, so zero gives "0". For 255 in radix 16 both passes yield 15, which
    // writes "FF" from right to left.
    do {
        *--cursor = kDigits[magnitude % uint64_t(radix)];
        magnitude /= uint64_t(radix);
    } while (magnitude >= 1);
    if (n < 0) {
        *--cursor = '-';
    }
    call.result->setString(cursor);
}

void as_string_to_string(const FunctionCall& call)
{
    call.result->setString(subject_of(call));
}

void as_string_length(const FunctionCall& call)
{
    call.result->setNumber(double(characters_of(subject_of(call))));
}

// Builds a string from its arguments alone and ignores `this`. No arguments give an empty string.
void as_string_from_char_code(const FunctionCall& call)
{
    String text;
    for (int32_t i = 0; i < call.nargs; ++i) {
        text.appendCodepoint(uint32_t(call.arg(i).toInt()));
    }
    call.result->setString(text);
}

void as_string_char_code_at(const FunctionCall& call)
{
    const String& text = subject_of(call);
    const int32_t i = call.arg(0).toInt();
    // The range check must come before the character is read; an index outside the text gives NaN.
    call.result->setNumber(i >= 0 && i < characters_of(text) ? double(text.utf8CharAt(i)) : get_nan());
}

void as_string_char_at(const FunctionCall& call)
{
    const String& text = subject_of(call);
    const int32_t i = call.arg(0).toInt();
    if (i < 0 || i >= characters_of(text)) {
        return;
    }
    String character;
    character.appendCodepoint(text.utf8CharAt(i) & 0xFFFF);
    call.result->setString(character);
}

void as_string_concat(const FunctionCall& call)
{
    String text(subject_of(call));
    for (int32_t i = 0; i < call.nargs; ++i) {
        // Declared outside the append expression because toString may return its text in here, and
        // that text has to live until append has read it.
        String scratch;
        text.append(call.arg(i).toString(scratch).c_str());
    }
    call.result->setString(text);
}

void as_string_index_of(const FunctionCall& call)
{
    // With no search text the answer is -1, without looking at the subject.
    set_index(call, call.nargs < 1 ? -1 : find_text(call, false));
}

void as_string_last_index_of(const FunctionCall& call)
{
    set_index(call, call.nargs < 1 ? -1 : find_text(call, true));
}

// Negative positions count from the end: for "hello", slice(-3, -1) becomes 2 and 4 and gives
// "ll". An end before the start gives an empty string instead of swapping the two.
void as_string_slice(const FunctionCall& call)
{
    const String& text = subject_of(call);
    const int32_t length = characters_of(text);
    int32_t start = call.nargs >= 1 ? call.arg(0).toInt() : 0;
    int32_t end = call.nargs >= 2 ? call.arg(1).toInt() : length;
    if (start < 0) {
        start += length;
    }
    if (end < 0) {
        end += length;
    }
    start = std::max(std::min(start, length), 0);
    // The end may still be negative here; taking the larger of start and end in the next step
    // lifts it to the start.
    end = std::min(end, length);
    set_substring(call, text, start, std::max(start, end));
}

// Unlike slice, negative positions become 0 and reversed ones are swapped: for "hello", both
// substring(1, 4) and substring(4, 1) give "ell".
void as_string_substring(const FunctionCall& call)
{
    const String& text = subject_of(call);
    const int32_t length = characters_of(text);
    const int32_t a = std::clamp(call.nargs >= 1 ? call.arg(0).toInt() : 0, 0, length);
    const int32_t b = std::clamp(call.nargs >= 2 ? call.arg(1).toInt() : length, 0, length);
    set_substring(call, text, std::min(a, b), std::max(a, b));
}

void as_string_substr(const FunctionCall& call)
{
    if (call.nargs < 1) {
        return;
    }
    const String& text = subject_of(call);
    const int32_t length = characters_of(text);
    const int32_t start = std::clamp(call.arg(0).toInt(), 0, length);
    // Limiting the count to the length before the addition keeps `start + count` from overflowing
    // on a huge count. For "hello", substr(3, 10) gets start 3, count 5 and end 5, which gives
    // "lo".
    const int32_t count = std::clamp(call.nargs >= 2 ? call.arg(1).toInt() : length, 0, length);
    const int32_t end = std::min(start + count, length);
    if (start >= end) {
        return;
    }
    set_substring(call, text, start, end);
}

void as_string_to_lower_case(const FunctionCall& call)
{
    call.result->setString(subject_of(call).toLowerCase());
}

void as_string_to_upper_case(const FunctionCall& call)
{
    call.result->setString(subject_of(call).toUpperCase());
}

// Fills a new array with the pieces between separators, or with single characters when the
// separator is empty. The limit caps the number of elements and the rest of the text is dropped:
// "a,b,c" with limit 2 gives "a" and "b".
void as_string_split(const FunctionCall& call)
{
    Player* player = call.env != nullptr ? call.env->getPlayer() : nullptr;
    StrongRef<ASObject> array = createArray(player);
    if (!array) {
        return;
    }
    call.result->setObject(array.get());
    const String& text = subject_of(call);
    const char* bytes = text.c_str();
    const int32_t length = text.length();
    const char* separator = call.nargs >= 1 ? call.arg(0).toCString() : "";
    const int32_t separatorLength = int32_t(strlen(separator));
    const int32_t limit = call.nargs >= 2 ? call.arg(1).toInt() : characters_of(text);
    int32_t count = 0;
    const auto append = [&](int32_t from, int32_t to) {
        // The piece isn't zero-terminated inside the text, so it is copied by length first.
        append_element(array.get(), ASValue(String(bytes + from, to - from).c_str()));
        ++count;
    };
    int32_t pos = 0;
    if (separatorLength == 0) {
        while (count < limit && pos < length) {
            // The min keeps a multi-byte sequence that is cut short at the end of the text from
            // reaching past it.
            const int32_t next = std::min(pos + utf8_sequence_length(bytes[pos]), length);
            append(pos, next);
            pos = next;
        }
        return;
    }
    int32_t segmentStart = 0;
    while (count < limit) {
        if (pos >= length) {
            // Also the empty element behind a separator that ends the text.
            append(segmentStart, length);
            break;
        }
        // The length check comes first so that memcmp never reads beyond the text.
        if (length - pos >= separatorLength && memcmp(bytes + pos, separator, size_t(separatorLength)) == 0) {
            append(segmentStart, pos);
            pos += separatorLength;
            segmentStart = pos;
        } else {
            // Steps over whole characters, so the separator is compared only where a character
            // begins.
            pos = std::min(pos + utf8_sequence_length(bytes[pos]), length);
        }
    }
}

}  // namespace swfcore
