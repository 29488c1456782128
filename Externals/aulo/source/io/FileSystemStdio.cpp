/*
 * Backs the file system with C stdio and keeps the one shared instance. Constructing
 * FileSystemStdio fills the callback table that file objects work through, so it has to happen
 * before files are opened. GetFileSystem creates the instance on first use, and after
 * DestroyFileSystem it creates a new one.
 */
#include <cstdio>

#include "aulo/core/Memory.h"
#include "aulo/core/ScopedLock.h"
#include "aulo/io/FileCallbacks.h"
#include "aulo/io/FileSystemInterface.h"

namespace aulo {

namespace {

// The mode is the index, so the order must follow the mode constants. Each binary mode sits six
// places after its text twin: 1 is "w" and 7 is "wb".
constexpr const char* kOpenModes[FileSystemInterface::kModeCount] = {"r",  "w",  "a",  "r+",  "w+",  "a+",
                                                                     "rb", "wb", "ab", "r+b", "w+b", "a+b"};

void* StdioOpen(const char* name, int mode)
{
    if (!name || mode < 0 || mode >= FileSystemInterface::kModeCount) {
        return nullptr;
    }
    return std::fopen(name, kOpenModes[mode]);
}

size_t StdioRead(void* buffer, size_t elementSize, size_t count, void* handle)
{
    return std::fread(buffer, elementSize, count, static_cast<FILE*>(handle));
}

size_t StdioWrite(const void* buffer, size_t elementSize, size_t count, void* handle)
{
    return std::fwrite(buffer, elementSize, count, static_cast<FILE*>(handle));
}

int StdioSeek(void* handle, int64_t offset, int origin)
{
    // Origins are 0 for start, 1 for current and 2 for end; other values count as start.
    const int whence = origin == 2 ? SEEK_END : origin == 1 ? SEEK_CUR : SEEK_SET;
    return fseeko(static_cast<FILE*>(handle), static_cast<off_t>(offset), whence);
}

int64_t StdioTell(void* handle)
{
    return static_cast<int64_t>(ftello(static_cast<FILE*>(handle)));
}

void StdioClose(void* handle)
{
    std::fclose(static_cast<FILE*>(handle));
}

// The file system over C stdio: its construction installs the callbacks.
class FileSystemStdio : public FileSystemInterface {
public:
    FileSystemStdio()
    {
        FileCallbacks& calls = GetFileCallbacks();
        calls.open = StdioOpen;
        calls.read = StdioRead;
        calls.write = StdioWrite;
        calls.seek = StdioSeek;
        calls.tell = StdioTell;
        calls.close = StdioClose;
    }
};

Mutex sFileSystemMutex;
FileSystemInterface* sFileSystem = nullptr;

}  // namespace

// Makes a separate instance on each call, owned by the caller; GetFileSystem is the one that
// shares.
FileSystemInterface* AuloNewFileSystem()
{
    return AULO_NEW(FileSystemStdio);
}

FileSystemInterface* GetFileSystem()
{
    // Held across the creation, so two threads making the first call get the same instance.
    ScopedLock lock(sFileSystemMutex);
    if (!sFileSystem) {
        sFileSystem = AuloNewFileSystem();
    }
    return sFileSystem;
}

void DestroyFileSystem()
{
    ScopedLock lock(sFileSystemMutex);
    Delete(sFileSystem);
    sFileSystem = nullptr;
}

}  // namespace aulo
