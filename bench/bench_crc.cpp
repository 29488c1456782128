// A checksum-verified open of a 32 MiB file (open, read it whole into a new
// block, CRC-32, compare) against zlib's crc32 alone over the same bytes
// already in memory, against open + pread into a new block + crc32 without
// the framework, and against the same open without verification. The file
// stays in the page cache.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/PeerFiles.h"
#include "zkf/io/CrcList.h"
#include "zkf/io/FileStream.h"
#include "zkf/io/Fs.h"

namespace bench_crc {

namespace {

constexpr uint32_t kFileSize = 32u << 20;

struct CrcBenchFile {
    CrcBenchFile() : content(kFileSize)
    {
        directory = zkbench::MakeScratchFolder("zkf-bench");
        for (size_t i = 0; i < content.size(); ++i) {
            content[i] = static_cast<uint8_t>(i * 31 + (i >> 12));
        }
        std::ofstream(directory + "/big.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
        zkf::CrcList::Add("big.bin", zkf::CrcList::Crc32(content.data(), content.size(), 0), false);
    }
    ~CrcBenchFile()
    {
        zkbench::RemoveFile((directory + "/big.bin").c_str());
        zkbench::RemoveEmptyFolder(directory.c_str());
    }

    std::string directory;
    std::vector<uint8_t> content;
};

CrcBenchFile& File()
{
    static CrcBenchFile file;
    return file;
}

// The framework's file system over the fixture's folder, for one benchmark:
// the framework has one per process, and the program's other files make
// their own.
struct CrcBenchFs {
    CrcBenchFs()
    {
        fs.SetDataDir(File().directory.c_str());
        fs.SetChecksumVerifier(&zkf::CrcList::GetVerifier());
    }

    zkf::Fs fs;
};

void OpenAndClose(benchmark::State& state, int flags)
{
    const CrcBenchFs files;
    for (auto _ : state) {
        zkf::FileStream stream("big.bin", flags);
        if (!stream.IsOpened()) {
            state.SkipWithError("open failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileSize);
}

void BM_VerifiedOpen(benchmark::State& state)
{
    OpenAndClose(state, zkf::FsFlag::Read | zkf::FsFlag::VerifyChecksum);
}
BENCHMARK(BM_VerifiedOpen)->Unit(benchmark::kMillisecond);

void BM_ZlibCrc32Alone(benchmark::State& state)
{
    const std::vector<uint8_t>& content = File().content;
    for (auto _ : state) {
        benchmark::DoNotOptimize(crc32_z(0, content.data(), content.size()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileSize);
}
BENCHMARK(BM_ZlibCrc32Alone)->Unit(benchmark::kMillisecond);

void BM_PreadAndCrc32(benchmark::State& state)
{
    const std::string path = File().directory + "/big.bin";
    for (auto _ : state) {
        const int fd = zkbench::OpenForReading(path.c_str());
        std::unique_ptr<uint8_t[]> block(new uint8_t[kFileSize]);
        const int64_t got = fd >= 0 ? zkbench::ReadAt(fd, block.get(), kFileSize, 0) : -1;
        if (fd >= 0) {
            zkbench::CloseFile(fd);
        }
        if (got != static_cast<ssize_t>(kFileSize)) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(crc32_z(0, block.get(), kFileSize));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileSize);
}
BENCHMARK(BM_PreadAndCrc32)->Unit(benchmark::kMillisecond);

void BM_PlainOpen(benchmark::State& state)
{
    OpenAndClose(state, zkf::FsFlag::Read);
}
BENCHMARK(BM_PlainOpen)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench_crc
