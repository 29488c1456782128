#pragma once

#include <string>

#include <boost/intrusive_ptr.hpp>

#include "tessel/IReferenceCounted.h"
#include "tessel/core/tessel_types.h"

namespace tessel::video {
class IVideoDriver;
}

namespace tessel::io {

class CFileList;
class IAttributes;
class IReadFile;
class IWriteFile;
class IXMLReader;
class IXMLReaderUTF8;
class IXMLWriter;

// The engine's view of files. Names are looked up in the mounted zip
// archives, then the PAK archives, then the mounted folders, each in mounting
// order, and last on disk through the framework's file system.
class IFileSystem : public IReferenceCounted {
public:
    // Null when nothing finds the name.
    virtual boost::intrusive_ptr<IReadFile> createAndOpenFile(const char* name) = 0;
    // Null when `memory` is null. With `deleteWhenDropped` the file takes the
    // block, which must come from new u8[].
    virtual boost::intrusive_ptr<IReadFile> createMemoryReadFile(const void* memory, s32 size, const char* name,
                                                                 bool deleteWhenDropped) = 0;
    // With `checksumTracked` the file's dynamic checksum follows what is
    // written. Null when the file does not open.
    virtual boost::intrusive_ptr<IWriteFile> createAndWriteFile(const char* name, bool append = false,
                                                                bool checksumTracked = false) = 0;
    // A new, empty file under a fresh name in the temporary directory.
    virtual boost::intrusive_ptr<IWriteFile> createTemporaryWriteFile() = 0;

    // Mount a zip archive, a folder or a PAK archive. Archives are opened
    // through this file system, so an archive inside a mounted one can be
    // mounted too. False when the archive does not open.
    virtual bool addFileArchive(const char* name, bool ignoreCase = true, bool ignorePaths = true,
                                u32 handlePoolSize = 0) = 0;
    virtual bool addFolderFileArchive(const char* path, bool ignoreCase = true, bool ignorePaths = true) = 0;
    virtual bool addPakFileArchive(const char* name, bool ignoreCase = true, bool ignorePaths = true) = 0;

    // Loads "<basePath>.crc", "<basePath>.dyn.crc" and the scrambled file
    // index "<basePath>" (key 1 to 255) into the framework's checksum table.
    // False when the index is missing or refused; the two lists stay loaded.
    virtual bool loadCrcLists(const char* basePath, s32 key) = 0;

    // Unmounts the first archive whose file name (for folders: base path)
    // equals `name` exactly.
    virtual bool removeFileArchive(const char* name) = 0;

    virtual const char* getWorkingDirectory() = 0;
    // False, leaving the directory as it was, for a null path or one longer
    // than the directory buffer holds.
    virtual bool changeWorkingDirectoryTo(const char* path) = 0;
    virtual std::string getAbsolutePath(const char* path) const = 0;
    // The text before the last '/' or '\', or "." without one.
    virtual std::string getFileDir(const char* path) const = 0;
    virtual std::string getFileBasename(const char* path, bool keepExtension = true) const = 0;
    // The entries of the working directory.
    virtual boost::intrusive_ptr<CFileList> createFileList() = 0;

    virtual bool existFile(const std::string& name) const = 0;
    virtual bool existFile(const char* name) const = 0;

    // Null for a null file or one that does not open.
    virtual boost::intrusive_ptr<IXMLReader> createXMLReader(boost::intrusive_ptr<IReadFile> file) = 0;
    virtual boost::intrusive_ptr<IXMLReader> createXMLReader(const char* name) = 0;
    virtual boost::intrusive_ptr<IXMLReaderUTF8> createXMLReaderUTF8(boost::intrusive_ptr<IReadFile> file) = 0;
    virtual boost::intrusive_ptr<IXMLReaderUTF8> createXMLReaderUTF8(const char* name) = 0;
    virtual boost::intrusive_ptr<IXMLWriter> createXMLWriter(boost::intrusive_ptr<IWriteFile> file) = 0;
    virtual boost::intrusive_ptr<IXMLWriter> createXMLWriter(const char* name) = 0;

    // An empty attribute container bound to `driver` (may be null).
    virtual boost::intrusive_ptr<IAttributes> createEmptyAttributes(video::IVideoDriver* driver = nullptr) = 0;

    // Unmounts everything, without the lock: only while no other thread uses
    // the file system.
    virtual void removeAllArchives() = 0;
    // Drops the idle pooled handles of the first zip archive whose file name
    // equals `archiveName`, without the lock; 0 when there is none.
    virtual s32 releaseIdleHandles(const char* archiveName) = 0;
    // The same over every zip archive, under the lock; the total released.
    virtual s32 releaseIdleHandles() = 0;
};

}  // namespace tessel::io
