#pragma once

#include <cstring>
#include <string>

#include <boost/shared_array.hpp>

#include "tessel/io/IReadFile.h"

namespace tessel::io {

// A read file over a block of memory. Clones share the block without
// copying; when the file owns the block, the last sharer frees it. The class
// is final and its read inline, so that a window that knows it reads from a
// memory file (see CLimitReadFile) reads without a call.
class CMemoryReadFile final : public IReadFile {
public:
    // With `deleteWhenDropped` the file takes the block, which must come from
    // new u8[], and frees it as an array. A negative size counts as 0.
    CMemoryReadFile(const void* memory, s32 size, const char* name, bool deleteWhenDropped);
    // A file on a block that `holder` (possibly empty) keeps alive.
    CMemoryReadFile(const void* memory, boost::shared_array<u8> holder, s32 size, const char* name);
    ~CMemoryReadFile() override;

    CMemoryReadFile(const CMemoryReadFile&) = delete;
    CMemoryReadFile& operator=(const CMemoryReadFile&) = delete;

    s32 read(void* buffer, u32 sizeToRead) override
    {
        // The position never passes the size: seek refuses to go there.
        const u32 left = static_cast<u32>(m_size - m_pos);
        const u32 count = sizeToRead < left ? sizeToRead : left;
        if (count == 0 || !buffer) {
            return 0;
        }
        copyBytes(static_cast<u8*>(buffer), m_memory + static_cast<u32>(m_pos), count);
        m_pos += static_cast<s32>(count);
        return static_cast<s32>(count);
    }
    bool readAsync(void* buffer, u32 sizeToRead, s32 offset, ReadAsyncCallback callback, void* userData) override;
    bool readAsync(void* buffer, u32 sizeToRead, ReadAsyncCallback callback, void* userData) override;
    bool seek(s32 finalPos, bool relativeMovement = false) override;
    boost::intrusive_ptr<IReadFile> clone(bool keepPosition) override;
    s32 getSize() const override { return m_size; }
    s32 getPos() const override { return m_pos; }
    const char* getFileName() const override { return m_name.c_str(); }
    void setFileName(const char* name) override;
    const char* getFullPath() const override { return m_name.c_str(); }
    const void* getData(s32* position = nullptr) const override;
    bool isMemoryFile() const override { return true; }

private:
    // memcpy, with pieces up to 64 bytes (the common reads of headers and
    // records) copied inline in a few 16-byte moves from both ends: the
    // compiler would otherwise copy a piece whose size it half knows eight
    // bytes at a time, or pay a library call for a few bytes.
    static void copyBytes(u8* to, const u8* from, u32 count)
    {
        if (count > 64 || count < 16) {
            std::memcpy(to, from, count);
            return;
        }
        const u32 tail = count - 16;
        std::memcpy(to, from, 16);
        std::memcpy(to + tail, from + tail, 16);
        if (count > 32) {
            std::memcpy(to + 16, from + 16, 16);
            std::memcpy(to + tail - 16, from + tail - 16, 16);
        }
    }

    const u8* m_memory;
    boost::shared_array<u8> m_holder;
    s32 m_size;
    s32 m_pos = 0;
    std::string m_name;
};

// A memory file holding one reference. See the constructor for ownership.
boost::intrusive_ptr<IReadFile> createMemoryReadFile(const void* memory, s32 size, const char* name,
                                                     bool deleteWhenDropped);

}  // namespace tessel::io
