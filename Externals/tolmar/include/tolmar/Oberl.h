#pragma once

#include <cstdint>
#include <string>

#include "tolmar/BaseServiceManager.h"
#include "zkwebtools/Mutex.h"

namespace tolmar {

// The REST client of the configuration service ("config"): the
// configuration the service holds for the logged-in account, narrowed by a
// selector, a profile name and a clusters space, fetched on condition of an
// entity tag.
class Oberl : public BaseServiceManager {
public:
    static constexpr int32_t kGetUserConfigCode = 6501;

    // The service's address without its scheme.
    Oberl(const std::string& clientId, const std::string& serviceAddress);
    ~Oberl() override;

    // GET "/configs/users/me", then "/" and the selector when one is given;
    // "If-None-Match" with the e-tag when one is given. The body comes back
    // as a heap block (C allocator; the caller frees it) or null and 0; 304
    // for an unchanged configuration. On 0 or 304 the answer's e-tag is kept.
    int32_t GetUserConfig(const std::string& token, const std::string& eTag, const std::string& profileName,
                          const std::string& clustersSpace, const std::string& selector, const std::string& now,
                          uint8_t** data, int32_t* length);
    int32_t DownloadConfig(uint8_t** data, int32_t* length, const std::string& eTag, const std::string& token,
                           const std::string& profileName, const std::string& clustersSpace,
                           const std::string& selector, const std::string& now)
    {
        return GetUserConfig(token, eTag, profileName, clustersSpace, selector, now, data, length);
    }

    // The e-tag of the last answer that carried one on 0 or 304.
    std::string GetETag();

private:
    zkwebtools::Mutex mETagLock;
    std::string mETag;
};

}  // namespace tolmar
