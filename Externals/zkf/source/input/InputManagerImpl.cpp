/*
 * Holds the device sets behind InputManager, ties their devices to the owner and draws markers
 * through a callback. The sensor, event and frame hooks here do nothing or return false.
 */
#include "zkf/input/InputManagerImpl.h"

namespace zkf {

InputManagerImpl::InputManagerImpl(InputManager* owner) : mOwner(owner)
{
    for (InputDeviceSet& set : mDeviceSets)
        set.SetInputManager(owner);
}

InputManagerImpl::~InputManagerImpl() = default;

void InputManagerImpl::EnableAccelerometer(bool, float) {}

bool InputManagerImpl::EnableGyroscope(bool, float)
{
    return false;
}

void InputManagerImpl::Update() {}

void InputManagerImpl::UpdateTouchSimulation() {}

bool InputManagerImpl::OnEvent(const CoreEvent&)
{
    return false;
}

InputDeviceSet* InputManagerImpl::GetDeviceSet(int player)
{
    // InputManager's keyboard and mouse getters turn this null into their own null result.
    if (player < 0 || player >= PLAYER_COUNT)
        return nullptr;
    return &mDeviceSets[player];
}

void InputManagerImpl::SetMarkerDrawer(MarkerDrawer drawer, void* user)
{
    mMarkerDrawer = drawer;
    mMarkerUser = user;
}

void InputManagerImpl::DrawMarker(uint32_t colour, int x, int y)
{
    // Centres the marker on the point: 100, 50 gives a corner at 92, 42 and a size of 16 by 16.
    constexpr int kHalf = 8;
    if (mMarkerDrawer)
        mMarkerDrawer(colour, x - kHalf, y - kHalf, 2 * kHalf, 2 * kHalf, mMarkerUser);
}

}  // namespace zkf
