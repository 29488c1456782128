// SoX's effects driven directly, as the audio benchmarks' peers: one effect
// made by name with its options, started on a signal of a given rate and
// channel count, then fed blocks through its flow function the way SoX's
// own effects chain feeds it.
#pragma once

#include <sox.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench_sox {

// sox_init once per process; SoX keeps its globals until the process ends.
inline void InitSox()
{
    static const int result = sox_init();
    if (result != SOX_SUCCESS) {
        throw std::runtime_error("sox_init failed");
    }
}

class SoxEffect {
public:
    // The effect `name` with `options`, from `inRate` to `outRate` Hz on
    // `channels` interleaved channels.
    SoxEffect(const char* name, std::vector<std::string> options, double inRate, double outRate, unsigned channels)
    {
        InitSox();
        const sox_effect_handler_t* handler = sox_find_effect(name);
        if (handler == nullptr) {
            throw std::runtime_error(std::string("no SoX effect ") + name);
        }
        mEffect = sox_create_effect(handler);
        std::vector<char*> argv;
        for (std::string& option : options) {
            argv.push_back(option.data());
        }
        if (sox_effect_options(mEffect, static_cast<int>(argv.size()), argv.data()) != SOX_SUCCESS) {
            throw std::runtime_error(std::string("bad options for SoX effect ") + name);
        }
        mEffect->in_signal = sox_signalinfo_t{inRate, channels, 32, 0, nullptr};
        mEffect->out_signal = sox_signalinfo_t{outRate, channels, 32, 0, nullptr};
        // One flow: sox_delete_effect then stops and frees it.
        mEffect->flows = 1;
        if (mEffect->handler.start(mEffect) != SOX_SUCCESS) {
            throw std::runtime_error(std::string("SoX effect would not start: ") + name);
        }
    }
    ~SoxEffect() { sox_delete_effect(mEffect); }
    SoxEffect(const SoxEffect&) = delete;
    SoxEffect& operator=(const SoxEffect&) = delete;

    // Feeds up to `inSamples` samples (all channels counted); writes up to
    // `outSamples`. Answers the samples written; `consumed` gets the samples
    // taken.
    size_t Flow(const sox_sample_t* in, size_t inSamples, sox_sample_t* out, size_t outSamples, size_t& consumed)
    {
        consumed = inSamples;
        size_t written = outSamples;
        mEffect->handler.flow(mEffect, in, out, &consumed, &written);
        return written;
    }

private:
    sox_effect_t* mEffect = nullptr;
};

}  // namespace bench_sox
