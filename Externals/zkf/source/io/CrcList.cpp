/*
 * Holds a process-wide table of expected checksums by file name and checks loaded data against it.
 * Load fills the table from a text list, Set and UpdateDynamic change entries that exist, and
 * SaveDynamic writes the dynamic ones back to disk. A name without an entry passes Check, so the
 * table restricts only what it lists.
 */
#include "zkf/io/CrcList.h"

#include <zlib.h>

#include <cstdio>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "io/WordReader.h"
#include "zkf/io/FileStream.h"
#include "zkf/io/Fs.h"
#include "zkf/io/FsHooks.h"

namespace zkf {

namespace {

// The dynamic flag marks entries that UpdateDynamic may change and SaveDynamic writes out.
struct Entry {
    uint32_t checksum = 0;
    bool dynamic = false;
};

// Looked up with string views: a check allocates nothing.
using Table = std::map<std::string, Entry, std::less<>>;

// Built on the first call, so it is ready even for code that runs during static initialisation.
Table& Entries()
{
    static Table table;
    return table;
}

std::string& DynamicListPath()
{
    static std::string path;
    return path;
}

Entry* FindEntry(const char* name)
{
    if (!name) {
        return nullptr;
    }
    Table& table = Entries();
    const auto found = table.find(std::string_view(name));
    return found == table.end() ? nullptr : &found->second;
}

class Verifier : public FsChecksumVerifier {
public:
    bool Has(const char* name) override { return CrcList::Has(name); }
    bool Check(const char* name, const void* data, size_t size) override { return CrcList::Check(name, data, size); }
};

// The native path of `path` in Data; the path itself without a file system.
std::string NativeDataPath(const char* path)
{
    Fs* fs = Fs::GetInstance();
    if (!fs) {
        return path;
    }
    char resolved[Fs::kPathBufferSize];
    fs->ResolvePath(path, FsLocation::Data, resolved, sizeof(resolved));
    return resolved;
}

}  // namespace

// Reads a whole word as a decimal number with an optional sign. An empty word, a lone sign or any
// other character fails and leaves *value untouched. "-1" gives 4294967295, so checksums written
// as signed numbers are accepted too.
bool CrcList::ParseChecksum(const char* word, size_t length, uint32_t* value)
{
    size_t i = 0;
    bool negative = false;
    if (i < length && (word[i] == '+' || word[i] == '-')) {
        negative = word[i] == '-';
        ++i;
    }
    if (i == length) {
        return false;
    }
    uint32_t result = 0;
    for (; i < length; ++i) {
        if (word[i] < '0' || word[i] > '9') {
            return false;
        }
        // Unsigned arithmetic wraps: the value is taken modulo 2^32.
        result = result * 10u + static_cast<uint32_t>(word[i] - '0');
    }
    *value = negative ? 0u - result : result;
    return true;
}

// A dynamic list holds pairs of name and checksum. A static one holds names only, whose checksum
// is 0 until Set supplies it. A malformed pair ends the load, and the entries before it stay.
void CrcList::Load(const char* path, bool dynamic)
{
    FileStream stream(path, FsLocation::Data | FsFlag::Read);
    if (!stream.IsOpened() || !stream.CanRead()) {
        return;
    }
    const uint32_t size = stream.GetSize();
    // One byte more for the terminator. The cast makes the sum a size_t, so with 64-bit sizes even
    // the largest uint32_t does not wrap to 0.
    std::unique_ptr<char[]> text(new (std::nothrow) char[size + static_cast<size_t>(1)]);
    if (!text) {
        ZKF_ASSERT_MSG(false, "out of memory reading %s (%u bytes)", path, size);
        return;
    }
    const int32_t read = stream.Read(text.get(), size);
    if (read <= 0) {
        return;
    }
    text[read] = '\0';

    WordReader words(text.get(), static_cast<size_t>(read));
    const char* word;
    size_t length;
    while (words.Next(&word, &length)) {
        const std::string name(word, length);
        uint32_t checksum = 0;
        if (dynamic) {
            if (!words.Next(&word, &length) || !ParseChecksum(word, length, &checksum)) {
                return;
            }
        }
        Add(name.c_str(), checksum, dynamic);
    }
}

// The seed is the checksum so far: passing the result of one block as the seed of the next gives
// the checksum of both together. A fresh sum starts at 0.
uint32_t CrcList::Crc32(const void* data, size_t size, uint32_t seed)
{
    return static_cast<uint32_t>(crc32_z(seed, static_cast<const Bytef*>(data), data ? size : 0));
}

bool CrcList::Has(const char* name)
{
    return FindEntry(name) != nullptr;
}

bool CrcList::Check(const char* name, const void* data, size_t size)
{
    const Entry* entry = FindEntry(name);
    return !entry || Crc32(data, size, 0) == entry->checksum;
}

// An unknown name is ignored, so it must have been added by Load or Add before.
void CrcList::Set(const char* name, uint32_t checksum, bool dynamic)
{
    if (Entry* entry = FindEntry(name)) {
        entry->checksum = checksum;
        entry->dynamic = dynamic;
    }
}

void CrcList::Add(const char* name, uint32_t checksum, bool dynamic)
{
    if (!name) {
        return;
    }
    // try_emplace leaves an existing entry alone, so a name that occurs in two lists keeps the
    // values loaded first.
    Entries().try_emplace(std::string(name), Entry{checksum, dynamic});
}

void CrcList::UpdateDynamic(const char* name, const void* data, size_t size)
{
    Entry* entry = FindEntry(name);
    if (!entry || !entry->dynamic) {
        return;
    }
    entry->checksum = Crc32(data, size, entry->checksum);
    SaveDynamic();
}

void CrcList::SetDynamicListPath(const char* path)
{
    DynamicListPath().assign(path ? path : "");
}

const char* CrcList::GetDynamicListPath()
{
    return DynamicListPath().c_str();
}

// Writes the dynamic entries as lines of name and checksum, the form Load reads back. They go to a
// temporary file that is renamed over the list at the end, so a failed write leaves the old list
// as it was. Without a list path it returns false.
bool CrcList::SaveDynamic()
{
    const std::string& path = DynamicListPath();
    if (path.empty()) {
        return false;
    }
    std::string text;
    for (const auto& [name, entry] : Entries()) {
        if (!entry.dynamic) {
            continue;
        }
        // A 32-bit value has at most 10 digits, so 16 bytes hold it with its terminator.
        char number[16];
        std::snprintf(number, sizeof(number), "%u", entry.checksum);
        text.append(name).append(" ").append(number).append("\n");
    }

    const std::string temporary = path + ".tmp";
    {
        // The inner scope ends the stream's life before the rename below.
        FileStream stream(temporary.c_str(), FsLocation::Data | FsFlag::Write | FsFlag::Create | FsFlag::Truncate);
        if (!stream.IsOpened() || !stream.CanWrite()) {
            return false;
        }
        const int32_t written = stream.Write(text.data(), static_cast<uint32_t>(text.size()));
        if (written != static_cast<int32_t>(text.size())) {
            // Closed by hand, because the file is removed while the stream is still in scope.
            stream.Close();
            std::remove(NativeDataPath(temporary.c_str()).c_str());
            return false;
        }
    }
    const std::string native = NativeDataPath(path.c_str());
    const std::string nativeTemporary = NativeDataPath(temporary.c_str());
    if (native.empty() || nativeTemporary.empty() || std::rename(nativeTemporary.c_str(), native.c_str()) != 0) {
        std::remove(nativeTemporary.c_str());
        return false;
    }
    return true;
}

bool CrcList::Get(const char* name, uint32_t* checksum, bool* dynamic)
{
    const Entry* entry = FindEntry(name);
    if (!entry) {
        return false;
    }
    if (checksum) {
        *checksum = entry->checksum;
    }
    if (dynamic) {
        *dynamic = entry->dynamic;
    }
    return true;
}

size_t CrcList::GetCount()
{
    return Entries().size();
}

// Forgets the list path as well, so SaveDynamic returns false until a path is set again.
void CrcList::Clear()
{
    Entries().clear();
    DynamicListPath().clear();
}

FsChecksumVerifier& CrcList::GetVerifier()
{
    static Verifier verifier;
    return verifier;
}

}  // namespace zkf
