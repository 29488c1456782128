// Hostile texts for the federation and assets services: as their creation
// settings (read by Initialize, which sends nothing), as the name of an
// asset (the request's address is built from it) and as the back end's
// answers that the requests read: an icon's bytes, an asset's metadata and
// a content list. The first byte picks the use (its two low bits).
#include <cstddef>
#include <cstdint>
#include <string>

#include "iap/AssetsCRMService.h"
#include "iap/FederationCRMService.h"
#include "zkwebtools/UrlRequest.h"
#include "zkwebtools/WebTools.h"

namespace {

volatile size_t sLocatedSink = 0;

const char* const kLocatedSettings =
    R"({"client_id":"client 1","save_path":"icons/","access_token":"t","crm_bootstrap_host":"127.0.0.1",)"
    R"("crm_bootstrap_port":1})";

// The protected steps of the requests, opened to this program.
class OpenAssetRequest : public iap::AssetsCRMService::AssetRequest {
public:
    using AssetRequest::AssetRequest;
    using AssetRequest::OnResponse;
    using AssetRequest::Prepare;
};

class OpenContentListRequest : public iap::FederationCRMService::ContentListRequest {
public:
    using ContentListRequest::ContentListRequest;
    using ContentListRequest::OnResponse;
};

struct LocatedFuzzWorld {
    LocatedFuzzWorld()
    {
        zkwebtools::CreationSettings settings;
        settings.useThread = false;
        tools.Initialize(settings);
        assets.Initialize("AssetsCRMService", kLocatedSettings);
        federation.Initialize("FederationCRMService", kLocatedSettings);
    }
    ~LocatedFuzzWorld() { tools.Terminate(); }

    zkwebtools::WebTools tools;
    iap::AssetsCRMService assets;
    iap::FederationCRMService federation;
};

LocatedFuzzWorld& World()
{
    static LocatedFuzzWorld world;
    return world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    LocatedFuzzWorld& world = World();
    switch (data[0] & 3) {
    case 0: {
        iap::AssetsCRMService assets;
        iap::FederationCRMService federation;
        sLocatedSink = sLocatedSink + static_cast<size_t>(assets.Initialize("AssetsCRMService", text.c_str()));
        sLocatedSink = sLocatedSink + static_cast<size_t>(federation.Initialize("FederationCRMService", text.c_str()));
        sLocatedSink =
            sLocatedSink + assets.GetSettings().m_basePath.size() + federation.GetSettings().m_clientId.size();
        break;
    }
    case 1: {
        OpenAssetRequest request(1, 1, world.assets, text.c_str(), (data[0] & 4) != 0);
        zkwebtools::UrlRequest url;
        world.tools.CreateUrlRequest(&url);
        sLocatedSink = sLocatedSink + static_cast<size_t>(request.Prepare(url));
        break;
    }
    case 2: {
        OpenAssetRequest request(1, 1, world.assets, "logo.png", (data[0] & 4) != 0);
        sLocatedSink = sLocatedSink + static_cast<size_t>(request.OnResponse(text)) + request.GetResultData().size();
        break;
    }
    default: {
        OpenContentListRequest request(1, 1, world.federation, "");
        sLocatedSink = sLocatedSink + static_cast<size_t>(request.OnResponse(text)) + request.GetResponseData().size();
        break;
    }
    }
    return 0;
}
