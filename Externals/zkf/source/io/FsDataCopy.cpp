// The copy of the data tree into DataCopy, and its removal.

#include <cstdint>
#include <string>

#include "platform/posix/PathCalls.h"
#include "zkf/core/Console.h"
#include "zkf/io/DirIterator.h"
#include "zkf/io/Fs.h"

namespace zkf {

namespace {

// Names a file or directory by device and inode, so two different spellings of one path compare
// equal. The inode alone would not do, as it is unique only within its device.
struct Identity {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool valid = false;

    bool operator==(const Identity& other) const
    {
        // Two invalid identities are not equal. A destination that does not exist yet therefore
        // never counts as the source, and its copy goes ahead.
        return valid && other.valid && device == other.device && inode == other.inode;
    }
};

Identity IdentityOf(const char* nativePath)
{
    posix::PathStatus info;
    if (!nativePath[0] || !posix::GetPathStatus(nativePath, info)) {
        return Identity{};
    }
    return Identity{info.device, info.inode, true};
}

Identity IdentityOf(Fs& fs, const char* path, int flags)
{
    char resolved[Fs::kPathBufferSize];
    fs.ResolvePath(path, flags, resolved, sizeof(resolved));
    return IdentityOf(resolved);
}

// The canonical form of a resolved path; empty when it does not exist.
std::string Canonical(Fs& fs, const char* path, int flags)
{
    char resolved[Fs::kPathBufferSize];
    fs.ResolvePath(path, flags, resolved, sizeof(resolved));
    std::string canonical;
    if (!resolved[0] || !posix::GetCanonicalPath(resolved, canonical)) {
        return std::string();
    }
    return canonical;
}

// Compares whole segments: "/data/x" lies within "/data", but "/data2" does not. Equal paths count
// as within, and the root needs its own case because no slash follows it in `inner`.
bool IsWithin(const std::string& inner, const std::string& outer)
{
    if (inner.empty() || outer.empty()) {
        return false;
    }
    if (outer == "/") {
        return true;
    }
    return inner.compare(0, outer.size(), outer) == 0 && (inner.size() == outer.size() || inner[outer.size()] == '/');
}

// Depth first from the current entry of `it`. Linux has no share modes: a
// destination that is the source itself would be emptied by the copy's open,
// so such copies are skipped, and the copy's own tree (when it lies inside
// the data tree) is never walked into.
void CopyTree(Fs& fs, DirIterator& it, const Identity& copyRoot)
{
    // The iterator must already stand on an entry, so call this only after a successful open. In
    // this loop `continue` still runs it.Next(), so skipped entries advance too.
    do {
        const std::string path = Fs::AppendPath(it.GetDirectory().c_str(), it.GetName());
        if (it.IsDirectory()) {
            if (IdentityOf(it.GetPath()) == copyRoot) {
                continue;
            }
            // Made before descending, so that the files copied by the recursive call find their
            // directory.
            fs.CreateDirectory(path.c_str(), FsLocation::DataCopy);
            Console::Print("dir: %s\n", path.c_str());
            DirIterator sub;
            if (sub.OpenSub(it, it.GetName(), it.GetResolvedFlags())) {
                CopyTree(fs, sub, copyRoot);
            }
            continue;
        }
        Console::Print("copy %s from data to home\n", path.c_str());
        if (IdentityOf(it.GetPath()) == IdentityOf(fs, path.c_str(), FsLocation::DataCopy)) {
            continue;
        }
        fs.CopyFile(path.c_str(), FsLocation::Data, path.c_str(), FsLocation::DataCopy);
    } while (it.Next());
}

}  // namespace

bool Fs::CopyDataToHome()
{
    // With an empty root ResolvePath returns relative paths unchanged, so the destination would be
    // the same relative path in the working directory.
    if (GetDir(FsLocation::DataCopy)[0] == '\0') {
        Console::PrintLn("CopyDataToHome: DataCopy has no directory; nothing copied");
        return false;
    }
    // The directory has to exist before its identity can be read. CopyTree relies on that identity
    // to recognise the copy inside the data tree.
    CreateDirectory("", FsLocation::DataCopy);
    const Identity copyRoot = IdentityOf(*this, "", FsLocation::DataCopy);
    if (!copyRoot.valid || copyRoot == IdentityOf(*this, ".", FsLocation::Data)) {
        Console::PrintLn("CopyDataToHome: DataCopy is missing or is the data directory");
        return false;
    }
    DirIterator it;
    if (it.Open(".", DirIterator::kIncludeDirectories | DirIterator::kIncludeFiles | FsLocation::Data)) {
        CopyTree(*this, it, copyRoot);
    }
    // Only a failed search at the top level counts as failure; the outcome of single file copies
    // is not part of the result.
    return it.GetError() != DirIterator::kErrorSearchFailed;
}

bool Fs::RemoveDataCopy()
{
    if (GetDir(FsLocation::DataCopy)[0] == '\0') {
        Console::PrintLn("RemoveDataCopy: DataCopy has no directory; nothing removed");
        return false;
    }
    const std::string copy = Canonical(*this, "", FsLocation::DataCopy);
    if (!copy.empty()) {
        const std::string data = Canonical(*this, ".", FsLocation::Data);
        std::string working;
        posix::GetCanonicalPath(".", working);
        // Refuses when the removal would take the data or working directory along: a copy at
        // "/srv/app" is kept if the data is in "/srv/app/data". The reverse, a copy inside the
        // data directory, may be removed. Canonical forms are compared so that links and ".."
        // cannot hide the relation.
        if (IsWithin(data, copy) || IsWithin(working, copy)) {
            Console::PrintLn("RemoveDataCopy: %s holds the data or working directory", copy.c_str());
            return false;
        }
    }
    return RemoveDirectory("", FsLocation::DataCopy);
}

}  // namespace zkf
