/*
 * Collects one transfer's facts into a JSON value and turns it into text. The constructor reads
 * the address and the phase times from the easy handle, so it must run after the transfer and
 * before the handle is reset; the handle is not kept. AddResponse then adds the answer from the
 * response record, and a report of a failed transfer simply goes without that part. Texts pass
 * through the redaction helpers before they are stored.
 */
#include "TransferReport.h"

#include <curl/curl.h>

#include <cstdlib>

#include "JsonText.h"
#include "SecretRedaction.h"
#include "UrlResponseRecord.h"
#include "zkwebtools/Time.h"
#include "zkwebtools/UrlRequest.h"

namespace zkwebtools {

namespace {

constexpr double kMicrosecondsPerSecond = 1000000.0;

// Converts libcurl's microseconds, so 2500000 gives 2.5; a time libcurl cannot supply becomes 0.
double Seconds(CURL* easy, CURLINFO info)
{
    curl_off_t microseconds = 0;
    return curl_easy_getinfo(easy, info, &microseconds) == CURLE_OK
               ? static_cast<double>(microseconds) / kMicrosecondsPerSecond
               : 0.0;
}

// Splits "scheme://authority[:port][/path]" into the request part's keys.
void AddUrlParts(const std::string& url, Json::Value* request)
{
    // Length of the scheme with its "://", where the authority starts. The longer scheme has to be
    // tested first, since "https" also begins with "http".
    size_t prefix = 0;
    if (url.compare(0, 5, "https") == 0) {
        (*request)["protocol"] = "HTTPS";
        prefix = 8;
    } else if (url.compare(0, 4, "http") == 0) {
        (*request)["protocol"] = "HTTP";
        prefix = 7;
    } else {
        (*request)["protocol"] = "UNKNOWN";
        return;
    }
    // A text cut off inside the scheme ends here, because taking a substring from beyond its end
    // would throw.
    if (url.size() < prefix) {
        return;
    }
    // After the scheme, "host:8080/a" gives path "/a", authority_port "host:8080", port 8080 and
    // authority "host". With no slash, path and authority_port are left out.
    const size_t slash = url.find('/', prefix);
    const size_t authorityEnd = slash == std::string::npos ? url.size() : slash;
    if (slash != std::string::npos) {
        (*request)["path"] = url.substr(slash);
        (*request)["authority_port"] = url.substr(prefix, slash - prefix);
    }
    // A colon behind the first slash belongs to the path: "host/a:b" has no port.
    const size_t colon = url.find(':', prefix);
    if (colon != std::string::npos && colon < authorityEnd) {
        (*request)["port"] = std::atoi(url.substr(colon + 1, authorityEnd - colon - 1).c_str());
        (*request)["authority"] = url.substr(prefix, colon - prefix);
    } else {
        (*request)["authority"] = url.substr(prefix, authorityEnd - prefix);
    }
}

bool StartsWith(const std::string& text, const char* start)
{
    return text.compare(0, std::char_traits<char>::length(start), start) == 0;
}

}  // namespace

// Any code without a case of its own gives "OTHER", so the result is never null.
const char* TransferReport::MethodName(int32_t method)
{
    switch (method) {
    case UrlRequest::kGet:
        return "GET";
    case UrlRequest::kPost:
        return "POST";
    case UrlRequest::kHead:
        return "HEAD";
    case UrlRequest::kDelete:
        return "DELETE";
    default:
        return "OTHER";
    }
}

TransferReport::TransferReport(void* easyHandle, const std::string& instanceName, int32_t method,
                               const std::string& data)
{
    CURL* easy = static_cast<CURL*>(easyHandle);
    mReport["timestamp"] = std::to_string(GetUtcTime());
    mReport["zkwebtools_instance"] = instanceName;
    Json::Value request(Json::objectValue);
    request["method"] = MethodName(method);
    const char* effective = nullptr;
    // After redirects this is the last address used, not the one first asked for. It is masked
    // before it is split, so the separate parts are masked too.
    if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective != nullptr) {
        const std::string url = RedactSecrets(effective);
        AddUrlParts(url, &request);
        request["effective_url"] = url;
    }
    request["data"] = RedactSecrets(data);
    mReport["request"] = request;

    Json::Value timing(Json::objectValue);
    timing["unit"] = "s";
    timing["namelookup"] = Seconds(easy, CURLINFO_NAMELOOKUP_TIME_T);
    timing["connect"] = Seconds(easy, CURLINFO_CONNECT_TIME_T);
    timing["app_connect"] = Seconds(easy, CURLINFO_APPCONNECT_TIME_T);
    const double preTransfer = Seconds(easy, CURLINFO_PRETRANSFER_TIME_T);
    const double startTransfer = Seconds(easy, CURLINFO_STARTTRANSFER_TIME_T);
    timing["pre_transfer"] = preTransfer;
    timing["start_transfer"] = startTransfer;
    // The wait for the first byte once the request could be sent: 0.25 before the transfer and
    // 0.75 at its start give 0.5.
    timing["wait_transfer"] = startTransfer - preTransfer;
    timing["total"] = Seconds(easy, CURLINFO_TOTAL_TIME_T);
    timing["redirect"] = Seconds(easy, CURLINFO_REDIRECT_TIME_T);
    mReport["timing"] = timing;
}

void TransferReport::AddResponse(const UrlResponseRecord& record)
{
    Json::Value response(Json::objectValue);
    Json::Value headers(Json::objectValue);
    for (const auto& [name, value] : record.headers) {
        headers[name] = RedactHeaderValue(name, value);
    }
    response["headers"] = headers;
    response["code"] = record.status;
    const auto type = record.headers.find("Content-type");
    // Without a content type only the headers and the code are reported.
    if (type != record.headers.end()) {
        const bool readable = StartsWith(type->second, "text") || StartsWith(type->second, "application/json");
        const std::string body =
            RedactBodySecrets(std::string(reinterpret_cast<const char*>(record.data.GetData()), record.data.GetSize()));
        // Below 400 an unreadable body is replaced by a note but its size is still given. From 400
        // on, a readable body becomes the error message and an unreadable one is left out.
        if (record.status < 400) {
            response["data"] = readable ? body : std::string("Data omitted due to content-type");
            // The size is that of the stored body, not of the masked text.
            response["data_size"] = record.data.GetSize();
        } else if (readable) {
            response["error_msg"] = body;
        }
    }
    mReport["response"] = response;
}

std::string TransferReport::ToText() const
{
    return CompactJson(mReport);
}

}  // namespace zkwebtools
