#pragma once

namespace zkf {

// The directory operations of the file system, replaceable per platform. The
// base class answers false and does nothing.
class FsPlatform {
public:
    virtual ~FsPlatform();

    virtual void Init();
    // Creates one directory; intermediate directories are not created.
    virtual bool CreateDirectory(const char* nativePath);
    virtual bool RemoveDirectory(const char* nativePath, int flags);
    virtual bool DeleteDirectoryContents(const char* nativePath, int flags);
    virtual bool Exists(const char* nativePath);
    // Writes the current directory into `buffer`; returns its length, 0 on failure.
    virtual int GetCurrentDirectory(int bufferLength, char* buffer);
    // Non-zero on success.
    virtual int SetCurrentDirectory(const char* path);
    // Copies through two framework file streams, 1024 bytes at a time.
    virtual bool CopyFile(const char* source, int sourceFlags, const char* destination, int destinationFlags);

    // Deletes one file, the path used exactly as given.
    bool DeleteFile(const char* path);
};

}  // namespace zkf
