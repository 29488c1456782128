#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tolmar {

// What the online client is told from outside: where the bootstrap endpoint
// lives, which CA verifies the services, and how often the client's update
// thread and the HTTP core's thread run when nothing wakes them earlier
// (queued requests and ended transfers do). Read whenever a connection or a
// request is made, so tests set them before the client starts.
struct ClientSettings {
    std::string bootstrapHost = "localhost";
    int32_t bootstrapPort = 20001;
    // Given to every connection; empty verifies against the system's store.
    std::string caBundlePath;
    uint32_t updatePeriodMs = 100;
    uint32_t webUpdatePeriodMs = 100;
    // The user profile's key (four XXTEA words). It only hides the profile
    // document in memory; a program may set its own.
    std::array<uint32_t, 4> profileKey = {0x7a6b3c51u, 0x2e94d0f8u, 0xc15a8e37u, 0x49f2b6a3u};
};

ClientSettings GetClientSettings();
void SetClientSettings(const ClientSettings& settings);

// Milliseconds since 1970 of the wall clock: the client's own unless a test
// has put another in its place (null restores the real one).
using WallClock = int64_t (*)();
int64_t WallClockMilliseconds();
int64_t WallClockSeconds();
void SetWallClock(WallClock clock);

}  // namespace tolmar
