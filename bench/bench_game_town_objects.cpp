// The town objects' per-frame and save work beside plain peers:
// - a frame's UpdateConstruction over 2,000 buildings whose upgrades run,
//   each looking its next level's upgrade record up by name, beside 2,000
//   lookups of the same names in a std::unordered_map;
// - writing the map records of 1,000 objects field by field into a memory
//   stream, beside copying the same bytes with memcpy;
// - one frame of 200 coin pick-ups in the air, beside advancing 200 plain
//   position-and-velocity records the same way;
// - a road piece's path search from one corner of a 50 x 50 grid of linked
//   town road pieces to the other, beside A* over the same links with a
//   std::priority_queue;
// - one 25 ms frame of 50 traffic vehicles driving over that grid, beside
//   advancing 50 points the same distances along a guide path with
//   GuidePath::GetPointAt.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <queue>
#include <string>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Core/GameRandom.h"
#include "Core/PackedRecordLayout.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/Town/GuidePath.h"
#include "Game/Town/LanePoint.h"
#include "Game/Town/TownPickUp.h"
#include "Game/Town/TownTrackItem.h"
#include "Game/Town/TrackItem.h"
#include "Game/Town/TrafficVehicle.h"
#include "Game/Town/TycoonMapManager.h"
#include "Game/Town/TycoonObject.h"
#include "Game/Town/TycoonObjectManager.h"
#include "Game/Tutorial/TutorialManager.h"
#include "WorkingFolder.h"
#include "ZKLegacy/Commons.h"
#include "platform/PeerFiles.h"
#include "sociallib/CDynamicMemoryStream.h"

