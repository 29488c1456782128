/*
 * Writes a file through a stream that is opened once, in the constructor. m_open records whether
 * that worked; without it writes and positions give 0 and seeks give false. createWriteFile hands
 * out only open files and picks the checksum-keeping class when asked.
 */
#include "tessel/io/CWriteFile.h"

#include "tessel/io/CTrackedWriteFile.h"
#include "tessel/io/openFileStream.h"
#include "zkf/io/FsFlags.h"

namespace tessel::io {

CWriteFile::CWriteFile(const char* name, bool append) : m_name(name ? name : "")
{
    if (m_name.empty()) {
        return;
    }
    using zkf::FsFlag;
    // Appending asks for neither truncation nor creation; the other mode asks for both.
    const int mode = append ? FsFlag::Write | FsFlag::Append : FsFlag::Write | FsFlag::Truncate | FsFlag::Create;
    m_open = openFileStream(m_stream, m_name.c_str(), mode, true);
}

CWriteFile::~CWriteFile() = default;

s32 CWriteFile::write(const void* buffer, u32 sizeToWrite)
{
    if (!m_open) {
        return 0;
    }
    const s32 written = m_stream.Write(buffer, sizeToWrite);
    // Errors become 0, so CTrackedWriteFile can add exactly this many bytes to its checksum.
    return written > 0 ? written : 0;
}

bool CWriteFile::seek(s32 finalPos, bool relativeMovement)
{
    if (!m_open) {
        return false;
    }
    m_stream.Seek(finalPos, relativeMovement ? zkf::Stream::SeekCurrent : zkf::Stream::SeekBegin);
    return true;
}

s32 CWriteFile::getPos() const
{
    return m_open ? static_cast<s32>(m_stream.Tell()) : 0;
}

const char* CWriteFile::getFullPath() const
{
    return m_stream.GetPath();
}

boost::intrusive_ptr<IWriteFile> createWriteFile(const char* name, bool append, bool tracked)
{
    if (tracked) {
        boost::intrusive_ptr<CTrackedWriteFile> file(new CTrackedWriteFile(name, append));
        // On failure the local pointer drops the only reference, which destroys the file object.
        return file->isOpen() ? file : nullptr;
    }
    boost::intrusive_ptr<CWriteFile> file(new CWriteFile(name, append));
    return file->isOpen() ? file : nullptr;
}

}  // namespace tessel::io
