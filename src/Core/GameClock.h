#pragma once

// The game's clock in seconds, on the engine's real time
// (tessel::os::Timer), and the calendar time it is anchored to.
namespace GameClock {

// Seconds since the first call (which answers 0).
double GetElapsedSeconds();
// The same as GetElapsedSeconds.
double GetTime();
// Whole calendar seconds since 2000-01-01 00:00:00 UTC.
double GetSecondsSince2000();
// Calendar seconds since 2000 taken at the first call, then moved only by the
// game clock: changing the system's calendar afterwards does not move it.
double GetWallTime();

// Forgets the start and the anchor, as at the start of the process.
void Reset();

}  // namespace GameClock
