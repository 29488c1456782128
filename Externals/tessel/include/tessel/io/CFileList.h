#pragma once

#include <string>
#include <vector>

#include "tessel/IReferenceCounted.h"
#include "tessel/core/tessel_types.h"

namespace tessel::io {

// A snapshot of one directory's entries (directories, files and hidden
// entries of the data location), sorted by name with ASCII letters folded.
class CFileList : public IReferenceCounted {
public:
    struct SEntry {
        std::string name;
        // The searched directory joined with the name.
        std::string path;
        u32 size = 0;
        bool isDirectory = false;
    };

    // Lists `directory` now; a directory that cannot be searched gives an
    // empty list.
    explicit CFileList(const char* directory);
    ~CFileList() override;

    virtual u32 getFileCount() const { return static_cast<u32>(m_files.size()); }
    // Null for an index out of range.
    virtual const char* getFileName(u32 index) const;
    // The entry's path, or its name when the path is the shorter of the two;
    // null for an index out of range.
    virtual const char* getFullFileName(u32 index) const;
    // False for an index out of range.
    virtual bool isDirectory(u32 index) const;

    const SEntry* getEntry(u32 index) const { return index < m_files.size() ? &m_files[index] : nullptr; }

private:
    std::vector<SEntry> m_files;
};

}  // namespace tessel::io
