/*
 * Carries out one ecommerce request as a state machine that is polled through Update. When the
 * address is unknown it first asks the configuration host for it, then sends the actual request,
 * and ends as done, failed or cancelled. Start adds the common headers and leaves the rest to
 * Build; ReadResponse passes a 200 answer to ParseResponse and any other status to OnErrorStatus.
 * Attach has to come before the first Update, since it supplies the web tools, and one connection
 * member serves the lookup and the request in turn.
 */
#include <utility>

#include "iap/PurchaseLog.h"
#include "iap/ZKEcommCRMService.h"
#include "zkwebtools/Hex.h"
#include "zkwebtools/JsonReader.h"
#include "zkwebtools/Log.h"
#include "zkwebtools/UrlResponse.h"

namespace iap {

namespace {

using zkwebtools::JsonReader;
using zkwebtools::kLogMajor;

// As int32_t these values are negative, 0x80001001 being -2147479551. That is what makes
// Command::ProcessEvent end its chain on them instead of starting the next action.
constexpr int32_t kEcommNoAddress = static_cast<int32_t>(0x80001001u);
constexpr int32_t kEcommErrorAnswer = static_cast<int32_t>(0x80001002u);
constexpr int32_t kEcommServerError = static_cast<int32_t>(0x80001005u);
constexpr int32_t kEcommUnparsable = static_cast<int32_t>(0x80001006u);

// The purchase-log detail of a failure: severity 1, an error message.
template <typename... Arguments>
void EcommDetail(const char* format, Arguments... arguments)
{
    // The arguments end up in a printf-style call, so strings have to be passed as c_str().
    PurchaseLog::GetInstance()->Log(1, PurchaseLog::kError, format, arguments...);
}

}  // namespace

// The default URL is kept apart from the settings because ReadLookup replaces it with the address
// it finds.
ZKEcommCRMService::EcommRequest::EcommRequest(uint32_t id, uint32_t requesterId, const CreationSettings& settings)
    : Request(id, requesterId), m_defaultUrl(settings.m_defaultUrl), m_settings(settings), m_clock(nullptr)
{
}

ZKEcommCRMService::EcommRequest::~EcommRequest()
{
    DropConnection();
}

// An empty ecommUrl makes the first Update begin with a lookup. Null data leaves the input data as
// it is, and with a null clock all times count as 0.
void ZKEcommCRMService::EcommRequest::Attach(const zkwebtools::WebTools& webTools, const std::string& ecommUrl,
                                             const char* data, Clock clock)
{
    m_webTools = webTools;
    m_ecommUrl = ecommUrl;
    if (data != nullptr) {
        m_inputData = data;
    }
    m_clock = clock;
}

std::string ZKEcommCRMService::EcommRequest::Tag() const
{
    return std::string("[") + GetName() + "]";
}

// A transfer that is still running is cancelled before its connection is released. Without a valid
// connection nothing happens, so callers need no check of their own.
void ZKEcommCRMService::EcommRequest::DropConnection()
{
    if (m_connection.IsValid()) {
        if (m_connection.IsRunning()) {
            m_connection.CancelRequest();
        }
        m_connection.Release();
    }
}

// Takes effect in whatever state the request is, and Update has nothing more to do afterwards
// because kCancelled falls into its default case.
int32_t ZKEcommCRMService::EcommRequest::Cancel()
{
    DropConnection();
    m_state = kCancelled;
    return 0;
}

// Each call makes at most one step and does not wait. A return inside the switch means that the
// step was taken, or that the transfer is still running; leaving the switch means failure, which
// the lines after it record. Callers should judge the outcome by the state, since a failed
// response also returns 0.
int32_t ZKEcommCRMService::EcommRequest::Update()
{
    int32_t result = 0;
    switch (m_state) {
    case kNew:
        if (!m_ecommUrl.empty()) {
            result = Start();
            if (result == 0) {
                m_state = kSending;
                return 0;
            }
        } else {
            result = StartLookup();
            if (result == 0) {
                m_state = kLocating;
                return 0;
            }
        }
        break;
    case kLocating:
        if (m_connection.IsRunning()) {
            return 0;
        }
        // A failed lookup ends the request even though ReadLookup has put the default address into
        // m_ecommUrl by then.
        result = ReadLookup();
        if (result == 0 && !m_ecommUrl.empty()) {
            result = Start();
            if (result == 0) {
                m_state = kSending;
                return 0;
            }
        }
        // An empty address after a successful lookup also ends here, with
        // the lookup's result.
        break;
    case kSending:
        if (m_connection.IsRunning()) {
            return 0;
        }
        // Returns here and does not go through the failure lines below, because ReadResponse calls
        // OnFailure itself when the connection or the response fails. Passing through both would
        // call it twice.
        m_state = ReadResponse() == 0 ? kDone : kFailed;
        return 0;
    default:
        return 0;
    }
    // The text is passed as a copy, so an OnFailure that sets a new error text does not change its
    // own argument.
    OnFailure(m_result.m_errorCode, std::string(ErrorText()));
    m_state = kFailed;
    return result;
}

// Starts the request for the configuration document that names the ecommerce address. Failing to
// create the connection or the request ends in an error at once, whereas a transfer that does not
// start still returns 0 and leaves the report to ReadLookup.
int32_t ZKEcommCRMService::EcommRequest::StartLookup()
{
    DropConnection();
    m_webTools.CreateUrlConnection(&m_connection, m_settings.m_endpoint.ConnectionSettings());
    const auto fail = [this](const char* text, const char* detail) {
        zkwebtools::Log(kLogMajor, "%s", text);
        EcommDetail(detail);
        SetErrorText(text);
        DropConnection();
        m_result.m_errorCode = zkwebtools::kResultOutOfMemory;
        return m_result.m_errorCode;
    };
    if (!m_connection.IsValid()) {
        return fail("Could not create Quillet connection", "[ZKEcommCRMService] Could not create Quillet connection.");
    }
    zkwebtools::UrlRequest request;
    m_webTools.CreateUrlRequest(&request);
    if (!request.IsValid()) {
        return fail("Could not create Quillet request", "[ZKEcommCRMService] Could not create Quillet request.");
    }
    request.SetUrl(m_settings.m_endpoint.ConfigUrl(m_settings.m_clientId).c_str(), 0);
    if (m_connection.StartRequest(request) != 0) {
        // Reported by the next update, which finds no connection.
        zkwebtools::Log(kLogMajor, "%s", "Could not start Quillet request");
        EcommDetail("[ZKEcommCRMService] Could not start Quillet request.");
        SetErrorText("Could not start Quillet request");
        DropConnection();
        m_result.m_errorCode = 0;
    }
    return 0;
}

// Takes the address from the "crm_iap" member of the JSON answer. Each failure falls back to the
// default address, sets an error text and yields a code; success also makes the found address the
// new default. The result is stored in m_result as well, where Update picks it up for OnFailure.
int32_t ZKEcommCRMService::EcommRequest::ReadLookup()
{
    int32_t result = 0;
    const auto fail = [this, &result](int32_t code, const char* text, const char* detail) {
        m_ecommUrl = m_defaultUrl;
        zkwebtools::Log(kLogMajor, "%s", text);
        EcommDetail(detail);
        SetErrorText(text);
        result = code;
    };
    if (!m_connection.IsValid() || m_connection.HasFailed()) {
        m_ecommUrl = m_defaultUrl;
        const int32_t code = m_connection.GetLastError();
        zkwebtools::Log(kLogMajor, "Quillet connection failed with code : %d", code);
        EcommDetail("[ZKEcommCRMService] Quillet connection failed with code : %d", code);
        SetErrorText("Quillet connection failed");
        result = code;
    } else {
        zkwebtools::UrlResponse response;
        m_connection.GetUrlResponse(&response);
        // The 0 only fills the gap when there is no response; validity is tested first below, so
        // it is not reported as a status.
        const int32_t status = response.IsValid() ? response.GetResponseCode() : 0;
        std::string body;
        if (!response.IsValid()) {
            fail(zkwebtools::kResultError, "Could not get content list response",
                 "[ZKEcommCRMService] Could not get content list response.");
        } else if (status != 200) {
            m_ecommUrl = m_defaultUrl;
            zkwebtools::Log(kLogMajor, "Quillet request failed with code : %d", status);
            EcommDetail("[ZKEcommCRMService] Quillet request failed with code : %d", status);
            SetErrorText("Quillet request failed");
            result = zkwebtools::kResultError;
        } else if (response.GetResponseData(&body) != 0 || body.empty()) {
            fail(zkwebtools::kResultError, "Quillet request didn't returned any data",
                 "[ZKEcommCRMService] Quillet request didn't returned any data.");
        } else {
            JsonReader document;
            if (document.Parse(body) != 0) {
                fail(kEcommUnparsable, "Quillet request failed to parse",
                     "[ZKEcommCRMService] Quillet request failed to parse.");
            } else {
                std::string found;
                const int32_t read = document >> JsonReader::ByName<std::string>("crm_iap", found);
                // An address that is present but empty counts as read here, and Update catches it
                // by testing m_ecommUrl.
                if (read == 0) {
                    m_ecommUrl = found;
                    m_defaultUrl = found;
                } else {
                    m_ecommUrl = m_defaultUrl;
                    zkwebtools::Log(kLogMajor, "%s", "Quillet request didn't return ecommerce address");
                    SetErrorText("Quillet request didn't return ecommerce address");
                    result = read;
                }
            }
        }
    }
    m_result.m_errorCode = result;
    m_connection.Release();
    return result;
}

// Shared failure exit of Start(): it logs, drops the connection and stores the code, so that
// Update finds m_result ready. An empty errorText keeps the text that is already set.
int32_t ZKEcommCRMService::EcommRequest::FailStart(int32_t code, const std::string& majorFormat,
                                                   const std::string& errorText)
{
    // Every format names the tag once, as "%s".
    std::string message = majorFormat;
    // With the tag "[x]", "Could not create %s request" becomes "Could not create [x] request". A
    // format without "%s" would make replace throw std::out_of_range, because find then returns
    // npos.
    message.replace(message.find("%s"), 2, Tag());
    // The finished message is passed as an argument and not as the format, so a percent sign
    // inside it is printed as it stands.
    zkwebtools::Log(kLogMajor, "%s", message.c_str());
    EcommDetail("[ZKEcommCRMService] %s", message.c_str());
    if (!errorText.empty()) {
        SetErrorText(errorText);
    }
    DropConnection();
    m_result.m_errorCode = code;
    return code;
}

// Creates a fresh connection and request, has the request filled in and sends it. Each failure
// goes through FailStart, so a nonzero return means that the connection is dropped and the code is
// stored.
int32_t ZKEcommCRMService::EcommRequest::Start()
{
    const std::string tag = Tag();
    if (m_ecommUrl.empty()) {
        return FailStart(kEcommNoAddress, "Could not start %s request without zk ecommerce url",
                         tag + "Could not start request without zk ecommerce url");
    }
    DropConnection();
    m_webTools.CreateUrlConnection(&m_connection, m_settings.m_endpoint.ConnectionSettings());
    if (!m_connection.IsValid()) {
        return FailStart(zkwebtools::kResultOutOfMemory, "Could not create %s connection",
                         tag + " Could not create connection");
    }
    zkwebtools::UrlRequest request;
    m_webTools.CreateUrlRequest(&request);
    if (!request.IsValid()) {
        return FailStart(zkwebtools::kResultOutOfMemory, "Could not create %s request",
                         tag + " Could not create request");
    }
    int32_t result = AddHeaders(request);
    if (result == 0) {
        // Build runs only after the headers were added. It has to set the URL and the method,
        // which AddParameters does, and an error text if it fails.
        result = Build(request);
    }
    if (result != 0) {
        // The error text is the one Build set.
        return FailStart(result, "Could not prepare %s request", std::string());
    }
    result = m_connection.StartRequest(request);
    if (result != 0) {
        return FailStart(result, "Could not start %s request", tag + "Could not start request");
    }
    return 0;
}

int32_t ZKEcommCRMService::EcommRequest::AddHeaders(zkwebtools::UrlRequest& request)
{
    request.AddHeader("X-App", m_settings.m_QPRShortCode);
    request.AddHeader("X-App-Version", m_settings.m_app_version);
    return 0;
}

// Sorts the outcome into a failed connection, a missing response, a 200 answer and any other
// status. Every branch continues to the end, where the response and the connection are released
// and the code is stored.
int32_t ZKEcommCRMService::EcommRequest::ReadResponse()
{
    const std::string tag = Tag();
    int32_t result = 0;
    zkwebtools::UrlResponse response;
    if (m_connection.IsValid() && !m_connection.HasFailed()) {
        m_connection.GetUrlResponse(&response);
    }
    if (!m_connection.IsValid() || m_connection.HasFailed()) {
        const int32_t code = m_connection.GetLastError();
        SetErrorText(tag + " Connection failed");
        zkwebtools::Log(kLogMajor, "%s connection failed with code : %d", tag.c_str(), code);
        EcommDetail("[ZKEcommCRMService] %s connection failed with code : %d", tag.c_str(), code);
        OnFailure(code, std::string(ErrorText()));
        result = code;
    } else if (!response.IsValid()) {
        SetErrorText(tag + " Could not get response");
        zkwebtools::Log(kLogMajor, "%s Could not get content list response", tag.c_str());
        EcommDetail("[ZKEcommCRMService] %s Could not get response", tag.c_str());
        OnFailure(zkwebtools::kResultError, std::string(ErrorText()));
        result = zkwebtools::kResultError;
    } else {
        const int32_t status = response.GetResponseCode();
        std::string body;
        // The result of this call is not looked at, so ParseResponse and OnErrorStatus must cope
        // with an empty body.
        response.GetResponseData(&body);
        if (status == 200) {
            result = ParseResponse(body);
        } else {
            // On an error status the requester gets its own input back as the result data, since
            // there is no answer to put in its place.
            m_resultData = m_inputData;
            result = OnErrorStatus(status, body);
        }
    }
    response.Release();
    m_connection.Release();
    // Has the last word on m_errorCode: it replaces whatever ParseResponse or OnErrorStatus stored
    // there, so the code they return is the one that counts.
    m_result.m_errorCode = result;
    return result;
}

int32_t ZKEcommCRMService::EcommRequest::OnErrorStatus(int32_t status, const std::string& body)
{
    const std::string tag = Tag();
    // Handled before any parsing, so the body of a 500 answer may be anything and is not read.
    if (status == 500) {
        SetErrorText(tag + " Internal Server Error");
        m_result.m_errorCode = kEcommServerError;
        EcommDetail("[ZKEcommCRMService] %s with code: %d", ErrorText().c_str(), kEcommServerError);
        return kEcommServerError;
    }
    JsonReader document;
    ResultEcomm& r = m_result;
    const auto unparsable = [this, &tag]() {
        SetErrorText(tag + " Failed to parse ecomm response");
        m_result.m_errorCode = kEcommUnparsable;
        return kEcommUnparsable;
    };
    if (document.Parse(body) != 0 || !document.GetValue().isObject()) {
        return unparsable();
    }
    // One member that cannot be read makes the whole answer unparsable and skips the rest; those
    // read before it stay in m_result.
    if ((document >> JsonReader::ByName("code", r.m_ecommError)) != 0 ||
        (document >> JsonReader::ByName("code_str", r.m_ecommErrorString)) != 0 ||
        (document >> JsonReader::ByName("message", r.m_ecommErrorMessage)) != 0 ||
        (document >> JsonReader::ByName("next_transaction_time", r.m_ecommTransactionTime)) != 0 ||
        (document >> JsonReader::ByName("seconds_before_next_transaction", r.m_ecommTransactionSeconds)) != 0) {
        return unparsable();
    }
    zkwebtools::Log(kLogMajor, "%s Error while getting : %d [%s] [%s]", tag.c_str(), r.m_errorCode, ErrorText().c_str(),
                    r.m_errorMessage.Get().c_str());
    if (r.m_ecommErrorString.IsSet()) {
        SetErrorText(r.m_ecommErrorString.Get());
    } else {
        // Clears the text, so that one left by an earlier step is not taken for the server's
        // answer.
        SetErrorText(std::string());
    }
    // An answer without a code of its own still reads as an error answer.
    r.m_errorCode = r.m_ecommError.IsSet() ? r.m_ecommError.Get() : kEcommErrorAnswer;
    // The ecomm members keep what the server sent, and these copies bring it into the general
    // members of the result.
    r.m_errorMessage = r.m_ecommErrorMessage;
    r.m_nextTransactionTime = r.m_ecommTransactionTime;
    r.m_secondsBeforeNextTransaction = r.m_ecommTransactionSeconds;
    return kEcommErrorAnswer;
}

// Changes nothing here. Both Update and ReadResponse ignore the returned value, so an
// implementation acts only through what it does to the request.
int32_t ZKEcommCRMService::EcommRequest::OnFailure(int32_t code, const std::string&)
{
    return code;
}

// ---------------------------------------------------------------------------
// Helpers of the kinds

void ZKEcommCRMService::EcommRequest::ReportError(const std::string& text)
{
    SetErrorText(text);
    zkwebtools::Log(kLogMajor, "%s", text.c_str());
    EcommDetail("[ZKEcommCRMService] %s", text.c_str());
}

// AddParameters joins values as they are, so a value that may hold characters such as '&' has to
// be encoded beforehand, as is done here.
std::string ZKEcommCRMService::EcommRequest::TokenValue() const
{
    std::string value;
    zkwebtools::UrlEncode(m_settings.m_access_token.Get(), value);
    return value;
}

std::string ZKEcommCRMService::EcommRequest::ClientValue() const
{
    std::string value;
    zkwebtools::UrlEncode(m_settings.m_clientId, value);
    return value;
}

// An empty m_noFed adds nothing, "0" adds only federation_offline=0, and "1" adds
// federation_offline=1 followed by the device id and the credential, each only if it is set. The
// credential is encoded, while the device id goes in as it is.
void ZKEcommCRMService::EcommRequest::AppendFederation(
    std::vector<std::pair<std::string, std::string>>& parameters) const
{
    if (!m_settings.m_noFed.empty()) {
        parameters.emplace_back("federation_offline", m_settings.m_noFed);
    }
    if (m_settings.m_noFed != "1") {
        return;
    }
    if (m_settings.m_deviceUDID.IsSet()) {
        parameters.emplace_back("device_id", m_settings.m_deviceUDID.Get());
    }
    if (m_settings.m_federationCredential.IsSet()) {
        std::string credential;
        zkwebtools::UrlEncode(m_settings.m_federationCredential.Get(), credential);
        parameters.emplace_back("federation_credentials", credential);
    }
}

// Fills the request and logs it. The payload string serves only the log record and skips empty
// values: a=1, an empty b and c=3 are logged as "a=1&c=3", while the request itself still receives
// b.
int32_t ZKEcommCRMService::EcommRequest::AddParameters(
    zkwebtools::UrlRequest& request, const std::vector<std::pair<std::string, std::string>>& parameters, int32_t method)
{
    std::string payload;
    for (const auto& [key, value] : parameters) {
        request.AddData(key.c_str(), value);
        if (value.empty()) {
            continue;
        }
        if (!payload.empty()) {
            payload += '&';
        }
        payload += key;
        payload += '=';
        payload += value;
    }
    request.SetUrl(m_ecommUrl.c_str(), 0);
    request.SetMethod(method);
    // LogAnswer measures the waiting time from this moment.
    m_sendTime = m_clock != nullptr ? m_clock() : 0;
    std::string record;
    PurchaseLog* log = PurchaseLog::GetInstance();
    // Any method other than kPost is logged as GET.
    log->LogRequest(record, m_ecommUrl, payload, method == zkwebtools::UrlRequest::kPost ? "POST" : "GET",
                    std::string(), GetName());
    log->Log(3, PurchaseLog::kRequest, record.c_str());
    return 0;
}

// Logs the raw answer and, if waitingText is given, the time since AddParameters. That text is
// used as a format, so it must have exactly one placeholder, for a double.
void ZKEcommCRMService::EcommRequest::LogAnswer(const std::string& rawResponse, const char* waitingText)
{
    std::string record;
    PurchaseLog* log = PurchaseLog::GetInstance();
    log->LogResponse(record, rawResponse, GetName());
    log->Log(3, PurchaseLog::kResponse, record.c_str());
    if (waitingText == nullptr) {
        return;
    }
    const uint64_t now = m_clock != nullptr ? m_clock() : 0;
    // The clock counts in milliseconds here: a difference of 2500 gives 2.5 seconds, and without a
    // clock both times are 0. The subtraction is unsigned, so a clock that ran backwards would
    // give a huge value.
    const double seconds = static_cast<double>(now - m_sendTime) / 1000.0;
    log->Log(3, PurchaseLog::kInformation, waitingText, seconds);
}

}  // namespace iap
