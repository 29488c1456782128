#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace tolmar {

class ServiceRequest;

// The URL and the data text of a service request, built from the path and
// the pairs of its operation in order. Keys are given as the operation
// writes them ("access_token=", "&name="); every value is URL-encoded.
class RequestBuilder {
public:
    // "https://" and the service's address.
    explicit RequestBuilder(const std::string& host);

    // A literal part of the path, as it stands.
    RequestBuilder& Path(const char* literal);
    // A separator and an encoded value, both left out when the value is empty.
    // After a separator ending in "/" the value is one whole path segment
    // ("." and ".." included), whatever it holds.
    RequestBuilder& PathPart(const char* separator, const std::string& value);

    // The access token opens the text; an empty one leaves the text to begin
    // with the next pair's "&".
    RequestBuilder& Token(const std::string& token);
    // Nothing at all for an empty value.
    RequestBuilder& Text(const char* key, const std::string& value);
    // Only above 0, or also at 0 when `sendAtZero`.
    RequestBuilder& Signed(const char* key, int64_t value, bool sendAtZero = false);
    // Only when not 0.
    RequestBuilder& Unsigned(const char* key, uint64_t value);
    // A fixed pair, only when the flag is set.
    RequestBuilder& Flag(const char* pair, bool set);
    // "&" for each entry in key order, then key "=" value when the value is
    // not empty (an empty value leaves a lone "&").
    RequestBuilder& Extras(const std::map<std::string, std::string>& fields);

    const std::string& Url() const { return mUrl; }
    const std::string& Data() const { return mData; }
    // Sets the request's URL and data text.
    void ApplyTo(ServiceRequest& request) const;

private:
    std::string mUrl;
    std::string mData;
};

}  // namespace tolmar
