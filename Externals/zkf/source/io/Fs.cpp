/*
 * Turns program paths into native ones and hands the file operations to a platform object. A path
 * passes through optional lower-casing, the redirect table, the root of the location named in its
 * flags, and then the mounts; an empty result means that it could not be resolved. Redirects and
 * alternate data directories are process-wide, while directories and mounts belong to an instance.
 * The first instance constructed also serves the free functions at the end, which do nothing or
 * give an empty or false answer while there is none.
 */
#include "zkf/io/Fs.h"

#include <cctype>
#include <cstdarg>
#include <cstring>
#include <map>
#include <string_view>

#include "io/FsPlatformDesktop.h"
#include "zkf/core/Assert.h"
#include "zkf/io/FsArchiveLookup.h"
#include "zkf/io/FsChecksumVerifier.h"
#include "zkf/io/FsPlatform.h"

namespace zkf {

namespace {

Fs* sFs = nullptr;

// Logical name -> stored name. Looked up with string views so that a
// resolution allocates nothing.
std::map<std::string, std::string, std::less<>>& Redirects()
{
    // Built on first use, so a redirect can be registered even while other static objects are
    // still being initialised.
    static std::map<std::string, std::string, std::less<>> table;
    return table;
}

// Only the first slot starts as "."; the others start empty. Every slot stays terminated because
// SetAlternateDataDir refuses text that does not fit.
char gAlternateDataDirs[Fs::kAlternateDirCount][Fs::kAlternateDirSize] = {"."};
bool gAlternateDataDirsEnabled = true;

// Copies `text` whole or not at all.
void CopyOut(char* out, size_t outSize, const char* text)
{
    const size_t length = std::strlen(text);
    // The terminator needs a byte too: an outSize of 4 takes "abc" and refuses "abcd". The caller
    // guarantees outSize is at least 1, since a refusal still writes out[0].
    if (length >= outSize) {
        ZKF_ASSERT_MSG(false, "path too long (%zu characters): %.64s...", length, text);
        out[0] = '\0';
        return;
    }
    std::memcpy(out, text, length + 1);
}

}  // namespace

Fs::Fs() : Fs(new FsPlatformDesktop()) {}

// Takes ownership of the platform object, which the destructor deletes.
Fs::Fs(FsPlatform* platform) : mPlatform(platform)
{
    ZKF_ASSERT(sFs == 0);
    // Where the assertion does not stop the program, a later instance works for its own callers
    // but never replaces the first one behind the free functions.
    if (!sFs) {
        sFs = this;
    }
    // Each place starts with a record of its own. The first mMountCount places are the live
    // mounts, and the rest are free records waiting for AddMount.
    for (int i = 0; i < kMaxMounts; ++i) {
        mMountOrder[i] = &mMounts[i];
    }
    mPlatform->Init();
}

Fs::~Fs()
{
    if (sFs == this) {
        sFs = nullptr;
    }
    delete mPlatform;
}

Fs* Fs::GetInstance()
{
    return sFs;
}

std::string& Fs::DirFor(int flags)
{
    switch (flags & FsLocation::Mask) {
    case FsLocation::Home:
        return mHomeDir;
    case FsLocation::Temp:
        return mTempDir;
    case FsLocation::Extra:
        return mExtraDir;
    case FsLocation::DataCopy:
        return mDataCopyDir;
    case FsLocation::CurrentDir:
        return mCurrentDirCache;
    default:
        return mDataDir;
    }
}

// The pointer refers to a string held by this object, so it lasts only until that directory is set
// again or, for CurrentDir, until the next query.
const char* Fs::GetDir(int flags)
{
    if ((flags & FsLocation::Mask) == FsLocation::CurrentDir) {
        char buffer[kPathBufferSize];
        const int length = mPlatform->GetCurrentDirectory(sizeof(buffer), buffer);
        // The working directory can change at any time, so it is read anew on each call. The
        // buffer is used only when the platform reports a positive length, as it is otherwise
        // uninitialised.
        mCurrentDirCache.assign(length > 0 ? buffer : "");
        return mCurrentDirCache.c_str();
    }
    return DirFor(flags).c_str();
}

void Fs::SetDir(int flags, const char* directory)
{
    const int location = flags & FsLocation::Mask;
    if (location == FsLocation::CurrentDir) {
        // Null leaves the working directory alone, whereas for the stored directories below it
        // clears the entry.
        if (directory) {
            mPlatform->SetCurrentDirectory(directory);
        }
        return;
    }
    // These two locations return before DirFor is asked, because its default case would hand back
    // the data directory for a value it does not list.
    if (location == 0x1400 || location == 0x1C00) {
        return;
    }
    DirFor(location).assign(directory ? directory : "");
}

void Fs::SetDataDirIfGiven(const char* directory)
{
    if (directory) {
        SetDataDir(directory);
    }
}

// Failure shows only as an empty `out`; the return value is the caller's flags plus those a
// redirect or mount adds, so callers that open the file need it.
int Fs::ResolvePath(const char* path, int flags, char* out, size_t outSize)
{
    if (!out || outSize == 0) {
        return flags;
    }
    out[0] = '\0';
    if (!path) {
        return flags;
    }

    char lowered[kPathBufferSize];
    // Lower-casing comes before the redirect lookup, so with it on only redirects registered under
    // lower-case names can match. The loop runs to i == length to copy the terminator as well.
    if (mLowerCasePaths) {
        const size_t length = std::strlen(path);
        if (length >= sizeof(lowered)) {
            ZKF_ASSERT_MSG(false, "path too long (%zu characters): %.64s...", length, path);
            return flags;
        }
        for (size_t i = 0; i <= length; ++i) {
            lowered[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(path[i])));
        }
        path = lowered;
    }

