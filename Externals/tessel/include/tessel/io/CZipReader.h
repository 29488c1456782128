#pragma once

#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/IReferenceCounted.h"
#include "tessel/core/tessel_types.h"
#include "tessel/io/IReadFile.h"
#include "tessel/io/SZipFileEntry.h"
#include "zkf/core/SpinLock.h"

namespace tessel::io {

// Reads the directory of a PKWARE zip archive (".bdae" packages are zip
// archives too) once, when it is built, and hands out its entries as read
// files: stored entries as windows onto the archive, deflated ones inflated
// into memory. The entry list never changes afterwards, so lookups need no
// lock; only the handle pool is shared between threads.
class CZipReader : public IReferenceCounted {
public:
    // A null `file` gives an empty reader. A `handlePoolSize` other than 0
    // lends pooled handles to stored entries instead of cloning the archive
    // for each of them.
    CZipReader(boost::intrusive_ptr<IReadFile> file, bool ignoreCase, bool ignorePaths, u32 handlePoolSize,
               bool leaveOutDirectories);
    ~CZipReader() override;

    CZipReader(const CZipReader&) = delete;
    CZipReader& operator=(const CZipReader&) = delete;

    // The named entry opened, or null when the name is unknown or the entry
    // cannot be read. When `dataPosition` is given, the entry's data position
    // is stored there first.
    virtual boost::intrusive_ptr<IReadFile> createAndOpenFile(const char* name, s32* dataPosition = nullptr);

    // Index of the entry, or -1. The name is normalised as the entries were:
    // lower-cased when ignoring case, cut after its last "/" or "\" when
    // ignoring paths.
    s32 findFile(const char* name) const;

    u32 getFileCount() const { return static_cast<u32>(m_fileList.size()); }
    // Null for an index outside the list.
    const SZipFileEntry* getFileInfo(s32 index) const;

    // A read file of the entry, or null (after an error message) when it
    // cannot be read.
    boost::intrusive_ptr<IReadFile> openFile(s32 index);

    // Drops the pooled clones no open entry is using; returns how many.
    s32 releaseIdleHandles();

    IReadFile* getArchiveFile() const { return m_file.get(); }

protected:
    enum EOption : u32 {
        OPTION_IGNORE_CASE = 2,
        OPTION_IGNORE_PATHS = 4,
        OPTION_LEAVE_OUT_DIRECTORIES = 8,
        OPTION_POOLED_HANDLES = 16,
    };

    bool hasOption(EOption option) const { return (m_options & option) != 0; }

private:
    friend class CPooledLimitReadFile;

    // Handle 0 is the archive file itself, handle k the k-th pooled clone.
    // Each handle serves one user at a time; -1 when none could be had.
    s32 acquireHandle(boost::intrusive_ptr<IReadFile>& handleFile);
    void releaseHandle(s32 handle);

    void scanArchive();
    // Lists the entry whose local header is at the offset; `central` holds
    // the central directory's flags, CRC-32 and sizes. False when the scan
    // must stop (a broken signature); entries that cannot be listed are
    // reported and skipped.
    bool readEntry(u32 localHeaderOffset, const SZipFileDataHeader& central, s32 fileSize);

    boost::intrusive_ptr<IReadFile> openDeflated(const SZipFileEntry& entry);
    boost::intrusive_ptr<IReadFile> openStored(const SZipFileEntry& entry);

    struct SPooledHandle {
        boost::intrusive_ptr<IReadFile> file;
        bool inUse = false;
    };

    boost::intrusive_ptr<IReadFile> m_file;
    u32 m_options = 0;
    std::vector<SZipFileEntry> m_fileList;

    // Guards the pool and the in-use marks: pooled windows give their handle
    // back from whichever thread drops them.
    zkf::SpinLock m_poolLock;
    std::vector<SPooledHandle> m_handlePool;
    bool m_archiveHandleInUse = false;
    u32 m_handlesInUse = 0;
};

// True when the file starts with a local file header signature. The file's
// position is left where it was. Callers test with it before building a
// reader.
bool isZipFile(IReadFile* file);

}  // namespace tessel::io
