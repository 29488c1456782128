/*
 * Translates SDL key symbols and mouse button numbers into framework codes without including SDL.
 * MapSdlKey tries four contiguous ranges by arithmetic and then scans the listed single keys.
 */
#include "platform/sdl/SdlKeyMap.h"

namespace zkf {

namespace {

struct KeyRow {
    int symbol;
    int keyCode;
};

constexpr KeyRow kSingleKeys[] = {
#define ZKF_SDL_KEY_ROW(name, symbol, keyCode) {symbol, keyCode},
    ZKF_SDL_SINGLE_KEYS(ZKF_SDL_KEY_ROW)
#undef ZKF_SDL_KEY_ROW
};

// SDL symbols of the ranges; they match ASCII where SDL does.
constexpr int kSymbolA = 'a';
constexpr int kSymbol0 = '0';
constexpr int kSymbolF1 = 282;
constexpr int kSymbolKeypad0 = 256;

// First code of each range; the listed keys fill the gaps between them. 'c' (99) gives 12, F3
// (284) gives 42, and keypad 9 (265) gives 65, just below keypad plus at 66.
constexpr int kKeyLetters = 10;
constexpr int kKeyDigits = 0;
constexpr int kKeyFunction = 40;
constexpr int kKeyKeypadDigits = 56;

}  // namespace

int MapSdlKey(int symbol)
{
    if (symbol >= kSymbolA && symbol < kSymbolA + 26)
        return kKeyLetters + symbol - kSymbolA;
    if (symbol >= kSymbol0 && symbol < kSymbol0 + 10)
        return kKeyDigits + symbol - kSymbol0;
    if (symbol >= kSymbolF1 && symbol < kSymbolF1 + 12)
        return kKeyFunction + symbol - kSymbolF1;
    if (symbol >= kSymbolKeypad0 && symbol < kSymbolKeypad0 + 10)
        return kKeyKeypadDigits + symbol - kSymbolKeypad0;
    for (const KeyRow& row : kSingleKeys) {
        if (row.symbol == symbol)
            return row.keyCode;
    }
    return -1;
}

int MapSdlMouseButton(int button)
{
    // Index: SDL button number; SDL numbers the wheel as buttons 4 and 5.
    constexpr int kButtons[] = {-1, 0, 2, 1, 3, 4};
    // Checked before indexing; within the table SDL's 2 and 3 trade places.
    if (button < 0 || button >= static_cast<int>(sizeof(kButtons) / sizeof(kButtons[0])))
        return -1;
    return kButtons[button];
}

}  // namespace zkf
