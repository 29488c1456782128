// The purchase client's records and price texts beside their peers: a
// 200-item product list read into records and written back, against jsoncpp
// parsing and writing the same text alone; FormatPrice against snprintf of
// the same amount with "%.2f". Bytes per second count the list's text.
#include <benchmark/benchmark.h>
#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>

#include <cstdio>
#include <memory>
#include <string>

#include "iap/PriceText.h"
#include "iap/StoreItemLegacyArray.h"
#include "zkwebtools/JsonWriter.h"

namespace bench_iap {

namespace {

constexpr int kProducts = 200;

// A product list as the back end sends it: each product with two billing
// methods and a member the records keep without reading it.
const std::string& ProductListText()
{
    static const std::string text = [] {
        std::string out = "{\"items\":[";
        for (int i = 0; i < kProducts; ++i) {
            const std::string n = std::to_string(i);
            out += i == 0 ? "" : ",";
            out += "{\"title\":\"Pack " + n + "\",\"id\":\"pack_" + n + "\",\"description\":\"A pack of " + n +
                   " coins\",\"preview\":\"pack.png\",\"tracking_uid\":\"t" + n +
                   "\",\"amount\":" + std::to_string(i + 1) + ",\"base_amount\":" + std::to_string(i + 1) +
                   ",\"type\":\"coins\",\"locale\":\"en\",\"tag\":{\"new\":true,\"rank\":" + n +
                   "},\"billing_methods\":[{\"type\":\"ecomm\",\"name\":\"card\",\"currency\":\"USD\","
                   "\"currency_symbol\":\"$\",\"price\":" +
                   std::to_string(i) + ".99,\"display_price\":\"$" + n +
                   ".99\"},{\"type\":\"platform\",\"name\":\"store\",\"currency\":\"EUR\",\"currency_symbol\":\"E\","
                   "\"price\":" +
                   std::to_string(i + 1) + ".49,\"display_price\":\"" + n + ",49 E\",\"sku\":\"s" + n + "\"}]}";
        }
        return out + "]}";
    }();
    return text;
}

void ProductListOurs(benchmark::State& state)
{
    const std::string& text = ProductListText();
    for (auto _ : state) {
        iap::StoreItemLegacyArray products;
        products.ReadText(text);
        zkwebtools::JsonWriter writer;
        products.write(writer);
        std::string out = writer.ToString();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void ProductListJsoncpp(benchmark::State& state)
{
    const std::string& text = ProductListText();
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    for (auto _ : state) {
        Json::Value value;
        std::string errors;
        reader->parse(text.data(), text.data() + text.size(), &value, &errors);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        Json::FastWriter writer;
        std::string out = writer.write(value);
#pragma GCC diagnostic pop
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

constexpr double kAmounts[] = {0.99, 1234.5, 19.99, 1005000.0, 4.49, 0.005, 99.9, 250000.25};

void FormatPriceOurs(benchmark::State& state)
{
    size_t i = 0;
    for (auto _ : state) {
        std::string text = iap::FormatPrice(kAmounts[i++ % std::size(kAmounts)], "USD", "US", "en");
        benchmark::DoNotOptimize(text.data());
    }
}

void FormatPriceSnprintf(benchmark::State& state)
{
    size_t i = 0;
    for (auto _ : state) {
        char buffer[64];
        const int length = std::snprintf(buffer, sizeof buffer, "%.2f", kAmounts[i++ % std::size(kAmounts)]);
        std::string text(buffer, length > 0 ? static_cast<size_t>(length) : 0);
        benchmark::DoNotOptimize(text.data());
    }
}

}  // namespace

BENCHMARK(ProductListOurs);
BENCHMARK(ProductListJsoncpp);
BENCHMARK(FormatPriceOurs);
BENCHMARK(FormatPriceSnprintf);

}  // namespace bench_iap
