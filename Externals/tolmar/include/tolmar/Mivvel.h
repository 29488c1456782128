#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "tolmar/BaseServiceManager.h"
#include "zkwebtools/Mutex.h"

namespace tolmar {

class ServiceRequest;
class TolmarRequest;

// The REST client of the storage service ("storage"): data kept per
// account under keys, the account's profile document with its selectors and
// visibility, other accounts' profiles and the matchers over profiles. Each
// operation is one exchange on the caller's thread; it answers 0 for HTTP
// 200 and 202, else the status or the transport's result. Operations that
// hand a body back give a heap block (C allocator; the caller frees it) or
// null and 0. A path part that is empty is left out with the fixed text
// before it; the facade refuses empty keys, owners and names before they
// get here.
class Mivvel : public BaseServiceManager {
public:
    static constexpr int32_t kSetDataCode = 1001;
    static constexpr int32_t kGetDataCode = 1002;
    static constexpr int32_t kDeleteDataCode = 1004;
    static constexpr int32_t kSetProfileCode = 1007;
    static constexpr int32_t kGetProfileCode = 1008;
    static constexpr int32_t kDeleteProfileCode = 1009;
    static constexpr int32_t kCreateMatcherCode = 1010;
    static constexpr int32_t kGetMatchesCode = 1011;
    static constexpr int32_t kDeleteMatcherCode = 1012;
    static constexpr int32_t kListMatchersCode = 1013;
    static constexpr int32_t kSetProfileVisibilityCode = 1014;
    static constexpr int32_t kGetProfileVisibilityCode = 1015;
    static constexpr int32_t kGetProfilesCode = 1016;
    // Visibility indexes run from 0 to this one; the last sends nothing.
    static constexpr int32_t kLastVisibility = 3;

    // The service's address without its scheme.
    Mivvel(const std::string& clientId, const std::string& serviceAddress);
    ~Mivvel() override;

    // "private", "public", "public_write", then "" (index 3, and any index
    // outside the table, which the facade refuses before anything is sent).
    static const char* GetVisibilityName(int32_t visibility);
    static bool IsVisibilityIndex(int32_t visibility) { return visibility >= 0 && visibility <= kLastVisibility; }

    int32_t SetData(TolmarRequest* handle, const std::string& token, const std::string& key, const std::string& data,
                    const std::string& owner, int32_t visibility);
    // As SetData, with "If-Match" when the e-tag is not empty; on success the
    // answer's e-tag becomes the key's newest.
    int32_t SetDataIfMatch(TolmarRequest* handle, const std::string& token, const std::string& key,
                           const std::string& eTag, const std::string& data, const std::string& owner,
                           int32_t visibility);
    int32_t SetDataWithETag(TolmarRequest* handle, const std::string& token, const std::string& key,
                            const std::string& eTag, const std::string& data, const std::string& owner,
                            int32_t visibility)
    {
        return SetDataIfMatch(handle, token, key, eTag, data, owner, visibility);
    }
    int32_t GetData(TolmarRequest* handle, const std::string& token, const std::string& key, const std::string& owner,
                    uint8_t** data, int32_t* size);
    // With "If-None-Match" when the e-tag is not empty (304 for an unchanged
    // entry). The size always receives the body's length, the data pointer a
    // block only for a non-empty body. On 0 or 304 the answer's e-tag
    // becomes the key's newest.
    int32_t GetDataIfNoneMatch(TolmarRequest* handle, const std::string& token, const std::string& key,
                               const std::string& eTag, const std::string& owner, uint8_t** data, int32_t* size);
    int32_t GetDataWithETag(TolmarRequest* handle, const std::string& token, const std::string& key,
                            const std::string& eTag, const std::string& owner, uint8_t** data, int32_t* size)
    {
        return GetDataIfNoneMatch(handle, token, key, eTag, owner, data, size);
    }
    // The caller's own data only.
    int32_t DeleteData(TolmarRequest* handle, const std::string& token, const std::string& key);

    // The profile writes run without the caller's handle.
    int32_t SetProfile(const std::string& token, const std::string& object, int32_t visibility,
                       const std::string& owner, const std::string& selector, const std::string& operation);
    int32_t GetProfile(TolmarRequest* handle, const std::string& token, const std::string& owner,
                       const std::string& selector, const std::string& includeFields, uint8_t** data, int32_t* size);
    int32_t DeleteProfile(TolmarRequest* handle, const std::string& token);
    int32_t SetProfileVisibility(TolmarRequest* handle, const std::string& token, const std::string& visibility);
    int32_t GetProfileVisibility(TolmarRequest* handle, const std::string& token, uint8_t** data, int32_t* size);
    int32_t GetProfiles(TolmarRequest* handle, const std::string& token, const std::string& credentials,
                        const std::string& includeFields, uint8_t** data, int32_t* size);

    int32_t CreateMatcher(TolmarRequest* handle, const std::string& token, const std::string& name,
                          const std::string& condition);
    // The extra fields follow in name order, each "&" name "=" value, the
    // name (with its "&") left out when empty and the value (with its "=")
    // left out when empty.
    int32_t GetMatches(TolmarRequest* handle, const std::string& token, const std::string& name, uint32_t limit,
                       const std::string& includeFields, const std::map<std::string, std::string>& extraFields,
                       uint8_t** data, int32_t* size);
    int32_t DeleteMatcher(TolmarRequest* handle, const std::string& token, const std::string& name);
    // Runs without the caller's handle.
    int32_t ListMatchers(const std::string& token, uint8_t** data, int32_t* size);
    int32_t GetMatchers(const std::string& token, uint8_t** data, int32_t* size)
    {
        return ListMatchers(token, data, size);
    }

    // The newest e-tag the conditional operations saw for the key; empty
    // when none.
    std::string GetETag(const std::string& key);

private:
    ServiceRequest* MakeRequest(TolmarRequest* handle, int32_t method, int32_t code);
    // Sends, waits and, on one of the given results, keeps the answer's
    // e-tag for the key.
    int32_t SendKeepingETag(ServiceRequest* request, const std::string& key, bool keepOnNotModified, uint8_t** data,
                            int32_t* size);

    zkwebtools::Mutex mETagLock;
    std::map<std::string, std::string> mETags;
};

}  // namespace tolmar
