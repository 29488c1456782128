#pragma once

#include "zkf/event/CoreEvent.h"
#include "zkf/event/EventManager.h"
#include "zkf/event/EventReceiver.h"
#include "zkf/input/InputDevice.h"
#include "zkf/input/InputManager.h"
#include "zkf/input/JoystickSource.h"
#include "zktest/AssertRecorder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace zkf_test {

// Joysticks without a device: tests set what each one reports. Answers 0 for
// anything a joystick does not have, as SDL does.
class FakeJoysticks : public zkf::JoystickSource {
public:
    struct Device {
        bool present = false;
        bool open = false;
        const char* name = nullptr;
        int buttonCount = 0;
        std::array<bool, 64> buttons{};
        int hatCount = 0;
        std::array<uint8_t, 8> hats{};
        std::array<int16_t, 64> axes{};
    };

    void Update() override { ++updates; }
    Handle Open(int index) override
    {
        ++opens;
        if (index < 0 || index >= static_cast<int>(devices.size()) || !devices[index].present)
            return nullptr;
        devices[index].open = true;
        return &devices[index];
    }
    void Close(Handle joystick) override
    {
        ++closes;
        if (closeCount)
            ++*closeCount;
        static_cast<Device*>(joystick)->open = false;
    }
    const char* GetName(Handle joystick) override { return static_cast<Device*>(joystick)->name; }
    int GetButtonCount(Handle joystick) override { return static_cast<Device*>(joystick)->buttonCount; }
    bool GetButton(Handle joystick, int button) override
    {
        const Device& device = *static_cast<Device*>(joystick);
        return button >= 0 && button < device.buttonCount && button < 64 && device.buttons[button];
    }
    int GetHatCount(Handle joystick) override { return static_cast<Device*>(joystick)->hatCount; }
    uint8_t GetHat(Handle joystick, int hat) override
    {
        const Device& device = *static_cast<Device*>(joystick);
        return hat >= 0 && hat < device.hatCount && hat < 8 ? device.hats[hat] : 0;
    }
    int16_t GetAxis(Handle joystick, int axis) override
    {
        const Device& device = *static_cast<Device*>(joystick);
        return axis >= 0 && axis < 64 ? device.axes[axis] : 0;
    }

    std::array<Device, 4> devices{};
    int updates = 0;
    int opens = 0;
    int closes = 0;
    int* closeCount = nullptr;  // outlives the source, which its manager deletes
};

// Keeps a copy of every event that reaches the receivers.
class EventLog : public zkf::EventReceiver {
public:
    bool OnEvent(const zkf::CoreEvent& event) override
    {
        zkf::EventTypeInfo info;
        zkf::EventManager::GetInstance()->GetEventTypeInfo(event.mType, info);
        auto& copy = events.emplace_back();
        std::memcpy(copy.bytes, &event, info.size);
        return false;
    }

    template <typename T>
    const T& At(size_t i) const
    {
        return *reinterpret_cast<const T*>(events.at(i).bytes);
    }
    int Type(size_t i) const { return At<zkf::CoreEvent>(i).mType; }

    struct alignas(16) Slot {
        unsigned char bytes[zkf::CoreEvent::MAX_SIZE];
    };
    std::vector<Slot> events;
};

// The application's frame over an input manager with fake joysticks: the
// input manager first, then the event queue.
class InputFrame : public ::testing::Test {
protected:
    InputFrame() : joysticks(new FakeJoysticks), input(std::unique_ptr<zkf::JoystickSource>(joysticks)) {}

    void SetUp() override { events.AddEventReceiver(&log, 200); }
    void TearDown() override { events.RemoveEventReceiver(&log); }

    void Frame()
    {
        input.Update();
        events.DispatchEvents();
    }

    FakeJoysticks* joysticks;  // owned by the input manager
    zkf::InputManager input;
    zkf::EventManager events;
    EventLog log;
    // Last, so that it records from set-up to tear-down only.
    zktest::AssertRecorder asserts;
};

}  // namespace zkf_test
