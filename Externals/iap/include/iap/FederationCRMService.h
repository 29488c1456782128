#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "iap/LocatedCrmService.h"
#include "iap/RecordFields.h"

namespace iap {

// The store service that fetches the player's purchase configuration, the
// content list ("get_contentlist"), from the host the locator names for
// "/locate/config". The answer is handed on unparsed as the event's data.
class FederationCRMService : public LocatedCrmService {
public:
    static constexpr const char* kFactoryName = "FederationCRMService";
    static constexpr const char* kContentPath = "configs/users/me/iap";

    // The service's keys of the store's creation settings.
    class CreationSettings {
    public:
        virtual ~CreationSettings();
        // "access_token" (optional), "client_id", then the endpoint keys;
        // the first failure is logged, clears every field and is returned.
        virtual int32_t read(const zkwebtools::JsonReader& reader);
        virtual void Clear();

        OptionalText m_accessToken;
        std::string m_clientId;
        CrmEndpointSettings m_endpoint;
    };

    class ResultFederation : public ResultLocated {
    public:
        ResultFederation() : ResultLocated("federation", "FederationCRMService::ResultFederation") {}
    };

    class ContentListRequest : public LocatedRequest {
    public:
        ContentListRequest(uint32_t id, uint32_t requesterId, FederationCRMService& service, const char* data)
            : LocatedRequest(id, requesterId, service, data), m_settings(service.m_settings)
        {
        }
        const char* GetName() const override { return "get_contentlist"; }

    protected:
        int32_t Prepare(zkwebtools::UrlRequest& request) override;
        int32_t OnResponse(const std::string& body) override;

    private:
        const CreationSettings& m_settings;
    };

    FederationCRMService() = default;
    ~FederationCRMService() override;

    // "access_token" sets the token; "client_id" sets the client id and
    // forgets the locator. Other keys change nothing. 0.
    int32_t SetSetting(const std::string& key, const std::string& value) override;
    bool IsRequestSupported(const char* requestName) const override;

    const CreationSettings& GetSettings() const { return m_settings; }

protected:
    const char* GetServiceLabel() const override { return kFactoryName; }
    const char* GetLocatePath() const override { return "/locate/config"; }
    bool ReportsFailures() const override { return true; }
    int32_t ReadSettings(const zkwebtools::JsonReader& reader) override;
    std::unique_ptr<LocatedRequest> MakeRequest(const std::string& name, uint32_t id, uint32_t requesterId,
                                                const char* data) override;
    ResultLocated MakeResult() const override { return ResultFederation(); }
    const std::string& GetClientId() const override { return m_settings.m_clientId; }

private:
    CreationSettings m_settings;
};

}  // namespace iap
