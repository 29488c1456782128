/*
 * Builds and sends the requests of a social service: connections, received and sent requests,
 * accounts, groups, events, walls and trophies. An operation first turns any enumeration index
 * that it sends by name into that name and refuses an unknown one before a request exists. It then
 * makes a ServiceRequest, fills it through a RequestBuilder and passes it to Send, which picks the
 * base class call according to whether the caller wants a body. The methods use no fields of this
 * class; they share only the service address held by the base.
 */
#include "tolmar/Pellam.h"

#include <array>

#include "tolmar/RequestBuilder.h"
#include "tolmar/ServiceRequest.h"

namespace tolmar {

namespace {

// The position in each of these tables is the enumeration value that callers pass, so reordering
// entries changes what existing callers send.
constexpr std::array<const char*, Pellam::kLastConnectionType + 1> kConnectionTypeNames = {"friend", "neighbor"};
// Index 1 asks for every type: no name is sent for it.
constexpr std::array<const char*, Pellam::kEveryRequestType + 1> kRequestTypeNames = {"connection_approval", ""};
// Sent as the "&membership=" value when a group is created or updated; index 1 sends
// "owner_approved".
constexpr std::array<const char*, Pellam::kLastMembership + 1> kMembershipNames = {"open", "owner_approved", "private",
                                                                                   "member_approved"};
// These names serve as the first path part of the wall operations, so they must match the
// service's collection paths. Index 1 leads to a path under "/groups".
constexpr std::array<const char*, Pellam::kLastObjectType + 1> kObjectTypeNames = {"accounts", "groups", "events",
                                                                                   "game_objects"};

// Returns null for an index outside the table, which callers take as a refusal. The sign is tested
// before the cast, since -1 would otherwise become a huge unsigned number. With four names, index
// 3 gives the last one and 4 gives null.
template <size_t Count>
const char* SocialNameAt(const std::array<const char*, Count>& names, int32_t index)
{
    return index >= 0 && static_cast<size_t>(index) < Count ? names[static_cast<size_t>(index)] : nullptr;
}

// An operation refused before anything is sent still leaves the caller's
// body outputs empty.
int32_t RefuseSocialEnumeration(uint8_t** data, int32_t* size)
{
    // Operations without a body pass null for both outputs, so each is checked on its own.
    if (data != nullptr) {
        *data = nullptr;
    }
    if (size != nullptr) {
        *size = 0;
    }
    // This result comes from the local check alone. No request was made, so there is nothing to
    // release.
    return Pellam::kResultInvalidEnumeration;
}

}  // namespace

// The address has to be set before the first operation, because each builder starts from it.
Pellam::Pellam(const std::string& clientId, const std::string& serviceAddress) : BaseServiceManager(clientId, 1)
{
    SetServiceAddress(serviceAddress);
}

// No DrainCallers call here, unlike Mivvel, whose running callers use a lock that belongs to the
// derived class. A field added here and used by running operations would need the same draining
// first.
Pellam::~Pellam() = default;

// Null means an unknown type; callers must test for it before building a path.
const char* Pellam::GetConnectionTypeName(int32_t type)
{
    return SocialNameAt(kConnectionTypeNames, type);
}

// Two results need telling apart: null is an unknown type and gets refused, while empty text is
// the valid "every type" choice and goes ahead.
const char* Pellam::GetRequestTypeName(int32_t type)
{
    return SocialNameAt(kRequestTypeNames, type);
}

const char* Pellam::GetMembershipName(int32_t membership)
{
    return SocialNameAt(kMembershipNames, membership);
}

const char* Pellam::GetObjectTypeName(int32_t type)
{
    return SocialNameAt(kObjectTypeNames, type);
}

// Called only after the enumeration checks, so a refused operation has no request to clean up. The
// returned request belongs to the caller until it is passed to Send.
ServiceRequest* Pellam::MakeRequest(TolmarRequest* handle, int32_t method, int32_t code)
{
    auto* request = new ServiceRequest(handle);
    request->method = method;
    request->requestCode = code;
    return request;
}

// A null data pointer means that the caller wants only the result code. In that case size is
// ignored and never written, even if it was given. The send takes over the caller's reference, so
// the request must not be touched after this call.
int32_t Pellam::Send(ServiceRequest* request, uint8_t** data, int32_t* size)
{
    if (data == nullptr) {
        return SendCompleteRequest(request);
    }
    return SendCompleteRequestWithData(request, data, size);
}

// The type is part of the path and the target goes as a parameter, whereas DeleteConnection and
// CheckConnection put the target in the path. Type 0 posts to "/accounts/me/connections/friend".
int32_t Pellam::CreateConnection(TolmarRequest* handle, const std::string& token, int32_t type,
                                 const std::string& targetCredential, const std::string& requesterCredential)
{
    const char* typeName = GetConnectionTypeName(type);
    if (typeName == nullptr) {
        // Both outputs are null because this operation has none to clear.
        return RefuseSocialEnumeration(nullptr, nullptr);
    }
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kPost, kCreateConnectionCode);
    RequestBuilder(GetServiceAddress())
        .Path("/accounts/me/connections")
        .PathPart("/", typeName)
        .Token(token)
        .Text("&target_credential=", targetCredential)
        .Text("&requester_credential=", requesterCredential)
        .ApplyTo(*request);
    return Send(request, nullptr, nullptr);
}

