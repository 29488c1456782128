#pragma once

#include <cstddef>
#include <cstdint>

namespace aulo {

class FileInterface;

// Reads the optional index an archive file carries in front of its last 8
// bytes: the tag "ZET_" and the little-endian total length T (payload + 8).
class ArchiveIndexTrailer {
public:
    static constexpr uint32_t kTrailerSize = 8;
    static constexpr char kTag[4] = {'Z', 'E', 'T', '_'};

    enum State : int32_t { kNotOpen = -1, kFound = 0, kNoTrailer = 1 };

    ArchiveIndexTrailer() = default;
    ~ArchiveIndexTrailer() { Close(); }
    ArchiveIndexTrailer(const ArchiveIndexTrailer&) = delete;
    ArchiveIndexTrailer& operator=(const ArchiveIndexTrailer&) = delete;

    // Opens `name` (mode 0 reads) through the engine's file system and checks
    // its tail; in state kFound the file stands at the first payload byte.
    void Open(const char* name, int mode);
    int32_t GetState() const { return mState; }
    const char* GetFileName() const;
    uint32_t GetPayloadLength() const { return mPayloadLength; }
    uint32_t GetConsumed() const { return mConsumed; }
    // The archive file's size, known once open; -1 otherwise.
    int64_t GetFileSize() const { return mFileSize; }

    // Only in state kFound: n, 1 and 1 on success, 0 on a short read or a
    // read past the payload.
    size_t ReadBytes(void* buffer, size_t count);
    int ReadU32(uint32_t* out);
    int ReadU16(uint16_t* out);

    // Closes the file; state kNotOpen.
    void Abandon();
    void Close();

private:
    void ReadTrailer();

    FileInterface* mFile = nullptr;
    int32_t mMode = 0;
    uint32_t mPayloadLength = 0;
    uint32_t mConsumed = 0;
    int32_t mState = kNotOpen;
    int64_t mFileSize = -1;
};

}  // namespace aulo
