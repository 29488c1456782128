/*
 * Presents a byte range of another file as a file of its own. The bounds and the current position
 * are kept as absolute offsets in the underlying file, and reads are cut off at the end of the
 * range. Before a read the underlying file is moved to the window's position if it is elsewhere,
 * so the window does not depend on where that file was left.
 */
#include "tessel/io/CLimitReadFile.h"

#include <cstdint>
#include <utility>

#include "tessel/io/CMemoryReadFile.h"

namespace tessel::io {

CLimitReadFile::CLimitReadFile(boost::intrusive_ptr<IReadFile> file, s32 size, const char* name, const char* fullPath,
                               bool cloneFile)
    : m_name(name ? name : "")
{
    // The clone must keep its position, because the window starts wherever the file stands.
    // Without cloning, the window and the caller move the same file.
    if (file && cloneFile) {
        file = file->clone(true);
    }
    m_file = std::move(file);
    m_memoryFile = dynamic_cast<CMemoryReadFile*>(m_file.get());
    if (m_file) {
        // The caller seeks to the first byte beforehand: a file at 100 with size 50 gives the
        // range from 100 up to but not including 150.
        m_start = m_file->getPos();
        // The end stays representable whatever size the caller read from a file.
        const s64 end = static_cast<s64>(m_start) + (size > 0 ? size : 0);
        m_end = end > INT32_MAX ? INT32_MAX : static_cast<s32>(end);
    }
    m_pos = m_start;
    if (fullPath) {
        m_fullPath = fullPath;
    } else {
        m_fullPath = m_file ? m_file->getFullPath() : "";
        m_fullPath += '/';
        m_fullPath += m_name;
    }
}

// Used by clone: the bounds are already absolute and are taken as they are, without asking the
// file for its position.
CLimitReadFile::CLimitReadFile(boost::intrusive_ptr<IReadFile> file, s32 start, s32 end, s32 position,
                               const std::string& name, const std::string& fullPath)
    : m_name(name),
      m_fullPath(fullPath),
      m_start(start),
      m_end(end),
      m_file(std::move(file)),
      m_memoryFile(dynamic_cast<CMemoryReadFile*>(m_file.get())),
      m_pos(position)
{
}

CLimitReadFile::~CLimitReadFile() = default;

namespace {

// The window's read over its underlying file, the same steps for any file;
// instantiated for a memory file, whose calls the compiler makes direct.
template <class File>
s32 readThrough(File& file, void* buffer, u32 size, s32& position)
{
    // The seek is skipped for consecutive reads. The window's position moves only by what was
    // really read, so a failed read can be repeated from the same place.
    if (file.getPos() != position && !file.seek(position, false)) {
        return 0;
    }
    const s32 read = file.read(buffer, size);
    if (read > 0) {
        position += read;
    }
    return read;
}

}  // namespace

s32 CLimitReadFile::read(void* buffer, u32 sizeToRead)
{
    if (!m_file || m_pos >= m_end) {
        return 0;
    }
    const u32 left = static_cast<u32>(m_end - m_pos);
    const u32 size = sizeToRead < left ? sizeToRead : left;
    if (m_memoryFile) {
        return readThrough(*m_memoryFile, buffer, size, m_pos);
    }
    return readThrough(*m_file, buffer, size, m_pos);
}

bool CLimitReadFile::readAsync(void* buffer, u32 sizeToRead, s32 offset, ReadAsyncCallback callback, void* userData)
{
    // The offset counts from the start of the window, and the 64-bit sum cannot overflow.
    const s64 position = static_cast<s64>(m_start) + offset;
    if (!m_file || offset < 0 || position >= m_end) {
        return false;
    }
    m_pos = static_cast<s32>(position);
    const u32 left = static_cast<u32>(m_end - m_pos);
    const u32 size = sizeToRead < left ? sizeToRead : left;
    const bool started = m_file->readAsync(buffer, size, m_pos, callback, userData);
    // The position advances at once by the trimmed size, without waiting for the count passed to
    // the callback.
    m_pos += static_cast<s32>(size);
    return started;
}

bool CLimitReadFile::readAsync(void* buffer, u32 sizeToRead, ReadAsyncCallback callback, void* userData)
{
    return readAsync(buffer, sizeToRead, getPos(), callback, userData);
}

bool CLimitReadFile::seek(s32 finalPos, bool relativeMovement)
{
    s64 target = (relativeMovement ? static_cast<s64>(m_pos) : static_cast<s64>(m_start)) + finalPos;
    // Relative moves past the end stop there, while absolute ones are refused. In a window from
    // 100 to 150 at 140, moving by 20 lands on 150, but seeking to 60 fails.
    if (relativeMovement && target > m_end) {
        target = m_end;
    }
    if (!m_file || target < m_start || target > m_end) {
        return false;
    }
    // The underlying seek comes first so that a failure leaves m_pos unchanged.
    if (!m_file->seek(static_cast<s32>(target), false)) {
        return false;
    }
    m_pos = static_cast<s32>(target);
    return true;
}

boost::intrusive_ptr<IReadFile> CLimitReadFile::clone(bool /*keepPosition*/)
{
    // The underlying position need not survive, since reading seeks to m_pos, which the copy
    // always takes over.
    boost::intrusive_ptr<IReadFile> file = m_file ? m_file->clone(false) : nullptr;
    if (m_file && !file) {
        return nullptr;
    }
    return boost::intrusive_ptr<IReadFile>(
        new CLimitReadFile(std::move(file), m_start, m_end, m_pos, m_name, m_fullPath));
}

void CLimitReadFile::setFileName(const char* name)
{
    m_name.assign(name ? name : "");
}

const void* CLimitReadFile::getData(s32* position) const
{
    if (position) {
        *position = getPos();
    }
    // Null even over a memory file: callers have to go through read.
    return nullptr;
}

boost::intrusive_ptr<IReadFile> createLimitReadFile(const char* name, const boost::intrusive_ptr<IReadFile>& file,
                                                    s32 size)
{
    return boost::intrusive_ptr<IReadFile>(new CLimitReadFile(file, size, name, nullptr, true));
}

}  // namespace tessel::io