// The path names one existing connection and ends in "/delete", sent as a POST.
int32_t Pellam::DeleteConnection(TolmarRequest* handle, const std::string& token, int32_t type,
                                 const std::string& targetCredential)
{
    const char* typeName = GetConnectionTypeName(type);
    if (typeName == nullptr) {
        return RefuseSocialEnumeration(nullptr, nullptr);
    }
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kPost, kDeleteConnectionCode);
    RequestBuilder(GetServiceAddress())
        .Path("/accounts/me/connections")
        .PathPart("/", typeName)
        .PathPart("/", targetCredential)
        .Path("/delete")
        .Token(token)
        .ApplyTo(*request);
    return Send(request, nullptr, nullptr);
}

// Asks with a GET at the path of a single connection. There are no body outputs, so the answer
// reaches the caller only as the result code.
int32_t Pellam::CheckConnection(TolmarRequest* handle, const std::string& token, int32_t type,
                                const std::string& targetCredential)
{
    const char* typeName = GetConnectionTypeName(type);
    if (typeName == nullptr) {
        return RefuseSocialEnumeration(nullptr, nullptr);
    }
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kGet, kCheckConnectionCode);
    RequestBuilder(GetServiceAddress())
        .Path("/accounts/me/connections")
        .PathPart("/", typeName)
        .PathPart("/", targetCredential)
        .Token(token)
        .ApplyTo(*request);
    return Send(request, nullptr, nullptr);
}

// Imports connections of one type from another credential, which is identified by its own secret
// beside the caller's token.
int32_t Pellam::ImportConnections(TolmarRequest* handle, const std::string& token, int32_t type,
                                  const std::string& fromCredential, const std::string& secret, uint8_t** data,
                                  int32_t* size)
{
    const char* typeName = GetConnectionTypeName(type);
    if (typeName == nullptr) {
        // Passes the outputs on, so a caller that reads them after a refusal finds null and 0 and
        // not stale values.
        return RefuseSocialEnumeration(data, size);
    }
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kPost, kImportConnectionsCode);
    RequestBuilder(GetServiceAddress())
        .Path("/accounts/me/connections")
        .PathPart("/", typeName)
        .Path("/import")
        .Token(token)
        .Text("&from_credential=", fromCredential)
        .Text("&secret=", secret)
        .ApplyTo(*request);
    return Send(request, data, size);
}

// The import type is free text placed in the path. It is not checked against any table, so this
// operation has no local refusal, unlike ImportConnections.
int32_t Pellam::ImportAccount(TolmarRequest* handle, const std::string& token, const std::string& importType,
                              const std::string& fromCredential, const std::string& secret, uint8_t** data,
                              int32_t* size)
{
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kPost, kImportAccountCode);
    RequestBuilder(GetServiceAddress())
        .Path("/accounts/me/import")
        .PathPart("/", importType)
        .Token(token)
        .Text("&from_credential=", fromCredential)
        .Text("&secret=", secret)
        .ApplyTo(*request);
    return Send(request, data, size);
}

