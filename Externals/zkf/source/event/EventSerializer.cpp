/*
 * Converts events to and from two forms, a binary record and a line of text. Both use one field
 * visitor, to which a small writer or reader type is passed, so all four conversions follow the
 * same field order. Devices travel as indices and positions as fractions of the screen, which lets
 * a record be replayed at another window size. The screen size or a mapping must therefore be set
 * before positions are converted; with neither, they collapse to zero. Readers build the event in
 * the caller's buffer and return null when the record is refused.
 */
#include "zkf/event/EventSerializer.h"

#include "zkf/core/Console.h"
#include "zkf/event/AppEvents.h"
#include "zkf/event/ByteArray.h"
#include "zkf/event/ByteArrayReader.h"
#include "zkf/event/EventScreenMapping.h"
#include "zkf/event/EventType.h"
#include "zkf/input/InputEvents.h"
#include "zkf/input/InputManager.h"
#include "zkf/input/Keyboard.h"
#include "zkf/input/Mouse.h"

#include <atomic>
#include <istream>
#include <new>
#include <ostream>
#include <string>

namespace zkf {

namespace {

// Zero until SetEventScreenSize is called. Both values are ignored while a mapping is set.
std::atomic<int32_t> sScreenWidth{0};
std::atomic<int32_t> sScreenHeight{0};
std::atomic<const EventScreenMapping*> sScreenMapping{nullptr};

void ToNormalized(int16_t x, int16_t y, float& normalizedX, float& normalizedY)
{
    // Acquire pairs with the release store in SetEventScreenMapping, so the mapping's contents are
    // visible along with its pointer.
    if (const EventScreenMapping* mapping = sScreenMapping.load(std::memory_order_acquire)) {
        mapping->ToNormalized(x, y, normalizedX, normalizedY);
        return;
    }
    const int32_t width = sScreenWidth.load();
    const int32_t height = sScreenHeight.load();
    if (width <= 0 || height <= 0) {
        normalizedX = normalizedY = 0.0f;
        return;
    }
    // On a 1280 by 720 screen the point 640, 180 becomes 0.5, 0.25, and ToScreen turns it back.
    normalizedX = static_cast<float>(x) / width;
    normalizedY = static_cast<float>(y) / height;
}

void ToScreen(float normalizedX, float normalizedY, int16_t& x, int16_t& y)
{
    if (const EventScreenMapping* mapping = sScreenMapping.load(std::memory_order_acquire)) {
        mapping->ToScreen(normalizedX, normalizedY, x, y);
        return;
    }
    // The cast drops the fraction: 0.3334 of 1280 is 426.75 and gives 426.
    x = static_cast<int16_t>(sScreenWidth.load() * normalizedX);
    y = static_cast<int16_t>(sScreenHeight.load() * normalizedY);
}

// A normalised position from a macro or a packet becomes a 16-bit screen
// coordinate. Within two screen sizes of the origin it fits for any window up
// to 16383 pixels; NaN, infinities and farther values are broken records.
bool IsNearTheScreen(float x, float y)
{
    constexpr float kLimit = 2.0f;
    // Comparisons with NaN are false, so NaN is rejected without a test of its own. At the limit,
    // twice 16383 is 32766, which still fits in 16 bits.
    return x >= -kLimit && x <= kLimit && y >= -kLimit && y <= kLimit;
}

enum class DeviceKind { Mouse, Keyboard, Gamepad };

// Relies on the numeric order of the types: mouse, then keyboard, then sensors and touch pads,
// which both count as gamepad. It has a meaning only for input types.
DeviceKind KindOf(int type)
{
    if (type <= IET_MOUSE_WHEEL)
        return DeviceKind::Mouse;
    if (type <= IET_KEY_RELEASED)
        return DeviceKind::Keyboard;
    return DeviceKind::Gamepad;
}

// A missing device or input manager is written as 0, so on reading it becomes the device with
// index 0.
int32_t DeviceIndex(int type, const InputDevice* device)
{
    InputManager* input = InputManager::GetInstance();
    if (!input || !device)
        return 0;
    switch (KindOf(type)) {
    case DeviceKind::Mouse:
        return input->GetMouseIndex(device);
    case DeviceKind::Keyboard:
        return input->GetKeyboardIndex(device);
    case DeviceKind::Gamepad:
        return input->GetGamepadIndex(device);
    }
    return 0;
}

// False (and reported) for an index that names no device set; the input
// manager's sets are looked up only for a valid one.
bool ResolveDevice(int type, int32_t index, InputDevice*& device)
{
    device = nullptr;
    if (index < 0 || index >= InputManager::DEVICE_SET_COUNT) {
        Console::PrintLn("Event record refused: device index %d out of range for type %d", index, type);
        return false;
    }
    InputManager* input = InputManager::GetInstance();
    // Without an input manager the record is still accepted, and the event carries a null device.
    if (!input)
        return true;
    switch (KindOf(type)) {
    case DeviceKind::Mouse:
        device = input->GetMouse(index);
        break;
    case DeviceKind::Keyboard:
        device = input->GetKeyboard(index);
        break;
    case DeviceKind::Gamepad:
        device = input->GetGamepad(index);
        break;
    }
    return true;
}

bool HasBinaryFields(int type)
{
    return type == AET_ORIENTATION || type == AET_SYSTEM || (type >= IET_MOUSE_BTN_DOWN && type <= IET_KEY_RELEASED) ||
           (type >= IET_GAMEPAD_SENSOR_STICK_CHANGED && type <= IET_TOUCHPAD_ENDED);
}

// Builds an empty event of a type with fields in the buffer.
CoreEvent* Construct(void* buffer, int type)
{
    // The buffer must be large and aligned enough for the largest event. Types without fields give
    // null, which callers treat as a refusal.
    switch (type) {
    case AET_ORIENTATION:
        return new (buffer) OrientationEvent();
    case AET_SYSTEM:
        return new (buffer) SystemEvent();
    default:
        break;
    }
    if (type >= IET_MOUSE_BTN_DOWN && type <= IET_MOUSE_WHEEL)
        return new (buffer) MouseEvent(type);
    if (type == IET_KEY_PRESSED || type == IET_KEY_RELEASED)
        return new (buffer) KeyEvent(type);
    if (type >= IET_GAMEPAD_SENSOR_STICK_CHANGED && type <= IET_GAMEPAD_SENSOR_GYROSCOPE_CHANGED)
        return new (buffer) GamepadSensorEvent(type);
    if (type >= IET_TOUCHPAD_BEGAN && type <= IET_TOUCHPAD_ENDED)
        return new (buffer) TouchEvent(type);
    return nullptr;
}

// One field visitor for both directions of the binary and the text form:
// the field order lives here only.
template <typename Io>
bool VisitFields(Io& io, CoreEvent& event)
{
    // The event must really be of the class Construct makes for its type, because the casts are
    // unchecked. The tests below use upper bounds only, so each depends on those before it.
    // Changing a field's order breaks macros already saved and peers that still use the old order.
    const int type = event.mType;
    if (type == AET_ORIENTATION)
        return io.Int(static_cast<OrientationEvent&>(event).mOrientation);
    if (type == AET_SYSTEM)
        return io.Int(static_cast<SystemEvent&>(event).mState);
    auto& input = static_cast<InputEvent&>(event);
    // Each step stops at the first failure, so a refused event may be partly filled and must not
    // be used.
    if (!io.Device(type, input.mDevice))
        return false;
    if (type <= IET_MOUSE_WHEEL) {
        auto& mouse = static_cast<MouseEvent&>(event);
        return io.Int(mouse.mButton) && io.Point(mouse.mX, mouse.mY) && io.Float(mouse.mWheelDelta);
    }
    if (type <= IET_KEY_RELEASED) {
        auto& key = static_cast<KeyEvent&>(event);
        return io.Char(key.mCharacter) && io.Int(key.mKeyCode) && io.Int(key.mModifiers);
    }
    if (type <= IET_GAMEPAD_SENSOR_GYROSCOPE_CHANGED) {
        auto& sensor = static_cast<GamepadSensorEvent&>(event);
        return io.Int(sensor.mIndex) && io.Float(sensor.mX) && io.Float(sensor.mY) && io.Float(sensor.mZ);
    }
    auto& touch = static_cast<TouchEvent&>(event);
    return io.Int(touch.mTouchPad) && io.Int(touch.mTouchId) && io.Point(touch.mX, touch.mY);
}

// Takes its fields by non-const reference only to match the readers and does not change them. A
// mouse event takes 4 bytes for the device, 4 for the button, 8 for the point and 4 for the wheel,
// 20 in all after the 4-byte header.
struct BinaryWriter {
    ByteArray& out;
    bool Int(int32_t& v) { return out.WriteInt32(v), true; }
    bool Char(uint16_t& v) { return out.WriteInt16(static_cast<int16_t>(v)), true; }
    bool Float(float& v) { return out.WriteFloat(v), true; }
    bool Device(int type, InputDevice*& device) { return out.WriteInt32(DeviceIndex(type, device)), true; }
    bool Point(int16_t& x, int16_t& y)
    {
        float nx = 0.0f;
        float ny = 0.0f;
        ToNormalized(x, y, nx, ny);
        out.WriteFloat(nx);
        out.WriteFloat(ny);
        return true;
    }
};

// Records come from another process (the remote peer, a macro file): one cut
// short is refused before the reader is asked for bytes it does not have.
struct BinaryReader {
    ByteArrayReader& in;
    bool Has(int32_t bytes) const { return !in.Failed() && in.GetRemaining() >= bytes; }
    bool Int(int32_t& v) { return Has(4) && (v = in.ReadInt32(), !in.Failed()); }
    // The character passes through a signed 16-bit value and back without loss: 40000 travels as
    // -25536 and returns as 40000.
    bool Char(uint16_t& v) { return Has(2) && (v = static_cast<uint16_t>(in.ReadInt16()), !in.Failed()); }
    bool Float(float& v) { return Has(4) && (v = in.ReadFloat(), !in.Failed()); }
    bool Device(int type, InputDevice*& device)
    {
        if (!Has(4))
            return false;
        const int32_t index = in.ReadInt32();
        return !in.Failed() && ResolveDevice(type, index, device);
    }
    bool Point(int16_t& x, int16_t& y)
    {
        // Asks for both floats at once, so half a point is never consumed.
        if (!Has(8))
            return false;
        const float nx = in.ReadFloat();
        const float ny = in.ReadFloat();
        if (in.Failed() || !IsNearTheScreen(nx, ny))
            return false;
        ToScreen(nx, ny, x, y);
        return true;
    }
};

// Puts a space before each field and leaves the line end to DumpEvent. Characters are written as
// numbers, so a typed space becomes 32 and cannot split the line into wrong fields.
struct TextWriter {
    std::ostream& out;
    bool Int(int32_t& v) { return out << ' ' << v, true; }
    bool Char(uint16_t& v) { return out << ' ' << v, true; }
    bool Float(float& v) { return out << ' ' << v, true; }
    bool Device(int type, InputDevice*& device) { return out << ' ' << DeviceIndex(type, device), true; }
    bool Point(int16_t& x, int16_t& y)
    {
        float nx = 0.0f;
        float ny = 0.0f;
        ToNormalized(x, y, nx, ny);
        out << ' ' << nx << ' ' << ny;
        return true;
    }
};

// Extraction skips the separating spaces and fails on a missing or malformed number, which ends
// the visit. Extra text after the last field is ignored.
struct TextReader {
    std::istream& in;
    bool Int(int32_t& v) { return static_cast<bool>(in >> v); }
    bool Char(uint16_t& v) { return static_cast<bool>(in >> v); }
    bool Float(float& v) { return static_cast<bool>(in >> v); }
    bool Device(int type, InputDevice*& device)
    {
        int32_t index = 0;
        return (in >> index) && ResolveDevice(type, index, device);
    }
    bool Point(int16_t& x, int16_t& y)
    {
        float nx = 0.0f;
        float ny = 0.0f;
        if (!(in >> nx >> ny) || !IsNearTheScreen(nx, ny))
            return false;
        ToScreen(nx, ny, x, y);
        return true;
    }
};

}  // namespace

EventSerializer::~EventSerializer() = default;

bool EventSerializer::Write(ByteArray& out, const CoreEvent& event)
{
    return WriteEvent(out, event, event.mFlags);
}

CoreEvent* EventSerializer::Read(void* buffer, ByteArrayReader& in)
{
    int flags = 0;
    return ReadEvent(buffer, in, flags);
}

void SetEventScreenSize(int32_t width, int32_t height)
{
    sScreenWidth.store(width);
    sScreenHeight.store(height);
}

// The mapping is not copied, so it must stay alive while it is set. Null returns to plain scaling
// by the screen size.
void SetEventScreenMapping(const EventScreenMapping* mapping)
{
    sScreenMapping.store(mapping, std::memory_order_release);
}

// The type and flags are written even when the result is false, so a caller that gets false has 4
// extra bytes in its array. The const_cast is sound because the writer only reads the fields.
bool WriteEvent(ByteArray& out, const CoreEvent& event, int flags)
{
    out.WriteInt16(static_cast<int16_t>(event.mType));
    out.WriteInt16(static_cast<int16_t>(flags));
    if (!HasBinaryFields(event.mType))
        return false;
    BinaryWriter writer{out};
    return VisitFields(writer, const_cast<CoreEvent&>(event));
}

CoreEvent* ReadEvent(void* buffer, ByteArrayReader& in, int& flags)
{
    if (in.Failed() || in.GetRemaining() < 4)
        return nullptr;
    // Going through uint16_t keeps values above 32767 from turning negative.
    const int type = static_cast<uint16_t>(in.ReadInt16());
    flags = static_cast<uint16_t>(in.ReadInt16());
    if (in.Failed() || type < 100 || type > 217)
        return nullptr;
    CoreEvent* event = Construct(buffer, type);
    if (!event)
        return nullptr;
    event->mFlags = static_cast<uint16_t>(flags);
    BinaryReader reader{in};
    // The record holds no length, so after a refusal the reader stands somewhere inside it and the
    // next record cannot be found from there.
    if (!VisitFields(reader, *event)) {
        Console::PrintLn("Event record of type %d refused: broken or short record", type);
        return nullptr;
    }
    return event;
}

// Begins with a space because the caller has already written the name and type. Only types that
// ReadEventText can parse get a line end here; the two early returns leave the line open.
void DumpEvent(std::ostream& out, const CoreEvent& event, int flags)
{
    out << ' ' << GetEventFlagsName(flags) << ' ' << flags;
    if (event.mType == AET_DISPLAY) {
        const auto& display = static_cast<const DisplayEvent&>(event);
        out << ' ' << int(display.mKind) << ' ' << int(display.mExtra[0]) << ' ' << int(display.mExtra[1]);
        for (int i = 0; i < display.mSizeCount && i < DisplayEvent::MAX_SIZES; ++i)
            out << ' ' << display.mSizes[i][0] << ' ' << display.mSizes[i][1];
        return;
    }
    if (!HasBinaryFields(event.mType))
        return;
    TextWriter writer{out};
    VisitFields(writer, const_cast<CoreEvent&>(event));
    out << '\n';
}

// The type comes from the caller, which has already read the line's name and code. The flags name
// is read only to step over it; the number after it is what counts.
CoreEvent* ReadEventText(void* buffer, int type, std::istream& in, int& flags)
{
    std::string flagsName;
    if (!(in >> flagsName >> flags))
        return nullptr;
    CoreEvent* event = Construct(buffer, type);
    if (!event)
        return nullptr;
    event->mFlags = static_cast<uint16_t>(flags);
    TextReader reader{in};
    if (!VisitFields(reader, *event)) {
        Console::PrintLn("Macro record of type %d refused: broken fields", type);
        return nullptr;
    }
    return event;
}

}  // namespace zkf
