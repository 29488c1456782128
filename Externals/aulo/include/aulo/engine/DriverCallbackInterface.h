#pragma once

#include <atomic>
#include <cstdint>

#include "aulo/core/Mutex.h"
#include "aulo/engine/DriverInterface.h"
#include "aulo/engine/Spatial3D.h"

namespace aulo {

// The software mixer behind every output driver: FillBuffer zeroes a 32-bit
// stereo accumulator, lets the minibus mixer add every bus into it and
// saturates it to 16 bits. The concrete driver opens the device and sets the
// initialised flag; until then no source is made and no block is written.
//
// The mixing state (output rate, block duration, accumulator, work buffer)
// is process-wide and touched only under the driver mutex.
class DriverCallbackInterface : public DriverInterface {
public:
    DriverCallbackInterface() = default;
    ~DriverCallbackInterface() override;
    DriverCallbackInterface(const DriverCallbackInterface&) = delete;
    DriverCallbackInterface& operator=(const DriverCallbackInterface&) = delete;

    // Forgets the work buffer's size (its block stays until it grows) and
    // puts the environment back to its defaults.
    void Init(const void* param) override;
    // Stores environment parameter `type` (see spatial::Environment); the
    // mixer sees it from the next block on.
    void SetDriverParameter(int type, const void* data) override;
    void ApplyBusRoutingChange(int flag, const BusRoutingChange& change) override;
    DriverSourceInterface* CreateDriverSource() override;
    void DestroyDriverSource(DriverSourceInterface* source) override;
    // Writes one block when the driver is initialised; otherwise, and when
    // the accumulator cannot grow, leaves `out` untouched.
    void FillBuffer(int16_t* out, int frames) override;

    bool IsInitialized() const { return mInitialized.load(); }

    // The output rate (also given to the minibus mixer, which this makes)
    // and the block duration, Q14 seconds.
    static void SetMixRate(int rate);
    static void SetBlockDuration(float seconds);
    static int GetMixRate();
    static int GetBlockDuration();

    // The work buffer of at least `bytes`, or null with a capacity of 0 when
    // it cannot grow. Only valid inside FillBuffer.
    static uint8_t* GetWorkBuffer(int bytes);
    // The environment as it was at the start of the block being mixed (the
    // defaults before the first block). Only read inside FillBuffer.
    static const spatial::Environment& GetMixingEnvironment();

protected:
    void _FillBuffer(int16_t* out, int frames);

    Mutex mMutex;
    std::atomic<bool> mInitialized{false};
    int mNextSourceId = 1;
    spatial::Environment mEnvironment;
};

}  // namespace aulo