// The limit and offset choose the page; the game, login age and online flag are passed on as
// filters for the service to apply.
int32_t Pellam::ListConnections(TolmarRequest* handle, const std::string& token, int32_t type, uint32_t limit,
                                uint32_t offset, const std::string& game, bool online, uint32_t secondsSinceLastLogin,
                                uint8_t** data, int32_t* size)
{
    const char* typeName = GetConnectionTypeName(type);
    if (typeName == nullptr) {
        return RefuseSocialEnumeration(data, size);
    }
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kGet, kListConnectionsCode);
    // The online filter is a complete fixed pair switched by the flag, so it has no form that asks
    // for offline accounts.
    RequestBuilder(GetServiceAddress())
        .Path("/accounts/me/connections")
        .PathPart("/", typeName)
        .Token(token)
        .Unsigned("&offset=", offset)
        .Unsigned("&limit=", limit)
        .Text("&game=", game)
        .Unsigned("&seconds_since_last_login=", secondsSinceLastLogin)
        .Flag("&online=1", online)
        .ApplyTo(*request);
    return Send(request, data, size);
}

// The request type goes into the path: type 0 lists under
// "/accounts/me/requests/connection_approval", while type 1 has an empty name and so asks for
// every type.
int32_t Pellam::ListRequests(TolmarRequest* handle, const std::string& token, int32_t requestType, uint32_t limit,
                             uint32_t offset, const std::string& status, uint8_t** data, int32_t* size)
{
    const char* typeName = GetRequestTypeName(requestType);
    if (typeName == nullptr) {
        return RefuseSocialEnumeration(data, size);
    }
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kGet, kListRequestsCode);
    RequestBuilder(GetServiceAddress())
        .Path("/accounts/me/requests")
        .PathPart("/", typeName)
        .Token(token)
        .Unsigned("&offset=", offset)
        .Unsigned("&limit=", limit)
        .Text("&status=", status)
        .ApplyTo(*request);
    return Send(request, data, size);
}

// Here the type goes as the "&request_type=" parameter and not as a path part as in ListRequests,
// because the path already continues with "/sent".
int32_t Pellam::ListSentRequests(TolmarRequest* handle, const std::string& token, int32_t requestType, uint32_t limit,
                                 uint32_t offset, uint8_t** data, int32_t* size)
{
    const char* typeName = GetRequestTypeName(requestType);
    // Type 1 passes this test, since its name is empty but not null.
    if (typeName == nullptr) {
        return RefuseSocialEnumeration(data, size);
    }
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kGet, kListSentRequestsCode);
    RequestBuilder(GetServiceAddress())
        .Path("/accounts/me/requests/sent")
        .Token(token)
        .Unsigned("&offset=", offset)
        .Unsigned("&limit=", limit)
        .Text("&request_type=", typeName)
        .ApplyTo(*request);
    return Send(request, data, size);
}

// Acts on a request that the token holder sent. The answers to received requests use the path
// without "/sent".
int32_t Pellam::CancelSentRequest(TolmarRequest* handle, const std::string& token, const std::string& requestId)
{
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kPost, kCancelSentRequestCode);
    RequestBuilder(GetServiceAddress())
        .Path("/accounts/me/requests/sent")
        .PathPart("/", requestId)
        .Path("/cancel")
        .Token(token)
        .ApplyTo(*request);
    return Send(request, nullptr, nullptr);
}

namespace {

// The three answers to a received request differ only in their last path part.
void BuildSocialAnswer(RequestBuilder builder, const std::string& token, const std::string& requestId,
                       const char* answer, ServiceRequest& request)
{
    // The builder is taken by value, so a temporary can be passed in. The answer text brings its
    // own leading slash and must follow the request id: "/accept" for id "r1" gives
    // "/accounts/me/requests/r1/accept".
    builder.Path("/accounts/me/requests").PathPart("/", requestId).Path(answer).Token(token).ApplyTo(request);
}

}  // namespace

