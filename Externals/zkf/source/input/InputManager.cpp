#include "zkf/input/InputManager.h"

#include "input/DeviceEventRouter.h"
#include "zkf/core/Assert.h"
#include "zkf/event/EventManager.h"
#include "zkf/input/InputDevice.h"
#include "zkf/input/InputManagerImpl.h"
#include "zkf/input/JoystickSource.h"

#include <algorithm>

namespace zkf {

namespace {

InputManager* sInputManager = nullptr;
// Input events reach their devices through it while an input manager serves.
DeviceEventRouter sDeviceRouter;

// Every device of the four sets fits without growing.
constexpr size_t kUpdateSetReserve = 64;

}  // namespace

InputManager::InputManager() : InputManager(nullptr) {}

InputManager::InputManager(std::unique_ptr<JoystickSource> joysticks)
{
    // The report keeps the name the framework has always given this pointer.
    ZKF_ASSERT_MSG(sInputManager == 0, "%s", "sThis == 0");
    // A second instance stays unregistered; the first keeps serving.
    if (!sInputManager) {
        sInputManager = this;
        EventManager::SetDevicePreprocessor(&sDeviceRouter);
    }
    mUpdateSet.reserve(kUpdateSetReserve);
    mUpdating.reserve(kUpdateSetReserve);
    mImpl = InputManagerImpl::CreateForPlatform(this, std::move(joysticks));
}

InputManager::~InputManager()
{
    mImpl.reset();
    if (sInputManager == this) {
        EventManager::SetDevicePreprocessor(nullptr);
        sInputManager = nullptr;
    }
}

InputManager* InputManager::GetInstance()
{
    return sInputManager;
}

bool InputManager::OnEvent(const CoreEvent& event)
{
    return mImpl->OnEvent(event);
}

void InputManager::AddUpdateListener(InputDevice* device)
{
    ZKF_ASSERT(device->GetInputManager() == this);
    SpinLock::ScopedLock scoped(mLock);
    auto at = std::lower_bound(mUpdateSet.begin(), mUpdateSet.end(), device);
    if (at == mUpdateSet.end() || *at != device)
        mUpdateSet.insert(at, device);
}

void InputManager::Update()
{
    // Reads the button states the previous frame's events left, so it runs
    // before they move on.
    mImpl->UpdateTouchSimulation();

    // Taken out first: a device that changes again inside its Update asks
    // for the next frame instead of finding the lock held.
    {
        SpinLock::ScopedLock scoped(mLock);
        mUpdating.swap(mUpdateSet);
    }
    for (InputDevice* device : mUpdating)
        device->Update();
    mUpdating.clear();

    mImpl->Update();
}

Keyboard* InputManager::GetKeyboard(int index)
{
    ZKF_ASSERT(index >= 0 && index < DEVICE_SET_COUNT);
    InputDeviceSet* set = mImpl->GetDeviceSet(index);
    return set ? &set->GetKeyboard() : nullptr;
}

Mouse* InputManager::GetMouse(int index)
{
    ZKF_ASSERT(index >= 0 && index < DEVICE_SET_COUNT);
    InputDeviceSet* set = mImpl->GetDeviceSet(index);
    return set ? &set->GetMouse() : nullptr;
}

InputDevice* InputManager::GetGamepad(int index)
{
    InputDeviceSet* set = mImpl->GetDeviceSet(index);
    InputDevice* gamepad = set ? set->GetGamepad(mImpl->GetTouchGamepadIndex()) : nullptr;
    ZKF_ASSERT(gamepad);
    return gamepad;
}

int InputManager::GetKeyboardIndex(const InputDevice* inputDevice)
{
    if (!inputDevice)
        return 0;
    ZKF_ASSERT(inputDevice->GetInputManager() == this);
    for (int i = 0; i < DEVICE_SET_COUNT; ++i) {
        if (&mImpl->GetDeviceSet(i)->GetKeyboard() == inputDevice)
            return i;
    }
    return 0;
}

int InputManager::GetMouseIndex(const InputDevice* inputDevice)
{
    if (!inputDevice)
        return 0;
    ZKF_ASSERT(inputDevice->GetInputManager() == this);
    for (int i = 0; i < DEVICE_SET_COUNT; ++i) {
        if (&mImpl->GetDeviceSet(i)->GetMouse() == inputDevice)
            return i;
    }
    return 0;
}

int InputManager::GetGamepadIndex(const InputDevice* inputDevice)
{
    if (!inputDevice)
        return 0;
    ZKF_ASSERT(inputDevice->GetInputManager() == this);
    for (int i = 0; i < DEVICE_SET_COUNT; ++i) {
        if (mImpl->GetDeviceSet(i)->GetGamepad(mImpl->GetTouchGamepadIndex()) == inputDevice)
            return i;
    }
    return 0;
}

void InputManager::EnableAccelerometer(bool enable, float interval)
{
    mImpl->EnableAccelerometer(enable, interval);
}

bool InputManager::EnableGyroscope(bool enable, float interval)
{
    return mImpl->EnableGyroscope(enable, interval);
}

bool InputManager::IsAccelerometerEnabled() const
{
    return mImpl->IsAccelerometerEnabled();
}

bool InputManager::IsGyroscopeEnabled() const
{
    return mImpl->IsGyroscopeEnabled();
}

void InputManager::SetTouchGamepadIndex(int index)
{
    mImpl->SetTouchGamepadIndex(index);
}

}  // namespace zkf
