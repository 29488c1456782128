#pragma once

#include <boost/intrusive_ptr.hpp>

namespace zkf {
class App;
}

namespace tessel {

class IDevice;
struct SCreationParameters;

// The engine's parameters for `application`'s device. The game calls this
// once; null when no video driver could be made.
boost::intrusive_ptr<IDevice> createDevice(zkf::App* application);
// A device with the given parameters; null when it has no video driver (it is
// closed, stepped once and released first).
boost::intrusive_ptr<IDevice> createDeviceEx(zkf::App* application, const SCreationParameters& parameters);

}  // namespace tessel