// Shares its path building with RejectRequest and IgnoreRequest, but each keeps its own request
// code, so the three can still be told apart.
int32_t Pellam::AcceptRequest(TolmarRequest* handle, const std::string& token, const std::string& requestId)
{
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kPost, kAcceptRequestCode);
    BuildSocialAnswer(RequestBuilder(GetServiceAddress()), token, requestId, "/accept", *request);
    return Send(request, nullptr, nullptr);
}

int32_t Pellam::RejectRequest(TolmarRequest* handle, const std::string& token, const std::string& requestId)
{
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kPost, kRejectRequestCode);
    BuildSocialAnswer(RequestBuilder(GetServiceAddress()), token, requestId, "/reject", *request);
    return Send(request, nullptr, nullptr);
}

int32_t Pellam::IgnoreRequest(TolmarRequest* handle, const std::string& token, const std::string& requestId)
{
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kPost, kIgnoreRequestCode);
    BuildSocialAnswer(RequestBuilder(GetServiceAddress()), token, requestId, "/ignore", *request);
    return Send(request, nullptr, nullptr);
}

// Works on the token holder's own account only, since the path is fixed to "me". GetAccount takes
// a credential instead.
int32_t Pellam::UpdateAccount(TolmarRequest* handle, const std::string& token, const std::string& name,
                              const std::string& language, const std::string& country)
{
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kPost, kUpdateAccountCode);
    RequestBuilder(GetServiceAddress())
        .Path("/accounts/me")
        .Token(token)
        .Text("&name=", name)
        .Text("&language=", language)
        .Text("&country=", country)
        .ApplyTo(*request);
    return Send(request, nullptr, nullptr);
}

// The credential is the last path part, so this can read accounts other than the token holder's,
// as far as the service allows it.
int32_t Pellam::GetAccount(TolmarRequest* handle, const std::string& token, const std::string& credential,
                           uint8_t** data, int32_t* size)
{
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kGet, kGetAccountCode);
    RequestBuilder(GetServiceAddress()).PathPart("/accounts/", credential).Token(token).ApplyTo(*request);
    return Send(request, data, size);
}

// The status line has its own path and code, and UpdateAccount doesn't send it.
int32_t Pellam::SetStatusLine(TolmarRequest* handle, const std::string& token, const std::string& statusLine)
{
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kPost, kSetStatusLineCode);
    RequestBuilder(GetServiceAddress())
        .Path("/accounts/me/status_line")
        .Token(token)
        .Text("&status_line=", statusLine)
        .ApplyTo(*request);
    return Send(request, nullptr, nullptr);
}

// Creates a group and returns the service's answer through the body outputs. The group id is sent
// as a parameter here, because the path names no existing group yet; UpdateGroup puts it in the
// path.
int32_t Pellam::CreateGroup(TolmarRequest* handle, const std::string& token, const std::string& name,
                            const std::string& category, const std::string& description, uint32_t memberLimit,
                            const std::string& groupId, int32_t membership, const ExtraFields& extraFields,
                            uint8_t** data, int32_t* size)
{
    // Checked before the request is made. Membership 2 gives "private", and 4 lies past the table
    // and is refused with the outputs cleared.
    const char* membershipName = GetMembershipName(membership);
    if (membershipName == nullptr) {
        return RefuseSocialEnumeration(data, size);
    }
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kPost, kCreateGroupCode);
    // The caller's extra fields come after the fixed pairs, so they add to the request without
    // displacing the order of the known ones.
    RequestBuilder(GetServiceAddress())
        .Path("/groups")
        .Token(token)
        .Text("&name=", name)
        .Text("&category=", category)
        .Text("&description=", description)
        .Unsigned("&member_limit=", memberLimit)
        .Text("&group_id=", groupId)
        .Text("&membership=", membershipName)
        .Extras(extraFields)
        .ApplyTo(*request);
    return Send(request, data, size);
}

