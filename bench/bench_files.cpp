// Read throughput of a 64 MiB file in 16384-byte pieces: framework streams
// (sequential reads and the file-reading thread) against pread in a loop.
// The file is written once and stays in the page cache, so the figures
// compare the cost of the layers above the system call.

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/PeerFiles.h"
#include "zkf/io/FileStream.h"
#include "zkf/io/FileStreamManager.h"
#include "zkf/io/Fs.h"

namespace bench_files {

namespace {

constexpr uint32_t kFileSize = 64u << 20;
constexpr uint32_t kPiece = 16384;

struct BenchFile {
    BenchFile()
    {
        directory = zkbench::MakeScratchFolder("zkf-bench");
        path = directory + "/big.bin";
        std::vector<char> chunk(1 << 20);
        for (size_t i = 0; i < chunk.size(); ++i) {
            chunk[i] = static_cast<char>(i * 31);
        }
        const int fd = zkbench::CreateForWriting(path.c_str());
        for (uint32_t written = 0; fd >= 0 && written < kFileSize; written += chunk.size()) {
            if (zkbench::WriteAll(fd, chunk.data(), chunk.size()) != static_cast<int64_t>(chunk.size())) {
                break;
            }
        }
        if (fd >= 0) {
            zkbench::CloseFile(fd);
        }
    }
    ~BenchFile()
    {
        zkbench::RemoveFile(path.c_str());
        zkbench::RemoveEmptyFolder(directory.c_str());
    }

    std::string directory;
    std::string path;
};

BenchFile& File()
{
    static BenchFile file;
    return file;
}

// The framework's file system over the fixture's folder and its stream
// manager, for one benchmark: the framework has one of each per process, and
// the program's other files make their own.
struct BenchFs {
    BenchFs() { fs.SetDataDir(File().directory.c_str()); }

    zkf::Fs fs;
    zkf::FileStreamManager manager;
};

void SetBytes(benchmark::State& state)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileSize);
}

void BM_PreadLoop(benchmark::State& state)
{
    const int fd = zkbench::OpenForReading(File().path.c_str());
    std::vector<char> buffer(kPiece);
    for (auto _ : state) {
        for (uint32_t offset = 0; offset < kFileSize; offset += kPiece) {
            benchmark::DoNotOptimize(zkbench::ReadAt(fd, buffer.data(), kPiece, offset));
        }
    }
    zkbench::CloseFile(fd);
    SetBytes(state);
}
BENCHMARK(BM_PreadLoop)->Unit(benchmark::kMillisecond);

// The peer of the asynchronous reads, which fill a buffer as large as the file.
void BM_PreadLoopWholeBuffer(benchmark::State& state)
{
    const int fd = zkbench::OpenForReading(File().path.c_str());
    std::vector<char> buffer(kFileSize);
    for (auto _ : state) {
        for (uint32_t offset = 0; offset < kFileSize; offset += kPiece) {
            benchmark::DoNotOptimize(zkbench::ReadAt(fd, buffer.data() + offset, kPiece, offset));
        }
    }
    zkbench::CloseFile(fd);
    SetBytes(state);
}
BENCHMARK(BM_PreadLoopWholeBuffer)->Unit(benchmark::kMillisecond);

void BM_FileStreamSequentialRead(benchmark::State& state)
{
    const BenchFs files;
    zkf::FileStream stream("big.bin", zkf::FsFlag::Read);
    std::vector<char> buffer(kPiece);
    for (auto _ : state) {
        stream.Seek(0, zkf::Stream::SeekBegin);
        while (stream.Read(buffer.data(), kPiece) > 0) {}
        benchmark::DoNotOptimize(buffer.data());
    }
    SetBytes(state);
}
BENCHMARK(BM_FileStreamSequentialRead)->Unit(benchmark::kMillisecond);

// One request for the whole file: the reader cuts it into 16384-byte pieces.
void BM_FileStreamAsyncWhole(benchmark::State& state)
{
    const BenchFs files;
    zkf::FileStream stream("big.bin", zkf::FsFlag::Read);
    std::vector<char> buffer(kFileSize);
    for (auto _ : state) {
        stream.ReadASync(buffer.data(), kFileSize, 0, nullptr, nullptr);
        stream.WaitAsync(-1);
        benchmark::DoNotOptimize(buffer.data());
    }
    SetBytes(state);
}
BENCHMARK(BM_FileStreamAsyncWhole)->Unit(benchmark::kMillisecond)->UseRealTime();

// One request per piece, all queued at once, as a streaming loader would.
void BM_FileStreamAsyncPieces(benchmark::State& state)
{
    const BenchFs files;
    zkf::FileStream stream("big.bin", zkf::FsFlag::Read);
    std::vector<char> buffer(kFileSize);
    for (auto _ : state) {
        for (uint32_t offset = 0; offset < kFileSize; offset += kPiece) {
            stream.ReadASync(buffer.data() + offset, kPiece, offset, nullptr, nullptr);
        }
        stream.WaitAsync(-1);
        benchmark::DoNotOptimize(buffer.data());
    }
    SetBytes(state);
}
BENCHMARK(BM_FileStreamAsyncPieces)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

}  // namespace bench_files
