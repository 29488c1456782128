#pragma once

#include <cstdint>

namespace aulo {

// An archive mounted in the engine's file system. It only locates members:
// the file system opens the archive file again by GetName and reads the
// window FindEntry gives.
class FileArchive {
public:
    virtual ~FileArchive() = default;
    virtual bool FindEntry(const char* name, uint32_t* offset, uint32_t* size) const = 0;
    virtual const char* GetName() const = 0;
    virtual bool IsValid() const = 0;
    virtual uint32_t GetEntryCount() const = 0;
    virtual bool IsPacked() const = 0;
};

}  // namespace aulo
