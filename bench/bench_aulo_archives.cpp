// The audio engine's archives: finding one name among 10,000 entries of a
// scanned zip, an indexed zip and a packed archive, each beside a
// std::unordered_map lookup of the same names; and mounting the zip by
// scanning its local headers against mounting it from its "ZET_" index. The
// archives are files in a temporary folder (the readers go through the
// engine's file system), so mounting includes the reads from the page cache.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "aulo/io/FileSystemInterface.h"
#include "aulo/io/PackedArchive.h"
#include "aulo/io/ZipArchive.h"

namespace bench_aulo_archives {

namespace {

// Shares no factor with the 7919 stride used by the lookup loops, so those loops reach every name.
// A new count must keep that property.
constexpr int kEntryCount = 10000;
// Both seeds hash the names and are also written into the pack header, so the stored hashes and
// the header always agree.
constexpr uint32_t kSeed1 = 0x2F0BEA55;
constexpr uint32_t kSeed2 = 0x7C1E9A11;

// Appends the low byte first, whatever the host's byte order: 0x1234 becomes 34 12.
void PutU16(std::string& out, uint32_t value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void PutU32(std::string& out, uint32_t value)
{
    PutU16(out, value & 0xFFFF);
    PutU16(out, value >> 16);
}

std::string EntryName(int i)
{
    return "sounds/sfx/effect_" + std::to_string(i) + ".wav";
}

// Builds three files holding the same names and data sizes, so the lookups differ only in archive
// format. The folder lives as long as the object.
struct Archives {
    std::filesystem::path folder;
    std::string scanned;
    std::string indexed;
    std::string packed;
    std::vector<std::string> names;

    Archives()
    {
        // A random folder name keeps simultaneous runs from overwriting each other's files.
        std::random_device random;
        folder = std::filesystem::temp_directory_path() / ("aulo-bench-" + std::to_string(random()));
        std::filesystem::create_directories(folder);
        std::string zip;
        std::string index;
        PutU32(index, kEntryCount);
        struct Row {
            uint32_t hash1, hash2, size, offset;
        };
        std::vector<Row> rows;
        std::string body;
        for (int i = 0; i < kEntryCount; ++i) {
            const std::string name = EntryName(i);
            // Sizes cycle from 16 to 47 bytes; entry 33, for example, gets 17.
            const std::string data(16 + i % 32, 'x');
            names.push_back(name);
            PutU32(zip, 0x04034B50);
            // Version needed, flags, method, time and date of a zip local header. Method 0 means
            // stored, which is why the compressed and uncompressed sizes below are equal.
            for (const uint32_t field : {10u, 0u, 0u, 0u, 0u}) {
                PutU16(zip, field);
            }
            PutU32(zip, 0);
            PutU32(zip, static_cast<uint32_t>(data.size()));
            PutU32(zip, static_cast<uint32_t>(data.size()));
            PutU16(zip, static_cast<uint32_t>(name.size()));
            PutU16(zip, 0);
            zip += name;
            PutU32(index, static_cast<uint32_t>(name.size()));
            index += name;
            // Taken after the header and name are appended but before the data, so it is the
            // offset of the data itself. Entry 0 has a 30-byte header and a 23-byte name, giving
            // 53.
            PutU32(index, static_cast<uint32_t>(zip.size()));
            PutU16(index, 0);
            PutU16(index, 0);
            PutU32(index, static_cast<uint32_t>(data.size()));
            PutU32(index, static_cast<uint32_t>(data.size()));
            PutU16(index, 0);
            // The offset counts from the start of the file, past the 128-byte header, and must be
            // computed before body grows. Entries 0, 1 and 2 start at 128, 144 and 161.
            rows.push_back({aulo::PackedArchive::HashName(name.data(), name.size(), kSeed1),
                            aulo::PackedArchive::HashName(name.data(), name.size(), kSeed2),
                            static_cast<uint32_t>(data.size()), static_cast<uint32_t>(128 + body.size())});
            zip += data;
            body += data;
        }
        // Rows go out in ascending hash1 order, with hash2 breaking ties. The bodies stay in
        // creation order, since each row carries its own offset.
        std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
            return a.hash1 != b.hash1 ? a.hash1 < b.hash1 : a.hash2 < b.hash2;
        });
        std::string pack = "Aularch1";
        pack.resize(16, '\0');
        PutU32(pack, kEntryCount);
        PutU32(pack, 0);
        const uint32_t tableAt = static_cast<uint32_t>(128 + body.size());
        for (const uint32_t offset : {tableAt, tableAt, 0u, 0u, 0u, kSeed1, kSeed2}) {
            PutU32(pack, offset);
        }
        // Only 52 bytes are filled so far; the zero padding makes the 128 assumed by the row
        // offsets and tableAt true.
        pack.resize(128, '\0');
        pack += body;
        for (const Row& row : rows) {
            for (const uint32_t field : {row.hash1, row.hash2, row.size, row.offset}) {
                PutU32(pack, field);
            }
        }
        scanned = Write("scanned.zip", zip);
        std::string trailer = "ZET_";
        // The distance from the end of the file back to the start of the index: the index plus
        // this 8-byte trailer.
        PutU32(trailer, static_cast<uint32_t>(index.size() + 8));
        indexed = Write("indexed.zip", zip + index + trailer);
        packed = Write("packed.pak", pack);
    }

