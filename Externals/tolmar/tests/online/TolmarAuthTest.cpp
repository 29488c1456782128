/*
 * Runs the core's auth operations against the loopback services and checks result codes, callbacks
 * and the exact requests sent. A test initialises the core, gives it credentials, may script
 * answers for a route, makes the call and then reads the services' log. The core's stored
 * credentials and cached tokens, and the services' log, are shared by all steps of a test, so the
 * rows of a table can depend on those before them. Queued operations return at once and report
 * through a callback, which fills a record on the test's stack and sets an event; the test must
 * wait for that event before the record goes away.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "CoreTestFixture.h"
#include "RecordingLogSink.h"
#include "tolmar/ServiceRequest.h"
#include "tolmar/Tolmar.h"
#include "tolmar/TolmarRequest.h"
#include "tolmar/Vandor.h"
#include "zkf/core/SyncEvent.h"
#include "zkwebtools/Log.h"

#include <json/reader.h>

#include <sstream>

namespace {

using tolmar::Tolmar;
using tolmar::test::WaitUntil;

// The core's auth operations against the loopback services.
class TolmarAuthTest : public tolmar::test::CoreTest {
protected:
    // A request handle with the parameters of a JSON text.
    static tolmar::TolmarRequest Handle(const char* parameters)
    {
        // The handle comes back by value, while the request forms of the operations take a
        // reference. Callers therefore store it in a named request first, which also lets them
        // read its result afterwards.
        tolmar::TolmarRequest request;
        Json::Value values;
        std::istringstream stream(parameters);
        std::string errors;
        Json::parseFromStream(Json::CharReaderBuilder(), stream, &values, &errors);
        request.Parameters() = values;
        return request;
    }
    // The last request to a service; the client's re-locations may come
    // after it.
    Json::Value LastRequest()
    {
        // One copy of the log serves the whole walk, so requests logged meanwhile cannot shift the
        // indexes. The index is unsigned and runs from the size down to 1, so an empty log skips
        // the loop instead of wrapping round.
        const Json::Value log = services.Log();
        for (Json::ArrayIndex at = log.size(); at > 0; --at) {
            if (log[at - 1]["path"].asString() != "/locate") {
                return log[at - 1];
            }
        }
        // With nothing but locations logged the result is a null value. Its members read as empty
        // text, so a comparison with an expected method or path fails normally instead of
        // throwing.
        return {};
    }
    // The bodies form a JSON array with one element for each answer. Cases that care about the
    // status alone pass an empty array.
    void Script(const char* method, const std::string& path, int status, const Json::Value& bodies)
    {
        Json::Value script;
        script["method"] = method;
        script["path"] = path;
        script["status"] = status;
        script["bodies"] = bodies;
        services.Script(script);
    }
    // Selector 2 asks for the credential as "type:name", such as "google:you" in FacadeCases;
    // selector 1, used there too, yields the password.
    std::string AnonymousCredential()
    {
        std::string text;
        core->GetCredentialString(Tolmar::kAnonymousAccount, 2, text);
        return text;
    }
    // The return code is dropped because the text tells the outcomes apart: on failure it holds a
    // message such as "Tolmar not Initialized" instead of a token.
    std::string Token(int32_t accountType)
    {
        std::string token;
        core->GetAccessToken(token, accountType);
        return token;
    }
};

// The result starts at 1 so that a callback that did not run cannot pass for success, which is 0.
// It is atomic because the callback of a queued login may run on another thread.
struct LoginHeard {
    std::atomic<int32_t> result{1};
    zkf::SyncEvent done;
};

void OnLoginHeard(int32_t /*code*/, const std::string& /*message*/, int32_t result, void* user)
{
    // The result must be stored before the event is set, since the waiting test reads it as soon
    // as it wakes and may then destroy the record.
    auto* heard = static_cast<LoginHeard*>(user);
    heard->result = result;
    heard->done.Set();
}

