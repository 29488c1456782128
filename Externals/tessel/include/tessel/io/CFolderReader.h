#pragma once

#include <string>

#include <boost/intrusive_ptr.hpp>

#include "tessel/io/CZipReader.h"

namespace tessel::io {

class IFileSystem;

// A folder on disk mounted like an archive: names are looked up on disk under
// its base path, through the framework. It lists no entries of its own, and
// its case and path options are kept but not applied to folder names.
class CFolderReader : public CZipReader {
public:
    // A "/" is appended to a base path that ends in neither "/" nor "\".
    CFolderReader(IFileSystem* fileSystem, const char* basePath, bool ignoreCase, bool ignorePaths);
    ~CFolderReader() override;

    using CZipReader::openFile;

    // A stream file on the base path followed by `name`, reporting `name` as
    // its file name; null when the framework does not find the file or it
    // does not open.
    virtual boost::intrusive_ptr<IReadFile> openFile(const char* name);

    bool existFile(const char* name) const;

    // Ends with "/" or "\".
    const char* getBasePath() const { return m_basePath.c_str(); }

    IFileSystem* getFileSystem() const { return m_fileSystem; }

private:
    IFileSystem* m_fileSystem;
    std::string m_basePath;
};

}  // namespace tessel::io
