#pragma once

#include <cstdint>

namespace zkf {

class FileMonitorImpl;
class FileMonitorListener;

// The millisecond time source of a monitor; the default is GetMilliseconds.
using FileMonitorClock = uint64_t (*)(void* user);

// Tells listeners that watched files or directories changed on disk, so that
// resources can be reloaded while the program runs. Changes are collected,
// held back until a file has been quiet for one second per kind of change,
// and delivered from Update on the thread that calls it. Paths are native
// paths used as given.
class FileMonitor {
public:
    explicit FileMonitor(FileMonitorClock clock = nullptr, void* clockUser = nullptr);
    ~FileMonitor();

    FileMonitor(const FileMonitor&) = delete;
    FileMonitor& operator=(const FileMonitor&) = delete;

    // Watches one existing file; changes of other files in its directory are
    // not reported. The watch id, 0 on failure.
    int32_t WatchFile(const char* path, FileMonitorListener* listener);
    // Watches every file of a directory, and of its subdirectories when asked.
    int32_t WatchDirectory(const char* path, FileMonitorListener* listener, bool includeSubdirectories);
    // Ends a watch and drops its undelivered changes; unknown ids are ignored.
    void Unwatch(int32_t id);
    // Ends the first watch, in id order, made on exactly this directory.
    void UnwatchDirectory(const char* directory);
    // Collects new changes and delivers those that are due.
    void Update();

private:
    FileMonitorImpl* mImpl;
};

}  // namespace zkf
