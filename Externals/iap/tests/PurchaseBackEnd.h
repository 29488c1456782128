#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>

#include "WebPeer.h"
#include "iap/Event.h"
#include "iap/ZKEcommCRMService.h"
#include "zkwebtools/JsonReader.h"
#include "zkwebtools/JsonWriter.h"
#include "zkwebtools/Result.h"
#include "zkwebtools/Time.h"
#include "zkwebtools/UrlResponse.h"
#include "zkwebtools/WebTools.h"

namespace iap::test {

// The loopback purchase back end (iapsvc.py), its bootstrap on an ephemeral
// port, with plain requests to its control routes.
class PurchaseBackEnd {
public:
    PurchaseBackEnd() : mPeer({"python3", IAP_TEST_DIR "/iapsvc.py", "--bootstrap-port", "0"})
    {
        zkwebtools::CreationSettings settings;
        settings.useThread = false;
        mTools.Initialize(settings);
    }
    ~PurchaseBackEnd() { mTools.Terminate(); }
    PurchaseBackEnd(const PurchaseBackEnd&) = delete;
    PurchaseBackEnd& operator=(const PurchaseBackEnd&) = delete;

    // "bootstrap", "ecomm", "other" or "wrong".
    int Port(const char* listener) const { return mPeer.Port(listener); }
    std::string CaPath() const { return mPeer.Field("ca"); }
    std::string EcommUrl(const char* listener = "ecomm") const
    {
        return "https://127.0.0.1:" + std::to_string(Port(listener)) + "/partners/crm/";
    }

    // Every logged request, oldest first.
    zkwebtools::JsonReader Log() { return zkwebtools::JsonReader(Send(zkwebtools::UrlRequest::kGet, "/__log", "")); }
    // The logged requests of one listener.
    std::vector<zkwebtools::JsonReader> LogOf(const char* listener)
    {
        std::vector<zkwebtools::JsonReader> entries;
        const zkwebtools::JsonReader log = Log();
        for (uint32_t i = 0; i < log.Size(); ++i) {
            std::string name;
            log.GetElement(i).GetMemberString("listener", name);
            if (name == listener) {
                entries.push_back(log.GetElement(i));
            }
        }
        return entries;
    }
    void Reset() { Send(zkwebtools::UrlRequest::kPost, "/__reset", ""); }
    // A control route with a JSON body given as text.
    void Control(const std::string& route, const std::string& json)
    {
        Send(zkwebtools::UrlRequest::kPost, route, json);
    }

private:
    std::string Send(int32_t method, const std::string& path, const std::string& body)
    {
        zkwebtools::UrlRequest request;
        mTools.CreateUrlRequest(&request);
        const std::string url = "http://127.0.0.1:" + std::to_string(Port("bootstrap")) + path;
        request.SetUrl(url.c_str());
        request.SetMethod(method);
        if (!body.empty()) {
            request.SetData(body);
        }
        zkwebtools::UrlConnection connection;
        mTools.CreateUrlConnectionDefault(&connection);
        if (connection.StartRequest(request) != zkwebtools::kResultOk) {
            return {};
        }
        while (connection.IsRunning()) {
            mTools.Update();
            zkwebtools::Sleep(1);
        }
        zkwebtools::UrlResponse response;
        connection.GetUrlResponse(&response);
        std::string text;
        response.GetResponseData(&text);
        return text;
    }

    zkwebtools::test::WebPeer mPeer;
    zkwebtools::WebTools mTools;
};

// One back end per test program, started on first use.
inline PurchaseBackEnd& BackEnd()
{
    static PurchaseBackEnd backEnd;
    return backEnd;
}

// A monotonic clock that moves 250 ms each time it is read, so that a
// request's waiting time (read once when built, once when answered) is
// known.
inline uint64_t gSteppingClockMs = 0;
inline uint64_t SteppingClock()
{
    gSteppingClockMs += 250;
    return gSteppingClockMs;
}

// The service's settings as JSON text, pointing at the back end.
inline std::string EcommSettings(const std::string& extraMembers = "")
{
    PurchaseBackEnd& backEnd = BackEnd();
    std::string text = R"({"QPR_shortcode":"qpr1","client_id":"client 1","app_version":"1.2.3",)";
    text += R"("crm_bootstrap_host":"127.0.0.1","crm_bootstrap_port":)" + std::to_string(backEnd.Port("bootstrap"));
    text += R"(,"crm_ca_bundle":")" + backEnd.CaPath() + "\"";
    if (!extraMembers.empty()) {
        text += "," + extraMembers;
    }
    return text + "}";
}

// Updates the service until it has an event (at most ten seconds) and
// takes it; false when none came.
inline bool UpdateUntilEvent(Service& service, ResultEvent& out)
{
    const uint64_t deadline = zkwebtools::GetTimeMs() + 10000;
    while (zkwebtools::GetTimeMs() < deadline) {
        service.Update();
        if (service.HasEvent()) {
            EventHolder holder;
            service.PopEvent(holder);
            const ResultEvent* event = holder.GetAs<ResultEvent>();
            if (event == nullptr) {
                return false;
            }
            out = *event;
            return true;
        }
        zkwebtools::Sleep(2);
    }
    return false;
}

}  // namespace iap::test
