#include "zkf/io/FileMonitorListener.h"

#include <algorithm>

#include "zkf/io/FileMonitorImpl.h"

namespace zkf {

FileMonitorListener::~FileMonitorListener()
{
    // Unwatch removes the id from the list; the pop covers an id the monitor
    // no longer knows, so the loop always ends.
    while (mMonitor && !mWatchIds.empty()) {
        const int32_t id = mWatchIds.back();
        mMonitor->Unwatch(id);
        if (!mWatchIds.empty() && mWatchIds.back() == id) {
            mWatchIds.pop_back();
        }
    }
}

void FileMonitorListener::AddWatchId(int32_t id)
{
    mWatchIds.push_back(id);
}

bool FileMonitorListener::RemoveWatchId(int32_t id)
{
    auto found = std::find(mWatchIds.begin(), mWatchIds.end(), id);
    if (found != mWatchIds.end()) {
        mWatchIds.erase(found);
    }
    return mWatchIds.empty();
}

}  // namespace zkf
