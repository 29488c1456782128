#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "zkf/core/Mutex.h"
#include "zkf/io/FileMonitor.h"
#include "zkf/io/FileMonitorImpl.h"

namespace zkf {

// The desktop monitor over one non-blocking change-notification queue of the
// platform (inotify on Linux). Watches are
// live as soon as they are made; Update drains the descriptor, so nothing
// runs behind the caller's back.
class FileMonitorDesktop : public FileMonitorImpl {
public:
    FileMonitorDesktop(FileMonitorClock clock, void* clockUser);
    ~FileMonitorDesktop() override;

    int32_t WatchFile(const char* path, FileMonitorListener* listener) override;
    int32_t WatchDirectory(const char* path, FileMonitorListener* listener, bool includeSubdirectories) override;
    void Unwatch(int32_t id) override;
    void UnwatchDirectory(const char* directory) override;
    void Update() override;

    // The kinds of change as they are collected; each kind of a file is
    // held back on its own.
    enum Action : int32_t {
        kActionAdded = 1,
        kActionRemoved = 2,
        kActionModified = 3,
        kActionRenamedOldName = 4,
        kActionRenamedNewName = 5,
    };

    // A change must have been quiet for more than this before delivery.
    static constexpr uint64_t kQuietMilliseconds = 1000;

private:
    struct Subdirectory {
        int descriptor;      // the platform's watch descriptor
        std::string prefix;  // "" for the watched directory, else "a/b/"
    };

    struct WatchRecord {
        int32_t id = 0;
        FileMonitorListener* listener = nullptr;
        std::string directory;
        bool includeSubdirectories = false;
        std::string fileFilter;  // base name of the watched file, empty for directories
        std::vector<Subdirectory> subdirectories;
    };

    struct PendingEvent {
        int32_t watchId;
        std::string fileName;
        int32_t action;
        uint64_t time;
    };

    // The first half of a rename, kept until its second half shows whether
    // the file moved within view or out of it.
    struct MovedFrom {
        bool held = false;
        int descriptor = -1;
        uint32_t cookie = 0;
        std::string name;
    };

    int32_t MakeWatch(const std::string& directory, FileMonitorListener* listener, bool includeSubdirectories,
                      const std::string& fileFilter);
    int32_t NextId();
    uint64_t Now() const;

    bool AddDescriptor(WatchRecord& record, const std::string& prefix);
    void AddSubdirectories(WatchRecord& record, const std::string& prefix);
    void RemoveSubdirectories(WatchRecord& record, const std::string& prefix);
    void ReleaseDescriptor(int descriptor);
    void ForgetDescriptor(int descriptor);

    void Drain();
    // `changes` holds posix::WatchChange bits.
    void HandleEvent(uint32_t changes, int descriptor, uint32_t cookie, const std::string& name, MovedFrom& moved);
    void HandleDirectoryEvent(uint32_t changes, int descriptor, const std::string& name);
    void Dispatch(int descriptor, const std::string& name, int32_t action);
    void RecordNotification(int32_t watchId, const std::string& name, int32_t action, uint64_t now);

    int mFd = -1;
    FileMonitorClock mClock;
    void* mClockUser;

    // Guards mPending; taken inside mWatchLock, never around it.
    Mutex mEventsLock;
    std::vector<PendingEvent> mPending;

    // Guards the table, the descriptor uses, the id counter and the drain.
    Mutex mWatchLock{true};
    std::map<int32_t, std::unique_ptr<WatchRecord>> mTable;
    // How many subdirectory entries use each watch descriptor: the kernel
    // hands out one descriptor per directory, shared by all its watches.
    std::map<int, int32_t> mDescriptorUses;
    uint32_t mIdCounter = 0;
};

}  // namespace zkf
