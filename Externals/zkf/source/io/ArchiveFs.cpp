/*
 * Keeps a list of mounted zip archives and answers path lookups from them. Mount pairs each
 * archive with the file stream it reads, and Find asks them in mount order, so the earliest mount
 * wins when a name occurs twice. Mounting also registers this object as the file system's archive
 * lookup if none is set.
 */
#include "zkf/io/ArchiveFs.h"

#include <algorithm>
#include <cstring>

#include "zkf/io/FileStream.h"
#include "zkf/io/Fs.h"
#include "zkf/io/MemoryStream.h"
#include "zkf/io/ZipArchive.h"

namespace zkf {

ArchiveFs* ArchiveFs::GetInstance()
{
    static ArchiveFs* instance = new ArchiveFs();
    return instance;
}

ArchiveFs::~ArchiveFs()
{
    Clear();
}

void ArchiveFs::Destroy(Mounted& mounted)
{
    // The archive closes the stream it reads; the stream is ours to delete.
    delete mounted.archive;
    delete mounted.stream;
}

bool ArchiveFs::Mount(const char* archivePath, const char* indexPath, int flags)
{
    if (!archivePath) {
        return false;
    }
    FileStream* stream = new FileStream();
    // No Mounted entry owns the stream yet, so it has to be deleted here on failure.
    if (!stream->Open(archivePath, flags | FsFlag::Read)) {
        delete stream;
        return false;
    }
    ZipArchive* archive = new ZipArchive(stream, archivePath, false, false, indexPath == nullptr);
    // An index that cannot be opened does not stop the mount.
    if (indexPath) {
        FileStream index(indexPath, FsLocation::Extra | FsFlag::Read);
        if (index.IsOpened()) {
            MemoryStream copy(index);
            archive->LoadIndex(copy);
        }
    }
    mArchives.push_back(Mounted{archive, stream});

    Fs* fs = Fs::GetInstance();
    if (fs && !fs->GetArchiveLookup()) {
        fs->SetArchiveLookup(this);
    }
    return true;
}

void ArchiveFs::Unmount(const char* archivePath)
{
    if (!archivePath) {
        return;
    }
    // The comparison is byte for byte, without Normalize, so the caller must pass the name exactly
    // as the archive reports it.
    const auto found = std::find_if(mArchives.begin(), mArchives.end(), [&](const Mounted& m) {
        return std::strcmp(m.archive->GetName(), archivePath) == 0;
    });
    if (found == mArchives.end()) {
        return;
    }
    // The entry holds plain pointers, so both objects are deleted before it leaves the list.
    Destroy(*found);
    mArchives.erase(found);
}

void ArchiveFs::Clear()
{
    for (Mounted& mounted : mArchives) {
        Destroy(mounted);
    }
    mArchives.clear();
}

bool ArchiveFs::IsEnabled(int flags)
{
    return mEnabled || (flags & FsFlag::ArchiveFirst) != 0;
}

// Writes the lookup form of a path to out, which must hold kNameBufferSize bytes. Leading slashes,
// backslashes, spaces and dots are dropped and later backslashes become slashes: "./data\a.txt"
// gives "data/a.txt". A null path, or one too long before stripping, gives an empty string.
void ArchiveFs::Normalize(const char* path, char* out)
{
    out[0] = '\0';
    if (!path) {
        return;
    }
    const size_t length = std::strlen(path);
    if (length >= kNameBufferSize) {
        return;
    }
    while (*path == '/' || *path == '\\' || *path == ' ' || *path == '.') {
        ++path;
    }
    size_t i = 0;
    for (; path[i]; ++i) {
        out[i] = path[i] == '\\' ? '/' : path[i];
    }
    out[i] = '\0';
}

bool ArchiveFs::Find(const char* path, uint32_t* offset, uint32_t* size, std::string* archiveName)
{
    if (mArchives.empty()) {
        return false;
    }
    char name[kNameBufferSize];
    Normalize(path, name);
    for (const Mounted& mounted : mArchives) {
        if (mounted.archive->Find(name, offset, size)) {
            if (archiveName) {
                archiveName->assign(mounted.archive->GetName());
            }
            return true;
        }
    }
    return false;
}

bool ArchiveFs::Exists(const char* path)
{
    return Find(path, nullptr, nullptr, nullptr);
}

// Returns how many names were appended. Names the caller already had in out count as duplicates
// and are not added again.
int ArchiveFs::List(const char* prefix, std::vector<std::string>& out)
{
    char normalized[kNameBufferSize];
    Normalize(prefix, normalized);
    int appended = 0;
    std::vector<std::string> names;
    for (const Mounted& mounted : mArchives) {
        names.clear();
        mounted.archive->List(normalized, names);
        for (std::string& name : names) {
            if (std::find(out.begin(), out.end(), name) == out.end()) {
                out.push_back(std::move(name));
                ++appended;
            }
        }
    }
    return appended;
}

}  // namespace zkf
