#pragma once

#include <memory>
#include <string>

#include "tessel/io/IReadFile.h"

namespace zkf {
class FileStream;
}

namespace tessel::io {

// A read file over a framework file stream opened for reading. Asynchronous
// reads are served by the framework's file-reading thread, which also runs
// their callbacks. A file whose stream did not open reads nothing, refuses
// seeks and reports size and position 0; the creators hand out null instead.
class CStreamReadFile : public IReadFile {
public:
    // Opens `path` (and logs when that fails).
    explicit CStreamReadFile(const char* path);
    // Waits for the stream's asynchronous reads, then closes it.
    ~CStreamReadFile() override;

    CStreamReadFile(const CStreamReadFile&) = delete;
    CStreamReadFile& operator=(const CStreamReadFile&) = delete;

    bool isOpen() const { return m_stream != nullptr; }

    s32 read(void* buffer, u32 sizeToRead) override;
    // The callback gets (bytes read or -1, failed, this file, user value);
    // a read that delivers fewer bytes than asked for is a failure.
    bool readAsync(void* buffer, u32 sizeToRead, s32 offset, ReadAsyncCallback callback, void* userData) override;
    bool readAsync(void* buffer, u32 sizeToRead, ReadAsyncCallback callback, void* userData) override;
    bool seek(s32 finalPos, bool relativeMovement = false) override;
    // A new stream file on the path this one was opened with; null when it
    // does not open.
    boost::intrusive_ptr<IReadFile> clone(bool keepPosition) override;
    s32 getSize() const override;
    s32 getPos() const override;
    const char* getFileName() const override { return m_name.c_str(); }
    void setFileName(const char* name) override;
    // The path the stream resolved to.
    const char* getFullPath() const override;
    const void* getData(s32* position = nullptr) const override;
    bool isMemoryFile() const override { return false; }

private:
    std::unique_ptr<zkf::FileStream> m_stream;
    std::string m_path;
    std::string m_name;
};

// A stream file on `path`, or null when the stream could not be opened.
boost::intrusive_ptr<IReadFile> createReadFile(const char* path);

}  // namespace tessel::io
