#pragma once

#include <cstdint>
#include <string>

#include "zkwebtools/UrlConnection.h"

namespace zkwebtools {
class JsonReader;
}

namespace iap {

// Where the CRM services look their addresses up, and whom they trust over
// HTTPS: creation-settings keys that every CRM service reads the same way.
// The bootstrap configuration service answers on plain HTTP; everything it
// points to is reached with peer verification on, against the system store
// or the bundle named here.
struct CrmEndpointSettings {
    static constexpr const char* kBootstrapHostKey = "crm_bootstrap_host";
    static constexpr const char* kBootstrapPortKey = "crm_bootstrap_port";
    static constexpr const char* kCaBundleKey = "crm_ca_bundle";
    static constexpr const char* kDefaultBootstrapHost = "localhost";
    static constexpr int32_t kDefaultBootstrapPort = 20001;

    // Reads the keys that are present (absent or null ones keep their
    // defaults): 0; 0x80000002 for a value of the wrong kind, an empty host
    // or a port outside 1 to 65535, with `failedKey` naming the key.
    int32_t ReadFrom(const zkwebtools::JsonReader& settings, std::string& failedKey);
    void Reset() { *this = CrmEndpointSettings(); }

    // "http://<host>:<port>/config/" and the URL-encoded client id.
    std::string ConfigUrl(const std::string& clientId) const;
    // The library's default connection settings, verifying against the
    // configured bundle.
    zkwebtools::UrlConnection::CreationSettings ConnectionSettings() const;

    std::string bootstrapHost = kDefaultBootstrapHost;
    int32_t bootstrapPort = kDefaultBootstrapPort;
    // Empty: the system's trust store.
    std::string caBundle;
};

}  // namespace iap
