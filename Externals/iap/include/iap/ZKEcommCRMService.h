#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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

struct StoreTransactionInfo;

// The store service of the purchase back end's e-commerce service: pre-buy
// registration, transaction verification, end of transaction and limitation
// checks, each one HTTPS request. The e-commerce address is looked up once
// through the bootstrap configuration service and then kept. Every request
// advances by polling the service's HTTP manager, which its Update pumps,
// so nothing blocks.
class ZKEcommCRMService : public CrmService {
public:
    static constexpr const char* kFactoryName = "ZKEcommCRMService";

    // Milliseconds of a monotonic clock; the waiting times of the purchase
    // log are read from it.
    using Clock = uint64_t (*)();

    // The service's keys of the store's creation settings.
    class CreationSettings {
    public:
        // The default e-commerce address used after a failed lookup. Empty
        // unless configured, and then only an "https://" address: a fixed
        // fallback would carry tokens and receipts to wherever it points,
        // for the rest of the process.
        static constexpr const char* kDefaultUrlKey = "crm_ecomm_default_url";

        virtual ~CreationSettings();
        // The six keys in their order, then the endpoint keys and the
        // default address; the first failure is logged ("ZKEcommCRMService::
        // CreationSettings parse failed ..."), clears every field and is
        // returned. "no_fed" becomes "1" after a successful read.
        virtual int32_t read(const zkwebtools::JsonReader& reader);
        virtual void Clear();
        // "QPR_shortcode", "client_id", "access_token", "app_version" and
        // "no_fed": 0; any other key 0x80000002, changing nothing.
        virtual int32_t Set(const std::string& key, const std::string& value);

        std::string m_QPRShortCode;
        std::string m_clientId;
        OptionalText m_access_token;
        std::string m_app_version;
        OptionalText m_federationCredential;
        OptionalText m_deviceUDID;
        std::string m_noFed;
        CrmEndpointSettings m_endpoint;
        std::string m_defaultUrl;
    };

    // The result record of the service's requests: the base members, then
    // the back end's error description when it gave one.
    class ResultEcomm : public Result {
    public:
        ResultEcomm() = default;
        ResultEcomm(const ResultEcomm&) = default;
        ResultEcomm& operator=(const ResultEcomm&) = default;
        ~ResultEcomm() override;

        int32_t read(const zkwebtools::JsonReader& reader) override;
        int32_t write(zkwebtools::JsonWriter& writer) const override;

        zkwebtools::OptionalField<int32_t, zkwebtools::PositiveCheck> m_ecommError;
        OptionalText m_ecommErrorString;
        OptionalText m_ecommErrorMessage;
        OptionalText m_ecommTransactionTime;
        zkwebtools::OptionalField<int32_t, zkwebtools::PositiveCheck> m_ecommTransactionSeconds;
    };

    // One running request: looks the address up when it has none, sends,
    // reads the answer. Its result record and data become the event.
    class EcommRequest : public Request {
    public:
        enum State : int32_t { kNew = 0, kLocating = 1, kSending = 2, kDone = 3, kFailed = -1, kCancelled = 4 };

        EcommRequest(uint32_t id, uint32_t requesterId, const CreationSettings& settings);
        ~EcommRequest() override;

        virtual bool IsBusy() const { return m_state == kLocating || m_state == kSending; }
        bool IsFinished() const override { return m_state == kFailed || m_state == kDone; }
        bool IsCancelled() const override { return m_state == kCancelled; }
        int32_t Update() override;
        int32_t Cancel() override;
        virtual const char* GetName() const = 0;
        virtual int32_t Start();
        virtual int32_t ReadResponse();
        virtual int32_t AddHeaders(zkwebtools::UrlRequest& request);
        // Adds the parameters, the address and the method.
        virtual int32_t Build(zkwebtools::UrlRequest& request) = 0;
        // A status-200 body.
        virtual int32_t ParseResponse(const std::string& body) = 0;
        virtual int32_t OnErrorStatus(int32_t status, const std::string& body);
        virtual int32_t OnFailure(int32_t code, const std::string& errorText);

        // What the service hands over when the request is made.
        void Attach(const zkwebtools::WebTools& webTools, const std::string& ecommUrl, const char* data, Clock clock);

        int32_t GetState() const { return m_state; }
        const ResultEcomm& GetResult() const override { return m_result; }
        const std::string& GetResultData() const override { return m_resultData; }
        // The e-commerce address, looked up or given by the service.
        const std::string& GetLearntAddress() const override { return m_ecommUrl; }
        const std::string& GetEcommUrl() const { return m_ecommUrl; }
        const std::string& GetInputData() const { return m_inputData; }
        // "[" + name + "]".
        std::string Tag() const;

