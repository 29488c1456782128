#pragma once

#include "zkf/input/InputDevice.h"

#include <string>

namespace zkf {

// Key codes the modifiers are read from.
enum KeyCode : int {
    KEY_LEFT_CONTROL = 93,
    KEY_RIGHT_CONTROL = 94,
    KEY_LEFT_ALT = 95,
    KEY_RIGHT_ALT = 96,  // part of the keyboard; no platform key produces it
    KEY_LEFT_SHIFT = 99,
    KEY_RIGHT_SHIFT = 100,
};

// The keyboard: one button per framework key code. Applying a key event
// sets the key and fills the event's modifiers from the keys held.
class Keyboard : public InputDeviceWithPrimitives<InputDevice, 103, 0, 0, 0> {
public:
    static constexpr int KEY_COUNT = 103;

    const InputDeviceTypeInfo& GetType() const override;
    bool OnEvent(CoreEvent& event) override;

    // The character a key types, 0 when it types none or the code is unknown.
    static uint16_t GetCharacter(int keyCode);

    // Switched on and cleared by the text field that takes the focus.
    bool IsTextInputActive() const { return mTextInputActive; }
    void SetTextInputActive(bool active)
    {
        mTextInputActive = active;
        mTextInput.clear();
    }
    std::wstring& GetTextInput() { return mTextInput; }
    // Raised whenever the field rewrites the buffer, so an on-screen
    // keyboard knows to show it again.
    uint32_t GetTextInputCounter() const { return mTextInputCounter; }
    void RaiseTextInputCounter() { ++mTextInputCounter; }

protected:
    uint16_t GetKeyCharacter(int keyCode) const override { return GetCharacter(keyCode); }

private:
    bool mTextInputActive = false;
    std::wstring mTextInput;
    uint32_t mTextInputCounter = 0;
};

}  // namespace zkf
