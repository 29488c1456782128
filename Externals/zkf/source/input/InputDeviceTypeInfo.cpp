/*
 * Keeps one static record per input device type and finds it by id. The GetType methods return
 * references into this table, so the records live as long as the program.
 */
#include "zkf/input/InputDeviceTypeInfo.h"

namespace zkf {

namespace {

// The self pointer marks a derived class; the base class has none.
extern const InputDeviceTypeInfo kTypeInfos[INPUT_DEVICE_TYPE_COUNT];
// Lookup indexes by id, so the macro list must follow the order of the ids.
const InputDeviceTypeInfo kTypeInfos[INPUT_DEVICE_TYPE_COUNT] = {
#define ZKF_INPUT_DEVICE_TYPE_INFO(name)                                                                          \
    {InputDeviceTypeInfo::TAG,                                                                                    \
     INPUT_DEVICE_TYPE_##name == INPUT_DEVICE_TYPE_InputDevice ? nullptr : &kTypeInfos[INPUT_DEVICE_TYPE_##name], \
     #name},
    ZKF_INPUT_DEVICE_TYPES(ZKF_INPUT_DEVICE_TYPE_INFO)
#undef ZKF_INPUT_DEVICE_TYPE_INFO
};

}  // namespace

const InputDeviceTypeInfo& GetInputDeviceTypeInfo(InputDeviceTypeId id)
{
    // An id outside the table yields the base class record.
    if (id < 0 || id >= INPUT_DEVICE_TYPE_COUNT)
        return kTypeInfos[INPUT_DEVICE_TYPE_InputDevice];
    return kTypeInfos[id];
}

}  // namespace zkf
