#pragma once

#include <cstdio>

namespace GamePlatform {

// Flushes `file` and waits until the system has its bytes on the disk;
// false when either step fails.
bool SyncFileToDisk(std::FILE* file);

}  // namespace GamePlatform
