#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "iap/CrmEndpoint.h"
#include "iap/CrmService.h"
#include "iap/RecordFields.h"
#include "iap/Result.h"
#include "zkwebtools/UrlConnection.h"
#include "zkwebtools/UrlRequest.h"
#include "zkwebtools/WebTools.h"

namespace zkwebtools {
class JsonReader;
class JsonWriter;
}  // namespace zkwebtools

namespace iap {

// What the federation and assets services share: each request locates its
// back end first (the bootstrap configuration service names the locator,
// whose address is then kept until the client id changes; the locator
// names the host of the service for every request), then sends its own
// exchange to that host. Every step polls the service's HTTP manager, which
// its Update pumps, so nothing blocks.
class LocatedCrmService : public CrmService {
public:
    // Milliseconds of a monotonic clock, for the purchase log's waiting
    // times.
    using Clock = uint64_t (*)();

    // The result record of the service's requests: the base members, then
    // the service's own optional error members ("<prefix>_error",
    // "<prefix>_error_string"), which these services never set.
    class ResultLocated : public Result {
    public:
        ResultLocated(const char* prefix, const char* className) : m_prefix(prefix), m_className(className) {}
        ResultLocated(const ResultLocated&) = default;
        ResultLocated& operator=(const ResultLocated&) = default;
        ~ResultLocated() override;

        int32_t read(const zkwebtools::JsonReader& reader) override;
        int32_t write(zkwebtools::JsonWriter& writer) const override;

        zkwebtools::OptionalField<int32_t, zkwebtools::PositiveCheck> m_serviceError;
        OptionalText m_serviceErrorString;

    private:
        void LogFailure(int32_t code, const std::string& statement) const;

        const char* m_prefix;
        const char* m_className;
    };

    // One running request: configuration, locator and service exchanges.
    class LocatedRequest : public Request {
    public:
        enum State : int32_t {
            kNew = 0,
            kConfiguring = 1,
            kLocating = 2,
            kSending = 3,
            kDone = 4,
            kFailed = -1,
            kCancelled = 5,
        };

        LocatedRequest(uint32_t id, uint32_t requesterId, LocatedCrmService& service, const char* data);
        ~LocatedRequest() override;

        bool IsBusy() const { return m_state >= kConfiguring && m_state <= kSending; }
        bool IsFinished() const override { return m_state == kDone || m_state == kFailed; }
        bool IsCancelled() const override { return m_state == kCancelled; }
        int32_t Update() override;
        int32_t Cancel() override;
        virtual const char* GetName() const = 0;

        int32_t GetState() const { return m_state; }
        const ResultLocated& GetResult() const override { return m_result; }
        const std::string& GetResultData() const override { return m_responseData; }
        const std::string& GetResponseData() const { return m_responseData; }
        // The locator, learnt from the bootstrap or given by the service.
        const std::string& GetLearntAddress() const override { return m_locatorUrl; }
        const std::string& GetLocatorUrl() const { return m_locatorUrl; }
        const std::string& GetServiceHost() const { return m_serviceHost; }
        // "[" + name + "]".
        std::string Tag() const;

    protected:
        // Sets the address, the method and the data of the service
        // exchange; 0, or the code with the error text set.
        virtual int32_t Prepare(zkwebtools::UrlRequest& request) = 0;
        // A status-200 body with data: 0, or the failure's code.
        virtual int32_t OnResponse(const std::string& body) = 0;

        void SetErrorText(const std::string& text) { m_result.m_errorString.Set(text); }
        // The service's log and, for services that keep one, purchase-log
        // error entry (prefixed with the service's name).
        void ReportFailure(const std::string& text);
        uint64_t Now() const;
        double WaitingSeconds();

        LocatedCrmService& m_service;
        std::string m_inputData;
        ResultLocated m_result;
        std::string m_responseData;
        uint64_t m_startTime = 0;
        uint64_t m_endTime = 0;
        double m_waitingTime = 0.0;

    private:
        void DropConnection();
        // Creates the connection and the transfer of `url` and starts it.
        int32_t StartExchange(const std::string& url, const char* label);
        int32_t FinishConfiguration();
        int32_t FinishLocator();
        int32_t StartService();
        int32_t FinishService();
        int32_t FailServiceStart(int32_t code, const char* format, const std::string& errorText);

        int32_t m_state = kNew;
        std::string m_locatorUrl;
        std::string m_serviceHost;
        zkwebtools::WebTools m_webTools;
        zkwebtools::UrlConnection m_connection;
    };

    ~LocatedCrmService() override;

    int32_t Initialize(const char* name, const char* settings) override;
    int32_t Shutdown(int32_t reason) override;
    int32_t ExecuteRequest(const char* requestName, const char* data, uint32_t requesterId,
                           uint32_t& requestId) override;
    int32_t CancelRequest(uint32_t requestId) override;

    // Null restores the HTTP library's millisecond clock.
    void SetClock(Clock clock) { m_clock = clock; }
    const std::string& GetLocatorUrl() const { return m_learntAddress; }

protected:
    LocatedCrmService() = default;

    // "FederationCRMService", "AssetsCRMService".
    virtual const char* GetServiceLabel() const = 0;
    // "/locate/config", "/locate/asset".
    virtual const char* GetLocatePath() const = 0;
    // Whether failures also go to the purchase log.
    virtual bool ReportsFailures() const = 0;
    // Reads the service's keys; 0 or the logged failure's code.
    virtual int32_t ReadSettings(const zkwebtools::JsonReader& reader) = 0;
    // A new request of that name, or null for a name the service does not
    // serve.
    virtual std::unique_ptr<LocatedRequest> MakeRequest(const std::string& name, uint32_t id, uint32_t requesterId,
                                                        const char* data) = 0;
    // The service's result record, empty.
    virtual ResultLocated MakeResult() const = 0;
    virtual const std::string& GetClientId() const = 0;
    // The locator is asked again after the client id changes.
    void ForgetLocator() { m_learntAddress.clear(); }

    CrmEndpointSettings m_endpoint;

private:
    Clock m_clock = nullptr;
};

}  // namespace iap
