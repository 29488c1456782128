/*
 * Serves files from a plain directory through the archive reader interface: the zip base class
 * gets no archive, and a name is simply appended to the base path. Opening tests for existence
 * first, then returns a stream that also keeps the requested name.
 */
#include "tessel/io/CFolderReader.h"

#include "tessel/io/CNamedStreamReadFile.h"
#include "zkf/io/Fs.h"
#include "zkf/io/FsFlags.h"

namespace tessel::io {

CFolderReader::CFolderReader(IFileSystem* fileSystem, const char* basePath, bool ignoreCase, bool ignorePaths)
    : CZipReader(nullptr, ignoreCase, ignorePaths, 0, false),
      m_fileSystem(fileSystem),
      m_basePath(basePath ? basePath : "")
{
    // The empty test must precede back(), which is undefined on an empty string.
    if (m_basePath.empty() || (m_basePath.back() != '/' && m_basePath.back() != '\\')) {
        m_basePath += '/';
    }
}

CFolderReader::~CFolderReader() = default;

boost::intrusive_ptr<IReadFile> CFolderReader::openFile(const char* name)
{
    if (!existFile(name)) {
        return nullptr;
    }
    const std::string path = m_basePath + name;
    boost::intrusive_ptr<CNamedStreamReadFile> file(new CNamedStreamReadFile(path.c_str(), name));
    if (!file->isOpen()) {
        return nullptr;
    }
    return file;
}

bool CFolderReader::existFile(const char* name) const
{
    if (!name) {
        return false;
    }
    const std::string path = m_basePath + name;
    return zkf::Exists(path.c_str(), zkf::FsFlag::Read | zkf::FsLocation::Data);
}

}  // namespace tessel::io
