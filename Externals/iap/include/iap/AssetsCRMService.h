#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "iap/LocatedCrmService.h"

namespace iap {

// The store service that fetches product artwork ("download_icons") and its
// checksum ("check_metadata") from the host the locator names for
// "/locate/asset". The request data is the asset's name. It writes no file:
// the result names the file the bytes belong in, and its receiver decides.
class AssetsCRMService : public LocatedCrmService {
public:
    static constexpr const char* kFactoryName = "AssetsCRMService";

    // The service's keys of the store's creation settings.
    class CreationSettings {
    public:
        virtual ~CreationSettings();
        // "client_id", "save_path", then the endpoint keys; the first
        // failure is logged, clears every field and is returned.
        virtual int32_t read(const zkwebtools::JsonReader& reader);
        virtual void Clear();

        std::string m_clientId;
        std::string m_basePath;
        CrmEndpointSettings m_endpoint;
    };

    class ResultAssets : public ResultLocated {
    public:
        ResultAssets() : ResultLocated("assets", "AssetsCRMService::ResultAssets") {}
    };

    // Both requests: "assets/<client id>/<asset name>", and for the hash
    // "/metadata/hash" after it.
    class AssetRequest : public LocatedRequest {
    public:
        AssetRequest(uint32_t id, uint32_t requesterId, AssetsCRMService& service, const char* data, bool metadata)
            : LocatedRequest(id, requesterId, service, data),
              m_settings(service.m_settings),
              m_assetName(m_inputData),
              m_metadata(metadata)
        {
        }
        const char* GetName() const override { return m_metadata ? "check_metadata" : "download_icons"; }
        const std::string& GetAssetName() const { return m_assetName; }

    protected:
        int32_t Prepare(zkwebtools::UrlRequest& request) override;
        int32_t OnResponse(const std::string& body) override;

    private:
        const CreationSettings& m_settings;
        std::string m_assetName;
        bool m_metadata;
    };

    AssetsCRMService() = default;
    ~AssetsCRMService() override;

    // Only "client_id": sets it and forgets the locator. 0.
    int32_t SetSetting(const std::string& key, const std::string& value) override;
    bool IsRequestSupported(const char* requestName) const override;

    const CreationSettings& GetSettings() const { return m_settings; }

protected:
    const char* GetServiceLabel() const override { return kFactoryName; }
    const char* GetLocatePath() const override { return "/locate/asset"; }
    bool ReportsFailures() const override { return false; }
    int32_t ReadSettings(const zkwebtools::JsonReader& reader) override;
    std::unique_ptr<LocatedRequest> MakeRequest(const std::string& name, uint32_t id, uint32_t requesterId,
                                                const char* data) override;
    ResultLocated MakeResult() const override { return ResultAssets(); }
    const std::string& GetClientId() const override { return m_settings.m_clientId; }

private:
    CreationSettings m_settings;
};

}  // namespace iap
