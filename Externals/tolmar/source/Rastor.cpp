/*
 * Turns leaderboard calls into HTTPS requests for one service. Each operation makes a
 * ServiceRequest with its method and code, lets a RequestBuilder fill in the URL and the field
 * text, and then hands the request to the base class to be sent. The reads are GETs that pass the
 * caller's data and size pointers along for the answer, while the writes are POSTs that report
 * just a result code. Leaderboard and entry names go into the path, and the remaining values go
 * into the field text.
 */
#include "tolmar/Rastor.h"

#include "tolmar/RequestBuilder.h"
#include "tolmar/ServiceRequest.h"
#include "zkwebtools/Hex.h"

namespace tolmar {

namespace {

const char* OrderPath(bool ascending)
{
    return ascending ? "/leaderboards/asc" : "/leaderboards/desc";
}

// The expiry of a posted score: the date wins over the duration.
void AddExpiry(RequestBuilder& builder, const std::string& date, const std::string& duration)
{
    if (!date.empty()) {
        builder.Text("&expiration_date=", date);
    } else {
        // Text skips an empty value, so with neither a date nor a duration no expiry field is
        // sent.
        builder.Text("&expiration_duration=", duration);
    }
}

}  // namespace

Rastor::Rastor(const std::string& clientId, const std::string& serviceAddress) : BaseServiceManager(clientId, 1)
{
    SetServiceAddress(serviceAddress);
}

// The derived destructor body runs before the base class is destroyed, so the object is still a
// whole Rastor while DrainCallers runs.
Rastor::~Rastor()
{
    DrainCallers();
}

// The request is allocated here and passed on to a send call by each operation, which does not
// touch or free it afterwards.
ServiceRequest* Rastor::MakeRequest(TolmarRequest* handle, int32_t method, int32_t code)
{
    auto* request = new ServiceRequest(handle);
    request->method = method;
    request->requestCode = code;
    return request;
}

// An offset or limit of 0 or less is left out of the fields. For example, offset 0 with limit 25
// adds just "&limit=25".
int32_t Rastor::GetLeaderboard(TolmarRequest* handle, const std::string& token, bool ascending, const std::string& name,
                               int32_t offset, int32_t limit, uint8_t** data, int32_t* size)
{
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kGet, kGetLeaderboardCode);
    RequestBuilder(GetServiceAddress())
        .Path(OrderPath(ascending))
        .PathPart("/", name)
        .Token(token)
        .Signed("&offset=", offset)
        .Signed("&limit=", limit)
        .ApplyTo(*request);
    return SendCompleteRequestWithData(request, data, size);
}

// The entry name becomes a second path segment, giving "/leaderboards/desc/name/entryName" for a
// descending board. An empty entry name drops its slash too, which leaves the path of the plain
// leaderboard read.
int32_t Rastor::GetEntriesAround(TolmarRequest* handle, const std::string& token, bool ascending,
                                 const std::string& name, const std::string& entryName, int32_t limit, uint8_t** data,
                                 int32_t* size)
{
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kGet, kGetEntriesAroundCode);
    RequestBuilder(GetServiceAddress())
        .Path(OrderPath(ascending))
        .PathPart("/", name)
        .PathPart("/", entryName)
        .Token(token)
        .Signed("&limit=", limit)
        .ApplyTo(*request);
    return SendCompleteRequestWithData(request, data, size);
}

// The fixed "/me" segment takes the place of an entry name, so the path itself does not say whose
// entries are wanted.
int32_t Rastor::GetMyEntries(TolmarRequest* handle, const std::string& token, bool ascending, const std::string& name,
                             int32_t limit, uint8_t** data, int32_t* size)
{
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kGet, kGetMyEntriesCode);
    RequestBuilder(GetServiceAddress())
        .Path(OrderPath(ascending))
        .PathPart("/", name)
        .Path("/me")
        .Token(token)
        .Signed("&limit=", limit)
        .ApplyTo(*request);
    return SendCompleteRequestWithData(request, data, size);
}

// There is no order parameter here: the path is built with the descending form whichever way the
// board is sorted.
int32_t Rastor::ClearLeaderboard(TolmarRequest* handle, const std::string& token, const std::string& name)
{
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kPost, kClearLeaderboardCode);
    RequestBuilder(GetServiceAddress())
        .Path(OrderPath(false))
        .PathPart("/", name)
        .Path("/clear")
        .Token(token)
        .ApplyTo(*request);
    return SendCompleteRequest(request);
}

// Unlike GetLeaderboard, this sends an offset of 0 explicitly as "&offset=0"; a negative offset is
// still left out.
int32_t Rastor::GetFriendsEntries(TolmarRequest* handle, const std::string& token, bool ascending,
                                  const std::string& name, int32_t offset, int32_t limit, uint8_t** data, int32_t* size)
{
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kGet, kGetFriendsEntriesCode);
    RequestBuilder(GetServiceAddress())
        .Path(OrderPath(ascending))
        .PathPart("/", name)
        .Path("/me/friends")
        .Token(token)
        .Signed("&offset=", offset, true)
        .Signed("&limit=", limit)
        .ApplyTo(*request);
    return SendCompleteRequestWithData(request, data, size);
}

// Posts a score for a named entry. A score of 0 is sent as "&score=0" because the zero flag is
// set, and empty text fields are left out.
int32_t Rastor::SetEntryScore(TolmarRequest* handle, const std::string& token, bool ascending, const std::string& name,
                              const std::string& entryName, const std::string& credential,
                              const std::string& displayName, int32_t score, const std::string& replaceScoreIf,
                              const std::string& expirationDate, const std::string& expirationDuration,
                              const std::map<std::string, std::string>& extraFields)
{
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kPost, kSetEntryScoreCode);
    RequestBuilder builder(GetServiceAddress());
    builder.Path(OrderPath(ascending))
        .PathPart("/", name)
        .PathPart("/", entryName)
        .Token(token)
        .Text("&credential=", credential)
        .Signed("&score=", score, true)
        .Text("&display_name=", displayName)
        .Text("&replace_score_if=", replaceScoreIf);
    AddExpiry(builder, expirationDate, expirationDuration);
    // ApplyTo overwrites the request's data, so it has to run before the loop below appends the
    // extra fields to that data.
    builder.ApplyTo(*request);
    for (const auto& [key, value] : extraFields) {
        // A field with an empty value is skipped together with its "&", whereas
        // RequestBuilder::Extras writes the "&" even then. Keys are appended as they are; values
        // are URL-encoded.
        if (!value.empty()) {
            request->data += "&" + key + "=";
            zkwebtools::UrlEncode(value, request->data);
        }
    }
    return SendCompleteRequest(request);
}

// Same fields as SetEntryScore but for "/me", so it takes neither an entry name nor a credential.
int32_t Rastor::SetMyScore(TolmarRequest* handle, const std::string& token, const std::string& displayName,
                           bool ascending, const std::string& name, int32_t score, const std::string& replaceScoreIf,
                           const std::string& expirationDate, const std::string& expirationDuration,
                           const std::map<std::string, std::string>& extraFields)
{
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kPost, kSetMyScoreCode);
    RequestBuilder builder(GetServiceAddress());
    builder.Path(OrderPath(ascending))
        .PathPart("/", name)
        .Path("/me")
        .Token(token)
        .Signed("&score=", score, true)
        .Text("&display_name=", displayName)
        .Text("&replace_score_if=", replaceScoreIf);
    AddExpiry(builder, expirationDate, expirationDuration);
    builder.Extras(extraFields).ApplyTo(*request);
    return SendCompleteRequest(request);
}

}  // namespace tolmar