namespace bench_game_town_objects {

namespace {

// One building per template name, so the construction benchmark performs 2,000 distinct name
// lookups per pass, and its map peer searches for the same 2,000 names.
constexpr int32_t kUpgrading = 2000;
// Must not exceed kUpgrading, because the write benchmark takes its objects from the front of the
// town's building list.
constexpr int32_t kRecords = 1000;
constexpr int32_t kCoins = 200;
constexpr int64_t kNow = 700000000;

// Replaces the wall clock through a plain function pointer. Time stands still, so an upgrade with
// a day to run cannot end however long the benchmark loops.
int64_t HeldClock()
{
    return kNow;
}

// One packed list of `count` records of the list's size, the name and a few
// words filled by `fill`.
template <typename Fill>
std::vector<uint8_t> PackedList(const char* listName, int32_t count, Fill fill)
{
    // The list's minimum size is used as the record stride. The name has to be one that FindList
    // knows, as the result is dereferenced at once.
    const uint32_t size = PackedRecordLayout::FindList(listName)->minimumSize;
    // The vector starts zeroed, so a field that the fill callback leaves alone reads as zero.
    std::vector<uint8_t> bytes(PackedRecordLayout::kHeaderSize + size_t{size} * static_cast<uint32_t>(count));
    // The header is two little-endian words, the count and then the record size, written byte by
    // byte so the host's byte order does not matter. A count of 2,000 (0x7D0) becomes D0 07 00 00;
    // at i = 5 the loop takes word 1 and shifts it by 8.
    const uint32_t header[2] = {static_cast<uint32_t>(count), size};
    for (size_t i = 0; i < 8; ++i) {
        bytes[i] = static_cast<uint8_t>(header[i / 4] >> (8 * (i % 4)));
    }
    for (int32_t i = 0; i < count; ++i) {
        // The callback gets the start of record i and the index, and must stay within that
        // record's size.
        fill(bytes.data() + PackedRecordLayout::kHeaderSize + size_t{size} * static_cast<uint32_t>(i), i);
    }
    return bytes;
}

// Stores a little-endian word at any alignment; offset + 3 must lie inside the record. The cast to
// unsigned gives negative values a defined bit pattern. For example, 1440 (0x5A0) is stored as A0
// 05 00 00.
void PutWord(uint8_t* record, uint32_t offset, int32_t value)
{
    for (uint32_t i = 0; i < 4; ++i) {
        record[offset + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
    }
}

// Pads the index to four digits, so 7 gives "BDG_0007". Names stay 8 characters long up to index
// 9999, and the template records below rely on that length.
std::string TemplateName(int32_t i)
{
    char name[16];
    std::snprintf(name, sizeof name, "BDG_%04d", static_cast<int>(i));
    return name;
}

// 2,000 building templates, each with the records of levels 0 and 1 (the
// upgrade to 1 takes a day), and as many buildings, one of each, whose
// upgrades run; the game's singletons in a scratch folder, gone with it.
class TownObjectsBench {
public:
    // m_folder has to be declared before m_working, since members are built in declaration order
    // and m_working takes the folder's path.
    TownObjectsBench() : m_folder(zkbench::MakeScratchFolder("bench-town-objects")), m_working(m_folder)
    {
        // A sink that drops its text, so that trace output does not become part of the timings.
        ZKLegacy::Api::SetTraceSink([](const char*, void*) {}, nullptr);
        // The clock is held before the first upgrade starts, so that start times and later updates
        // are measured against the same instant.
        DataManager::SetWallClock(&HeldClock);
        TutorialManager::GetInstance()->SetStep(61);
        DataManager* data = DataManager::GetInstance();
        const std::vector<uint8_t> templates =
            PackedList("element_templates", kUpgrading, [](uint8_t* record, int32_t i) {
                // Nine bytes are the 8 characters of the name and its terminator.
                std::memcpy(record, TemplateName(i).c_str(), 9);
                PutWord(record, 64, 2);
            });
        const std::vector<uint8_t> upgrades =
            PackedList("element_upgrades", kUpgrading * 2, [](uint8_t* record, int32_t i) {
                // Two records follow each other for each template: i = 0 gives BDG_0000_00, i = 1
                // gives BDG_0000_01 and i = 3 gives BDG_0001_01.
                const std::string name = TemplateName(i / 2) + (i % 2 == 0 ? "_00" : "_01");
                std::memcpy(record, name.c_str(), name.size() + 1);
                PutWord(record, 64, 1);
                // The time is in minutes: 1440 is the day that the odd, level 1 records take,
                // while the level 0 records take none.
                PutWord(record, 80, i % 2 == 0 ? 0 : 1440);
                PutWord(record, 84, 10);
                PutWord(record, 88, 100);
            });
        // Both lists are loaded before the loop below, which makes buildings by these template
        // names and starts upgrades that depend on the level 1 records.
        data->LoadList(DataManager::kElementTemplates, templates.data(), static_cast<int64_t>(templates.size()));
        data->LoadList(DataManager::kElementUpgrades, upgrades.data(), static_cast<int64_t>(upgrades.size()));
        for (int32_t i = 0; i < kUpgrading; ++i) {
            auto object = std::make_unique<TycoonObject>(TemplateName(i), tessel::core::vector3df(), 0);
            // Stopping at the first failure leaves the list short, which Ready() reports. The
            // constructor still completes, so the destructor runs and cleans up as usual.
            if (!object->StartUpgrade()) {
                return;
            }
            m_objects.push_back(std::move(object));
        }
    }
    ~TownObjectsBench()
    {
        // The buildings go first, while the managers and the data they were made from still exist.
        m_objects.clear();
        TycoonObjectManager::DestroyInstance();
        TycoonMapManager::DestroyInstance();
        TutorialManager::DestroyInstance();
        DataManager::DestroyInstance();
        DataManager::SetWallClock(nullptr);
        // Clears the changed mark before the instance is destroyed, so that UserData does not go
        // down with a change pending.
        UserData::GetInstance()->SetChanged(false);
        UserData::DestroyInstance();
        ZKLegacy::Api::SetTraceSink(nullptr, nullptr);
        // The overload with an error code does not throw, which matters in a destructor; a folder
        // that cannot be removed is simply left behind.
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    // A copy would tear down the same singletons and the same folder a second time.
    TownObjectsBench(const TownObjectsBench&) = delete;
    TownObjectsBench& operator=(const TownObjectsBench&) = delete;

    // The constructor adds a building only once its upgrade has started, so a full count means
    // that all 2,000 are running.
    bool Ready() const { return static_cast<int32_t>(m_objects.size()) == kUpgrading; }
    const std::vector<std::unique_ptr<TycoonObject>>& Objects() const { return m_objects; }

private:
    std::string m_folder;
    zkbench::WorkingFolder m_working;
    std::vector<std::unique_ptr<TycoonObject>> m_objects;
};

void BM_UpdateConstruction2000(benchmark::State& state)
{
    // Built outside the timed loop, so loading the lists and starting the upgrades do not count.
    const TownObjectsBench town;
    if (!town.Ready()) {
        state.SkipWithError("the upgrades did not start");
        return;
    }
    for (auto _ : state) {
        for (const std::unique_ptr<TycoonObject>& object : town.Objects()) {
            object->UpdateConstruction();
        }
        // Makes the compiler treat memory as read here, so that writes to the buildings cannot be
        // dropped or merged across iterations.
        benchmark::ClobberMemory();
    }
    // The last building stands for the rest: had its upgrade ended, later passes would have timed
    // a different and probably shorter path.
    if (!town.Objects().back()->IsUpgrading()) {
        state.SkipWithError("an upgrade ended");
    }
    state.SetItemsProcessed(state.iterations() * kUpgrading);
}
BENCHMARK(BM_UpdateConstruction2000);

// Builds the names once, before timing, so the loop pays for hashing and comparing strings but not
// for making them.
void BM_UnorderedMapLookups2000Peer(benchmark::State& state)
{
    std::unordered_map<std::string, int64_t> minutes;
    std::vector<std::string> names;
    for (int32_t i = 0; i < kUpgrading; ++i) {
        names.push_back(TemplateName(i) + "_01");
        minutes.emplace(names.back(), 1440);
    }
    for (auto _ : state) {
        int64_t sum = 0;
        for (const std::string& name : names) {
            // The result needs no test against end(), because the map was filled from this same
            // list of names.
            sum += minutes.find(name)->second;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kUpgrading);
}
BENCHMARK(BM_UnorderedMapLookups2000Peer);

// Serializes the first 1,000 buildings into one stream that is kept for the whole run, so its
// buffer is reused from pass to pass.
void BM_WriteRecords1000(benchmark::State& state)
{
    const TownObjectsBench town;
    if (!town.Ready()) {
        state.SkipWithError("the objects were not made");
        return;
    }
    sociallib::CDynamicMemoryStream stream;
    for (auto _ : state) {
        // Rewinds so that each pass overwrites the last one. Without it the stream would grow with
        // every iteration and the length check after the loop would fail.
        stream.Seek(0u);
        for (int32_t i = 0; i < kRecords; ++i) {
            town.Objects()[static_cast<size_t>(i)]->Serialize(stream);
        }
        benchmark::DoNotOptimize(stream.GetBuffer());
    }
    // The length must be that of a single pass, 1,000 x 116 = 116,000 bytes, which confirms both
    // the record size and the rewinding.
    if (stream.GetLength() != kRecords * TycoonObject::kRecordSize) {
        state.SkipWithError("the records are not 116 bytes each");
    }
    state.SetBytesProcessed(state.iterations() * kRecords * TycoonObject::kRecordSize);
}
BENCHMARK(BM_WriteRecords1000);

void BM_MemcpyRecords1000Peer(benchmark::State& state)
{
    std::vector<uint8_t> source(size_t{kRecords} * TycoonObject::kRecordSize, 0x5a);
    std::vector<uint8_t> target(source.size());
    for (auto _ : state) {
        for (int32_t i = 0; i < kRecords; ++i) {
            const size_t at = static_cast<size_t>(i) * TycoonObject::kRecordSize;
            // Copies record by record, with 1,000 calls at offsets 0, 116, 232 and so on, to match
            // the object-by-object writing it is compared with.
            std::memcpy(target.data() + at, source.data() + at, TycoonObject::kRecordSize);
        }
        // Handing the pointer out makes the target visible to the outside; together with the
        // clobber below, this forces the copies to be really written.
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kRecords * TycoonObject::kRecordSize);
}
BENCHMARK(BM_MemcpyRecords1000Peer);

// A frame of no time: every coin stays in the air, so each iteration takes
// the same path (spin, gravity, move, ground test, node placement) as a
// frame of the fall.
void BM_UpdateCoinPickUps200(benchmark::State& state)
{
    // Only the surroundings the town sets up are used here, not its buildings. It is declared
    // before the coins so that they are destroyed first.
    const TownObjectsBench town;
    std::vector<std::unique_ptr<TownPickUp>> coins;
    for (int32_t i = 0; i < kCoins; ++i) {
        // Spreads the coins over 20 columns and 10 rows with varied angles: coin 25 stands at (5,
        // 0, 1), and its angle is 925 % 360 = 205.
        coins.push_back(std::make_unique<TownPickUp>(
            tessel::core::vector3df(static_cast<float>(i % 20), 0.0f, static_cast<float>(i / 20)), "coin",
            static_cast<float>(i * 37 % 360), 5, nullptr));
    }
    for (auto _ : state) {
        for (const std::unique_ptr<TownPickUp>& coin : coins) {
            coin->Update(0);
        }
        benchmark::ClobberMemory();
    }
    // Confirms on the last coin that the zero-length frames left it in flight, so the loop did not
    // time a landed coin.
    if (coins.back()->GetState() != TownPickUp::kStateFlyingOut) {
        state.SkipWithError("a coin left the air");
    }
    state.SetItemsProcessed(state.iterations() * kCoins);
}
BENCHMARK(BM_UpdateCoinPickUps200);

void BM_AdvanceMotionRecords200Peer(benchmark::State& state)
{
    struct Motion {
        tessel::core::vector3df position;
        tessel::core::vector3df velocity;
    };
    std::vector<Motion> records;
    for (int32_t i = 0; i < kCoins; ++i) {
        // Starts at height 800, far above the landing height of 50, and with a step of zero it
        // stays there, so no record ever counts as landed.
        records.push_back({tessel::core::vector3df(static_cast<float>(i), 800.0f, 0.0f),
                           tessel::core::vector3df(-3.0f, 20.0f, 1.0f)});
    }
    // A frame of no time, as the coins get; kept opaque to the compiler.
    float step = 0.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(step);
        int32_t landed = 0;
        for (Motion& m : records) {
            // The velocity is updated before the position, so the move uses the new velocity.
            m.velocity.Y += -0.25f * step;
            m.position += m.velocity * step;
            // Adds the comparison's result instead of branching; the sum also keeps the position
            // updates in use.
            landed += m.position.Y <= 50.0f ? 1 : 0;
        }
        benchmark::DoNotOptimize(landed);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCoins);
}
BENCHMARK(BM_AdvanceMotionRecords200Peer);

constexpr int32_t kGridSide = 50;

// 50 x 50 town road pieces without models, 2 cells apart, each with a lane
// point on each edge, linked to their neighbours as the town links them.
class RoadGridBench {
public:
    // Works in two passes: all 2,500 pieces are made first and linked afterwards, as a piece is
    // linked to neighbours that come later in the list.
    RoadGridBench() : m_folder(zkbench::MakeScratchFolder("bench-road-grid")), m_working(m_folder)
    {
        ZKLegacy::Api::SetTraceSink([](const char*, void*) {}, nullptr);
        for (int32_t row = 0; row < kGridSide; ++row) {
            for (int32_t column = 0; column < kGridSide; ++column) {
                auto road = std::make_unique<TownTrackItem>(
                    tessel::core::vector3df(static_cast<float>(2 * column), 0, static_cast<float>(2 * row)),
                    "RD_TOWN_BENCH", nullptr, 0);
                // The elements that name vector3df fix the list's type; the bare braces take
                // theirs from them. With pieces 2 cells apart the points of neighbours meet: +1
                // from the piece at x = 0 and -1 from the one at x = 2 both fall on x = 1.
                for (const tessel::core::vector3df& lane :
                     {tessel::core::vector3df(-1, 0, 0), {1, 0, 0}, {0, 0, -1}, tessel::core::vector3df(0, 0, 1)}) {
                    road->AddLanePoint(lane);
                }
                m_roads.push_back(std::move(road));
            }
        }
        for (int32_t row = 0; row < kGridSide; ++row) {
            for (int32_t column = 0; column < kGridSide; ++column) {
                TownTrackItem* road = At(row, column);
                // Looking only right and down calls LinkWith once per neighbouring pair, 2 x 50 x
                // 49 = 4,900 calls in all. The bounds tests leave the outer edges unlinked.
                if (column + 1 < kGridSide) {
                    road->LinkWith(At(row, column + 1));
                }
                if (row + 1 < kGridSide) {
                    road->LinkWith(At(row + 1, column));
                }
            }
        }
    }
    ~RoadGridBench()
    {
        m_roads.clear();
        DataManager::DestroyInstance();
        UserData::GetInstance()->SetChanged(false);
        UserData::DestroyInstance();
        ZKLegacy::Api::SetTraceSink(nullptr, nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    RoadGridBench(const RoadGridBench&) = delete;
    RoadGridBench& operator=(const RoadGridBench&) = delete;

    // Relies on the pieces having been added row by row: At(1, 3) is element 53. Both arguments
    // must lie in 0 to 49, and the grid keeps ownership of the piece.
    TownTrackItem* At(int32_t row, int32_t column) const
    {
        return m_roads[static_cast<size_t>(row * kGridSide + column)].get();
    }
    const std::vector<std::unique_ptr<TownTrackItem>>& Roads() const { return m_roads; }

private:
    std::string m_folder;
    zkbench::WorkingFolder m_working;
    std::vector<std::unique_ptr<TownTrackItem>> m_roads;
};

// A corner-to-corner path crosses 2 x 49 links.
constexpr size_t kCornerPathLength = 2 * (kGridSide - 1) + 1;

void BM_GeneratePathRoadGrid50(benchmark::State& state)
{
    const RoadGridBench grid;
    TownTrackItem* start = grid.At(0, 0);
    TownTrackItem* destination = grid.At(kGridSide - 1, kGridSide - 1);
    // Shared by all iterations, so the vector's storage can be reused rather than allocated for
    // each search.
    std::vector<TownTrackItem*> path;
    for (auto _ : state) {
        start->GeneratePath(destination, path);
        benchmark::DoNotOptimize(path.data());
    }
    // Expects 99 pieces, the 98 links plus the starting piece. Many routes of that length exist,
    // so the length is checked and not the route itself.
    if (path.size() != kCornerPathLength) {
        state.SkipWithError("the path does not cross the grid");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GeneratePathRoadGrid50)->Unit(benchmark::kMicrosecond);

// The same search over the same links as index lists, with a binary heap,
// one cost array and one parent array.
void BM_PriorityQueueAStarRoadGrid50Peer(benchmark::State& state)
{
    const RoadGridBench grid;
    const std::vector<std::unique_ptr<TownTrackItem>>& roads = grid.Roads();
    const size_t count = roads.size();
    std::vector<std::vector<int32_t>> links(count);
    std::vector<tessel::core::vector3df> places(count);
    for (size_t i = 0; i < count; ++i) {
        places[i] = roads[i]->GetWorldPosition();
        for (const TownTrackItem::RoadLanePoint& point : roads[i]->GetLanePoints()) {
            // Pieces on the rim have lane points that face outwards and link to nothing.
            if (point.link == nullptr) {
                continue;
            }
            // Turns the linked piece's pointer into its index by a linear search. This is slow but
            // untimed, and it finds a match because pieces are linked only within the grid.
            const auto linked =
                std::find_if(roads.begin(), roads.end(),
                             [&](const std::unique_ptr<TownTrackItem>& road) { return road.get() == point.link; });
            links[i].push_back(static_cast<int32_t>(linked - roads.begin()));
        }
    }
    const int32_t start = 0;
    const int32_t destination = static_cast<int32_t>(count) - 1;
    const tessel::core::vector3df goal = places[static_cast<size_t>(destination)];
    // A cost of -1 marks a piece not yet reached. The parents need no reset between searches,
    // since a parent is written whenever a cost is, and the walk back visits only pieces reached
    // in the current search.
    std::vector<float> cost(count);
    std::vector<int32_t> parent(count);
    std::vector<uint8_t> closed(count);
    std::vector<int32_t> path;
    using Entry = std::pair<float, int32_t>;
    for (auto _ : state) {
        std::fill(cost.begin(), cost.end(), -1.0f);
        std::fill(closed.begin(), closed.end(), uint8_t{0});
        // std::greater puts the smallest estimate on top, with the lower index winning ties. The
        // queue is new for each search, so its allocations are part of the time.
        std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
        cost[start] = 0.0f;
        parent[start] = -1;
        // The start's estimate can be left at zero, as it is the only entry and is popped first
        // whatever its value.
        open.push({0.0f, start});
        while (!open.empty()) {
            const int32_t current = open.top().second;
            open.pop();
            // An improved piece is pushed again rather than moved within the heap, so older
            // entries for it can still surface after it is closed; they are skipped here.
            if (closed[static_cast<size_t>(current)] != 0) {
                continue;
            }
            closed[static_cast<size_t>(current)] = 1;
            // The first time the destination is popped its cost is final: links run along X or Z,
            // so the sum of the X and Z distances never overestimates what is left.
            if (current == destination) {
                break;
            }
            const tessel::core::vector3df& from = places[static_cast<size_t>(current)];
            for (const int32_t next : links[static_cast<size_t>(current)]) {
                const size_t n = static_cast<size_t>(next);
                if (closed[n] != 0) {
                    continue;
                }
                const float g = cost[static_cast<size_t>(current)] + places[n].getDistanceFrom(from);
                // An equal cost is rejected too, so the first of several equally short routes is
                // kept and no needless entry is pushed.
                if (cost[n] >= 0.0f && g >= cost[n]) {
                    continue;
                }
                cost[n] = g;
                parent[n] = current;
                // Cost so far plus the distance left along X and Z. In cells, the piece right of
                // the start has 2 + 96 + 98 = 196, and each further step towards the goal keeps
                // that total, while a step away from it adds 4.
                open.push({g + std::fabs(places[n].X - goal.X) + std::fabs(places[n].Z - goal.Z), next});
            }
        }
        path.clear();
        // Follows the parents back to the start, whose parent of -1 ends the walk, so the path
        // runs from destination to start. If the destination was never closed, the path stays
        // empty and the check below reports it.
        for (int32_t at = destination; at >= 0 && closed[static_cast<size_t>(destination)] != 0;
             at = parent[static_cast<size_t>(at)]) {
            path.push_back(at);
        }
        benchmark::DoNotOptimize(path.data());
    }
    if (path.size() != kCornerPathLength) {
        state.SkipWithError("the path does not cross the grid");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PriorityQueueAStarRoadGrid50Peer)->Unit(benchmark::kMicrosecond);

constexpr int32_t kVehicles = 50;
constexpr int64_t kFrameMs = 25;
// What a vehicle without errand drives in one frame: 450 units a second.
constexpr float kFrameDistance = 450.0f * static_cast<float>(kFrameMs) / 1000.0f;

// One frame of the town's traffic: 50 vehicles spread over the grid, no
// errand due (the badge timer's clock is held), each driving its steps of
// 10, 10 and 5 ms from piece to piece.
void BM_TrafficVehiclesFrame50(benchmark::State& state)
{
    const RoadGridBench grid;
    DataManager::SetWallClock(&HeldClock);
    // Comes after the clock is held, so the timer is reset at the same instant that later frames
    // read.
    DataManager::GetInstance()->ResetBadgeTimer();
    // A fixed seed makes the draws from GameRandom repeat from run to run.
    GameRandom::Seed(5);
    std::vector<std::unique_ptr<TownNPCCar>> vehicles;
    for (int32_t i = 0; i < kVehicles; ++i) {
        auto vehicle = std::make_unique<TownNPCCar>("bench_car");
        // Vehicle i starts in row i and column 7i mod 50, so vehicle 8 stands at row 8, column 6.
        // As 7 and 50 share no factor, no two vehicles share a row or a column.
        vehicle->PlaceOnPiece(grid.At(i % kGridSide, (i * 7) % kGridSide));
        vehicles.push_back(std::move(vehicle));
    }
    const tessel::core::vector3df start = vehicles.front()->GetDrivingPosition();
    for (auto _ : state) {
        for (const std::unique_ptr<TownNPCCar>& vehicle : vehicles) {
            vehicle->Update(kFrameMs);
        }
        benchmark::ClobberMemory();
    }
    // Judged on the first vehicle: it must have left its starting position, and an empty activity
    // means that it has no errand.
    if (vehicles.front()->GetDrivingPosition() == start || !vehicles.front()->GetActivity().empty()) {
        state.SkipWithError("the traffic did not drive, or drove on an errand");
    }
    // The vehicles go while the pieces they drive on still exist and the clock is still held.
    vehicles.clear();
    // The grid's destructor does not restore the clock, so it is done here.
    DataManager::SetWallClock(nullptr);
    state.SetItemsProcessed(state.iterations() * kVehicles);
}
BENCHMARK(BM_TrafficVehiclesFrame50);

// 50 points on a ring of 50 pieces (one per vehicle's stretch), each moved
// on by a frame's distance and looked up with GetPointAt.
void BM_GuidePathAdvance50Peer(benchmark::State& state)
{
    constexpr int32_t kPointsPerPiece = 4;
    constexpr float kRadiusCells = 40.0f;
    constexpr float kTau = 6.28318531f;
    GuidePath path;
    path.SetClosed(true);
    for (int32_t i = 0; i < kVehicles; ++i) {
        TrackItem piece(tessel::core::vector3df(0, 0, 0), "TRK_A", nullptr, 0);
        std::vector<PiecePathPoint> points;
        for (int32_t p = 0; p < kPointsPerPiece; ++p) {
            // Spaces 200 points evenly around the circle, 4 to a piece. Piece 1, point 2 lies at
            // 1.5 / 50 of a turn, about 0.19 radians; the float cast keeps p / 4 from being cut to
            // zero.
            const float angle = kTau * (static_cast<float>(i) + static_cast<float>(p) / kPointsPerPiece) / kVehicles;
            PiecePathPoint point;
            point.position =
                tessel::core::vector3df(kRadiusCells * std::cos(angle), 0.0f, kRadiusCells * std::sin(angle));
            points.push_back(point);
        }
        piece.AddSegment({0, 0, 0.5f}, {0, 0, -0.5f}, std::move(points));
        path.AppendPiece(piece);
    }
    const float length = path.GetLength();
    std::vector<float> distances;
    for (int32_t i = 0; i < kVehicles; ++i) {
        // Starts the points at equal distances along the ring, so point 25 begins halfway round.
        distances.push_back(length * static_cast<float>(i) / kVehicles);
    }
    tessel::core::vector3df sum;
    for (auto _ : state) {
        for (float& distance : distances) {
            // Moves on by 11.25 units and wraps at the ring's end, so the distance stays below the
            // length however many frames are run.
            distance = std::fmod(distance + kFrameDistance, length);
            // GetPointAt takes a path parameter, not a distance, so the conversion is part of the
            // timed work. Summing the points keeps the lookups from being dropped.
            sum += path.GetPointAt(path.ParamFromDistance(distance));
        }
        benchmark::DoNotOptimize(sum);
        benchmark::ClobberMemory();
    }
    if (length <= 0.0f) {
        state.SkipWithError("the ring has no length");
    }
    state.SetItemsProcessed(state.iterations() * kVehicles);
}
BENCHMARK(BM_GuidePathAdvance50Peer);

}  // namespace

}  // namespace bench_game_town_objects
