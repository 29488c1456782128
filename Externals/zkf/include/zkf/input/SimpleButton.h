#pragma once

#include <cstdint>

namespace zkf {

// A button with its state over the current frame. The state word holds the
// current state (bit 15), the state at the start of the frame (bit 14) and
// the number of presses within the frame (bits 0 to 13), so that a press and
// release inside one frame is still seen.
struct SimpleButton {
    static constexpr uint16_t DOWN = 0x8000;
    static constexpr uint16_t DOWN_AT_START = 0x4000;
    static constexpr uint16_t PRESS_COUNT_MASK = 0x3FFF;

    uint16_t mState = 0;
    uint16_t mValue = 0;  // analog value, written only by joystick axes

    bool IsDown() const { return (mState & DOWN) != 0; }
    bool IsUp() const { return !IsDown(); }
    bool WasDownAtStart() const { return (mState & DOWN_AT_START) != 0; }
    int GetPressCount() const { return mState & PRESS_COUNT_MASK; }
    bool WasPressed() const { return GetPressCount() != 0 && !WasDownAtStart(); }
    int GetReleaseCount() const { return GetPressCount() + (WasDownAtStart() ? 1 : 0) - (IsDown() ? 1 : 0); }
    // Any release this frame, so a press and release inside one frame reads
    // as both pressed and released.
    bool WasReleased() const { return GetReleaseCount() != 0; }

    void SetDown(bool down)
    {
        if (down == IsDown())
            return;
        if (!down) {
            mState &= static_cast<uint16_t>(~DOWN);
            return;
        }
        // The count saturates rather than carry into the frame-start bit.
        uint16_t count = mState & PRESS_COUNT_MASK;
        if (count < PRESS_COUNT_MASK)
            ++count;
        mState = static_cast<uint16_t>((mState & DOWN_AT_START) | DOWN | count);
    }

    uint16_t GetValue() const { return mValue; }
    void SetValue(uint16_t value) { mValue = value; }

    // Starts a new frame: the press count clears, the current state becomes
    // the frame-start state.
    void Update() { mState = IsDown() ? (DOWN | DOWN_AT_START) : 0; }
};

}  // namespace zkf
