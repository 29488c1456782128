#pragma once

#include <functional>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "tessel/io/IWriteFile.h"
#include "zkf/io/FileStream.h"

namespace tessel::io {

// A write file over a framework file stream, opened with checksum
// verification in the data location.
class CWriteFile : public IWriteFile {
public:
    // Appends to `name`, or empties or creates it. An empty name opens nothing.
    CWriteFile(const char* name, bool append);
    ~CWriteFile() override;

    CWriteFile(const CWriteFile&) = delete;
    CWriteFile& operator=(const CWriteFile&) = delete;

    bool isOpen() const { return m_open; }

    s32 write(const void* buffer, u32 sizeToWrite) override;
    bool seek(s32 finalPos, bool relativeMovement = false) override;
    s32 getPos() const override;
    const char* getFileName() const override { return m_name.c_str(); }
    const char* getFullPath() const override;

private:
    std::string m_name;
    mutable zkf::FileStream m_stream;
    bool m_open = false;
};

// A CTrackedWriteFile when `tracked`, else a CWriteFile; null when its stream
// does not open.
boost::intrusive_ptr<IWriteFile> createWriteFile(const char* name, bool append, bool tracked);

// A path in $TMPDIR (or /tmp): the folder, "tmp" and 14 letters and digits,
// drawn again while a file of that name exists. Nothing is created, so the
// name may be taken before the caller uses it.
std::string makeTemporaryFileName();

// The draws behind makeTemporaryFileName: the system's entropy source unless a
// test sets another; an empty source restores it.
using TemporaryNameRandomSource = std::function<int()>;
void setTemporaryNameRandomSource(TemporaryNameRandomSource source);

// A new, empty file under a name of makeTemporaryFileName, created
// exclusively so that no file or link that took the name meanwhile is
// opened; null when none can be made.
boost::intrusive_ptr<IWriteFile> createTemporaryWriteFile();

}  // namespace tessel::io
