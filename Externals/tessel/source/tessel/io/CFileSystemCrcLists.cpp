#include <cstring>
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

namespace {

// The file index's descrambler. Unlike the framework's, it keeps the last
// three plain characters as signed bytes, so characters of 128 and above
// enter the running average as negative values; for 7-bit text the two agree.
// Divisions and remainders truncate toward zero: the format depends on it.
void descramble(u8* data, size_t size, s32 key)
{
    s32 state = key;
    s8 history[3] = {0, 0, 0};
    for (size_t i = 0; i < size; ++i) {
        s32 c = static_cast<s32>(static_cast<s8>(data[i])) - state;
        if (c < 0) {
            c += 256;
        }
        const s32 phase = static_cast<s32>(i % 3);
        history[phase] = static_cast<s8>(c);
        const s32 t = (((c / 2) * (c % 2)) % key) * (phase - 1) + (history[0] + history[1] + history[2]) / 3;
        state = (state + t) % 256;
        if (state < 0) {
            state += 256;
        }
        data[i] = static_cast<u8>(c);
    }
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The next whitespace-separated word of [cursor, end); false at the end.
bool nextWord(const char*& cursor, const char* end, const char** word, size_t* length)
{
    while (cursor < end && isSpace(*cursor)) {
        ++cursor;
    }
    if (cursor == end) {
        return false;
    }
    *word = cursor;
    while (cursor < end && !isSpace(*cursor)) {
        ++cursor;
    }
    *length = static_cast<size_t>(cursor - *word);
    return true;
}

}  // namespace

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
    const size_t length = read > 0 ? static_cast<size_t>(read) : 0;
    data[length] = 0;
    descramble(data.get(), length, key);

    const size_t markerLength = zkf::FileIndex::kMarkerLength;
    if (length < markerLength || std::memcmp(data.get() + length - markerLength, zkf::FileIndex::kMarker, markerLength) != 0) {
        return false;
    }
    const char* cursor = reinterpret_cast<const char*>(data.get());
    const char* end = cursor + (length - markerLength);
    const char* word;
    size_t wordLength;
    // The stored names are not used for redirection here: only the logical
    // names' checksums are taken.
    while (nextWord(cursor, end, &word, &wordLength) && nextWord(cursor, end, &word, &wordLength)) {
        const std::string logicalName(word, wordLength);
        u32 checksum = 0;
        if (!nextWord(cursor, end, &word, &wordLength) || !zkf::CrcList::ParseChecksum(word, wordLength, &checksum)) {
            break;
        }
        zkf::CrcList::Set(logicalName.c_str(), checksum, false);
    }
    return true;
}

}  // namespace tessel::io
