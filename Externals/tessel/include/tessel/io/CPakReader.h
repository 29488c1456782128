#pragma once

#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/IReferenceCounted.h"
#include "tessel/core/tessel_types.h"
#include "tessel/io/IReadFile.h"
#include "tessel/io/SPakFileEntry.h"

namespace tessel::io {

// Reads a PAK archive: a 12-byte header (tag, directory offset, directory
// length) and a flat directory of 64-byte records (56-byte name, data offset,
// data length). The directory is read once, when the reader is built. A file
// with another tag is kept with no entries. No lock: the file system
// serialises every use.
class CPakReader : public IReferenceCounted {
public:
    CPakReader(boost::intrusive_ptr<IReadFile> file, bool ignoreCase, bool ignorePaths);
    ~CPakReader() override;

    CPakReader(const CPakReader&) = delete;
    CPakReader& operator=(const CPakReader&) = delete;

    // The named entry opened, or null when the name is unknown.
    virtual boost::intrusive_ptr<IReadFile> createAndOpenFile(const char* name);

    // Index of the entry, or -1; the name is normalised as the entries were.
    s32 findFile(const char* name) const;

    // A window onto the entry's data, or null for an index outside the list.
    boost::intrusive_ptr<IReadFile> openFile(s32 index);

    u32 getFileCount() const { return static_cast<u32>(m_fileList.size()); }
    // Null for an index outside the list.
    const SPakFileEntry* getFileInfo(s32 index) const;

    IReadFile* getArchiveFile() const { return m_file.get(); }

private:
    void scanDirectory();

    boost::intrusive_ptr<IReadFile> m_file;
    u8 m_header[12] = {};
    bool m_ignoreCase;
    bool m_ignorePaths;
    std::vector<SPakFileEntry> m_fileList;
};

}  // namespace tessel::io
