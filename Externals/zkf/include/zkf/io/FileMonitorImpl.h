#pragma once

#include <cstdint>

namespace zkf {

class FileMonitorListener;

// The platform side of a FileMonitor. This base watches nothing: every watch
// answers 0 and Update does nothing.
class FileMonitorImpl {
public:
    FileMonitorImpl() = default;
    virtual ~FileMonitorImpl();

    FileMonitorImpl(const FileMonitorImpl&) = delete;
    FileMonitorImpl& operator=(const FileMonitorImpl&) = delete;

    // Watch ids are never 0; 0 means failure.
    virtual int32_t WatchFile(const char* path, FileMonitorListener* listener);
    virtual int32_t WatchDirectory(const char* path, FileMonitorListener* listener, bool includeSubdirectories);
    virtual void Unwatch(int32_t id);
    virtual void UnwatchDirectory(const char* directory);
    virtual void Update();

protected:
    // A listener serves one monitor at a time. Binding fails (false) while it
    // still has watches in another monitor.
    bool BindListener(FileMonitorListener& listener);
    // Forgets the watch id in the listener; once it has none left, the
    // listener is free for any monitor again.
    static void ReleaseListenerWatch(FileMonitorListener& listener, int32_t id);
};

}  // namespace zkf
