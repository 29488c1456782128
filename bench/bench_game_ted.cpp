// The track editor's validation of a map of 500 objects (a closed circuit of
// 300 track pieces round a square, with 200 decorations inside it) beside
// one overlap query of the object manager per object of the same map, the
// least a validation that looks for overlaps must do.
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
#include "Game/TrackEditor/TedMapEditor.h"
#include "Game/Tutorial/TutorialManager.h"
#include "WorkingFolder.h"

namespace bench_game_ted {

namespace {

using tessel::core::vector3df;

constexpr int32_t kSide = 76;  // 4 * 76 - 4 = 300 border cells
constexpr int32_t kDecorations = 200;

// The game's singletons in a folder of their own for the run, gone after,
// and the map built in it.
struct ValidateBenchScope {
    // The random suffix keeps two runs at the same time from sharing, and deleting, one folder.
    // The working folder is set up before the first singleton is touched, so that relative paths
    // they use resolve inside it.
    ValidateBenchScope()
        : folder(std::filesystem::temp_directory_path() / ("bench_game_ted_" + std::to_string(std::random_device()())))
    {
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        working = std::make_unique<zkbench::WorkingFolder>(folder);
        TutorialManager::GetInstance()->SetStep(61);
        TycoonObjectManager::GetInstance()->SetMapKind(TycoonObjectManager::MapKind::kTrack);
        BuildMap();
    }
    // Teardown runs in a fixed order. The object manager was handed pointers to connectors inside
    // the pieces that DataManager owns, so it goes first. The user data is marked unchanged before
    // it is destroyed, as the tutorial step set here is no player's progress. The working folder
    // is released before the directory is removed.
    ~ValidateBenchScope()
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
    ValidateBenchScope(const ValidateBenchScope&) = delete;
    ValidateBenchScope& operator=(const ValidateBenchScope&) = delete;

    // Lists the border cells in driving order, puts one track piece on each, links the lanes and
    // then fills the inside. Each side starts one cell after the corner the last one ended on, and
    // the fourth also stops short of the origin, so no corner is doubled: 76 + 75 + 75 + 74 = 300.
    static void BuildMap()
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
        TycoonObjectManager* objects = TycoonObjectManager::GetInstance();
        DataManager* data = DataManager::GetInstance();
        const size_t count = cells.size();
        for (size_t i = 0; i < count; ++i) {
            const vector3df& here = cells[i];
            // The remainder closes the ring: the piece after number 299 is number 0. For the
            // previous piece, count is added first because the indices are unsigned and 0 - 1
            // would wrap to a huge value.
            const vector3df& next = cells[(i + 1) % count];
            const vector3df& previous = cells[(i + count - 1) % count];
            auto piece =
                std::make_unique<TrackItem>(here, "TRK_BENCH", nullptr, i == 0 ? TycoonObject::kFlagStart : 0u);
            // The lane ends are offsets from the piece's centre, half way to each neighbour, so
            // that adjacent pieces meet at one point: the piece at x = 0 reaches +0.5 and the one
            // at x = 1 reaches -0.5, both at x = 0.5. At a corner the two offsets are at right
            // angles, which makes the bend.
            piece->AddSegment((next - here) * 0.5f, (previous - here) * 0.5f);
            data->tracks.push_back(std::move(piece));
        }
        // Linking is a second pass because the first piece's previous neighbour is the last one
        // made. The connector addresses stay valid as the pieces and lanes are held by pointer.
        for (const std::unique_ptr<TrackItem>& piece : data->tracks) {
            for (const std::unique_ptr<PieceSegment>& lane : piece->GetSegments()) {
                objects->linkLaneEnd(&lane->endConnector);
                objects->linkLaneEnd(&lane->startConnector);
            }
        }
        objects->orientAllTracks();
        for (int32_t i = 0; i < kDecorations; ++i) {
            // Rows of 20, three cells apart: i = 0 stands at (4, 4) and i = 199 at (61, 31), well
            // inside the border at 0 and 75.
            const vector3df at(static_cast<float>(4 + 3 * (i % 20)), 0.0f, static_cast<float>(4 + 3 * (i / 20)));
            objects->AddObject(std::make_unique<TycoonObject>("DECO_BENCH", at, 0));
        }
    }

    std::filesystem::path folder;
    std::unique_ptr<zkbench::WorkingFolder> working;
};

void BM_TedValidate500Objects(benchmark::State& state)
{
    // Declared before the editor, so that the singletons and the map outlive it.
    const ValidateBenchScope scope;
    ted::MapEditor editor;
    for (auto _ : state) {
        editor.Validate();
        benchmark::DoNotOptimize(editor.GetErrors().data());
    }
    // An invalid map would make the timing meaningless, so the run is reported as failed with the
    // first error's message.
    if (!editor.GetErrors().empty()) {
        state.SkipWithError(("the map is not valid: " + editor.GetErrors().front().message).c_str());
    }
    state.SetItemsProcessed(state.iterations() * TycoonObjectManager::GetInstance()->getNumObjects());
}
BENCHMARK(BM_TedValidate500Objects)->Unit(benchmark::kMillisecond);

void BM_TedFindNeighboursPerObjectPeer(benchmark::State& state)
{
    const ValidateBenchScope scope;
    TycoonObjectManager* objects = TycoonObjectManager::GetInstance();
    // One vector serves all the queries, so its storage can be reused instead of being allocated
    // for each object.
    std::vector<TycoonObject*> found;
    const int32_t count = objects->getNumObjects();
    for (auto _ : state) {
        int32_t overlapping = 0;
        for (int32_t i = 0; i < count; ++i) {
            // The tally is there to use each query's result, so that the calls cannot be optimised
            // away.
            overlapping += objects->findNeighbours(found, objects->getObjectFromIndex(i), 1) ? 1 : 0;
        }
        benchmark::DoNotOptimize(overlapping);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_TedFindNeighboursPerObjectPeer)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench_game_ted
