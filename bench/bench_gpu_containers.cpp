// The fast path of the DDS and PVR loaders (a file in the texture's own
// format and layout read in one go into its CPU copy) beside one read of the
// same bytes from the page cache into a buffer.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <boost/intrusive_ptr.hpp>

#include "tessel/io/CStreamReadFile.h"
#include "tessel/io/IWriteFile.h"
#include "tessel/video/CNullTexture.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/ImageFormats.h"
#include "tessel/video/SPixelFormatDesc.h"
#include "tessel/video/STextureDesc.h"
#include "zkf/io/FileStreamManager.h"
#include "zkf/io/Fs.h"

namespace bench_gpu_containers {

namespace {

using namespace tessel;
using namespace tessel::video;

constexpr u32 kSide = 1024;

class StringWriteFile : public io::IWriteFile {
public:
    s32 write(const void* buffer, u32 size) override
    {
        bytes.append(static_cast<const char*>(buffer), size);
        return static_cast<s32>(size);
    }
    bool seek(s32, bool) override { return false; }
    s32 getPos() const override { return static_cast<s32>(bytes.size()); }
    const char* getFileName() const override { return "bench"; }
    const char* getFullPath() const override { return "bench"; }
    std::string bytes;
};

// 1024x1024 RGBA files with their whole chains (5.3 MB), written by our
// writers into a folder that stays in the page cache while the program runs.
struct ContainerFiles {
    std::filesystem::path folder;
    STextureDesc desc;

    ContainerFiles()
    {
        folder = std::filesystem::temp_directory_path() / ("bench_gpu_containers_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        desc.pixelFormat = EPF_R8G8B8A8;
        desc.width = desc.height = static_cast<s32>(kSide);
        desc.hasMipmaps = true;
        const u8 count = static_cast<u8>(getMipmapLevelCount(kSide, kSide, 1));
        std::vector<std::string> levels;
        std::vector<const void*> pointers;
        for (u8 level = 0; level < count; ++level) {
            levels.emplace_back(computeMipLevelSize(EPF_R8G8B8A8, kSide, kSide, level, false),
                                static_cast<char>(level * 17));
        }
        for (const std::string& level : levels) {
            pointers.push_back(level.data());
        }
        for (auto [name, writer] : {std::pair{"a.dds", createDDSImageWriter()}, {"a.pvr", createPVRImageWriter()}}) {
            boost::intrusive_ptr<IImageWriter> owned(writer);
            StringWriteFile out;
            owned->writeData(&out, desc, pointers.data(), count, 0);
            std::ofstream(folder / name, std::ios::binary)
                .write(out.bytes.data(), static_cast<std::streamsize>(out.bytes.size()));
        }
    }
    ~ContainerFiles() { std::filesystem::remove_all(folder); }
    std::string path(const char* name) const { return (folder / name).string(); }
};

ContainerFiles& files()
{
    static ContainerFiles made;
    return made;
}

// The framework's file system and stream manager the engine reads through,
// for one run: they are one per process.
struct FrameworkFiles {
    zkf::Fs fs;
    zkf::FileStreamManager streams;
};

void loadThroughFastPath(benchmark::State& state, IImageLoader* made, const char* name)
{
    const FrameworkFiles framework;
    boost::intrusive_ptr<IImageLoader> loader(made);
    const std::string path = files().path(name);
    const auto texture = createNullTexture("bench", nullptr, files().desc);
    for (auto _ : state) {
        boost::intrusive_ptr<io::IReadFile> file = io::createReadFile(path.c_str());
        benchmark::DoNotOptimize(loader->loadData(file.get(), files().desc, texture));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(path)));
}

void BM_DDSLoaderFastPath(benchmark::State& state)
{
    loadThroughFastPath(state, createDDSImageLoader(), "a.dds");
}
BENCHMARK(BM_DDSLoaderFastPath)->Unit(benchmark::kMillisecond);

void BM_PVRLoaderFastPath(benchmark::State& state)
{
    loadThroughFastPath(state, createPVRImageLoader(), "a.pvr");
}
BENCHMARK(BM_PVRLoaderFastPath)->Unit(benchmark::kMillisecond);

// Peer: one read of the whole PVR file into a buffer kept across rounds.
void BM_ReadSameBytesOnce(benchmark::State& state)
{
    const FrameworkFiles framework;
    const std::string path = files().path("a.pvr");
    const auto size = static_cast<u32>(std::filesystem::file_size(path));
    std::vector<u8> buffer(size);
    for (auto _ : state) {
        boost::intrusive_ptr<io::IReadFile> file = io::createReadFile(path.c_str());
        benchmark::DoNotOptimize(file->read(buffer.data(), size));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}
BENCHMARK(BM_ReadSameBytesOnce)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench_gpu_containers
