// Loading a 20 MB binary Collada resource (one read into its block and every
// relocation entry checked) beside copying the same bytes out of memory; and
// reading a packed on-demand block (read, inflate, publish) beside reading
// the same bytes and inflating them with zlib's `uncompress`.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include <unistd.h>

#include <boost/intrusive_ptr.hpp>

#include "bdae/Writer.h"
#include "tessel/collada/CColladaOnDemandReader.h"
#include "tessel/collada/CColladaResFile.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/collada/SResFileImage.h"
#include "tessel/collada/res/ResLayout.h"
#include "tessel/collada/res/onDemandPointer.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/io/CMemoryReadFile.h"
#include "zkf/io/FileStreamManager.h"
#include "zkf/io/Fs.h"

namespace bench_bdae {

namespace {

// 20 MB of 16-byte records, each with one stored reference to the next.
const std::vector<uint8_t>& bigResource()
{
    static const std::vector<uint8_t> bytes = [] {
        bdae::Writer writer;
        constexpr uint32_t kRecords = 20u * 1024 * 1024 / 20;
        const uint32_t first = writer.allocate(kRecords * 16);
        for (uint32_t i = 0; i + 1 < kRecords; ++i) {
            writer.putReference(first + i * 16, first + (i + 1) * 16);
        }
        return writer.finish();
    }();
    return bytes;
}

void BM_LoadAndCheckResource(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = bigResource();
    for (auto _ : state) {
        auto file = tessel::io::createMemoryReadFile(bytes.data(), static_cast<tessel::s32>(bytes.size()), "b", false);
        tessel::collada::SResFileImage image;
        benchmark::DoNotOptimize(image.load(file.get(), nullptr));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_LoadAndCheckResource)->Unit(benchmark::kMillisecond);

// Peer: reading the same bytes into a fresh block.
void BM_ReadSameBytes(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = bigResource();
    for (auto _ : state) {
        auto file = tessel::io::createMemoryReadFile(bytes.data(), static_cast<tessel::s32>(bytes.size()), "b", false);
        std::unique_ptr<uint8_t[]> block(new uint8_t[bytes.size()]);
        benchmark::DoNotOptimize(file->read(block.get(), static_cast<tessel::u32>(bytes.size())));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ReadSameBytes)->Unit(benchmark::kMillisecond);

namespace lay = tessel::collada::res::layout;

// A resource on disk whose one mesh block is 4 MB of words that pack about
// four to one, loaded through the manager without reading the block.
struct PackedBlockFile {
    static constexpr uint32_t kWords = 1024 * 1024;
    std::filesystem::path folder;
    std::unique_ptr<zkf::Fs> fs = std::make_unique<zkf::Fs>();
    std::unique_ptr<zkf::FileStreamManager> streams = std::make_unique<zkf::FileStreamManager>();
    boost::intrusive_ptr<tessel::io::CFileSystem> fileSystem;
    boost::intrusive_ptr<tessel::collada::CColladaResFileManager> manager;
    boost::intrusive_ptr<tessel::collada::CColladaResFile> file;
    uint32_t record = 0;

    PackedBlockFile()
    {
        folder = std::filesystem::temp_directory_path() / ("bench_bdae_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        fs->SetDataDir(folder.c_str());
        bdae::Writer writer;
        writer.putString(bdae::Writer::Root + lay::RootVersion, lay::VersionText);
        const uint32_t geometries =
            writer.allocateArray(bdae::Writer::Root + lay::RootGeometries, 1, lay::GeometrySize);
        const uint32_t block = writer.allocate(lay::BlockSize);
        writer.putSelfRelative(geometries + 12, block);
        std::vector<uint8_t> data(4 * kWords);
        uint32_t seed = 12345;
        for (uint32_t i = 0; i < kWords; ++i) {
            seed = seed * 1103515245u + 12345u;
            const uint32_t word = (seed >> 16) & 0xff;
            std::memcpy(data.data() + 4 * i, &word, 4);
        }
        writer.putTailBlock(block, data, {}, true);
        const std::vector<uint8_t> bytes = writer.finish();
        std::ofstream(folder / "packed.bdae", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        fileSystem = new tessel::io::CFileSystem(fs.get());
        manager = new tessel::collada::CColladaResFileManager(fileSystem.get());
        file = manager->load("packed.bdae", 0);
        record = writer.fileOffset(block) - 4 * writer.relocationCount();
    }
    ~PackedBlockFile()
    {
        file = nullptr;
        manager = nullptr;
        std::filesystem::remove_all(folder);
    }
    const uint8_t* fields() const { return file->getImage().at(record, lay::BlockSize); }
    uint32_t read32(uint32_t field) const
    {
        uint32_t value;
        std::memcpy(&value, fields() + field, 4);
        return value;
    }
};

void BM_ReadPackedBlock(benchmark::State& state)
{
    PackedBlockFile packed;
    tessel::collada::CColladaOnDemandReader reader(packed.file.get());
    tessel::collada::res::onDemandPointer block(packed.file.get(), packed.record);
    for (auto _ : state) {
        benchmark::DoNotOptimize(block.acquire(reader));
        // The only user lets go: the next round reads and inflates again.
        block.release();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 4 * PackedBlockFile::kWords);
}
BENCHMARK(BM_ReadPackedBlock)->Unit(benchmark::kMillisecond);

// Peer: the same packed bytes read through the same reader and inflated by
// zlib into a fresh buffer.
void BM_ReadAndUncompress(benchmark::State& state)
{
    PackedBlockFile packed;
    tessel::collada::CColladaOnDemandReader reader(packed.file.get());
    const uint32_t position = packed.read32(lay::BlockPosition);
    const uint32_t packedSize = packed.read32(lay::BlockPackedSize);
    for (auto _ : state) {
        std::vector<uint8_t> input(packedSize);
        reader.read(packedSize, position, input.data());
        std::unique_ptr<uint32_t[]> output(new uint32_t[PackedBlockFile::kWords]);
        uLongf size = 4 * PackedBlockFile::kWords;
        benchmark::DoNotOptimize(uncompress(reinterpret_cast<Bytef*>(output.get()), &size, input.data(), packedSize));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 4 * PackedBlockFile::kWords);
}
BENCHMARK(BM_ReadAndUncompress)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench_bdae
