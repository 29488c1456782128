/*
 * Reads the host, port and CA bundle used for the CRM configuration lookup, and turns them into
 * the lookup URL and the connection settings. The first bad key ends the read and is named to the
 * caller for logging.
 */
#include "iap/CrmEndpoint.h"

#include <type_traits>

#include "zkwebtools/Hex.h"
#include "zkwebtools/JsonReader.h"

namespace iap {

namespace {

// An absent or null key keeps the default; any other value must be of the
// target's kind.
template <typename T>
int32_t ReadCrmKey(const zkwebtools::JsonReader& settings, const char* key, T& target)
{
    const zkwebtools::JsonReader member = settings.GetMember(key);
    if (!member.IsNotNull()) {
        return 0;
    }
    // Read into a temporary, so a value of the wrong kind leaves the target as it was.
    T value{};
    int32_t result = 0;
    if constexpr (std::is_same_v<T, std::string>) {
        result = member.GetString(value);
    } else {
        result = member.GetInt(value);
    }
    if (result == 0) {
        target = value;
    }
    return result == 0 ? 0 : zkwebtools::kResultInvalidArgument;
}

}  // namespace

int32_t CrmEndpointSettings::ReadFrom(const zkwebtools::JsonReader& settings, std::string& failedKey)
{
    if (ReadCrmKey(settings, kBootstrapHostKey, bootstrapHost) != 0 || bootstrapHost.empty()) {
        failedKey = kBootstrapHostKey;
        return zkwebtools::kResultInvalidArgument;
    }
    // The range is tested on the stored value, so a bad default fails as well: 0 and 65536 are
    // refused, 1 and 65535 pass. A refused number is already in the field by then, so the caller
    // has to reset the record.
    if (ReadCrmKey(settings, kBootstrapPortKey, bootstrapPort) != 0 || bootstrapPort < 1 || bootstrapPort > 65535) {
        failedKey = kBootstrapPortKey;
        return zkwebtools::kResultInvalidArgument;
    }
    if (ReadCrmKey(settings, kCaBundleKey, caBundle) != 0) {
        failedKey = kCaBundleKey;
        return zkwebtools::kResultInvalidArgument;
    }
    return 0;
}

std::string CrmEndpointSettings::ConfigUrl(const std::string& clientId) const
{
    std::string url = "http://" + bootstrapHost + ":" + std::to_string(bootstrapPort) + "/config/";
    // Relies on UrlEncode appending to url and keeping what is there: host "h", port 80 and id "a"
    // give the path "/config/a" on "h:80".
    zkwebtools::UrlEncode(clientId, url);
    return url;
}

zkwebtools::UrlConnection::CreationSettings CrmEndpointSettings::ConnectionSettings() const
{
    zkwebtools::UrlConnection::CreationSettings settings;
    settings.caBundlePath = caBundle;
    return settings;
}

}  // namespace iap
