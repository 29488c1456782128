// The purchase controller and the simulated platform billing beside their
// peers: 10,000 two-action commands run through the controller on services
// that answer at once, against calling the same services directly in a loop;
// loading a 500-product catalogue written by iapdata, against jsoncpp
// parsing the same file alone.
#include <benchmark/benchmark.h>
#include <json/reader.h>
#include <json/value.h>

#include <cstdint>
#include <deque>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Catalogue.h"
#include "iap/Controller.h"
#include "iap/IOSFakeBilling.h"
#include "platform/PeerFiles.h"
#include "zkf/io/FileStreamManager.h"
#include "zkf/io/Fs.h"
#include "zkwebtools/JsonReader.h"

namespace bench_iap_services {

namespace {

constexpr int kCommands = 10000;
constexpr int kProducts = 500;

// Answers every request as it is made, with its data handed on.
class InstantService : public iap::Service {
public:
    int32_t Initialize(const char* name, const char*) override
    {
        m_name = name;
        return 0;
    }
    int32_t Shutdown(int32_t) override { return 0; }
    bool IsInitialized() const override { return true; }
    int32_t SetSetting(const std::string&, const std::string&) override { return 0; }
    // Queues the finished answer before returning, so a caller can pop it straight away without an
    // Update. The request's data becomes the event's m_data, which is what lets one request's
    // output serve as the next one's input.
    int32_t ExecuteRequest(const char*, const char* data, uint32_t requesterId, uint32_t& requestId) override
    {
        requestId = m_nextId++;
        auto event = std::make_unique<iap::ResultEvent>();
        event->m_requestId = requestId;
        event->m_requesterId = requesterId;
        event->m_result = "{\"iap_error\":0}\n";
        event->m_data = data;
        m_events.emplace_back(std::move(event));
        return 0;
    }
    int32_t CancelRequest(uint32_t) override { return 0; }
    bool IsRequestSupported(const char*) const override { return true; }
    // No request is ever pending, since ExecuteRequest completes each one before it returns.
    bool HasRequest(uint32_t) const override { return false; }
    int32_t Update() override { return 0; }
    bool HasEvent() const override { return !m_events.empty(); }
    // Hands out events oldest first. On an empty queue it leaves the holder alone and returns
    // 0x80000003, which is negative as an int32_t, where success is 0.
    int32_t PopEvent(iap::EventHolder& out) override
    {
        if (m_events.empty()) {
            return static_cast<int32_t>(0x80000003u);
        }
        out = std::move(m_events.front());
        m_events.pop_front();
        return 0;
    }

private:
    // Ids count from 1 in each service separately, so two services give out the same numbers.
    uint32_t m_nextId = 1;
    std::deque<iap::EventHolder> m_events;
};

// The names tie this text to the benchmark: Alpha and Bravo must match the registered factories,
// and store and buy are the arguments ExecuteCommand is given.
const char* const kBenchRules = R"({"name":"store","rules":[{"name":"buy","actions":[
    {"service":"Alpha","request":"first"},{"service":"Bravo","request":"second"}]}]})";
const char* const kBenchData = R"({"item":{"id":"coins"}})";

void BM_ControllerTwoActionCommands(benchmark::State& state)
{
    for (auto _ : state) {
        // The controller is built anew on each turn, inside the timing: first the factories, then
        // the rules that name their services, then Initialize. That cost is spread over the 10,000
        // commands that follow.
        iap::Controller controller;
        controller.RegisterServiceFactory<InstantService>("Alpha");
        controller.RegisterServiceFactory<InstantService>("Bravo");
        iap::RuleSet set;
        set.read(zkwebtools::JsonReader(kBenchRules));
        controller.AddRuleSet(set);
        controller.Initialize("{}");
        for (int i = 0; i < kCommands; ++i) {
            uint32_t id = 0;
            controller.ExecuteCommand("store", "buy", kBenchData, id);
            // One Update and one PopEvent per command are enough only for services that answer at
            // once; with slower ones the loop would have to keep updating until the event came.
            controller.Update();
            iap::EventHolder event;
            controller.PopEvent(event);
            benchmark::DoNotOptimize(event.Get());
        }
    }
    // Counts commands, not requests: each command makes two requests, here and in the direct peer,
    // so the two rates can be compared.
    state.SetItemsProcessed(state.iterations() * kCommands);
}
BENCHMARK(BM_ControllerTwoActionCommands)->Unit(benchmark::kMillisecond);

