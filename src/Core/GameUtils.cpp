/*
 * Answers input questions about the first keyboard and mouse, compares C strings, and moves text
 * and 8-byte arrays. The key tests fetch a state word through KeyState and leave the decision to
 * the word tests, which callers may also use on words of their own. No state is kept here; input
 * is looked up afresh on each call.
 */
#include "Core/GameUtils.h"

#include <cstdlib>
#include <cstring>

#include "sociallib/CMemoryStream.h"
#include "zkf/input/InputManager.h"
#include "zkf/input/Keyboard.h"
#include "zkf/input/Mouse.h"
#include "zkf/input/SimpleButton.h"

namespace GameUtils {

namespace {

uint16_t KeyState(int key)
{
    zkf::InputManager* input = zkf::InputManager::GetInstance();
    zkf::Keyboard* keyboard = input ? input->GetKeyboard(0) : nullptr;
    if (keyboard == nullptr || key < 0 || key >= keyboard->GetButtonCount()) {
        // A zero word makes the down, pressed and released tests all false, so a missing keyboard
        // or key needs no check by callers.
        return 0;
    }
    return keyboard->GetButton(key).mState;
}

// ASCII letters compare without case, as the C library's comparison does in
// the "C" locale.
bool EqualNoCase(const char* a, const char* b)
{
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (lower(static_cast<unsigned char>(*a)) != lower(static_cast<unsigned char>(*b))) {
            return false;
        }
    }
    // True only if both strings ended together; otherwise one is merely the start of the other.
    return *a == *b;
}

}  // namespace

tessel::core::vector2di GetInputPosition()
{
    zkf::InputManager* input = zkf::InputManager::GetInstance();
    zkf::Mouse* mouse = input ? input->GetMouse(0) : nullptr;
    if (mouse == nullptr || mouse->GetCursorCount() == 0) {
        // Callers cannot tell this fallback from a pointer really at the corner.
        return tessel::core::vector2di(0, 0);
    }
    const zkf::InputPoint point = mouse->GetCursor(0).GetPosition();
    return tessel::core::vector2di(point.x, point.y);
}

bool IsDownWord(uint16_t state)
{
    return (state & zkf::SimpleButton::DOWN) != 0;
}

bool WasPressedWord(uint16_t state)
{
    // For a key that began up, the first change is a press, so a tap already over within the frame
    // (two changes, now up) still counts.
    return (state & zkf::SimpleButton::PRESS_COUNT_MASK) != 0 && (state & zkf::SimpleButton::DOWN_AT_START) == 0;
}

bool WasReleasedWord(uint16_t state)
{
    if ((state & zkf::SimpleButton::DOWN_AT_START) == 0) {
        return false;
    }
    const int changes = state & zkf::SimpleButton::PRESS_COUNT_MASK;
    // The sum is twice the number of releases. Held throughout gives 0 + 1 - 1 = 0; one release
    // gives 1 + 1 - 0 = 2; released and pressed again gives 2 + 1 - 1 = 2.
    return changes + 1 - (IsDownWord(state) ? 1 : 0) != 0;
}

bool IsKeyDown(int key)
{
    return IsDownWord(KeyState(key));
}

bool WasKeyPressed(int key)
{
    return WasPressedWord(KeyState(key));
}

bool WasKeyReleased(int key)
{
    return WasReleasedWord(KeyState(key));
}

bool WasEitherKeyReleased(int key1, int key2)
{
    return WasKeyReleased(key1) || WasKeyReleased(key2);
}

int FirstReleasedKey(int firstKey, int count)
{
    // The lowest offset wins when several keys were released; a count of 0 or less gives -1.
    for (int i = 0; i < count; ++i) {
        if (WasKeyReleased(firstKey + i)) {
            return i;
        }
    }
    return -1;
}

const char* FindTailNoCase(const char* text, const char* part)
{
    if (text == nullptr || part == nullptr || text[0] == '\0' || part[0] == '\0') {
        return nullptr;
    }
    const size_t textLength = std::strlen(text);
    const size_t partLength = std::strlen(part);
    // Only the tail can equal the whole part.
    if (partLength > textLength) {
        return nullptr;
    }
    // For "Menu.BDAE" and ".bdae" the tail starts at 9 - 5 = 4, and the pointer returned lies
    // inside the caller's text.
    const char* tail = text + textLength - partLength;
    return EqualNoCase(tail, part) ? tail : nullptr;
}

bool StartsWith(const char* text, const char* prefix)
{
    const size_t prefixLength = std::strlen(prefix);
    // The length test comes first so that memcmp stays inside the text; neither pointer may be
    // null.
    return std::strlen(text) >= prefixLength && std::memcmp(text, prefix, prefixLength) == 0;
}

bool EndsWith(const char* text, const char* suffix)
{
    const size_t textLength = std::strlen(text);
    const size_t suffixLength = std::strlen(suffix);
    return textLength >= suffixLength && std::memcmp(text + textLength - suffixLength, suffix, suffixLength) == 0;
}

wchar_t* ToWideString(wchar_t* destination, const std::string& text)
{
    // The conversion of the "C" locale, whatever the process's is: each byte
    // becomes the wide character of the same value. mbstowcs would stop at
    // bytes above 127 there.
    size_t i = 0;
    for (; i < text.size() && text[i] != '\0'; ++i) {
        // Without the unsigned step, byte 0xE9 would turn negative where char is signed, instead
        // of becoming 233.
        destination[i] = static_cast<wchar_t>(static_cast<unsigned char>(text[i]));
    }
    destination[i] = L'\0';
    return destination;
}

uint32_t ReadArray64(sociallib::CMemoryStream& stream, void* destination, uint32_t count)
{
    // The byte count is 32 bits wide, so `count` must stay below 536870912.
    return stream.Read(destination, count * 8u);
}

uint32_t WriteArray64(sociallib::CMemoryStream& stream, const void* source, uint32_t count)
{
    return stream.Write(source, count * 8u);
}

}  // namespace GameUtils
