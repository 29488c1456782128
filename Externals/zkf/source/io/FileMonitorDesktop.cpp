/*
 * Turns kernel directory watches into delayed, merged notifications for listeners. MakeWatch
 * stores a WatchRecord with a descriptor for each directory it covers; records can share a
 * descriptor, so mDescriptorUses counts the uses. Update drains the kernel queue through
 * HandleEvent and Dispatch into mPending, then delivers the events that have been quiet long
 * enough. mWatchLock guards the records and is taken before mEventsLock where both are needed, and
 * Update holds neither while it calls a listener.
 */
#include "io/FileMonitorDesktop.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/posix/DirectoryCalls.h"
#include "platform/posix/PathCalls.h"
#include "platform/posix/WatchCalls.h"
#include "zkf/core/Assert.h"
#include "zkf/core/Clock.h"
#include "zkf/core/Console.h"
#include "zkf/io/FileMonitorListener.h"

namespace zkf {
namespace {

// Bounds the work of one Update when the disk keeps changing; what is left
// stays queued in the kernel for the next one.
constexpr int kMaxReadsPerUpdate = 64;

// The listener event of each collected action, indexed by the action.
constexpr uint8_t kEventOfAction[] = {
    0,
    FileMonitorListener::kCreated,   // added
    FileMonitorListener::kDeleted,   // removed
    FileMonitorListener::kModified,  // modified
    FileMonitorListener::kDeleted,   // renamed, old name
    FileMonitorListener::kCreated,   // renamed, new name
};

uint8_t EventOfAction(int32_t action)
{
    if (action < 0 || static_cast<size_t>(action) >= ZKF_ASIZEOF(kEventOfAction)) {
        return 0;
    }
    return kEventOfAction[action];
}

uint64_t DefaultClock(void*)
{
    return GetMilliseconds();
}

// A prefix is relative to the watched directory and ends in a slash: "/data" and "a/b/" give
// "/data/a/b/". The top directory has the empty prefix.
std::string PathOf(const std::string& directory, const std::string& prefix)
{
    if (prefix.empty()) {
        return directory;
    }
    return directory + "/" + prefix;
}

bool IsDirectoryEntry(const std::string& parent, const posix::DirectoryEntry& entry)
{
    // Some file systems give no entry type in a directory read, and then the status has to be
    // asked for.
    if (entry.kindKnown) {
        return entry.isDirectory;
    }
    // Symbolic links are never followed, so a link cycle cannot trap the walk.
    posix::PathStatus info;
    const std::string path = parent + "/" + entry.name;
    return posix::GetLinkStatus(path.c_str(), info) && info.isDirectory;
}

}  // namespace

// A clock passed in must count milliseconds, because Update compares its differences with
// kQuietMilliseconds.
FileMonitorDesktop::FileMonitorDesktop(FileMonitorClock clock, void* clockUser)
    : mClock(clock ? clock : &DefaultClock), mClockUser(clock ? clockUser : nullptr)
{
    // A failure is remembered as a negative mFd: MakeWatch then returns 0 and Drain does nothing.
    mFd = posix::OpenWatchQueue();
    if (mFd < 0) {
        Console::PrintLn("FileMonitor: cannot watch files: inotify_init1 failed (%s)", std::strerror(errno));
    }
}

FileMonitorDesktop::~FileMonitorDesktop()
{
    Mutex::ScopedLock lock(mWatchLock);
    for (auto& [id, record] : mTable) {
        // Listeners may outlive the monitor; they must not call back into it.
        ReleaseListenerWatch(*record->listener, id);
    }
    mTable.clear();
    mDescriptorUses.clear();
    if (mFd >= 0) {
        posix::CloseWatchQueue(mFd);  // drops every kernel watch with it
    }
}

uint64_t FileMonitorDesktop::Now() const
{
    return mClock(mClockUser);
}

// Watches the parent directory with the file name as a filter: "/a/b.txt" becomes "/a" and
// "b.txt", while a bare "b.txt" is looked for in ".". The path must exist when the watch is made.
// A result of 0 means there is no watch.
int32_t FileMonitorDesktop::WatchFile(const char* path, FileMonitorListener* listener)
{
    posix::PathStatus info;
    if (!path || !posix::GetPathStatus(path, info)) {
        return 0;
    }
    const std::string full(path);
    size_t slash = full.rfind('/');
    if (slash == std::string::npos) {
        slash = full.rfind('\\');
    }
    std::string directory;
    if (slash == std::string::npos) {
        directory = ".";
    } else if (slash == 0) {
        directory = "/";
    } else {
        directory = full.substr(0, slash);
    }
    const std::string name = slash == std::string::npos ? full : full.substr(slash + 1);
    // A path that ends in a separator names no file.
    if (name.empty()) {
        return 0;
    }
    return MakeWatch(directory, listener, false, name);
}

int32_t FileMonitorDesktop::WatchDirectory(const char* path, FileMonitorListener* listener, bool includeSubdirectories)
{
    if (!path || !*path) {
        return 0;
    }
    // The empty filter lets every file name through in Dispatch.
    return MakeWatch(path, listener, includeSubdirectories, std::string());
}

int32_t FileMonitorDesktop::MakeWatch(const std::string& directory, FileMonitorListener* listener,
                                      bool includeSubdirectories, const std::string& fileFilter)
{
    if (!listener || mFd < 0) {
        return 0;
    }
    Mutex::ScopedLock lock(mWatchLock);
    if (!BindListener(*listener)) {
        ZKF_ASSERT_MSG(false, "FileMonitor: the listener still watches through another monitor");
        return 0;
    }
    auto record = std::make_unique<WatchRecord>();
    record->listener = listener;
    record->directory = directory;
    record->includeSubdirectories = includeSubdirectories;
    record->fileFilter = fileFilter;
    if (!AddDescriptor(*record, std::string())) {
        // BindListener may have claimed a listener that has no watch yet.
        if (listener->GetWatchIds().empty()) {
            ReleaseListenerWatch(*listener, 0);
        }
        return 0;
    }
    // A subdirectory that cannot be watched is left out. Only a failure on the top directory makes
    // the whole watch fail.
    if (includeSubdirectories) {
        AddSubdirectories(*record, std::string());
    }
    const int32_t id = NextId();
    record->id = id;
    listener->AddWatchId(id);
    mTable[id] = std::move(record);
    return id;
}

int32_t FileMonitorDesktop::NextId()
{
    // Unsigned arithmetic: the counter wraps without overflow, skipping 0 and
    // ids that are still in use.
    do {
        ++mIdCounter;
        if (static_cast<int32_t>(mIdCounter) <= 0) {
            mIdCounter = 1;
        }
    } while (mTable.count(static_cast<int32_t>(mIdCounter)) != 0);
    return static_cast<int32_t>(mIdCounter);
}

bool FileMonitorDesktop::AddDescriptor(WatchRecord& record, const std::string& prefix)
{
    const std::string path = PathOf(record.directory, prefix);
    const int descriptor = posix::AddDirectoryWatch(mFd, path.c_str());
    if (descriptor < 0) {
        return false;
    }
    record.subdirectories.push_back(Subdirectory{descriptor, prefix});
    // inotify returns the same descriptor when a directory is watched again on one queue, so the
    // count rises with each use and the kernel watch must outlive all but the last.
    ++mDescriptorUses[descriptor];
    return true;
}

// Adds a descriptor for each directory below prefix, using a list of directories to visit in place
// of recursion. The directory at prefix itself must already have its descriptor. From "a/" with a
// child b it adds "a/b/" and later lists that one in turn.
void FileMonitorDesktop::AddSubdirectories(WatchRecord& record, const std::string& prefix)
{
    std::vector<std::string> todo{prefix};
    while (!todo.empty()) {
        const std::string current = std::move(todo.back());
        todo.pop_back();
        const std::string path = PathOf(record.directory, current);
        void* dir = posix::OpenDirectory(path.c_str());
        if (!dir) {
            continue;
        }
        posix::DirectoryEntry entry;
        while (posix::ReadDirectory(dir, entry)) {
            if (std::strcmp(entry.name, ".") == 0 || std::strcmp(entry.name, "..") == 0 ||
                !IsDirectoryEntry(path, entry)) {
                continue;
            }
            const std::string child = current + entry.name + "/";
            // The child is watched before it is listed, so a directory created in between is
            // noticed by at least one of the two.
            if (AddDescriptor(record, child)) {
                todo.push_back(child);
            }
        }
        posix::CloseDirectory(dir);
    }
}

// Drops the directory at prefix and those below it. The closing slash keeps siblings apart: "ab/"
// matches "ab/c/" but not "abc/".
void FileMonitorDesktop::RemoveSubdirectories(WatchRecord& record, const std::string& prefix)
{
    auto& subs = record.subdirectories;
    for (size_t i = 0; i < subs.size();) {
        if (subs[i].prefix.compare(0, prefix.size(), prefix) != 0) {
            ++i;
            continue;
        }
        ReleaseDescriptor(subs[i].descriptor);
        // The next element moves into place i, so the index does not advance here.
        subs.erase(subs.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

// Gives back one use; the kernel watch goes with the last one, since other records may still
// depend on it. An unknown descriptor is ignored.
void FileMonitorDesktop::ReleaseDescriptor(int descriptor)
{
    auto uses = mDescriptorUses.find(descriptor);
    if (uses == mDescriptorUses.end() || --uses->second > 0) {
        return;
    }
    mDescriptorUses.erase(uses);
    posix::RemoveWatch(mFd, descriptor);
}

void FileMonitorDesktop::ForgetDescriptor(int descriptor)
{
    // The kernel dropped the watch (its directory is gone): forget it
    // everywhere so that a later descriptor of the same number is not
    // mistaken for it.
    mDescriptorUses.erase(descriptor);
    for (auto& [id, record] : mTable) {
        auto& subs = record->subdirectories;
        subs.erase(std::remove_if(subs.begin(), subs.end(),
                                  [descriptor](const Subdirectory& sub) { return sub.descriptor == descriptor; }),
                   subs.end());
    }
}

void FileMonitorDesktop::Unwatch(int32_t id)
{
    Mutex::ScopedLock lock(mWatchLock);
    auto found = mTable.find(id);
    if (found == mTable.end()) {
        return;
    }
    {
        // Waiting events of this watch are discarded with it. One that Update has already taken
        // into its batch is stopped there, by the failed table lookup.
        Mutex::ScopedLock events(mEventsLock);
        mPending.erase(std::remove_if(mPending.begin(), mPending.end(),
                                      [id](const PendingEvent& event) { return event.watchId == id; }),
                       mPending.end());
    }
    // The record leaves the table first but stays alive here, because its descriptors and listener
    // are still needed below.
    std::unique_ptr<WatchRecord> record = std::move(found->second);
    mTable.erase(found);
    for (const Subdirectory& sub : record->subdirectories) {
        ReleaseDescriptor(sub.descriptor);
    }
    ReleaseListenerWatch(*record->listener, id);
}

// Ends one watch whose directory text equals the argument exactly, with no resolving of either
// path. A file watch is found by its parent directory.
void FileMonitorDesktop::UnwatchDirectory(const char* directory)
{
    if (!directory) {
        return;
    }
    Mutex::ScopedLock lock(mWatchLock);
    for (const auto& [id, record] : mTable) {
        if (record->directory == directory) {
            // Unwatch takes mWatchLock a second time, so that mutex must allow nesting. It also
            // erases from mTable, so the loop may not continue after it.
            Unwatch(id);
            return;
        }
    }
}

void FileMonitorDesktop::Update()
{
    Drain();

    // Due events leave the list before any listener runs, so a listener that
    // watches or unwatches cannot disturb the walk.
    std::vector<PendingEvent> due;
    {
        Mutex::ScopedLock events(mEventsLock);
        const uint64_t now = Now();
        // Events still waiting move to the front and due ones behind them, both in recorded order.
        // firstKept therefore marks the start of the due events, which are moved out and then
        // erased.
        auto firstKept = std::stable_partition(mPending.begin(), mPending.end(), [now](const PendingEvent& event) {
            // The first test guards the unsigned subtraction: if the clock went back, now -
            // event.time would wrap to a huge age and the event would be sent at once.
            return !(event.time <= now && now - event.time > kQuietMilliseconds);
        });
        due.assign(std::make_move_iterator(firstKept), std::make_move_iterator(mPending.end()));
        mPending.erase(firstKept, mPending.end());
    }

    for (const PendingEvent& event : due) {
        FileMonitorListener* listener = nullptr;
        std::string directory;
        {
            // Looked up for each event and copied out, so the lock is free again when the listener
            // runs.
            Mutex::ScopedLock lock(mWatchLock);
            auto found = mTable.find(event.watchId);
            // An earlier listener call of this batch may have ended the watch.
            if (found == mTable.end()) {
                continue;
            }
            listener = found->second->listener;
            directory = found->second->directory;
        }
        // The file name includes any subdirectory prefix, so it is relative to the directory
        // passed with it.
        listener->OnFileChanged(event.watchId, directory, event.fileName, EventOfAction(event.action));
    }
}

void FileMonitorDesktop::Drain()
{
    Mutex::ScopedLock lock(mWatchLock);
    if (mFd < 0) {
        return;
    }
    // The held move lives outside the read loop, since the two halves of a rename can fall into
    // separate reads.
    struct Context {
        FileMonitorDesktop* monitor;
        MovedFrom moved;
    } context{this, MovedFrom{}};
    MovedFrom& moved = context.moved;
    const posix::WatchEventHandler handle = [](const posix::WatchEvent& event, void* user) {
        Context& context = *static_cast<Context*>(user);
        const std::string name(event.name, event.nameLength);
        context.monitor->HandleEvent(event.changes, event.watch, event.cookie, name, context.moved);
    };
    for (int reads = 0; reads < kMaxReadsPerUpdate; ++reads) {
        if (!posix::ReadWatchEvents(mFd, handle, &context)) {
            break;
        }
    }
    if (moved.held) {
        // The file left the watched directories.
        Dispatch(moved.descriptor, moved.name, kActionRemoved);
    }
}

// Translates one kernel event into actions. A rename arrives as a moved-from and a moved-to event
// with the same cookie, so the first half is held back. Renaming a.txt to b.txt within watched
// directories gives a.txt as old name and b.txt as new name. If a file or directory event that
// does not match comes next, the held half is reported as a removal.
void FileMonitorDesktop::HandleEvent(uint32_t changes, int descriptor, uint32_t cookie, const std::string& name,
                                     MovedFrom& moved)
{
    using namespace posix::WatchChange;
    if (changes & kOverflow) {
        Console::PrintLn("FileMonitor: too many changes at once, some were lost");
        return;
    }
    if (changes & kWatchGone) {
        ForgetDescriptor(descriptor);
        return;
    }
    const bool pairsWithHeld = moved.held && (changes & kMovedTo) && cookie == moved.cookie;
    // Settled before the new event is handled, so the removal keeps its place in the order. A
    // directory event could also drop the descriptor that Dispatch needs to find the records.
    if (moved.held && !pairsWithHeld) {
        Dispatch(moved.descriptor, moved.name, kActionRemoved);
        moved.held = false;
    }
    if (changes & kIsDirectory) {
        HandleDirectoryEvent(changes, descriptor, name);
        return;
    }
    if (changes & kMovedFrom) {
        moved.held = true;
        moved.descriptor = descriptor;
        moved.cookie = cookie;
        moved.name = name;
        return;
    }
    if (changes & kMovedTo) {
        if (pairsWithHeld) {
            Dispatch(moved.descriptor, moved.name, kActionRenamedOldName);
            moved.held = false;
            Dispatch(descriptor, name, kActionRenamedNewName);
            return;
        }
        // There was no first half, so the file came from outside the watched directories and
        // counts as new.
        Dispatch(descriptor, name, kActionAdded);
        return;
    }
    if (changes & kCreated) {
        Dispatch(descriptor, name, kActionAdded);
        return;
    }
    if (changes & kDeleted) {
        Dispatch(descriptor, name, kActionRemoved);
        return;
    }
    if (changes & kModified) {
        Dispatch(descriptor, name, kActionModified);
    }
}

void FileMonitorDesktop::HandleDirectoryEvent(uint32_t changes, int descriptor, const std::string& name)
{
    // Directories themselves are not reported; they only keep the watches of
    // subdirectory-including records in step with the tree.
    using namespace posix::WatchChange;
    const bool appeared = changes & (kCreated | kMovedTo);
    const bool vanished = changes & (kDeleted | kMovedFrom);
    if (!appeared && !vanished) {
        return;
    }
    for (auto& [id, record] : mTable) {
        if (!record->includeSubdirectories) {
            continue;
        }
        // Collected first, because adding or removing below changes record->subdirectories and
        // would invalidate a walk over it.
        std::vector<std::string> prefixes;
        for (const Subdirectory& sub : record->subdirectories) {
            if (sub.descriptor == descriptor) {
                prefixes.push_back(sub.prefix + name + "/");
            }
        }
        for (const std::string& prefix : prefixes) {
            // A renamed directory vanishes under its old name and appears under the new one, so
            // its descriptors are dropped and then built up again with new prefixes.
            if (vanished) {
                RemoveSubdirectories(*record, prefix);
            } else if (AddDescriptor(*record, prefix)) {
                AddSubdirectories(*record, prefix);
            }
        }
    }
}

// Records a notification for each watch that covers the directory, so two watches on one directory
// both hear of a change. The time is read once, which gives them the same age.
void FileMonitorDesktop::Dispatch(int descriptor, const std::string& name, int32_t action)
{
    const uint64_t now = Now();
    for (const auto& [id, record] : mTable) {
        for (const Subdirectory& sub : record->subdirectories) {
            if (sub.descriptor != descriptor) {
                continue;
            }
            // The filter is a bare file name, and a file watch covers no subdirectories, so it is
            // compared with the name before any prefix is added.
            if (!record->fileFilter.empty() && record->fileFilter != name) {
                continue;
            }
            RecordNotification(id, sub.prefix + name, action, now);
        }
    }
}

// Merges repeats: the same watch, action and name only renew the time of the waiting event. A file
// modified at 1000 and again at 1040 leaves one event with time 1040, so a file being written is
// reported once it has gone quiet. Different actions on one file stay separate events, and a
// renewed event keeps its place in the list.
void FileMonitorDesktop::RecordNotification(int32_t watchId, const std::string& name, int32_t action, uint64_t now)
{
    Mutex::ScopedLock events(mEventsLock);
    for (PendingEvent& event : mPending) {
        if (event.watchId == watchId && event.action == action && event.fileName == name) {
            event.time = now;
            return;
        }
    }
    mPending.push_back(PendingEvent{watchId, name, action, now});
}

}  // namespace zkf
