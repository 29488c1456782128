/*
 * Translates inotify's records into WatchEvent values with the WatchChange bits. A caller opens a
 * queue, adds directories to it and then polls ReadWatchEvents, which walks the packed records of
 * one read and calls the handler for each in order.
 */
#include "platform/posix/WatchCalls.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zkf::posix {

namespace {

// IN_ONLYDIR makes adding a watch fail for a path that is no directory. The overflow, ignored and
// is-directory bits are not asked for because the kernel reports them unasked.
constexpr uint32_t kWatchMask =
    IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_ONLYDIR;

constexpr size_t kReadBufferBytes = 32768;

uint32_t ChangesOf(uint32_t mask)
{
    uint32_t changes = 0;
    if (mask & IN_CREATE) {
        changes |= WatchChange::kCreated;
    }
    if (mask & IN_DELETE) {
        changes |= WatchChange::kDeleted;
    }
    if (mask & (IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB)) {
        changes |= WatchChange::kModified;
    }
    if (mask & IN_MOVED_FROM) {
        changes |= WatchChange::kMovedFrom;
    }
    if (mask & IN_MOVED_TO) {
        changes |= WatchChange::kMovedTo;
    }
    // Added to the other bits: a new subdirectory gives kCreated and kIsDirectory, 1 + 32 = 33.
    if (mask & IN_ISDIR) {
        changes |= WatchChange::kIsDirectory;
    }
    if (mask & IN_Q_OVERFLOW) {
        changes |= WatchChange::kOverflow;
    }
    if (mask & IN_IGNORED) {
        changes |= WatchChange::kWatchGone;
    }
    return changes;
}

}  // namespace

int OpenWatchQueue()
{
    return ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
}

void CloseWatchQueue(int queue)
{
    if (queue >= 0) {
        ::close(queue);
    }
}

int AddDirectoryWatch(int queue, const char* path)
{
    return ::inotify_add_watch(queue, path, kWatchMask);
}

void RemoveWatch(int queue, int watch)
{
    ::inotify_rm_watch(queue, watch);
}

bool ReadWatchEvents(int queue, WatchEventHandler handler, void* user)
{
    alignas(inotify_event) char buffer[kReadBufferBytes];
    ssize_t got;
    do {
        got = ::read(queue, buffer, sizeof buffer);
    } while (got < 0 && errno == EINTR);
    // An empty queue lands here too: the descriptor does not block, so read fails with EAGAIN.
    if (got <= 0) {
        return false;
    }
    const size_t size = static_cast<size_t>(got);
    size_t offset = 0;
    while (offset + sizeof(inotify_event) <= size) {
        inotify_event header;
        std::memcpy(&header, buffer + offset, sizeof header);
        // Records vary in length: a 16-byte header with len 16 puts the next one 32 bytes on.
        const size_t next = offset + sizeof(inotify_event) + header.len;
        if (next > size) {
            break;
        }
        WatchEvent event;
        event.watch = header.wd;
        event.changes = ChangesOf(header.mask);
        event.cookie = header.cookie;
        // Points into the stack buffer, so a handler that keeps the name past its call must copy
        // it.
        event.name = buffer + offset + sizeof(inotify_event);
        // len counts the null padding after the name, so the real length is measured; it is 0 when
        // the record carries no name.
        event.nameLength = ::strnlen(event.name, header.len);
        handler(event, user);
        offset = next;
    }
    return true;
}

}  // namespace zkf::posix
