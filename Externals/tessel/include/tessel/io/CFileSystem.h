#pragma once

#include <vector>

#include "tessel/io/IFileSystem.h"

namespace zkf {
class Fs;
class ReadWriteMutexLock;
}  // namespace zkf

namespace tessel::io {

class CFolderReader;
class CPakReader;
class CZipReader;

// The engine file system over the framework's. The archive lists are guarded
// by one process-wide lock: lookups read under it, opening (which may lend a
// zip archive's pooled handle), mounting and unmounting write under it. The
// write owner may take it again, which mounting relies on (it opens the
// archive through createAndOpenFile). The working directory is process-wide
// too, cleared by every new file system and not locked.
class CFileSystem : public IFileSystem {
public:
    static constexpr size_t kWorkingDirectorySize = 1024;

    // `fs` is not owned; null leaves only the mounted archives.
    explicit CFileSystem(zkf::Fs* fs);
    ~CFileSystem() override;

    CFileSystem(const CFileSystem&) = delete;
    CFileSystem& operator=(const CFileSystem&) = delete;

    static zkf::ReadWriteMutexLock& getArchiveLock();

    boost::intrusive_ptr<IReadFile> createAndOpenFile(const char* name) override;
    boost::intrusive_ptr<IReadFile> createMemoryReadFile(const void* memory, s32 size, const char* name,
                                                         bool deleteWhenDropped) override;
    boost::intrusive_ptr<IWriteFile> createAndWriteFile(const char* name, bool append = false,
                                                        bool checksumTracked = false) override;
    boost::intrusive_ptr<IWriteFile> createTemporaryWriteFile() override;

    bool addFileArchive(const char* name, bool ignoreCase = true, bool ignorePaths = true,
                        u32 handlePoolSize = 0) override;
    bool addFolderFileArchive(const char* path, bool ignoreCase = true, bool ignorePaths = true) override;
    bool addPakFileArchive(const char* name, bool ignoreCase = true, bool ignorePaths = true) override;
    bool loadCrcLists(const char* basePath, s32 key) override;
    bool removeFileArchive(const char* name) override;

    const char* getWorkingDirectory() override;
    bool changeWorkingDirectoryTo(const char* path) override;
    std::string getAbsolutePath(const char* path) const override;
    std::string getFileDir(const char* path) const override;
    std::string getFileBasename(const char* path, bool keepExtension = true) const override;
    boost::intrusive_ptr<CFileList> createFileList() override;

    bool existFile(const std::string& name) const override;
    bool existFile(const char* name) const override;

    boost::intrusive_ptr<IXMLReader> createXMLReader(boost::intrusive_ptr<IReadFile> file) override;
    boost::intrusive_ptr<IXMLReader> createXMLReader(const char* name) override;
    boost::intrusive_ptr<IXMLReaderUTF8> createXMLReaderUTF8(boost::intrusive_ptr<IReadFile> file) override;
    boost::intrusive_ptr<IXMLReaderUTF8> createXMLReaderUTF8(const char* name) override;
    boost::intrusive_ptr<IXMLWriter> createXMLWriter(boost::intrusive_ptr<IWriteFile> file) override;
    boost::intrusive_ptr<IXMLWriter> createXMLWriter(const char* name) override;

    boost::intrusive_ptr<IAttributes> createEmptyAttributes(video::IVideoDriver* driver = nullptr) override;

    void removeAllArchives() override;
    s32 releaseIdleHandles(const char* archiveName) override;
    s32 releaseIdleHandles() override;

    zkf::Fs* getFs() const { return m_fs; }

private:
    // The path the framework resolves `name` to, normalised; `name` itself
    // when the framework redirects it to a stored file.
    std::string getDiskPath(const char* name) const;

    std::vector<boost::intrusive_ptr<CZipReader>> m_zipArchives;
    std::vector<boost::intrusive_ptr<CPakReader>> m_pakArchives;
    std::vector<boost::intrusive_ptr<CFolderReader>> m_folderArchives;
    zkf::Fs* m_fs;
};

}  // namespace tessel::io
