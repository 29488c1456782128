#include <memory>
#include <new>
#include <string>

#include "tessel/io/CFileSystem.h"
#include "tessel/io/IReadFile.h"
#include "tessel/os/Printer.h"
#include "zkf/core/ReadWriteMutexLock.h"
#include "zkf/io/CrcList.h"
#include "zkf/io/FileIndex.h"

namespace tessel::io {

bool CFileSystem::loadCrcLists(const char* basePath, s32 key)
{
    if (!basePath) {
        return false;
    }
    zkf::ReadWriteMutexLock::ScopedWriteLock lock(getArchiveLock());
    const std::string base(basePath);
    zkf::CrcList::Load((base + ".crc").c_str(), false);
    zkf::CrcList::Load((base + ".dyn.crc").c_str(), true);

    // A key of 0 would divide by zero while descrambling.
    if (!zkf::FileIndex::IsValidKey(key)) {
        os::Printer::logf(ELL_ERROR, "File index key %d is not in 1..255: %s", key, basePath);
        return false;
    }
    boost::intrusive_ptr<IReadFile> file = createAndOpenFile(basePath);
    if (!file) {
        return false;
    }
    const s32 size = file->getSize() > 0 ? file->getSize() : 0;
    std::unique_ptr<u8[]> data(new (std::nothrow) u8[static_cast<size_t>(size) + 1]);
    if (!data) {
        os::Printer::logf(ELL_ERROR, "Out of memory reading the file index %s (%d bytes)", basePath, size);
        return false;
    }
    const s32 read = file->read(data.get(), static_cast<u32>(size));
    // The engine keeps its descrambler's history as signed bytes and takes
    // only the checksums: stored names are not used for redirection here.
    return zkf::FileIndex::Load(data.get(), read > 0 ? static_cast<size_t>(read) : 0, key,
                                zkf::FileIndex::History::SignedBytes, zkf::FileIndex::Names::ChecksumOnly);
}

}  // namespace tessel::io