TEST_F(TolmarAuthTest, LoginsWithAScopeAndTheTokenReads)
{
    std::string token = "unchanged";
    // The getter reports an uninitialised core in its text, the login in its return code. Once
    // initialised, the core still has no token, and no auth client until an operation needs one.
    EXPECT_EQ(Token(Tolmar::kAnonymousAccount), "Tolmar not Initialized");
    EXPECT_EQ(core->AuthLoginWithScope("auth", Tolmar::kAnonymousAccount, false, nullptr, nullptr),
              Tolmar::kResultNotInitialized);
    ASSERT_EQ(core->Initialize("game", false, nullptr, nullptr), 0);
    EXPECT_EQ(Token(Tolmar::kAnonymousAccount), tolmar::Vandor::kNoToken);
    EXPECT_EQ(core->AuthCopyAccessToken(Tolmar::kAnonymousAccount, token), Tolmar::kResultNoAuthClient);

    struct Case {
        const char* scope;
        int32_t accountType;
        bool async;
        int32_t result;
        int authorizations;  // "/auth/authorize" requests so far
    };
    // The rows build on each other and the counts accumulate. The login for "storage auth" sends
    // the first authorisation; "auth" is covered by that token's scope and leaves the count at 1;
    // "social" is not covered and raises it to 2.
    const Case cases[] = {
        // Types outside the range and types not logged in are refused
        // before anything is queued or sent.
        {"auth", 20, false, Tolmar::kResultMissingParameter, 0},
        {"auth", -1, true, Tolmar::kResultMissingParameter, 0},
        {"auth", 0, false, Tolmar::kResultNoCredential, 0},
        {"auth", 0, true, Tolmar::kResultNoCredential, 0},
        {"storage auth", Tolmar::kAnonymousAccount, false, 0, 1},
        {"auth", Tolmar::kAnonymousAccount, false, 0, 1},
        {"social", Tolmar::kAnonymousAccount, true, 0, 2},
        {"", 10, false, 0, 3},  // a logged-in type without a cached token
    };
    // A stored credential is enough to count as logged in, even with no token yet. The last row's
    // login therefore has to fetch one despite its empty scope, raising the count from 2 to 3.
    core->SetCredential({10, "me", "pw"});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scope) + " " + std::to_string(c.accountType));
        LoginHeard heard;
        const int32_t result = core->AuthLoginWithScope(c.scope, c.accountType, c.async, &OnLoginHeard, &heard);
        // For a queued login a return of 0 means just that it was accepted, and the outcome comes
        // through the callback. A refused one returns its code directly, so waiting for the event
        // there would be wrong.
        if (c.async && result == 0) {
            ASSERT_TRUE(heard.done.Wait(0));
            EXPECT_EQ(heard.result.load(), c.result);
        } else {
            EXPECT_EQ(result, c.result);
        }
        // The count is read after the login has ended, queued or not, so its request is already in
        // the log.
        EXPECT_EQ(Requests("/auth/authorize"), c.authorizations);
    }
    // "auth" was located once, when its client was made.
    EXPECT_EQ(Requests("/locate"), 1);
    EXPECT_EQ(Token(Tolmar::kAnonymousAccount), "token-game");
    EXPECT_EQ(core->AuthCopyAccessToken(Tolmar::kAnonymousAccount, token), 0);
    EXPECT_EQ(token, "token-game");
    // The text is set back to a known value to show that a failed copy, here for a type with no
    // login, leaves the caller's string alone.
    token = "unchanged";
    EXPECT_EQ(core->AuthCopyAccessToken(1, token), 404);
    EXPECT_EQ(token, "unchanged");

    // The anonymous login sent the anonymous credential and the adapter's
    // address as the device.
    const Json::Value log = services.Log();
    // The first authorisation is the one wanted, because the last row of the table sent another
    // with type 10's credential. The form is URL-encoded, so each ":" appears as "%3A".
    std::string form;
    for (const Json::Value& entry : log) {
        if (entry["path"].asString() == "/auth/authorize") {
            form = entry["form"].asString();
            break;
        }
    }
    EXPECT_NE(form.find("&username=anonymous%3A"), std::string::npos) << form;
    EXPECT_NE(form.find("&device_id=00%3A1A%3A2B%3A3C%3A4D%3A5E"), std::string::npos) << form;

    // Logging out has to drop both the credential and the cached token; the two checks look at one
    // each.
    core->AuthLogout(10);
    EXPECT_FALSE(core->IsLoggedIn(10));
    EXPECT_EQ(Token(10), tolmar::Vandor::kNoToken);
}