// Peer: the same two requests per command, made directly.
void BM_ServicesCalledDirectly(benchmark::State& state)
{
    for (auto _ : state) {
        InstantService alpha;
        InstantService bravo;
        alpha.Initialize("Alpha", "{}");
        bravo.Initialize("Bravo", "{}");
        for (int i = 0; i < kCommands; ++i) {
            uint32_t request = 0;
            iap::EventHolder first;
            alpha.ExecuteRequest("first", kBenchData, static_cast<uint32_t>(i + 1), request);
            alpha.PopEvent(first);
            iap::EventHolder second;
            // The second request is fed from the first one's event, so that event has to live
            // until this call returns. The cast relies on InstantService queuing nothing but
            // ResultEvent objects.
            bravo.ExecuteRequest("second", first.GetAs<iap::ResultEvent>()->m_data.c_str(),
                                 static_cast<uint32_t>(i + 1), request);
            bravo.PopEvent(second);
            benchmark::DoNotOptimize(second.Get());
        }
    }
    state.SetItemsProcessed(state.iterations() * kCommands);
}
BENCHMARK(BM_ServicesCalledDirectly)->Unit(benchmark::kMillisecond);

// A 500-product catalogue in a scratch folder, made once.
struct BenchCatalogue {
    BenchCatalogue()
    {
        directory = zkbench::MakeScratchFolder("iap-bench");
        std::vector<iapdata::CatalogueProduct> products;
        for (int i = 0; i < kProducts; ++i) {
            iapdata::CatalogueProduct product;
            const std::string n = std::to_string(i);
            product.contentId = "product_" + n;
            product.title = "Product " + n;
            product.description = "A pack of " + n + " coins";
            // Even products are in US dollars and odd ones in euros. Product 2 gets the display
            // price $2.99 and its currency members, while product 3 has only the locale
            // fr_FR@currency=EUR and the price 3.99.
            product.locale = i % 2 == 0 ? "en_US@currency=USD" : "fr_FR@currency=EUR";
            // Half the products have their currency made on loading.
            if (i % 2 == 0) {
                product.displayPrice = "$" + n + ".99";
                product.currencyCode = "USD";
                product.currencySymbol = "$";
            }
            product.price = i + 0.99;
            products.push_back(product);
        }
        path = directory + "/" + iapdata::kCatalogueFileName;
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before a benchmark opens it.
        std::ofstream(path, std::ios::binary) << iapdata::WriteCatalogue(products);
    }
    // The file goes first, so that the folder is empty when its own removal is tried.
    ~BenchCatalogue()
    {
        zkbench::RemoveFile(path);
        zkbench::RemoveEmptyFolder(directory);
    }

    std::string directory;
    std::string path;
};

// The folder and file are made on the first call, so a run that selects neither catalogue
// benchmark writes nothing. The static object's destructor removes them when the process exits
// normally.
BenchCatalogue& Catalogue()
{
    static BenchCatalogue catalogue;
    return catalogue;
}

// The framework's file system over the catalogue's folder and its stream
// manager, for one run: they are one per process.
struct CatalogueFiles {
    // This body runs once both members exist, so the data folder is set after the stream manager
    // has been built. Calling Catalogue() here also makes sure that the file is written before the
    // billing looks for it.
    CatalogueFiles() { fs.SetDataDir(Catalogue().directory.c_str()); }

    zkf::Fs fs;
    zkf::FileStreamManager manager;
};

void BM_FakeBillingLoadCatalogue(benchmark::State& state)
{
    // Declared before the billing, so that the file system and the stream manager outlive it.
    // Nothing below uses the name, but the object has to stay.
    const CatalogueFiles files;
    iap::IOSFakeBilling billing;
    // The file named in these settings must be the one BenchCatalogue wrote under
    // iapdata::kCatalogueFileName.
    billing.Initialize("IOSBilling", R"({"ios_fake_billing_data":"FakeIOSBillingData_V2.json"})");
    for (auto _ : state) {
        billing.LoadCatalogue();
        benchmark::DoNotOptimize(billing.GetCatalogue().size());
    }
    // The same billing object loads the catalogue again and again, so a count of exactly 500 shows
    // that each load replaces the last one; if loads added up, two turns would leave 1,000
    // products.
    if (billing.GetCatalogue().size() != static_cast<size_t>(kProducts)) {
        state.SkipWithError("the catalogue did not load");
    }
}
BENCHMARK(BM_FakeBillingLoadCatalogue)->Unit(benchmark::kMicrosecond);

// Peer: the same file read and parsed by jsoncpp alone.
void BM_JsoncppParseCatalogue(benchmark::State& state)
{
    // Fetched before the loop, so that writing the catalogue on first use stays out of the timing.
    const std::string& path = Catalogue().path;
    for (auto _ : state) {
        // The file is opened and read afresh on each turn, so the peer's time includes file access
        // as well as parsing.
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        const std::string text = bytes.str();
        Json::Value value;
        Json::Reader reader;
        reader.parse(text, value);
        benchmark::DoNotOptimize(value["products"].size());
    }
}
BENCHMARK(BM_JsoncppParseCatalogue)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace bench_iap_services
