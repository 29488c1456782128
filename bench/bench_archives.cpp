// Zip archive reading: inflating a 32 MiB deflated entry against zlib's own
// uncompress of the same data, and finding or opening one name among 10,000
// entries against std::map and std::unordered_map lookups. The archives are
// built in memory, so the figures leave the disk out.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "tessel/io/CMemoryReadFile.h"
#include "tessel/io/CZipReader.h"

namespace bench_archives {

namespace {

using tessel::s32;
using tessel::u16;
using tessel::u32;

// 33,554,432 bytes, which still fits a signed 32-bit int, as the casts to s32 for file sizes need.
constexpr u32 kInflatedSize = 32u << 20;
// Must stay at or below 65,535, since buildZip writes the entry count into 16-bit fields.
constexpr int kEntryCount = 10000;

// Writes the low byte first by shifting, so the result does not depend on the host's byte order.
// Bits above the lowest 16 are dropped.
void appendU16(std::string& out, u32 value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

// Low half first: 0x04034b50 becomes the bytes 50 4b 03 04, the "PK" mark that opens a local
// header.
void appendU32(std::string& out, u32 value)
{
    appendU16(out, value & 0xFFFF);
    appendU16(out, value >> 16);
}

// crc and uncompressedSize describe the inflated bytes, whatever method is used. With method 0
// data holds those same bytes; with method 8 it holds a raw deflate stream.
struct ZipEntryData {
    std::string name;
    std::string data;  // as stored in the archive
    u16 method;
    u32 crc;
    u32 uncompressedSize;
};

// A zip archive of the entries, without comment.
std::string buildZip(const std::vector<ZipEntryData>& entries)
{
    std::string zip;
    std::string directory;
    for (const ZipEntryData& entry : entries) {
        // Taken before anything of this entry is appended, because the directory record has to
        // point at the local header's first byte.
        const u32 localOffset = static_cast<u32>(zip.size());
        // The run of fields that local headers and directory records share, in the same order. It
        // starts with the version needed to extract; the zero flags mean that the sizes stand here
        // and not in a descriptor after the data.
        auto header = [&](std::string& out) {
            appendU16(out, 20);
            appendU16(out, 0);
            appendU16(out, entry.method);
            // Four bytes for two 16-bit fields, the modification time and date.
            appendU32(out, 0);
            appendU32(out, entry.crc);
            appendU32(out, static_cast<u32>(entry.data.size()));
            appendU32(out, entry.uncompressedSize);
            appendU16(out, static_cast<u32>(entry.name.size()));
            appendU16(out, 0);
        };
        appendU32(zip, 0x04034b50);
        header(zip);
        zip += entry.name;
        zip += entry.data;

        appendU32(directory, 0x02014b50);
        // The version that made the entry, a field only the directory record has, ahead of the
        // shared run.
        appendU16(directory, 20);
        header(directory);
        // Comment length, disk number and internal attributes, then the 32-bit external
        // attributes, all zero.
        appendU16(directory, 0);
        appendU16(directory, 0);
        appendU16(directory, 0);
        appendU32(directory, 0);
        appendU32(directory, localOffset);
        directory += entry.name;
    }
    // Read before the directory is appended, while the archive's size is still the directory's
    // start.
    const u32 directoryOffset = static_cast<u32>(zip.size());
    zip += directory;
    appendU32(zip, 0x06054b50);
    appendU16(zip, 0);
    appendU16(zip, 0);
    // The count goes in twice: entries on this disk and entries in total, equal for a one-disk
    // archive.
    appendU16(zip, static_cast<u32>(entries.size()));
    appendU16(zip, static_cast<u32>(entries.size()));
    appendU32(zip, static_cast<u32>(directory.size()));
    appendU32(zip, directoryOffset);
    appendU16(zip, 0);
    return zip;
}

// Text-like data that deflates to about a third.
std::string makePayload()
{
    static const char* const kWords[] = {"track", "lap",    "engine", "town",   "road", "house", "bridge", "tyre",
                                         "boost", "finish", "corner", "garage", "fuel", "brake", "drift",  "crowd"};
    std::string out;
    out.reserve(kInflatedSize);
    // A fixed seed gives the same payload, and so the same compressed sizes, on every run.
    uint32_t state = 12345;
    while (out.size() < kInflatedSize) {
        // Unsigned wrap-around is part of the generator. The first step gives 3554416254: bits 16
        // to 19 are 12, picking "fuel", bit 12 is set, adding a space, and bits 8 to 10 are 6, so
        // no number follows.
        state = state * 1103515245u + 12345u;
        out += kWords[(state >> 16) & 15];
        out += (state >> 12) & 1 ? ' ' : '\n';
        if (((state >> 8) & 7) == 0) {
            out += std::to_string(state % 1000);
        }
    }
    // The last word or number can run past the end; the checksum and the sizes count on exactly
    // kInflatedSize bytes.
    out.resize(kInflatedSize);
    return out;
}

// Negative window bits leave out the zlib header and trailer, which is the form zip method 8
// stores. The buffer has deflateBound's worst-case size, so one call with Z_FINISH can take the
// whole input.
std::string rawDeflate(const std::string& data)
{
    z_stream stream{};
    deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Compresses one payload twice at level 6, as a zip entry and as a zlib stream, so both benchmarks
// inflate the same content.
struct InflateFixture {
    InflateFixture()
    {
        const std::string payload = makePayload();
        const u32 crc = static_cast<u32>(crc32(0L, reinterpret_cast<const Bytef*>(payload.data()), kInflatedSize));
        zip = buildZip({{"big.bin", rawDeflate(payload), 8, crc, kInflatedSize}});

        // Goes in as the buffer's capacity and comes back as the length written, hence the second
        // resize.
        uLongf bound = compressBound(kInflatedSize);
        zlibData.resize(bound);
        compress2(reinterpret_cast<Bytef*>(zlibData.data()), &bound, reinterpret_cast<const Bytef*>(payload.data()),
                  kInflatedSize, 6);
        zlibData.resize(bound);
    }
    std::string zip;
    std::string zlibData;
};

// Built on the first call, which both benchmarks make ahead of their timed loops.
InflateFixture& inflateFixture()
{
    static InflateFixture fixture;
    return fixture;
}

void BM_ZipOpenDeflated32MiB(benchmark::State& state)
{
    const std::string& zip = inflateFixture().zip;
    boost::intrusive_ptr<tessel::io::CZipReader> reader(new tessel::io::CZipReader(
        tessel::io::createMemoryReadFile(zip.data(), static_cast<s32>(zip.size()), "big.zip", false), true, true, 1,
        false));
    for (auto _ : state) {
        boost::intrusive_ptr<tessel::io::IReadFile> file = reader->openFile(0);
        // SkipWithError does not leave the loop by itself, so the break is needed.
        if (!file || file->getSize() != static_cast<s32>(kInflatedSize)) {
            state.SkipWithError("entry did not inflate");
            break;
        }
        benchmark::DoNotOptimize(file->getData());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kInflatedSize);
}
BENCHMARK(BM_ZipOpenDeflated32MiB)->Unit(benchmark::kMillisecond);

// The peer allocates its output each time too, as an opened entry does.
void BM_ZlibUncompress32MiB(benchmark::State& state)
{
    const std::string& data = inflateFixture().zlibData;
    for (auto _ : state) {
        // No value initialisation, so the timing does not include zeroing 32 MiB.
        std::unique_ptr<Bytef[]> out(new Bytef[kInflatedSize]);
        // Set anew each pass, since uncompress overwrites it with the length produced.
        uLongf size = kInflatedSize;
        if (uncompress(out.get(), &size, reinterpret_cast<const Bytef*>(data.data()),
                       static_cast<uLong>(data.size())) != Z_OK) {
            state.SkipWithError("uncompress failed");
            break;
        }
        benchmark::DoNotOptimize(out.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kInflatedSize);
}
BENCHMARK(BM_ZlibUncompress32MiB)->Unit(benchmark::kMillisecond);

// zip is declared before reader, so reader is released first, while the bytes it was given still
// exist.
struct ManyEntries {
    ManyEntries()
    {
        std::vector<ZipEntryData> entries;
        char name[64];
        for (int i = 0; i < kEntryCount; ++i) {
            // Entry 123 becomes "data/dir023/file00123.dat". The file number alone is unique, so
            // cutting the path still leaves 10,000 distinct peer keys.
            std::snprintf(name, sizeof name, "data/dir%03d/file%05d.dat", i % 100, i);
            const std::string data = "entry " + std::to_string(i);
            entries.push_back({name, data, 0,
                               static_cast<u32>(crc32(0L, reinterpret_cast<const Bytef*>(data.data()),
                                                      static_cast<uInt>(data.size()))),
                               static_cast<u32>(data.size())});
            names.push_back(name);
            // The peers get the key the reader would look up: the name after
            // its path.
            orderedPeer[names.back().substr(names.back().rfind('/') + 1)] = i;
            hashedPeer[names.back().substr(names.back().rfind('/') + 1)] = i;
        }
        // zip must not change after this, as the reader's file is made from its buffer.
        zip = buildZip(entries);
        reader = new tessel::io::CZipReader(
            tessel::io::createMemoryReadFile(zip.data(), static_cast<s32>(zip.size()), "many.zip", false), true, true,
            1, false);
        // Lookups in a scattered order.
        for (int i = 0; i < kEntryCount; ++i) {
            // 7919 shares no factor with 10,000, so each index comes up exactly once: 0, 7919,
            // 5838 and so on.
            order.push_back(static_cast<int>((static_cast<uint64_t>(i) * 7919u) % kEntryCount));
        }
    }
    std::string zip;
    std::vector<std::string> names;
    std::vector<int> order;
    std::map<std::string, int> orderedPeer;
    std::unordered_map<std::string, int> hashedPeer;
    boost::intrusive_ptr<tessel::io::CZipReader> reader;
};

ManyEntries& manyEntries()
{
    static ManyEntries fixture;
    return fixture;
}

void BM_ZipFindFile10k(benchmark::State& state)
{
    ManyEntries& f = manyEntries();
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.reader->findFile(f.names[f.order[next]].c_str()));
        // Wraps with a comparison, keeping a division out of the timed loop.
        next = next + 1 == f.order.size() ? 0 : next + 1;
    }
}
BENCHMARK(BM_ZipFindFile10k);

// The peers are handed the full name too and cut its path the same way, so
// that every side pays for building its key.
template <class Map>
void peerFind(benchmark::State& state, const Map& map)
{
    ManyEntries& f = manyEntries();
    size_t next = 0;
    for (auto _ : state) {
        const std::string& name = f.names[f.order[next]];
        // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole name would be
        // the key.
        const std::string key = name.substr(name.rfind('/') + 1);
        auto found = map.find(key);
        benchmark::DoNotOptimize(found == map.end() ? -1 : found->second);
        next = next + 1 == f.order.size() ? 0 : next + 1;
    }
}

void BM_StdMapFind10k(benchmark::State& state)
{
    peerFind(state, manyEntries().orderedPeer);
}
BENCHMARK(BM_StdMapFind10k);

void BM_StdUnorderedMapFind10k(benchmark::State& state)
{
    peerFind(state, manyEntries().hashedPeer);
}
BENCHMARK(BM_StdUnorderedMapFind10k);

// Finding the name and handing out a pooled window onto the stored entry.
void BM_ZipCreateAndOpenStored10k(benchmark::State& state)
{
    ManyEntries& f = manyEntries();
    size_t next = 0;
    for (auto _ : state) {
        // The handle is dropped at the end of each pass, so its release is timed too and the loop
        // holds one open file at a time.
        boost::intrusive_ptr<tessel::io::IReadFile> file = f.reader->createAndOpenFile(f.names[f.order[next]].c_str());
        benchmark::DoNotOptimize(file.get());
        next = next + 1 == f.order.size() ? 0 : next + 1;
    }
}
BENCHMARK(BM_ZipCreateAndOpenStored10k);

}  // namespace

}  // namespace bench_archives
