#pragma once

#include <string>

#include "tessel/io/IReadFile.h"

namespace tessel::io {

class CMemoryReadFile;

// A window of `size` bytes onto another read file, starting where that file
// stood when the window was made. Reads go straight through to the
// underlying file, which no one else uses meanwhile (a private clone, or a
// handle lent to this window alone), so its position only moves under us.
class CLimitReadFile : public IReadFile {
public:
    // Without `fullPath` the full path is the underlying file's full path,
    // "/" and `name`. With `cloneFile` the window reads through a clone of
    // `file` at its position, else through `file` itself. A null file gives
    // an empty window.
    CLimitReadFile(boost::intrusive_ptr<IReadFile> file, s32 size, const char* name, const char* fullPath,
                   bool cloneFile);
    ~CLimitReadFile() override;

    CLimitReadFile(const CLimitReadFile&) = delete;
    CLimitReadFile& operator=(const CLimitReadFile&) = delete;

    s32 read(void* buffer, u32 sizeToRead) override;
    // The completion reports the underlying file, which serves the read.
    bool readAsync(void* buffer, u32 sizeToRead, s32 offset, ReadAsyncCallback callback, void* userData) override;
    bool readAsync(void* buffer, u32 sizeToRead, ReadAsyncCallback callback, void* userData) override;
    // A relative move past the end stops at the end; an absolute one past the
    // end, and any move before the start, is refused.
    bool seek(s32 finalPos, bool relativeMovement = false) override;
    // The clone reads through its own clone of the underlying file and starts
    // at this window's position whatever `keepPosition` says.
    boost::intrusive_ptr<IReadFile> clone(bool keepPosition) override;
    s32 getSize() const override { return m_end - m_start; }
    s32 getPos() const override { return m_pos - m_start; }
    const char* getFileName() const override { return m_name.c_str(); }
    void setFileName(const char* name) override;
    const char* getFullPath() const override { return m_fullPath.c_str(); }
    const void* getData(s32* position = nullptr) const override;
    bool isMemoryFile() const override { return false; }

    IReadFile* getUnderlyingFile() const { return m_file.get(); }

protected:
    // A window over [start, end) of `file`, used as it is, at absolute `position`.
    CLimitReadFile(boost::intrusive_ptr<IReadFile> file, s32 start, s32 end, s32 position, const std::string& name,
                   const std::string& fullPath);

private:
    std::string m_name;
    std::string m_fullPath;
    s32 m_start = 0;
    s32 m_end = 0;
    boost::intrusive_ptr<IReadFile> m_file;
    // m_file when it is a memory file (archive entries held in memory, data
    // read whole): reads then call it directly instead of through the
    // interface, which is most of the cost of a small read.
    CMemoryReadFile* m_memoryFile = nullptr;
    s32 m_pos = 0;
};

// A window of `size` bytes of a clone of `file`, from its current position.
boost::intrusive_ptr<IReadFile> createLimitReadFile(const char* name, const boost::intrusive_ptr<IReadFile>& file,
                                                    s32 size);

}  // namespace tessel::io
