#pragma once

#include <cstdint>
#include <string>

#include "zkwebtools/TaskGroupSettings.h"

namespace zkwebtools {

// The library's creation settings, copied into the core at initialisation.
struct CreationSettings {
    // Defaults; appName, osName and osVersion describe this process and system.
    CreationSettings();

    // Run a core thread that updates the core every threadSleepMs, and at
    // once whenever a transfer is queued or a worker comes free.
    bool useThread = true;
    uint32_t threadSleepMs = 100;
    // Priority code of the core thread (see Thread::Priority).
    int32_t threadPriority = 1;
    // The default task group's pool.
    // Its idle workers stay for 30 s of empty queue (then one goes per 30 s),
    // so a burst of transfers does not make and end a thread for each.
    TaskGroupSettings taskGroup{0, 100, 1, 30000, 1000};
    // The executable's file name ("UnknownApp" when it cannot be read).
    std::string appName;
    std::string appVersion = "0.0";
    std::string osName = "Linux";
    // The kernel's release as major.minor.patch.
    std::string osVersion;
    std::string deviceName = "PC";
    // This core's name in transfer reports; when empty, initialisation sets
    // it to the core's address in lower-case hexadecimal.
    std::string instanceName;
};

}  // namespace zkwebtools