    ~Archives()
    {
        // The error_code overload reports a failed removal here instead of throwing from the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::string Write(const char* name, const std::string& bytes) const
    {
        const std::string path = (folder / name).string();
        if (FILE* file = std::fopen(path.c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
        }
        return path;
    }
};

const Archives& GetArchives()
{
    // Built on the first call, then shared by all the benchmarks; its destructor removes the
    // folder at normal exit.
    static const Archives archives;
    return archives;
}

template <typename Archive>
void FindAll(benchmark::State& state, const Archive& archive)
{
    const std::vector<std::string>& names = GetArchives().names;
    size_t i = 0;
    for (auto _ : state) {
        uint32_t offset = 0;
        uint32_t size = 0;
        benchmark::DoNotOptimize(archive.FindEntry(names[i].c_str(), &offset, &size));
        benchmark::DoNotOptimize(offset);
        // Strides through the names out of order, 0, 7919, 5838 and so on, visiting all 10,000
        // before repeating.
        i = (i + 7919) % names.size();
    }
}

void BM_FindInScannedZip(benchmark::State& state)
{
    // Mounted before the loop, so only lookups are timed.
    aulo::ZipArchive archive(GetArchives().scanned.c_str(), true, false);
    FindAll(state, archive);
}
BENCHMARK(BM_FindInScannedZip);

void BM_FindInIndexedZip(benchmark::State& state)
{
    aulo::ZipArchive archive(GetArchives().indexed.c_str(), true, false);
    FindAll(state, archive);
}
BENCHMARK(BM_FindInIndexedZip);

void BM_FindInPackedArchive(benchmark::State& state)
{
    aulo::PackedArchive archive(GetArchives().packed.c_str(), true, false, false);
    FindAll(state, archive);
}
BENCHMARK(BM_FindInPackedArchive);

// The peer: the same names in a hash map.
void BM_FindInUnorderedMap(benchmark::State& state)
{
    std::unordered_map<std::string, std::pair<uint32_t, uint32_t>> map;
    const std::vector<std::string>& names = GetArchives().names;
    for (size_t i = 0; i < names.size(); ++i) {
        map.emplace(names[i], std::make_pair(static_cast<uint32_t>(i), 16u));
    }
    size_t i = 0;
    for (auto _ : state) {
        // The key type is std::string, so each lookup also pays for building a temporary from the
        // C string.
        const auto found = map.find(names[i].c_str());
        benchmark::DoNotOptimize(found);
        i = (i + 7919) % names.size();
    }
}
BENCHMARK(BM_FindInUnorderedMap);

void BM_MountByScan(benchmark::State& state)
{
    for (auto _ : state) {
        // Constructed and destroyed in every iteration, so the time covers unmounting as well as
        // mounting.
        aulo::ZipArchive archive(GetArchives().scanned.c_str(), true, false);
        benchmark::DoNotOptimize(archive.GetEntryCount());
    }
}
BENCHMARK(BM_MountByScan)->Unit(benchmark::kMillisecond);

void BM_MountByIndex(benchmark::State& state)
{
    for (auto _ : state) {
        // The same entries as the scanned file, followed by the index and trailer.
        aulo::ZipArchive archive(GetArchives().indexed.c_str(), true, false);
        benchmark::DoNotOptimize(archive.GetEntryCount());
    }
}
BENCHMARK(BM_MountByIndex)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench_aulo_archives
