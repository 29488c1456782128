#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zkf/io/FsHooks.h"

namespace zkf {

class FileStream;
class ZipArchive;

// The process-wide list of mounted zip archives, in mount order. It installs
// itself as the file system's archive lookup when it mounts an archive.
//
// No lock: archives are mounted and unmounted on one thread during start-up
// or shutdown; lookups may then run on any thread.
class ArchiveFs : public FsArchiveLookup {
public:
    static constexpr size_t kNameBufferSize = 1024;

    // Created on first call and never destroyed.
    static ArchiveFs* GetInstance();

    // Opens the archive with `flags` plus read. Without an index path the
    // archive's local headers are scanned; with one, the index (opened in
    // Extra) gives the entries, and a missing index leaves none.
    bool Mount(const char* archivePath, const char* indexPath, int flags);
    // Destroys the first archive mounted under exactly this path.
    void Unmount(const char* archivePath);
    void Clear();

    // Lookup is on with the enabled switch or the flags' 0x80 bit.
    bool IsEnabled(int flags) override;
    void SetEnabled(bool enabled) { mEnabled = enabled; }

    // The first mounted archive holding the normalised path gives the data
    // offset and size of its stored entry and its own name.
    bool Find(const char* path, uint32_t* offset, uint32_t* size, std::string* archiveName);
    bool Exists(const char* path) override;
    // Appends the names below the normalised prefix not yet in `out`;
    // returns the number appended.
    int List(const char* prefix, std::vector<std::string>& out);

    size_t GetMountCount() const { return mArchives.size(); }

    // Skips leading '/', '\', ' ' and '.' and turns backslashes into '/'.
    // A name of kNameBufferSize characters or more becomes empty.
    static void Normalize(const char* path, char* out);

private:
    struct Mounted {
        ZipArchive* archive;
        FileStream* stream;
    };

    ArchiveFs() = default;
    ~ArchiveFs() override;

    static void Destroy(Mounted& mounted);

    bool mEnabled = false;
    std::vector<Mounted> mArchives;
};

}  // namespace zkf