    protected:
        const std::string& ErrorText() const { return m_result.m_errorString.Get(); }
        void SetErrorText(const std::string& text) { m_result.m_errorString.Set(text); }
        // Sets the error text and logs it (library log MAJOR, purchase-log
        // detail).
        void ReportError(const std::string& text);
        // The purchase-log request record of a built request; the pairs
        // are the parameters in their order.
        void LogBuiltRequest(const std::vector<std::pair<std::string, std::string>>& parameters, const char* method);
        // The purchase-log response record, then the waiting time unless
        // `waitingText` is null.
        void LogAnswer(const std::string& rawResponse, const char* waitingText);
        // Adds each pair, the address and the method, stamps the send time
        // and logs the request record.
        int32_t AddParameters(zkwebtools::UrlRequest& request,
                              const std::vector<std::pair<std::string, std::string>>& parameters, int32_t method);
        // "federation_offline", "device_id", "federation_credentials" as set.
        void AppendFederation(std::vector<std::pair<std::string, std::string>>& parameters) const;
        std::string TokenValue() const;
        std::string ClientValue() const;
        // What verify, end and check-limitation requests share: an error
        // answer (`baseResult` from the base handling) marks the input
        // transaction refused (state -3), or fails with `unreadableText`
        // when the input is no transaction; a failure marks it failed
        // (state -1).
        int32_t RefuseInputTransaction(int32_t baseResult, const char* unreadableText);
        int32_t FailInputTransaction(int32_t code, const std::string& errorText);
        // The compact text of {"error": code, "error_string": text}.
        static std::string FailureText(int32_t code, const std::string& errorText);

        int32_t m_state = kNew;
        std::string m_inputData;
        ResultEcomm m_result;
        std::string m_resultData;
        std::string m_ecommUrl;
        std::string m_defaultUrl;
        const CreationSettings& m_settings;
        zkwebtools::WebTools m_webTools;
        zkwebtools::UrlConnection m_connection;
        uint64_t m_sendTime = 0;
        Clock m_clock;

    private:
        int32_t StartLookup();
        int32_t ReadLookup();
        void DropConnection();
        int32_t FailStart(int32_t code, const std::string& majorFormat, const std::string& errorText);
    };

    class PreBuyRegistrationRequest : public EcommRequest {
    public:
        using EcommRequest::EcommRequest;
        const char* GetName() const override { return "pre_buy_registration"; }
        int32_t Build(zkwebtools::UrlRequest& request) override;
        int32_t ParseResponse(const std::string& body) override;
        int32_t OnErrorStatus(int32_t status, const std::string& body) override;
        int32_t OnFailure(int32_t code, const std::string& errorText) override;
    };

    // Also serves "reprocess_transaction", under its own name.
    class VerifyTransactionRequest : public EcommRequest {
    public:
        using EcommRequest::EcommRequest;
        const char* GetName() const override { return "verify_transaction"; }
        int32_t Build(zkwebtools::UrlRequest& request) override;
        int32_t ParseResponse(const std::string& body) override;
        int32_t OnErrorStatus(int32_t status, const std::string& body) override;
        int32_t OnFailure(int32_t code, const std::string& errorText) override;
    };

    class EndTransactionRequest : public EcommRequest {
    public:
        using EcommRequest::EcommRequest;
        const char* GetName() const override { return "end_transaction"; }
        int32_t Build(zkwebtools::UrlRequest& request) override;
        int32_t ParseResponse(const std::string& body) override;
        int32_t OnErrorStatus(int32_t status, const std::string& body) override;
        int32_t OnFailure(int32_t code, const std::string& errorText) override;
    };

    class CheckLimitationsRequest : public EcommRequest {
    public:
        using EcommRequest::EcommRequest;
        const char* GetName() const override { return "check_limitations"; }
        int32_t Build(zkwebtools::UrlRequest& request) override;
        int32_t ParseResponse(const std::string& body) override;
        int32_t OnErrorStatus(int32_t status, const std::string& body) override;
        int32_t OnFailure(int32_t code, const std::string& errorText) override;
    };

    ZKEcommCRMService() = default;
    ~ZKEcommCRMService() override;

    int32_t Initialize(const char* name, const char* settings) override;
    int32_t Shutdown(int32_t reason) override;
    int32_t SetSetting(const std::string& key, const std::string& value) override;
    int32_t ExecuteRequest(const char* requestName, const char* data, uint32_t requesterId,
                           uint32_t& requestId) override;
    int32_t CancelRequest(uint32_t requestId) override;
    bool IsRequestSupported(const char* requestName) const override;

    // Null restores the HTTP library's millisecond clock.
    void SetClock(Clock clock);
    const CreationSettings& GetSettings() const { return m_settings; }
    const std::string& GetEcommUrl() const { return m_learntAddress; }

private:
    // Posts the missing-data answer under the id the caller's slot holds.
    int32_t AnswerMissingData(const char* requestName, uint32_t requesterId, uint32_t requestId);
    template <typename Kind>
    int32_t AddRequest(const char* data, uint32_t requesterId, uint32_t& requestId);
    int32_t AnswerAtOnce(uint32_t requesterId, uint32_t& requestId, const std::string& data);

    CreationSettings m_settings;
    Clock m_clock = nullptr;
};

}  // namespace iap
