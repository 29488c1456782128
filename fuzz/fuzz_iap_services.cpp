// Hostile texts for the purchase controller and the simulated billing: read
// as a rule set, as the billing's catalogue file, and as the data of its
// confirmation and purchase requests over a fixed catalogue. The first byte
// picks whether the rest is the catalogue or the request data.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "iap/IOSFakeBilling.h"
#include "iap/RuleSet.h"
#include "zkf/io/FileStreamManager.h"
#include "zkf/io/Fs.h"
#include "zkwebtools/JsonReader.h"

namespace {

volatile size_t sServiceSink = 0;

const char* const kFixedCatalogue =
    R"({"products":[{"content_id":"coins","title":"Coins","display_price":"$0.99","locale":"en_US@currency=USD",
    "currency_code":"USD","currency_symbol":"$","price":0.99},{"content_id":"gold","locale":"fr_FR@currency=EUR",
    "price":4.5}]})";

// Always confirms, so purchases reach the transaction queue.
class ConfirmingAnswer : public iap::PurchaseConfirmer {
public:
    Answer Confirm(const std::string&, const std::string& text) override
    {
        sServiceSink = sServiceSink + text.size();
        return Answer::kOk;
    }
};

struct FuzzFolder {
    FuzzFolder()
    {
        std::error_code ignored;
        directory = std::filesystem::temp_directory_path(ignored) / "zk-fuzz-iap-services";
        std::filesystem::create_directories(directory, ignored);
        fs.SetDataDir(directory.string().c_str());
    }

    void Write(const char* name, const std::string& bytes) const
    {
        std::ofstream(directory / name, std::ios::binary | std::ios::trunc) << bytes;
    }

    std::filesystem::path directory;
    zkf::Fs fs;
    zkf::FileStreamManager manager;
};

FuzzFolder& Folder()
{
    static FuzzFolder folder;
    return folder;
}

void RunRequest(iap::IOSFakeBilling& billing, const char* request, const std::string& data)
{
    uint32_t id = 0;
    billing.ExecuteRequest(request, data.c_str(), 1, id);
    billing.Update();
    iap::EventHolder event;
    while (billing.PopEvent(event) == 0) {
        sServiceSink = sServiceSink + event.GetAs<iap::ResultEvent>()->m_data.size();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    iap::RuleSet rules;
    sServiceSink = sServiceSink + static_cast<size_t>(rules.read(zkwebtools::JsonReader(text))) + rules.m_rules.size();

    const bool asCatalogue = (data[0] & 1) != 0;
    Folder().Write("catalogue.json", asCatalogue ? text : std::string(kFixedCatalogue));
    ConfirmingAnswer confirmer;
    iap::IOSFakeBilling billing;
    billing.SetConfirmer(&confirmer);
    billing.Initialize("IOSBilling", R"({"ios_fake_billing_data":"catalogue.json"})");
    const std::string request = asCatalogue ? std::string(R"({"items":[{"id":"coins"},{"id":"gold"}]})") : text;
    RunRequest(billing, "confirm_product_v2", request);
    RunRequest(billing, "confirm_product_crm", request);
    RunRequest(billing, "buy_product", request);
    RunRequest(billing, "get_transaction", "");
    return 0;
}