    const char* root = GetDir(flags);
    const size_t rootLength = std::strlen(root);

    const auto& redirects = Redirects();
    if (!redirects.empty()) {
        const char* key = path;
        if (key[0] == '.' && (key[1] == '/' || key[1] == '\\')) {
            key += 2;
        }
        // Lets one redirect answer for several spellings: with root "data", the paths "a.bin",
        // "./a.bin" and "data/a.bin" all look up "a.bin". Only the key is trimmed; without a match
        // the path goes on unchanged.
        if (rootLength > 0 && std::strncmp(key, root, rootLength) == 0) {
            key += rootLength;
            if (*key != '\0') {
                ++key;
            }
        }
        const auto found = redirects.find(std::string_view(key));
        if (found != redirects.end()) {
            // The stored name still goes through the root and mount steps below, and the added
            // flags travel back to the caller with it.
            path = found->second.c_str();
            flags |= FsFlag::MaskedHeader | FsFlag::VerifyChecksum;
        }
    }

    // An empty root ends the resolution here, so mounts are not consulted for it. A path that
    // already begins with the root is kept, which stops "data/a.bin" from becoming
    // "data/data/a.bin".
    if (rootLength == 0 || std::strncmp(path, root, rootLength) == 0) {
        CopyOut(out, outSize, path);
        return flags;
    }

    if (path[0] == '/') {
        const char* segment = path + 1;
        const char* slash = std::strchr(segment, '/');
        if (!slash) {
            CopyOut(out, outSize, path);
            return flags;
        }
        const size_t segmentLength = static_cast<size_t>(slash - segment);
        for (int i = 0; i < mMountCount; ++i) {
            const Mount& mount = *mMountOrder[i];
            // Whole-segment equality: a mount "abc" must not answer "/ab/...".
            if (mount.name.size() == segmentLength && std::memcmp(mount.name.data(), segment, segmentLength) == 0) {
                // With root "data" and mount "abc" on "pak", "/abc/x.bin" becomes
                // "data/pak/x.bin". The first match wins, and an absolute path without one is
                // copied unchanged below.
                JoinPaths(out, outSize, 3, root, mount.target.c_str(), slash + 1);
                return flags | mount.flags;
            }
        }
        CopyOut(out, outSize, path);
        return flags;
    }

