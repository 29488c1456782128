/*
 * Holds the tables that say which joystick button, hat or axis half drives which gamepad control,
 * and finds the table for a joystick by name. Sub builds the written records at compile time, and
 * each mapping lists them by gamepad kind. InputDeviceSet looks the mapping up on each gamepad
 * update, skips records for which IsEmpty holds and applies the rest.
 */
#include "zkf/input/JoystickMapping.h"

#include <cstring>
#include <initializer_list>

namespace zkf {

namespace {

struct ButtonPair {
    int from;
    int to;
};

struct StickAxes {
    int stick;
    int x;
    int y;
};

// As a byte, -1 has every bit set, direction bits included, so an axis entry must be compared with
// it before being decoded.
constexpr int kNone = -1;

constexpr int8_t AxisPositive(int axis)
{
    return static_cast<int8_t>(JoystickSubMapping::AXIS_POSITIVE | axis);
}

constexpr int8_t AxisNegative(int axis)
{
    return static_cast<int8_t>(JoystickSubMapping::AXIS_NEGATIVE | axis);
}

// A written sub-record: every field not given is "none".
constexpr JoystickSubMapping Sub(int kind, std::initializer_list<ButtonPair> buttons, int hat0Stick,
                                 std::initializer_list<int> hatButtons, std::initializer_list<StickAxes> sticks,
                                 std::initializer_list<ButtonPair> axisButtons)
{
    JoystickSubMapping sub{};
    sub.mKind = kind;
    for (int8_t& b : sub.mButtons)
        b = kNone;
    for (int8_t& h : sub.mHatSticks)
        h = kNone;
    for (int8_t& h : sub.mHatButtons)
        h = kNone;
    for (auto& axes : sub.mStickAxes)
        axes[0] = axes[1] = kNone;
    for (int8_t& a : sub.mAxisButtons)
        a = kNone;

    // Indexed by joystick button: {4, 8} makes joystick button 4 drive gamepad button 8.
    for (ButtonPair pair : buttons)
        sub.mButtons[pair.from] = static_cast<int8_t>(pair.to);
    sub.mHatSticks[0] = static_cast<int8_t>(hat0Stick);
    int direction = 0;
    // The order is up, right, down, left, as ApplyMapping reads it.
    for (int button : hatButtons)
        sub.mHatButtons[direction++] = static_cast<int8_t>(button);
    for (StickAxes axes : sticks) {
        sub.mStickAxes[axes.stick][0] = static_cast<int8_t>(axes.x);
        sub.mStickAxes[axes.stick][1] = static_cast<int8_t>(axes.y);
    }
    // Indexed the other way round, by gamepad button: {AxisPositive(2), 9} stores the positive
    // half of axis 2 at index 9. A button therefore has at most one axis half, and a later pair
    // for it replaces the earlier.
    for (ButtonPair pair : axisButtons)
        sub.mAxisButtons[pair.to] = static_cast<int8_t>(pair.from);
    return sub;
}

// Axis-button pairs read {entry, framework button}.
constexpr JoystickSubMapping kXbox0 =
    Sub(0, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 8}, {5, 11}, {6, 15}, {7, 14}, {8, 10}, {9, 13}}, 0, {4, 5, 6, 7},
        {{1, 0, 1}, {2, 4, 3}}, {{AxisPositive(2), 9}, {AxisNegative(2), 12}});
// Button 13 has two sources here, joystick button 9 and the negative half of axis 2; ApplyMapping
// holds it down while either is active.
constexpr JoystickSubMapping kXbox1 =
    Sub(1, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 8}, {5, 11}, {6, 15}, {7, 14}, {8, 10}, {9, 13}}, 0, {4, 5, 6, 7},
        {{1, 0, 1}, {2, 4, 3}}, {{AxisPositive(2), 9}, {AxisNegative(2), 13}});
constexpr JoystickSubMapping kXbox8 =
    Sub(8, {{0, 2}, {1, 1}, {2, 3}, {3, 0}, {4, 5}, {5, 4}, {6, 7}, {7, 6}}, kNone, {8, 10, 11, 9},
        {{0, 0, 1}, {1, 4, 3}}, {{AxisPositive(2), 9}, {AxisNegative(2), 13}});
constexpr JoystickSubMapping kJoypad0 =
    Sub(0, {{0, 3}, {1, 1}, {2, 0}, {3, 2}, {4, 9}, {5, 12}, {6, 8}, {7, 11}, {8, 14}, {9, 15}}, 0, {4, 5, 6, 7},
        {{1, 0, 1}, {2, 2, 3}}, {});
constexpr JoystickSubMapping kJoypad1 =
    Sub(1, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 8}, {5, 11}, {6, 15}, {7, 14}, {8, 10}, {9, 13}}, 0, {4, 5, 6, 7},
        {{1, 0, 1}, {2, 4, 3}}, {});
// Kind 9 marks the record written for no controller.
constexpr JoystickSubMapping kEmpty0 = Sub(9, {}, kNone, {kNone, kNone, kNone, kNone}, {}, {});

// Zero is a real button and axis number, not "none", so this record is harmless only because
// IsEmpty singles it out.
constexpr JoystickSubMapping kZero{};

// A record's position in the braces, not its mKind, selects the gamepad it drives.
const JoystickMapping kMappings[] = {
    {"XBOX 360 For Windows (Controller)", {kXbox0, kXbox1, kZero, kZero, kZero, kZero, kZero, kZero, kXbox8}},
    {"Controller (XBOX 360 For Windows)", {kXbox0, kXbox1, kZero, kZero, kZero, kZero, kZero, kZero, kXbox8}},
    {"MP-8866 Dual USB Joypad", {kJoypad0, kJoypad1, kZero, kZero, kZero, kZero, kZero, kZero, kZero}},
};

// The first record does not count as empty because its kind is 9, yet applying it drives nothing
// since its entries are all -1.
const JoystickMapping kDefault = {"empty", {kEmpty0, kZero, kZero, kZero, kZero, kZero, kZero, kZero, kZero}};

}  // namespace

bool JoystickSubMapping::IsEmpty() const
{
    if (mKind != 0)
        return false;
    auto zero = [](const int8_t* bytes, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            if (bytes[i] != 0)
                return false;
        }
        return true;
    };
    // The elements are one byte each, so sizeof is also the element count.
    return zero(mButtons, sizeof(mButtons)) && zero(mHatSticks, sizeof(mHatSticks)) &&
           zero(mHatButtons, sizeof(mHatButtons)) && zero(&mStickAxes[0][0], sizeof(mStickAxes)) &&
           zero(mAxisButtons, sizeof(mAxisButtons));
}

const JoystickMapping& JoystickMapping::Find(const char* name)
{
    if (!name)
        return kDefault;
    for (const JoystickMapping& mapping : kMappings) {
        // The whole name must match, case and word order included.
        if (std::strcmp(mapping.mName, name) == 0)
            return mapping;
    }
    return kDefault;
}

const JoystickMapping& JoystickMapping::GetDefault()
{
    return kDefault;
}

}  // namespace zkf
