/*
 * Checks the message calls of Tolmar as plain functions, as request handles and as typed records,
 * by comparing their results with the log of the loopback services. One table fixes what each call
 * sends, another what is refused before anything is sent, and further tests follow messages from
 * sending to deletion. Queued calls report through a MessageHeard, whose event the test waits for
 * before it reads the outcome. The last two tests cover a cancel that arrives while a service is
 * still being located, and the Dastrel client used directly without the core.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <json/writer.h>

#include "StorageTestKit.h"
#include "tolmar/Dastrel.h"
#include "tolmar/MessageOptions.h"
#include "tolmar/RequestDispatch.h"
#include "tolmar/Tolmar.h"
#include "tolmar/TolmarRequest.h"
#include "tolmar/TypedRequest.h"
#include "zkf/core/SyncEvent.h"

namespace {

using tolmar::MessageOptions;
using tolmar::ServiceResponse;
using tolmar::Tolmar;
using tolmar::TolmarRequest;

// The JSON texts name the same kind of account by number: 16 gives the "anonymous:" prefix to a
// recipient, just as this constant does in the function form.
constexpr int32_t kMessageAnon = Tolmar::kAnonymousAccount;
using MessageForm = int32_t (Tolmar::*)(TolmarRequest&);

MessageOptions FullMessageOptions()
{
    // Each field gets a value of its own, so two fields that changed places would show in the sent
    // text.
    MessageOptions options;
    options.from = "me";
    options.body = "hi there";
    options.replyTo = "r";
    options.attachment = "a";
    options.sound = "s";
    options.launchButton = "l";
    options.templateName = "t";
    options.templateArgs = "x";
    // An extra field without a value sends nothing at all.
    options.extras = {{"b", ""}, {"a", "x y"}, {"c&d", "1"}};
    return options;
}

class MessageTest : public tolmar::test::StorageTestBase {
protected:
    void SetUp() override
    {
        // The base provides core, so it has to run before the initialisation. If that fails, gtest
        // does not run the test body.
        StorageTestBase::SetUp();
        ASSERT_EQ(core->Initialize("game", false, nullptr, nullptr), 0);
    }

public:
    // Makes the base class's helper reachable from the tables' lambdas; the handle it returns must
    // be released by the caller.
    static TolmarRequest MessageHandle(const char* parameters) { return StorageHandle(parameters); }
    static std::string MessageEncoded(const std::string& text) { return Encoded(text); }
    int32_t RunMessageForm(MessageForm form, TolmarRequest& request)
    {
        // Called through a local, for gcc 12's vptr check (see StorageTest).
        Tolmar* const target = core;
        // The handle stays with the caller, who can go on to read its result and list and must
        // release it.
        return (target->*form)(request);
    }
    int32_t RunMessageForm(MessageForm form, const char* parameters, const MessageOptions* options = nullptr)
    {
        TolmarRequest request = StorageHandle(parameters);
        if (options != nullptr) {
            // Options are a separate part of the handle and not a parameter, so they are attached
            // only when a case has some.
            request.SetMessageOptions(*options);
        }
        const int32_t result = RunMessageForm(form, request);
        // The handle ends here, so only the result is left for the caller; tests that look at
        // entries use the overload above.
        request.Release();
        return result;
    }
    // Picks out the message service's own requests, so that locating and logging in do not add to
    // the counts.
    std::vector<Json::Value> MessageRequests() { return LoggedUnder("/message/"); }
};

// What one form of one message operation sends: method, path, parameter
// text, and its result against the loopback services.
struct MessageWireCase {
    const char* name;
    std::function<int32_t(MessageTest&, Tolmar&)> call;
    const char* method;
    std::string path;
    std::string parameters;
    // Not 0 for each case: reading or deleting a single message asks for an id the service does
    // not hold, which gives 404, but the request is still sent and compared.
    int32_t result;
};

TEST_F(MessageTest, EachOperationSendsItsRequestInBothForms)
{
    const std::string token = "access_token=token-game";
    const MessageOptions options = FullMessageOptions();
    // The part shared by the cases that send options: the eight named fields in fixed order, then
    // the extra fields sorted by their key, as a map holds them. Spaces in values are encoded.
    const std::string content = "&from=me&body=" + MessageTest::MessageEncoded("hi there") +
                                "&reply_to=r&attachment=a&sound=s&launch_button=l&template=t&template_args=x&a=" +
                                MessageTest::MessageEncoded("x y") + "&c&d=1";
    Json::Value credentials(Json::arrayValue);
    credentials.append("anonymous:a");
    credentials.append("facebook:b");
    std::ostringstream styled;
    // The expected text is made with a tab-indented writer because the line breaks and tabs are
    // part of what is sent. A compact writer would give the same JSON value but another text, and
    // the comparison would fail.
    Json::StyledStreamWriter("\t").write(styled, credentials);
    const std::string credentialsText = MessageTest::MessageEncoded(styled.str());
    // Shared by the function-form reads through their captures and cleared before each case.
    std::vector<ServiceResponse> list;
    const MessageWireCase cases[] = {
        {"register an endpoint, function form",
         [](MessageTest&, Tolmar& t) { return t.MessageRegisterEndpoint("dev 1", 1, kMessageAnon); }, "POST",
         "/message/transports/apns/endpoints/" + MessageTest::MessageEncoded("dev 1"), token, 0},
        {"register an endpoint, request form",
         [](MessageTest& f, Tolmar&) {
             // The transport is given as an index and sent as a name: 6 becomes "gcm" in the path,
             // 1 became "apns" in the case above.
             return f.RunMessageForm(&Tolmar::MessageRegisterEndpoint,
                                     R"({"accountType": 16, "endpoint": "e", "transport": 6})");
         },
         "POST", "/message/transports/gcm/endpoints/e", token, 0},
        {"unregister the endpoints, function form",
         [](MessageTest&, Tolmar& t) { return t.MessageUnregisterEndpoints(0, kMessageAnon); }, "POST",
         "/message/transports/c2dm/endpoints/delete", token, 0},
        {"unregister the endpoints, request form",
         [](MessageTest& f, Tolmar&) {
             return f.RunMessageForm(&Tolmar::MessageUnregisterEndpoints, R"({"accountType": 16, "transport": 4})");
         },
         "POST", "/message/transports/wns/endpoints/delete", token, 0},
        {"send with a payload: the payload alone, up to its zero byte",
         [&](MessageTest&, Tolmar& t) {
             // The length passed is 7, counting the zero byte and "more", but the sent text ends
             // at the zero byte: "payload=hi". The options are given as well and ignored, because
             // a payload takes their place.
             return t.MessageSend("bob", 2, kMessageAnon, "lbl", 30, &options, "hi\0more", 7, true, kMessageAnon);
         },
         "POST", "/message/messages/inbox/anonymous:bob",
         token + "&replace_label=lbl&delay=30&alert_mordane=True&payload=hi", 0},
        {"send without a payload: the eight options in order, then the extra fields with a value",
         [&](MessageTest&, Tolmar& t) {
             // Type 0 is the recipient's and gives "facebook:", while the sender logs in as the
             // last argument says. The empty label, the zero delay, the false flag and the missing
             // payload send nothing, so the options follow the token directly.
             return t.MessageSend("bob b", 5, 0, "", 0, &options, nullptr, 0, false, kMessageAnon);
         },
         "POST", "/message/messages/mpns/facebook:" + MessageTest::MessageEncoded("bob b"), token + content, 0},
        {"send, function form, neither payload nor options",
         [](MessageTest&, Tolmar& t) {
             // A negative delay is dropped like a zero one, and an empty payload counts as none.
             // With no options either, the token is all that is sent.
             return t.MessageSend("bob", 2, kMessageAnon, "", -4, nullptr, "", 0, false, kMessageAnon);
         },
         "POST", "/message/messages/inbox/anonymous:bob", token, 0},
        {"send, request form with a payload: none of the options",
         [&](MessageTest& f, Tolmar&) {
             // Two accounts are in play: accountType 16 is the one that logs in, credential_type 0
             // the recipient's. The payload again wins over the attached options.
             return f.RunMessageForm(&Tolmar::MessageSend,
                                     R"({"accountType": 16, "transport": 3, "username": "bob", "credential_type": 0,
                                         "payload": "p", "alert_mordane": true, "replace_label": "r"})",
                                     &options);
         },
         "POST", "/message/messages/secured/facebook:bob", token + "&replace_label=r&alert_mordane=True&payload=p", 0},
        {"send, request form, null delay: no delay, the options",
         [&](MessageTest& f, Tolmar&) {
             // Null is accepted for the delay and treated as if it were missing, whereas a delay
             // given as text is refused with -22. The false flag sends nothing.
             return f.RunMessageForm(&Tolmar::MessageSend,
                                     R"({"accountType": 16, "transport": 2, "username": "bob", "credential_type": 16,
                                         "delay": null, "alert_mordane": false})",
                                     &options);
         },
         "POST", "/message/messages/inbox/anonymous:bob", token + content, 0},
        {"send, request form with a delay",
         [](MessageTest& f, Tolmar&) {
             // The alert flag and the label may be missing altogether; with no options attached,
             // the delay is the one field after the token.
             return f.RunMessageForm(&Tolmar::MessageSend,
                                     R"({"accountType": 16, "transport": 2, "username": "bob", "credential_type": 16,
                                         "delay": 9})");
         },
         "POST", "/message/messages/inbox/anonymous:bob", token + "&delay=9", 0},
        {"to inboxes, function form: the credentials as tab-indented JSON text",
         [&](MessageTest&, Tolmar& t) {
             // No recipient appears in the path, which ends in "multicast"; the credentials travel
             // as a parameter ahead of the options.
             return t.MessageSendToInboxes(credentials, &options, nullptr, 0, kMessageAnon);
         },
         "POST", "/message/messages/inbox/multicast", token + "&credentials=" + credentialsText + content, 0},
        {"to inboxes, request form with a payload",
         [&](MessageTest& f, Tolmar&) {
             // Built by hand because the credentials are a ready JSON array and not part of the
             // text. That makes this lambda responsible for the release, after the result is
             // taken.
             TolmarRequest request = MessageTest::MessageHandle(R"({"accountType": 16, "payload": "p q"})");
             request.SetParameter("credentials", credentials);
             request.SetMessageOptions(options);
             const int32_t result = f.RunMessageForm(&Tolmar::MessageSendToInboxes, request);
             request.Release();
             return result;
         },
         "POST", "/message/messages/inbox/multicast",
         token + "&credentials=" + credentialsText + "&payload=" + MessageTest::MessageEncoded("p q"), 0},
        {"messages, function form, deleted after reading",
         [&](MessageTest&, Tolmar& t) { return t.MessageGetMessages(0, true, list, kMessageAnon); }, "GET",
         "/message/messages/c2dm/me", token + "&delete=1", 0},
        {"messages, request form",
         [](MessageTest& f, Tolmar&) {
             // A missing "delete" is allowed and means no deletion; "delete=1" is sent only when
             // the value is true, as in the next case.
             return f.RunMessageForm(&Tolmar::MessageGetMessages, R"({"accountType": 16, "transport": 1})");
         },
         "GET", "/message/messages/apns/me", token, 0},
        {"messages, request form, deleted after reading",
         [](MessageTest& f, Tolmar&) {
             return f.RunMessageForm(&Tolmar::MessageGetMessages,
                                     R"({"accountType": 16, "transport": 1, "delete": true})");
         },
         "GET", "/message/messages/apns/me", token + "&delete=1", 0},
        {"one message, function form (an unknown id is the service's 404)",
         [&](MessageTest&, Tolmar& t) { return t.MessageGetMessage(1, "M 9", list, kMessageAnon); }, "GET",
         "/message/messages/apns/me/" + MessageTest::MessageEncoded("M 9"), token, 404},
        {"one message, request form",
         [](MessageTest& f, Tolmar&) {
             // The id becomes the last part of the path, and no parameter besides the token is
             // sent.
             return f.RunMessageForm(&Tolmar::MessageGetMessage,
                                     R"({"accountType": 16, "transport": 2, "msgid": "M9"})");
         },
         "GET", "/message/messages/inbox/me/M9", token, 404},
        {"delete one message, function form",
         [](MessageTest&, Tolmar& t) { return t.MessageDeleteMessage("M9", 6, kMessageAnon); }, "DELETE",
         "/message/messages/gcm/me/M9", token, 404},
        {"delete one message, request form",
         [](MessageTest& f, Tolmar&) {
             return f.RunMessageForm(&Tolmar::MessageDeleteMessage,
                                     R"({"accountType": 16, "transport": 6, "msgid": "M9"})");
         },
         "DELETE", "/message/messages/gcm/me/M9", token, 404},
        {"delete all messages, function form",
         [](MessageTest&, Tolmar& t) { return t.MessageDeleteAllMessages(3, kMessageAnon); }, "DELETE",
         "/message/messages/secured/me", token, 0},
        {"delete all messages, request form: the ids are not sent",
         [](MessageTest& f, Tolmar&) {
             // The ids must be present, since the form refuses a handle without them, but they do
             // not narrow the deletion: the request addresses all messages of the transport.
             return f.RunMessageForm(&Tolmar::MessageDeleteAllMessages,
                                     R"({"accountType": 16, "transport": 3, "msgids": "M1,M2"})");
         },
         "DELETE", "/message/messages/secured/me", token, 0},
        {"subscribe, function form",
         [](MessageTest&, Tolmar& t) { return t.MessageSubscribeList("news", kMessageAnon); }, "POST",
         "/message/lists/news/me", token, 0},
        {"unsubscribe, function form",
         [](MessageTest&, Tolmar& t) { return t.MessageUnsubscribeList("news", kMessageAnon); }, "POST",
         "/message/lists/news/me/unsubscribe", token, 0},
        {"unsubscribe, request form",
         [](MessageTest& f, Tolmar&) {
             // One request form serves both directions. A true flag adds "/unsubscribe" to the
             // path and a false one leaves it off, where the function forms are two separate
             // calls.
             return f.RunMessageForm(&Tolmar::MessageSetListSubscription,
                                     R"({"accountType": 16, "name": "a b", "unsubscribe": true})");
         },
         "POST", "/message/lists/" + MessageTest::MessageEncoded("a b") + "/me/unsubscribe", token, 0},
        {"subscribe, request form",
         [](MessageTest& f, Tolmar&) {
             return f.RunMessageForm(&Tolmar::MessageSetListSubscription,
                                     R"({"accountType": 16, "name": "news", "unsubscribe": false})");
         },
         "POST", "/message/lists/news/me", token, 0},
        {"lists, function form", [&](MessageTest&, Tolmar& t) { return t.MessageGetLists(list, kMessageAnon); }, "GET",
         "/message/lists/me", token, 0},
        {"lists, request form",
         [](MessageTest& f, Tolmar&) { return f.RunMessageForm(&Tolmar::MessageGetLists, R"({"accountType": 16})"); },
         "GET", "/message/lists/me", token, 0},
        {"endpoints, function form",
         [&](MessageTest&, Tolmar& t) { return t.MessageGetEndpoints(4, list, kMessageAnon); }, "GET",
         "/message/transports/wns/endpoints", token, 0},
        {"endpoints, request form",
         [](MessageTest& f, Tolmar&) {
             return f.RunMessageForm(&Tolmar::MessageGetEndpoints, R"({"accountType": 16, "transport": 5})");
         },
         "GET", "/message/transports/mpns/endpoints", token, 0},
    };
    for (const MessageWireCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case logs in afresh, so its scope shows in its own authorisation.
        core->AuthLogout(kMessageAnon);
        // Empties the log after the logout, so that it holds this case's login and its one message
        // request.
        services.Reset();
        list.clear();
        EXPECT_EQ(c.call(*this, *core), c.result);
        const std::vector<Json::Value> sent = MessageRequests();
        // Fatal, because front() below needs an element.
        ASSERT_EQ(sent.size(), 1u);
        const Json::Value& request = sent.front();
        EXPECT_EQ(request["method"].asString(), c.method);
        EXPECT_EQ(request["path"].asString(), c.path);
        EXPECT_EQ(ParameterText(request), c.parameters);
        // Reads, sends and deletions all log in with the one scope "message".
        EXPECT_EQ(LoggedScopes(), std::vector<std::string>{"message"});
    }
}

TEST_F(MessageTest, ReadsGiveEntriesOfTheirKind)
{
    // State for the table below, made before the loop: two subscriptions for the list case and one
    // endpoint on transport 2. The loop does not reset the services, since the cases read what is
    // prepared here.
    ASSERT_EQ(core->MessageSubscribeList("news", kMessageAnon), 0);
    ASSERT_EQ(core->MessageSubscribeList("cars", kMessageAnon), 0);
    ASSERT_EQ(core->MessageRegisterEndpoint("dev1", 2, kMessageAnon), 0);
    // The scripted paths belong to transports 1 and 0: "apns" answers three messages, "c2dm" a
    // body that is not JSON.
    ScriptRoute("GET", "/message/messages/apns/me", 200, {R"([{"id": "1"}, {"id": "2"}, {"id": "3"}])"});
    ScriptRoute("GET", "/message/messages/c2dm/me", 200, {"not json"});
    struct Case {
        const char* name;
        std::function<int32_t(Tolmar&, std::vector<ServiceResponse>&)> function;
        const char* parameters;
        MessageForm form;
        // Entries expected from the answer alone, apart from the one the function form finds in
        // its list.
        size_t count;
        int32_t kind;
    };
    const Case cases[] = {
        {"three messages",
         [](Tolmar& t, std::vector<ServiceResponse>& l) { return t.MessageGetMessages(1, false, l, kMessageAnon); },
         R"({"accountType": 16, "transport": 1, "delete": true})", &Tolmar::MessageGetMessages, 3,
         Tolmar::kMessageEntryKind},
        {"two lists", [](Tolmar& t, std::vector<ServiceResponse>& l) { return t.MessageGetLists(l, kMessageAnon); },
         R"({"accountType": 16})", &Tolmar::MessageGetLists, 2, Tolmar::kMessageListEntryKind},
        {"one endpoint",
         [](Tolmar& t, std::vector<ServiceResponse>& l) { return t.MessageGetEndpoints(2, l, kMessageAnon); },
         R"({"accountType": 16, "transport": 2})", &Tolmar::MessageGetEndpoints, 1, Tolmar::kMessageEndpointEntryKind},
        {"a body that is not JSON: no entry, still 0",
         [](Tolmar& t, std::vector<ServiceResponse>& l) { return t.MessageGetMessages(0, false, l, kMessageAnon); },
         R"({"accountType": 16, "transport": 0})", &Tolmar::MessageGetMessages, 0, Tolmar::kMessageEntryKind},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The entry put in beforehand shows that the function form appends. Three messages give a
        // size of 4, and the bad body leaves 1.
        std::vector<ServiceResponse> list(1);
        EXPECT_EQ(c.function(*core, list), 0);
        ASSERT_EQ(list.size(), c.count + 1);
        // Starts at 1 to pass over that first entry, which did not come from the service.
        for (size_t at = 1; at < list.size(); ++at) {
            EXPECT_EQ(list[at].type, c.kind);
        }
        TolmarRequest request = MessageHandle(c.parameters);
        EXPECT_EQ(RunMessageForm(c.form, request), 0);
        // A list even when it is empty, as it is for the body that is not JSON. That body is no
        // failure for a read, which still returns 0.
        EXPECT_EQ(request.GetResponseKind(), TolmarRequest::kList);
        ASSERT_EQ(request.GetResponseList().size(), c.count);
        for (const ServiceResponse& entry : request.GetResponseList()) {
            EXPECT_EQ(entry.type, c.kind);
        }
        request.Release();
    }
}

TEST_F(MessageTest, MessagesSentAreReadAndDeletedOneByOne)
{
    // The number after each text is its length: 5 for "first", 6 for "second".
    ASSERT_EQ(core->MessageSend("bob", 6, kMessageAnon, "", 0, nullptr, "first", 5, false, kMessageAnon), 0);
    ASSERT_EQ(core->MessageSend("bob", 6, kMessageAnon, "", 0, nullptr, "second", 6, false, kMessageAnon), 0);
    std::vector<ServiceResponse> list;
    ASSERT_EQ(core->MessageGetMessages(6, false, list, kMessageAnon), 0);
    ASSERT_EQ(list.size(), 2u);
    // Copied out of the list, because the list is cleared before the id is used in the read and
    // the deletion.
    const std::string first = list[0].value["id"].asString();
    EXPECT_EQ(list[0].value["payload"].asString(), "first");
    // The reads append, so without this the size check below would count the two earlier entries
    // as well.
    list.clear();
    ASSERT_EQ(core->MessageGetMessage(6, first.c_str(), list, kMessageAnon), 0);
    ASSERT_EQ(list.size(), 1u);
    // The recipient is kept with its account prefix, the same "anonymous:bob" that forms the end
    // of the send's path.
    EXPECT_EQ(list[0].value["to"].asString(), "anonymous:bob");
    EXPECT_EQ(core->MessageDeleteMessage(first.c_str(), 6, kMessageAnon), 0);
    list.clear();
    ASSERT_EQ(core->MessageGetMessages(6, false, list, kMessageAnon), 0);
    ASSERT_EQ(list.size(), 1u);
    // The deletion took the one message with that id and left the other on the same transport.
    EXPECT_EQ(list[0].value["payload"].asString(), "second");
}

TEST_F(MessageTest, ADeleteAfterASendCarriesNoBodyOnTheReusedConnection)
{
    // Sent first, so that the connection has carried a form body before the deletion uses it.
    ASSERT_EQ(core->MessageSend("bob", 2, kMessageAnon, "", 0, nullptr, "payload text", 12, false, kMessageAnon), 0);
    // A result of 0, where an unknown id would give 404: the service names the message just sent
    // "M1".
    EXPECT_EQ(core->MessageDeleteMessage("M1", 2, kMessageAnon), 0);
    const std::vector<Json::Value> sent = MessageRequests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0]["method"].asString(), "POST");
    EXPECT_NE(sent[0]["form"].asString().find("&payload=payload%20text"), std::string::npos);
    EXPECT_EQ(sent[1]["method"].asString(), "DELETE");
    // Anything left over from the send would show in these checks, as a form body or as one of the
    // headers that describe a body. The deletion has its token in the query, while the send
    // carried its parameters in the form.
    EXPECT_EQ(sent[1]["form"].asString(), "");
    EXPECT_FALSE(sent[1]["headers"].isMember("Content-Length"));
    EXPECT_FALSE(sent[1]["headers"].isMember("Content-Type"));
    EXPECT_EQ(sent[1]["query"].asString(), "access_token=token-game");
}

TEST_F(MessageTest, RefusedCallsSendNothing)
{
    // Valid JSON of the wrong shape: the credentials must be an array, so both forms refuse an
    // object, even the empty one in the request-form case.
    Json::Value object(Json::objectValue);
    object["a"] = "anonymous:a";
    struct Case {
        const char* name;
        std::function<int32_t(MessageTest&, Tolmar&)> call;
        int32_t result;
    };
    std::vector<ServiceResponse> list;
    const Case cases[] = {
        {"delay as text",
         [](MessageTest& f, Tolmar&) {
             // The other parameters are valid, so the delay's type is the only reason for the
             // refusal. A number or null would be accepted.
             return f.RunMessageForm(&Tolmar::MessageSend, R"({"accountType": 16, "transport": 2, "username": "bob",
                                                             "credential_type": 16, "delay": "5"})");
         },
         -22},
        {"alert flag as text",
         [](MessageTest& f, Tolmar&) {
             return f.RunMessageForm(&Tolmar::MessageSend, R"({"accountType": 16, "transport": 2, "username": "bob",
                                                             "credential_type": 16, "alert_mordane": "True"})");
         },
         -22},
        {"credentials that are an object, function form",
         [&](MessageTest&, Tolmar& t) { return t.MessageSendToInboxes(object, nullptr, "p", 1, kMessageAnon); }, -22},
        {"credentials that are an object, request form",
         [](MessageTest& f, Tolmar&) {
             return f.RunMessageForm(&Tolmar::MessageSendToInboxes, R"({"accountType": 16, "credentials": {}})");
         },
         -22},
        {"delete all without the ids, request form",
         [](MessageTest& f, Tolmar&) {
             // The ids are demanded even though they would not be sent.
             return f.RunMessageForm(&Tolmar::MessageDeleteAllMessages, R"({"accountType": 16, "transport": 2})");
         },
         -22},
        {"delete all for a type not logged in",
         [](MessageTest&, Tolmar& t) { return t.MessageDeleteAllMessages(2, 3); }, -19},
        {"an account type outside the table", [&](MessageTest&, Tolmar& t) { return t.MessageGetLists(list, 20); },
         -22},
        {"without accountType",
         [](MessageTest& f, Tolmar&) { return f.RunMessageForm(&Tolmar::MessageGetLists, R"({})"); }, -22},
        {"transport 7, function form", [](MessageTest&, Tolmar& t) { return t.MessageUnregisterEndpoints(7, 16); },
         -22},
        {"transport -1, function form",
         [&](MessageTest&, Tolmar& t) { return t.MessageGetEndpoints(-1, list, kMessageAnon); }, -22},
        {"transport 7, request form",
         [](MessageTest& f, Tolmar&) {
             // Transports run from 0 to 6, so 7 is the first index past the end and -1 the last
             // before the start. Both are tried.
             return f.RunMessageForm(&Tolmar::MessageGetMessages, R"({"accountType": 16, "transport": 7})");
         },
         -22},
        {"transport 7, a send",
         [](MessageTest&, Tolmar& t) {
             return t.MessageSend("bob", 7, kMessageAnon, "", 0, nullptr, "p", 1, false, kMessageAnon);
         },
         -22},
        {"a recipient type outside the table, function form",
         [](MessageTest&, Tolmar& t) { return t.MessageSend("bob", 2, 20, "", 0, nullptr, "p", 1, false, 16); }, -22},
        {"a recipient type outside the table, request form",
         [](MessageTest& f, Tolmar&) {
             // The recipient's type is held to the account table as well as the sender's: -1 and
             // 20 are both outside it.
             return f.RunMessageForm(&Tolmar::MessageSend, R"({"accountType": 16, "transport": 2, "username": "bob",
                                                             "credential_type": -1})");
         },
         -22},
        // An empty path part would address another resource: all messages
        // of the transport, or another operation's path.
        {"empty message id, delete, request form",
         [](MessageTest& f, Tolmar&) {
             return f.RunMessageForm(&Tolmar::MessageDeleteMessage,
                                     R"({"accountType": 16, "transport": 2, "msgid": ""})");
         },
         -22},
        {"empty message id, delete, function form",
         [](MessageTest&, Tolmar& t) { return t.MessageDeleteMessage("", 2, kMessageAnon); }, -22},
        {"empty message id, read, request form",
         [](MessageTest& f, Tolmar&) {
             return f.RunMessageForm(&Tolmar::MessageGetMessage, R"({"accountType": 16, "transport": 2, "msgid": ""})");
         },
         -22},
        {"null message id, read, function form",
         [&](MessageTest&, Tolmar& t) { return t.MessageGetMessage(2, nullptr, list, kMessageAnon); }, -22},
        {"empty user name, send, request form",
         [](MessageTest& f, Tolmar&) {
             // The user name is the end of the path, after the account prefix, so it may not be
             // empty in either form.
             return f.RunMessageForm(&Tolmar::MessageSend, R"({"accountType": 16, "transport": 2, "username": "",
                                                             "credential_type": 16})");
         },
         -22},
        {"empty user name, send, function form",
         [](MessageTest&, Tolmar& t) {
             return t.MessageSend("", 2, kMessageAnon, "", 0, nullptr, "p", 1, false, kMessageAnon);
         },
         -22},
        {"empty list name, request form",
         [](MessageTest& f, Tolmar&) {
             return f.RunMessageForm(&Tolmar::MessageSetListSubscription,
                                     R"({"accountType": 16, "name": "", "unsubscribe": true})");
         },
         -22},
        {"empty list name, function form",
         [](MessageTest&, Tolmar& t) { return t.MessageUnsubscribeList("", kMessageAnon); }, -22},
        {"empty endpoint, request form",
         [](MessageTest& f, Tolmar&) {
             return f.RunMessageForm(&Tolmar::MessageRegisterEndpoint,
                                     R"({"accountType": 16, "transport": 2, "endpoint": ""})");
         },
         -22},
        {"empty endpoint, function form",
         [](MessageTest&, Tolmar& t) { return t.MessageRegisterEndpoint("", 2, kMessageAnon); }, -22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        services.Reset();
        EXPECT_EQ(c.call(*this, *core), c.result);
        EXPECT_TRUE(MessageRequests().empty());
        // Nothing under "/auth/" either: the arguments are judged before a login is tried.
        EXPECT_TRUE(LoggedUnder("/auth/").empty());
    }
    Tolmar::Shutdown();
    // Shutdown ends the old instance, so the fixture's pointer has to be renewed before its
    // helpers are used.
    core = Tolmar::GetInstance();
    EXPECT_EQ(core->MessageSubscribeList("news", kMessageAnon), Tolmar::kResultNotInitialized);
    // This call and the next have bad arguments on purpose, an empty name and transport 9. They
    // would give -22 on an initialised core, so the result shows that initialisation is checked
    // first.
    EXPECT_EQ(core->MessageUnsubscribeList("", kMessageAnon), Tolmar::kResultNotInitialized);
    EXPECT_EQ(core->MessageUnregisterEndpoints(9, kMessageAnon), Tolmar::kResultNotInitialized);
    TolmarRequest request = MessageHandle(R"({"accountType": 16})");
    EXPECT_EQ(RunMessageForm(&Tolmar::MessageGetLists, request), Tolmar::kResultNotInitialized);
    // The code is stored in the handle too, for a caller who looks there and not at the return
    // value.
    EXPECT_EQ(request.GetResult(), Tolmar::kResultNotInitialized);
    request.Release();
    EXPECT_EQ(core->MessageCancelAllRequests(), Tolmar::kResultNotInitialized);
}

struct MessageHeard {
    std::atomic<int32_t> code{0};
    // The 1 stands for "not heard yet", so that a missed callback cannot pass for a result of 0.
    std::atomic<int32_t> result{1};
    zkf::SyncEvent done;
};

void OnMessageRequestHeard(TolmarRequest request)
{
    // The pointer is the MessageHeard set as user value, a local of the waiting test.
    auto* heard = static_cast<MessageHeard*>(request.GetUserValue());
    heard->code = request.GetRequestCode();
    heard->result = request.GetResult();
    // Comes last because the test reads the fields as soon as it wakes.
    heard->done.Set();
}

void OnMessageTypedHeard(int32_t code, const std::string& /*message*/, int32_t result, void* user)
{
    auto* heard = static_cast<MessageHeard*>(user);
    heard->code = code;
    heard->result = result;
    // As above, the stores have to be finished before the test is let go.
    heard->done.Set();
}