TEST_F(TolmarAuthTest, ShutdownEndsAWaitingLoginWithCancelled)
{
    ASSERT_EQ(core->Initialize("game", false, nullptr, nullptr), 0);
    // Making the client beforehand gets the location of "auth" out of the way, so the login below
    // is held up by its authorisation request.
    ASSERT_EQ(core->AuthCreateClient(), 0);
    Json::Value slow;
    slow["path"] = "/auth/authorize";
    slow["status"] = 200;
    // The delay is in milliseconds and keeps the authorisation unanswered while the shutdown runs.
    // With a quick answer the login could succeed before it was cancelled.
    slow["delay"] = 3000;
    services.Script(slow);
    std::atomic<int32_t> result{1};
    // A login that is not queued blocks its caller until it ends, so it needs a thread of its own
    // for the test to shut the core down meanwhile.
    std::thread login(
        [&] { result = core->AuthLoginWithScope("auth", Tolmar::kAnonymousAccount, false, nullptr, nullptr); });
    // The shutdown must meet a login that is already waiting for its answer. Without this wait it
    // could run before the thread had sent anything, which is a different case.
    WaitUntil([&] { return Requests("/auth/authorize") == 1; });
    EXPECT_TRUE(Tolmar::Shutdown());
    // Joining first makes sure that the result has been written and that the thread no longer uses
    // the core or the local variables.
    login.join();
    EXPECT_EQ(result.load(), tolmar::ServiceRequest::kResultCancelled);
}

// These numbers are repeated as literals in the JSON texts below, which cannot name a constant;
// the 16 there selects the anonymous type.
constexpr int32_t kFacebookType = 0;
constexpr int32_t kGoogleType = 1;
constexpr int32_t kGameType = 10;
// Already URL-encoded, so it can be joined as it stands into an expected form.
constexpr const char* kDeviceId = "00%3A1A%3A2B%3A3C%3A4D%3A5E";

