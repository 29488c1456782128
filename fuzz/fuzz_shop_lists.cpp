// Hostile list records for the town shop and the garage: the input holds the
// element templates, the element upgrades, the market prices and the
// vehicles, each behind a 16-bit little-endian length (the last takes the
// rest). Every list that loads is then turned into the shop lists of every
// element type and the garage's vehicle list.
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "FuzzSupport.h"
#include "Game/GameData/DataManager.h"
#include "ZKLegacy/Commons.h"

namespace {

void DropShopTrace(const char*, void*) {}

volatile size_t sShopSink = 0;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        zkfuzz::ContinueOnAssertions();
        ZKLegacy::Api::SetTraceSink(&DropShopTrace, nullptr);
        return true;
    }();
    (void)ready;
    constexpr int32_t kLists[] = {DataManager::kElementTemplates, DataManager::kElementUpgrades,
                                  DataManager::kMarketPrices, DataManager::kVehicles};
    DataManager manager;
    size_t at = 0;
    for (size_t i = 0; i < std::size(kLists); ++i) {
        size_t length = size - at;
        if (i + 1 < std::size(kLists)) {
            if (size - at < 2) {
                break;
            }
            length = data[at] | size_t{data[at + 1]} << 8;
            at += 2;
            length = length < size - at ? length : size - at;
        }
        manager.LoadList(kLists[i], data + at, static_cast<int64_t>(length));
        at += length;
    }
    for (int32_t type = -1; type <= 11; ++type) {
        sShopSink = manager.GetShopList(type, true).size();
    }
    sShopSink = manager.GetCarLists(true).size();
    return 0;
}
