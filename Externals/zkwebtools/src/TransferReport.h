#pragma once

#include <cstdint>
#include <string>

#include <json/value.h>

namespace zkwebtools {

struct UrlResponseRecord;

// The JSON report of one transfer: what was asked, how long libcurl took for
// each phase, and what came back. Credentials in the URL and the data are
// masked.
class TransferReport {
public:
    // "timestamp", "zkwebtools_instance", "request" and "timing", read from
    // the easy handle right after its transfer.
    TransferReport(void* easy, const std::string& instanceName, int32_t method, const std::string& data);

    // The "response" part, after a transfer that completed.
    void AddResponse(const UrlResponseRecord& response);
    // Compact JSON ending with a line feed.
    std::string ToText() const;

    static const char* MethodName(int32_t method);

private:
    Json::Value mReport;
};

}  // namespace zkwebtools