TEST_F(MessageTest, QueuedRequestFormsRunOnTheMessageWorker)
{
    struct Case {
        int32_t code;
        const char* parameters;
        MessageForm form;
    };
    const Case cases[] = {
        {3505, R"({"accountType": 16, "transport": 1})", &Tolmar::MessageGetMessages},
        {3509, R"({"accountType": 16, "name": "news", "unsubscribe": false})", &Tolmar::MessageSetListSubscription},
        {3502, R"({"accountType": 16, "transport": 1})", &Tolmar::MessageUnregisterEndpoints},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Made anew for each case, so an event or a result from the case before cannot satisfy the
        // wait.
        MessageHeard heard;
        TolmarRequest request = MessageHandle(c.parameters);
        // Turns the call into a queued one: the 0 it returns below means it was accepted, and the
        // callback brings the real result.
        request.SetAsync(true);
        request.SetUserValue(&heard);
        request.SetCompletionCallback(&OnMessageRequestHeard);
        ASSERT_EQ(RunMessageForm(c.form, request), 0);
        ASSERT_TRUE(heard.done.Wait(0));
        EXPECT_EQ(heard.code.load(), c.code);
        EXPECT_EQ(heard.result.load(), 0);
        // Released only after the callback has been heard.
        request.Release();
    }
}