// Takes the full set of group values again, not just the changed ones. The membership must always
// be a valid index, even when the caller only wants to change the name.
int32_t Pellam::UpdateGroup(TolmarRequest* handle, const std::string& token, const std::string& groupId,
                            const std::string& name, const std::string& category, const std::string& description,
                            uint32_t memberLimit, int32_t membership, const ExtraFields& extraFields, uint8_t** data,
                            int32_t* size)
{
    const char* membershipName = GetMembershipName(membership);
    if (membershipName == nullptr) {
        return RefuseSocialEnumeration(data, size);
    }
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kPost, kUpdateGroupCode);
    RequestBuilder(GetServiceAddress())
        .Path("/groups")
        .PathPart("/", groupId)
        .Token(token)
        .Text("&name=", name)
        .Text("&category=", category)
        .Text("&description=", description)
        .Unsigned("&member_limit=", memberLimit)
        .Text("&membership=", membershipName)
        .Extras(extraFields)
        .ApplyTo(*request);
    return Send(request, data, size);
}

// Returns only the result code. The "/delete" ending is what separates this POST from the one
// UpdateGroup sends to the same group path.
int32_t Pellam::DeleteGroup(TolmarRequest* handle, const std::string& token, const std::string& groupId)
{
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kPost, kDeleteGroupCode);
    RequestBuilder(GetServiceAddress())
        .Path("/groups")
        .PathPart("/", groupId)
        .Path("/delete")
        .Token(token)
        .ApplyTo(*request);
    return Send(request, nullptr, nullptr);
}

// Same path as UpdateGroup, but a GET, so it carries nothing beyond the token.
int32_t Pellam::GetGroup(TolmarRequest* handle, const std::string& token, const std::string& groupId, uint8_t** data,
                         int32_t* size)
{
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kGet, kGetGroupCode);
    RequestBuilder(GetServiceAddress()).Path("/groups").PathPart("/", groupId).Token(token).ApplyTo(*request);
    return Send(request, data, size);
}

// Reads from the same "/groups" path that CreateGroup posts to; the method decides between listing
// and creating.
int32_t Pellam::ListGroups(TolmarRequest* handle, const std::string& token, const std::string& category,
                           const std::string& keywords, uint32_t limit, uint32_t offset, uint8_t** data, int32_t* size)
{
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kGet, kListGroupsCode);
    RequestBuilder(GetServiceAddress())
        .Path("/groups")
        .Token(token)
        .Text("&category=", category)
        .Text("&keywords=", keywords)
        .Unsigned("&offset=", offset)
        .Unsigned("&limit=", limit)
        .ApplyTo(*request);
    return Send(request, data, size);
}

// One member is addressed by group and credential together. UpdateGroupMember posts to this same
// path.
int32_t Pellam::GetGroupMember(TolmarRequest* handle, const std::string& token, const std::string& groupId,
                               const std::string& credential, uint8_t** data, int32_t* size)
{
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kGet, kGetGroupMemberCode);
    RequestBuilder(GetServiceAddress())
        .Path("/groups")
        .PathPart("/", groupId)
        .PathPart("/members/", credential)
        .Token(token)
        .ApplyTo(*request);
    return Send(request, data, size);
}

// The new member goes as a parameter to the collection path, because it has no path of its own
// until it has been added. There is no handle parameter, so the request is made with a null
// handle.
int32_t Pellam::AddGroupMember(const std::string& token, const std::string& groupId, const std::string& credential)
{
    ServiceRequest* request = MakeRequest(nullptr, ServiceRequest::kPost, kAddGroupMemberCode);
    RequestBuilder(GetServiceAddress())
        .Path("/groups")
        .PathPart("/", groupId)
        .Path("/members")
        .Token(token)
        .Text("&credential=", credential)
        .ApplyTo(*request);
    return Send(request, nullptr, nullptr);
}

// Mirrors AddGroupMember, also without a handle, but the credential now belongs in the path,
// before "/delete".
int32_t Pellam::RemoveGroupMember(const std::string& token, const std::string& groupId, const std::string& credential)
{
    ServiceRequest* request = MakeRequest(nullptr, ServiceRequest::kPost, kRemoveGroupMemberCode);
    RequestBuilder(GetServiceAddress())
        .Path("/groups")
        .PathPart("/", groupId)
        .PathPart("/members/", credential)
        .Path("/delete")
        .Token(token)
        .ApplyTo(*request);
    return Send(request, nullptr, nullptr);
}

