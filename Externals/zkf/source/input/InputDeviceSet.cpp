#include "zkf/input/InputDeviceSet.h"

#include "zkf/input/JoystickMapping.h"

#include <algorithm>

namespace zkf {

namespace {

// Axis noise below this reads as rest.
constexpr int kAxisDeadZone = 10;
constexpr float kAxisScale = 32767.0f;

struct HatStick {
    uint8_t hat;
    float x;
    float y;
};

constexpr HatStick kHatSticks[] = {
    {JoystickSource::HAT_UP, 0.0f, 1.0f},
    {JoystickSource::HAT_RIGHT, 1.0f, 0.0f},
    {JoystickSource::HAT_UP | JoystickSource::HAT_RIGHT, 1.0f, 1.0f},
    {JoystickSource::HAT_DOWN, 0.0f, -1.0f},
    {JoystickSource::HAT_DOWN | JoystickSource::HAT_RIGHT, 1.0f, -1.0f},
    {JoystickSource::HAT_LEFT, -1.0f, 0.0f},
    {JoystickSource::HAT_UP | JoystickSource::HAT_LEFT, -1.0f, 1.0f},
    {JoystickSource::HAT_DOWN | JoystickSource::HAT_LEFT, -1.0f, -1.0f},
};

// The analog value of an axis half, 0 to 65535. Twice the axis value, so the
// full negative deflection (-32768) would need 65536: it saturates instead of
// wrapping to 0 and reading as released.
uint16_t AxisButtonValue(int8_t entry, int16_t value)
{
    const auto bits = static_cast<uint8_t>(entry);
    int scaled = 0;
    if ((bits & JoystickSubMapping::AXIS_POSITIVE) && value > kAxisDeadZone)
        scaled = 2 * value;
    else if ((bits & JoystickSubMapping::AXIS_NEGATIVE) && value < -kAxisDeadZone)
        scaled = -2 * value;
    return static_cast<uint16_t>(std::min(scaled, 0xFFFF));
}

// The states one update writes into a gamepad's buttons. Mapped button
// numbers are signed bytes, so 128 cover them; negative ones drive nothing.
class ButtonWrites {
public:
    void Set(int button, bool down)
    {
        if (button < 0 || button >= kMaxButtons)
            return;
        const uint64_t bit = uint64_t{1} << (button % 64);
        mWritten[button / 64] |= bit;
        if (down)
            mDown[button / 64] |= bit;
    }

