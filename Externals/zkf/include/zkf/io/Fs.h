#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "zkf/io/FsFlags.h"

namespace zkf {

class FsPlatform;
class FsArchiveLookup;
class FsChecksumVerifier;

// The framework's file system: turns a path and a flags word into a native
// path (location directory, file index redirect, mount points), offers the
// directory operations of its platform object, and holds the path utilities.
// One per process. It opens no file itself.
//
// No lock: directories, mounts, switches and the redirect table are set up on
// one thread before other threads open files; afterwards it is only read.
class Fs {
public:
    static constexpr int kMaxMounts = 16;
    // The size of the buffers paths are resolved into.
    static constexpr size_t kPathBufferSize = 2048;

    // Creates the desktop platform object.
    Fs();
    // Takes ownership of `platform` (never null).
    explicit Fs(FsPlatform* platform);
    ~Fs();

    Fs(const Fs&) = delete;
    Fs& operator=(const Fs&) = delete;

    // The process-wide file system, null when none exists.
    static Fs* GetInstance();

    // The directory of the flags' location. CurrentDir asks the platform
    // object every time and answers a cached copy.
    const char* GetDir(int flags);
    // Stores the directory of Data, Home, Temp, DataCopy or Extra; CurrentDir
    // changes the process's working directory; other values are ignored.
    void SetDir(int flags, const char* directory);
    const char* GetDataDir() { return GetDir(FsLocation::Data); }
    const char* GetHomeDir() { return GetDir(FsLocation::Home); }
    const char* GetTempDir() { return GetDir(FsLocation::Temp); }
    void SetDataDir(const char* directory) { SetDir(FsLocation::Data, directory); }
    void SetHomeDir(const char* directory) { SetDir(FsLocation::Home, directory); }
    void SetTempDir(const char* directory) { SetDir(FsLocation::Temp, directory); }
    // Sets Data only when a directory is given.
    void SetDataDirIfGiven(const char* directory);

    // Writes the native path of `path` into `out` and returns the flags, with
    // FsFlag::MaskedHeader and FsFlag::VerifyChecksum added for a redirected
    // name and a mount's flags added for a mounted one. A result that does not
    // fit leaves `out` empty.
    int ResolvePath(const char* path, int flags, char* out, size_t outSize);

    // Mounts answer paths "/<name>/rest" with "<location dir>/<target>/rest".
    bool AddMount(const char* name, const char* target, int flags);
    // True whenever a mount exists, whether or not one had this name.
    bool RemoveMount(const char* name);
    const char* FindMount(const char* name) const;
    int GetMountCount() const { return mMountCount; }

    bool Exists(const char* path, int flags = FsLocation::Data);
    bool CreateDirectory(const char* path, int flags);
    bool RemoveDirectory(const char* path, int flags);
    bool DeleteDirectoryContents(const char* path, int flags);
    // The path is used exactly as given, not resolved.
    bool DeleteFile(const char* path);
    bool CopyFile(const char* source, int sourceFlags, const char* destination, int destinationFlags);

    void SetLowerCasePaths(bool lowerCase) { mLowerCasePaths = lowerCase; }
    bool IsLowerCasePaths() const { return mLowerCasePaths; }

    FsPlatform& GetPlatform() { return *mPlatform; }

    // Mounted archives; null (the default) leaves only the native files.
    void SetArchiveLookup(FsArchiveLookup* lookup) { mArchiveLookup = lookup; }
    FsArchiveLookup* GetArchiveLookup() const { return mArchiveLookup; }
    // Archive lookup is on with FsFlag::ArchiveFirst or when the installed
    // archives say so.
    bool IsArchiveLookupOn(int flags) const;

    // The checksum table that verified opens consult; null verifies nothing.
    void SetChecksumVerifier(FsChecksumVerifier* verifier) { mChecksumVerifier = verifier; }
    FsChecksumVerifier* GetChecksumVerifier() const { return mChecksumVerifier; }

    // Loads "<base>.crc", "<base>.dyn.crc" and the scrambled file index
    // "<base>" (key 1 to 255) into CrcList and the redirect table, and makes
    // CrcList the checksum verifier when none is set. False when the index
    // is missing or refused (the two lists stay loaded).
    bool LoadCrcLists(const char* basePath, int key);
    // Copies the data tree into DataCopy; refused (false) while DataCopy has
    // no directory of its own or is the data directory itself.
    bool CopyDataToHome();
    // Removes the DataCopy tree; refused while DataCopy is unset or holds the
    // data or working directory.
    bool RemoveDataCopy();

    // The file index redirect table (process-wide): a logical file name
    // answered by a stored one.
    static void SetRedirect(const char* logicalName, const char* storedName);
    static void ClearRedirects();
    static size_t GetRedirectCount();

    // Alternate data directories, tried before the resolved path by every
    // stream open. Entry 0 is "." at start.
    static constexpr int kAlternateDirCount = 8;
    static constexpr size_t kAlternateDirSize = 64;
    static void SetAlternateDataDir(int index, const char* directory);
    static const char* GetAlternateDataDir(int index);
    // kAlternateDirCount while the switch is on, else 0.
    static int GetAlternateDataDirCount();
    static void SetAlternateDataDirsEnabled(bool enabled);
    static bool AreAlternateDataDirsEnabled();

    // Collapses "." and ".." segments and repeated slashes. Returns the size
    // the result needs (its length plus one); with a null destination only
    // that size is computed. A destination too small for the result receives
    // an empty string. 0 for a path of more segments than it can hold.
    static int NormalizePath(char* destination, size_t destinationLength, const char* source);
    // Joins `count` parts (const char*) with single slashes, skipping null and
    // empty parts; no trailing slash. A result that does not fit leaves `out`
    // empty. Returns `count`.
    static int JoinPaths(char* out, size_t outSize, int count, ...);
    // Appends `part` after a '/' unless `path` is empty or ends with a separator.
    static void AppendPath(std::string& path, const char* part);
    static std::string AppendPath(const char* base, const char* part);
    static std::string AppendPath(const char* base, const char* part1, const char* part2);
    static std::string AppendPath(const char* part);

private:
    struct Mount {
        std::string name;
        std::string target;
        int32_t flags = 0;
    };

    std::string& DirFor(int flags);

    bool mLowerCasePaths = false;
    std::string mDataDir;
    std::string mHomeDir;
    std::string mTempDir;
    std::string mDataCopyDir;
    std::string mExtraDir;
    std::string mCurrentDirCache;
    Mount mMounts[kMaxMounts];
    int32_t mMountCount = 0;
    Mount* mMountOrder[kMaxMounts];
    FsPlatform* mPlatform;
    FsArchiveLookup* mArchiveLookup = nullptr;
    FsChecksumVerifier* mChecksumVerifier = nullptr;
};

// Shorthands on the process-wide file system; each answers "", false or the
// unchanged flags when none exists.
const char* GetHomeDir();
const char* GetTempDir();
const char* GetCurrentDir();
int ResolvePath(const char* path, int flags, char* out, size_t outSize);
bool AddMount(const char* name, const char* target, int flags);
bool RemoveMount(const char* name);
const char* FindMount(const char* name);
bool Exists(const char* path);
bool Exists(const char* path, int flags);
bool CreateDirectory(const char* path, int flags);
bool DeleteFile(const char* path);
void SetLowerCasePaths(bool lowerCase);
bool IsLowerCasePaths();

}  // namespace zkf
