#pragma once

#include "zkf/event/EventPreprocessor.h"

namespace zkf {

// Applies each input event to the device it came from before any receiver
// sees it; a device that refuses the event drops it. Gamepad connections
// carry no device state and pass unchanged. The input manager installs one
// with the event manager.
class DeviceEventRouter final : public EventPreprocessor {
public:
    bool Preprocess(CoreEvent& event) override;
};

}  // namespace zkf
