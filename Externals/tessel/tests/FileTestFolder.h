/*
 * Gives file tests a temporary folder bound to a file system object, and builders for predictable
 * bytes, zip archives and PAK archives. The builders are free functions that return strings and
 * touch no disk; a test can hand their result to the folder's write(). Both archive builders grow
 * a directory beside the entry data and join the two at the end, since an entry's offset is known
 * only once everything before it is laid out.
 */
#pragma once

#include <zlib.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "zkf/io/FileStreamManager.h"
#include "zkf/io/Fs.h"
#include "zktest/TempFolder.h"

namespace tesseltest {

// A fresh temporary folder that the framework's file system uses as its data
// directory; removed with everything in it.
class FileTestFolder {
public:
    FileTestFolder() : m_folder("tessel-io"), m_fs(std::make_unique<zkf::Fs>())
    {
        // Set before the stream manager is created, so the manager's constructor already runs with
        // the data directory in place.
        m_fs->SetDataDir(m_folder.Path().c_str());
        m_manager = std::make_unique<zkf::FileStreamManager>();
    }
    // The fixture owns a folder on disk, so it must have one owner; deleting the copy also rules
    // out moving it.
    FileTestFolder(const FileTestFolder&) = delete;
    FileTestFolder& operator=(const FileTestFolder&) = delete;

    zkf::Fs& fs() { return *m_fs; }
    const std::string& path() const { return m_folder.Path(); }
    std::string operator/(const std::string& name) const { return m_folder / name; }

    void makeDir(const std::string& name) const { m_folder.MakeDir(name); }
    void write(const std::string& name, const std::string& bytes) const { m_folder.Write(name, bytes); }
    std::string read(const std::string& name) const { return m_folder.Read(name); }

private:
    // Declared first: the file system and stream manager go before the folder.
    zktest::TempFolder m_folder;
    std::unique_ptr<zkf::Fs> m_fs;
    // No accessor hands this out; it is held so that a manager exists as long as the fixture does.
    std::unique_ptr<zkf::FileStreamManager> m_manager;
};

// Bytes `size` long: byte i is (i * 7 + 3) & 0xFF.
inline std::string patternBytes(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        // 7 is odd, so the pattern repeats only after 256 bytes: it starts 3, 10, 17, and byte 37
        // wraps to 6. Data read from a slightly wrong offset therefore does not match.
        bytes[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    }
    return bytes;
}

// Appends the low `bytes` bytes of `value`, least significant first, and drops the rest: 0x12345
// with 2 bytes gives 45 23. `bytes` must not exceed 4, as a shift by 32 is undefined.
inline void putLittleEndian(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// A zip archive of stored (uncompressed) entries, in the given order.
inline std::string makeStoredZip(const std::vector<std::pair<std::string, std::string>>& entries)
{
    std::string archive;
    std::string directory;
    for (const auto& [name, data] : entries) {
        // Taken before the local header is appended, so it points at that header. With a 5-byte
        // name and 10 bytes of data the first entry fills 30 + 5 + 10 bytes, and the second starts
        // at 45.
        const uint32_t offset = static_cast<uint32_t>(archive.size());
        const uint32_t crc = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
        const uint32_t size = static_cast<uint32_t>(data.size());
        const uint32_t nameLength = static_cast<uint32_t>(name.size());

        putLittleEndian(archive, 0x04034b50, 4);
        putLittleEndian(archive, 10, 2);  // version needed
        putLittleEndian(archive, 0, 2);   // flags
        putLittleEndian(archive, 0, 2);   // stored
        putLittleEndian(archive, 0, 4);   // time and date
        putLittleEndian(archive, crc, 4);
        // Compressed and uncompressed size are equal because the data is stored as is.
        putLittleEndian(archive, size, 4);
        putLittleEndian(archive, size, 4);
        putLittleEndian(archive, nameLength, 2);
        putLittleEndian(archive, 0, 2);
        archive += name;
        archive += data;

        // The central directory record repeats the checksum, sizes and name, and adds the offset
        // of the local header.
        putLittleEndian(directory, 0x02014b50, 4);
        putLittleEndian(directory, 20, 2);
        putLittleEndian(directory, 10, 2);
        putLittleEndian(directory, 0, 2);
        putLittleEndian(directory, 0, 2);
        putLittleEndian(directory, 0, 4);
        putLittleEndian(directory, crc, 4);
        putLittleEndian(directory, size, 4);
        putLittleEndian(directory, size, 4);
        putLittleEndian(directory, nameLength, 2);
        putLittleEndian(directory, 0, 2);  // extra
        putLittleEndian(directory, 0, 2);  // comment
        putLittleEndian(directory, 0, 2);  // disk
        putLittleEndian(directory, 0, 2);  // internal attributes
        putLittleEndian(directory, 0, 4);  // external attributes
        putLittleEndian(directory, offset, 4);
        directory += name;
    }
    const uint32_t directoryOffset = static_cast<uint32_t>(archive.size());
    archive += directory;
    // The end record closes the archive. Its entry counts are 2 bytes wide, so a list must stay
    // below 65536 entries; an empty list yields just this 22-byte record.
    putLittleEndian(archive, 0x06054b50, 4);
    putLittleEndian(archive, 0, 2);
    putLittleEndian(archive, 0, 2);
    putLittleEndian(archive, static_cast<uint32_t>(entries.size()), 2);
    putLittleEndian(archive, static_cast<uint32_t>(entries.size()), 2);
    putLittleEndian(archive, static_cast<uint32_t>(directory.size()), 4);
    putLittleEndian(archive, directoryOffset, 4);
    putLittleEndian(archive, 0, 2);
    return archive;
}

// A PAK archive: "PACK", directory offset and length, the data, then one
// 64-byte record (56-byte name, offset, length) per entry.
inline std::string makePak(const std::vector<std::pair<std::string, std::string>>& entries)
{
    std::string data;
    std::string directory;
    for (const auto& [name, bytes] : entries) {
        // Longer names are cut to 56 bytes and then carry no terminating zero; shorter ones are
        // padded with zeros.
        std::string record = name.substr(0, 56);
        record.resize(56, '\0');
        // 12 is the header size, and `data` does not hold this entry yet. Entries of 5 and 3 bytes
        // get offsets 12 and 17, and the directory starts at 20.
        putLittleEndian(record, static_cast<uint32_t>(12 + data.size()), 4);
        putLittleEndian(record, static_cast<uint32_t>(bytes.size()), 4);
        directory += record;
        data += bytes;
    }
    std::string archive = "PACK";
    putLittleEndian(archive, static_cast<uint32_t>(12 + data.size()), 4);
    putLittleEndian(archive, static_cast<uint32_t>(directory.size()), 4);
    return archive + data + directory;
}

}  // namespace tesseltest
