#pragma once

#include <cstdint>

namespace zkf {
class FileStream;
}

namespace zkwebtools {

// A file for downloads and the purchase client, over a framework stream of
// its own. Without that stream (its allocation failed) every operation
// answers as for a closed file. Used by one thread at a time.
class FileAdapter {
public:
    // Open flags.
    static constexpr uint32_t kRead = 0x1;
    static constexpr uint32_t kWrite = 0x2;           // created, truncated
    static constexpr uint32_t kDataLocation = 0x100;  // wins over kHome
    static constexpr uint32_t kHome = 0x200;
    // Seek origins, as the adapter's users count them.
    static constexpr int32_t kSeekCurrent = 0;
    static constexpr int32_t kSeekEnd = 1;
    static constexpr int32_t kSeekBegin = 2;

    FileAdapter();
    // Takes `adopted` as its stream; none behaves as a failed allocation.
    explicit FileAdapter(zkf::FileStream* adopted);
    virtual ~FileAdapter();

    FileAdapter(const FileAdapter&) = delete;
    FileAdapter& operator=(const FileAdapter&) = delete;

    // False for no path or no stream; else the framework stream's answer.
    virtual bool Open(const char* path, uint32_t flags);
    // True when an open stream was closed.
    virtual bool Close();
    virtual bool IsOpen();
    // Bytes transferred; 0 when not open.
    virtual int32_t Read(void* buffer, uint32_t count);
    virtual int32_t Write(const void* buffer, uint32_t count);
    // 0 when the stream moved; -1 otherwise and for an unknown origin.
    virtual int32_t Seek(int32_t offset, int32_t origin);
    // -1 when not open.
    virtual int32_t Tell();
    // 0 when not open.
    virtual uint32_t GetSize();
    virtual bool IsAvailable() { return true; }

    // The framework's open mode and location of the adapter's flags.
    static int32_t FrameworkMode(uint32_t flags);
    // The framework's seek origin of the adapter's one; -1 when unknown.
    static int32_t FrameworkOrigin(int32_t origin);

private:
    zkf::FileStream* mStream;
};

}  // namespace zkwebtools
