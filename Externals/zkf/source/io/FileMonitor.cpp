/*
 * Forwards each call to a FileMonitorDesktop that it creates and deletes, which keeps the system
 * details out of the public class. Changes reach listeners only from within Update, so the owner
 * has to call it regularly.
 */
#include "zkf/io/FileMonitor.h"

#include "io/FileMonitorDesktop.h"

namespace zkf {

FileMonitor::FileMonitor(FileMonitorClock clock, void* clockUser) : mImpl(new FileMonitorDesktop(clock, clockUser)) {}

FileMonitor::~FileMonitor()
{
    delete mImpl;
}

int32_t FileMonitor::WatchFile(const char* path, FileMonitorListener* listener)
{
    return mImpl->WatchFile(path, listener);
}

int32_t FileMonitor::WatchDirectory(const char* path, FileMonitorListener* listener, bool includeSubdirectories)
{
    return mImpl->WatchDirectory(path, listener, includeSubdirectories);
}

void FileMonitor::Unwatch(int32_t id)
{
    mImpl->Unwatch(id);
}

void FileMonitor::UnwatchDirectory(const char* directory)
{
    mImpl->UnwatchDirectory(directory);
}

void FileMonitor::Update()
{
    mImpl->Update();
}

}  // namespace zkf
