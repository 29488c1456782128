#pragma once

#include <chrono>
#include <thread>

namespace zktest {

// Polls `done` every 5 ms until it holds or `seconds` of real time have
// passed; true when it held. Only for runs paced by real threads or a device,
// where no clock can be injected.
template <typename Condition>
bool WaitUntil(Condition done, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace zktest
