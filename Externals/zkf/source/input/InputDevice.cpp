/*
 * Implements what input devices share: primitive arrays, setters that change them, and Post
 * methods that report input. A Post method stores no state; it builds an event naming this device
 * and hands it to the event manager. The state changes when the event is routed to the device's
 * OnEvent, which in Gamepad calls the setters. Button and cursor changes also register the device
 * with its input manager, whose next Update calls Update here. The counts given to SetPrimitives
 * bound the indices.
 */
#include "zkf/input/InputDevice.h"

#include "zkf/core/Console.h"
#include "zkf/event/EventManager.h"
#include "zkf/input/InputEvents.h"
#include "zkf/input/InputManager.h"

#include <atomic>
#include <cmath>

namespace zkf {

namespace {

// Relaxed ordering covers the pointer alone; it does not publish other data that a converter may
// read.
std::atomic<InputDevice::PointConverter> sPointConverter{nullptr};

template <typename T>
struct PrimitiveTraits;

#define ZKF_PRIMITIVE_TRAITS(type)                                                       \
    template <>                                                                          \
    struct PrimitiveTraits<type> {                                                       \
        static constexpr const char* kAccessor =                                         \
            "zkf::InputDevice::InputPrimitiveArray<struct zkf::" #type ">::operator []"; \
        static std::atomic<bool> sReported;                                              \
    };                                                                                   \
    std::atomic<bool> PrimitiveTraits<type>::sReported{false};
ZKF_PRIMITIVE_TRAITS(SimpleButton)
ZKF_PRIMITIVE_TRAITS(AnalogicStick)
ZKF_PRIMITIVE_TRAITS(Cursor)
ZKF_PRIMITIVE_TRAITS(TouchPad)
#undef ZKF_PRIMITIVE_TRAITS

// Float positions become pixels; values beyond 16 bits saturate (NaN is 0)
// rather than overflow the conversion.
int16_t ToPixel(float value)
{
    // The negated test catches NaN along with low values, and only NaN differs from itself. -40000
    // becomes -32768, 40000 becomes 32767, and values in between are truncated toward zero, so
    // -3.9 becomes -3.
    if (!(value > -32768.0f))
        return value != value ? 0 : -32768;
    if (value >= 32767.0f)
        return 32767;
    return static_cast<int16_t>(value);
}

InputPoint ConvertPosition(float x, float y, int flags)
{
    if (flags & InputDevice::POSITION_CONVERT) {
        // With no converter set, the coordinates go straight to ToPixel even if conversion was
        // asked for. The last argument is true unless POSITION_NO_ORIENTATION is given.
        if (InputDevice::PointConverter converter = sPointConverter.load(std::memory_order_relaxed))
            converter(x, y, (flags & InputDevice::POSITION_NO_ORIENTATION) == 0);
    }
    return InputPoint{ToPixel(x), ToPixel(y)};
}

bool InRange(int index, int count)
{
    // One comparison covers both ends: -1 turns into the largest unsigned value and fails. This
    // needs a count that is not negative.
    return static_cast<unsigned>(index) < static_cast<unsigned>(count);
}

void Post(const CoreEvent& event)
{
    // Without an event manager the event is dropped silently.
    if (EventManager* manager = EventManager::GetInstance())
        manager->PostEvent(event);
}

// The three-axis sensor events differ only in their type.
void PostSensor(InputDevice* device, int type, float x, float y, float z)
{
    GamepadSensorEvent event(type);
    event.mDevice = device;
    event.mX = x;
    event.mY = y;
    event.mZ = z;
    Post(event);
}

}  // namespace

template <typename T>
T& InputDevice::InputPrimitiveArray<T>::operator[](int idx)
{
    if (InRange(idx, mNum))
        return mData[idx];
    // exchange returns the earlier value, so only the first bad access for each primitive type is
    // reported, even when threads race.
    if (!PrimitiveTraits<T>::sReported.exchange(true))
        Console::PrintLn("%s(%d): %s - %s", "zkf/input/inputDevice", 242, PrimitiveTraits<T>::kAccessor, "idx >= mNum");
    // Answering the last element (or, with none, memory before the array)
    // would show one primitive's state as another's; a blank element shows
    // nothing and absorbs writes.
    thread_local T blank;
    // Cleared on each bad access, so an earlier stray write does not show up in a later read.
    // References from bad accesses to the same type on one thread share this object.
    blank = T{};
    return blank;
}

// The operator's body is defined in this source file, so these lines make it available to others.
// A new primitive type needs one here and a traits entry above.
template struct InputDevice::InputPrimitiveArray<SimpleButton>;
template struct InputDevice::InputPrimitiveArray<AnalogicStick>;
template struct InputDevice::InputPrimitiveArray<Cursor>;
template struct InputDevice::InputPrimitiveArray<TouchPad>;

void InputDevice::SetPointConverter(PointConverter converter)
{
    sPointConverter.store(converter, std::memory_order_relaxed);
}

InputDevice::InputDevice() = default;

InputDevice::~InputDevice() = default;

const InputDeviceTypeInfo& InputDevice::GetType() const
{
    return GetInputDeviceTypeInfo(INPUT_DEVICE_TYPE_InputDevice);
}

void InputDevice::Update()
{
    // Sticks and touch pads take no part in the frame update, which matches SetStick making no
    // update request.
    for (int i = 0; i < mButtons.mNum; ++i)
        mButtons.mData[i].Update();
    for (int i = 0; i < mCursors.mNum; ++i)
        mCursors.mData[i].Update();
}

InputDevice* InputDevice::GetExtension()
{
    return nullptr;
}

bool InputDevice::OnEvent(CoreEvent&)
{
    return true;
}

InputManager* InputDevice::GetInputManager() const
{
    // A device that was given no manager uses the registered instance, which can be null.
    return mManager ? mManager : InputManager::GetInstance();
}

void InputDevice::SetPrimitives(SimpleButton* buttons, int buttonCount, AnalogicStick* sticks, int stickCount,
                                Cursor* cursors, int cursorCount, TouchPad* touchPads, int touchPadCount)
{
    // Only the pointers are kept, so the arrays must stay alive for as long as the device uses
    // them.
    mButtons = {buttonCount, buttons};
    mSticks = {stickCount, sticks};
    mCursors = {cursorCount, cursors};
    mTouchPads = {touchPadCount, touchPads};
}

void InputDevice::RequestUpdate()
{
    // Repeated requests before the next frame count once, because AddUpdateListener keeps its set
    // free of duplicates.
    if (InputManager* manager = GetInputManager())
        manager->AddUpdateListener(this);
}

uint16_t InputDevice::GetKeyCharacter(int) const
{
    return 0;
}

void InputDevice::SetButton(int index, bool down)
{
    // A bad index is ignored silently here, while SetCursor and SetStick go through operator[],
    // which reports it and absorbs the write.
    if (!InRange(index, mButtons.mNum))
        return;
    mButtons.mData[index].SetDown(down);
    RequestUpdate();
}

void InputDevice::SetCursor(int index, bool inside, int16_t x, int16_t y)
{
    mCursors[index].Set(inside, x, y);
    RequestUpdate();
}

void InputDevice::SetStick(int index, float x, float y)
{
    mSticks[index].Set(x, y);
}

void InputDevice::PostMouseButton(int button, bool down)
{
    MouseEvent event(down ? IET_MOUSE_BTN_DOWN : IET_MOUSE_BTN_UP);
    event.mDevice = this;
    event.mButton = button;
    Post(event);
}

void InputDevice::PostMouseMoved(float x, float y, int flags)
{
    MouseEvent event(IET_MOUSE_MOVED);
    event.mDevice = this;
    InputPoint position = ConvertPosition(x, y, flags);
    event.mX = position.x;
    event.mY = position.y;
    Post(event);
}

void InputDevice::PostMouseWheel(float delta)
{
    MouseEvent event(IET_MOUSE_WHEEL);
    event.mDevice = this;
    event.mWheelDelta = delta;
    Post(event);
}

void InputDevice::PostKey(int keyCode, bool down, int extra)
{
    KeyEvent event(down ? IET_KEY_PRESSED : IET_KEY_RELEASED);
    event.mDevice = this;
    event.mCharacter = GetKeyCharacter(keyCode);
    event.mKeyCode = keyCode;
    event.mExtra = extra;
    Post(event);
}

void InputDevice::PostGamepadButton(int button, bool down)
{
    // SetButton would ignore a bad index later, but receivers would still see the event, so it is
    // stopped before posting.
    if (!InRange(button, mButtons.mNum))
        return;
    GamepadButtonEvent event(down ? IET_GAMEPAD_BUTTON_PRESSED : IET_GAMEPAD_BUTTON_RELEASED);
    event.mDevice = this;
    event.mButton = button;
    Post(event);
}

void InputDevice::PostCursorMoved(int cursor, int16_t x, int16_t y)
{
    if (!InRange(cursor, mCursors.mNum))
        return;
    GamepadCursorEvent event(IET_GAMEPAD_CURSOR_MOVED);
    event.mDevice = this;
    event.mCursor = cursor;
    event.mX = x;
    event.mY = y;
    Post(event);
}

void InputDevice::PostCursorInOut(int cursor, bool inside, int16_t x, int16_t y)
{
    if (!InRange(cursor, mCursors.mNum))
        return;
    GamepadCursorEvent event(inside ? IET_GAMEPAD_CURSOR_IN : IET_GAMEPAD_CURSOR_OUT);
    event.mDevice = this;
    event.mCursor = cursor;
    // The position is left at 0, 0 on leaving; Gamepad::OnEvent replaces it with the last stored
    // one.
    event.mX = inside ? x : 0;
    event.mY = inside ? y : 0;
    Post(event);
}

void InputDevice::PostStick(int stick, float x, float y)
{
    if (!InRange(stick, mSticks.mNum))
        return;
    GamepadSensorEvent event(IET_GAMEPAD_SENSOR_STICK_CHANGED);
    event.mDevice = this;
    event.mIndex = stick;
    event.mX = x;
    event.mY = y;
    Post(event);
}

void InputDevice::PostAccelerometer(float x, float y, float z)
{
    PostSensor(this, IET_GAMEPAD_SENSOR_ACCELEROMETER_CHANGED, x, y, z);
}

void InputDevice::PostGyroscope(float x, float y, float z)
{
    PostSensor(this, IET_GAMEPAD_SENSOR_GYROSCOPE_CHANGED, x, y, z);
}

void InputDevice::PostTouch(int touchPad, int type, int32_t touchId, float x, float y, int flags)
{
    if (!InRange(touchPad, mTouchPads.mNum))
        return;
    if (type != IET_TOUCHPAD_BEGAN && type != IET_TOUCHPAD_MOVED && type != IET_TOUCHPAD_ENDED)
        return;
    TouchEvent event(type);
    event.mDevice = this;
    event.mTouchPad = touchPad;
    event.mTouchId = touchId;
    InputPoint position = ConvertPosition(x, y, flags);
    event.mX = position.x;
    event.mY = position.y;
    Post(event);
}

}  // namespace zkf
