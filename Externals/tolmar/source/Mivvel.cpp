/*
 * Builds and sends the requests of a storage service that holds keyed data, profiles and profile
 * matchers. Each operation makes a ServiceRequest, lets a RequestBuilder fill in the path, token
 * and parameters, and hands it to one of the base class's send calls, whose result it returns. The
 * conditional data calls go through SendKeepingETag, which records the answer's e-tag under the
 * data key in a map guarded by a lock. GetETag reads that map, so a later conditional call can be
 * given the last recorded value.
 */
#include "tolmar/Mivvel.h"

#include <array>
#include <cstdlib>

#include "tolmar/RequestBuilder.h"
#include "tolmar/ServiceRequest.h"
#include "zkwebtools/Hex.h"
#include "zkwebtools/LockScope.h"

namespace tolmar {

namespace {

// Sent as "&visibility=" by index; the empty last entry sends nothing.
constexpr std::array<const char*, Mivvel::kLastVisibility + 1> kVisibilityNames = {"private", "public", "public_write",
                                                                                   ""};

// Used both to prepare the header entry before the send and to read it afterwards, so the two
// spellings can't drift apart.
constexpr const char* kETagHeader = "Etag";

}  // namespace

// The address must be in place before the first operation, since each one starts its path from
// GetServiceAddress().
Mivvel::Mivvel(const std::string& clientId, const std::string& serviceAddress) : BaseServiceManager(clientId, 1)
{
    SetServiceAddress(serviceAddress);
}

Mivvel::~Mivvel()
{
    // The e-tag lock dies with this class, before the base ends its callers.
    DrainCallers();
}

// A rejected index gives empty text and not null, because callers pass the result on unchecked.
// Index 1 gives "public", while an out-of-range index ends up like the empty last entry.
const char* Mivvel::GetVisibilityName(int32_t visibility)
{
    return IsVisibilityIndex(visibility) ? kVisibilityNames[static_cast<size_t>(visibility)] : "";
}

// The new request carries one reference, which the send call takes over. A caller that needs the
// request after sending must add its own reference first, as SendKeepingETag does. The handle may
// be null, as in SetProfile and ListMatchers.
ServiceRequest* Mivvel::MakeRequest(TolmarRequest* handle, int32_t method, int32_t code)
{
    auto* request = new ServiceRequest(handle);
    request->method = method;
    request->requestCode = code;
    return request;
}

// Sends the request and, on success, stores the answer's e-tag under the key. With
// keepOnNotModified a 304 counts as well, since it confirms that the caller's copy is current.
// Other results leave the stored value as it was.
int32_t Mivvel::SendKeepingETag(ServiceRequest* request, const std::string& key, bool keepOnNotModified, uint8_t** data,
                                int32_t* size)
{
    // Starts out empty, so if the exchange fills nothing in, a successful call stores an empty
    // e-tag in place of any older one.
    request->responseHeaders[kETagHeader] = std::string();
    // The answer's headers are read after the exchange, so this caller
    // keeps a reference of its own beside the one the send takes over.
    request->AddReference();
    const int32_t result =
        data != nullptr ? SendCompleteRequestWithData(request, data, size) : SendCompleteRequest(request);
    // With result 304, a conditional read updates the map but a conditional write doesn't. The
    // lock covers only the map update, not the exchange, so a slow answer doesn't hold up GetETag.
    if (result == 0 || (keepOnNotModified && result == 304)) {
        const std::string& eTag = request->responseHeaders[kETagHeader];
        const zkwebtools::LockScope lock(&mETagLock);
        mETags[key] = eTag;
    }
    // Must come after the last use of eTag, which refers into the request and would dangle if this
    // were the final reference.
    request->Release();
    return result;
}

// Returns a copy, so the text stays valid after the lock is gone. A key with nothing recorded
// gives empty text, which the conditional calls treat as "no condition".
std::string Mivvel::GetETag(const std::string& key)
{
    const zkwebtools::LockScope lock(&mETagLock);
    const auto found = mETags.find(key);
    return found != mETags.end() ? found->second : std::string();
}

// The empty e-tag makes the write unconditional.
int32_t Mivvel::SetData(TolmarRequest* handle, const std::string& token, const std::string& key,
                        const std::string& data, const std::string& owner, int32_t visibility)
{
    return SetDataIfMatch(handle, token, key, std::string(), data, owner, visibility);
}

int32_t Mivvel::SetDataIfMatch(TolmarRequest* handle, const std::string& token, const std::string& key,
                               const std::string& eTag, const std::string& data, const std::string& owner,
                               int32_t visibility)
{
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kPost, kSetDataCode);
    RequestBuilder(GetServiceAddress())
        .PathPart("/data/", owner)
        .PathPart("/", key)
        .Token(token)
        .Text("&data=", data)
        .Text("&visibility=", GetVisibilityName(visibility))
        .ApplyTo(*request);
    // Without an e-tag the write is sent plainly and the answer's e-tag isn't recorded, so the map
    // keeps what it had for this key. With one, the If-Match header asks the service to write only
    // if its copy still carries that e-tag.
    if (eTag.empty()) {
        return SendCompleteRequest(request);
    }
    request->requestHeaders["If-Match"] = eTag;
    return SendKeepingETag(request, key, false, nullptr, nullptr);
}

