/*
 * Client for the messaging service: endpoints per transport, single and multicast messages,
 * reading and deleting messages, and list subscriptions. Calls that take a transport, endpoint,
 * list name or message id check it first; a refused call returns before a request exists, so
 * nothing is queued and nothing needs releasing. Otherwise a call builds a request, has
 * RequestBuilder write the address, token and fields into it, and blocks in a base class send
 * method until the update pass completes it. The two sending calls share a pair of content helpers
 * that run on either side of ApplyTo.
 */
#include "tolmar/Dastrel.h"

#include <array>
#include <cstring>

#include "tolmar/MessageOptions.h"
#include "tolmar/RequestBuilder.h"
#include "tolmar/ServiceRequest.h"
#include "tolmar/Tolmar.h"
#include "zkwebtools/Hex.h"

namespace tolmar {

namespace {

// The position is the transport number that callers pass, so the order must not change: 0 is
// "c2dm" and 2 is "inbox". A name missing at the end would be null, which the calls below treat as
// an unknown transport.
constexpr std::array<const char*, Dastrel::kTransportCount> kTransportNames = {"c2dm", "apns", "inbox", "secured",
                                                                               "wns",  "mpns", "gcm"};

// An operation refused before anything is sent still leaves the caller's
// body outputs empty.
int32_t RefuseMessageCall(uint8_t** data, int32_t* size)
{
    if (data != nullptr) {
        *data = nullptr;
    }
    if (size != nullptr) {
        *size = 0;
    }
    return Dastrel::kResultInvalidParameter;
}

ServiceRequest* MakeMessageRequest(TolmarRequest* handle, int32_t method, int32_t code)
{
    auto* request = new ServiceRequest(handle);
    request->method = method;
    request->requestCode = code;
    return request;
}

// What a message says: a payload alone, else the options' texts in their
// order and then the extra fields that have a value (no lone "&" for the
// others, unlike the extra fields of other services).
void AddMessageContent(RequestBuilder& builder, const MessageOptions* content, const char* payload,
                       int32_t payloadLength)
{
    // The length alone chooses the payload form: a null pointer with a positive length sends an
    // empty text and still leaves the options out. strnlen stops at the first zero byte, so "ab",
    // a zero and "cd" with length 5 give "ab".
    if (payloadLength > 0) {
        const std::string text =
            payload != nullptr ? std::string(payload, strnlen(payload, static_cast<size_t>(payloadLength))) : "";
        builder.Text("&payload=", text);
        return;
    }
    if (content == nullptr) {
        return;
    }
    builder.Text("&from=", content->from)
        .Text("&body=", content->body)
        .Text("&reply_to=", content->replyTo)
        .Text("&attachment=", content->attachment)
        .Text("&sound=", content->sound)
        .Text("&launch_button=", content->launchButton)
        .Text("&template=", content->templateName)
        .Text("&template_args=", content->templateArgs);
}

// Writes straight into request.data, so it has to run after ApplyTo has filled the request. The
// condition mirrors AddMessageContent, which keeps the extras out whenever a payload is sent.
void AddMessageExtras(ServiceRequest& request, const MessageOptions* content, int32_t payloadLength)
{
    if (payloadLength > 0 || content == nullptr) {
        return;
    }
    for (const auto& [key, value] : content->extras) {
        if (!value.empty()) {
            request.data += "&" + key + "=";
            zkwebtools::UrlEncode(value, request.data);
        }
    }
}

}  // namespace

Dastrel::Dastrel(const std::string& clientId, const std::string& serviceAddress) : BaseServiceManager(clientId, 1)
{
    SetServiceAddress(serviceAddress);
}

// Threads still inside these methods have to be out before the Dastrel part is destroyed; the base
// destructor's own drain would come too late.
Dastrel::~Dastrel()
{
    DrainCallers();
}

// Gives null for a number outside the table; the calls below turn that into a refusal before they
// build an address.
const char* Dastrel::GetTransportName(int32_t transport)
{
    if (transport < 0 || transport >= kTransportCount) {
        return nullptr;
    }
    return kTransportNames[static_cast<size_t>(transport)];
}

int32_t Dastrel::RegisterEndpoint(TolmarRequest* handle, const std::string& token, int32_t transport,
                                  const std::string& endpoint)
{
    const char* transportName = GetTransportName(transport);
    if (transportName == nullptr || endpoint.empty()) {
        return RefuseMessageCall(nullptr, nullptr);
    }
    ServiceRequest* request = MakeMessageRequest(handle, ServiceRequest::kPost, kRegisterEndpointCode);
    RequestBuilder(GetServiceAddress())
        .Path("/transports")
        .PathPart("/", transportName)
        .Path("/endpoints")
        .PathPart("/", endpoint)
        .Token(token)
        .ApplyTo(*request);
    return SendCompleteRequest(request);
}

// Takes no endpoint: the address names only the transport, and the removal is a POST to
// "/endpoints/delete" rather than a DELETE.
int32_t Dastrel::UnregisterEndpoints(TolmarRequest* handle, const std::string& token, int32_t transport)
{
    const char* transportName = GetTransportName(transport);
    if (transportName == nullptr) {
        return RefuseMessageCall(nullptr, nullptr);
    }
    ServiceRequest* request = MakeMessageRequest(handle, ServiceRequest::kPost, kUnregisterEndpointsCode);
    RequestBuilder(GetServiceAddress())
        .Path("/transports")
        .PathPart("/", transportName)
        .Path("/endpoints/delete")
        .Token(token)
        .ApplyTo(*request);
    return SendCompleteRequest(request);
}

// The recipient is one path step made of type and name joined by a colon, as in
// "/messages/inbox/type:user", so both must be non-empty. The content comes from either the
// payload or the options, never both. With neither, the message still goes out with just its
// control fields.
int32_t Dastrel::SendMessage(TolmarRequest* handle, const std::string& token, int32_t transport,
                             const std::string& userName, int32_t credentialType, const std::string& replaceLabel,
                             int32_t delay, bool alert, const MessageOptions* content, const char* payload,
                             int32_t payloadLength)
{
    const char* transportName = GetTransportName(transport);
    const std::string typeName = GetAccountTypeName(credentialType);
    if (transportName == nullptr || userName.empty() || typeName.empty()) {
        return RefuseMessageCall(nullptr, nullptr);
    }
    ServiceRequest* request = MakeMessageRequest(handle, ServiceRequest::kPost, kSendMessageCode);
    RequestBuilder builder(GetServiceAddress());
    builder.Path("/messages")
        .PathPart("/", transportName)
        .PathPart("/", typeName)
        .PathPart(":", userName)
        .Token(token)
        .Text("&replace_label=", replaceLabel)
        .Signed("&delay=", delay)
        .Flag("&alert_mordane=True", alert);
    // The order matters: the content must be in the builder before ApplyTo passes it on, and the
    // extras follow because they are written to the request itself.
    AddMessageContent(builder, content, payload, payloadLength);
    builder.ApplyTo(*request);
    AddMessageExtras(*request, content, payloadLength);
    return SendCompleteRequest(request);
}

// The path fixes the transport to "inbox", so there is no number to check, and the recipients
// travel in the credentials field instead of the path.
int32_t Dastrel::SendMulticast(TolmarRequest* handle, const std::string& token, const std::string& credentials,
                               const MessageOptions* content, const char* payload, int32_t payloadLength)
{
    ServiceRequest* request = MakeMessageRequest(handle, ServiceRequest::kPost, kSendMulticastCode);
    RequestBuilder builder(GetServiceAddress());
    builder.Path("/messages/inbox/multicast").Token(token).Text("&credentials=", credentials);
    AddMessageContent(builder, content, payload, payloadLength);
    builder.ApplyTo(*request);
    AddMessageExtras(*request, content, payloadLength);
    return SendCompleteRequest(request);
}

int32_t Dastrel::GetMessages(TolmarRequest* handle, const std::string& token, int32_t transport, bool deleteAfterRead,
                             uint8_t** data, int32_t* size)
{
    const char* transportName = GetTransportName(transport);
    if (transportName == nullptr) {
        // Passing the outputs on gives the caller a null pointer and size 0 instead of stale
        // values.
        return RefuseMessageCall(data, size);
    }
    ServiceRequest* request = MakeMessageRequest(handle, ServiceRequest::kGet, kGetMessagesCode);
    RequestBuilder(GetServiceAddress())
        .Path("/messages")
        .PathPart("/", transportName)
        .Path("/me")
        .Token(token)
        .Flag("&delete=1", deleteAfterRead)
        .ApplyTo(*request);
    return SendCompleteRequestWithData(request, data, size);
}

// An empty id is refused because the path without it is the one GetMessages uses to read them all.
int32_t Dastrel::GetMessage(TolmarRequest* handle, const std::string& token, int32_t transport,
                            const std::string& messageId, uint8_t** data, int32_t* size)
{
    const char* transportName = GetTransportName(transport);
    if (transportName == nullptr || messageId.empty()) {
        return RefuseMessageCall(data, size);
    }
    ServiceRequest* request = MakeMessageRequest(handle, ServiceRequest::kGet, kGetMessageCode);
    RequestBuilder(GetServiceAddress())
        .Path("/messages")
        .PathPart("/", transportName)
        .Path("/me")
        .PathPart("/", messageId)
        .Token(token)
        .ApplyTo(*request);
    return SendCompleteRequestWithData(request, data, size);
}

// The same path and method without an id belong to DeleteMessages, so an empty id is refused
// rather than risk addressing all messages.
int32_t Dastrel::DeleteMessage(TolmarRequest* handle, const std::string& token, int32_t transport,
                               const std::string& messageId)
{
    const char* transportName = GetTransportName(transport);
    if (transportName == nullptr || messageId.empty()) {
        return RefuseMessageCall(nullptr, nullptr);
    }
    ServiceRequest* request = MakeMessageRequest(handle, ServiceRequest::kDelete, kDeleteMessageCode);
    RequestBuilder(GetServiceAddress())
        .Path("/messages")
        .PathPart("/", transportName)
        .Path("/me")
        .PathPart("/", messageId)
        .Token(token)
        .ApplyTo(*request);
    return SendCompleteRequest(request);
}

int32_t Dastrel::DeleteMessages(TolmarRequest* handle, const std::string& token, int32_t transport)
{
    const char* transportName = GetTransportName(transport);
    if (transportName == nullptr) {
        return RefuseMessageCall(nullptr, nullptr);
    }
    ServiceRequest* request = MakeMessageRequest(handle, ServiceRequest::kDelete, kDeleteMessagesCode);
    RequestBuilder(GetServiceAddress())
        .Path("/messages")
        .PathPart("/", transportName)
        .Path("/me")
        .Token(token)
        .ApplyTo(*request);
    return SendCompleteRequest(request);
}

// Both directions are POSTs under one request code, told apart by the path's ending; cancelling by
// kSubscribeListCode therefore hits subscribing and unsubscribing alike.
int32_t Dastrel::SubscribeList(TolmarRequest* handle, const std::string& token, const std::string& listName,
                               bool unsubscribe)
{
    if (listName.empty()) {
        return RefuseMessageCall(nullptr, nullptr);
    }
    ServiceRequest* request = MakeMessageRequest(handle, ServiceRequest::kPost, kSubscribeListCode);
    RequestBuilder(GetServiceAddress())
        .Path("/lists")
        .PathPart("/", listName)
        .Path(unsubscribe ? "/me/unsubscribe" : "/me")
        .Token(token)
        .ApplyTo(*request);
    return SendCompleteRequest(request);
}

// There is no transport or id to validate, so this call has no refusal path.
int32_t Dastrel::GetLists(TolmarRequest* handle, const std::string& token, uint8_t** data, int32_t* size)
{
    ServiceRequest* request = MakeMessageRequest(handle, ServiceRequest::kGet, kGetListsCode);
    RequestBuilder(GetServiceAddress()).Path("/lists/me").Token(token).ApplyTo(*request);
    return SendCompleteRequestWithData(request, data, size);
}

// Uses RegisterEndpoint's address without the endpoint step; the method, GET here and POST there,
// tells listing from adding.
int32_t Dastrel::GetEndpoints(TolmarRequest* handle, const std::string& token, int32_t transport, uint8_t** data,
                              int32_t* size)
{
    const char* transportName = GetTransportName(transport);
    if (transportName == nullptr) {
        return RefuseMessageCall(data, size);
    }
    ServiceRequest* request = MakeMessageRequest(handle, ServiceRequest::kGet, kGetEndpointsCode);
    RequestBuilder(GetServiceAddress())
        .Path("/transports")
        .PathPart("/", transportName)
        .Path("/endpoints")
        .Token(token)
        .ApplyTo(*request);
    return SendCompleteRequestWithData(request, data, size);
}

}  // namespace tolmar
