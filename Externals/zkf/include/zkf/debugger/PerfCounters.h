#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <type_traits>
#include <utility>

#include "zkf/core/SpinLock.h"
#include "zkf/debugger/Module.h"

namespace zkf::debugger {

// The debugger module "PERFCNT": named 32-bit counters that any part of the
// program publishes once per frame. Every counter keeps its last 30 values
// (one slot per frame) and its latest one; while the tool has switched the
// module on, the block of 30 samples of every counter goes to it every 30
// frames. A counter is created on first use and never removed; setting an
// existing one allocates nothing.
//
// Threads: publishers and the frame step run on the main thread; a spin lock
// keeps a stray publisher on another thread from corrupting the table.
class PerfCounters : public Module {
public:
    static constexpr int32_t kSampleCount = 30;

    // Message from the tool, then to the tool.
    enum : int32_t {
        kEnable = 0,
        kSamples = 1,
    };

    struct Counter {
        int32_t samples[kSampleCount] = {};
        int32_t latest = 0;
    };

    // Created on first use (after the debugger host), lives for the process.
    static PerfCounters& GetInstance();

    ~PerfCounters() override;

    // Sets the latest value and this frame's slot. False for a null name.
    bool Set(const char* name, int32_t value);
    // The latest value; false when no counter has that name.
    bool Get(const char* name, int32_t& latest);
    // A copy of the counter; false when none has that name.
    bool GetCounter(const char* name, Counter& counter);
    size_t GetCount();
    // Every counter's latest value, in name order.
    void CopyLatest(std::map<std::string, int32_t>& out);
    // Forgets every counter, rewinds to slot 0 and switches the sending off
    // (tests start from here).
    void Clear();

    bool IsEnabled() const { return mEnabled; }
    int32_t GetSampleIndex() const { return mSampleIndex; }

    // The frame step: while enabled and a tool is connected, moves to the
    // next slot and sends the block once all 30 are filled.
    void Update() override;
    void OnMessage(int32_t type, PacketReader& reader) override;
    // Message 1: every counter's 30 samples, in name order.
    void Send();

private:
    PerfCounters();

    SpinLock mLock;
    // Byte-wise name order, the order the tool lists them in.
    std::map<std::string, Counter, std::less<>> mCounters;
    bool mEnabled = false;
    int32_t mSampleIndex = 0;
};

// Sets the named counter, creating it on first use.
void SetPerfCounter(const char* name, int32_t value);

// Wider values (sizes in bytes, counts) are clamped to the 32-bit range the
// tool shows.
template <typename T>
requires(std::is_integral_v<T> && !std::is_same_v<T, int32_t> &&
         !std::is_same_v<T, bool>) void SetPerfCounter(const char* name, T value)
{
    constexpr int32_t low = std::numeric_limits<int32_t>::min();
    constexpr int32_t high = std::numeric_limits<int32_t>::max();
    int32_t clamped = std::cmp_less(value, low) ? low : std::cmp_greater(value, high) ? high : int32_t(value);
    SetPerfCounter(name, clamped);
}

}  // namespace zkf::debugger