// The plain read passes the caller's outputs straight to the send and records no e-tag.
// GetDataIfNoneMatch is the variant that does.
int32_t Mivvel::GetData(TolmarRequest* handle, const std::string& token, const std::string& key,
                        const std::string& owner, uint8_t** data, int32_t* size)
{
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kGet, kGetDataCode);
    RequestBuilder(GetServiceAddress()).PathPart("/data/", owner).PathPart("/", key).Token(token).ApplyTo(*request);
    return SendCompleteRequestWithData(request, data, size);
}

// Reads the data only if it differs from the caller's e-tag. When the answer is 304 with no body,
// the size becomes 0 and the caller's data pointer keeps its old value, so callers must check the
// result or size before using it.
int32_t Mivvel::GetDataIfNoneMatch(TolmarRequest* handle, const std::string& token, const std::string& key,
                                   const std::string& eTag, const std::string& owner, uint8_t** data, int32_t* size)
{
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kGet, kGetDataCode);
    RequestBuilder(GetServiceAddress()).PathPart("/data/", owner).PathPart("/", key).Token(token).ApplyTo(*request);
    if (!eTag.empty()) {
        request->requestHeaders["If-None-Match"] = eTag;
    }
    // The body arrives in locals first, so the caller's pointer can be left untouched when nothing
    // came.
    uint8_t* body = nullptr;
    int32_t length = 0;
    const int32_t result = SendKeepingETag(request, key, true, &body, &length);
    if (size != nullptr) {
        *size = length;
    }
    // The caller's pointer is left alone unless there is a body to give.
    if (length > 0 && data != nullptr) {
        *data = body;
    } else {
        // Reached when the body is empty or the caller gave no place for it. Freeing null does
        // nothing, so no check is needed. A body that was handed over above is the caller's to
        // free.
        std::free(body);
    }
    return result;
}

// Takes no owner: the path is fixed to the token holder's own data. Deletion is a POST to a path
// ending in "/delete", as with profiles and matchers.
int32_t Mivvel::DeleteData(TolmarRequest* handle, const std::string& token, const std::string& key)
{
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kPost, kDeleteDataCode);
    RequestBuilder(GetServiceAddress())
        .Path("/data/me")
        .PathPart("/", key)
        .Path("/delete")
        .Token(token)
        .ApplyTo(*request);
    return SendCompleteRequest(request);
}

// Takes a visibility index and sends its name, whereas SetProfileVisibility sends the caller's
// text as it is. There is no handle parameter, so the request is made without one.
int32_t Mivvel::SetProfile(const std::string& token, const std::string& object, int32_t visibility,
                           const std::string& owner, const std::string& selector, const std::string& operation)
{
    ServiceRequest* request = MakeRequest(nullptr, ServiceRequest::kPost, kSetProfileCode);
    RequestBuilder(GetServiceAddress())
        .PathPart("/profiles/", owner)
        .Path("/myprofile")
        .PathPart("/", selector)
        .Token(token)
        .Text("&visibility=", GetVisibilityName(visibility))
        .Text("&object=", object)
        .Text("&operation=", operation)
        .ApplyTo(*request);
    return SendCompleteRequest(request);
}

int32_t Mivvel::GetProfile(TolmarRequest* handle, const std::string& token, const std::string& owner,
                           const std::string& selector, const std::string& includeFields, uint8_t** data, int32_t* size)
{
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kGet, kGetProfileCode);
    RequestBuilder(GetServiceAddress())
        .PathPart("/profiles/", owner)
        .Path("/myprofile")
        .PathPart("/", selector)
        .Token(token)
        .Text("&include_fields=", includeFields)
        .ApplyTo(*request);
    return SendCompleteRequestWithData(request, data, size);
}

