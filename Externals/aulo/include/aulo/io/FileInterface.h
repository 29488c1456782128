#pragma once

#include <cstddef>
#include <cstdint>

namespace aulo {

// A file the engine's file system opened: its name and native handle, read
// and written through the installed file callbacks. Made by the file system;
// closed and destroyed by FileSystemInterface::CloseFile.
class FileInterface {
public:
    // `name` is copied; null when memory is out (the caller closes `handle`).
    static FileInterface* Create(const char* name, void* handle);

    virtual ~FileInterface();
    FileInterface(const FileInterface&) = delete;
    FileInterface& operator=(const FileInterface&) = delete;

    // Whole elements read; 0 without buffer, handle or callback.
    virtual int64_t Read(void* buffer, size_t elementSize, size_t count);
    // 0 on success, -1 without handle or callback.
    virtual int Seek(int64_t offset, int origin);
    virtual int64_t Tell();
    virtual int64_t Write(const void* buffer, size_t elementSize, size_t count);
    const char* GetName() const { return mName; }
    void* GetHandle() const { return mHandle; }
    bool IsArchiveMember() const { return mArchiveMember; }

    // Reads exactly `size` bytes; false on a short read.
    bool ReadExactly(void* buffer, size_t size) { return size == 0 || Read(buffer, 1, size) == int64_t(size); }
    // The file's size from its end, the position restored; -1 when unknown.
    int64_t QuerySize();

protected:
    FileInterface(char* name, void* handle, bool archiveMember);

private:
    char* mName;
    void* mHandle;
    bool mArchiveMember;
};

}  // namespace aulo