// The extra fields are the only content, so an empty set sends just the token and changes nothing
// by itself.
int32_t Pellam::UpdateGroupMember(TolmarRequest* handle, const std::string& token, const std::string& groupId,
                                  const std::string& credential, const ExtraFields& extraFields)
{
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kPost, kUpdateGroupMemberCode);
    RequestBuilder(GetServiceAddress())
        .Path("/groups")
        .PathPart("/", groupId)
        .PathPart("/members/", credential)
        .Token(token)
        .Extras(extraFields)
        .ApplyTo(*request);
    return Send(request, nullptr, nullptr);
}

// Lists the path that AddGroupMember posts to, one page at a time: a limit of 20 with an offset of
// 40 asks for up to 20 members after the first 40.
int32_t Pellam::ListGroupMembers(TolmarRequest* handle, const std::string& token, const std::string& groupId,
                                 uint32_t limit, uint32_t offset, uint8_t** data, int32_t* size)
{
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kGet, kListGroupMembersCode);
    RequestBuilder(GetServiceAddress())
        .Path("/groups")
        .PathPart("/", groupId)
        .Path("/members")
        .Token(token)
        .Unsigned("&offset=", offset)
        .Unsigned("&limit=", limit)
        .ApplyTo(*request);
    return Send(request, data, size);
}

namespace {

// The pairs that creating and updating an event both send.
void AppendSocialEventPairs(RequestBuilder& builder, const std::string& token, const std::string& name,
                            const std::string& category, const std::string& description, const std::string& startDate,
                            const std::string& endDate, const std::string& groupId,
                            const Pellam::ExtraFields& extraFields)
{
    // The path must be complete before this runs, since the token opens the parameters and the
    // pairs after it begin with "&". The builder is changed in place; the caller still has to
    // apply it to the request.
    builder.Token(token)
        .Text("&name=", name)
        .Text("&category=", category)
        .Text("&description=", description)
        .Text("&start_date=", startDate)
        .Text("&end_date=", endDate)
        .Text("&group_id=", groupId)
        .Extras(extraFields);
}

}  // namespace

// The event id isn't an input. Whatever the service answers, such as a description of the new
// event, comes back through the body outputs.
int32_t Pellam::CreateEvent(TolmarRequest* handle, const std::string& token, const std::string& name,
                            const std::string& category, const std::string& description, const std::string& startDate,
                            const std::string& endDate, const std::string& groupId, const ExtraFields& extraFields,
                            uint8_t** data, int32_t* size)
{
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kPost, kCreateEventCode);
    // A named builder is needed because AppendSocialEventPairs takes a reference it can change,
    // which a temporary can't bind to.
    RequestBuilder builder(GetServiceAddress());
    builder.Path("/events");
    AppendSocialEventPairs(builder, token, name, category, description, startDate, endDate, groupId, extraFields);
    // Must follow the append, or the event's pairs would be missing from the request.
    builder.ApplyTo(*request);
    return Send(request, data, size);
}

// Differs from CreateEvent only in the event id in the path and the request code. The shared
// helper keeps the two sets of pairs equal, so a new event field needs adding in one place.
int32_t Pellam::UpdateEvent(TolmarRequest* handle, const std::string& token, const std::string& eventId,
                            const std::string& name, const std::string& category, const std::string& description,
                            const std::string& startDate, const std::string& endDate, const std::string& groupId,
                            const ExtraFields& extraFields, uint8_t** data, int32_t* size)
{
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kPost, kUpdateEventCode);
    RequestBuilder builder(GetServiceAddress());
    builder.Path("/events").PathPart("/", eventId);
    AppendSocialEventPairs(builder, token, name, category, description, startDate, endDate, groupId, extraFields);
    builder.ApplyTo(*request);
    return Send(request, data, size);
}

// Names the event in the path and sends only the token with it.
int32_t Pellam::DeleteEvent(TolmarRequest* handle, const std::string& token, const std::string& eventId)
{
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kPost, kDeleteEventCode);
    RequestBuilder(GetServiceAddress())
        .Path("/events")
        .PathPart("/", eventId)
        .Path("/delete")
        .Token(token)
        .ApplyTo(*request);
    return Send(request, nullptr, nullptr);
}

