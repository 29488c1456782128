/*
 * Finds the addresses of online services by name and reads the server's clock. The name "lurrow"
 * is asked of the configured bootstrap host; OnResponse takes the locator address from that answer
 * and keeps the whole answer as a cache. Other names are looked up in the cache first and then
 * asked of the locator, so without a locator address they fail with kResultNoLocator.
 * OnServiceLocated passes an address on to the client that waits in the matching slot. mLock
 * guards the cache and mDateLock the last Date header.
 */
#include "tolmar/Lurrow.h"

#include <json/reader.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sstream>

#include "tolmar/ClientSettings.h"
#include "tolmar/ServiceRequest.h"
#include "tolmar/Tolmar.h"
#include "zkwebtools/Hex.h"
#include "zkwebtools/LockScope.h"

namespace tolmar {

namespace {

struct LocateCode {
    const char* name;
    int32_t code;
};

// "matchmaker" and "lobby" share 3013 and therefore end up at the same slot below.
constexpr std::array<LocateCode, 14> kLocateCodes = {{
    {"auth", 3006},
    {"storage", 3007},
    {"message", 3008},
    {"feeds", 3009},
    {"leaderboard", 3010},
    {"social", 3011},
    {"asset", 3012},
    {"matchmaker", 3013},
    {"lobby", 3013},
    {"lottery", 3014},
    {"voice", 3015},
    {"config", 3016},
    {"alert", 3017},
    {"schedule", 3018},
}};

struct LocatedSlot {
    int32_t code;
    int32_t slot;
};

// Only these codes have a client slot. For the others, 3009, 3014, 3015, 3017 and 3018,
// OnServiceLocated finds no row and does nothing.
constexpr std::array<LocatedSlot, 8> kLocatedSlots = {{
    {3006, 10},
    {3007, 1},
    {3008, 2},
    {3010, 4},
    {3011, 5},
    {3012, 6},
    {3013, 7},
    {3016, 12},
}};

// The order matters: an index is stored directly as tm_wday, where Sunday is 0, or as tm_mon,
// where January is 0.
constexpr std::array<const char*, 7> kWeekdays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The index of the name in the table; -1 when it is none of them.
template <size_t N>
int NameIndex(const std::array<const char*, N>& names, const char* piece)
{
    for (size_t index = 0; index < N; ++index) {
        if (std::strcmp(names[index], piece) == 0) {
            return static_cast<int>(index);
        }
    }
    return -1;
}

int DecimalPiece(const char* piece)
{
    int value = 0;
    // %d reads decimal even with a leading zero, so "08" gives 8. A piece that does not start with
    // a number gives 0.
    return std::sscanf(piece, "%d", &value) == 1 ? value : 0;
}

constexpr const char* kLocatePath = "/locate";

}  // namespace

// An unknown name gives 0, which MakeLocateRequest uses as the request code without refusing the
// name.
int32_t GetLocateRequestCode(const std::string& serviceName)
{
    for (const LocateCode& entry : kLocateCodes) {
        if (serviceName == entry.name) {
            return entry.code;
        }
    }
    return 0;
}

Lurrow::Lurrow(const std::string& clientId) : BaseServiceManager(clientId, 1) {}

std::string Lurrow::BootstrapPrefix()
{
    // The same "host:port" text builds the bootstrap URL and lets OnResponse recognise the answer
    // to it, so both must keep using this function.
    const ClientSettings settings = GetClientSettings();
    return settings.bootstrapHost + ":" + std::to_string(settings.bootstrapPort);
}

bool Lurrow::FromCache(const std::string& serviceName, std::string& address)
{
    const zkwebtools::LockScope lock(&mLock);
    // The cache is not an object until a bootstrap answer has been stored, and isMember may only
    // be asked of an object or null value.
    if (!mAnswerCache.isObject() || !mAnswerCache.isMember(serviceName)) {
        return false;
    }
    address = mAnswerCache[serviceName].asString();
    return true;
}

Json::Value Lurrow::GetAnswerCache()
{
    const zkwebtools::LockScope lock(&mLock);
    return mAnswerCache;
}

// Sets result only when it returns null; otherwise the caller gets a request that is ready to be
// sent.
ServiceRequest* Lurrow::MakeLocateRequest(TolmarRequest* handle, const std::string& serviceName, int32_t& result)
{
    auto* request = new ServiceRequest(handle);
    if (serviceName == "lurrow") {
        std::string encodedId;
        zkwebtools::UrlEncodePathSegment(GetClientId(), encodedId);
        request->requestCode = kBootstrapCode;
        request->url = "http://" + BootstrapPrefix() + "/config/" + encodedId;
        return request;
    }
    const std::string locator = GetServiceAddress();
    if (locator.empty()) {
        // The request was allocated before the locator was checked, so this exit has to give it up
        // itself.
        request->Release();
        result = kResultNoLocator;
        return nullptr;
    }
    request->requestCode = GetLocateRequestCode(serviceName);
    request->url = locator + kLocatePath;
    AppendQueryParameter("service=", request->data, serviceName);
    return request;
}

int32_t Lurrow::LocateService(TolmarRequest* handle, RequestCallback callback, const std::string& serviceName,
                              std::string& address, bool reportCached, void* userData)
{
    if (serviceName.empty()) {
        return kResultEmptyName;
    }
    std::string cached;
    if (FromCache(serviceName, cached)) {
        // By default a cached address ends the call without any network traffic. With reportCached
        // the callback gets the cached address at once, and a fresh request still goes out to
        // bring address up to date.
        if (!reportCached) {
            address = cached;
            return 0;
        }
        if (callback != nullptr) {
            callback(kCachedAddressCode, cached, 0, userData);
        }
    }
    int32_t result = 0;
    ServiceRequest* request = MakeLocateRequest(handle, serviceName, result);
    if (request == nullptr) {
        return result;
    }
    std::string text;
    result = SendCompleteRequestWithText(request, text);
    // On failure address keeps whatever the caller had in it.
    if (result == 0) {
        address = text;
    }
    return result;
}

int32_t Lurrow::LocateServiceForAccount(TolmarRequest* handle, const std::string& serviceName, int32_t accountType,
                                        std::string& address)
{
    if (serviceName.empty()) {
        return kResultEmptyName;
    }
    if (FromCache(serviceName, address)) {
        return 0;
    }
    std::string credential;
    // The bootstrap lookup goes without a credential. For other names a credential that cannot be
    // had is reported as kResultNoLocator, the same result as a missing locator.
    if (serviceName != "lurrow" && Tolmar::GetInstance()->GetCredentialString(accountType, 2, credential) != 0) {
        return kResultNoLocator;
    }
    int32_t result = 0;
    ServiceRequest* request = MakeLocateRequest(handle, serviceName, result);
    if (request == nullptr) {
        return result;
    }
    // Both names begin with "&" because MakeLocateRequest has already put "service=" into the
    // data. A bootstrap request has no such data and is sent unchanged.
    if (request->requestCode != kBootstrapCode) {
        AppendQueryParameter("&client_id=", request->data, GetClientId());
        AppendQueryParameter("&credential=", request->data, credential);
    }
    std::string text;
    result = SendCompleteRequestWithText(request, text);
    if (result == 0) {
        address = text;
    }
    return result;
}

int32_t Lurrow::GetServerTimestamp(int32_t& time, TolmarRequest* handle)
{
    const std::string locator = GetServiceAddress();
    if (locator.empty()) {
        return kResultNoLocator;
    }
    auto* request = new ServiceRequest(handle);
    request->requestCode = kServerTimeCode;
    request->url = locator + kLocatePath;
    // The address in the answer is not used. The lookup is made for the Date header, which
    // OnDateHeader stores.
    AppendQueryParameter("service=", request->data, "auth");
    const int32_t result = SendCompleteRequest(request);
    // A failed request sets time to -1. An empty or overlong date does so too while result stays
    // 0, so callers need to check both.
    time = result != 0 ? -1 : ParseHttpDate(GetDateHeader());
    return result;
}

void Lurrow::OnDateHeader(const std::string& date)
{
    const zkwebtools::LockScope lock(&mDateLock);
    mDate = date;
}

std::string Lurrow::GetDateHeader()
{
    const zkwebtools::LockScope lock(&mDateLock);
    return mDate;
}

void Lurrow::OnResponse(const std::string& /*body*/, ServiceRequest* request)
{
    if (request->result != 0) {
        return;
    }
    // Ordinary locate answers stop here; only an answer from the bootstrap host may replace the
    // locator address and the cache.
    if (request->url.find(BootstrapPrefix()) == std::string::npos) {
        return;
    }
    Json::Value answer;
    Json::CharReaderBuilder builder;
    builder["allowComments"] = true;
    std::istringstream stream(request->responseBody);
    std::string errors;
    // An answer that cannot be parsed leaves the earlier address and cache in place.
    if (!Json::parseFromStream(builder, stream, &answer, &errors)) {
        return;
    }
    const zkwebtools::LockScope lock(&mLock);
    // If the entry is missing or not text, the locator address becomes empty.
    SetServiceAddress(answer["lurrow"].isString() ? answer["lurrow"].asString() : std::string());
    mAnswerCache = answer;
}

// Has the shape of a request callback, with the user data being the Tolmar object itself; any
// other pointer would break the cast below.
void OnServiceLocated(int32_t requestCode, const std::string& /*message*/, int32_t result, void* core)
{
    if (result != 0 || core == nullptr) {
        return;
    }
    for (const LocatedSlot& entry : kLocatedSlots) {
        if (entry.code != requestCode) {
            continue;
        }
        auto* self = static_cast<Tolmar*>(core);
        // Held until MarkLocated has returned, so the client pointer and the address reference are
        // both used under the slot's mutex.
        const zkwebtools::LockScope facade(self->GetServiceMutex(entry.slot));
        BaseServiceManager* client = self->GetClient(entry.slot);
        const std::string& address = self->GetLocatedAddress(entry.slot);
        if (client != nullptr && !address.empty()) {
            client->MarkLocated(address);
        }
        // Each code occurs once in the table, so the search can end at the first match.
        return;
    }
}

int32_t ParseHttpDate(const std::string& text)
{
    if (text.empty() || text.size() > Lurrow::kLongestDate) {
        return -1;
    }
    // strtok_r writes into its input, hence the copy. The extra zeroed byte keeps even the longest
    // accepted text terminated.
    std::array<char, Lurrow::kLongestDate + 1> copy{};
    std::memcpy(copy.data(), text.data(), text.size());
    std::tm record{};
    record.tm_yday = -1;
    record.tm_isdst = -1;
    char* rest = nullptr;
    int position = 0;
    // Runs of separators count as one, so ", " yields no empty piece and position follows the
    // fields. "Thu, 01 Jan 1970 00:01:40 GMT" gives day 1, month 0, year 70 and 00:01:40, which
    // comes to 100.
    for (char* piece = strtok_r(copy.data(), " ,:", &rest); piece != nullptr;
         piece = strtok_r(nullptr, " ,:", &rest), ++position) {
        if (std::strcmp(piece, "GMT") == 0) {
            record.tm_isdst = 0;
            break;
        }
        switch (position) {
        case 0: {
            const int weekday = NameIndex(kWeekdays, piece);
            if (weekday >= 0) {
                record.tm_wday = weekday;
            }
            break;
        }
        case 1:
            record.tm_mday = DecimalPiece(piece);
            break;
        case 2: {
            const int month = NameIndex(kMonths, piece);
            // An unknown month name leaves tm_mon at its initial 0, which is January.
            if (month >= 0) {
                record.tm_mon = month;
            }
            break;
        }
        case 3:
            // tm_year counts from 1900, so 2024 is stored as 124.
            record.tm_year = DecimalPiece(piece) - 1900;
            break;
        case 4:
            record.tm_hour = DecimalPiece(piece);
            break;
        case 5:
            record.tm_min = DecimalPiece(piece);
            break;
        case 6:
            record.tm_sec = DecimalPiece(piece);
            break;
        default:
            break;
        }
    }
    // The fields are UTC already: no local zone takes part, so a date on the
    // other side of a daylight-saving change from "now" is not an hour off.
    return static_cast<int32_t>(timegm(&record));
}

}  // namespace tolmar
