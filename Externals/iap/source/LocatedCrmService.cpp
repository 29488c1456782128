/*
 * Runs a web request for a service whose address has to be found first. A LocatedRequest goes
 * through up to three exchanges, one after another over a single connection member: the
 * configuration answer gives the locator address, the locator answer gives the service host, and
 * the last exchange carries the request itself. Update drives these stages as a state machine and
 * returns at once while an exchange is running. The service reads its settings, starts the web
 * tools and queues requests by name; Initialize has to succeed before it accepts them. Hooks such
 * as Prepare, OnResponse and GetLocatePath supply the parts not fixed here.
 */
#include "iap/LocatedCrmService.h"

#include <cstdarg>
#include <cstdio>
#include <new>
#include <utility>

#include "RecordRead.h"
#include "iap/PurchaseLog.h"
#include "zkwebtools/JsonReader.h"
#include "zkwebtools/JsonWriter.h"
#include "zkwebtools/Log.h"
#include "zkwebtools/Time.h"
#include "zkwebtools/UrlResponse.h"

namespace iap {

namespace {

using zkwebtools::JsonReader;
using zkwebtools::JsonWriter;
using zkwebtools::kLogMajor;

constexpr int32_t kLocatedNoAddress = static_cast<int32_t>(0x80001001u);

// The attribute lets the compiler check the arguments against the format, as it does for printf.
std::string FormatLocated(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string FormatLocated(const char* format, ...)
{
    // vsnprintf keeps at most 1023 characters and the closing zero, so a long response body quoted
    // as the reason for a failure is cut off here instead of overrunning the line.
    char line[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    return line;
}

uint64_t LocatedDefaultClock()
{
    return zkwebtools::GetTimeMs();
}

}  // namespace

// ---------------------------------------------------------------------------
// Result record

LocatedCrmService::ResultLocated::~ResultLocated() = default;

void LocatedCrmService::ResultLocated::LogFailure(int32_t code, const std::string& statement) const
{
    zkwebtools::Log(zkwebtools::kLogMinor, "%s parse failed [0x%8x] on : %s\n", m_className,
                    static_cast<unsigned>(code), statement.c_str());
}

// The two service fields have keys built from m_prefix: a prefix "abc" gives "abc_error" and
// "abc_error_string". Reading stops at the first failure, which is logged and returned; fields
// read before it keep their new values, so a caller should not use the record after a non-zero
// result.
int32_t LocatedCrmService::ResultLocated::read(const zkwebtools::JsonReader& reader)
{
    int32_t result = Result::read(reader);
    if (result != 0) {
        LogFailure(result, "Result::read(reader)");
        return result;
    }
    const std::string errorKey = std::string(m_prefix) + "_error";
    const std::string textKey = std::string(m_prefix) + "_error_string";
    if ((result = reader >> JsonReader::ByName(errorKey, m_serviceError)) != 0) {
        LogFailure(result, records::MemberStatement("reader", errorKey.c_str(), "m_serviceError"));
        return result;
    }
    if ((result = reader >> JsonReader::ByName(textKey, m_serviceErrorString)) != 0) {
        LogFailure(result, records::MemberStatement("reader", textKey.c_str(), "m_serviceErrorString"));
        return result;
    }
    return 0;
}

// Builds the same keys as read, and the two have to stay in step. A service field that is not set
// is left out of the output altogether.
int32_t LocatedCrmService::ResultLocated::write(zkwebtools::JsonWriter& writer) const
{
    int32_t result = Result::write(writer);
    if (result != 0) {
        LogFailure(result, "Result::write(writer)");
        return result;
    }
    const std::string errorKey = std::string(m_prefix) + "_error";
    const std::string textKey = std::string(m_prefix) + "_error_string";
    if (m_serviceError.IsSet() && (result = writer << JsonWriter::ByName(errorKey.c_str(), m_serviceError)) != 0) {
        LogFailure(result, "writer << zkwebtools::JsonWriter::ByName(\"" + errorKey + "\", m_serviceError)");
        return result;
    }
    if (m_serviceErrorString.IsSet() &&
        (result = writer << JsonWriter::ByName(textKey.c_str(), m_serviceErrorString)) != 0) {
        LogFailure(result, "writer << zkwebtools::JsonWriter::ByName(\"" + textKey + "\", m_serviceErrorString)");
        return result;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Request

LocatedCrmService::LocatedRequest::LocatedRequest(uint32_t id, uint32_t requesterId, LocatedCrmService& service,
                                                  const char* data)
    : Request(id, requesterId),
      m_service(service),
      m_result(service.MakeResult()),
      m_locatorUrl(service.m_learntAddress),
      m_webTools(service.m_webTools)
{
    if (data != nullptr) {
        m_inputData = data;
    }
    // The request starts out as failed, so one that ends before its first exchange is under way
    // does not pass for a success. StartExchange sets the code to 0 once it has a connection and a
    // request.
    m_result.m_errorCode = zkwebtools::kResultError;
}

LocatedCrmService::LocatedRequest::~LocatedRequest()
{
    DropConnection();
}

std::string LocatedCrmService::LocatedRequest::Tag() const
{
    return std::string("[") + GetName() + "]";
}

// The service's clock comes first if it has one; it has to count in milliseconds, as
// WaitingSeconds divides by 1000.
uint64_t LocatedCrmService::LocatedRequest::Now() const
{
    return m_service.m_clock != nullptr ? m_service.m_clock() : LocatedDefaultClock();
}

// Also stores the end time and the result in members. m_startTime has to come from the same clock
// and must not be later than now, because the difference is unsigned. A start of 1000 and an end
// of 3500 give 2.5 seconds.
double LocatedCrmService::LocatedRequest::WaitingSeconds()
{
    m_endTime = Now();
    m_waitingTime = static_cast<double>(m_endTime - m_startTime) / 1000.0;
    return m_waitingTime;
}

// The text is passed as an argument of "%s", so a percent sign in a quoted server reply is printed
// and not taken as a format. The purchase log gets a copy if the service asks for it.
void LocatedCrmService::LocatedRequest::ReportFailure(const std::string& text)
{
    zkwebtools::Log(kLogMajor, "%s", text.c_str());
    if (m_service.ReportsFailures()) {
        PurchaseLog::GetInstance()->Log(1, PurchaseLog::kError, "[%s] %s", m_service.GetServiceLabel(), text.c_str());
    }
}

// A running exchange is cancelled before its connection is released. The validity test lets this
// be called at any stage, also when no connection was made, which the destructor and the start
// methods rely on.
void LocatedCrmService::LocatedRequest::DropConnection()
{
    if (m_connection.IsValid()) {
        if (m_connection.IsRunning()) {
            m_connection.CancelRequest();
        }
        m_connection.Release();
    }
}

// Update has no case for kCancelled and falls to its default, so no further exchange starts after
// this.
int32_t LocatedCrmService::LocatedRequest::Cancel()
{
    DropConnection();
    m_state = kCancelled;
    return 0;
}

// Starts one of the two address lookups; the label just names it in messages. A missing connection
// or request object is returned as an error at once. A failed start instead returns 0 and leaves
// no connection behind, so the state still advances and the matching Finish method ends the
// request.
int32_t LocatedCrmService::LocatedRequest::StartExchange(const std::string& url, const char* label)
{
    DropConnection();
    m_webTools.CreateUrlConnection(&m_connection, m_service.m_endpoint.ConnectionSettings());
    const auto fail = [this](const std::string& text) {
        ReportFailure(text);
        SetErrorText(text);
        DropConnection();
        m_result.m_errorCode = zkwebtools::kResultOutOfMemory;
        return m_result.m_errorCode;
    };
    if (!m_connection.IsValid()) {
        return fail(std::string("Could create ") + label + " connection");
    }
    zkwebtools::UrlRequest request;
    m_webTools.CreateUrlRequest(&request);
    if (!request.IsValid()) {
        return fail(std::string("Could create ") + label + " request");
    }
    request.SetUrl(url.c_str(), 0);
    m_result.m_errorCode = 0;
    if (m_connection.StartRequest(request) != 0) {
        // The next step finds no connection and reports the failure.
        const std::string text = std::string("Could not start ") + label + " request";
        ReportFailure(text);
        SetErrorText(text);
        DropConnection();
    }
    return 0;
}

// Moves on by at most one stage per call, so it has to be called repeatedly until the request has
// ended. If the service already has a locator address, kNew skips the configuration exchange and
// goes straight to the locator. A connection that is no longer valid does not count as running,
// which is how a failed start reaches the Finish methods.
int32_t LocatedCrmService::LocatedRequest::Update()
{
    int32_t result = 0;
    switch (m_state) {
    case kNew:
        if (!m_locatorUrl.empty()) {
            result = StartExchange(m_locatorUrl + m_service.GetLocatePath(), "Lurrow");
            m_state = result == 0 ? kLocating : kFailed;
        } else {
            result = StartExchange(m_service.m_endpoint.ConfigUrl(m_service.GetClientId()), "Quillet");
            m_state = result == 0 ? kConfiguring : kFailed;
        }
        return result;
    case kConfiguring:
        if (m_connection.IsValid() && m_connection.IsRunning()) {
            return 0;
        }
        result = FinishConfiguration();
        // An answer can be read without error and still hold an empty address; the chain ends here
        // then, since there is nothing to send the locator request to.
        if (result != 0 || m_locatorUrl.empty()) {
            m_state = kFailed;
            return result;
        }
        result = StartExchange(m_locatorUrl + m_service.GetLocatePath(), "Lurrow");
        m_state = result == 0 ? kLocating : kFailed;
        return result;
    case kLocating:
        if (m_connection.IsValid() && m_connection.IsRunning()) {
            return 0;
        }
        result = FinishLocator();
        if (result != 0 || m_serviceHost.empty()) {
            m_state = kFailed;
            return result;
        }
        result = StartService();
        m_state = result == 0 ? kSending : kFailed;
        return result;
    case kSending:
        if (m_connection.IsValid() && m_connection.IsRunning()) {
            return 0;
        }
        result = FinishService();
        m_state = result == 0 ? kDone : kFailed;
        return result;
    default:
        return 0;
    }
}

// Checks the answer in order: connection, response, status 200, body, JSON, address. The first
// check that fails decides the code and the texts. The fail helper records the failure but does
// not leave the method, so the response and the connection are released on these paths too.
// m_locatorUrl changes after all checks have passed.
int32_t LocatedCrmService::LocatedRequest::FinishConfiguration()
{
    int32_t result = 0;
    const auto fail = [this, &result](int32_t code, const std::string& logText, const std::string& errorText) {
        ReportFailure(logText);
        SetErrorText(errorText);
        result = code;
    };
    if (!m_connection.IsValid() || m_connection.HasFailed()) {
        const int32_t code = m_connection.GetLastError();
        fail(code, FormatLocated("Quillet connection failed with code : %d", code), "Quillet connection failed");
    } else {
        zkwebtools::UrlResponse response;
        m_connection.GetUrlResponse(&response);
        std::string body;
        if (!response.IsValid()) {
            fail(zkwebtools::kResultError, "Could not get Quillet response", "Could not get Quillet response");
        } else if (response.GetResponseCode() != 200) {
            fail(zkwebtools::kResultError,
                 FormatLocated("Quillet request failed with code : %d", response.GetResponseCode()),
                 "Quillet request failed");
        } else if (response.GetResponseData(&body) != 0 || body.empty()) {
            fail(zkwebtools::kResultError, "Quillet request didn't returned any data",
                 "Quillet request didn't returned any data");
        } else {
            JsonReader document;
            const int32_t parsed = document.Parse(body);
            std::string locator;
            int32_t read = 0;
            if (parsed != 0) {
                fail(parsed, "Quillet request failed to parse", "Quillet request failed to parse");
            } else if ((read = document >> JsonReader::ByName<std::string>("lurrow", locator)) != 0) {
                fail(read, "Quillet request didn't return lurrow address",
                     "Quillet request didn't return lurrow address");
            } else {
                m_locatorUrl = locator;
            }
        }
        response.Release();
    }
    m_connection.Release();
    m_result.m_errorCode = result;
    return result;
}

// The whole body is taken as the service host, as plain text and not as JSON. Unlike in
// FinishConfiguration, the body is fetched before the status is checked, so that a refusal can be
// logged with the reason the server sent.
int32_t LocatedCrmService::LocatedRequest::FinishLocator()
{
    int32_t result = 0;
    const auto fail = [this, &result](int32_t code, const std::string& logText, const std::string& errorText) {
        ReportFailure(logText);
        SetErrorText(errorText);
        result = code;
    };
    if (!m_connection.IsValid() || m_connection.HasFailed()) {
        const int32_t code = m_connection.GetLastError();
        fail(code, FormatLocated("Lurrow connection failed with code : %d", code), "Lurrow connection failed");
    } else {
        zkwebtools::UrlResponse response;
        m_connection.GetUrlResponse(&response);
        std::string body;
        if (response.IsValid()) {
            response.GetResponseData(&body);
        }
        if (!response.IsValid()) {
            fail(zkwebtools::kResultError, "Could not get Lurrow response", "Could not get Lurrow response");
        } else if (response.GetResponseCode() != 200) {
            fail(zkwebtools::kResultError,
                 FormatLocated("Lurrow request failed with code : %d, reason : %s", response.GetResponseCode(),
                               body.c_str()),
                 "Lurrow request failed");
        } else if (body.empty()) {
            fail(zkwebtools::kResultError, "Lurrow request didn't returned any data",
                 "Lurrow request didn't returned any data");
        } else {
            m_serviceHost = body;
        }
        response.Release();
    }
    m_connection.Release();
    m_result.m_errorCode = result;
    return result;
}

// Puts the tag in place of "%s" by hand, so the message is not run through printf: "Could not
// prepare %s request" with the tag "[abc]" becomes "Could not prepare [abc] request". A format
// without "%s" would make replace throw std::out_of_range. An empty errorText leaves the error
// text set earlier in place.
int32_t LocatedCrmService::LocatedRequest::FailServiceStart(int32_t code, const char* format,
                                                            const std::string& errorText)
{
    // Every format names the tag once, as "%s".
    std::string message = format;
    message.replace(message.find("%s"), 2, Tag());
    ReportFailure(message);
    if (!errorText.empty()) {
        SetErrorText(errorText);
    }
    DropConnection();
    m_result.m_errorCode = code;
    return code;
}

// Both addresses are checked before a connection is made. The order after that is fixed: Prepare
// fills the request, then StartRequest sends it. In contrast to StartExchange, a failed start is
// returned at once and puts the request into kFailed in the same update.
int32_t LocatedCrmService::LocatedRequest::StartService()
{
    const std::string tag = Tag();
    if (m_locatorUrl.empty()) {
        return FailServiceStart(kLocatedNoAddress, "Could not start %s request without lurrow url",
                                tag + "Could not start request without lurrow url");
    }
    if (m_serviceHost.empty()) {
        return FailServiceStart(kLocatedNoAddress, "Could not start %s request without service url",
                                tag + "Could not start request without service url");
    }
    DropConnection();
    m_webTools.CreateUrlConnection(&m_connection, m_service.m_endpoint.ConnectionSettings());
    if (!m_connection.IsValid()) {
        return FailServiceStart(zkwebtools::kResultOutOfMemory, "Could create %s connection",
                                tag + " Could create connection");
    }
    zkwebtools::UrlRequest request;
    m_webTools.CreateUrlRequest(&request);
    if (!request.IsValid()) {
        return FailServiceStart(zkwebtools::kResultOutOfMemory, "Could create %s request",
                                tag + " Could create request");
    }
    int32_t result = Prepare(request);
    if (result != 0) {
        // The error text is the one the preparation set.
        return FailServiceStart(result, "Could not prepare %s request", std::string());
    }
    result = m_connection.StartRequest(request);
    if (result != 0) {
        return FailServiceStart(result, "Could not start %s request", tag + "Could not start request");
    }
    m_result.m_errorCode = 0;
    return 0;
}

// Judges the last exchange. A bad status and an empty body give kResultCannotProceed, while a
// missing response gives kResultError, so the code shows whether a server answered. A usable body
// goes to OnResponse, whose return value becomes the result of the request.
int32_t LocatedCrmService::LocatedRequest::FinishService()
{
    const std::string tag = Tag();
    int32_t result = 0;
    const auto fail = [this, &result](int32_t code, const std::string& logText, const std::string& errorText) {
        ReportFailure(logText);
        SetErrorText(errorText);
        result = code;
    };
    if (!m_connection.IsValid() || m_connection.HasFailed()) {
        const int32_t code = m_connection.GetLastError();
        fail(code, FormatLocated("%s connection failed with code : %d", tag.c_str(), code), tag + " Connection failed");
    } else {
        zkwebtools::UrlResponse response;
        m_connection.GetUrlResponse(&response);
        std::string body;
        if (response.IsValid()) {
            response.GetResponseData(&body);
        }
        if (!response.IsValid()) {
            fail(zkwebtools::kResultError, FormatLocated("%s Could not get content list response", tag.c_str()),
                 tag + " Could not get response");
        } else if (response.GetResponseCode() != 200) {
            fail(zkwebtools::kResultCannotProceed,
                 FormatLocated("%s request failed with code : %d, reason: %s", tag.c_str(), response.GetResponseCode(),
                               body.c_str()),
                 tag + " Http request failed");
        } else if (body.empty()) {
            fail(zkwebtools::kResultCannotProceed, FormatLocated("%s Could not get request data", tag.c_str()),
                 tag + " Could not get request data");
        } else {
            result = OnResponse(body);
        }
        response.Release();
    }
    m_connection.Release();
    m_result.m_errorCode = result;
    // OnResponse may have stored part of an answer before it failed; clearing it means that a
    // failed request carries no data.
    if (result != 0) {
        m_responseData.clear();
    }
    return result;
}

// ---------------------------------------------------------------------------
// The service

LocatedCrmService::~LocatedCrmService() = default;

// The settings have to be a JSON object. They are read before the web tools are started, and
// m_initialized is set last, so after a failure at any point the service still turns requests away
// and Initialize can be called again.
int32_t LocatedCrmService::Initialize(const char* name, const char* settings)
{
    if (name == nullptr || settings == nullptr) {
        return zkwebtools::kResultInvalidArgument;
    }
    if (m_initialized) {
        return zkwebtools::kResultInvalidState;
    }
    JsonReader document;
    if (document.Parse(settings) != 0 || !document.GetValue().isObject()) {
        return zkwebtools::kResultInvalidArgument;
    }
    int32_t result = ReadSettings(document);
    if (result != 0) {
        return result;
    }
    zkwebtools::CreationSettings webSettings;
    webSettings.useThread = false;
    webSettings.threadSleepMs = 100;
    webSettings.taskGroup.minWorkers = 0;
    webSettings.taskGroup.maxWorkers = 1;
    webSettings.taskGroup.idleTrimDelayMs = 5000;
    if ((result = m_webTools.Initialize(webSettings)) != 0) {
        zkwebtools::Log(zkwebtools::kLogFatal, "[%s] Could not initialize zkwebtools with error : 0x%8x",
                        GetServiceLabel(), static_cast<unsigned>(result));
        if (ReportsFailures()) {
            PurchaseLog::GetInstance()->Log(1, PurchaseLog::kError,
                                            "[%s] Could not initialize zkwebtools with error : 0x%8x",
                                            GetServiceLabel(), static_cast<unsigned>(result));
        }
        return result;
    }
    m_name = name;
    m_initialized = true;
    return 0;
}

int32_t LocatedCrmService::Shutdown(int32_t)
{
    // Shutting down a service that was not initialized counts as success.
    if (!m_initialized) {
        return 0;
    }
    StopRequests();
    return 0;
}

int32_t LocatedCrmService::ExecuteRequest(const char* requestName, const char* data, uint32_t requesterId,
                                          uint32_t& requestId)
{
    if (!m_initialized) {
        return zkwebtools::kResultInvalidState;
    }
    if (requestName == nullptr) {
        return zkwebtools::kResultInvalidArgument;
    }
    // An unsupported name is answered twice, by the return value and by an event with the same
    // code and an error text, so a receiver that watches just the events learns of it too.
    if (!IsRequestSupported(requestName)) {
        zkwebtools::Log(zkwebtools::kLogMinor, "Request %s not found", requestName);
        if (ReportsFailures()) {
            PurchaseLog::GetInstance()->Log(3, PurchaseLog::kInformation, "[%s] Request %s not found",
                                            GetServiceLabel(), requestName);
        }
        ResultLocated result = MakeResult();
        result.m_errorCode = zkwebtools::kResultInvalidArgument;
        result.m_errorString.Set("Invalid request name");
        PostEvent(requestId, requesterId, result, std::string());
        return zkwebtools::kResultInvalidArgument;
    }
    std::unique_ptr<LocatedRequest> request;
    // Making a request may throw when memory runs out. The exception is turned into a null
    // pointer, so both ways of failing give kResultOutOfMemory; exceptions of other types pass
    // through to the caller.
    try {
        request = MakeRequest(requestName, m_nextRequestId, requesterId, data);
    } catch (const std::bad_alloc&) {
        request.reset();
    }
    if (request == nullptr) {
        return zkwebtools::kResultOutOfMemory;
    }
    // The id is used up once the request exists, so a failed creation leaves no gap. It has to be
    // read from the request before the move below, which leaves the pointer null.
    ++m_nextRequestId;
    requestId = request->GetId();
    m_requests.push_back(std::move(request));
    return 0;
}

// Passes on the code of the request's own Cancel. The request stays in the list, as nothing is
// removed here; an id that is not in the list gives kResultInvalidArgument.
int32_t LocatedCrmService::CancelRequest(uint32_t requestId)
{
    if (!m_initialized) {
        return zkwebtools::kResultInvalidState;
    }
    for (const std::unique_ptr<Request>& request : m_requests) {
        if (request->GetId() == requestId) {
            return request->Cancel();
        }
    }
    return zkwebtools::kResultInvalidArgument;
}

}  // namespace iap
