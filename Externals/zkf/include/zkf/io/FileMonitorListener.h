#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zkf {

class FileMonitorImpl;

// Receives the changes of the watches made for it. A listener belongs to one
// monitor at a time; its destructor ends every watch it still has.
class FileMonitorListener {
public:
    // The events handed to OnFileChanged.
    enum Event : uint8_t {
        kCreated = 1,
        kDeleted = 2,
        kModified = 4,
    };

    FileMonitorListener() = default;
    virtual ~FileMonitorListener();

    FileMonitorListener(const FileMonitorListener&) = delete;
    FileMonitorListener& operator=(const FileMonitorListener&) = delete;

    // Called from the monitor's Update, with no monitor lock held: the
    // listener may watch and unwatch from here. `directory` is the watched
    // directory; `fileName` is relative to it ('/'-separated below it).
    virtual void OnFileChanged(int32_t watchId, const std::string& directory, const std::string& fileName,
                               uint8_t event) = 0;

    // Called by the monitor when it makes a watch for this listener.
    void AddWatchId(int32_t id);
    // True when no watch id is left.
    bool RemoveWatchId(int32_t id);

    const std::vector<int32_t>& GetWatchIds() const { return mWatchIds; }

private:
    friend class FileMonitorImpl;

    FileMonitorImpl* mMonitor = nullptr;
    std::vector<int32_t> mWatchIds;
};

}  // namespace zkf
