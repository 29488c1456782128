// The purchase client's records and price texts beside their peers: a
// 200-item product list read into records and written back, against jsoncpp
// doing the same: the text parsed, each product and billing method taken
// into a plain struct (named fields, the other members kept aside as a
// value), and written back from the structs; and against jsoncpp parsing
// and writing the text alone (no records: a floor); FormatPrice against snprintf of
// the same amount with "%.2f". Bytes per second count the list's text.
#include <benchmark/benchmark.h>
#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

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

// The jsoncpp peer's records: the named members as plain fields (with a
// flag for the present ones), the others aside, as the purchase records keep
// them.
struct PlainField {
    Json::Value value;
    bool present = false;
};

struct PlainRecord {
    std::vector<PlainField> fields;  // in the order of the names
    Json::Value others{Json::objectValue};
    std::vector<PlainRecord> billing;
};

const char* const kItemFields[] = {
    "title",  "id",          "description",  "preview", "tracking_uid",      "offline_items_bonus",
    "amount", "base_amount", "promo_amount", "type",    "virtual_cash_type", "locale"};
const char* const kBillingFields[] = {"type",  "name",          "currency",       "currency_symbol",
                                      "price", "display_price", "replaced_price", "replaced_display_price"};

template <size_t N>
PlainRecord ReadPlainRecord(const Json::Value& object, const char* const (&names)[N], bool withBilling)
{
    PlainRecord record;
    record.fields.resize(N);
    for (size_t i = 0; i < N; ++i) {
        const char* name = names[i];
        if (const Json::Value* found = object.find(name, name + std::char_traits<char>::length(name))) {
            record.fields[i] = PlainField{*found, true};
        }
    }
    for (const std::string& member : object.getMemberNames()) {
        const bool named = std::any_of(std::begin(names), std::end(names), [&](const char* n) { return member == n; });
        if (!named && !(withBilling && member == "billing_methods")) {
            record.others[member] = object[member];
        }
    }
    if (withBilling) {
        for (const Json::Value& method : object["billing_methods"]) {
            record.billing.push_back(ReadPlainRecord(method, kBillingFields, false));
        }
    }
    return record;
}

template <size_t N>
Json::Value WritePlainRecord(const PlainRecord& record, const char* const (&names)[N], bool withBilling)
{
    Json::Value out(Json::objectValue);
    for (size_t i = 0; i < N; ++i) {
        if (record.fields[i].present) {
            out[names[i]] = record.fields[i].value;
        }
    }
    if (withBilling) {
        Json::Value& methods = out["billing_methods"] = Json::Value(Json::arrayValue);
        for (const PlainRecord& method : record.billing) {
            methods.append(WritePlainRecord(method, kBillingFields, false));
        }
    }
    for (const std::string& member : record.others.getMemberNames()) {
        out[member] = record.others[member];
    }
    return out;
}

void ProductListJsoncppRecords(benchmark::State& state)
{
    const std::string& text = ProductListText();
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    for (auto _ : state) {
        std::vector<PlainRecord> products;
        {
            Json::Value value;
            std::string errors;
            reader->parse(text.data(), text.data() + text.size(), &value, &errors);
            for (const Json::Value& item : value["items"]) {
                products.push_back(ReadPlainRecord(item, kItemFields, true));
            }
        }
        Json::Value list(Json::objectValue);
        Json::Value& items = list["items"] = Json::Value(Json::arrayValue);
        for (const PlainRecord& product : products) {
            items.append(WritePlainRecord(product, kItemFields, true));
        }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        Json::FastWriter writer;
        std::string out = writer.write(list);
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
BENCHMARK(ProductListJsoncppRecords);
BENCHMARK(FormatPriceOurs);
BENCHMARK(FormatPriceSnprintf);

}  // namespace bench_iap
