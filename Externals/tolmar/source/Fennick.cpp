/*
 * Sends the room requests of a matchmaking service: listing rooms, quick join and automatch. Each
 * operation creates a request with its HTTP method and code, lets RequestBuilder fill it in from
 * the service address and client id, and returns the result of sending it. The answer comes back
 * through the data and size pointers that the caller passes in.
 */
#include "tolmar/Fennick.h"

#include "tolmar/RequestBuilder.h"
#include "tolmar/ServiceRequest.h"
#include "zkwebtools/Hex.h"

namespace tolmar {

namespace {

// Returns a raw heap pointer. The operations below pass it to SendCompleteRequestWithData as their
// last step and do not touch it afterwards.
ServiceRequest* MakeRoomRequest(TolmarRequest* handle, int32_t method, int32_t code)
{
    auto* request = new ServiceRequest(handle);
    request->method = method;
    request->requestCode = code;
    return request;
}

}  // namespace

Fennick::Fennick(const std::string& clientId, const std::string& serviceAddress) : BaseServiceManager(clientId, 1)
{
    SetServiceAddress(serviceAddress);
}

Fennick::~Fennick()
{
    // Called here because the Fennick part of the object is already gone by the time the base
    // destructor runs.
    DrainCallers();
}

int32_t Fennick::ListRooms(TolmarRequest* handle, const Filters& filters, uint8_t** data, int32_t* size)
{
    ServiceRequest* request = MakeRoomRequest(handle, ServiceRequest::kGet, kListRoomsCode);
    RequestBuilder(GetServiceAddress()).Path("/rooms").PathPart("/", GetClientId()).ApplyTo(*request);
    bool first = true;
    for (const auto& [name, value] : filters) {
        // Only the first entry goes without "&", whether or not it was sent.
        const bool separate = !first;
        first = false;
        // Entries without a value are left out, name included. The filters a="1", b="", c="2" add
        // "a=1&c=2", while a="", b="1" adds "&b=1".
        if (value.empty()) {
            continue;
        }
        if (separate) {
            request->data += "&";
        }
        // Only the value is URL-encoded; the name is appended as it stands.
        request->data += name + "=";
        zkwebtools::UrlEncode(value, request->data);
    }
    return SendCompleteRequestWithData(request, data, size);
}

int32_t Fennick::QuickJoin(TolmarRequest* handle, const std::string& token, const std::string& filters,
                           const std::string& createCommand, const std::string& name, bool httpRoom, uint8_t** data,
                           int32_t* size)
{
    ServiceRequest* request = MakeRoomRequest(handle, ServiceRequest::kPost, kQuickJoinCode);
    RequestBuilder(GetServiceAddress())
        .Path("/rooms")
        .PathPart("/", GetClientId())
        .Path("/quick_join")
        .Token(token)
        .Text("&filters=", filters)
        .Text("&create_command=", createCommand)
        .Text("&name=", name)
        .Flag("&http_room=true", httpRoom)
        .ApplyTo(*request);
    return SendCompleteRequestWithData(request, data, size);
}

int32_t Fennick::Automatch(const std::string& token, const std::string& automatcher, uint32_t timeout,
                           const std::string& filter, const std::string& user, const std::string& isolated,
                           uint32_t fill, const std::string& midgameJoin, uint8_t** data, int32_t* size)
{
    // This operation takes no caller handle, so the request is made with a null one. The
    // automatcher goes into the path after "/automatch", while the other settings are given as
    // named parameters.
    ServiceRequest* request = MakeRoomRequest(nullptr, ServiceRequest::kPost, kAutomatchCode);
    RequestBuilder(GetServiceAddress())
        .Path("/rooms")
        .PathPart("/", GetClientId())
        .Path("/automatch")
        .PathPart("/", automatcher)
        .Token(token)
        .Unsigned("&timeout=", timeout)
        .Text("&filter=", filter)
        .Text("&user=", user)
        .Text("&isolated=", isolated)
        .Unsigned("&fill=", fill)
        .Text("&midgame_join=", midgameJoin)
        .ApplyTo(*request);
    return SendCompleteRequestWithData(request, data, size);
}

}  // namespace tolmar
