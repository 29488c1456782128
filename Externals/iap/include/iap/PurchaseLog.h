#pragma once

#include <cstdint>
#include <string>

namespace iap {

// The purchase client's log: numbered JSON records of the services' HTTP
// requests and responses, and entry lines handed to the HTTP library's log
// at level VERBOSE with credentials and receipts masked. Main thread only:
// neither the counter nor the creation on first use is guarded.
class PurchaseLog {
public:
    // Entry kinds, the second number of Log.
    enum Kind : int32_t {
        kRequest = 1,
        kResponse = 2,
        kError = 3,
        kInformation = 4,
    };

    // The process's log, made when first asked for and never destroyed.
    static PurchaseLog* GetInstance();

    // A log of its own, its request counter at 0 (the process uses
    // GetInstance's).
    PurchaseLog() = default;
    PurchaseLog(const PurchaseLog&) = delete;
    PurchaseLog& operator=(const PurchaseLog&) = delete;

    // Raises the request counter and makes the compact JSON text of
    // {"requestID", "url", "payload", "methodType", "headers",
    // "requestType"}, each text only when it is not empty.
    void LogRequest(std::string& out, const std::string& url, const std::string& payload, const std::string& methodType,
                    const std::string& headers, const std::string& requestType);
    // The compact JSON text of {"requestID" (the last request's number),
    // "raw_response", "response_type"}.
    void LogResponse(std::string& out, const std::string& rawResponse, const std::string& responseType);
    // One entry line. Messages (kinds 3 and 4) holding a "%" are formatted
    // with the arguments into at most 255 characters and logged as
    // "Details":"<message>"; records (other kinds) are not formatted, lose
    // a final line feed to a blank and are logged as "Data":<record>. The
    // severity is not used.
    void Log(int32_t severity, int32_t kind, const char* message, ...);

    int32_t GetRequestCounter() const { return m_requestCounter; }

private:
    int32_t m_requestCounter = 0;
};

// Appends the key and then the value when both are non-empty (a query
// parameter such as "&shop=" and its value); otherwise leaves the target.
void AppendParameter(std::string& target, const std::string& key, const std::string& value);

}  // namespace iap
