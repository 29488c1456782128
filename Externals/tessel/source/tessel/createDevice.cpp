/*
 * Creates a device from default or caller-supplied parameters and gives it a named-object
 * collection before handing it out. The result is null when the device has no video driver, so
 * callers must test it.
 */
#include "tessel/createDevice.h"

#include "tessel/CZkfDevice.h"
#include "tessel/SCreationParameters.h"
#include "tessel/core/CNamedObjectCollection.h"

namespace tessel {

namespace {

constexpr u32 kNamedObjectBuckets = 32;

}  // namespace

boost::intrusive_ptr<IDevice> createDevice(zkf::App* application)
{
    SCreationParameters parameters;
    parameters.firstSize = 0x40000;
    parameters.count = 128;
    parameters.firstFlag = false;
    parameters.secondFlag = false;
    parameters.version = IDevice::kVersion;
    parameters.secondSize = 0x500000;
    parameters.thirdSize = 0xa0000;
    parameters.dynamicVertexBytes = 0x20000;
    parameters.dynamicIndexBytes = 0x4000;
    return createDeviceEx(application, parameters);
}

boost::intrusive_ptr<IDevice> createDeviceEx(zkf::App* application, const SCreationParameters& parameters)
{
    boost::intrusive_ptr<IDevice> device(new CZkfDevice(application, parameters));
    device->setNamedObjectCollection(std::make_unique<core::CNamedObjectCollection>(kNamedObjectBuckets));
    if (device->getVideoDriver() != nullptr) {
        return device;
    }
    // The failed device is closed and then run once while the local pointer still holds it;
    // returning null drops that reference.
    device->closeDevice();
    device->run();
    return nullptr;
}

}  // namespace tessel
