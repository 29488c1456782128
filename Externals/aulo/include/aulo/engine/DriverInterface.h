#pragma once

#include <cstdint>

namespace aulo {

class DriverSourceInterface;
struct BusRoutingChange;

// An output driver: the device that asks the software mixer for blocks of
// interleaved 16-bit stereo frames.
class DriverInterface {
public:
    virtual ~DriverInterface() = default;

    virtual void Init(const void* param) = 0;
    virtual void Shutdown() = 0;
    // Called by the engine's emitter thread on every pass.
    virtual void Update(float /*seconds*/) {}
    virtual void SetDriverParameter(int type, const void* data) = 0;
    virtual void ApplyBusRoutingChange(int flag, const BusRoutingChange& change) = 0;
    // Null until the device runs, and when memory is out.
    virtual DriverSourceInterface* CreateDriverSource() = 0;
    virtual void DestroyDriverSource(DriverSourceInterface* source) = 0;
    virtual void FillBuffer(int16_t* out, int frames) = 0;
};

}  // namespace aulo