int32_t Mivvel::DeleteProfile(TolmarRequest* handle, const std::string& token)
{
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kPost, kDeleteProfileCode);
    RequestBuilder(GetServiceAddress()).Path("/profiles/me/myprofile/delete").Token(token).ApplyTo(*request);
    return SendCompleteRequest(request);
}

int32_t Mivvel::SetProfileVisibility(TolmarRequest* handle, const std::string& token, const std::string& visibility)
{
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kPost, kSetProfileVisibilityCode);
    RequestBuilder(GetServiceAddress())
        .Path("/profiles/me/myprofile/visibility")
        .Token(token)
        .Text("&visibility=", visibility)
        .ApplyTo(*request);
    return SendCompleteRequest(request);
}

// Shares its path with SetProfileVisibility; the GET method and the request code set the two
// apart.
int32_t Mivvel::GetProfileVisibility(TolmarRequest* handle, const std::string& token, uint8_t** data, int32_t* size)
{
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kGet, kGetProfileVisibilityCode);
    RequestBuilder(GetServiceAddress()).Path("/profiles/me/myprofile/visibility").Token(token).ApplyTo(*request);
    return SendCompleteRequestWithData(request, data, size);
}

int32_t Mivvel::GetProfiles(TolmarRequest* handle, const std::string& token, const std::string& credentials,
                            const std::string& includeFields, uint8_t** data, int32_t* size)
{
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kGet, kGetProfilesCode);
    RequestBuilder(GetServiceAddress())
        .Path("/profiles")
        .Token(token)
        .Text("&credentials=", credentials)
        .Text("&include_fields=", includeFields)
        .ApplyTo(*request);
    return SendCompleteRequestWithData(request, data, size);
}

int32_t Mivvel::CreateMatcher(TolmarRequest* handle, const std::string& token, const std::string& name,
                              const std::string& condition)
{
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kPost, kCreateMatcherCode);
    RequestBuilder(GetServiceAddress())
        .Path("/profiles/matchers")
        .PathPart("/", name)
        .Token(token)
        .Text("&condition=", condition)
        .ApplyTo(*request);
    return SendCompleteRequest(request);
}

int32_t Mivvel::GetMatches(TolmarRequest* handle, const std::string& token, const std::string& name, uint32_t limit,
                           const std::string& includeFields, const std::map<std::string, std::string>& extraFields,
                           uint8_t** data, int32_t* size)
{
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kGet, kGetMatchesCode);
    RequestBuilder(GetServiceAddress())
        .Path("/profiles/matchers")
        .PathPart("/", name)
        .Path("/matches")
        .Token(token)
        .Unsigned("&limit=", limit)
        .Text("&include_fields=", includeFields)
        .ApplyTo(*request);
    // Must stay after ApplyTo, because it appends to the parameter text already built. The pairs
    // follow the map's key order: "level" with "5" adds "&level=5", and "level" with empty text
    // adds just "&level". Both parts are URL-encoded, so an "&" or "=" inside a value can't split
    // the pair.
    for (const auto& [field, value] : extraFields) {
        if (!field.empty()) {
            request->data += "&";
            zkwebtools::UrlEncode(field, request->data);
        }
        if (!value.empty()) {
            request->data += "=";
            zkwebtools::UrlEncode(value, request->data);
        }
    }
    return SendCompleteRequestWithData(request, data, size);
}

int32_t Mivvel::DeleteMatcher(TolmarRequest* handle, const std::string& token, const std::string& name)
{
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kPost, kDeleteMatcherCode);
    // The one matcher path in the singular, as the service names it.
    RequestBuilder(GetServiceAddress())
        .Path("/profiles/matcher")
        .PathPart("/", name)
        .Path("/delete")
        .Token(token)
        .ApplyTo(*request);
    return SendCompleteRequest(request);
}

int32_t Mivvel::ListMatchers(const std::string& token, uint8_t** data, int32_t* size)
{
    ServiceRequest* request = MakeRequest(nullptr, ServiceRequest::kGet, kListMatchersCode);
    RequestBuilder(GetServiceAddress()).Path("/profiles/matchers").Token(token).ApplyTo(*request);
    return SendCompleteRequestWithData(request, data, size);
}

}  // namespace tolmar
