// The offline store's item list read from a 1,000-item initial feed, against
// jsoncpp parsing the same text alone (the floor every read stands on). The
// feed is written by iapdata; bytes per second count the feed's text.
#include <benchmark/benchmark.h>
#include <json/reader.h>
#include <json/value.h>

#include <memory>
#include <string>

#include "Feed.h"
#include "oi/StoreOfflineItemArray.h"

namespace bench_iap_offline {

namespace {

constexpr int kItems = 1000;

// The feed is written on the first call and kept for the rest of the process. Both benchmarks
// fetch it before their loops, so writing it is never timed.
const std::string& FeedText()
{
    static const std::string text = [] {
        iapdata::Feed feed;
        for (int i = 0; i < kItems; ++i) {
            const std::string n = std::to_string(i);
            iapdata::FeedItem item;
            item.name = "pack_" + n;
            item.quantity = 100 + i;
            // Every third item also carries a replaced quantity: item 3 has quantity 103 and
            // replaced quantity 100, item 4 has only its quantity of 104.
            if (i % 3 == 0) {
                item.replacedQuantity = 100;
            }
            item.categories = {"coins", i % 2 == 0 ? "sale" : "new"};
            item.billingMethods.push_back({"platform", "card", {{"USD", 0.99 + i}, {"EUR", 1.49 + i}}, {}});
            // This has to come before the voucher is added, because back() must still be the card
            // method. Item 4, for example, costs 4.99 USD by card and gets a replaced price of
            // 5.99 USD.
            if (i % 4 == 0) {
                item.billingMethods.back().replacedPrices.push_back({"USD", 1.99 + i});
            }
            item.billingMethods.push_back({"platform", "voucher", {{"USD", 0.0}}, {}});
            feed.items.push_back(std::move(item));
        }
        feed.endDate = "2027-01-31";
        feed.description = "Winter garage sale";
        return iapdata::WriteFeed(feed);
    }();
    return text;
}

void FeedItemsOurs(benchmark::State& state)
{
    const std::string& text = FeedText();
    for (auto _ : state) {
        // A new array on each turn makes each parse start from an empty list; building and
        // destroying the items is part of the time.
        oi::StoreOfflineItemArray items;
        const int32_t result = items.ParseText(text);
        benchmark::DoNotOptimize(result);
        benchmark::DoNotOptimize(items.m_elements.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void FeedItemsJsoncpp(benchmark::State& state)
{
    const std::string& text = FeedText();
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    for (auto _ : state) {
        // Declared inside the loop, so freeing the parsed tree is timed too, as the items'
        // destruction is in FeedItemsOurs.
        Json::Value value;
        std::string errors;
        const bool parsed = reader->parse(text.data(), text.data() + text.size(), &value, &errors);
        benchmark::DoNotOptimize(parsed);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

}  // namespace

BENCHMARK(FeedItemsOurs);
BENCHMARK(FeedItemsJsoncpp);

}  // namespace bench_iap_offline
