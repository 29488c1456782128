/*
 * Reads the directory of a PAK archive once at construction and serves its entries as windows onto
 * the archive file. Names are normalized while scanning and the list is then sorted by lookup
 * name, so a search must normalize its key with the same two flags. Opening seeks the shared
 * archive to the entry and wraps a clone of it, which gives each opened file its own position.
 */
#include "tessel/io/CPakReader.h"

#include <cstring>
#include <string>
#include <utility>

#include "ArchiveEntryNames.h"
#include "tessel/io/CLimitReadFile.h"
#include "tessel/os/Printer.h"
#include "zkf/core/LittleEndian.h"

namespace tessel::io {

namespace {

// A record is 56 bytes of name followed by a 4-byte offset and a 4-byte length.
constexpr u32 kDirectoryRecordSize = 64;
constexpr u32 kNameSize = 56;

}  // namespace

CPakReader::CPakReader(boost::intrusive_ptr<IReadFile> file, bool ignoreCase, bool ignorePaths)
    : m_file(std::move(file)), m_ignoreCase(ignoreCase), m_ignorePaths(ignorePaths)
{
    if (m_file) {
        scanDirectory();
    }
    // Sorting comes after the scan, so the indices used by findFile, getFileInfo and openFile
    // follow this order and not that of the directory.
    heapSortByLookupName(m_fileList);
}

CPakReader::~CPakReader() = default;

void CPakReader::scanDirectory()
{
    const std::string archiveName = m_file->getFileName();
    if (!m_file->seek(0) || m_file->read(m_header, sizeof m_header) != static_cast<s32>(sizeof m_header)) {
        os::Printer::log("PAK archive too short for its header", archiveName.c_str(), ELL_ERROR);
        return;
    }
    if (m_header[0] != 'P' && m_header[1] != 'A') {
        return;
    }

    // The directory must lie inside the file: a hostile length cannot make
    // the loop below run past what is there.
    const u64 fileSize = static_cast<u64>(m_file->getSize());
    const u64 directoryOffset = zkf::ReadLe32(m_header + 4);
    // The header gives the length in bytes; a partial record at the end is dropped, so 130 bytes
    // make 2 records.
    u64 count = zkf::ReadLe32(m_header + 8) / kDirectoryRecordSize;
    // The comparison guards the unsigned subtraction, which would wrap to a huge number for an
    // offset past the end.
    const u64 available = directoryOffset <= fileSize ? (fileSize - directoryOffset) / kDirectoryRecordSize : 0;
    if (count > available) {
        os::Printer::log("PAK directory runs past the end of the archive", archiveName.c_str(), ELL_ERROR);
        count = available;
    }
    if (count == 0 || !m_file->seek(static_cast<s32>(directoryOffset))) {
        return;
    }

    std::vector<u8> directory(static_cast<size_t>(count * kDirectoryRecordSize));
    if (m_file->read(directory.data(), static_cast<u32>(directory.size())) != static_cast<s32>(directory.size())) {
        os::Printer::log("Cannot read the PAK directory", archiveName.c_str(), ELL_ERROR);
        return;
    }

    m_fileList.reserve(static_cast<size_t>(count));
    for (u64 i = 0; i < count; ++i) {
        const u8* record = directory.data() + i * kDirectoryRecordSize;
        const char* name = reinterpret_cast<const char*>(record);
        SPakFileEntry entry;
        // A name that fills all 56 bytes has no terminator, so the length has to be bounded.
        entry.pakFileName.assign(name, strnlen(name, kNameSize));
        const u32 offset = zkf::ReadLe32(record + kNameSize);
        const u32 length = zkf::ReadLe32(record + kNameSize + 4);
        // Added in 64 bits, since a 32-bit sum such as 0xFFFFFFF0 + 0x20 would wrap to 0x10 and
        // pass. Entries that pass fit in s32, because the file size itself came from one.
        if (static_cast<u64>(offset) + length > fileSize) {
            os::Printer::log("PAK entry data lies outside the archive", entry.pakFileName.c_str(), ELL_ERROR);
            continue;
        }
        entry.pos = static_cast<s32>(offset);
        entry.length = static_cast<s32>(length);
        if (m_ignoreCase) {
            // Lowered before the split so that the lookup name derived from it is lower case too.
            core::makeLower(entry.pakFileName);
        }
        splitStoredName(entry.pakFileName, m_ignorePaths, entry);
        m_fileList.push_back(std::move(entry));
    }
}

s32 CPakReader::findFile(const char* name) const
{
    return findByLookupName(m_fileList, makeLookupKey(name, m_ignoreCase, m_ignorePaths));
}

const SPakFileEntry* CPakReader::getFileInfo(s32 index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_fileList.size()) {
        return nullptr;
    }
    return &m_fileList[static_cast<size_t>(index)];
}

boost::intrusive_ptr<IReadFile> CPakReader::openFile(s32 index)
{
    const SPakFileEntry* entry = getFileInfo(index);
    // The seek sets where the window begins, because createLimitReadFile starts at the current
    // position. Without an archive the list is empty, so the null entry ends the test before
    // m_file is used.
    if (!entry || !m_file->seek(entry->pos)) {
        return nullptr;
    }
    return createLimitReadFile(entry->lookupName.c_str(), m_file, entry->length);
}

boost::intrusive_ptr<IReadFile> CPakReader::createAndOpenFile(const char* name)
{
    return openFile(findFile(name));
}

}  // namespace tessel::io
