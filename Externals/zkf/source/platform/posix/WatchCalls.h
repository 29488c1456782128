#pragma once

#include <cstddef>
#include <cstdint>

// The operating system's change notification (inotify), as plain functions so
// that the file monitor's logic includes no system header. A queue is a
// non-blocking descriptor; each watch on it follows one directory.
namespace zkf::posix {

// What an event says happened; several may be set at once.
namespace WatchChange {
constexpr uint32_t kCreated = 1u << 0;
constexpr uint32_t kDeleted = 1u << 1;
// Written, closed after writing, or its attributes changed.
constexpr uint32_t kModified = 1u << 2;
// The two halves of a rename, paired by their cookie.
constexpr uint32_t kMovedFrom = 1u << 3;
constexpr uint32_t kMovedTo = 1u << 4;
// The entry the event names is a directory.
constexpr uint32_t kIsDirectory = 1u << 5;
// The queue overflowed: events were lost.
constexpr uint32_t kOverflow = 1u << 6;
// The watch is gone (its directory was removed or the watch was dropped).
constexpr uint32_t kWatchGone = 1u << 7;
}  // namespace WatchChange

struct WatchEvent {
    int watch = -1;
    uint32_t changes = 0;
    uint32_t cookie = 0;
    // The entry's name within the watched directory (not terminated).
    const char* name = nullptr;
    size_t nameLength = 0;
};

using WatchEventHandler = void (*)(const WatchEvent& event, void* user);

// A queue descriptor, or -1 with errno telling why.
int OpenWatchQueue();
// Closing drops every watch of the queue with it.
void CloseWatchQueue(int queue);
// A watch of the directory `path` for entries created, deleted, changed or
// moved; -1 when the path is no directory or cannot be watched.
int AddDirectoryWatch(int queue, const char* path);
void RemoveWatch(int queue, int watch);
// Takes what is queued now (one read) and hands each whole event to
// `handler`; false when nothing was queued or the read failed.
bool ReadWatchEvents(int queue, WatchEventHandler handler, void* user);

}  // namespace zkf::posix
