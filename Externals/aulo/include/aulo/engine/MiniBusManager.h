#pragma once

#include <cstdint>

#include "aulo/core/Mutex.h"

namespace aulo {

class CustomDSP;
class MiniAuxBus;
class MinibusDataGeneratorInterface;
struct BusRoutingChange;
struct MinibusDataGeneratorLink;

// The software mixer's bus manager, a singleton that exists once the output
// driver has made it; until then the facade's bus operations fail.
//
// Once per output block Mix asks every attached generator to add its block to
// the buffer of its bus, runs the two auxiliary buses and adds them to the
// master mix (the accumulator itself).
class MiniBusManager {
public:
    enum Bus { kAux1 = 0, kAux2 = 1, kDry = 2 };

    // The mixer, or null when none exists.
    static MiniBusManager* GetInstance();
    // The mixer, made on first use; null when memory is out.
    static MiniBusManager* CreateInstance();
    static void DestroyInstance();

    // "AUX1" and "AUX2" (any case) name the auxiliary buses; anything else,
    // null included, the dry bus.
    static int BusIndexOf(const char* name);

    void SetSampleRate(int rate);
    int GetSampleRate() const { return mSampleRate; }

    // Queues the generator for `bus` from the next block on (a generator
    // already mixing moves). Takes only the link lock, so it never waits for
    // a block in progress. False when the link cannot be made.
    bool AttachDataGeneratorToBus(int bus, MinibusDataGeneratorInterface* generator);
    // Removes every link of the generator, queued or mixing; once it returns
    // the generator is not called again.
    void DetachDataGenerator(MinibusDataGeneratorInterface* generator);

    // Installs (or, with null, removes) the effect of "AUX1" or "AUX2";
    // false for other names and for an effect the other bus runs.
    bool SetBusDSP(const char* bus, CustomDSP* effect);
    void ApplyRoutingChange(const BusRoutingChange& change);

    // Adds one block of every bus to `accumulator` (interleaved stereo).
    void Mix(int32_t* accumulator, int frames);

    // 0 "AUX1", 1 "AUX2"; null for other indices.
    MiniAuxBus* GetAuxBus(int bus);
    // Links mixing now (for tests).
    int CountActiveLinks();

    // Only CreateInstance and DestroyInstance make and end the mixer.
    MiniBusManager() = default;
    ~MiniBusManager();
    MiniBusManager(const MiniBusManager&) = delete;
    MiniBusManager& operator=(const MiniBusManager&) = delete;

private:
    void MergePendingLinks();
    bool GrowBusBuffers(int frames);

    bool mReady = false;
    int mSampleRate = 44100;
    int mAux1Routing = 1;
    MiniAuxBus* mBuses[2] = {nullptr, nullptr};
    MinibusDataGeneratorLink* mActiveLinks = nullptr;
    MinibusDataGeneratorLink* mPendingLinks = nullptr;
    int mBusBufferFrames = 0;
    int32_t* mBusBuffers = nullptr;
    Mutex mBusMutex;
    Mutex mLinkMutex;
};

}  // namespace aulo
