#pragma once

#include "zkf/input/AnalogicStick.h"
#include "zkf/input/Cursor.h"
#include "zkf/input/InputDeviceTypeInfo.h"
#include "zkf/input/SimpleButton.h"
#include "zkf/input/TouchPad.h"

#include <array>
#include <cstdint>

namespace zkf {

struct CoreEvent;
class InputManager;

// A source of input: a bag of buttons, sticks, cursors and touch pads. A
// device posts its events to the event manager; its state changes when the
// manager dispatches them and hands them to OnEvent. The per-frame part of
// the state moves on in Update, once per frame for every device that changed.
// Devices live on the main thread.
class InputDevice {
public:
    // A view over primitives that live inside the device. A bad index is
    // reported once per element type and answers a blank element whose
    // writes go nowhere, so it never reads another element's state.
    template <typename T>
    struct InputPrimitiveArray {
        int32_t mNum = 0;
        T* mData = nullptr;

        int Size() const { return mNum; }
        T& operator[](int idx);
        const T& operator[](int idx) const { return const_cast<InputPrimitiveArray&>(*this)[idx]; }
    };

    struct Vector3 {
        float x = 0.0f;
        float y = 0.0f;
        float z = 0.0f;
    };

    // Bits of the flags of the posting operations that take float positions.
    enum PositionFlag : int {
        POSITION_CONVERT = 1,         // through the application's point conversion
        POSITION_NO_ORIENTATION = 2,  // ... without the current orientation
    };
    // The application's point conversion; without one positions are only
    // truncated to 16-bit integers.
    using PointConverter = void (*)(float& x, float& y, bool applyOrientation);
    static void SetPointConverter(PointConverter converter);

    InputDevice();
    virtual ~InputDevice();

    InputDevice(const InputDevice&) = delete;
    InputDevice& operator=(const InputDevice&) = delete;

    virtual const InputDeviceTypeInfo& GetType() const;
    // Moves the per-frame state of every button and cursor on.
    virtual void Update();
    virtual InputDevice* GetExtension();
    // Applies one of this device's events; false drops the event.
    virtual bool OnEvent(CoreEvent& event);

    // The manager set on the device, else the framework's input manager.
    InputManager* GetInputManager() const;
    void SetInputManager(InputManager* manager) { mManager = manager; }
    bool IsConnected() const { return mConnected; }
    void SetConnected(bool connected) { mConnected = connected; }

    SimpleButton& GetButton(int index) { return mButtons[index]; }
    AnalogicStick& GetStick(int index) { return mSticks[index]; }
    Cursor& GetCursor(int index) { return mCursors[index]; }
    TouchPad& GetTouchPad(int index) { return mTouchPads[index]; }
    int GetButtonCount() const { return mButtons.mNum; }
    int GetStickCount() const { return mSticks.mNum; }
    int GetCursorCount() const { return mCursors.mNum; }
    int GetTouchPadCount() const { return mTouchPads.mNum; }
    const Vector3& GetAccelerometer() const { return mAccelerometer; }
    const Vector3& GetGyroscope() const { return mGyroscope; }

    // Ignored for an index outside the buttons.
    void SetButton(int index, bool down);
    void SetCursor(int index, bool inside, int16_t x, int16_t y);
    void SetStick(int index, float x, float y);

    // Build an event with this device as its source and post it to the
    // framework's event manager. Those with an index post nothing when the
    // index is outside this device's primitives.
    void PostMouseButton(int button, bool down);
    void PostMouseMoved(float x, float y, int flags);
    void PostMouseWheel(float delta);
    void PostKey(int keyCode, bool down, int extra = 0);
    void PostGamepadButton(int button, bool down);
    void PostCursorMoved(int cursor, int16_t x, int16_t y);
    void PostCursorInOut(int cursor, bool inside, int16_t x, int16_t y);
    void PostStick(int stick, float x, float y);
    void PostAccelerometer(float x, float y, float z);
    void PostGyroscope(float x, float y, float z);
    void PostTouch(int touchPad, int type, int32_t touchId, float x, float y, int flags);

protected:
    void SetPrimitives(SimpleButton* buttons, int buttonCount, AnalogicStick* sticks, int stickCount, Cursor* cursors,
                       int cursorCount, TouchPad* touchPads, int touchPadCount);
    // Asks the input manager to run Update at the start of its next frame.
    void RequestUpdate();
    // The character of a key; the keyboard overrides it.
    virtual uint16_t GetKeyCharacter(int keyCode) const;

    InputPrimitiveArray<SimpleButton> mButtons;
    InputPrimitiveArray<AnalogicStick> mSticks;
    InputPrimitiveArray<Cursor> mCursors;
    InputPrimitiveArray<TouchPad> mTouchPads;
    Vector3 mAccelerometer;
    Vector3 mGyroscope;
    bool mConnected = false;
    InputManager* mManager = nullptr;
};

// Owns the storage of a device class's primitives and points the arrays of
// its base at them.
template <typename Base, int Buttons, int Sticks, int Cursors, int TouchPads>
class InputDeviceWithPrimitives : public Base {
public:
    template <typename... Args>
    explicit InputDeviceWithPrimitives(Args&&... args) : Base(static_cast<Args&&>(args)...)
    {
        this->SetPrimitives(mButtonStore.data(), Buttons, mStickStore.data(), Sticks, mCursorStore.data(), Cursors,
                            mTouchPadStore.data(), TouchPads);
    }

private:
    std::array<SimpleButton, Buttons> mButtonStore{};
    std::array<AnalogicStick, Sticks> mStickStore{};
    std::array<Cursor, Cursors> mCursorStore{};
    std::array<TouchPad, TouchPads> mTouchPadStore{};
};

}  // namespace zkf
