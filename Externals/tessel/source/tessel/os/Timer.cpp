#include "tessel/os/Timer.h"

#include <atomic>

#include "zkf/core/Clock.h"

namespace tessel::os {

namespace {

// Plain process-wide state in spirit: written by the main thread only. The
// atomics (all relaxed) just keep readers on other threads free of torn values.
struct ClockState {
    std::atomic<int32_t> stopCount{0};  // 0 running, below 0 stopped
    std::atomic<uint32_t> baseVirtualTime{0};
    std::atomic<uint32_t> tickCount{0};
    std::atomic<uint64_t> referenceRealTime{0};
    std::atomic<uint64_t> lastRealTime{0};
    std::atomic<float> speed{1.0f};
    std::atomic<Timer::TimeSource> timeSource{zkf::GetMicroseconds};
};

ClockState sClock;

constexpr std::memory_order kRelaxed = std::memory_order_relaxed;

uint64_t nowMicroseconds()
{
    return sClock.timeSource.load(kRelaxed)();
}

void setReferencePoint(uint64_t now)
{
    sClock.referenceRealTime.store(now, kRelaxed);
    sClock.lastRealTime.store(now, kRelaxed);
}

}  // namespace

uint64_t Timer::getRealTime()
{
    return nowMicroseconds() / 1000u;
}

uint64_t Timer::getRealTimeMicroseconds()
{
    return nowMicroseconds();
}

uint32_t Timer::getTime()
{
    const uint32_t base = sClock.baseVirtualTime.load(kRelaxed);
    if (sClock.stopCount.load(kRelaxed) != 0) {
        return base;
    }
    const uint64_t elapsed = sClock.lastRealTime.load(kRelaxed) - sClock.referenceRealTime.load(kRelaxed);
    // Double, not float: a float holds whole milliseconds only up to about
    // four and a half hours.
    const double scaled = double(elapsed) * double(sClock.speed.load(kRelaxed));
    return uint32_t(uint64_t(scaled) + base);
}

uint64_t Timer::setTime(uint32_t time)
{
    const uint64_t now = getRealTime();
    setReferencePoint(now);
    sClock.baseVirtualTime.store(time, kRelaxed);
    return now;
}

void Timer::stop()
{
    if (sClock.stopCount.load(kRelaxed) == 0) {
        sClock.baseVirtualTime.store(getTime(), kRelaxed);
    }
    sClock.stopCount.fetch_sub(1, kRelaxed);
}

void Timer::start()
{
    // An unmatched start must not lift the count above 0: the clock would
    // then report itself stopped and freeze at a stale base.
    const int32_t count = sClock.stopCount.load(kRelaxed);
    if (count == 0) {
        return;
    }
    sClock.stopCount.store(count + 1, kRelaxed);
    if (count + 1 == 0) {
        setReferencePoint(getRealTime());
    }
}

bool Timer::isStopped()
{
    return sClock.stopCount.load(kRelaxed) != 0;
}

void Timer::setSpeed(float speed)
{
    sClock.baseVirtualTime.store(getTime(), kRelaxed);
    setReferencePoint(getRealTime());
    // Written so that NaN also becomes 0.
    sClock.speed.store(speed >= 0.0f ? speed : 0.0f, kRelaxed);
}

float Timer::getSpeed()
{
    return sClock.speed.load(kRelaxed);
}

uint64_t Timer::tick()
{
    const uint64_t now = getRealTime();
    sClock.lastRealTime.store(now, kRelaxed);
    sClock.tickCount.fetch_add(1, kRelaxed);
    return now;
}

uint32_t Timer::getTickCount()
{
    return sClock.tickCount.load(kRelaxed);
}

uint64_t Timer::initTimer()
{
    const uint64_t now = getRealTime();
    setReferencePoint(now);
    return now;
}

void Timer::setTimeSource(TimeSource source)
{
    sClock.timeSource.store(source != nullptr ? source : zkf::GetMicroseconds, kRelaxed);
}

}  // namespace tessel::os
