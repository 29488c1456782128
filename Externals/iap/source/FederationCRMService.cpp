/*
 * Fetches a content list from the federation service with an access token. The service keeps the
 * settings read from JSON or set one by one, and MakeRequest creates a ContentListRequest for
 * them. Prepare turns the token into a GET request, and OnResponse stores the body unparsed as the
 * response data.
 */
#include "iap/FederationCRMService.h"

#include <new>

#include "RecordRead.h"
#include "iap/PurchaseLog.h"
#include "zkwebtools/Hex.h"
#include "zkwebtools/JsonReader.h"
#include "zkwebtools/Log.h"

namespace iap {

namespace {

constexpr int32_t kFederationNoToken = static_cast<int32_t>(0x80003001u);

void LogFederationSettingsFailure(int32_t code, const char* statement)
{
    zkwebtools::Log(zkwebtools::kLogMinor, "FederationCRMService::CreationSettings parse failed [0x%8x] on : %s\n",
                    static_cast<unsigned>(code), statement);
}

}  // namespace

FederationCRMService::CreationSettings::~CreationSettings() = default;

int32_t FederationCRMService::CreationSettings::read(const zkwebtools::JsonReader& reader)
{
    using records::ReadMember;
    int32_t result = 0;
    // Reading stops at the first failure, and Clear then drops everything. If client_id fails
    // after access_token was read, the token is dropped too, so settings are never left half
    // filled.
    if ((result = ReadMember(reader, "reader", "access_token", "m_accessToken", m_accessToken,
                             &LogFederationSettingsFailure)) != 0 ||
        (result = ReadMember(reader, "reader", "client_id", "m_clientId", m_clientId, &LogFederationSettingsFailure)) !=
            0) {
        Clear();
        return result;
    }
    std::string failedKey;
    if ((result = m_endpoint.ReadFrom(reader, failedKey)) != 0) {
        LogFederationSettingsFailure(result,
                                     records::MemberStatement("reader", failedKey.c_str(), "m_endpoint").c_str());
        Clear();
        return result;
    }
    return 0;
}

void FederationCRMService::CreationSettings::Clear()
{
    m_accessToken.Reset();
    m_clientId.clear();
    m_endpoint.Reset();
}

int32_t FederationCRMService::ContentListRequest::Prepare(zkwebtools::UrlRequest& request)
{
    // Without a token the request ends here with its own error code, before any URL or data is
    // set.
    if (!m_settings.m_accessToken.IsSet()) {
        const char* text = "[get_contentlist] Cannot start request wihtout access token";
        SetErrorText(text);
        PurchaseLog::GetInstance()->Log(1, PurchaseLog::kError, "%s", text);
        return kFederationNoToken;
    }
    std::string token;
    // Encoding keeps reserved characters in the token from splitting the query: "a&b" has to
    // travel as "a%26b".
    zkwebtools::UrlEncode(m_settings.m_accessToken.Get(), token);
    request.AddData("access_token", token);
    request.SetUrl(("https://" + GetServiceHost() + "/" + kContentPath).c_str(), 0);
    request.SetMethod(zkwebtools::UrlRequest::kGet);
    m_startTime = Now();
    std::string record;
    PurchaseLog* log = PurchaseLog::GetInstance();
    log->LogRequest(record, GetServiceHost() + "/" + kContentPath,
                    token.empty() ? std::string() : "acces_token=" + token, "GET", std::string(), GetName());
    log->Log(3, PurchaseLog::kRequest, record.c_str());
    return 0;
}

int32_t FederationCRMService::ContentListRequest::OnResponse(const std::string& body)
{
    std::string record;
    PurchaseLog* log = PurchaseLog::GetInstance();
    log->LogResponse(record, body, GetName());
    log->Log(3, PurchaseLog::kResponse, record.c_str());
    log->Log(3, PurchaseLog::kInformation, "[CRM] Waiting time for getting content list from Oberl : %.3lf seconds",
             WaitingSeconds());
    m_responseData = body;
    return 0;
}

FederationCRMService::~FederationCRMService()
{
    // Runs while this class's members still exist, since they are destroyed only after the
    // destructor body.
    Shutdown(0);
}

int32_t FederationCRMService::ReadSettings(const zkwebtools::JsonReader& reader)
{
    const int32_t result = m_settings.read(reader);
    // The service's own endpoint changes only on success. After a failed read the settings are
    // cleared, but this endpoint keeps its earlier value.
    if (result == 0) {
        m_endpoint = m_settings.m_endpoint;
    }
    return result;
}

int32_t FederationCRMService::SetSetting(const std::string& key, const std::string& value)
{
    if (key == "access_token") {
        m_settings.m_accessToken.Set(value);
    } else if (key == "client_id") {
        m_settings.m_clientId = value;
        // A new client id also discards the locator, which a new access token does not. Unknown
        // keys are ignored and still return 0.
        ForgetLocator();
    }
    return 0;
}

bool FederationCRMService::IsRequestSupported(const char* requestName) const
{
    // The null test must come first, because a std::string cannot be built from a null pointer.
    return requestName != nullptr && std::string(requestName) == "get_contentlist";
}

std::unique_ptr<LocatedCrmService::LocatedRequest> FederationCRMService::MakeRequest(const std::string&, uint32_t id,
                                                                                     uint32_t requesterId,
                                                                                     const char* data)
{
    // The request name is ignored, so callers need IsRequestSupported to reject other names. Null
    // means that memory ran out.
    return std::unique_ptr<LocatedRequest>(new (std::nothrow) ContentListRequest(id, requesterId, *this, data));
}

}  // namespace iap
