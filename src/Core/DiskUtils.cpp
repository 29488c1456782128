/*
 * Turns save and game file names into paths and moves whole files between memory and disk.
 * ReadFile and WriteFile both go through CFile, which resolves names with ResolvePath. WriteFile
 * also resolves the final and temporary paths itself, because the rename needs them. The only
 * state is the read observer and its user pointer, which are set together.
 */
#include "Core/DiskUtils.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "Core/CFile.h"
#include "MemoryManager/MemoryImpl.h"
#include "zkf/io/Fs.h"
#include "zkf/io/FsFlags.h"

namespace DiskUtils {

namespace {

ReadObserver sReadObserver = nullptr;
void* sReadObserverUser = nullptr;

}  // namespace

bool ResolvePath(const char* name, char* out, int location, int /*flag*/)
{
    out[0] = '\0';
    if (name == nullptr) {
        return false;
    }
    // "/save.dat" becomes "save.dat", while "/a/b.dat" still holds a slash after trimming and so
    // stays whole.
    const char* trimmed = name[0] == '/' ? name + 1 : name;
    // A path with directories keeps its leading slash.
    const char* path = trimmed[0] != '\0' && std::strchr(trimmed, '/') != nullptr ? name : trimmed;

    const char* directory = "";
    if (zkf::Fs* fs = zkf::Fs::GetInstance()) {
        directory = fs->GetDir(location == kLocationSaves ? zkf::FsLocation::Home : zkf::FsLocation::Data);
    }
    std::string result;
    if (directory != nullptr && directory[0] != '\0') {
        result = directory;
        if (result.back() != '/' && path[0] != '/') {
            result += '/';
        }
    }
    result += path;
    // A length equal to kMaxPath is refused too, as the terminator needs one byte more.
    if (result.size() >= kMaxPath) {
        return false;
    }
    std::memcpy(out, result.c_str(), result.size() + 1);
    return true;
}

bool WriteFile(const char* name, const void* data, size_t size, int location, int flag)
{
    char path[kMaxPath];
    // CFile::Write takes its count as an int, so larger sizes are refused before any file is
    // touched.
    if (name == nullptr || size > static_cast<size_t>(std::numeric_limits<int>::max()) ||
        !ResolvePath(name, path, location, flag)) {
        return false;
    }
    // The suffix leaves the directory part unchanged, so both paths share a directory and the
    // rename need not cross file systems.
    const std::string temporaryName = std::string(name) + ".tmp";
    char temporaryPath[kMaxPath];
    if (!ResolvePath(temporaryName.c_str(), temporaryPath, location, flag)) {
        return false;
    }
    std::unique_ptr<CFile> file(CFile::OpenForWrite(temporaryName.c_str(), location, flag));
    if (!file) {
        return false;
    }
    // A save cut short would be taken for no save, and a new profile would
    // replace the player's: the old file stays until the new one is whole.
    bool written = size == 0 || file->Write(data, static_cast<int>(size)) == static_cast<int>(size);
    // Sync and Close stand left of the && so that they run even after a failed write; the file
    // must be closed before it is renamed or removed.
    written = file->Sync() && written;
    written = file->Close() && written;
    if (!written || std::rename(temporaryPath, path) != 0) {
        std::remove(temporaryPath);
        return false;
    }
    return true;
}

bool ClearFile(const char* name, int location, int flag)
{
    return WriteFile(name, nullptr, 0, location, flag);
}

char* ReadFile(const char* name, size_t* size, int location, int flag)
{
    *size = 0;
    if (sReadObserver != nullptr) {
        // Runs before the open, so names of missing files are reported as well.
        sReadObserver(name, location, sReadObserverUser);
    }
    std::unique_ptr<CFile> file(CFile::OpenForRead(name, location, flag));
    if (!file) {
        return nullptr;
    }
    const long length = file->GetSize();
    if (length < 0 || length > std::numeric_limits<int>::max()) {
        return nullptr;
    }
    auto* buffer = static_cast<char*>(TrackedAlloc(static_cast<size_t>(length), __FILE__, __LINE__));
    if (buffer == nullptr) {
        return nullptr;
    }
    // ReadAll measures the file again; any count other than the first length discards the block.
    if (file->ReadAll(buffer) != static_cast<int>(length)) {
        TrackedFree(buffer);
        return nullptr;
    }
    *size = static_cast<size_t>(length);
    return buffer;
}

void SetReadObserver(ReadObserver observer, void* user)
{
    sReadObserver = observer;
    sReadObserverUser = user;
}

}  // namespace DiskUtils