// The GET counterpart of UpdateEvent at the same path.
int32_t Pellam::GetEvent(TolmarRequest* handle, const std::string& token, const std::string& eventId, uint8_t** data,
                         int32_t* size)
{
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kGet, kGetEventCode);
    RequestBuilder(GetServiceAddress()).Path("/events").PathPart("/", eventId).Token(token).ApplyTo(*request);
    return Send(request, data, size);
}

// The category, status and keywords narrow the list, and the offset and limit page through it.
// They are passed on as given, with no check of the status text here.
int32_t Pellam::ListEvents(TolmarRequest* handle, const std::string& token, const std::string& category,
                           const std::string& status, const std::string& keywords, uint32_t limit, uint32_t offset,
                           uint8_t** data, int32_t* size)
{
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kGet, kListEventsCode);
    RequestBuilder(GetServiceAddress())
        .Path("/events")
        .Token(token)
        .Text("&category=", category)
        .Text("&status=", status)
        .Text("&keywords=", keywords)
        .Unsigned("&offset=", offset)
        .Unsigned("&limit=", limit)
        .ApplyTo(*request);
    return Send(request, data, size);
}

// Attaches a tournament to an event that already has an id, so CreateEvent has to come first. The
// event type is sent as "&type=", and the leaderboard ties the ranking to the event.
int32_t Pellam::CreateTournament(TolmarRequest* handle, const std::string& token, const std::string& eventId,
                                 const std::string& eventType, const std::string& leaderboard, uint8_t** data,
                                 int32_t* size)
{
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kPost, kCreateTournamentCode);
    RequestBuilder(GetServiceAddress())
        .Path("/events")
        .PathPart("/", eventId)
        .Path("/tournament")
        .Token(token)
        .Text("&type=", eventType)
        .Text("&leaderboard=", leaderboard)
        .ApplyTo(*request);
    return Send(request, data, size);
}

// Sets gifts for a range of ranks. Start 1 and end 3 send "&start_rank=1&end_rank=3"; the order of
// the two isn't checked here.
int32_t Pellam::AwardEvent(TolmarRequest* handle, const std::string& token, const std::string& eventId,
                           uint32_t startRank, uint32_t endRank, const std::string& gifts)
{
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kPost, kAwardEventCode);
    RequestBuilder(GetServiceAddress())
        .Path("/events")
        .PathPart("/", eventId)
        .Path("/awards")
        .Token(token)
        .Unsigned("&start_rank=", startRank)
        .Unsigned("&end_rank=", endRank)
        .Text("&gifts=", gifts)
        .ApplyTo(*request);
    return Send(request, nullptr, nullptr);
}

// Only the start rank is sent to name the award, so the caller must pass the value that was given
// to AwardEvent as its start.
int32_t Pellam::DeleteAwards(TolmarRequest* handle, const std::string& token, const std::string& eventId,
                             uint32_t startRank)
{
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kPost, kDeleteAwardsCode);
    RequestBuilder(GetServiceAddress())
        .Path("/events")
        .PathPart("/", eventId)
        .Path("/awards/delete")
        .Token(token)
        .Unsigned("&start_rank=", startRank)
        .ApplyTo(*request);
    return Send(request, nullptr, nullptr);
}

// One operation covers the walls of all the object types by taking the first path part from the
// table. Object type 1 with id "g7" posts to "/groups/g7/wall".
int32_t Pellam::PostToWall(TolmarRequest* handle, const std::string& token, int32_t objectType,
                           const std::string& objectId, const std::string& text, const std::string& language)
{
    const char* typeName = GetObjectTypeName(objectType);
    if (typeName == nullptr) {
        // The object type would be the start of the path, so without a name there is no address to
        // send to.
        return RefuseSocialEnumeration(nullptr, nullptr);
    }
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kPost, kPostToWallCode);
    RequestBuilder(GetServiceAddress())
        .PathPart("/", typeName)
        .PathPart("/", objectId)
        .Path("/wall")
        .Token(token)
        .Text("&text=", text)
        .Text("&language=", language)
        .ApplyTo(*request);
    return Send(request, nullptr, nullptr);
}

