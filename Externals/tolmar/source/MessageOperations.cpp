/*
 * Connects numeric request codes to the messaging calls of the Tolmar instance. Each operation
 * comes in two forms: a typed one, which unpacks named JSON parameters from a TypedRequest into
 * plain arguments, and a handle one, which passes a TolmarRequest straight on to the matching
 * member function. Both stand in one table that RegisterMessageOperations copies into the dispatch
 * tables, so a code reaches the same operation by either route. The typed functions do no
 * validation of their own: a missing or mistyped parameter becomes a fallback value, and the
 * call's result is returned unchanged.
 */
#include "MessageOperations.h"

#include <string>
#include <vector>

#include "tolmar/RequestDispatch.h"
#include "tolmar/Tolmar.h"
#include "tolmar/TolmarRequest.h"
#include "tolmar/TypedRequest.h"

namespace tolmar {

namespace {

// Looked up anew on each call and dereferenced unchecked, so the instance must exist by the time
// an operation runs. Registration itself doesn't need it.
Tolmar& MessageCore()
{
    return *Tolmar::GetInstance();
}

// The const access leaves the parameters unchanged when the name is absent. A number or any other
// non-string gives empty text, not its printed form.
std::string MessageStoredText(const TypedRequest& request, const char* name)
{
    const Json::Value& value = request.parameters[name];
    return value.isString() ? value.asString() : std::string();
}

// An absent number gives -1, which no transport or account type accepts.
int32_t MessageStoredNumber(const TypedRequest& request, const char* name, int32_t absent = -1)
{
    // Text such as "3" is not converted, and a number outside the int range also gives the
    // fallback.
    const Json::Value& value = request.parameters[name];
    return value.isInt() ? value.asInt() : absent;
}

// Only a JSON true counts. A number 1, the text "true" and an absent name all give false.
bool MessageStoredFlag(const TypedRequest& request, const char* name)
{
    const Json::Value& value = request.parameters[name];
    return value.isBool() && value.asBool();
}

int32_t MessageStoredAccount(const TypedRequest& request)
{
    return MessageStoredNumber(request, "accountType");
}

// Picks the caller's list if there is one, otherwise the scratch list, whose contents are dropped
// when the operation returns. The cast is unchecked, so listOutput must point to exactly this
// vector type, and scratch must outlive the returned reference.
std::vector<ServiceResponse>& MessageStoredList(TypedRequest& request, std::vector<ServiceResponse>& scratch)
{
    return request.listOutput != nullptr ? *static_cast<std::vector<ServiceResponse>*>(request.listOutput) : scratch;
}

int32_t TypedMessageRegisterEndpoint(TypedRequest& r)
{
    return MessageCore().MessageRegisterEndpoint(MessageStoredText(r, "endpoint").c_str(),
                                                 MessageStoredNumber(r, "transport"), MessageStoredAccount(r));
}

int32_t TypedMessageUnregisterEndpoints(TypedRequest& r)
{
    return MessageCore().MessageUnregisterEndpoints(MessageStoredNumber(r, "transport"), MessageStoredAccount(r));
}

int32_t TypedMessageSend(TypedRequest& r)
{
    // Held in a local so that the pointer and the length below come from the same string. The
    // explicit length also covers payloads with zero bytes inside.
    const std::string payload = MessageStoredText(r, "payload");
    // An absent delay falls back to 0 here, unlike the other numbers, which fall back to -1. The
    // message content is lent by raw pointer and r keeps its hold on it.
    return MessageCore().MessageSend(
        MessageStoredText(r, "receiver_username").c_str(), MessageStoredNumber(r, "transport"),
        MessageStoredNumber(r, "receiver_credential_type"), MessageStoredText(r, "replace_label").c_str(),
        MessageStoredNumber(r, "delay", 0), r.messageContent.get(), payload.c_str(),
        static_cast<int32_t>(payload.size()), MessageStoredFlag(r, "alert_mordane"), MessageStoredAccount(r));
}

int32_t TypedMessageSendToInboxes(TypedRequest& r)
{
    // The credentials go on as raw JSON, whatever their type, while the other inputs pass through
    // the typed readers.
    const std::string payload = MessageStoredText(r, "payload");
    return MessageCore().MessageSendToInboxes(r.parameters["credentials"], r.messageContent.get(), payload.c_str(),
                                              static_cast<int32_t>(payload.size()), MessageStoredAccount(r));
}

int32_t TypedMessageGetMessages(TypedRequest& r)
{
    std::vector<ServiceResponse> scratch;
    return MessageCore().MessageGetMessages(MessageStoredNumber(r, "forTransport"),
                                            MessageStoredFlag(r, "deleteAfterRetrieval"), MessageStoredList(r, scratch),
                                            MessageStoredAccount(r));
}

int32_t TypedMessageGetMessage(TypedRequest& r)
{
    std::vector<ServiceResponse> scratch;
    return MessageCore().MessageGetMessage(MessageStoredNumber(r, "forTransport"),
                                           MessageStoredText(r, "msgid").c_str(), MessageStoredList(r, scratch),
                                           MessageStoredAccount(r));
}

int32_t TypedMessageDeleteMessage(TypedRequest& r)
{
    return MessageCore().MessageDeleteMessage(MessageStoredText(r, "msgid").c_str(),
                                              MessageStoredNumber(r, "forTransport"), MessageStoredAccount(r));
}

int32_t TypedMessageDeleteAllMessages(TypedRequest& r)
{
    return MessageCore().MessageDeleteAllMessages(MessageStoredNumber(r, "forTransport"), MessageStoredAccount(r));
}

int32_t TypedMessageSetListSubscription(TypedRequest& r)
{
    const std::string name = MessageStoredText(r, "listName");
    // One request code serves both directions. Without the flag the operation subscribes.
    if (MessageStoredFlag(r, "unsubscribe")) {
        return MessageCore().MessageUnsubscribeList(name.c_str(), MessageStoredAccount(r));
    }
    return MessageCore().MessageSubscribeList(name.c_str(), MessageStoredAccount(r));
}

int32_t TypedMessageGetLists(TypedRequest& r)
{
    std::vector<ServiceResponse> scratch;
    return MessageCore().MessageGetLists(MessageStoredList(r, scratch), MessageStoredAccount(r));
}

int32_t TypedMessageGetEndpoints(TypedRequest& r)
{
    std::vector<ServiceResponse> scratch;
    return MessageCore().MessageGetEndpoints(MessageStoredNumber(r, "forTransport"), MessageStoredList(r, scratch),
                                             MessageStoredAccount(r));
}

// The member is a template argument, so each instantiation is a plain stateless function that fits
// the table. The parameter type also selects the TolmarRequest overload where a member name has
// several.
template <int32_t (Tolmar::*Form)(TolmarRequest&)>
int32_t RunMessageForm(TolmarRequest& request)
{
    return (MessageCore().*Form)(request);
}

// One row keeps both forms of an operation beside its code, so they can't be registered under
// different codes.
struct MessageDispatchEntry {
    int32_t code;
    TypedOperation typed;
    HandleOperation handle;
};

constexpr MessageDispatchEntry kMessageOperations[] = {
    {3501, &TypedMessageRegisterEndpoint, &RunMessageForm<&Tolmar::MessageRegisterEndpoint>},
    {3502, &TypedMessageUnregisterEndpoints, &RunMessageForm<&Tolmar::MessageUnregisterEndpoints>},
    {3503, &TypedMessageSend, &RunMessageForm<&Tolmar::MessageSend>},
    {3504, &TypedMessageSendToInboxes, &RunMessageForm<&Tolmar::MessageSendToInboxes>},
    {3505, &TypedMessageGetMessages, &RunMessageForm<&Tolmar::MessageGetMessages>},
    {3506, &TypedMessageGetMessage, &RunMessageForm<&Tolmar::MessageGetMessage>},
    {3507, &TypedMessageDeleteMessage, &RunMessageForm<&Tolmar::MessageDeleteMessage>},
    {3508, &TypedMessageDeleteAllMessages, &RunMessageForm<&Tolmar::MessageDeleteAllMessages>},
    {3509, &TypedMessageSetListSubscription, &RunMessageForm<&Tolmar::MessageSetListSubscription>},
    {3510, &TypedMessageGetLists, &RunMessageForm<&Tolmar::MessageGetLists>},
    {3511, &TypedMessageGetEndpoints, &RunMessageForm<&Tolmar::MessageGetEndpoints>},
};

}  // namespace

void RegisterMessageOperations()
{
    for (const MessageDispatchEntry& entry : kMessageOperations) {
        SetTypedOperation(entry.code, entry.typed);
        SetHandleOperation(entry.code, entry.handle);
    }
}

}  // namespace tolmar
