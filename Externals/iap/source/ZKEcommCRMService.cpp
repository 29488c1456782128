/*
 * Accepts named store requests and either queues a web request or answers on the spot. Initialize
 * must succeed first: it reads the JSON settings and starts the web tools, and queued requests are
 * given both. ExecuteRequest chooses the path by name and data; AddRequest builds and keeps a
 * request object, while AnswerAtOnce and AnswerMissingData post an event directly. Queued requests
 * and immediate answers draw their ids from one counter, m_nextRequestId. ResultEcomm adds
 * optional ecomm_ members to the base result.
 */
#include "iap/ZKEcommCRMService.h"

#include <cstring>
#include <iterator>
#include <new>

#include "RecordRead.h"
#include "iap/PurchaseLog.h"
#include "iap/StoreTransactionInfo.h"
#include "zkwebtools/JsonReader.h"
#include "zkwebtools/JsonWriter.h"
#include "zkwebtools/Log.h"
#include "zkwebtools/Time.h"

namespace iap {

namespace {

using zkwebtools::JsonReader;
using zkwebtools::JsonWriter;

// ExecuteRequest and IsRequestSupported both accept exactly these names. ExecuteRequest treats a
// name that matches none of its branches as end_transaction, so a name added here needs a branch
// there as well.
constexpr const char* kEcommRequestNames[] = {
    "pre_buy_registration", "verify_transaction", "reprocess_transaction", "end_transaction", "check_limitations",
};

void LogEcommSettingsFailure(int32_t code, const char* statement)
{
    zkwebtools::Log(zkwebtools::kLogMinor, "ZKEcommCRMService::CreationSettings parse failed [0x%8x] on : %s\n",
                    static_cast<unsigned>(code), statement);
}

void LogEcommResultFailure(int32_t code, const char* statement)
{
    zkwebtools::Log(zkwebtools::kLogMinor, "ZKEcommCRMService::ResultEcomm parse failed [0x%8x] on : %s\n",
                    static_cast<unsigned>(code), statement);
}

// AddRequest falls back to this whenever m_clock is null, so SetClock(nullptr) brings it back.
uint64_t EcommDefaultClock()
{
    return zkwebtools::GetTimeMs();
}

// Compares whole names with case, so "Verify_transaction" is refused. name must not be null; both
// callers test that first.
bool IsEcommRequestName(const char* name)
{
    for (const char* known : kEcommRequestNames) {
        if (std::strcmp(name, known) == 0) {
            return true;
        }
    }
    return false;
}

// An optional field written only when set; a failure is logged with the
// writer expression and returned.
template <typename Field>
int32_t WriteEcommField(JsonWriter& writer, const char* key, const char* member, const Field& field)
{
    // An unset field counts as success and adds no member, which keeps it apart from a field set
    // to zero or to an empty text.
    if (!field.IsSet()) {
        return 0;
    }
    const int32_t result = writer << JsonWriter::ByName<Field>(key, field);
    if (result != 0) {
        const std::string statement =
            std::string("writer << zkwebtools::JsonWriter::ByName(\"") + key + "\", " + member + ")";
        LogEcommResultFailure(result, statement.c_str());
    }
    return result;
}

}  // namespace

// ---------------------------------------------------------------------------
// Creation settings

ZKEcommCRMService::CreationSettings::~CreationSettings() = default;

// Reads the members one after another and stops at the first failure. Every failing path calls
// Clear before it returns, so a failed read never leaves some settings new and others old.
int32_t ZKEcommCRMService::CreationSettings::read(const zkwebtools::JsonReader& reader)
{
    using records::ReadMember;
    int32_t result = 0;
    if ((result = ReadMember(reader, "reader", "QPR_shortcode", "m_QPRShortCode", m_QPRShortCode,
                             &LogEcommSettingsFailure)) != 0 ||
        (result = ReadMember(reader, "reader", "client_id", "m_clientId", m_clientId, &LogEcommSettingsFailure)) != 0 ||
        (result = ReadMember(reader, "reader", "access_token", "m_access_token", m_access_token,
                             &LogEcommSettingsFailure)) != 0 ||
        (result = ReadMember(reader, "reader", "app_version", "m_app_version", m_app_version,
                             &LogEcommSettingsFailure)) != 0 ||
        (result = ReadMember(reader, "reader", "federation_credential", "m_federationCredential",
                             m_federationCredential, &LogEcommSettingsFailure)) != 0 ||
        (result = ReadMember(reader, "reader", "device_uuid", "m_deviceUDID", m_deviceUDID,
                             &LogEcommSettingsFailure)) != 0) {
        Clear();
        return result;
    }
    std::string failedKey;
    // The endpoint reads its own members from the same object and reports through failedKey which
    // one failed, so that the log can name it.
    if ((result = m_endpoint.ReadFrom(reader, failedKey)) != 0) {
        LogEcommSettingsFailure(result, records::MemberStatement("reader", failedKey.c_str(), "m_endpoint").c_str());
        Clear();
        return result;
    }
    const JsonReader defaultUrl = reader.GetMember(kDefaultUrlKey);
    if (defaultUrl.IsNotNull()) {
        std::string url;
        // rfind with position 0 can match only at the start, which makes it a prefix test. An
        // empty text passes; a text with another scheme is refused, and so is a value that is not
        // a string.
        if (defaultUrl.GetString(url) != 0 || (!url.empty() && url.rfind("https://", 0) != 0)) {
            result = zkwebtools::kResultInvalidArgument;
            LogEcommSettingsFailure(result, records::MemberStatement("reader", kDefaultUrlKey, "m_defaultUrl").c_str());
            Clear();
            return result;
        }
        m_defaultUrl = url;
    }
    // Set on every successful read, whatever the JSON holds; a later Set with no_fed can replace
    // it.
    m_noFed = "1";
    return 0;
}

// Has to cover each field that read fills, since read relies on it to undo a partial result. A new
// setting needs its line here too.
void ZKEcommCRMService::CreationSettings::Clear()
{
    m_QPRShortCode.clear();
    m_clientId.clear();
    m_access_token.Reset();
    m_app_version.clear();
    m_federationCredential.Reset();
    m_deviceUDID.Reset();
    m_noFed.clear();
    m_endpoint.Reset();
    m_defaultUrl.clear();
}

// Only these five keys can be changed one at a time. Another key, device_uuid for example, is
// refused and changes nothing. The value itself is not checked.
int32_t ZKEcommCRMService::CreationSettings::Set(const std::string& key, const std::string& value)
{
    if (key == "QPR_shortcode") {
        m_QPRShortCode = value;
    } else if (key == "client_id") {
        m_clientId = value;
    } else if (key == "access_token") {
        m_access_token.Set(value);
    } else if (key == "app_version") {
        m_app_version = value;
    } else if (key == "no_fed") {
        m_noFed = value;
    } else {
        return zkwebtools::kResultInvalidArgument;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Result record

ZKEcommCRMService::ResultEcomm::~ResultEcomm() = default;

// The base result comes first, and its failure ends the read before an ecomm_ member is touched.
// The chain after it stops at the first failure and returns that code.
int32_t ZKEcommCRMService::ResultEcomm::read(const zkwebtools::JsonReader& reader)
{
    using records::ReadMember;
    int32_t result = Result::read(reader);
    if (result != 0) {
        LogEcommResultFailure(result, "Result::read(reader)");
        return result;
    }
    if ((result = ReadMember(reader, "reader", "ecomm_error", "m_ecommError", m_ecommError, &LogEcommResultFailure)) !=
            0 ||
        (result = ReadMember(reader, "reader", "ecomm_error_string", "m_ecommErrorString", m_ecommErrorString,
                             &LogEcommResultFailure)) != 0 ||
        (result = ReadMember(reader, "reader", "ecomm_error_message", "m_ecommErrorMessage", m_ecommErrorMessage,
                             &LogEcommResultFailure)) != 0 ||
        (result = ReadMember(reader, "reader", "ecomm_transaction_time", "m_ecommTransactionTime",
                             m_ecommTransactionTime, &LogEcommResultFailure)) != 0 ||
        (result = ReadMember(reader, "reader", "ecomm_transaction_seconds", "m_ecommTransactionSeconds",
                             m_ecommTransactionSeconds, &LogEcommResultFailure)) != 0) {
        return result;
    }
    return 0;
}

int32_t ZKEcommCRMService::ResultEcomm::write(zkwebtools::JsonWriter& writer) const
{
    int32_t result = Result::write(writer);
    if (result != 0) {
        LogEcommResultFailure(result, "Result::write(writer)");
        return result;
    }
    if ((result = WriteEcommField(writer, "ecomm_error", "m_ecommError", m_ecommError)) != 0 ||
        (result = WriteEcommField(writer, "ecomm_error_string", "m_ecommErrorString", m_ecommErrorString)) != 0 ||
        (result = WriteEcommField(writer, "ecomm_error_message", "m_ecommErrorMessage", m_ecommErrorMessage)) != 0 ||
        (result = WriteEcommField(writer, "ecomm_transaction_time", "m_ecommTransactionTime",
                                  m_ecommTransactionTime)) != 0 ||
        (result = WriteEcommField(writer, "ecomm_transaction_seconds", "m_ecommTransactionSeconds",
                                  m_ecommTransactionSeconds)) != 0) {
        return result;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// The service

ZKEcommCRMService::~ZKEcommCRMService()
{
    // Stops the requests before the members they were given go away. On a service that was never
    // initialized, Shutdown returns at once.
    Shutdown(0);
}

void ZKEcommCRMService::SetClock(Clock clock)
{
    m_clock = clock;
}

// Arguments, state, JSON, settings and web tools are checked in this order, and m_initialized is
// set only after the last of them. A service whose first start failed therefore still refuses
// requests, and Initialize may be called again.
int32_t ZKEcommCRMService::Initialize(const char* name, const char* settings)
{
    if (name == nullptr || settings == nullptr) {
        return zkwebtools::kResultInvalidArgument;
    }
    if (m_initialized) {
        return zkwebtools::kResultInvalidState;
    }
    JsonReader document;
    int32_t result = document.Parse(settings);
    if (result != 0) {
        return result;
    }
    if ((result = m_settings.read(document)) != 0) {
        return result;
    }
    zkwebtools::CreationSettings webSettings;
    // The worker count may go from zero to one, so web work never has more than one worker; the
    // delays are in milliseconds.
    webSettings.useThread = false;
    webSettings.threadSleepMs = 100;
    webSettings.taskGroup.minWorkers = 0;
    webSettings.taskGroup.maxWorkers = 1;
    webSettings.taskGroup.idleTrimDelayMs = 5000;
    if ((result = m_webTools.Initialize(webSettings)) != 0) {
        zkwebtools::Log(zkwebtools::kLogFatal, "Could not initialize zkwebtools with error : 0x%8x",
                        static_cast<unsigned>(result));
        PurchaseLog::GetInstance()->Log(0, PurchaseLog::kError,
                                        "[ZKEcommCRMService] Could not initialize zkwebtools with error : 0x%8x",
                                        static_cast<unsigned>(result));
        return result;
    }
    m_name = name;
    m_initialized = true;
    return 0;
}

int32_t ZKEcommCRMService::Shutdown(int32_t)
{
    if (!m_initialized) {
        return 0;
    }
    StopRequests();
    return 0;
}

int32_t ZKEcommCRMService::SetSetting(const std::string& key, const std::string& value)
{
    m_settings.Set(key, value);
    return 0;
}

// Tells the requester twice: by the returned code and by a posted event, whose text for
// end_transaction is "[end_transaction] requires data". No new id is drawn, so the event carries
// the requestId the caller passed in. PostEvent takes the request id before the requester id, the
// reverse of the order here.
int32_t ZKEcommCRMService::AnswerMissingData(const char* requestName, uint32_t requesterId, uint32_t requestId)
{
    const std::string text = std::string("[") + requestName + "] requires data";
    zkwebtools::Log(zkwebtools::kLogMinor, "%s", text.c_str());
    PurchaseLog::GetInstance()->Log(1, PurchaseLog::kError, "[ZKEcommCRMService] %s", text.c_str());
    Result result;
    result.m_errorCode = zkwebtools::kResultInvalidArgument;
    result.m_errorString.Set(text);
    PostEvent(requestId, requesterId, result, std::string());
    return zkwebtools::kResultInvalidArgument;
}

// Answers with success and without a request object, so CancelRequest never finds this id.
// requestId is filled before the event is posted, and both carry the same number.
int32_t ZKEcommCRMService::AnswerAtOnce(uint32_t requesterId, uint32_t& requestId, const std::string& data)
{
    requestId = m_nextRequestId++;
    Result result;
    result.m_errorCode = 0;
    return PostEvent(requestId, requesterId, result, data);
}

// Creates a request of the type Kind and hands it to m_requests, which owns it from then on. The
// counter moves only once the object exists, so running out of memory uses up no id and leaves
// requestId as it was.
template <typename Kind>
int32_t ZKEcommCRMService::AddRequest(const char* data, uint32_t requesterId, uint32_t& requestId)
{
    std::unique_ptr<EcommRequest> request(new (std::nothrow) Kind(m_nextRequestId, requesterId, m_settings));
    if (request == nullptr) {
        return zkwebtools::kResultOutOfMemory;
    }
    ++m_nextRequestId;
    requestId = request->GetId();
    // Attach comes before the request joins the list, so it already has its web tools, data and
    // clock by then. data may be null here, for check_limitations.
    request->Attach(m_webTools, m_learntAddress, data, m_clock != nullptr ? m_clock : &EcommDefaultClock);
    m_requests.push_back(std::move(request));
    return 0;
}

int32_t ZKEcommCRMService::ExecuteRequest(const char* requestName, const char* data, uint32_t requesterId,
                                          uint32_t& requestId)
{
    if (!m_initialized) {
        return zkwebtools::kResultInvalidState;
    }
    if (requestName == nullptr || !IsEcommRequestName(requestName)) {
        return zkwebtools::kResultInvalidArgument;
    }
    const std::string name = requestName;
    // Has to come before the null check on data, because this is the one request that may run
    // without any.
    if (name == "check_limitations") {
        return AddRequest<CheckLimitationsRequest>(data, requesterId, requestId);
    }
    if (data == nullptr) {
        return AnswerMissingData(requestName, requesterId, requestId);
    }
    if (name == "pre_buy_registration") {
        return AddRequest<PreBuyRegistrationRequest>(data, requesterId, requestId);
    }
    if (name == "verify_transaction" || name == "reprocess_transaction") {
        StoreTransactionInfo transaction;
        JsonReader document;
        if (document.Parse(data) == 0) {
            transaction.read(document);
        }
        if (transaction.m_paymentState >= 0) {
            return AddRequest<VerifyTransactionRequest>(data, requesterId, requestId);
        }
        // Nothing was paid: the transaction is settled here without asking
        // the back end.
        ++transaction.m_processCount;
        // With a payment state of -1 and a process count of 0, the requester gets the record back
        // with a count of 1, a state of -3 and a success result. An end_transaction with the state
        // -3 is answered at once below as well.
        transaction.m_transactionState = -3;
        std::string text;
        transaction.ToJsonText(text);
        return AnswerAtOnce(requesterId, requestId, text);
    }
    // "end_transaction"
    int32_t state = 0;
    const JsonReader document(data);
    document.GetMember("transaction_state").GetInt(state);
    // Negative states and 2 are answered with the caller's own data, unchanged; 0, 1, 3 and above
    // go to the back end.
    if (state < 0 || state == 2) {
        AnswerAtOnce(requesterId, requestId, data);
        return 0;
    }
    return AddRequest<EndTransactionRequest>(data, requesterId, requestId);
}

int32_t ZKEcommCRMService::CancelRequest(uint32_t requestId)
{
    if (!m_initialized) {
        return zkwebtools::kResultInvalidState;
    }
    for (const std::unique_ptr<Request>& request : m_requests) {
        // An id whose request is finished or already cancelled gets the same
        // kResultInvalidArgument as an unknown id.
        if (request->GetId() == requestId && !request->IsFinished() && !request->IsCancelled()) {
            return request->Cancel();
        }
    }
    return zkwebtools::kResultInvalidArgument;
}

bool ZKEcommCRMService::IsRequestSupported(const char* requestName) const
{
    return requestName != nullptr && IsEcommRequestName(requestName);
}

}  // namespace iap