// Reads the wall that PostToWall writes to. Unlike the post it has body outputs, which a refusal
// must clear.
int32_t Pellam::GetWall(TolmarRequest* handle, const std::string& token, int32_t objectType,
                        const std::string& objectId, const std::string& sortType, const std::string& language,
                        uint8_t** data, int32_t* size)
{
    const char* typeName = GetObjectTypeName(objectType);
    if (typeName == nullptr) {
        return RefuseSocialEnumeration(data, size);
    }
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kGet, kGetWallCode);
    RequestBuilder(GetServiceAddress())
        .PathPart("/", typeName)
        .PathPart("/", objectId)
        .Path("/wall")
        .Token(token)
        .Text("&sort_type=", sortType)
        .Text("&language=", language)
        .ApplyTo(*request);
    return Send(request, data, size);
}

// The connection type goes as its number and not as a name from the table, so there is no lookup
// and no local refusal. Other values, negative ones included, are passed to the service for it to
// judge.
int32_t Pellam::GetFeed(TolmarRequest* handle, const std::string& token, const std::string& credential,
                        const std::string& sortType, const std::string& language, int32_t connectionType,
                        uint8_t** data, int32_t* size)
{
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kGet, kGetFeedCode);
    RequestBuilder(GetServiceAddress())
        .PathPart("/accounts/", credential)
        .Path("/feed")
        .Token(token)
        .Text("&sort_type=", sortType)
        .Text("&language=", language)
        .Signed("&connection_type=", connectionType)
        .ApplyTo(*request);
    return Send(request, data, size);
}

// The account is named in the path, so the trophy goes to the account given and not automatically
// to the token holder.
int32_t Pellam::AwardTrophy(TolmarRequest* handle, const std::string& token, const std::string& account,
                            const std::string& trophyId)
{
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kPost, kAwardTrophyCode);
    RequestBuilder(GetServiceAddress())
        .Path("/accounts")
        .PathPart("/", account)
        .Path("/trophies")
        .Token(token)
        .Text("&trophy_id=", trophyId)
        .ApplyTo(*request);
    return Send(request, nullptr, nullptr);
}

// The GET side of the path used by AwardTrophy, with the game as an added filter.
int32_t Pellam::ListTrophies(TolmarRequest* handle, const std::string& token, const std::string& credential,
                             const std::string& game, uint8_t** data, int32_t* size)
{
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kGet, kListTrophiesCode);
    RequestBuilder(GetServiceAddress())
        .Path("/accounts")
        .PathPart("/", credential)
        .Path("/trophies")
        .Token(token)
        .Text("&game=", game)
        .ApplyTo(*request);
    return Send(request, data, size);
}

// Addresses one entry on a wall. Object type 2, id "e5" and activity "a9" give
// "/events/e5/wall/a9/vote". The activity type is free text and isn't checked, while the object
// type must be in the table.
int32_t Pellam::VoteWallActivity(TolmarRequest* handle, const std::string& token, int32_t objectType,
                                 const std::string& objectId, const std::string& activityId,
                                 const std::string& activityType)
{
    const char* typeName = GetObjectTypeName(objectType);
    if (typeName == nullptr) {
        return RefuseSocialEnumeration(nullptr, nullptr);
    }
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kPost, kVoteWallActivityCode);
    RequestBuilder(GetServiceAddress())
        .PathPart("/", typeName)
        .PathPart("/", objectId)
        .Path("/wall")
        .PathPart("/", activityId)
        .Path("/vote")
        .Token(token)
        .Text("&activity_type=", activityType)
        .ApplyTo(*request);
    return Send(request, nullptr, nullptr);
}

// Fetches an address supplied whole by the caller. No builder is involved, so neither the service
// address nor a token is added, and the URL must already contain any parameters it needs. A null
// data pointer still performs the fetch but returns only the result code.
int32_t Pellam::GetUrl(TolmarRequest* handle, const std::string& url, uint8_t** data, int32_t* size)
{
    // The request code is 0 because this fetch has no operation code of its own, so such requests
    // can't be told apart by code.
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kGet, 0);
    request->url = url;
    return Send(request, data, size);
}

}  // namespace tolmar
