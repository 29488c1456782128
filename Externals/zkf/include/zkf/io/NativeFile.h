#pragma once

#include <cstdint>

namespace zkf {

// The operating system's file under a FileStreamImpl. The base answers false
// or 0 and does nothing.
class NativeFile {
public:
    virtual ~NativeFile();

    // Only the open-mode bits of `flags` matter here.
    virtual bool Open(const char* nativePath, int flags);
    virtual void Close();
    virtual bool Seek(int32_t offset, int origin);
    virtual uint32_t Tell();
    // Transfers stop at the owner's size; -1 when the call failed.
    virtual int32_t Read(void* buffer, uint32_t count);
    virtual int32_t ReadAt(void* buffer, uint32_t count, uint32_t offset);
    virtual int32_t Write(const void* buffer, uint32_t count);
};

}  // namespace zkf
