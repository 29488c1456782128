#pragma once

namespace zkf {

// SDL 1.2 key symbols that map to a framework key code one by one, in the
// order they are looked up. Letters, digits, function keys and keypad digits
// map by range and are not listed.
// X(SDL symbol name, SDL symbol value, framework key code)
#define ZKF_SDL_SINGLE_KEYS(X)   \
    X(SDLK_UP, 273, 36)          \
    X(SDLK_RIGHT, 275, 37)       \
    X(SDLK_DOWN, 274, 38)        \
    X(SDLK_LEFT, 276, 39)        \
    X(SDLK_ESCAPE, 27, 52)       \
    X(SDLK_TAB, 9, 53)           \
    X(SDLK_BACKSPACE, 8, 54)     \
    X(SDLK_RETURN, 13, 55)       \
    X(SDLK_KP_PLUS, 270, 66)     \
    X(SDLK_KP_MINUS, 269, 67)    \
    X(SDLK_KP_DIVIDE, 267, 68)   \
    X(SDLK_KP_MULTIPLY, 268, 69) \
    X(SDLK_KP_PERIOD, 266, 71)   \
    X(SDLK_PAUSE, 19, 72)        \
    X(SDLK_SPACE, 32, 73)        \
    X(SDLK_PLUS, 43, 74)         \
    X(SDLK_MINUS, 45, 75)        \
    X(SDLK_PERIOD, 46, 76)       \
    X(SDLK_SLASH, 47, 77)        \
    X(SDLK_HASH, 35, 78)         \
    X(SDLK_EQUALS, 61, 79)       \
    X(SDLK_QUOTE, 39, 80)        \
    X(SDLK_BACKQUOTE, 96, 81)    \
    X(SDLK_SEMICOLON, 59, 82)    \
    X(SDLK_LEFTBRACKET, 91, 83)  \
    X(SDLK_RIGHTBRACKET, 93, 84) \
    X(SDLK_BACKSLASH, 92, 85)    \
    X(SDLK_COMMA, 44, 86)        \
    X(SDLK_INSERT, 277, 87)      \
    X(SDLK_DELETE, 127, 88)      \
    X(SDLK_HOME, 278, 89)        \
    X(SDLK_END, 279, 90)         \
    X(SDLK_PAGEUP, 280, 91)      \
    X(SDLK_PAGEDOWN, 281, 92)    \
    X(SDLK_LCTRL, 306, 93)       \
    X(SDLK_RCTRL, 305, 94)       \
    X(SDLK_LALT, 308, 95)        \
    X(SDLK_LSUPER, 311, 97)      \
    X(SDLK_RSUPER, 312, 98)      \
    X(SDLK_LSHIFT, 304, 99)      \
    X(SDLK_RSHIFT, 303, 100)     \
    X(SDLK_CAPSLOCK, 301, 101)   \
    X(SDLK_NUMLOCK, 300, 102)

// The framework key code of an SDL key symbol, -1 for a symbol the keyboard
// does not have.
int MapSdlKey(int symbol);

// The framework mouse button of an SDL button number: 1 to 5 are left,
// middle, right, wheel up and wheel down; anything else is -1.
int MapSdlMouseButton(int button);

}  // namespace zkf
