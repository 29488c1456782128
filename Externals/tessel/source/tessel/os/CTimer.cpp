/*
 * Forwards to the static os::Timer functions, so all CTimer objects share one process-wide clock.
 */
#include "tessel/os/CTimer.h"

#include "tessel/os/Timer.h"

namespace tessel {

// Constructing a further CTimer moves the shared clock's reference point to now, which affects the
// existing objects as well.
CTimer::CTimer()
{
    os::Timer::initTimer();
}

uint64_t CTimer::getRealTime() const
{
    return os::Timer::getRealTime();
}

uint32_t CTimer::getTime() const
{
    return os::Timer::getTime();
}

void CTimer::setTime(uint32_t time)
{
    os::Timer::setTime(time);
}

void CTimer::stop()
{
    os::Timer::stop();
}

void CTimer::start()
{
    os::Timer::start();
}

void CTimer::setSpeed(float speed)
{
    os::Timer::setSpeed(speed);
}

float CTimer::getSpeed() const
{
    return os::Timer::getSpeed();
}

bool CTimer::isStopped() const
{
    return os::Timer::isStopped();
}

void CTimer::tick()
{
    os::Timer::tick();
}

}  // namespace tessel
