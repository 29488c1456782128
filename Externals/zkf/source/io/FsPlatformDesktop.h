#pragma once

#include "zkf/io/FsPlatform.h"

namespace zkf {

// Directory operations over the platform's path calls. Deleting never follows symbolic
// links: a link is removed, never what it points to.
class FsPlatformDesktop : public FsPlatform {
public:
    bool CreateDirectory(const char* nativePath) override;
    // Empties, then removes the directory; true when it is gone.
    bool RemoveDirectory(const char* nativePath, int flags) override;
    // True when every entry was removed (or the directory does not exist).
    bool DeleteDirectoryContents(const char* nativePath, int flags) override;
    bool Exists(const char* nativePath) override;
    int GetCurrentDirectory(int bufferLength, char* buffer) override;
    int SetCurrentDirectory(const char* path) override;
};

}  // namespace zkf
