#pragma once

#include <cstdint>
#include <vector>

#include "aulo/engine/DriverCallbackInterface.h"
#include "aulo/engine/DriverCallbackSourceInterface.h"
#include "aulo/engine/DriverSourceParam.h"
#include "aulo/engine/MiniBusManager.h"
#include "aulo/engine/TrackParams.h"

namespace mixertest {

// A driver with no device: Init sets the output format of the real one
// (44100 Hz, 1024-frame blocks) and the tests call FillBuffer themselves.
class ManualDriver : public aulo::DriverCallbackInterface {
public:
    void Init(const void* param) override
    {
        DriverCallbackInterface::Init(param);
        SetMixRate(44100);
        SetBlockDuration(1024.0f / 44100.0f);
        mInitialized = true;
    }
    void Shutdown() override { mInitialized = false; }
};

// A playing source on the master bus with `bufferCount` ring buffers.
inline aulo::DriverCallbackSourceInterface* MakeSource(aulo::DriverInterface& driver, int channels, int rate,
                                                       int bits = 16, int bufferCount = 4, const char* bus = "MASTER")
{
    auto* source = static_cast<aulo::DriverCallbackSourceInterface*>(driver.CreateDriverSource());
    if (!source) {
        return nullptr;
    }
    aulo::TrackParams format;
    format.channels = channels;
    format.sampleRate = rate;
    format.bitsPerSample = bits;
    aulo::DriverSourceParam param;
    param.bufferCount = bufferCount;
    source->Init(format, param);
    source->SetBus(0, bus);
    source->Play();
    return source;
}

// `frames` frames of `channels` samples that all hold `value`.
inline std::vector<int16_t> Constant(int frames, int channels, int16_t value)
{
    return std::vector<int16_t>(static_cast<size_t>(frames) * channels, value);
}

}  // namespace mixertest