TEST_F(TolmarAuthTest, AccountOperationsOnTheWire)
{
    ASSERT_EQ(core->Initialize("game", false, nullptr, nullptr), 0);
    core->SetCredential({kGameType, "me", "pw"});
    // Both types get a cached token here, which the rows below expect to see sent as
    // "access_token=token-game".
    ASSERT_EQ(core->AuthLoginWithScope("auth", kGameType, false, nullptr, nullptr), 0);
    ASSERT_EQ(core->AuthLoginWithScope("auth", Tolmar::kAnonymousAccount, false, nullptr, nullptr), 0);
    // The rows' lambdas capture these by reference and write to them when called, so they must be
    // declared before the table and outlive it.
    std::string text;
    uint8_t* data = nullptr;
    int32_t length = 0;
    tolmar::TolmarRequest request;
    // The parameters are compared as one whole text, so their order, their encoding and the
    // absence of extra ones are all checked.
    struct Case {
        const char* name;
        std::function<int32_t()> call;
        const char* method;
        const char* path;
        std::string parameters;  // the query of a GET, the form of a POST
    };
    // The part shared by the rows that retrieve a token for the game type. The encoding shows in
    // the values: "game:me" becomes "game%3Ame" and the scope "a b" becomes "a%20b".
    const std::string retrieve =
        std::string("client_id=game&username=game%3Ame&password=pw&grant_type=password&scope=a%20b&device_id=") +
        kDeviceId;
    const Case cases[] = {
        {"login", [&] { return core->AuthLogin("pw", "me", kGameType); }, "GET", "/auth/game:me/authenticate",
         "password=pw&client_id=game"},
        {"login request",
         [&] {
             // The assignment yields the named request itself, which can bind to the reference the
             // operation takes; the temporary from Handle could not.
             return core->AuthLogin(request = Handle(R"({"accountType": 10, "username": "me", "password": "pw"})"));
         },
         "GET", "/auth/game:me/authenticate", "password=pw&client_id=game"},
        {"authenticate", [&] { return core->AuthAuthenticate("bob", "s&t", kGoogleType); }, "GET",
         "/auth/google:bob/authenticate", "password=s%26t&client_id=game"},
        {"authenticate request",
         [&] {
             // An empty user name drops the colon as well, so the path has "google" where the row
             // before has "google:bob".
             return core->AuthAuthenticate(request =
                                               Handle(R"({"username": "", "password": "s", "credential_type": 1})"));
         },
         "GET", "/auth/google/authenticate", "password=s&client_id=game"},
        {"retrieve", [&] { return core->AuthRetrieveAccessToken(kGameType, "a b", text); }, "POST", "/auth/authorize",
         retrieve + "&access_token_only=1"},
        {"retrieve for a user",
         [&] {
             // No credential type is given for the other user, and "anonymous" is sent in its
             // place. The password and user name still come from the stored credential of type 10.
             return core->AuthRetrieveAccessToken(
                 request = Handle(R"({"accountType": 10, "scope": "a b", "for_username": "friend"})"));
         },
         "POST", "/auth/authorize",
         retrieve + "&for_username=friend&for_credential_type=anonymous&access_token_only=1"},
        {"retrieve for credentials",
         [&] { return core->AuthRetrieveAccessTokenForCredentials("u", "p", kGoogleType, "auth", text); }, "POST",
         "/auth/authorize",
         std::string("client_id=game&username=google%3Au&password=p&grant_type=password&scope=auth&device_id=") +
             kDeviceId + "&access_token_only=1"},
        {"device", [&] { return core->AuthSetDeviceInfo(kGameType, "m", "", "de", "fr"); }, "POST",
         "/auth/devices/mydevice", "access_token=token-game&model=m&country=de&language=fr"},
        {"device request",
         [&] {
             // A null carrier is left out of the form, just as the empty carrier of the function
             // form is in the row above.
             return core->AuthSetDeviceInfo(request = Handle(R"({"accountType": 16, "model": "m", "carrier": null})"));
         },
         "POST", "/auth/devices/mydevice", "access_token=token-game&model=m"},
        {"create account", [&] { return core->AuthCreateAccount("new", kGameType, "pw", "a@b", "en"); }, "POST",
         "/auth/game:new", "password=pw&contact_address=a%40b&language=en"},
        {"change password", [&] { return core->AuthChangePassword(kGameType, "np"); }, "POST",
         "/auth/me/credentials/game:me", "access_token=token-game&password=np"},
        {"change contact address",
         [&] {
             // The address type is accepted in the request but does not appear in the form.
             return core->AuthChangeContactAddress(
                 request = Handle(
                     R"({"accountType": 10, "new_contact_address": "c@d", "new_contact_address_type": "email"})"));
         },
         "POST", "/auth/me/credentials/game:me", "access_token=token-game&contact_address=c%40d"},
        {"reset password", [&] { return core->AuthResetPassword("me", kGameType); }, "POST", "/auth/game:me/password",
         ""},
        {"link",
         [&] {
             // Two accounts take part: "credential_type" and "username" name the credential to
             // add, sent as "google:b", while "credentialsToLinkTo" picks the logged-in type whose
             // token authorises it.
             return core->AuthLinkCredential(request =
                                                 Handle(R"({"username": "b", "password": "x", "credential_type": 1,
                                                                  "credentialsToLinkTo": 10, "if_exists": "merge"})"));
         },
         "POST", "/auth/users/me/credentials",
         "credential=google%3Ab&password=x&access_token=token-game&if_exists=merge"},
        {"unlink", [&] { return core->AuthUnlinkCredential(kGameType, kGoogleType, "b@x"); }, "POST",
         "/auth/users/me/credentials/google:b%40x/unlink", "credential=google%3Ab%40x&access_token=token-game"},
        {"permissions",
         [&] {
             // Here the user name and the credential type travel as two parameters, unlike in
             // linking, where they are joined into one credential text.
             return core->AuthSetPermissions(
                 request =
                     Handle(R"({"username": "b", "scope": "s1", "credential_type": 1, "credentialsToLinkTo": 10})"));
         },
         "POST", "/auth/me/permissions", "username=b&access_token=token-game&credential_type=google&scope=s1"},
        {"encrypt", [&] { return core->AuthEncryptToken("t", "n", &data, &length); }, "POST", "/auth/encrypt_token",
         "access_token=t&nonce=n"},
        {"refresh", [&] { return core->RefreshAccessToken(&text, "password", "r", "", false, nullptr, nullptr); },
         "POST", "/auth/authorize", "grant_type=refresh_token&refresh_token=r"},
        {"create alias",
         [&] { return core->AuthCreateAlias(request = Handle(R"({"accountType": 16, "alias": "x"})")); }, "POST",
         "/auth/games/mygame/alias", "access_token=token-game"},
        {"alias", [&] { return core->AuthGetAlias(Tolmar::kAnonymousAccount, "", text); }, "GET",
         "/auth/games/mygame/alias", "access_token=token-game"},
        {"approval", [&] { return core->AuthSetApproval(request = Handle(R"({"accountType": 16, "type": ""})")); },
         "GET", "/auth/set", "access_token=token-game&granted=False"},
        {"request approval",
         [&] {
             // The approval's type becomes a segment of the path and is not repeated in the form;
             // the recipient is sent as a parameter.
             return core->AuthRequestApproval(request =
                                                  Handle(R"({"accountType": 16, "recipient": "ann", "type": "gift"})"));
         },
         "POST", "/auth/users/me/approvals/gift/request", "access_token=token-game&recipient=ann"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        services.Reset();
        EXPECT_EQ(c.call(), 0);
        // The encrypt row hands over a buffer that the caller has to free. The other rows leave
        // the pointer null, which free accepts, and setting it back to null keeps the next round
        // from freeing the same buffer twice.
        std::free(data);
        data = nullptr;
        // Just the last request is compared, so an operation may send others before it without
        // failing its row.
        const Json::Value last = LastRequest();
        EXPECT_EQ(last["method"].asString(), c.method);
        EXPECT_EQ(last["path"].asString(), c.path);
        EXPECT_EQ(last[std::string(c.method) == "GET" ? "query" : "form"].asString(), c.parameters);
    }
    // Neither retrieving nor refreshing touched the cached token.
    EXPECT_EQ(Token(kGameType), "token-game");
    EXPECT_TRUE(core->IsLoggedIn(kGameType));
}

TEST_F(TolmarAuthTest, FacadeCases)
{
    ASSERT_EQ(core->Initialize("game", false, nullptr, nullptr), 0);
    std::string text;
    tolmar::TolmarRequest request;
    // The loop runs the three functions in order around its counting: "before" prepares state,
    // "call" is what gets measured, and "after" checks what is left behind.
    struct Case {
        const char* name;
        std::function<void()> before;
        std::function<int32_t()> call;
        int32_t result;
        int requests;  // what the services were sent
        std::function<void()> after;
    };
    const auto nothing = [] {};
    const Case cases[] = {
        {"a type not logged in is refused before anything is sent", nothing,
         [&] { return core->AuthChangePassword(3, "np"); }, Tolmar::kResultNoCredential, 0, nothing},
        {"also when the operation would be queued", nothing,
         [&] { return core->AuthLoginWithScope("auth", 3, true, nullptr, nullptr); }, Tolmar::kResultNoCredential, 0,
         nothing},
        {"types outside 0 to 19 are refused", nothing, [&] { return core->AuthAuthenticate("a", "b", 20); },
         Tolmar::kResultMissingParameter, 0, nothing},
        {"also in a request", nothing,
         [&] { return core->AuthResetPassword(request = Handle(R"({"username": "a", "accountType": -1})")); },
         Tolmar::kResultMissingParameter, 0, nothing},
        {"a text parameter given as a number", nothing,
         [&] { return core->AuthGetAlias(request = Handle(R"({"accountType": 16, "alias": 5})")); },
         Tolmar::kResultMissingParameter, 0, [&] { EXPECT_EQ(request.GetResult(), Tolmar::kResultMissingParameter); }},
        {"the anonymous type uses the anonymous credential even after a login of it",
         [&] {
             // This is the first row to reach a service, so its 2 requests are the location of
             // "auth" and the authorisation. Later rows find the client already made and count 1,
             // so moving this row would change the numbers.
             core->SetCredential({Tolmar::kAnonymousAccount, "stored", "pw"});
         },
         [&] { return core->AuthLoginWithScope("auth", Tolmar::kAnonymousAccount, false, nullptr, nullptr); }, 0, 2,
         [&] {
             const std::string form = LastRequest()["form"].asString();
             EXPECT_NE(form.find("&username=anonymous%3A"), std::string::npos) << form;
             EXPECT_EQ(form.find("stored"), std::string::npos) << form;
         }},
        {"a failed login of the function form leaves the type logged out",
         [&] {
             core->SetCredential({kGameType, "me", "old"});
             // The login gives the type a cached token besides its credential, so there is
             // something to lose. An ASSERT inside a lambda leaves just the lambda, and the row
             // would carry on after a failure here.
             ASSERT_EQ(core->AuthLoginWithScope("auth", kGameType, false, nullptr, nullptr), 0);
             Script("GET", "/auth/game:me/authenticate", 401, Json::Value(Json::arrayValue));
         },
         [&] { return core->AuthLogin("pw", "me", kGameType); }, 401, 1,
         [&] {
             EXPECT_FALSE(core->IsLoggedIn(kGameType));
             EXPECT_EQ(Token(kGameType), tolmar::Vandor::kNoToken);
         }},
        {"while the request form keeps the older credential",
         [&] {
             core->SetCredential({kGameType, "me", "old"});
             ASSERT_EQ(core->AuthLoginWithScope("auth", kGameType, false, nullptr, nullptr), 0);
             // The failure is scripted after the first login has succeeded, and on the
             // authenticate route alone, so the 401 belongs to the measured call.
             Script("GET", "/auth/game:me/authenticate", 401, Json::Value(Json::arrayValue));
         },
         [&] {
             return core->AuthLogin(request = Handle(R"({"accountType": 10, "username": "me", "password": "pw"})"));
         },
         401, 1,
         [&] {
             // Both credentials have the user name "me", so the password is what tells the older
             // one from the one that was refused.
             std::string password;
             core->GetCredentialString(kGameType, 1, password);
             EXPECT_EQ(password, "old");
             EXPECT_EQ(Token(kGameType), "token-game");
             // The request form leaves its result in the handle as well as returning it.
             EXPECT_EQ(request.GetResult(), 401);
         }},
        {"a login of the function form replaces the credential", nothing,
         [&] { return core->AuthLogin("pw", "you", kGoogleType); }, 0, 1,
         [&] {
             std::string credential;
             core->GetCredentialString(kGoogleType, 2, credential);
             EXPECT_EQ(credential, "google:you");
         }},
        {"retrieving a token for credentials needs all three texts", nothing,
         [&] { return core->AuthRetrieveAccessTokenForCredentials("u", "", kGoogleType, "auth", text); },
         Tolmar::kResultMissingParameter, 0, nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Logging out the game type first keeps one row's credential and token from reaching the
        // next; rows that need a login make it in "before".
        core->AuthLogout(kGameType);
        services.Reset();
        c.before();
        // Counted after the preparation, so a login made there does not add to the requests of the
        // call itself.
        const int before = static_cast<int>(services.Log().size());
        EXPECT_EQ(c.call(), c.result);
        EXPECT_EQ(static_cast<int>(services.Log().size()) - before, c.requests);
        c.after();
    }
    // Types within 0 to 19 can share a name, as 7 and 18 do, so a name does not identify a type. A
    // type out of range gives an empty name.
    EXPECT_EQ(tolmar::GetAccountTypeName(7), "vandor");
    EXPECT_EQ(tolmar::GetAccountTypeName(18), "vandor");
    EXPECT_EQ(tolmar::GetAccountTypeName(Tolmar::kAnonymousAccount), "anonymous");
    EXPECT_EQ(tolmar::GetAccountTypeName(20), "");
}

// Like LoginHeard, but it also keeps the operation's code and, if "bound" is set, a copy of the
// caller's output text.
struct AuthHeard {
    std::atomic<int32_t> code{0};
    std::atomic<int32_t> result{1};
    std::string text;  // the bound text when the callback ran
    std::string* bound = nullptr;
    zkf::SyncEvent done;
};

void OnAuthHeard(int32_t code, const std::string& /*message*/, int32_t result, void* user)
{
    auto* heard = static_cast<AuthHeard*>(user);
    heard->code = code;
    // The copy is taken inside the callback because the test wants the text as it was at that
    // moment. Reading it after the wait would not show that it was written before the callback
    // ran.
    if (heard->bound != nullptr) {
        heard->text = *heard->bound;
    }
    heard->result = result;
    heard->done.Set();
}

TEST_F(TolmarAuthTest, QueuedOperationsRunOnTheAuthWorker)
{
    ASSERT_EQ(core->Initialize("game", false, nullptr, nullptr), 0);
    Json::Value fresh(Json::arrayValue);
    fresh.append("{\"access_token\": \"fresh\"}");
    Script("POST", "/auth/authorize", 200, fresh);
    {
        // The refresh's text is written before its callback runs.
        AuthHeard heard;
        // The worker writes to this string and to the record after the call has returned, so
        // neither may leave scope before the event is set.
        std::string text;
        heard.bound = &text;
        EXPECT_EQ(core->RefreshAccessToken(&text, "password", "r", "auth", true, &OnAuthHeard, &heard), 0);
        ASSERT_TRUE(heard.done.Wait(0));
        EXPECT_EQ(heard.code.load(), 2520);
        EXPECT_EQ(heard.result.load(), 0);
        // The caller receives the whole body of the answer, not the token picked out of it.
        EXPECT_EQ(heard.text, "{\"access_token\": \"fresh\"}");
    }
    // Plain functions rather than member pointers: gcc 12's vptr check on a
    // member-pointer call through a member (core->*form) reads a register
    // that only the virtual-member branch sets, and reports a false
    // "invalid vptr" on the fixture.
    struct Case {
        const char* parameters;
        int32_t (*form)(Tolmar&, tolmar::TolmarRequest&);
        // The callback's first argument tells which operation has ended, so one callback can serve
        // several: 2514 for the password reset and 2502 for the login with a scope.
        int32_t code;
        const char* path;
    };
    const Case cases[] = {
        {R"({"username": "me", "accountType": 10})",
         [](Tolmar& t, tolmar::TolmarRequest& r) { return t.AuthResetPassword(r); }, 2514, "/auth/game:me/password"},
        {R"({"accountType": 16, "scope": "storage"})",
         [](Tolmar& t, tolmar::TolmarRequest& r) { return t.AuthLoginWithScope(r); }, 2502, "/auth/authorize"},
        {R"({"accountType": 16, "type": "gift"})",
         [](Tolmar& t, tolmar::TolmarRequest& r) { return t.AuthSetApproval(r); }, 2523,
         "/auth/users/me/approvals/gift/set"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        services.Reset();
        AuthHeard heard;
        tolmar::TolmarRequest request = Handle(c.parameters);
        // Queueing is a property of the handle: the same request forms run directly when this is
        // not set. The 0 checked below then means accepted, and the outcome is the callback's
        // result.
        request.SetAsync(true);
        request.SetResultCallback(&OnAuthHeard, &heard);
        EXPECT_EQ(c.form(*core, request), 0);
        ASSERT_TRUE(heard.done.Wait(0));
        EXPECT_EQ(heard.code.load(), c.code);
        EXPECT_EQ(heard.result.load(), 0);
        EXPECT_EQ(LastRequest()["path"].asString(), c.path);
    }
}

TEST_F(TolmarAuthTest, ListingAccountsReadsEachDistinctUserOnce)
{
    std::vector<tolmar::ServiceResponse> accounts;
    EXPECT_EQ(core->AuthListAccounts(accounts), Tolmar::kResultNotInitialized);
    ASSERT_EQ(core->Initialize("game", false, nullptr, nullptr), 0);
    // Only the anonymous account: its text without a request.
    ASSERT_EQ(core->AuthListAccounts(accounts), 0);
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0].type, Tolmar::kAccountEntryKind);
    // The entry is an object with the credential text as the member name and the account type as
    // its value.
    EXPECT_EQ(accounts[0].value.getMemberNames(), std::vector<std::string>{AnonymousCredential()});
    EXPECT_EQ(accounts[0].value[AnonymousCredential()].asInt(), Tolmar::kAnonymousAccount);
    EXPECT_EQ(Requests("/auth/users/me"), 0);

    // Two logged-in types whose record lists both: one member for them.
    core->SetCredential({kGameType, "a", "pa"});
    core->SetCredential({kGoogleType, "b", "pb"});
    // The first answer goes to the anonymous account and the second to the game type. The second
    // record also lists "google:b", so the google type is known to be the same user and is not
    // asked for, which makes 2 requests for three logged-in types. Credentials may come as objects
    // or as "type:name" texts, and both are used here.
    Json::Value bodies(Json::arrayValue);
    bodies.append("{\"credentials\": [\"" + AnonymousCredential() + "\"]}");
    bodies.append(R"({"credentials": [{"type": "game", "username": "a"}, "google:b"]})");
    Script("GET", "/auth/users/me", 200, bodies);
    // Emptied so that the size checked below counts the entries of this call alone.
    accounts.clear();
    ASSERT_EQ(core->AuthListAccounts(accounts), 0);
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0].value.getMemberNames(), (std::vector<std::string>{AnonymousCredential(), "game:a"}));
    EXPECT_EQ(accounts[0].value["game:a"].asInt(), kGameType);
    EXPECT_EQ(Requests("/auth/users/me"), 2);

    // A credential element that is neither text nor object.
    services.Reset();
    Json::Value bad(Json::arrayValue);
    bad.append(R"({"credentials": [7]})");
    Script("GET", "/auth/users/me", 200, bad);
    EXPECT_EQ(core->AuthListAccounts(accounts), Tolmar::kResultBadAnswer);
}

