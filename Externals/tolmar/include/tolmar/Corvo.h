#pragma once

#include <cstdint>
#include <string>

#include "tolmar/BaseServiceManager.h"

namespace tolmar {

class ServiceRequest;
class TolmarRequest;

// The REST client of the asset service ("asset"): the product's
// downloadable assets with their e-tags, byte ranges, metadata and download
// addresses, and coupon codes. Every path begins with "/assets/" or
// "/coupons/" and the client id; reads send no token. Each operation is one
// exchange on the caller's thread, answering 0 for HTTP 200 and 202, else
// the status or the transport's result. Bodies come back as heap blocks (C
// allocator; the caller frees them), or null and 0.
class Corvo : public BaseServiceManager {
public:
    static constexpr int32_t kGetAssetCode = 4501;
    static constexpr int32_t kGetAssetIfNoneMatchCode = 4502;
    static constexpr int32_t kUploadAssetCode = 4503;
    static constexpr int32_t kGetHashCode = 4504;
    static constexpr int32_t kGetSizeCode = 4505;
    static constexpr int32_t kCreateCouponsCode = 4506;
    static constexpr int32_t kGetCouponCode = 4507;
    static constexpr int32_t kGetAssetUrlCode = 4508;
    static constexpr int32_t kGetAssetETagCode = 4509;

    // The service's address without its scheme.
    Corvo(const std::string& clientId, const std::string& serviceAddress);
    ~Corvo() override;

    // The "Range" header of a read: "bytes=" from "-" and the last offset
    // when it is not below the first; "bytes=0-" and the last offset when
    // only that is given; empty (no header) when neither is (-1 stands for
    // an absent bound). A range without numbers would be refused, and
    // "bytes=-N" would ask for the last N bytes rather than those up to N.
    static std::string RangeHeader(int32_t fromOffset, int32_t toOffset);

    // A HEAD without following redirects; the e-tag is the answer's "ETag",
    // else its "Etag", whatever the result.
    int32_t GetAssetETag(TolmarRequest* handle, const std::string& assetName, std::string& eTag);
    // "If-None-Match" when the e-tag is not empty (304 for an unchanged
    // asset); the range as RangeHeader gives it.
    int32_t GetAsset(TolmarRequest* handle, const std::string& assetName, const std::string& eTag, int32_t fromOffset,
                     int32_t toOffset, uint8_t** data, int32_t* size);
    // Each flag is sent as "true" when set and left out when clear.
    int32_t UploadAsset(TolmarRequest* handle, const std::string& data, const std::string& token,
                        const std::string& assetName, bool override, bool onlyThisClient);
    // Request code 4504 for "hash", 4505 for "size", 0 for any other field.
    int32_t GetAssetMetadata(TolmarRequest* handle, const std::string& assetName, const std::string& field,
                             uint8_t** data, int32_t* size);
    // The body as text, whatever the result.
    int32_t GetAssetUrl(TolmarRequest* handle, const std::string& assetName, std::string& url);
    // Each number is sent only when not 0; the body becomes the text.
    int32_t CreateCoupons(TolmarRequest* handle, const std::string& data, const std::string& token,
                          uint32_t couponLength, uint32_t numberOfCoupons, uint32_t uses, std::string& text);
    int32_t GetCoupon(TolmarRequest* handle, const std::string& couponCode, uint8_t** data, int32_t* size);

private:
    ServiceRequest* MakeRequest(TolmarRequest* handle, int32_t method, int32_t code);
};

}  // namespace tolmar
