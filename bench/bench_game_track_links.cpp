// Track links on a closed circuit of 300 track pieces (the border of a
// 76 x 76 cell square), as a track map's load files them: one piece a step,
// each relinked on filing and once more after its record is read, every
// relink reorienting the whole track; beside filing the same pieces and
// linking every lane end in one pass, orienting once.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/Town/LanePath.h"
#include "Game/Town/TrackItem.h"
#include "Game/Town/TycoonMapManager.h"
#include "Game/Town/TycoonObjectManager.h"
#include "Game/Tutorial/TutorialManager.h"
#include "WorkingFolder.h"

namespace bench_game_track_links {

namespace {

using tessel::core::vector3df;

constexpr int32_t kSide = 76;  // 4 * 76 - 4 = 300 border cells

// The border cells of the square in driving order.
std::vector<vector3df> CircuitCells()
{
    std::vector<vector3df> cells;
    for (int32_t x = 0; x < kSide; ++x) {
        cells.emplace_back(static_cast<float>(x), 0.0f, 0.0f);
    }
    for (int32_t z = 1; z < kSide; ++z) {
        cells.emplace_back(static_cast<float>(kSide - 1), 0.0f, static_cast<float>(z));
    }
    for (int32_t x = kSide - 2; x >= 0; --x) {
        cells.emplace_back(static_cast<float>(x), 0.0f, static_cast<float>(kSide - 1));
    }
    for (int32_t z = kSide - 2; z > 0; --z) {
        cells.emplace_back(0.0f, 0.0f, static_cast<float>(z));
    }
    return cells;
}

// The pieces, each with one lane from the border it shares with the piece
// before it to the one it shares with the next; the first is the start.
std::vector<std::unique_ptr<TrackItem>> CircuitPieces(const std::vector<vector3df>& cells)
{
    std::vector<std::unique_ptr<TrackItem>> pieces;
    const size_t count = cells.size();
    for (size_t i = 0; i < count; ++i) {
        const vector3df& here = cells[i];
        const vector3df& next = cells[(i + 1) % count];
        const vector3df& previous = cells[(i + count - 1) % count];
        auto piece = std::make_unique<TrackItem>(here, "TRK_BENCH", nullptr, i == 0 ? TycoonObject::kFlagStart : 0u);
        piece->AddSegment((next - here) * 0.5f, (previous - here) * 0.5f);
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

// The game's singletons in a folder of their own for the run, gone after.
struct LinkBenchScope {
    LinkBenchScope()
        : folder(std::filesystem::temp_directory_path() /
                 ("bench_game_track_links_" + std::to_string(std::random_device()())))
    {
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        working = std::make_unique<zkbench::WorkingFolder>(folder);
        TutorialManager::GetInstance()->SetStep(61);
        TycoonObjectManager::GetInstance()->SetMapKind(TycoonObjectManager::MapKind::kTrack);
    }
    ~LinkBenchScope()
    {
        TycoonObjectManager::DestroyInstance();
        TycoonMapManager::DestroyInstance();
        TutorialManager::DestroyInstance();
        DataManager::DestroyInstance();
        UserData::GetInstance()->SetChanged(false);
        UserData::DestroyInstance();
        working.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    LinkBenchScope(const LinkBenchScope&) = delete;
    LinkBenchScope& operator=(const LinkBenchScope&) = delete;

    std::filesystem::path folder;
    std::unique_ptr<zkbench::WorkingFolder> working;
};

// The circuit closes into one lane path of every piece.
bool ClosedCircuit(size_t pieces)
{
    TycoonObjectManager* objects = TycoonObjectManager::GetInstance();
    DataManager* data = DataManager::GetInstance();
    objects->buildLanePaths(data->tracks.front().get());
    return objects->finishLanePaths(true) && data->lane_paths.size() == 1 &&
           data->lane_paths.front()->lanes.size() == pieces;
}

void BM_TrackLinksLoadOnePieceAStep(benchmark::State& state)
{
    const LinkBenchScope scope;
    TycoonObjectManager* objects = TycoonObjectManager::GetInstance();
    const std::vector<vector3df> cells = CircuitCells();
    for (auto _ : state) {
        state.PauseTiming();
        objects->ClearObjects();
        std::vector<std::unique_ptr<TrackItem>> pieces = CircuitPieces(cells);
        state.ResumeTiming();
        for (std::unique_ptr<TrackItem>& piece : pieces) {
            TrackItem* filed = objects->AddObject(std::move(piece))->AsTrackItem();
            objects->relinkTrack(filed);  // as the record's reading ends
        }
    }
    if (!ClosedCircuit(cells.size())) {
        state.SkipWithError("the pieces do not close into one circuit");
    }
    objects->ClearObjects();
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(cells.size()));
}
BENCHMARK(BM_TrackLinksLoadOnePieceAStep)->Unit(benchmark::kMillisecond);

void BM_TrackLinksOnePassPeer(benchmark::State& state)
{
    const LinkBenchScope scope;
    TycoonObjectManager* objects = TycoonObjectManager::GetInstance();
    DataManager* data = DataManager::GetInstance();
    const std::vector<vector3df> cells = CircuitCells();
    for (auto _ : state) {
        state.PauseTiming();
        objects->ClearObjects();
        std::vector<std::unique_ptr<TrackItem>> pieces = CircuitPieces(cells);
        state.ResumeTiming();
        for (std::unique_ptr<TrackItem>& piece : pieces) {
            data->tracks.push_back(std::move(piece));
        }
        for (const std::unique_ptr<TrackItem>& piece : data->tracks) {
            for (const std::unique_ptr<PieceSegment>& lane : piece->GetSegments()) {
                objects->linkLaneEnd(&lane->endConnector);
                objects->linkLaneEnd(&lane->startConnector);
            }
        }
        objects->orientAllTracks();
    }
    if (!ClosedCircuit(cells.size())) {
        state.SkipWithError("the pieces do not close into one circuit");
    }
    objects->ClearObjects();
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(cells.size()));
}
BENCHMARK(BM_TrackLinksOnePassPeer)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench_game_track_links