    JoinPaths(out, outSize, 2, root, path);
    return flags;
}

// Names are not checked for duplicates; lookups stop at the first live match. Null strings are
// stored as empty ones, and a full table is left untouched.
bool Fs::AddMount(const char* name, const char* target, int flags)
{
    if (mMountCount >= kMaxMounts) {
        return false;
    }
    Mount& mount = *mMountOrder[mMountCount];
    mount.name.assign(name ? name : "");
    mount.target.assign(target ? target : "");
    mount.flags = flags;
    ++mMountCount;
    return true;
}

// Removes at most one mount. The last live mount takes the vacated place, so the order of the
// remaining mounts can change. False comes back only for an empty table.
bool Fs::RemoveMount(const char* name)
{
    if (mMountCount == 0) {
        return false;
    }
    for (int i = 0; i < mMountCount; ++i) {
        if (name && mMountOrder[i]->name == name) {
            // The freed record moves behind the live ones and is the next one
            // AddMount fills; every place keeps a record of its own.
            Mount* removed = mMountOrder[i];
            mMountOrder[i] = mMountOrder[mMountCount - 1];
            mMountOrder[mMountCount - 1] = removed;
            --mMountCount;
            break;
        }
    }
    return true;
}

// The result points into the mount's record, which a later AddMount may refill after the mount is
// removed.
const char* Fs::FindMount(const char* name) const
{
    for (int i = 0; i < mMountCount; ++i) {
        if (name && mMountOrder[i]->name == name) {
            return mMountOrder[i]->target.c_str();
        }
    }
    return nullptr;
}

bool Fs::IsArchiveLookupOn(int flags) const
{
    return (flags & FsFlag::ArchiveFirst) != 0 || (mArchiveLookup != nullptr && mArchiveLookup->IsEnabled(flags));
}

bool Fs::Exists(const char* path, int flags)
{
    char resolved[kPathBufferSize];
    ResolvePath(path, flags, resolved, sizeof(resolved));
    if (resolved[0] == '\0') {
        return false;
    }
    // The pointer needs its own test, because the ArchiveFirst flag turns the lookup on even when
    // no lookup object is set.
    if (mArchiveLookup && IsArchiveLookupOn(flags) && mArchiveLookup->Exists(resolved)) {
        return true;
    }
    return mPlatform->Exists(resolved);
}

bool Fs::CreateDirectory(const char* path, int flags)
{
    char resolved[kPathBufferSize];
    ResolvePath(path, flags, resolved, sizeof(resolved));
    return resolved[0] != '\0' && mPlatform->CreateDirectory(resolved);
}

// An empty path names the root of the location itself, since joining the root with nothing gives
// the root. An unresolvable path is stopped here before it reaches the platform.
bool Fs::RemoveDirectory(const char* path, int flags)
{
    char resolved[kPathBufferSize];
    ResolvePath(path, flags, resolved, sizeof(resolved));
    return resolved[0] != '\0' && mPlatform->RemoveDirectory(resolved, flags);
}

bool Fs::DeleteDirectoryContents(const char* path, int flags)
{
    char resolved[kPathBufferSize];
    ResolvePath(path, flags, resolved, sizeof(resolved));
    return resolved[0] != '\0' && mPlatform->DeleteDirectoryContents(resolved, flags);
}

// The path goes to the platform as given, without redirects, roots or mounts.
bool Fs::DeleteFile(const char* path)
{
    return mPlatform->DeleteFile(path);
}

bool Fs::CopyFile(const char* source, int sourceFlags, const char* destination, int destinationFlags)
{
    return mPlatform->CopyFile(source, sourceFlags, destination, destinationFlags);
}

