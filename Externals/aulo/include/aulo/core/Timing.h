#pragma once

namespace zkf {
class SyncEvent;
}

namespace aulo {

// The engine clock in seconds (arbitrary origin): the paced threads, the
// emitter time step, sound-event cool-downs and the vehicle sounds read it.
double GetTimeSeconds();

// Tests replace the clock and the paced threads' sleep; null restores the
// monotonic clock, respectively a timed wait on `wake`. A sleep ends early
// when `wake` is set (AuloThread::Stop sets it). Install both before any
// engine thread starts.
using ClockFunction = double (*)();
using SleepFunction = void (*)(int milliseconds, zkf::SyncEvent& wake);
void SetClock(ClockFunction clock);
void SetSleep(SleepFunction sleep);

// The paced threads' sleep as installed.
void SleepFor(int milliseconds, zkf::SyncEvent& wake);

}  // namespace aulo
