/*
 * Support code for tests that handle files as raw bytes carried in std::string. A test can build a
 * file image with putU16 and putU32, place it on disk with writeFile or in memory with memoryFile,
 * then compare what readFileBytes or readRest gives back. The integer helpers use little-endian
 * order and work on bytes that already exist, so the string must be sized beforehand.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/io/CMemoryReadFile.h"
#include "tessel/io/IReadFile.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

namespace tesseltest {

// A directory made for one test and removed with everything in it afterwards.
class ArchiveTempDir : public zktest::TempFolder {
public:
    ArchiveTempDir() : TempFolder("tessel-archive") {}
};

using zktest::RunProgram;

inline void writeFile(const std::string& path, const std::string& bytes)
{
    // An output stream does not create missing directories, so the parents must exist before it
    // opens.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The temporary stream closes at the end of this statement, so the bytes are flushed before
    // the function returns.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string readFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A memory read file owning a copy of `bytes`.
inline boost::intrusive_ptr<tessel::io::IReadFile> memoryFile(const std::string& bytes, const char* name)
{
    // The extra last byte stays unset and is not counted in the size passed on.
    auto* copy = new tessel::u8[bytes.size() + 1];
    std::memcpy(copy, bytes.data(), bytes.size());
    return tessel::io::createMemoryReadFile(copy, static_cast<tessel::s32>(bytes.size()), name, true);
}

// Everything from the file's position to its end.
inline std::string readRest(tessel::io::IReadFile& file)
{
    std::string out;
    char buffer[4096];
    for (;;) {
        const tessel::s32 got = file.read(buffer, sizeof buffer);
        // A negative count ends the loop just as zero does, so a failed read looks like the end of
        // the file.
        if (got <= 0) {
            return out;
        }
        out.append(buffer, static_cast<size_t>(got));
    }
}

inline void putU16(std::string& bytes, size_t at, uint16_t value)
{
    // Low byte first: 0x1234 is stored as 34 12.
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
}

inline void putU32(std::string& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes[at + static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

inline uint32_t getU32(const std::string& bytes, size_t at)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        // Without the unsigned cast, a byte such as 0x80 could be sign-extended and overwrite the
        // higher bits.
        value = (value << 8) | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
    }
    return value;
}

}  // namespace tesseltest