// Registering a name again replaces its stored name. The table is shared, so the change reaches
// every instance.
void Fs::SetRedirect(const char* logicalName, const char* storedName)
{
    if (!logicalName || !storedName) {
        return;
    }
    Redirects().insert_or_assign(std::string(logicalName), std::string(storedName));
}

void Fs::ClearRedirects()
{
    Redirects().clear();
}

size_t Fs::GetRedirectCount()
{
    return Redirects().size();
}

void Fs::SetAlternateDataDir(int index, const char* directory)
{
    const bool indexOk = index >= 0 && index < static_cast<int>(ZKF_ASIZEOF(gAlternateDataDirs));
    ZKF_ASSERT_MSG(indexOk, "%s", "idx >= 0 && idx < ZKF_ASIZEOF(gAlternateDataDirs)");
    const char* dir = directory ? directory : "";
    const bool lengthOk = std::strlen(dir) < ZKF_ASIZEOF(gAlternateDataDirs[0]);
    ZKF_ASSERT_MSG(lengthOk, "%s", "strlen(dir) < ZKF_ASIZEOF(gAlternateDataDirs[0])");
    // Both conditions are tested again so that a bad index or an overlong directory leaves the
    // table unchanged even if the assertions let execution continue.
    if (indexOk && lengthOk) {
        std::memcpy(gAlternateDataDirs[index], dir, std::strlen(dir) + 1);
    }
}

const char* Fs::GetAlternateDataDir(int index)
{
    if (index < 0 || index >= kAlternateDirCount) {
        return "";
    }
    return gAlternateDataDirs[index];
}

// Disabling only brings the count to 0; the stored directories remain and GetAlternateDataDir
// still returns them.
int Fs::GetAlternateDataDirCount()
{
    return gAlternateDataDirsEnabled ? kAlternateDirCount : 0;
}

void Fs::SetAlternateDataDirsEnabled(bool enabled)
{
    gAlternateDataDirsEnabled = enabled;
}

bool Fs::AreAlternateDataDirsEnabled()
{
    return gAlternateDataDirsEnabled;
}

// Free functions on the process-wide instance.

const char* GetHomeDir()
{
    return sFs ? sFs->GetHomeDir() : "";
}

const char* GetTempDir()
{
    return sFs ? sFs->GetTempDir() : "";
}

const char* GetCurrentDir()
{
    return sFs ? sFs->GetDir(FsLocation::CurrentDir) : "";
}

int ResolvePath(const char* path, int flags, char* out, size_t outSize)
{
    if (!sFs) {
        // Empties the buffer as the member function does on failure, so callers can test out[0]
        // whether or not an instance exists.
        if (out && outSize > 0) {
            out[0] = '\0';
        }
        return flags;
    }
    return sFs->ResolvePath(path, flags, out, outSize);
}

bool AddMount(const char* name, const char* target, int flags)
{
    return sFs && sFs->AddMount(name, target, flags);
}

bool RemoveMount(const char* name)
{
    return sFs && sFs->RemoveMount(name);
}

const char* FindMount(const char* name)
{
    return sFs ? sFs->FindMount(name) : nullptr;
}

bool Exists(const char* path)
{
    return sFs && sFs->Exists(path);
}

bool Exists(const char* path, int flags)
{
    return sFs && sFs->Exists(path, flags);
}

bool CreateDirectory(const char* path, int flags)
{
    return sFs && sFs->CreateDirectory(path, flags);
}

bool DeleteFile(const char* path)
{
    return sFs && sFs->DeleteFile(path);
}

void SetLowerCasePaths(bool lowerCase)
{
    if (sFs) {
        sFs->SetLowerCasePaths(lowerCase);
    }
}

bool IsLowerCasePaths()
{
    return sFs && sFs->IsLowerCasePaths();
}

}  // namespace zkf
