#include <vector>

#include "swfcore/text/EditTextCharacter.h"

namespace swfcore {

namespace {

constexpr uint16_t kFirstLetter = 0x0621;
constexpr uint16_t kLastLetter = 0x064A;
constexpr uint16_t kTatweel = 0x0640;

// Per letter from U+0621: its isolated presentation form and how many forms
// follow it in Presentation Forms-B (isolated, final, initial, medial);
// 0 for letters without forms of their own.
struct LetterForms {
    uint16_t isolated;
    uint8_t count;
};
constexpr LetterForms kLetters[kLastLetter - kFirstLetter + 1] = {
    {0xFE80, 1}, {0xFE81, 2}, {0xFE83, 2}, {0xFE85, 2}, {0xFE87, 2}, {0xFE89, 4}, {0xFE8D, 2}, {0xFE8F, 4}, {0xFE93, 2},
    {0xFE95, 4}, {0xFE99, 4}, {0xFE9D, 4}, {0xFEA1, 4}, {0xFEA5, 4}, {0xFEA9, 2}, {0xFEAB, 2}, {0xFEAD, 2}, {0xFEAF, 2},
    {0xFEB1, 4}, {0xFEB5, 4}, {0xFEB9, 4}, {0xFEBD, 4}, {0xFEC1, 4}, {0xFEC5, 4}, {0xFEC9, 4}, {0xFECD, 4}, {0, 0},
    {0, 0},      {0, 0},      {0, 0},      {0, 0},      {0, 0},      {0xFED1, 4}, {0xFED5, 4}, {0xFED9, 4}, {0xFEDD, 4},
    {0xFEE1, 4}, {0xFEE5, 4}, {0xFEE9, 4}, {0xFEED, 2}, {0xFEEF, 2}, {0xFEF1, 4},
};

bool is_letter(uint16_t c)
{
    return c >= kFirstLetter && c <= kLastLetter;
}

// Form 0 isolated, 1 final, 2 initial, 3 medial; 0 when the letter has none.
uint16_t form_of(uint16_t c, int form)
{
    if (c == kTatweel) {
        return c;
    }
    if (!is_letter(c)) {
        return 0;
    }
    const LetterForms& f = kLetters[c - kFirstLetter];
    if (f.count == 0) {
        return form < 2 ? c : 0;
    }
    if (form >= f.count) {
        return 0;
    }
    return uint16_t(f.isolated + form);
}

bool joins_forward(uint16_t c)
{
    return form_of(c, 3) != 0;
}

}  // namespace

void shape_arabic_text(const uint16_t* source, uint16_t* destination, int32_t count)
{
    if (count <= 0) {
        return;
    }
    const std::vector<uint16_t> in(source, source + count);
    const int32_t last = count - 1;
    for (int32_t i = 0; i < count; ++i) {
        const uint16_t c = in[size_t(i)];
        const uint16_t p = i > 0 ? in[size_t(i - 1)] : 0;
        const uint16_t n = i < last ? in[size_t(i + 1)] : 0;
        uint16_t out = c;
        if (i > 0 && joins_forward(p)) {
            if (i == last) {
                out = c;
            } else if (joins_forward(c) && n != ' ') {
                out = form_of(c, 3);
            } else if (is_letter(c) && form_of(c, 1) != 0) {
                out = form_of(c, 1);
            }
        } else if (is_letter(c) && i != 0 && i != last && n < kFirstLetter && p >= kFirstLetter) {
            out = form_of(c, 0) != 0 ? form_of(c, 0) : c;
        } else if (joins_forward(c)) {
            out = form_of(c, 2);
        }
        destination[i] = out;
    }
    // Runs of other text keep their reading order once the record is drawn
    // mirrored; a '.' ends a run and stays where it is.
    int32_t start = 0;
    while (start < count) {
        if (destination[start] >= kFirstLetter || destination[start] == '.') {
            ++start;
            continue;
        }
        int32_t end = start;
        while (end < count && destination[end] < kFirstLetter && destination[end] != '.') {
            ++end;
        }
        for (int32_t a = start, b = end - 1; a < b; ++a, --b) {
            const uint16_t t = destination[a];
            destination[a] = destination[b];
            destination[b] = t;
        }
        start = end;
    }
}

}  // namespace swfcore
