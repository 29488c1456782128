/*
 * Turns key events into button states and a modifier mask, and maps key codes to characters
 * through a table built at compile time. OnEvent writes the mask back into the event, so whoever
 * handles it afterwards reads modifiers that match the buttons as they stand.
 */
#include "zkf/input/Keyboard.h"

#include "zkf/input/InputEvents.h"

#include <array>

namespace zkf {

namespace {

constexpr std::array<uint16_t, Keyboard::KEY_COUNT> MakeCharacterTable()
{
    // Value-initialised, so a key without a character reads as 0, the same answer GetCharacter
    // gives for a code out of range.
    std::array<uint16_t, Keyboard::KEY_COUNT> table{};
    for (int i = 0; i < 10; ++i) {
        table[i] = static_cast<uint16_t>('0' + i);
        // Digits have two ranges: codes 0 to 9 and 56 to 65 both give '0' to '9', so code 58
        // yields '2'.
        table[56 + i] = static_cast<uint16_t>('0' + i);
    }
    for (int i = 0; i < 26; ++i)
        table[10 + i] = static_cast<uint16_t>('a' + i);
    struct Single {
        int key;
        char character;
    };
    constexpr Single kSingles[] = {{66, '+'}, {67, '-'}, {68, '/'}, {69, '*'}, {71, '.'}, {73, ' '},
                                   {74, '+'}, {75, '-'}, {76, '.'}, {77, '/'}, {78, '#'}, {79, '='}};
    for (const Single& single : kSingles)
        table[single.key] = static_cast<uint16_t>(single.character);
    return table;
}

constexpr std::array<uint16_t, Keyboard::KEY_COUNT> kCharacters = MakeCharacterTable();

}  // namespace

const InputDeviceTypeInfo& Keyboard::GetType() const
{
    return GetInputDeviceTypeInfo(INPUT_DEVICE_TYPE_Keyboard);
}

uint16_t Keyboard::GetCharacter(int keyCode)
{
    if (keyCode < 0 || keyCode >= KEY_COUNT)
        return 0;
    return kCharacters[keyCode];
}

bool Keyboard::OnEvent(CoreEvent& event)
{
    if (event.mType != IET_KEY_PRESSED && event.mType != IET_KEY_RELEASED)
        return InputDevice::OnEvent(event);

    auto& key = static_cast<KeyEvent&>(event);
    SetButton(key.mKeyCode, event.mType == IET_KEY_PRESSED);
    // After the key itself, so a modifier's own press carries its bit.
    auto down = [this](int code) { return mButtons.mData[code].IsDown(); };
    int32_t modifiers = 0;
    if (down(KEY_LEFT_CONTROL) || down(KEY_RIGHT_CONTROL))
        modifiers |= KEY_MODIFIER_CONTROL;
    if (down(KEY_LEFT_ALT) || down(KEY_RIGHT_ALT))
        modifiers |= KEY_MODIFIER_ALT;
    if (down(KEY_LEFT_SHIFT) || down(KEY_RIGHT_SHIFT))
        modifiers |= KEY_MODIFIER_SHIFT;
    key.mModifiers = modifiers;
    return true;
}

}  // namespace zkf
