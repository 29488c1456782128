// Hostile texts for the e-commerce purchase service: as the input data of its
// four requests (built, failed, and dispatched by the service, which never
// sends since it is never updated) and as the back end's answers to them
// (read as a status-200 body and as the body of a 403 and a 500 answer). The
// first byte picks the request kind (its two low bits) and the use (bit 2:
// clear, input data; set, an answer).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "iap/Event.h"
#include "iap/ZKEcommCRMService.h"
#include "zkwebtools/WebTools.h"

namespace {

volatile size_t sEcommSink = 0;

constexpr const char* kEcommNames[] = {"pre_buy_registration", "verify_transaction", "end_transaction",
                                       "check_limitations"};

// What the requests are answered for: a paid transaction with its item and
// receipt, which every kind can read.
const char* const kEcommInput =
    R"({"billing_name":"card","billing_type":"ecomm","error":0,"error_message":"","error_string":"",)"
    R"("payment_state":1,"process_count":0,"seconds_before_transaction":0,"timestamp":"1700000000",)"
    R"("transaction_state":0,"transaction_time":"","item_id":"coins","transaction_receipt":"r+1=",)"
    R"("item":{"id":"coins"},"billing":{"name":"card"}})";

uint64_t FuzzClock()
{
    return 0;
}

struct EcommFuzzWorld {
    EcommFuzzWorld()
    {
        zkwebtools::CreationSettings webSettings;
        webSettings.useThread = false;
        tools.Initialize(webSettings);
        settings.m_QPRShortCode = "qpr";
        settings.m_clientId = "client";
        settings.m_app_version = "1";
        settings.m_noFed = "1";
        settings.m_deviceUDID.Set("dev");
    }

    std::unique_ptr<iap::ZKEcommCRMService::EcommRequest> Make(unsigned kind, const std::string& input)
    {
        std::unique_ptr<iap::ZKEcommCRMService::EcommRequest> request;
        switch (kind) {
        case 0:
            request = std::make_unique<iap::ZKEcommCRMService::PreBuyRegistrationRequest>(1, 1, settings);
            break;
        case 1:
            request = std::make_unique<iap::ZKEcommCRMService::VerifyTransactionRequest>(1, 1, settings);
            break;
        case 2:
            request = std::make_unique<iap::ZKEcommCRMService::EndTransactionRequest>(1, 1, settings);
            break;
        default:
            request = std::make_unique<iap::ZKEcommCRMService::CheckLimitationsRequest>(1, 1, settings);
            break;
        }
        request->Attach(tools, "https://127.0.0.1:1/partners/crm/", input.c_str(), &FuzzClock);
        return request;
    }

    zkwebtools::WebTools tools;
    iap::ZKEcommCRMService::CreationSettings settings;
};

EcommFuzzWorld& World()
{
    static EcommFuzzWorld world;
    return world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const unsigned kind = data[0] & 3u;
    const bool isAnswer = (data[0] & 4u) != 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    EcommFuzzWorld& world = World();
    if (!isAnswer) {
        auto request = world.Make(kind, text);
        zkwebtools::UrlRequest urlRequest;
        world.tools.CreateUrlRequest(&urlRequest);
        sEcommSink = sEcommSink + static_cast<size_t>(request->Build(urlRequest) & 0xFF);
        request->OnFailure(static_cast<int32_t>(0x80000002u), "fuzz");
        sEcommSink = sEcommSink + request->GetResultData().size();

        iap::ZKEcommCRMService service;
        service.Initialize("ecomm", R"({"QPR_shortcode":"q","client_id":"c","app_version":"1"})");
        uint32_t id = 0;
        service.ExecuteRequest(kEcommNames[kind], text.c_str(), 1, id);
        service.ExecuteRequest("reprocess_transaction", text.c_str(), 1, id);
        iap::EventHolder event;
        while (service.PopEvent(event) == 0) {
            sEcommSink = sEcommSink + event.GetAs<iap::ResultEvent>()->m_data.size();
        }
        return 0;
    }
    for (const int32_t status : {200, 403, 500}) {
        auto request = world.Make(kind, kEcommInput);
        const int32_t result = status == 200 ? request->ParseResponse(text) : request->OnErrorStatus(status, text);
        sEcommSink = sEcommSink + static_cast<size_t>(result & 0xFF) + request->GetResultData().size();
    }
    return 0;
}