TEST_F(MessageTest, TypedRecordsRunTheFunctionFormsByParameterName)
{
    const MessageOptions options = FullMessageOptions();
    struct Case {
        int32_t code;
        const char* parameters;
        // Whether the record gets the full options as its content.
        bool withContent;
        const char* method;
        std::string path;
        std::string sent;
    };
    // The records read other names than the request forms do, such as "receiver_username" for
    // "username", "forTransport" for "transport" and "listName" for "name". The second 3503 case
    // has both content and payload and sends only the payload, and 3506 sends no "delete" although
    // the flag is set.
    const Case cases[] = {
        {3501, R"({"accountType": 16, "transport": 0, "endpoint": "e"})", false, "POST",
         "/message/transports/c2dm/endpoints/e", "access_token=token-game"},
        {3503,
         R"({"accountType": 16, "transport": 2, "receiver_username": "bob", "receiver_credential_type": 16,
             "replace_label": "l", "delay": 3, "alert_mordane": true})",
         true, "POST", "/message/messages/inbox/anonymous:bob",
         "access_token=token-game&replace_label=l&delay=3&alert_mordane=True&from=me&body=hi%20there&reply_to=r"
         "&attachment=a&sound=s&launch_button=l&template=t&template_args=x&a=x%20y&c&d=1"},
        {3503,
         R"({"accountType": 16, "transport": 2, "receiver_username": "bob", "receiver_credential_type": 16,
             "payload": "pp"})",
         true, "POST", "/message/messages/inbox/anonymous:bob", "access_token=token-game&payload=pp"},
        {3505, R"({"accountType": 16, "forTransport": 3, "deleteAfterRetrieval": true})", false, "GET",
         "/message/messages/secured/me", "access_token=token-game&delete=1"},
        {3506, R"({"accountType": 16, "forTransport": 3, "msgid": "M1", "deleteAfterRetrieval": true})", false, "GET",
         "/message/messages/secured/me/M1", "access_token=token-game"},
        {3508, R"({"accountType": 16, "forTransport": 3, "msgids": "x"})", false, "DELETE",
         "/message/messages/secured/me", "access_token=token-game"},
        {3509, R"({"accountType": 16, "listName": "news", "unsubscribe": true})", false, "POST",
         "/message/lists/news/me/unsubscribe", "access_token=token-game"},
        {3511, R"({"accountType": 16, "forTransport": 6})", false, "GET", "/message/transports/gcm/endpoints",
         "access_token=token-game"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        services.Reset();
        MessageHeard heard;
        std::vector<ServiceResponse> list;
        // Not used here once RunTypedRequest has it. It points to the locals list and heard, which
        // must stay alive until the wait has succeeded.
        auto* record = new tolmar::TypedRequest();
        record->requestCode = c.code;
        std::istringstream stream(c.parameters);
        std::string errors;
        ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), stream, &record->parameters, &errors));
        if (c.withContent) {
            // A copy, owned by the record, so the shared options stay unchanged for the other
            // cases.
            record->messageContent = std::make_unique<MessageOptions>(options);
        }
        record->listOutput = &list;
        record->callback = &OnMessageTypedHeard;
        record->userData = &heard;
        tolmar::RunTypedRequest(nullptr, record);
        // What was sent is looked at only after the callback, when the request is known to be
        // over.
        ASSERT_TRUE(heard.done.Wait(0));
        EXPECT_EQ(heard.code.load(), c.code);
        const std::vector<Json::Value> sent = MessageRequests();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent.front()["method"].asString(), c.method);
        EXPECT_EQ(sent.front()["path"].asString(), c.path);
        EXPECT_EQ(ParameterText(sent.front()), c.sent);
    }
}

