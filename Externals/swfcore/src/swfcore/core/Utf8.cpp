/*
 * Converts between UTF-8 and code points one character at a time, with sequences of one to six
 * bytes. The decoder walks a zero-terminated string through the caller's cursor; the encoder
 * appends at the caller's index and writes no terminator.
 */
#include "swfcore/core/Utf8.h"

namespace swfcore {

namespace {

constexpr uint32_t kReplacement = 0xFFFD;

struct LeadForm {
    uint8_t first;
    uint8_t last;
    int32_t continuations;
    uint32_t valueMask;
    // The smallest value this length may carry: below it the form is overlong.
    uint32_t minimum;
};

constexpr LeadForm kLeadForms[] = {
    {0xC0, 0xDF, 1, 0x1F, 0x80},     {0xE0, 0xEF, 2, 0x0F, 0x800},     {0xF0, 0xF7, 3, 0x07, 0x10000},
    {0xF8, 0xFB, 4, 0x03, 0x200000}, {0xFC, 0xFD, 5, 0x01, 0x4000000},
};

}  // namespace

uint32_t utf8_decode_next(const char** cursor)
{
    const auto* p = reinterpret_cast<const unsigned char*>(*cursor);
    const uint32_t lead = *p;
    if (lead == 0) {
        return 0;
    }
    ++p;
    *cursor = reinterpret_cast<const char*>(p);
    if (lead < 0x80) {
        return lead;
    }
    for (const LeadForm& form : kLeadForms) {
        if (lead < form.first || lead > form.last) {
            continue;
        }
        uint32_t value = lead & form.valueMask;
        for (int32_t i = 0; i < form.continuations; ++i) {
            const uint32_t next = *p;
            // The cursor stays on the terminator, so a sequence cut short ends the string and
            // later calls return 0 too.
            if (next == 0) {
                return 0;
            }
            // The offending byte is not consumed and starts the next call: C3 41 gives U+FFFD,
            // then 0x41.
            if ((next & 0xC0) != 0x80) {
                return kReplacement;
            }
            ++p;
            *cursor = reinterpret_cast<const char*>(p);
            value = (value << 6) | (next & 0x3F);
        }
        // C0 80 would decode to 0 and be taken for the end of the string; being below 0x80, it
        // becomes U+FFFD.
        if (value < form.minimum) {
            return kReplacement;
        }
        if (form.continuations == 2 && ((value >= 0xD800 && value <= 0xDFFF) || value == 0xFFFE || value == 0xFFFF)) {
            return kReplacement;
        }
        return value;
    }
    // Reached by leads the table lacks: 80 to BF, FE and FF.
    return kReplacement;
}

int32_t utf8_encoded_size(uint32_t c)
{
    if (c < 0x80) {
        return 1;
    }
    if (c < 0x800) {
        return 2;
    }
    if (c < 0x10000) {
        return 3;
    }
    if (c < 0x200000) {
        return 4;
    }
    if (c < 0x4000000) {
        return 5;
    }
    if (c < 0x80000000) {
        return 6;
    }
    return 0;
}

void utf8_encode_char(char* buffer, int32_t* index, uint32_t c)
{
    static constexpr uint8_t kLeadBits[] = {0x00, 0x00, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
    const int32_t size = utf8_encoded_size(c);
    if (size == 0) {
        return;
    }
    char* out = buffer + *index;
    // Filled from the last byte back, six bits each: U+20AC gives AC, then 82, and the remaining 2
    // makes the lead E2.
    for (int32_t i = size - 1; i > 0; --i) {
        out[i] = char(0x80 | (c & 0x3F));
        c >>= 6;
    }
    out[0] = char(kLeadBits[size] | c);
    *index += size;
}

}  // namespace swfcore
