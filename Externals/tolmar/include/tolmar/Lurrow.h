#pragma once

#include <cstdint>
#include <string>

#include <json/value.h>

#include "tolmar/BaseServiceManager.h"
#include "tolmar/RequestCallback.h"
#include "zkwebtools/Mutex.h"

namespace tolmar {

class TolmarRequest;

// The locator's request codes beside the per-service locate codes.
constexpr int32_t kServerTimeCode = 3001;
constexpr int32_t kCachedAddressCode = 3004;
constexpr int32_t kBootstrapCode = 3005;

// The locate request code of a service name (exact comparison); 0 for a
// name the locator does not know.
int32_t GetLocateRequestCode(const std::string& serviceName);

// The REST client that finds the services. Its own address comes from the
// bootstrap endpoint; it then answers where a named service lives with a GET
// of "/locate" on that address, and gives the server's time from the "Date"
// header of such an answer.
class Lurrow : public BaseServiceManager {
public:
    static constexpr int32_t kResultEmptyName = -3;
    static constexpr int32_t kResultNoLocator = -4;
    // A "Date" text is parsed from a bounded copy of this many characters.
    static constexpr size_t kLongestDate = 99;

    explicit Lurrow(const std::string& clientId);

    // Answers from the bootstrap answer's names without a request, unless
    // the report-cached flag is set: then the callback hears the cached
    // address (code 3004) and the locator is asked anyway.
    int32_t LocateService(TolmarRequest* handle, RequestCallback callback, const std::string& serviceName,
                          std::string& address, bool reportCached, void* userData);
    // The same question asked for an account: the locator also hears the
    // client id and the account's credential text.
    int32_t LocateServiceForAccount(TolmarRequest* handle, const std::string& serviceName, int32_t accountType,
                                    std::string& address);
    // The server's time in seconds since 1970; -1 when the request failed.
    int32_t GetServerTimestamp(int32_t& time, TolmarRequest* handle);

    bool NeedsRelocation() override { return false; }
    void OnDateHeader(const std::string& date) override;
    std::string GetDateHeader() override;
    void OnResponse(const std::string& body, ServiceRequest* request) override;

    // The bootstrap answer: service names and their addresses.
    Json::Value GetAnswerCache();

private:
    // Null when the name is empty or the locator has no address yet (the
    // result then says which).
    ServiceRequest* MakeLocateRequest(TolmarRequest* handle, const std::string& serviceName, int32_t& result);
    bool FromCache(const std::string& serviceName, std::string& address);
    static std::string BootstrapPrefix();

    zkwebtools::Mutex mDateLock;
    std::string mDate;
    Json::Value mAnswerCache;
};

// The re-location callback of the core's update pass (on the locator
// queue's worker; `core` is the Tolmar): after a successful locate, the
// client of the located service takes the address the core stored for its
// slot and starts counting towards the next re-location afresh.
void OnServiceLocated(int32_t requestCode, const std::string& message, int32_t result, void* core);

// The seconds since 1970 of an HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT"),
// taken as UTC whatever the local zone; -1 for an empty text or one longer
// than Lurrow::kLongestDate.
int32_t ParseHttpDate(const std::string& text);

}  // namespace tolmar