TEST_F(TolmarAuthTest, CredentialConflictsBetweenTwoAccounts)
{
    ASSERT_EQ(core->Initialize("game", false, nullptr, nullptr), 0);
    std::vector<tolmar::ServiceResponse> conflicts;
    // Account 1 is identified by a type that must already be logged in, whereas account 2 comes
    // with its own user name and password.
    EXPECT_EQ(core->AuthFindCredentialConflicts(kGameType, kGoogleType, "u2", "p2", conflicts),
              Tolmar::kResultNoCredential);
    core->SetCredential({kGameType, "u1", "p1"});
    struct Case {
        int status;
        std::vector<std::string> bodies;  // account 1's record, then account 2's
        int32_t result;
        size_t entries;
    };
    // In the first row both records have a facebook credential with different names, x and y,
    // which is the conflict; "game:u1" has no counterpart and the 3 is passed over. Different
    // types do not clash, as the second row shows. Credentials that are not an array, a record
    // that is not an object and a failed request each end with a code and no entries.
    const Case cases[] = {
        {200,
         {R"({"credentials": ["facebook:x", "game:u1"]})",
          R"({"credentials": [{"type": "facebook", "username": "y"}, 3]})"},
         Tolmar::kResultCredentialConflict,
         1},
        {200, {R"({"credentials": ["facebook:x"]})", R"({"credentials": ["google:y"]})"}, 0, 0},
        {200, {R"({"credentials": "facebook:x"})", R"({"credentials": []})"}, Tolmar::kResultNoCredentials, 0},
        {200, {R"({"credentials": []})", "[]"}, Tolmar::kResultNoUserRecord, 0},
        {500, {"{}"}, Tolmar::kResultNoUserRecord, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bodies[0]);
        services.Reset();
        Json::Value bodies(Json::arrayValue);
        for (const std::string& body : c.bodies) {
            bodies.append(body);
        }
        Script("GET", "/auth/users/me", c.status, bodies);
        // The vector is shared by all rows, so without this the entry of the first row would still
        // be counted in the later ones.
        conflicts.clear();
        EXPECT_EQ(core->AuthFindCredentialConflicts(kGameType, kFacebookType, "u2", "p2", conflicts), c.result);
        ASSERT_EQ(conflicts.size(), c.entries);
        if (c.entries == 1) {
            EXPECT_EQ(conflicts[0].type, Tolmar::kAccountEntryKind);
            // The entry is keyed by type name, then by "1" or "2" for the account. Account 2's
            // record gave its credential as an object, yet it is reported in the same "type:name"
            // text.
            EXPECT_EQ(conflicts[0].value["facebook"]["1"].asString(), "facebook:x");
            EXPECT_EQ(conflicts[0].value["facebook"]["2"].asString(), "facebook:y");
        }
    }
}

