/*
 * Fetches store assets over HTTPS from a CRM host, either the asset itself or only the hash in its
 * metadata. The settings are read from JSON first and pass their endpoint on to the service.
 * MakeRequest then turns a request name into an AssetRequest, whose Prepare builds the URL and
 * whose OnResponse packs the body into JSON text for the requester. One flag, fixed when the
 * request is made, picks the variant in both steps.
 */
#include "iap/AssetsCRMService.h"

#include <new>

#include "RecordRead.h"
#include "iap/PurchaseLog.h"
#include "zkwebtools/Hex.h"
#include "zkwebtools/JsonReader.h"
#include "zkwebtools/JsonWriter.h"
#include "zkwebtools/Log.h"

namespace iap {

namespace {

void LogAssetsSettingsFailure(int32_t code, const char* statement)
{
    zkwebtools::Log(zkwebtools::kLogMinor, "AssetsCRMService::CreationSettings parse failed [0x%8x] on : %s\n",
                    static_cast<unsigned>(code), statement);
}

}  // namespace

AssetsCRMService::CreationSettings::~CreationSettings() = default;

// The first member that fails ends the read, and Clear() runs before the code is returned, so
// members read earlier do not survive a later failure.
int32_t AssetsCRMService::CreationSettings::read(const zkwebtools::JsonReader& reader)
{
    using records::ReadMember;
    int32_t result = 0;
    if ((result = ReadMember(reader, "reader", "client_id", "m_clientId", m_clientId, &LogAssetsSettingsFailure)) !=
            0 ||
        (result = ReadMember(reader, "reader", "save_path", "m_basePath", m_basePath, &LogAssetsSettingsFailure)) !=
            0) {
        Clear();
        return result;
    }
    // The endpoint reads several keys itself and names the one that failed here, so the log can
    // point at the key and not just at m_endpoint.
    std::string failedKey;
    if ((result = m_endpoint.ReadFrom(reader, failedKey)) != 0) {
        LogAssetsSettingsFailure(result, records::MemberStatement("reader", failedKey.c_str(), "m_endpoint").c_str());
        Clear();
        return result;
    }
    return 0;
}

void AssetsCRMService::CreationSettings::Clear()
{
    m_clientId.clear();
    m_basePath.clear();
    m_endpoint.Reset();
}

int32_t AssetsCRMService::AssetRequest::Prepare(zkwebtools::UrlRequest& request)
{
    std::string client;
    zkwebtools::UrlEncode(m_settings.m_clientId, client);
    // The name goes into the path as it is given.
    std::string path = "assets/" + client + "/" + m_assetName;
    // With client "c1" and asset "sword.png" the path is "assets/c1/sword.png", and the metadata
    // variant makes it "assets/c1/sword.png/metadata/hash".
    if (m_metadata) {
        path += "/metadata/hash";
    }
    request.SetUrl(("https://" + GetServiceHost() + "/" + path).c_str(), 0);
    request.SetMethod(zkwebtools::UrlRequest::kGet);
    m_startTime = Now();
    std::string record;
    PurchaseLog* log = PurchaseLog::GetInstance();
    log->LogRequest(record, GetServiceHost() + (m_metadata ? path : "/" + path), std::string(), "GET", std::string(),
                    m_metadata ? "get_metadata" : "download_icons");
    log->Log(3, PurchaseLog::kRequest, record.c_str());
    return 0;
}

int32_t AssetsCRMService::AssetRequest::OnResponse(const std::string& body)
{
    PurchaseLog* log = PurchaseLog::GetInstance();
    zkwebtools::JsonWriter writer;
    if (!m_metadata) {
        log->Log(3, PurchaseLog::kInformation, "[CRM] Waiting time for downloading an icon : %.3lf seconds",
                 WaitingSeconds());
        // Any byte value travels as text.
        std::string data;
        zkwebtools::UrlEncode(body, data);
        // The two parts are joined without a separator: "icons/" and "a.png" give "icons/a.png",
        // but "icons" would give "iconsa.png".
        writer << zkwebtools::JsonWriter::ByName("icon_name", m_settings.m_basePath + m_assetName);
        writer << zkwebtools::JsonWriter::ByName("icon_data", data);
    } else {
        log->Log(3, PurchaseLog::kInformation, "[CRM] Waiting time for getting metadata for an asset : %.3lf seconds",
                 WaitingSeconds());
        // A missing or malformed hash is no failure: the hash stays empty.
        std::string hash;
        zkwebtools::JsonReader document;
        if (document.Parse(body) == 0 && (document >> zkwebtools::JsonReader::ByName<std::string>("hash", hash)) != 0) {
            hash.clear();
        }
        writer << zkwebtools::JsonWriter::ByName("icon_hash", hash);
        writer << zkwebtools::JsonWriter::ByName("asset_name", m_assetName);
    }
    m_responseData = writer.ToString();
    return 0;
}

AssetsCRMService::~AssetsCRMService()
{
    // Done here because a base destructor runs after this class's members are gone and can no
    // longer reach its overrides.
    Shutdown(0);
}

int32_t AssetsCRMService::ReadSettings(const zkwebtools::JsonReader& reader)
{
    const int32_t result = m_settings.read(reader);
    // The service's endpoint changes only after a complete read, so a failed one leaves the
    // previous endpoint in place although m_settings has been cleared.
    if (result == 0) {
        m_endpoint = m_settings.m_endpoint;
    }
    return result;
}

// Only "client_id" has an effect; other keys are ignored and still return 0. The locator is
// dropped along with the old id, so that nothing located for that id is used for the new one.
int32_t AssetsCRMService::SetSetting(const std::string& key, const std::string& value)
{
    if (key == "client_id") {
        m_settings.m_clientId = value;
        ForgetLocator();
    }
    return 0;
}

bool AssetsCRMService::IsRequestSupported(const char* requestName) const
{
    if (requestName == nullptr) {
        return false;
    }
    const std::string name = requestName;
    return name == "download_icons" || name == "check_metadata";
}

// Only "check_metadata" selects the metadata variant and any other name becomes a download, so
// names have to pass IsRequestSupported first. When memory runs out the returned pointer is empty.
std::unique_ptr<LocatedCrmService::LocatedRequest> AssetsCRMService::MakeRequest(const std::string& name, uint32_t id,
                                                                                 uint32_t requesterId, const char* data)
{
    return std::unique_ptr<LocatedRequest>(new (std::nothrow)
                                               AssetRequest(id, requesterId, *this, data, name == "check_metadata"));
}

}  // namespace iap
