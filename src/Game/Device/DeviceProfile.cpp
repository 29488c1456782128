/*
 * Keeps one shared description of the device, in which the device type decides the rest. The
 * capability flags are stored and must be recomputed whenever the type changes, while the density
 * is looked up on each call.
 */
#include "Game/Device/DeviceProfile.h"

#include "ZKLegacy/Commons.h"

namespace {

DeviceProfile* sDeviceProfile = nullptr;

bool InRange(int32_t value, int32_t low, int32_t high)
{
    return value >= low && value <= high;
}

}  // namespace

DeviceProfile* DeviceProfile::GetInstance()
{
    if (sDeviceProfile == nullptr) {
        sDeviceProfile = new DeviceProfile();
    }
    return sDeviceProfile;
}

void DeviceProfile::DestroyInstance()
{
    delete sDeviceProfile;
    sDeviceProfile = nullptr;
}

DeviceProfile::DeviceProfile()
{
    UpdateCapabilities();
    ZKLegacy::Api::debug_out("DeviceProfile::DeviceProfile");
}

DeviceProfile::~DeviceProfile()
{
    ZKLegacy::Api::debug_out("DeviceProfile::~DeviceProfile");
}

// Type 7 loses only flag 0, type 13 loses flags 0 and 2, and type 17 loses the first three but
// gains flag 3. The default type 2 is in none of the ranges, so it has the first three.
void DeviceProfile::UpdateCapabilities()
{
    const int32_t type = m_deviceType;
    // The small and old devices of each family lose the costly effects.
    m_capabilities[0] = !(InRange(type, 4, 7) || InRange(type, 10, 13) || type == 17);
    m_capabilities[1] = !(InRange(type, 4, 6) || InRange(type, 10, 12) || type == 17);
    m_capabilities[2] = !(InRange(type, 4, 6) || InRange(type, 10, 13) || type == 17);
    m_capabilities[3] = InRange(type, 17, 19);
}

int32_t DeviceProfile::GetScreenDensity() const
{
    switch (m_deviceType) {
    case 1:
    case 2:
    case 3:
        return 100;
    case 7:
    case 8:
    case 9:
        return 326;
    case 14:
    case 15:
    case 17:
        return 163;
    case 16:
        return 202;
    case 18:
        return 132;
    case 19:
        return 264;
    default:
        return 0;
    }
}

// The cast cuts towards zero: 0.5 on type 14 is 81.5 and gives 81. A type without a density gives
// 0.
int32_t DeviceProfile::ScaleByDensity(float value) const
{
    return static_cast<int32_t>(value * static_cast<float>(GetScreenDensity()));
}