// The password reaches the service, but none of the HTTP library's log
// lines, whatever their level.
TEST_F(TolmarAuthTest, LogLinesHoldNoSecrets)
{
    ASSERT_EQ(core->Initialize("game", false, nullptr, nullptr), 0);
    zkwebtools::test::RecordingLogSink sink;
    // The threshold outlasts the test unless it is put back, so the old value is kept. It is
    // lowered to verbose just around the two calls, to have their most detailed lines recorded as
    // well.
    const uint32_t threshold = zkwebtools::GetLogThreshold();
    zkwebtools::SetLogThreshold(zkwebtools::kLogVerbose);
    const int32_t login = core->AuthLogin("s3cr3t-pw", "me", kGameType);
    // The refresh sends its secret in the form of a POST, the login in the query of a GET, so both
    // ways of carrying one are covered. A null text pointer is accepted when the answer is not
    // wanted.
    const int32_t refresh = core->RefreshAccessToken(nullptr, "", "s3cr3t-refresh", "", false, nullptr, nullptr);
    zkwebtools::SetLogThreshold(threshold);
    EXPECT_EQ(login, 0);
    EXPECT_EQ(refresh, 0);
    // Shows that the real password was sent, so its absence from the log lines comes from masking
    // and not from a request that lacked it.
    EXPECT_EQ(Requests("/auth/game:me/authenticate", "password=s3cr3t-pw&client_id=game"), 1);
    int urls = 0;
    for (const auto& line : sink.lines) {
        EXPECT_EQ(line.text.find("s3cr3t"), std::string::npos) << line.text;
        // Counts the lines that show the login's URL with its password masked. Without this count
        // the search for secrets would also pass if nothing had been recorded.
        urls += line.text.find("/authenticate?password=***") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(urls, 1);
}

}  // namespace
