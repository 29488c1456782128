#pragma once

#include <cstdint>

namespace zkf {

// How the buttons, hats and axes of one joystick drive one kind of gamepad.
// The byte layout is the one the mapping records were written in.
struct JoystickSubMapping {
    static constexpr int BUTTON_COUNT = 32;
    static constexpr int HAT_COUNT = 4;
    static constexpr int STICK_COUNT = 4;

    // Axis-button entries: bit 7 drives from the positive half of the axis,
    // bit 6 from the negative half, bits 0 to 5 name the axis; -1 is none.
    static constexpr uint8_t AXIS_POSITIVE = 0x80;
    static constexpr uint8_t AXIS_NEGATIVE = 0x40;
    static constexpr uint8_t AXIS_MASK = 0x3F;

    int32_t mKind;                      // the gamepad kind it was written for; not consulted
    int8_t mButtons[BUTTON_COUNT];      // SDL button -> framework button, -1 none
    int8_t mHatSticks[HAT_COUNT];       // SDL hat -> framework stick, negative none
    int8_t mHatButtons[4];              // framework buttons of up, right, down, left
    int8_t mStickAxes[STICK_COUNT][2];  // framework stick -> SDL axes of x and y
    int8_t mAxisButtons[BUTTON_COUNT];  // framework button -> axis half

    // A record written for nothing: every byte zero. Read literally it would
    // drive framework button 0 from every SDL button and hat, so it counts as
    // no mapping at all.
    bool IsEmpty() const;
};

// The mapping of a joystick model, chosen by the name SDL reports, with one
// sub-mapping per gamepad kind (the index in a device set's gamepad list).
struct JoystickMapping {
    static constexpr int KIND_COUNT = 9;

    const char* mName;
    JoystickSubMapping mKinds[KIND_COUNT];

    // The record whose name matches byte for byte, else the default "empty".
    static const JoystickMapping& Find(const char* name);
    static const JoystickMapping& GetDefault();
};

}  // namespace zkf
