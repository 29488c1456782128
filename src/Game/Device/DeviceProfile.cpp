#include "Game/Device/DeviceProfile.h"

namespace {

DeviceProfile* sDeviceProfile = nullptr;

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
