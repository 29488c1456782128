/*
 * Gives a monitor do-nothing defaults, whose watch calls return 0, and the two helpers that tie a
 * listener to one monitor while it holds watch ids.
 */
#include "zkf/io/FileMonitorImpl.h"

#include "zkf/io/FileMonitorListener.h"

namespace zkf {

FileMonitorImpl::~FileMonitorImpl() = default;

int32_t FileMonitorImpl::WatchFile(const char*, FileMonitorListener*)
{
    return 0;
}

int32_t FileMonitorImpl::WatchDirectory(const char*, FileMonitorListener*, bool)
{
    return 0;
}

void FileMonitorImpl::Unwatch(int32_t) {}

void FileMonitorImpl::UnwatchDirectory(const char*) {}

void FileMonitorImpl::Update() {}

bool FileMonitorImpl::BindListener(FileMonitorListener& listener)
{
    if (listener.mMonitor && listener.mMonitor != this && !listener.mWatchIds.empty()) {
        return false;
    }
    listener.mMonitor = this;
    return true;
}

void FileMonitorImpl::ReleaseListenerWatch(FileMonitorListener& listener, int32_t id)
{
    // True means the id list is now empty, so only then may another monitor bind the listener.
    if (listener.RemoveWatchId(id)) {
        listener.mMonitor = nullptr;
    }
}

}  // namespace zkf
