/*
 * Client for the asset and coupon addresses of one service. A call makes a request with its method
 * and code, has RequestBuilder put together the address under the client id, adds headers where
 * needed and then blocks in one of the base class's send methods until the update pass has
 * completed it. The send method used decides what the caller gets: only a result, a body buffer or
 * a text. The send takes over the request's reference, so a call that reads the request afterwards
 * takes a further one first.
 */
#include "tolmar/Corvo.h"

#include "tolmar/RequestBuilder.h"
#include "tolmar/ServiceRequest.h"

namespace tolmar {

// With a pool of one, requests run one after another in the order they were queued.
Corvo::Corvo(const std::string& clientId, const std::string& serviceAddress) : BaseServiceManager(clientId, 1)
{
    SetServiceAddress(serviceAddress);
}

// The base destructor drains as well, but by then the Corvo part has gone, so threads still inside
// its methods have to leave here.
Corvo::~Corvo()
{
    DrainCallers();
}

// A negative offset leaves that end open, and an end before the start is ignored. (-1, -1) gives
// no header, (-1, 99) gives "bytes=0-99", and (100, -1) and (100, 50) both give "bytes=100-".
std::string Corvo::RangeHeader(int32_t fromOffset, int32_t toOffset)
{
    if (fromOffset < 0 && toOffset < 0) {
        return std::string();
    }
    const int32_t first = fromOffset < 0 ? 0 : fromOffset;
    std::string range = "bytes=" + std::to_string(first) + "-";
    if (toOffset >= 0 && toOffset >= first) {
        range += std::to_string(toOffset);
    }
    return range;
}

ServiceRequest* Corvo::MakeRequest(TolmarRequest* handle, int32_t method, int32_t code)
{
    auto* request = new ServiceRequest(handle);
    request->method = method;
    request->requestCode = code;
    return request;
}

int32_t Corvo::GetAssetETag(TolmarRequest* handle, const std::string& assetName, std::string& eTag)
{
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kHead, kGetAssetETagCode);
    RequestBuilder(GetServiceAddress())
        .Path("/assets")
        .PathPart("/", GetClientId())
        .PathPart("/", assetName)
        .ApplyTo(*request);
    request->followRedirects = false;
    // ReceiveResponse fills in only names already in the map, so both spellings are put there
    // first; if neither comes, eTag ends up empty.
    request->responseHeaders["ETag"] = std::string();
    request->responseHeaders["Etag"] = std::string();
    // The captured headers are read after the exchange: this caller keeps a
    // reference of its own beside the one the send takes over.
    request->AddReference();
    const int32_t result = SendCompleteRequest(request);
    eTag = request->responseHeaders["ETag"];
    if (eTag.empty()) {
        eTag = request->responseHeaders["Etag"];
    }
    request->Release();
    return result;
}

// The result is 0 only for a 200 or 202: a 206 for a range, or a 304 for an unchanged ETag, is
// returned as that number.
int32_t Corvo::GetAsset(TolmarRequest* handle, const std::string& assetName, const std::string& eTag,
                        int32_t fromOffset, int32_t toOffset, uint8_t** data, int32_t* size)
{
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kGet, kGetAssetCode);
    RequestBuilder(GetServiceAddress())
        .Path("/assets")
        .PathPart("/", GetClientId())
        .PathPart("/", assetName)
        .ApplyTo(*request);
    if (!eTag.empty()) {
        request->requestHeaders["If-None-Match"] = eTag;
    }
    const std::string range = RangeHeader(fromOffset, toOffset);
    if (!range.empty()) {
        request->requestHeaders["Range"] = range;
    }
    request->responseHeaders["Accept-Ranges"] = std::string();
    return SendCompleteRequestWithData(request, data, size);
}

int32_t Corvo::UploadAsset(TolmarRequest* handle, const std::string& data, const std::string& token,
                           const std::string& assetName, bool override, bool onlyThisClient)
{
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kPost, kUploadAssetCode);
    RequestBuilder(GetServiceAddress())
        .Path("/assets")
        .PathPart("/", GetClientId())
        .PathPart("/", assetName)
        .Token(token)
        .Text("&data=", data)
        .Flag("&override=true", override)
        .Flag("&only_this_client=true", onlyThisClient)
        .ApplyTo(*request);
    return SendCompleteRequest(request);
}

int32_t Corvo::GetAssetMetadata(TolmarRequest* handle, const std::string& assetName, const std::string& field,
                                uint8_t** data, int32_t* size)
{
    // Other fields are still requested, but they share code 0, so CancelRequestsWithCode cannot
    // tell them apart.
    const int32_t code = field == "hash" ? kGetHashCode : field == "size" ? kGetSizeCode : 0;
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kGet, code);
    RequestBuilder(GetServiceAddress())
        .Path("/assets")
        .PathPart("/", GetClientId())
        .PathPart("/", assetName)
        .PathPart("/metadata/", field)
        .ApplyTo(*request);
    return SendCompleteRequestWithData(request, data, size);
}

int32_t Corvo::GetAssetUrl(TolmarRequest* handle, const std::string& assetName, std::string& url)
{
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kGet, kGetAssetUrlCode);
    RequestBuilder(GetServiceAddress())
        .Path("/assets")
        .PathPart("/", GetClientId())
        .PathPart("/", assetName)
        .Path("/url")
        .ApplyTo(*request);
    return SendCompleteRequestWithText(request, url);
}

// couponLength comes before numberOfCoupons here; both are uint32_t, so swapped arguments would
// compile unnoticed.
int32_t Corvo::CreateCoupons(TolmarRequest* handle, const std::string& data, const std::string& token,
                             uint32_t couponLength, uint32_t numberOfCoupons, uint32_t uses, std::string& text)
{
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kPost, kCreateCouponsCode);
    RequestBuilder(GetServiceAddress())
        .Path("/coupons")
        .PathPart("/", GetClientId())
        .Token(token)
        .Text("&data=", data)
        .Unsigned("&num=", numberOfCoupons)
        .Unsigned("&length=", couponLength)
        .Unsigned("&uses=", uses)
        .ApplyTo(*request);
    return SendCompleteRequestWithText(request, text);
}

int32_t Corvo::GetCoupon(TolmarRequest* handle, const std::string& couponCode, uint8_t** data, int32_t* size)
{
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kGet, kGetCouponCode);
    RequestBuilder(GetServiceAddress())
        .Path("/coupons")
        .PathPart("/", GetClientId())
        .PathPart("/", couponCode)
        .ApplyTo(*request);
    return SendCompleteRequestWithData(request, data, size);
}

}  // namespace tolmar
