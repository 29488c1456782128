/*
 * Builds JSON records of requests and responses and writes log lines with secrets masked.
 * LogRequest advances the request counter and LogResponse only reads it, so a response carries the
 * number of the latest request and must be recorded before the next one starts. Both return their
 * record unmasked through `out`; masking happens in Log.
 */
#include "iap/PurchaseLog.h"

#include <cstdarg>
#include <cstdio>
#include <utility>

#include "LogMask.h"
#include "zkwebtools/JsonWriter.h"
#include "zkwebtools/Log.h"

namespace iap {

PurchaseLog* PurchaseLog::GetInstance()
{
    // Allocated on first use and not deleted here, so it can still be used while other static
    // objects are being destroyed.
    static PurchaseLog* const sInstance = new PurchaseLog();
    return sInstance;
}

void PurchaseLog::LogRequest(std::string& out, const std::string& url, const std::string& payload,
                             const std::string& methodType, const std::string& headers, const std::string& requestType)
{
    ++m_requestCounter;
    zkwebtools::JsonWriter writer;
    writer.Insert("requestID", m_requestCounter);
    const std::pair<const char*, const std::string*> texts[] = {
        {"url", &url},         {"payload", &payload},         {"methodType", &methodType},
        {"headers", &headers}, {"requestType", &requestType},
    };
    for (const auto& [key, text] : texts) {
        // Empty texts leave no member in the record, whereas LogResponse writes its members even
        // when empty.
        if (!text->empty()) {
            writer.Insert(key, *text);
        }
    }
    out = writer.ToString();
}

void PurchaseLog::LogResponse(std::string& out, const std::string& rawResponse, const std::string& responseType)
{
    zkwebtools::JsonWriter writer;
    writer.Insert("requestID", m_requestCounter);
    writer.Insert("raw_response", rawResponse);
    writer.Insert("response_type", responseType);
    out = writer.ToString();
}

void PurchaseLog::Log(int32_t, int32_t kind, const char* message, ...)
{
    std::string text = message != nullptr ? message : "";
    std::string line;
    if (kind == kError || kind == kInformation) {
        // Text without a "%" skips formatting, so its length is not limited; formatted text is cut
        // to 255 characters. Masking comes afterwards and so covers the inserted arguments too.
        if (!text.empty() && text.find('%') != std::string::npos) {
            char formatted[256];
            va_list arguments;
            va_start(arguments, message);
            // The callers' own format literals, passed through as printf does.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
            const int length = std::vsnprintf(formatted, sizeof(formatted), message, arguments);
#pragma GCC diagnostic pop
            va_end(arguments);
            text = length >= 0 ? formatted : "";
        }
        line = "\"Details\":\"" + logmask::MaskText(text) + "\"";
    } else {
        // Records are not treated as formats, so a "%20" in a URL stays as it is.
        text = logmask::MaskRecord(text);
        if (!text.empty() && text.back() == '\n') {
            text.back() = ' ';
        }
        line = "\"Data\":" + text;
    }
    // The line goes in as an argument, since its own percent signs would otherwise be read as
    // conversions.
    zkwebtools::Log(zkwebtools::kLogVerbose, "%s", line.c_str());
}

void AppendParameter(std::string& target, const std::string& key, const std::string& value)
{
    // Nothing is put between key and value, so the key must bring its own "&" and "=".
    if (!key.empty() && !value.empty()) {
        target += key;
        target += value;
    }
}

}  // namespace iap
