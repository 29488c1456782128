// The town shop: building the shop list of one element type from 500
// listed elements (looking up each one's template and level-0 upgrade,
// filling the entry, then a stable sort by key), beside a stable sort of the
// same 500 entries already filled.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "Core/PackedRecordLayout.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/Tutorial/TutorialManager.h"

namespace bench_game_shop {

namespace {

constexpr int32_t kShopElements = 500;

// One packed list of `count` records of the list's size, the name and a few
// words filled by `fill`.
template <typename Fill>
std::vector<uint8_t> PackedShopList(const char* listName, int32_t count, Fill fill)
{
    const uint32_t size = PackedRecordLayout::FindList(listName)->minimumSize;
    std::vector<uint8_t> bytes(PackedRecordLayout::kHeaderSize + size_t{size} * static_cast<uint32_t>(count));
    const uint32_t header[2] = {static_cast<uint32_t>(count), size};
    for (size_t i = 0; i < 8; ++i) {
        bytes[i] = static_cast<uint8_t>(header[i / 4] >> (8 * (i % 4)));
    }
    for (int32_t i = 0; i < count; ++i) {
        fill(bytes.data() + PackedRecordLayout::kHeaderSize + size_t{size} * static_cast<uint32_t>(i), i);
    }
    return bytes;
}

void PutShopWord(uint8_t* record, uint32_t offset, int32_t value)
{
    for (uint32_t i = 0; i < 4; ++i) {
        record[offset + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
    }
}

void LoadShopLists(DataManager& data)
{
    // Keys repeat every 37 elements, so the sort meets ties too.
    const std::vector<uint8_t> templates =
        PackedShopList("element_templates", kShopElements, [](uint8_t* record, int32_t i) {
            std::snprintf(reinterpret_cast<char*>(record), 64, "BDG_%04d", static_cast<int>(i));
            PutShopWord(record, 64, 2);
        });
    const std::vector<uint8_t> upgrades =
        PackedShopList("element_upgrades", kShopElements, [](uint8_t* record, int32_t i) {
            std::snprintf(reinterpret_cast<char*>(record), 64, "BDG_%04d_00", static_cast<int>(i));
            PutShopWord(record, 64, 1);
            PutShopWord(record, 68, (i * 7919) % 37 * 10);
        });
    const std::vector<uint8_t> prices = PackedShopList("market_prices", kShopElements, [](uint8_t* record, int32_t i) {
        std::snprintf(reinterpret_cast<char*>(record), 64, "BDG_%04d", static_cast<int>(i));
        PutShopWord(record, 64, (kShopElements - i) % 11);
    });
    data.LoadList(DataManager::kElementTemplates, templates.data(), static_cast<int64_t>(templates.size()));
    data.LoadList(DataManager::kElementUpgrades, upgrades.data(), static_cast<int64_t>(upgrades.size()));
    data.LoadList(DataManager::kMarketPrices, prices.data(), static_cast<int64_t>(prices.size()));
}

// The tutorial at `step` while this lives. The tutorial manager and the user
// data it keeps the step in are the game's singletons, which the game makes
// afresh when it starts: they go with the run, the step unsaved (it was
// never a player's).
struct TutorialAtStep {
    explicit TutorialAtStep(int32_t step) { TutorialManager::GetInstance()->SetStep(step); }
    ~TutorialAtStep()
    {
        TutorialManager::DestroyInstance();
        UserData::GetInstance()->SetChanged(false);
        UserData::DestroyInstance();
    }
    TutorialAtStep(const TutorialAtStep&) = delete;
    TutorialAtStep& operator=(const TutorialAtStep&) = delete;
};

void BM_BuildShopList(benchmark::State& state)
{
    const TutorialAtStep tutorial(61);
    DataManager data;
    LoadShopLists(data);
    for (auto _ : state) {
        benchmark::DoNotOptimize(data.GetShopList(2, true).data());
    }
    if (data.GetShopListSize() != kShopElements) {
        state.SkipWithError("the shop list is not whole");
    }
    state.SetItemsProcessed(state.iterations() * kShopElements);
}
BENCHMARK(BM_BuildShopList);

void BM_StableSortShopEntriesPeer(benchmark::State& state)
{
    const TutorialAtStep tutorial(61);
    DataManager data;
    LoadShopLists(data);
    const std::vector<DataManager::ShopEntry> filled = data.GetShopList(2, true);
    std::vector<DataManager::ShopEntry> unsorted = filled;
    std::sort(unsorted.begin(), unsorted.end(), [](const DataManager::ShopEntry& a, const DataManager::ShopEntry& b) {
        return a.templateName < b.templateName;
    });
    for (auto _ : state) {
        std::vector<DataManager::ShopEntry> entries = unsorted;
        std::stable_sort(
            entries.begin(), entries.end(),
            [](const DataManager::ShopEntry& a, const DataManager::ShopEntry& b) { return a.sortKey < b.sortKey; });
        benchmark::DoNotOptimize(entries.data());
    }
    state.SetItemsProcessed(state.iterations() * kShopElements);
}
BENCHMARK(BM_StableSortShopEntriesPeer);

}  // namespace

}  // namespace bench_game_shop