    void ApplyTo(InputDevice& gamepad) const
    {
        const int count = std::min(gamepad.GetButtonCount(), kMaxButtons);
        for (int button = 0; button < count; ++button) {
            const uint64_t bit = uint64_t{1} << (button % 64);
            if (mWritten[button / 64] & bit)
                gamepad.SetButton(button, (mDown[button / 64] & bit) != 0);
        }
    }

private:
    static constexpr int kMaxButtons = 128;
    uint64_t mWritten[2] = {};
    uint64_t mDown[2] = {};
};

}  // namespace

InputDeviceSet::InputDeviceSet()
    : mGamepads{&mXbox, &mPs3, &mWiiRemote, &mGameCube, &mDs, &mIPhone, &mOpenKode, &mSdl, &mPsp2}
{
}

InputDeviceSet::~InputDeviceSet() = default;

void InputDeviceSet::SetInputManager(InputManager* manager)
{
    mKeyboard.SetInputManager(manager);
    mMouse.SetInputManager(manager);
    for (InputDevice* gamepad : mGamepads)
        gamepad->SetInputManager(manager);
    mWiiRemote.GetNunchuk().SetInputManager(manager);
    mWiiRemote.GetClassicController().SetInputManager(manager);
}

InputDevice* InputDeviceSet::GetGamepad(int kind)
{
    if (kind < 0 || kind >= GAMEPAD_KIND_COUNT)
        return nullptr;
    return mGamepads[kind];
}

void InputDeviceSet::SetGamepadsConnected(bool connected)
{
    for (InputDevice* gamepad : mGamepads)
        gamepad->SetConnected(connected);
}

void InputDeviceSet::OpenJoystick(JoystickSource& joysticks, int index)
{
    if (!mJoystick)
        mJoystick = joysticks.Open(index);
    // Connected only while a joystick drives the gamepads; a failed open is
    // tried again next frame.
    SetGamepadsConnected(mJoystick != nullptr);
}

void InputDeviceSet::CloseJoystick(JoystickSource& joysticks)
{
    if (!mJoystick)
        return;
    joysticks.Close(mJoystick);
    mJoystick = nullptr;
    SetGamepadsConnected(false);
}

void InputDeviceSet::UpdateGamepads(JoystickSource& joysticks)
{
    if (!mJoystick)
        return;
    const JoystickMapping& mapping = JoystickMapping::Find(joysticks.GetName(mJoystick));
    for (int kind = 0; kind < GAMEPAD_KIND_COUNT; ++kind) {
        const JoystickSubMapping& sub = mapping.mKinds[kind];
        // A sub-record written for no gamepad drives nothing; read literally
        // it would press and release button 0 within one update.
        if (mGamepads[kind] && !sub.IsEmpty())
            ApplyMapping(sub, *mGamepads[kind], joysticks, mJoystick);
    }
}

void InputDeviceSet::ApplyMapping(const JoystickSubMapping& mapping, InputDevice& gamepad, JoystickSource& joysticks,
                                  JoystickSource::Handle joystick)
{
    // Several sources may drive one button (an SDL button and an axis half,
    // a hat direction and an axis half, every hat the same four buttons).
    // Written one after the other, a resting source would release what a
    // held one pressed, a phantom press every frame; the button is down when
    // any of its sources is.
    ButtonWrites writes;

    if (gamepad.GetButtonCount() > 0) {
        // A joystick with more buttons than the map has its higher ones ignored.
        int buttons = std::min(joysticks.GetButtonCount(joystick), JoystickSubMapping::BUTTON_COUNT);
        for (int j = buttons - 1; j >= 0; --j)
            writes.Set(mapping.mButtons[j], joysticks.GetButton(joystick, j));

        int axisButtons = std::min(gamepad.GetButtonCount(), JoystickSubMapping::BUTTON_COUNT);
        for (int k = 0; k < axisButtons; ++k) {
            int8_t entry = mapping.mAxisButtons[k];
            if (entry == -1)
                continue;
            const int axis = static_cast<uint8_t>(entry) & JoystickSubMapping::AXIS_MASK;
            uint16_t analog = AxisButtonValue(entry, joysticks.GetAxis(joystick, axis));
            gamepad.GetButton(k).SetValue(analog);
            writes.Set(k, analog > kAxisDeadZone);
        }
    }

    if (gamepad.GetStickCount() > 0) {
        // The record describes four hats; further ones have nothing to drive.
        int hats = std::min(joysticks.GetHatCount(joystick), JoystickSubMapping::HAT_COUNT);
        for (int j = 0; j < hats; ++j) {
            uint8_t hat = joysticks.GetHat(joystick, j);
            writes.Set(mapping.mHatButtons[0], (hat & JoystickSource::HAT_UP) != 0);
            writes.Set(mapping.mHatButtons[1], (hat & JoystickSource::HAT_RIGHT) != 0);
            writes.Set(mapping.mHatButtons[2], (hat & JoystickSource::HAT_DOWN) != 0);
            writes.Set(mapping.mHatButtons[3], (hat & JoystickSource::HAT_LEFT) != 0);
            int stick = mapping.mHatSticks[j];
            if (stick < 0 || stick >= gamepad.GetStickCount())
                continue;
            float x = 0.0f;
            float y = 0.0f;
            for (const HatStick& row : kHatSticks) {
                if (row.hat == hat) {
                    x = row.x;
                    y = row.y;
                }
            }
            gamepad.SetStick(stick, x, y);
        }

        int sticks = std::min(gamepad.GetStickCount(), JoystickSubMapping::STICK_COUNT);
        for (int j = 0; j < sticks; ++j) {
            int xAxis = mapping.mStickAxes[j][0];
            int yAxis = mapping.mStickAxes[j][1];
            if (xAxis < 0 || yAxis < 0)
                continue;
            float x = joysticks.GetAxis(joystick, xAxis) / kAxisScale;
            // Inverted so that up is positive.
            float y = (-joysticks.GetAxis(joystick, yAxis) - 1) / kAxisScale;
            gamepad.SetStick(j, x, y);
        }
    }

    writes.ApplyTo(gamepad);
}

}  // namespace zkf
