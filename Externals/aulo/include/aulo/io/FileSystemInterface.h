#pragma once

#include "aulo/core/Mutex.h"

namespace aulo {

class FileArchive;
class FileInterface;

// The engine's file system: plain files through the installed file
// callbacks and members of mounted archives, each name taken below the last
// base path pushed. The public operations are serialised by its mutex; the
// archive readers, which run inside them, use the unlocked _OpenFile.
class FileSystemInterface {
public:
    // Open modes: 0 "r", 1 "w", 2 "a", 3 "r+", 4 "w+", 5 "a+", then the same
    // six with "b" (no effect here). The engine reads with kModeReadBinary.
    static constexpr int kModeReadBinary = 6;
    static constexpr int kModeCount = 12;

    virtual ~FileSystemInterface();
    FileSystemInterface(const FileSystemInterface&) = delete;
    FileSystemInterface& operator=(const FileSystemInterface&) = delete;

    virtual FileInterface* OpenFile(const char* name, int mode);
    virtual int CloseFile(FileInterface* file);
    // Unmounts every archive, then mounts `path`; 0, or -1 when it is no
    // valid archive.
    virtual int SetArchive(const char* path, bool ignoreCase, bool ignorePaths, bool archivesFirst);
    virtual int AddArchive(const char* path, bool ignoreCase, bool ignorePaths, bool archivesFirst);
    // 0, or -1 for a null text.
    virtual int PushBasePath(const char* path);
    // The base paths left, or -1 when there was none.
    virtual int PopBasePath();
    virtual FileInterface* _OpenFile(const char* name, int mode);
    virtual int _CloseFile(FileInterface* file);

    int GetArchiveCount() const;

    // Closes a file object's handle and destroys it, whichever file system
    // made it (what _CloseFile does); -1 for null.
    static int ReleaseFile(FileInterface* file);

protected:
    FileSystemInterface() = default;

private:
    struct PathNode {
        char* path;
        PathNode* previous;
    };
    struct ArchiveNode {
        FileArchive* archive;
        ArchiveNode* next;
    };

    int _AddArchive(const char* path, bool ignoreCase, bool ignorePaths, bool archivesFirst);
    FileInterface* OpenInArchives(const char* path, int mode);
    void RemoveArchives();

    bool mArchivesFirst = false;
    PathNode* mBasePaths = nullptr;    // the last pushed first
    ArchiveNode* mArchives = nullptr;  // in mounting order
    Mutex mMutex;
};

// The C stdio file system (installs the stdio file callbacks); null when
// memory is out.
FileSystemInterface* AuloNewFileSystem();
// The engine's file system, made on first use; null when memory is out.
FileSystemInterface* GetFileSystem();
// Deletes it (and its archives); the next GetFileSystem makes a new one.
void DestroyFileSystem();

}  // namespace aulo
