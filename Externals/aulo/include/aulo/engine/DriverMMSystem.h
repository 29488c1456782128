#pragma once

#include <atomic>
#include <cstdint>

#include "aulo/engine/DriverCallbackInterface.h"
#include "zkf/core/SyncEvent.h"
#include "zkf/core/Thread.h"

namespace aulo {

class WaveOutDevice;
struct WaveOutHeader;

// The output driver: 16-bit stereo at 44100 Hz on the waveOut-like device,
// a ring of 4096-byte buffers (about 93 ms) and an output thread that
// refills each buffer with FillBuffer as soon as the device has played it.
// Without a device it stays uninitialised: no sources, no blocks, and the
// engine keeps working in silence.
class DriverMMSystem : public DriverCallbackInterface, private zkf::Runnable {
public:
    static constexpr int kBufferBytes = 4096;
    // The ring holds at least this much (4 buffers).
    static constexpr int kMinimumRingBytes = 14336;

    DriverMMSystem() = default;
    ~DriverMMSystem() override;

    // Opens the device, queues the ring (silent) and starts the output
    // thread; `param` is not read.
    void Init(const void* param) override;
    // Stops the thread and closes the device; again does nothing.
    void Shutdown() override;

    int GetBufferCount() const { return static_cast<int>(mBufferCount); }
    int GetBufferSize() const { return mBufferSize; }
    bool IsRunning() const { return mRunning.load(); }
    // Buffers refilled by the output thread.
    uint64_t GetRefills() const { return mRefills.load(); }

private:
    // The output thread: refills done buffers in ring order and otherwise
    // waits for the device to finish one (or for Shutdown).
    void Run() override;
    void FreeRing();

    unsigned mBufferCount = 0;
    int mBufferSize = 0;
    unsigned mNextIndex = 0;
    uint8_t** mBuffers = nullptr;
    WaveOutDevice* mDevice = nullptr;
    WaveOutHeader* mHeaders = nullptr;
    zkf::Thread* mThread = nullptr;
    std::atomic<bool> mRunning{false};
    std::atomic<uint64_t> mRefills{0};
    zkf::SyncEvent mHeaderDone;
};

// Makes the output driver and initialises it; null when memory is out.
// Whether the device opened shows in IsInitialized.
DriverMMSystem* CreateDriver();

}  // namespace aulo
