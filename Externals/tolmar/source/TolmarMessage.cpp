// The message service's operations: push endpoints per transport, messages
// to one account or to several inboxes, the account's messages and its list
// subscriptions. Each is one exchange of the message client through the
// shared function and request forms, after a login with "message".

#include <cstdlib>
#include <sstream>

#include <json/writer.h>

#include "tolmar/Dastrel.h"
#include "tolmar/Tolmar.h"
#include "tolmar/TolmarRequest.h"

namespace tolmar {

namespace {

constexpr const char* kMessageScope = "message";
// Transports count from 0, so the highest valid one is the count less one: 6 for seven transports.
constexpr int32_t kLastTransport = Dastrel::kTransportCount - 1;

BaseServiceManager* MakeMessageClient(const std::string& clientId, const std::string& address)
{
    // Ownership passes to the caller of the facade's maker, as the client is a plain new object.
    return new Dastrel(clientId, address);
}

// An unchecked downcast, valid only for clients made by MakeMessageClient. The send steps that use
// it must therefore run under kMessageFacade.
Dastrel& Messages(BaseServiceManager& client)
{
    return static_cast<Dastrel&>(client);
}

// Building a std::string from null is undefined, so null is mapped to an empty text before it
// reaches a required text or the client.
std::string MessageText(const char* text)
{
    return text != nullptr ? text : "";
}

const Json::Value& MessageValue(TolmarRequest& request, const char* name)
{
    // Read through a const reference so that asking for an optional field does not insert it:
    // JsonCpp's non-const operator[] would leave a null member in the caller's parameters.
    return static_cast<const Json::Value&>(request.Parameters())[name];
}

// A missing field and one of another type both read as an empty text, so a caller that must tell
// them apart has to check the parameter beforehand.
std::string MessageParameter(TolmarRequest& request, const char* name)
{
    const Json::Value& value = MessageValue(request, name);
    return value.isString() ? value.asString() : std::string();
}

// The caller picks the fallback to suit the field: -1 for a transport or credential type, where 0
// could be taken for a real one, and 0 for a delay. A number too large for an int, such as
// 3000000000, also gives the fallback.
int32_t MessageNumber(TolmarRequest& request, const char* name, int32_t absent)
{
    const Json::Value& value = MessageValue(request, name);
    return value.isInt() ? value.asInt() : absent;
}

// False unless the field is a real boolean; the type test keeps asBool from turning a number such
// as 1 into true.
bool MessageFlag(TolmarRequest& request, const char* name)
{
    const Json::Value& value = MessageValue(request, name);
    return value.isBool() && value.asBool();
}

// The transport of a request form: an integer naming one of the seven.
RequestParameter TransportParameter(const char* name)
{
    // The upper bound must agree with the transports that Dastrel can name, because the function
    // forms test by name through IsTransport while the request forms rely on this range.
    return {name, Json::intValue, false, false, false, kLastTransport};
}

FunctionCall MessageCall(int32_t code, int32_t accountType, std::vector<std::string> texts)
{
    FunctionCall call;
    call.requestCode = code;
    call.accountType = accountType;
    // The list was taken by value, so it can be moved into the call without a second copy of the
    // texts.
    call.requiredTexts = std::move(texts);
    return call;
}

// A function form whose input the shared steps cannot check (a transport, a
// recipient type, the credentials' kind): -21 still comes first, then -22
// before any login.
int32_t RunCheckedMessageForm(Tolmar& core, bool accepted, const FunctionCall& call, const ServiceSend& send)
{
    // Tested here although this helper goes on to the shared form, because the input test below
    // would otherwise answer first: before initialization, a bad transport must give -21, not -22.
    if (!Tolmar::IsInitialized()) {
        return Tolmar::kResultNotInitialized;
    }
    // accepted was worked out by the caller before this call, so its test must not depend on the
    // service being initialized.
    if (!accepted) {
        return Tolmar::kResultMissingParameter;
    }
    // Reached only with accepted input, so send never sees a transport or credentials value its
    // caller's test turned down.
    return core.RunFunctionForm(Tolmar::kMessageFacade, call, send);
}

bool IsTransport(int32_t transport)
{
    // Uses the client's own name lookup as the test, so a transport is valid exactly when it has a
    // name and no second list of numbers has to be kept here.
    return Dastrel::GetTransportName(transport) != nullptr;
}

// The credentials of a multicast: tab-indented JSON text.
std::string MessageJsonText(const Json::Value& value)
{
    std::ostringstream stream;
    // The tabs and line breaks become part of the text given to SendMulticast, so another writer
    // would change what the client is handed even for equal values.
    Json::StyledStreamWriter writer("\t");
    writer.write(stream, value);
    return stream.str();
}

// A read of a function form: the entries it can read appended, and the
// exchange's result whatever the body.
int32_t AppendMessageEntries(std::vector<ServiceResponse>& out, int32_t result, uint8_t* body, int32_t length,
                             int32_t kind)
{
    // The parse result is dropped, unlike in the matchmaker's AppendRooms: a successful exchange
    // with an unreadable body returns 0 here, where a join would return -12.
    if (result == 0) {
        ParseResponseEntries(out, body, length, kind);
    }
    // Freed whether or not it was parsed; a body still null after a failure is fine for free.
    std::free(body);
    return result;
}

// A read of a request form: its entries become the response list (none
// after a failure or for a body that is not JSON); the exchange's result.
int32_t SetMessageEntries(TolmarRequest& request, int32_t result, uint8_t* body, int32_t length, int32_t kind)
{
    // Starting from an empty list means a failed read clears what an earlier use of the same
    // request left behind.
    std::vector<ServiceResponse> entries;
    if (result == 0) {
        ParseResponseEntries(entries, body, length, kind);
    }
    std::free(body);
    // Called on failure too, and after the free, so the entries must hold their own data rather
    // than point into the body.
    request.SetResponseList(entries);
    return result;
}

int32_t PayloadLength(const std::string& payload)
{
    // The client takes a signed 32-bit length, so the payload must stay below 2 GiB for the cast
    // to keep its value.
    return static_cast<int32_t>(payload.size());
}

}  // namespace

// The shared description of the service, used by each method below. Its scope is the default; the
// methods that take a scope change a copy.
const ServiceFacade Tolmar::kMessageFacade = {"message", kMessageSlot, kMessageLocateCode, kMessageScope,
                                              &MakeMessageClient};

int32_t Tolmar::MessageCreateClient()
{
    return CreateServiceClient(kMessageFacade);
}

int32_t Tolmar::StartMessageService(int32_t accountType, const char* scope)
{
    // A copy takes the caller's scope, so this start does not alter the scope that later sends and
    // reads use.
    ServiceFacade facade = kMessageFacade;
    facade.scope = scope;
    return StartService(facade, accountType);
}

int32_t Tolmar::StartMessageService(TolmarRequest& request)
{
    return StartService(kMessageFacade, request);
}

int32_t Tolmar::GetMessageRequestToken(TolmarRequest& request, const char* scope, std::string& token)
{
    // The caller's scope goes into a local facade only, as the shared one must keep "message" for
    // the other operations.
    ServiceFacade facade = kMessageFacade;
    facade.scope = scope;
    return GetCallerRequestToken(facade, request, token);
}

int32_t Tolmar::MessageCancelAllRequests()
{
    return CancelServiceRequests(kMessageFacade);
}

int32_t Tolmar::MessageRegisterEndpoint(const char* endpoint, int32_t transport, int32_t accountType)
{
    // Converted once, ahead of the call, so that the text checked as required and the text sent
    // are the same string. It outlives the step, which holds it by reference.
    const std::string text = MessageText(endpoint);
    // Takes the checked form because the shared steps know nothing of transports; *this is passed
    // as the helper is a free function.
    return RunCheckedMessageForm(*this, IsTransport(transport),
                                 MessageCall(Dastrel::kRegisterEndpointCode, accountType, {text}),
                                 [&](BaseServiceManager& client, const std::string& token) {
                                     return Messages(client).RegisterEndpoint(nullptr, token, transport, text);
                                 });
}

int32_t Tolmar::MessageRegisterEndpoint(TolmarRequest& request)
{
    // The endpoint and the transport are described in the parameter list, so no test like
    // IsTransport is made here; the values are read from the request again when the step runs.
    return RunRequestForm(kMessageFacade, request, Dastrel::kRegisterEndpointCode,
                          {{"endpoint", Json::stringValue, false, false, true}, TransportParameter("transport")}, true,
                          [&](BaseServiceManager& client, const std::string& token) {
                              return Messages(client).RegisterEndpoint(&request, token,
                                                                       MessageNumber(request, "transport", -1),
                                                                       MessageParameter(request, "endpoint"));
                          });
}

int32_t Tolmar::MessageUnregisterEndpoints(int32_t transport, int32_t accountType)
{
    // There is no text to require, hence the empty list; the transport is the only input that can
    // be turned down here.
    return RunCheckedMessageForm(*this, IsTransport(transport),
                                 MessageCall(Dastrel::kUnregisterEndpointsCode, accountType, {}),
                                 [&](BaseServiceManager& client, const std::string& token) {
                                     return Messages(client).UnregisterEndpoints(nullptr, token, transport);
                                 });
}

int32_t Tolmar::MessageUnregisterEndpoints(TolmarRequest& request)
{
    // The step reads the transport with -1 as fallback, so a value that is not an integer cannot
    // pass for transport 0 and unregister the wrong endpoints.
    return RunRequestForm(kMessageFacade, request, Dastrel::kUnregisterEndpointsCode, {TransportParameter("transport")},
                          true, [&](BaseServiceManager& client, const std::string& token) {
                              return Messages(client).UnregisterEndpoints(&request, token,
                                                                          MessageNumber(request, "transport", -1));
                          });
}

int32_t Tolmar::MessageSend(const char* username, int32_t transport, int32_t credentialType, const char* replaceLabel,
                            int32_t delay, const MessageOptions* content, const char* payload, int32_t payloadLength,
                            bool alert, int32_t accountType)
{
    const std::string user = MessageText(username);
    // Two account types are in play: credentialType belongs to the recipient and is tested here,
    // while accountType is the one that logs in and is left to the shared steps. A bad transport
    // and a bad credentialType give the same -22.
    return RunCheckedMessageForm(*this, IsTransport(transport) && IsAccountType(credentialType),
                                 MessageCall(Dastrel::kSendMessageCode, accountType, {user}),
                                 [&](BaseServiceManager& client, const std::string& token) {
                                     // The content and payload pointers go to the client as they
                                     // came, nulls included, and the length is the caller's own.
                                     // Only the replace label is mapped from null to an empty
                                     // text.
                                     return Messages(client).SendMessage(nullptr, token, transport, user,
                                                                         credentialType, MessageText(replaceLabel),
                                                                         delay, alert, content, payload, payloadLength);
                                 });
}

int32_t Tolmar::MessageSend(TolmarRequest& request)
{
    // What the parameter list leaves optional gets its fallback in the step: an empty label and
    // payload, a delay of 0 and no alert. The message options are not a parameter; they come from
    // the request's own SetMessageOptions.
    return RunRequestForm(kMessageFacade, request, Dastrel::kSendMessageCode,
                          {TransportParameter("transport"),
                           {"username", Json::stringValue, false, false, true},
                           {"credential_type", Json::intValue, false, true},
                           {"replace_label", Json::stringValue, true},
                           {"delay", Json::intValue, true},
                           {"payload", Json::stringValue, true},
                           {"alert_mordane", Json::booleanValue, true}},
                          true, [&](BaseServiceManager& client, const std::string& token) {
                              // Kept in a local because the client is given a bare pointer into
                              // it, which must stay valid for the whole call. Its length is taken
                              // from the string, so a zero byte inside the text does not cut it
                              // short.
                              const std::string payload = MessageParameter(request, "payload");
                              return Messages(client).SendMessage(
                                  &request, token, MessageNumber(request, "transport", -1),
                                  MessageParameter(request, "username"), MessageNumber(request, "credential_type", -1),
                                  MessageParameter(request, "replace_label"), MessageNumber(request, "delay", 0),
                                  MessageFlag(request, "alert_mordane"), request.GetMessageOptions(), payload.c_str(),
                                  PayloadLength(payload));
                          });
}

int32_t Tolmar::MessageSendToInboxes(const Json::Value& credentials, const MessageOptions* content, const char* payload,
                                     int32_t payloadLength, int32_t accountType)
{
    // Only the kind of the value is tested, not its elements: an empty array is accepted and goes
    // on to the client as text.
    return RunCheckedMessageForm(*this, credentials.isArray(),
                                 MessageCall(Dastrel::kSendMulticastCode, accountType, {}),
                                 [&](BaseServiceManager& client, const std::string& token) {
                                     // The credentials are turned into text inside the step, so
                                     // nothing is written out when an earlier check ends the call.
                                     return Messages(client).SendMulticast(nullptr, token, MessageJsonText(credentials),
                                                                           content, payload, payloadLength);
                                 });
}

int32_t Tolmar::MessageSendToInboxes(TolmarRequest& request)
{
    // The array type is declared in the parameter list, which stands in for the isArray test of
    // the function form.
    return RunRequestForm(kMessageFacade, request, Dastrel::kSendMulticastCode,
                          {{"credentials", Json::arrayValue}, {"payload", Json::stringValue, true}}, true,
                          [&](BaseServiceManager& client, const std::string& token) {
                              // Held in a local for the length of the call, as in MessageSend,
                              // since c_str() points into it.
                              const std::string payload = MessageParameter(request, "payload");
                              return Messages(client).SendMulticast(
                                  &request, token, MessageJsonText(MessageValue(request, "credentials")),
                                  request.GetMessageOptions(), payload.c_str(), PayloadLength(payload));
                          });
}

int32_t Tolmar::MessageGetMessages(int32_t transport, bool deleteAfterRetrieval, std::vector<ServiceResponse>& outList,
                                   int32_t accountType)
{
    // The step adds to outList by reference: entries already there stay, and a failed exchange
    // adds none.
    return RunCheckedMessageForm(*this, IsTransport(transport), MessageCall(Dastrel::kGetMessagesCode, accountType, {}),
                                 [&](BaseServiceManager& client, const std::string& token) {
                                     uint8_t* body = nullptr;
                                     int32_t length = 0;
                                     const int32_t result = Messages(client).GetMessages(
                                         nullptr, token, transport, deleteAfterRetrieval, &body, &length);
                                     return AppendMessageEntries(outList, result, body, length, kMessageEntryKind);
                                 });
}

int32_t Tolmar::MessageGetMessages(TolmarRequest& request)
{
    // "delete" may be left out and then reads as false, so a request must ask for deletion
    // explicitly.
    return RunRequestForm(kMessageFacade, request, Dastrel::kGetMessagesCode,
                          {TransportParameter("transport"), {"delete", Json::booleanValue, true}}, true,
                          [&](BaseServiceManager& client, const std::string& token) {
                              uint8_t* body = nullptr;
                              int32_t length = 0;
                              const int32_t result =
                                  Messages(client).GetMessages(&request, token, MessageNumber(request, "transport", -1),
                                                               MessageFlag(request, "delete"), &body, &length);
                              // Each read passes its own entry kind to the parser; this one shares
                              // kMessageEntryKind with the read of a single message.
                              return SetMessageEntries(request, result, body, length, kMessageEntryKind);
                          });
}

int32_t Tolmar::MessageGetMessage(int32_t transport, const char* msgid, std::vector<ServiceResponse>& outList,
                                  int32_t accountType)
{
    // The id is copied before the checks, so a null becomes an empty required text instead of
    // reaching the client.
    const std::string id = MessageText(msgid);
    return RunCheckedMessageForm(
        *this, IsTransport(transport), MessageCall(Dastrel::kGetMessageCode, accountType, {id}),
        [&](BaseServiceManager& client, const std::string& token) {
            uint8_t* body = nullptr;
            int32_t length = 0;
            const int32_t result = Messages(client).GetMessage(nullptr, token, transport, id, &body, &length);
            // A single message is still delivered through the list, so the caller looks for it at
            // the end of outList and not at its front if the list was not empty.
            return AppendMessageEntries(outList, result, body, length, kMessageEntryKind);
        });
}

int32_t Tolmar::MessageGetMessage(TolmarRequest& request)
{
    return RunRequestForm(kMessageFacade, request, Dastrel::kGetMessageCode,
                          {TransportParameter("transport"), {"msgid", Json::stringValue, false, false, true}}, true,
                          [&](BaseServiceManager& client, const std::string& token) {
                              uint8_t* body = nullptr;
                              int32_t length = 0;
                              const int32_t result =
                                  Messages(client).GetMessage(&request, token, MessageNumber(request, "transport", -1),
                                                              MessageParameter(request, "msgid"), &body, &length);
                              // Replaces the request's whole response list, where the function
                              // form adds to the caller's.
                              return SetMessageEntries(request, result, body, length, kMessageEntryKind);
                          });
}

int32_t Tolmar::MessageDeleteMessage(const char* msgid, int32_t transport, int32_t accountType)
{
    // One string serves both as the required text and as the id to delete, so the id that was
    // checked is the one deleted.
    const std::string id = MessageText(msgid);
    return RunCheckedMessageForm(*this, IsTransport(transport),
                                 MessageCall(Dastrel::kDeleteMessageCode, accountType, {id}),
                                 [&](BaseServiceManager& client, const std::string& token) {
                                     return Messages(client).DeleteMessage(nullptr, token, transport, id);
                                 });
}

int32_t Tolmar::MessageDeleteMessage(TolmarRequest& request)
{
    // Both fields are read inside the step, so the parameters must not be changed until the
    // operation is over.
    return RunRequestForm(kMessageFacade, request, Dastrel::kDeleteMessageCode,
                          {TransportParameter("transport"), {"msgid", Json::stringValue, false, false, true}}, true,
                          [&](BaseServiceManager& client, const std::string& token) {
                              return Messages(client).DeleteMessage(&request, token,
                                                                    MessageNumber(request, "transport", -1),
                                                                    MessageParameter(request, "msgid"));
                          });
}

int32_t Tolmar::MessageDeleteAllMessages(int32_t transport, int32_t accountType)
{
    // Names no message, so the transport test is what stands between a wrong number and the
    // deletion of everything on a transport.
    return RunCheckedMessageForm(*this, IsTransport(transport),
                                 MessageCall(Dastrel::kDeleteMessagesCode, accountType, {}),
                                 [&](BaseServiceManager& client, const std::string& token) {
                                     return Messages(client).DeleteMessages(nullptr, token, transport);
                                 });
}

int32_t Tolmar::MessageDeleteAllMessages(TolmarRequest& request)
{
    // "msgids" must be a text, though every message of the transport goes.
    return RunRequestForm(kMessageFacade, request, Dastrel::kDeleteMessagesCode,
                          {TransportParameter("transport"), {"msgids", Json::stringValue}}, true,
                          [&](BaseServiceManager& client, const std::string& token) {
                              return Messages(client).DeleteMessages(&request, token,
                                                                     MessageNumber(request, "transport", -1));
                          });
}

int32_t Tolmar::MessageSetListSubscription(const char* name, bool unsubscribe, int32_t accountType)
{
    // The list name is the only input to check and it is a text, so the plain shared form is
    // enough and RunCheckedMessageForm is not needed.
    const std::string list = MessageText(name);
    return RunFunctionForm(kMessageFacade, MessageCall(Dastrel::kSubscribeListCode, accountType, {list}),
                           [&](BaseServiceManager& client, const std::string& token) {
                               // The flag chooses the direction, and both directions use the same
                               // request code: false subscribes, true unsubscribes.
                               return Messages(client).SubscribeList(nullptr, token, list, unsubscribe);
                           });
}

int32_t Tolmar::MessageSetListSubscription(TolmarRequest& request)
{
    // "unsubscribe" is declared without the optional mark that "delete" or "alert_mordane" carry,
    // so that leaving it out is not quietly read as a subscription.
    return RunRequestForm(kMessageFacade, request, Dastrel::kSubscribeListCode,
                          {{"name", Json::stringValue, false, false, true}, {"unsubscribe", Json::booleanValue}}, true,
                          [&](BaseServiceManager& client, const std::string& token) {
                              return Messages(client).SubscribeList(&request, token, MessageParameter(request, "name"),
                                                                    MessageFlag(request, "unsubscribe"));
                          });
}

int32_t Tolmar::MessageSubscribeList(const char* name, int32_t accountType)
{
    // Only fixes the flag; the checks, the login and the result are those of
    // MessageSetListSubscription.
    return MessageSetListSubscription(name, false, accountType);
}

int32_t Tolmar::MessageUnsubscribeList(const char* name, int32_t accountType)
{
    return MessageSetListSubscription(name, true, accountType);
}

int32_t Tolmar::MessageGetLists(std::vector<ServiceResponse>& outList, int32_t accountType)
{
    // Lists belong to the account and not to a transport, so there is nothing to test before the
    // shared steps.
    return RunFunctionForm(kMessageFacade, MessageCall(Dastrel::kGetListsCode, accountType, {}),
                           [&](BaseServiceManager& client, const std::string& token) {
                               uint8_t* body = nullptr;
                               int32_t length = 0;
                               const int32_t result = Messages(client).GetLists(nullptr, token, &body, &length);
                               // Uses the list kind, as these entries are subscriptions and not
                               // messages; the wrong kind would mislabel what the parser builds.
                               return AppendMessageEntries(outList, result, body, length, kMessageListEntryKind);
                           });
}

int32_t Tolmar::MessageGetLists(TolmarRequest& request)
{
    // Has no parameters to declare but still logs in, as the true shows.
    return RunRequestForm(kMessageFacade, request, Dastrel::kGetListsCode, std::vector<RequestParameter>(), true,
                          [&](BaseServiceManager& client, const std::string& token) {
                              uint8_t* body = nullptr;
                              int32_t length = 0;
                              const int32_t result = Messages(client).GetLists(&request, token, &body, &length);
                              return SetMessageEntries(request, result, body, length, kMessageListEntryKind);
                          });
}

int32_t Tolmar::MessageGetEndpoints(int32_t transport, std::vector<ServiceResponse>& outList, int32_t accountType)
{
    // The transport is tested first, so a number without a name costs neither a login nor an
    // exchange.
    return RunCheckedMessageForm(
        *this, IsTransport(transport), MessageCall(Dastrel::kGetEndpointsCode, accountType, {}),
        [&](BaseServiceManager& client, const std::string& token) {
            uint8_t* body = nullptr;
            int32_t length = 0;
            const int32_t result = Messages(client).GetEndpoints(nullptr, token, transport, &body, &length);
            // Endpoints have a kind of their own, the third one this service uses.
            return AppendMessageEntries(outList, result, body, length, kMessageEndpointEntryKind);
        });
}

int32_t Tolmar::MessageGetEndpoints(TolmarRequest& request)
{
    return RunRequestForm(kMessageFacade, request, Dastrel::kGetEndpointsCode, {TransportParameter("transport")}, true,
                          [&](BaseServiceManager& client, const std::string& token) {
                              uint8_t* body = nullptr;
                              int32_t length = 0;
                              const int32_t result = Messages(client).GetEndpoints(
                                  &request, token, MessageNumber(request, "transport", -1), &body, &length);
                              // An empty response list can mean no endpoints, a failed exchange or
                              // an unreadable body; the result separates only the failure from the
                              // other two.
                              return SetMessageEntries(request, result, body, length, kMessageEndpointEntryKind);
                          });
}

}  // namespace tolmar
