#pragma once

#include <json/reader.h>
#include <json/writer.h>

#include <sstream>
#include <string>

#include "WebPeer.h"
#include "zkwebtools/Result.h"
#include "zkwebtools/Time.h"
#include "zkwebtools/UrlResponse.h"
#include "zkwebtools/WebTools.h"

namespace tolmar::test {

// The loopback online services for one test, with plain requests to their
// control routes (the request log, scripts, reset). The bootstrap listens on
// a port the system hands out, so test runs on one machine never meet; the
// client is told it (ServiceClientScope) instead of finding its default.
class OnlineServices {
public:
    OnlineServices() : mPeer({"python3", TOLMAR_TEST_DIR "/olsvc.py", "--bootstrap-port", "0"})
    {
        zkwebtools::CreationSettings settings;
        settings.useThread = false;
        mTools.Initialize(settings);
    }
    ~OnlineServices() { mTools.Terminate(); }
    OnlineServices(const OnlineServices&) = delete;
    OnlineServices& operator=(const OnlineServices&) = delete;

    int BootstrapPort() const { return mPeer.Port("bootstrap"); }
    int ServicesPort() const { return mPeer.Port("services"); }
    // The test CA that verifies the services' certificate.
    std::string CaPath() const { return mPeer.Field("ca"); }
    // How a service client addresses a service of the loopback services.
    std::string ServiceHost(const std::string& service) const
    {
        return "127.0.0.1:" + std::to_string(ServicesPort()) + "/" + service;
    }

    // The bootstrap listener's requests so far.
    Json::Value Log() { return Parse(Send(zkwebtools::UrlRequest::kGet, "/__log", "")); }
    // That route of the bootstrap answers so until the next reset.
    void Script(const Json::Value& script) { Send(zkwebtools::UrlRequest::kPost, "/__script", Text(script)); }
    void Reset() { Send(zkwebtools::UrlRequest::kPost, "/__reset", ""); }
    // Members that join the bootstrap answer until the next reset.
    void AddBootstrapMembers(const Json::Value& members)
    {
        Send(zkwebtools::UrlRequest::kPost, "/__bootstrap", Text(members));
    }

private:
    static std::string Text(const Json::Value& value)
    {
        Json::StreamWriterBuilder builder;
        return Json::writeString(builder, value);
    }
    static Json::Value Parse(const std::string& text)
    {
        Json::Value value;
        std::istringstream stream(text);
        std::string errors;
        Json::parseFromStream(Json::CharReaderBuilder(), stream, &value, &errors);
        return value;
    }

    std::string Send(int32_t method, const std::string& path, const std::string& body)
    {
        zkwebtools::UrlRequest request;
        mTools.CreateUrlRequest(&request);
        const std::string url = "http://127.0.0.1:" + std::to_string(BootstrapPort()) + path;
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

}  // namespace tolmar::test
