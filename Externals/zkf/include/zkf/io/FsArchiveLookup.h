#pragma once

namespace zkf {

// What the file system asks of the mounted archives. The archive file system
// installs itself with Fs::SetArchiveLookup; without it only the native file
// system answers.
class FsArchiveLookup {
public:
    virtual ~FsArchiveLookup() = default;

    // Whether archive lookup is on for a flags word beyond its own 0x80 bit.
    virtual bool IsEnabled(int flags) = 0;
    // Whether a mounted archive holds the (resolved) path.
    virtual bool Exists(const char* path) = 0;
};

}  // namespace zkf
