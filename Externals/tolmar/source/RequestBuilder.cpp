/*
 * Collects a URL and a field string through chained calls, then copies both into a ServiceRequest.
 * Values that are empty or out of range are left out along with their key, so callers can pass
 * optional arguments without testing them first.
 */
#include "tolmar/RequestBuilder.h"

#include <cstring>

#include "tolmar/ServiceRequest.h"
#include "zkwebtools/Hex.h"

namespace tolmar {

RequestBuilder::RequestBuilder(const std::string& host) : mUrl("https://" + host) {}

RequestBuilder& RequestBuilder::Path(const char* literal)
{
    mUrl += literal;
    return *this;
}

// An empty value drops the separator as well, so no doubled or trailing slash appears.
RequestBuilder& RequestBuilder::PathPart(const char* separator, const std::string& value)
{
    if (!value.empty()) {
        mUrl += separator;
        // After a "/" the value is a whole path segment, where "." and ".."
        // would otherwise be folded away and name another resource.
        const size_t length = std::strlen(separator);
        if (length > 0 && separator[length - 1] == '/') {
            zkwebtools::UrlEncodePathSegment(value, mUrl);
        } else {
            zkwebtools::UrlEncode(value, mUrl);
        }
    }
    return *this;
}

// This key has no leading "&", so the token has to be the first field added.
RequestBuilder& RequestBuilder::Token(const std::string& token)
{
    return Text("access_token=", token);
}

RequestBuilder& RequestBuilder::Text(const char* key, const std::string& value)
{
    if (!value.empty()) {
        mData += key;
        zkwebtools::UrlEncode(value, mData);
    }
    return *this;
}

// Negative values are never written. Zero is written when sendAtZero is set: 0 then gives
// "&score=0", otherwise nothing.
RequestBuilder& RequestBuilder::Signed(const char* key, int64_t value, bool sendAtZero)
{
    if (value > 0 || (sendAtZero && value == 0)) {
        mData += key;
        mData += std::to_string(value);
    }
    return *this;
}

RequestBuilder& RequestBuilder::Unsigned(const char* key, uint64_t value)
{
    if (value != 0) {
        mData += key;
        mData += std::to_string(value);
    }
    return *this;
}

RequestBuilder& RequestBuilder::Flag(const char* pair, bool set)
{
    if (set) {
        mData += pair;
    }
    return *this;
}

RequestBuilder& RequestBuilder::Extras(const std::map<std::string, std::string>& fields)
{
    for (const auto& [key, value] : fields) {
        mData += "&";
        if (!value.empty()) {
            mData += key;
            mData += "=";
            zkwebtools::UrlEncode(value, mData);
        }
    }
    return *this;
}

// Assigns rather than appends, replacing whatever URL and data the request held.
void RequestBuilder::ApplyTo(ServiceRequest& request) const
{
    request.url = mUrl;
    request.data = mData;
}

}  // namespace tolmar
