// The player's data: loading a packed list of 1,000 records through the
// engine file system into a name-indexed block, beside reading the same file
// into memory with fread; and writing the profile's save image (built in a
// memory stream, then a synced temporary file renamed over the save), beside
// writing the same bytes the same durable way with fwrite.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Core/PackedRecordLayout.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "WorkingFolder.h"
#include "ZKLegacy/Commons.h"
#include "platform/PeerFiles.h"
#include "sociallib/CMemoryStream.h"
#include "tessel/io/CFileSystem.h"
#include "zkf/io/Fs.h"

namespace bench_game_data {

namespace {

constexpr uint32_t kRecords = 1000;
constexpr uint32_t kRecordSize = 68;  // a name and a value, as system parameters are

// The scratch folder and what the benchmarks leave in it go at exit.
struct ScratchFolder {
    std::string path;
    ~ScratchFolder()
    {
        for (const char* name : {"sysParams.data", "peer.csv", "peer.csv.tmp", "udsf.csv", "udsf.csv.tmp"}) {
            zkbench::RemoveFile(path + "/" + name);
        }
        zkbench::RemoveEmptyFolder(path);
    }
};

// A folder with "sysParams.data" of 1,000 records, made once; the saving
// benchmarks work in it so that the profile's save lands there too.
const std::string& DataFolder()
{
    static const ScratchFolder scratch{[] {
        const std::string made = zkbench::MakeScratchFolder("bench-game-data");
        std::vector<uint8_t> bytes(PackedRecordLayout::kHeaderSize + size_t{kRecords} * kRecordSize);
        const uint32_t header[2] = {kRecords, kRecordSize};
        for (size_t i = 0; i < 8; ++i) {
            bytes[i] = static_cast<uint8_t>(header[i / 4] >> (8 * (i % 4)));
        }
        for (uint32_t i = 0; i < kRecords; ++i) {
            uint8_t* record = bytes.data() + PackedRecordLayout::kHeaderSize + size_t{i} * kRecordSize;
            std::snprintf(reinterpret_cast<char*>(record), 64, "PARAM_%04u", i);
            record[64] = static_cast<uint8_t>(i);
        }
        FILE* file = std::fopen((made + "/sysParams.data").c_str(), "wb");
        if (file != nullptr) {
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
        }
        return made;
    }()};
    return scratch.path;
}

void BM_FreadListPeer(benchmark::State& state)
{
    const std::string path = DataFolder() + "/sysParams.data";
    for (auto _ : state) {
        FILE* file = std::fopen(path.c_str(), "rb");
        if (file == nullptr) {
            state.SkipWithError("no list file");
            break;
        }
        std::fseek(file, 0, SEEK_END);
        std::vector<uint8_t> content(static_cast<size_t>(std::ftell(file)));
        std::fseek(file, 0, SEEK_SET);
        const size_t read = std::fread(content.data(), 1, content.size(), file);
        std::fclose(file);
        benchmark::DoNotOptimize(read);
        benchmark::DoNotOptimize(content.data());
    }
}
BENCHMARK(BM_FreadListPeer);

void BM_LoadDataList(benchmark::State& state)
{
    zkf::Fs fs;
    boost::intrusive_ptr<tessel::io::CFileSystem> fileSystem(new tessel::io::CFileSystem(&fs));
    fileSystem->addFolderFileArchive(DataFolder().c_str());
    for (auto _ : state) {
        // A manager of its own each time: a list's blocks live as long as
        // their manager.
        DataManager manager;
        manager.SetFileSystem(fileSystem.get());
        manager.LoadDataLists(DataManager::kSystemParameters);
        if (manager.GetRecordCount(DataManager::kSystemParameters) != static_cast<int32_t>(kRecords)) {
            state.SkipWithError("the list did not load");
            break;
        }
    }
}
BENCHMARK(BM_LoadDataList);

// A played profile: three vehicles, every default sticker, a notification.
void FillProfile(UserData& profile)
{
    profile.ResetToDefaults();
    for (const char* id : {"HASK", "KORVALE", "ZEPH"}) {
        UserData::CarRecord car;
        car.id = id;
        profile.UpdateOwnedCar(car);
    }
    profile.SelectCar("HASK");
    profile.GiveDefaultStickers();
    profile.PushNotification({"Great Job!", "HASK upgraded speed to level 2", 1, "HASK", 0, 2});
    for (int32_t slot = 0; slot < UserData::kExpansionSlotCount; ++slot) {
        profile.SetExpansionSlot(slot, slot % 3, slot * 0.5, slot * 0.25);
    }
}

void BM_FwriteSavePeer(benchmark::State& state)
{
    const zkbench::WorkingFolder folder(DataFolder());
    UserData profile;
    FillProfile(profile);
    sociallib::CMemoryStream image;
    profile.Serialize(image);
    profile.SetChanged(false);
    for (auto _ : state) {
        FILE* file = std::fopen("peer.csv.tmp", "wb");
        if (file == nullptr) {
            state.SkipWithError("cannot write");
            break;
        }
        std::fwrite(image.GetBuffer(), 1, image.GetLength(), file);
        std::fflush(file);
        zkbench::SyncFile(fileno(file));
        std::fclose(file);
        std::rename("peer.csv.tmp", "peer.csv");
    }
}
BENCHMARK(BM_FwriteSavePeer);

void DropBenchTrace(const char*, void*) {}

// Trace lines dropped while this lives. The sink is the process's, and with
// one set every frame trace is formatted: the streams come back after.
struct TraceDropped {
    TraceDropped() { ZKLegacy::Api::SetTraceSink(&DropBenchTrace, nullptr); }
    ~TraceDropped() { ZKLegacy::Api::SetTraceSink(nullptr, nullptr); }
    TraceDropped(const TraceDropped&) = delete;
    TraceDropped& operator=(const TraceDropped&) = delete;
};

void BM_SaveProfile(benchmark::State& state)
{
    const TraceDropped dropped;  // a line a save
    const zkbench::WorkingFolder folder(DataFolder());
    UserData profile;
    FillProfile(profile);
    for (auto _ : state) {
        profile.SetCash(profile.GetCash() + 1);
        if (!profile.SaveIfDue(true)) {
            state.SkipWithError("the save failed");
            break;
        }
    }
}
BENCHMARK(BM_SaveProfile);

}  // namespace

}  // namespace bench_game_data
