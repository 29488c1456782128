/*
 * Opens, finds and creates files by name, looking into the mounted zip, pak and folder archives
 * before the plain file system. createAndOpenFile(), existFile() and getAbsolutePath() go through
 * the archives in the same order: by kind, and within a kind in the order they were added, so the
 * first archive that has a name hides the later ones. The archive lists are guarded by one lock
 * shared by all instances, taken for reading by lookups and for writing by opening, adding and
 * removing by name. The factory methods for XML readers and writers build on the same opening
 * calls.
 */
#include "tessel/io/CFileSystem.h"

#include <cstring>
#include <utility>

#include "tessel/io/CAttributes.h"
#include "tessel/io/CFileList.h"
#include "tessel/io/CFolderReader.h"
#include "tessel/io/CMemoryReadFile.h"
#include "tessel/io/CPakReader.h"
#include "tessel/io/CStreamReadFile.h"
#include "tessel/io/CWriteFile.h"
#include "tessel/io/CXMLWriter.h"
#include "tessel/io/CZipReader.h"
#include "tessel/io/IXMLReader.h"
#include "zkf/core/ReadWriteMutexLock.h"
#include "zkf/io/Fs.h"
#include "zkf/io/FsFlags.h"

namespace tessel::io {

namespace {

constexpr size_t kPathSize = 1024;

// One buffer for the whole process: every CFileSystem reads and changes the same directory, and
// constructing another one resets it to an empty string.
char sWorkingDirectory[CFileSystem::kWorkingDirectorySize];

// Backslashes become slashes, then "." and ".." segments and doubled slashes
// collapse. Empty when the result does not fit the framework's path buffer.
std::string normalizePath(const char* path)
{
    std::string copy(path);
    for (char& c : copy) {
        if (c == '\\') {
            c = '/';
        }
    }
    char normalized[kPathSize];
    normalized[0] = '\0';
    // A result of zero or less counts as failure, and the buffer is emptied so that no partial
    // path is returned.
    if (zkf::Fs::NormalizePath(normalized, sizeof normalized, copy.c_str()) <= 0) {
        normalized[0] = '\0';
    }
    return normalized;
}

// Both kinds of slash may occur in one path, and the later one wins: in "a/b\c" it is the
// backslash. Null when there is neither.
const char* findLastSeparator(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    const char* backslash = std::strrchr(path, '\\');
    return backslash && (!slash || backslash > slash) ? backslash : slash;
}

bool hasFileName(const IReadFile* file, const char* name)
{
    return file && std::strcmp(file->getFileName(), name) == 0;
}

}  // namespace

CFileSystem::CFileSystem(zkf::Fs* fs) : m_fs(fs)
{
    std::memset(sWorkingDirectory, 0, sizeof sWorkingDirectory);
}

CFileSystem::~CFileSystem()
{
    removeAllArchives();
}

// A function-local static is constructed on first use, and the language makes that construction
// thread-safe.
zkf::ReadWriteMutexLock& CFileSystem::getArchiveLock()
{
    static zkf::ReadWriteMutexLock lock;
    return lock;
}

boost::intrusive_ptr<IReadFile> CFileSystem::createAndOpenFile(const char* name)
{
    if (!name) {
        return nullptr;
    }
    // Writing: opening a zip entry may lend one of the archive's handles.
    zkf::ReadWriteMutexLock::ScopedWriteLock lock(getArchiveLock());
    for (const auto& archive : m_zipArchives) {
        if (boost::intrusive_ptr<IReadFile> file = archive->createAndOpenFile(name)) {
            return file;
        }
    }
    for (const auto& archive : m_pakArchives) {
        if (boost::intrusive_ptr<IReadFile> file = archive->createAndOpenFile(name)) {
            return file;
        }
    }
    for (const auto& archive : m_folderArchives) {
        if (boost::intrusive_ptr<IReadFile> file = archive->openFile(name)) {
            return file;
        }
    }
    // Reached only when no archive has the name; the write lock is still held during this open.
    return createReadFile(name);
}

boost::intrusive_ptr<IReadFile> CFileSystem::createMemoryReadFile(const void* memory, s32 size, const char* name,
                                                                  bool deleteWhenDropped)
{
    if (!memory) {
        return nullptr;
    }
    // The io:: is needed: without it the call would find this member, whose parameters also fit,
    // and recurse without end. The same holds for the other io:: calls in this class.
    return io::createMemoryReadFile(memory, size, name, deleteWhenDropped);
}

boost::intrusive_ptr<IWriteFile> CFileSystem::createAndWriteFile(const char* name, bool append, bool checksumTracked)
{
    return createWriteFile(name, append, checksumTracked);
}

boost::intrusive_ptr<IWriteFile> CFileSystem::createTemporaryWriteFile()
{
    return io::createTemporaryWriteFile();
}

bool CFileSystem::addFileArchive(const char* name, bool ignoreCase, bool ignorePaths, u32 handlePoolSize)
{
    zkf::ReadWriteMutexLock::ScopedWriteLock lock(getArchiveLock());
    // Opened through the archives already mounted, so an archive can lie inside another one. A
    // null name or a missing file gives null and nothing is mounted.
    boost::intrusive_ptr<IReadFile> file = createAndOpenFile(name);
    if (!file) {
        return false;
    }
    m_zipArchives.emplace_back(new CZipReader(std::move(file), ignoreCase, ignorePaths, handlePoolSize, false));
    return true;
}

// Nothing is opened or tested here, so true says only that the reader was added, not that the
// folder exists.
bool CFileSystem::addFolderFileArchive(const char* path, bool ignoreCase, bool ignorePaths)
{
    zkf::ReadWriteMutexLock::ScopedWriteLock lock(getArchiveLock());
    m_folderArchives.emplace_back(new CFolderReader(this, path, ignoreCase, ignorePaths));
    return true;
}

bool CFileSystem::addPakFileArchive(const char* name, bool ignoreCase, bool ignorePaths)
{
    zkf::ReadWriteMutexLock::ScopedWriteLock lock(getArchiveLock());
    boost::intrusive_ptr<IReadFile> file = createAndOpenFile(name);
    if (!file) {
        return false;
    }
    m_pakArchives.emplace_back(new CPakReader(std::move(file), ignoreCase, ignorePaths));
    return true;
}

// Removes one archive at most, looking at zips, then paks, then folders. Zips and paks are matched
// by the name of their archive file, folders by their base path, each compared exactly and with
// case. After mounting the same archive twice, two calls are needed.
bool CFileSystem::removeFileArchive(const char* name)
{
    if (!name) {
        return false;
    }
    zkf::ReadWriteMutexLock::ScopedWriteLock lock(getArchiveLock());
    for (auto it = m_zipArchives.begin(); it != m_zipArchives.end(); ++it) {
        if (hasFileName((*it)->getArchiveFile(), name)) {
            // Erasing invalidates the iterator, so the method returns at once instead of
            // continuing the loop.
            m_zipArchives.erase(it);
            return true;
        }
    }
    for (auto it = m_pakArchives.begin(); it != m_pakArchives.end(); ++it) {
        if (hasFileName((*it)->getArchiveFile(), name)) {
            m_pakArchives.erase(it);
            return true;
        }
    }
    for (auto it = m_folderArchives.begin(); it != m_folderArchives.end(); ++it) {
        if (std::strcmp((*it)->getBasePath(), name) == 0) {
            m_folderArchives.erase(it);
            return true;
        }
    }
    return false;
}

const char* CFileSystem::getWorkingDirectory()
{
    return sWorkingDirectory;
}

// Only stores the text: the path is neither normalised nor checked for existence, and the
// process's own directory is not changed. A null or overlong path returns false and keeps the
// previous one.
bool CFileSystem::changeWorkingDirectoryTo(const char* path)
{
    if (!path) {
        return false;
    }
    const size_t length = std::strlen(path);
    // Equal length is refused as well, because the copy takes length + 1 bytes with the
    // terminator.
    if (length >= sizeof sWorkingDirectory) {
        return false;
    }
    std::memcpy(sWorkingDirectory, path, length + 1);
    return true;
}

std::string CFileSystem::getDiskPath(const char* name) const
{
    if (!m_fs) {
        return name;
    }
    char resolved[kPathSize];
    const int flags = m_fs->ResolvePath(name, zkf::FsFlag::Read, resolved, sizeof resolved);
    // A name resolved with this flag is handed back unchanged rather than as a resolved path.
    if (flags & zkf::FsFlag::MaskedHeader) {
        return name;
    }
    return normalizePath(resolved);
}

// The result is a disk path only for folder archives and plain files. A file found in a zip or pak
// gives the lookup name of its entry, which createAndOpenFile() may find but the disk does not
// know.
std::string CFileSystem::getAbsolutePath(const char* path) const
{
    if (!path) {
        return std::string();
    }
    const std::string name = normalizePath(path);
    zkf::ReadWriteMutexLock::ScopedReadLock lock(getArchiveLock());
    for (const auto& archive : m_zipArchives) {
        const s32 index = archive->findFile(name.c_str());
        if (index >= 0) {
            return archive->getFileInfo(index)->lookupName;
        }
    }
    for (const auto& archive : m_pakArchives) {
        const s32 index = archive->findFile(name.c_str());
        if (index >= 0) {
            return archive->getFileInfo(index)->lookupName;
        }
    }
    for (const auto& archive : m_folderArchives) {
        if (archive->existFile(name.c_str())) {
            // Base path and name are joined without a separator, so the base path has to end in
            // one.
            return getDiskPath((std::string(archive->getBasePath()) + name).c_str());
        }
    }
    return getDiskPath(name.c_str());
}

// Returns the part before the last separator, without it: "a/b.txt" gives "a", "b.txt" gives "."
// and "/b.txt" gives an empty string.
std::string CFileSystem::getFileDir(const char* path) const
{
    if (!path) {
        return ".";
    }
    const char* separator = findLastSeparator(path);
    if (!separator) {
        return ".";
    }
    return std::string(path, static_cast<size_t>(separator - path));
}

std::string CFileSystem::getFileBasename(const char* path, bool keepExtension) const
{
    if (!path) {
        return std::string();
    }
    const char* separator = findLastSeparator(path);
    const char* start = separator ? separator + 1 : path;
    const char* end = path + std::strlen(path);
    if (!keepExtension) {
        const char* dot = std::strrchr(path, '.');
        // A dot before the start of the name belongs to a directory: "dir.v2/readme" has its last
        // dot at 3 and its name at 7, so it stays "readme". Only the last extension goes,
        // "a.tar.gz" becoming "a.tar", and ".cfg" becomes empty.
        if (dot && dot >= start) {
            end = dot;
        }
    }
    return std::string(start, static_cast<size_t>(end - start));
}

boost::intrusive_ptr<CFileList> CFileSystem::createFileList()
{
    // Lists the directory stored by changeWorkingDirectoryTo(), as it is at the time of the call.
    return boost::intrusive_ptr<CFileList>(new CFileList(sWorkingDirectory));
}

bool CFileSystem::existFile(const std::string& name) const
{
    return existFile(name.c_str());
}

bool CFileSystem::existFile(const char* name) const
{
    if (!name) {
        return false;
    }
    {
        // The inner block ends the read lock before the file system is asked, so a slow disk query
        // does not hold up writers.
        zkf::ReadWriteMutexLock::ScopedReadLock lock(getArchiveLock());
        for (const auto& archive : m_zipArchives) {
            if (archive->findFile(name) >= 0) {
                return true;
            }
        }
        for (const auto& archive : m_pakArchives) {
            if (archive->findFile(name) >= 0) {
                return true;
            }
        }
        for (const auto& archive : m_folderArchives) {
            if (archive->existFile(name)) {
                return true;
            }
        }
    }
    return m_fs && m_fs->Exists(name, zkf::FsFlag::Read);
}

boost::intrusive_ptr<IXMLReader> CFileSystem::createXMLReader(boost::intrusive_ptr<IReadFile> file)
{
    if (!file) {
        return nullptr;
    }
    return io::createXMLReader(std::move(file));
}

boost::intrusive_ptr<IXMLReader> CFileSystem::createXMLReader(const char* name)
{
    // A file that cannot be opened arrives as null and comes back as a null reader, so callers
    // have one result to check.
    return createXMLReader(createAndOpenFile(name));
}

boost::intrusive_ptr<IXMLReaderUTF8> CFileSystem::createXMLReaderUTF8(boost::intrusive_ptr<IReadFile> file)
{
    if (!file) {
        return nullptr;
    }
    return io::createXMLReaderUTF8(std::move(file));
}

boost::intrusive_ptr<IXMLReaderUTF8> CFileSystem::createXMLReaderUTF8(const char* name)
{
    return createXMLReaderUTF8(createAndOpenFile(name));
}

boost::intrusive_ptr<IXMLWriter> CFileSystem::createXMLWriter(boost::intrusive_ptr<IWriteFile> file)
{
    if (!file) {
        return nullptr;
    }
    return boost::intrusive_ptr<IXMLWriter>(new CXMLWriter(std::move(file)));
}

boost::intrusive_ptr<IXMLWriter> CFileSystem::createXMLWriter(const char* name)
{
    // Opened with append off, so the XML starts a new file instead of following older content.
    return createXMLWriter(createAndWriteFile(name, false, false));
}

boost::intrusive_ptr<IAttributes> CFileSystem::createEmptyAttributes(video::IVideoDriver* driver)
{
    return boost::intrusive_ptr<IAttributes>(new CAttributes(driver));
}

void CFileSystem::removeAllArchives()
{
    m_zipArchives.clear();
    m_pakArchives.clear();
    m_folderArchives.clear();
}

// Only zip archives are searched, and only the first whose file has this name. Zero can mean no
// such archive or nothing idle to release.
s32 CFileSystem::releaseIdleHandles(const char* archiveName)
{
    if (!archiveName) {
        return 0;
    }
    for (const auto& archive : m_zipArchives) {
        if (hasFileName(archive->getArchiveFile(), archiveName)) {
            return archive->releaseIdleHandles();
        }
    }
    return 0;
}

s32 CFileSystem::releaseIdleHandles()
{
    // Takes the write lock because releasing handles changes the archives, which
    // createAndOpenFile() may be borrowing handles from.
    zkf::ReadWriteMutexLock::ScopedWriteLock lock(getArchiveLock());
    s32 released = 0;
    for (const auto& archive : m_zipArchives) {
        released += archive->releaseIdleHandles();
    }
    return released;
}

}  // namespace tessel::io