// The cancel-all of a service whose client was never made ends its own
// pending location only; the other service's location and request go on.
TEST_F(MessageTest, CancelAllBeforeTheClientEndsOnlyItsLocation)
{
    struct Case {
        const char* name;
        // Called through a pointer, so that the same steps run with the two services in exchanged
        // roles.
        int32_t (Tolmar::*cancel)();
        const char* firstService;
        MessageForm first;
        int32_t firstCode;
        const char* secondService;
        MessageForm second;
        int32_t secondCode;
    };
    const Case cases[] = {
        {"message", &Tolmar::MessageCancelAllRequests, "message", &Tolmar::MessageGetLists, 3510, "matchmaker",
         &Tolmar::MatchmakerListRooms, 5501},
        {"matchmaker", &Tolmar::MatchmakerCancelAllRequests, "matchmaker", &Tolmar::MatchmakerListRooms, 5501,
         "message", &Tolmar::MessageGetLists, 3510},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new instance for each case, so that neither service has a client left over from an
        // earlier request.
        Tolmar::Shutdown();
        core = Tolmar::GetInstance();
        services.Reset();
        ASSERT_EQ(core->Initialize("game", false, nullptr, nullptr), 0);
        // Taken after the instance was renewed; the pointer from before the shutdown must not be
        // used.
        Tolmar* const target = core;
        // With nothing pending, cancelling still returns 0, and it does not stop the requests made
        // afterwards.
        EXPECT_EQ((target->*c.cancel)(), 0);
        // The auth service is located and logged in to first, so that the
        // scripted locations below answer the two services alone.
        ASSERT_EQ(core->AuthLoginWithScope("message", kMessageAnon, false, nullptr, nullptr), 0);
        // Clears the login's traffic, so that the count of "/locate" below starts from zero.
        services.Reset();
        // Both locations hang a while; the cancelled service's is asked first.
        ScriptRoute("GET", "/locate", 200,
                    {services.ServiceHost(c.firstService), services.ServiceHost(c.secondService)}, 1000);
        MessageHeard first;
        // The same parameters serve both forms: the message lists need the account, and the room
        // listing runs without any parameter.
        TolmarRequest firstRequest = MessageHandle(R"({"accountType": 16})");
        firstRequest.SetAsync(true);
        firstRequest.SetUserValue(&first);
        firstRequest.SetCompletionCallback(&OnMessageRequestHeard);
        ASSERT_EQ(RunMessageForm(c.first, firstRequest), 0);
        // The scripted answers are handed out in order, so the first location must have arrived
        // before the second request is made. Otherwise the two services could get each other's
        // address. It also makes sure the location is under way when it is cancelled.
        tolmar::test::WaitUntil([&] { return LoggedUnder("/locate").size() == 1; });
        MessageHeard second;
        TolmarRequest secondRequest = MessageHandle(R"({"accountType": 16})");
        secondRequest.SetAsync(true);
        secondRequest.SetUserValue(&second);
        secondRequest.SetCompletionCallback(&OnMessageRequestHeard);
        ASSERT_EQ(RunMessageForm(c.second, secondRequest), 0);

        // Called while the scripted answers are still held back for 1000, so both locations are
        // pending and only the first may end.
        EXPECT_EQ((target->*c.cancel)(), 0);
        ASSERT_TRUE(first.done.Wait(0));
        EXPECT_EQ(first.code.load(), c.firstCode);
        // The cancelled request still reports to its callback, with a result that says its service
        // was never started.
        EXPECT_EQ(first.result.load(), Tolmar::kResultServiceNotStarted);
        ASSERT_TRUE(second.done.Wait(0));
        EXPECT_EQ(second.code.load(), c.secondCode);
        EXPECT_EQ(second.result.load(), 0);
        // No request reached the cancelled service, and exactly one reached the other, so the
        // second was neither dropped nor sent twice.
        EXPECT_TRUE(LoggedUnder(std::string("/") + c.firstService + "/").empty());
        EXPECT_EQ(LoggedUnder(std::string("/") + c.secondService + "/").size(), 1u);
        // Both handles are kept until both callbacks have been heard.
        firstRequest.Release();
        secondRequest.Release();
    }
}

