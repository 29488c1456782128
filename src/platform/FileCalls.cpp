/*
 * Empties stdio's buffer first, because fsync reaches just what the system already holds.
 */
#include "platform/FileCalls.h"

#include <unistd.h>

namespace GamePlatform {

bool SyncFileToDisk(std::FILE* file)
{
    if (file == nullptr || std::fflush(file) != 0) {
        return false;
    }
    return fsync(fileno(file)) == 0;
}

}  // namespace GamePlatform