TEST_F(MessageTest, TheClientRefusesWhatWouldAddressAnotherResource)
{
    // The position in this array is the transport number, from 0 for "c2dm" to 6 for "gcm". The
    // loop is bounded by kTransportCount, so the array has to grow with that constant.
    const char* const names[] = {"c2dm", "apns", "inbox", "secured", "wns", "mpns", "gcm"};
    for (int32_t index = 0; index < tolmar::Dastrel::kTransportCount; ++index) {
        EXPECT_STREQ(tolmar::Dastrel::GetTransportName(index), names[index]);
    }
    // The two nearest indexes outside the range give null and not the name of a neighbour.
    EXPECT_EQ(tolmar::Dastrel::GetTransportName(7), nullptr);
    EXPECT_EQ(tolmar::Dastrel::GetTransportName(-1), nullptr);
    // Refused before anything is queued, so no update needs to run.
    tolmar::Dastrel client("game", "127.0.0.1:1/message");
    // Any pointer that is not null will do, as it is never read through. With the size of 5 it
    // shows that a refused read clears both outputs and does not leave the caller's old values.
    uint8_t* body = reinterpret_cast<uint8_t*>(&client);
    int32_t size = 5;
    EXPECT_EQ(client.GetMessage(nullptr, "t", 2, "", &body, &size), -22);
    EXPECT_EQ(body, nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(client.DeleteMessage(nullptr, "t", 2, ""), -22);
    // Each of these calls has one bad argument: a transport past the end here, then an empty list
    // name, then a recipient type outside the account table.
    EXPECT_EQ(client.DeleteAllMessages(nullptr, "t", 7), -22);
    EXPECT_EQ(client.SetListSubscription(nullptr, "t", "", true), -22);
    EXPECT_EQ(client.SendMessage(nullptr, "t", 2, "bob", 20, "", 0, false, nullptr, "p", 1), -22);
    // Confirms that none of the refused calls left a request waiting in the client.
    EXPECT_EQ(client.GetQueuedCount(), 0);
}

}  // namespace
