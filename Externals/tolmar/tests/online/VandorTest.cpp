/*
 * Checks an auth client that caches a token and its granted scopes per account type and sends
 * account requests to loopback services. Each test starts the pump before its first request and
 * then compares results with what the services logged. In the two cache tests the token entry
 * carries over from row to row, so the order of rows matters. The two wire tests reset the
 * services for each row and expect exactly one request. The last test holds an answer back so that
 * the request can be cancelled by its code.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "OnlineServices.h"
#include "ServiceTestKit.h"
#include "tolmar/ServiceRequest.h"
#include "tolmar/Vandor.h"

namespace {

using tolmar::Vandor;
using tolmar::test::gTestWallClockMs;
using tolmar::test::UpdatePump;

// On the wire an account type becomes a word: 10 gives "game:me", 1 gives "google:me" and 11 gives
// the credential type "ldap".
constexpr int32_t kGame = 10;
constexpr int32_t kGoogle = 1;
constexpr int32_t kLdap = 11;

// The auth client against the loopback services, its update pumped on a
// thread of its own and the wall clock moved by hand.
class VandorTest : public testing::Test {
protected:
    void SetUp() override { client = std::make_unique<Vandor>("game", services.ServiceHost("auth")); }
    void TearDown() override
    {
        // The pump works on a reference to the client from its own thread, so it has to end before
        // the client is destroyed.
        pump.reset();
        client.reset();
    }

    // Only the account type and the scope vary, so whether a request goes out depends on the cache
    // and the clock alone.
    int32_t Login(int32_t accountType, const std::string& scope)
    {
        return client->Authorize(nullptr, "pw", "dev", "user", accountType, scope, "", 0);
    }
    // The decoded "scope" of the last request; "-" when it had none.
    std::string LastScope()
    {
        const Json::Value log = services.Log();
        const std::string form = log[log.size() - 1]["form"].asString();
        // The leading ampersand keeps other names that end in "scope" from matching. It also means
        // that scope must not be the form's first parameter.
        const size_t start = form.find("&scope=");
        if (start == std::string::npos) {
            return "-";
        }
        const size_t end = form.find('&', start + 1);
        // Seven is the length of "&scope=". With start at 10 and the next ampersand at 21, the
        // value has 21 - 10 - 7 = 4 characters, as in "auth". Without a next ampersand it runs to
        // the end of the form.
        std::string scope = form.substr(start + 7, end == std::string::npos ? std::string::npos : end - start - 7);
        std::string decoded;
        for (size_t at = 0; at < scope.size(); ++at) {
            // A percent sign is decoded only when two more characters follow. "%20" is read in
            // base 16 as 32, a space; the extra 2 and the loop's own step then pass all three
            // characters.
            if (scope[at] == '%' && at + 2 < scope.size()) {
                decoded += static_cast<char>(std::strtol(scope.substr(at + 1, 2).c_str(), nullptr, 16));
                at += 2;
            } else {
                decoded += scope[at];
            }
        }
        return decoded;
    }
    std::vector<std::string> ValidScopes(int32_t accountType)
    {
        Vandor::TokenEntry entry;
        std::vector<std::string> names;
        if (client->GetTokenEntry(accountType, entry)) {
            for (const auto& [name, granted] : entry.validScopes) {
                names.push_back(name);
            }
        }
        return names;
    }
    void ScriptAuthorize(int status, const std::string& body)
    {
        Json::Value script;
        script["path"] = "/auth/authorize";
        script["status"] = status;
        script["body"] = body;
        services.Script(script);
    }

    tolmar::test::OnlineServices services;
    tolmar::test::ServiceClientScope scope{services};
    std::unique_ptr<Vandor> client;
    std::unique_ptr<UpdatePump> pump;

    void StartPump() { pump = std::make_unique<UpdatePump>(*client); }
};

TEST_F(VandorTest, ScopesAreAskedForOnlyWhenMissingOrExpired)
{
    StartPump();
    struct Case {
        int32_t accountType;
        const char* scope;
        int64_t laterSeconds;  // the clock moves so far first
        const char* sent;      // the scope text sent; null when nothing is sent
        std::vector<std::string> valid;
    };
    // Scopes asked for go first and those already held follow: with auth and storage held, asking
    // for social sends "social auth storage". An empty scope is met by what is held, but with
    // nothing held the request goes out without a scope, shown as "-". After 721 seconds
    // auth_credential has run out and leaves the valid list, while auth_credentials still serves
    // without a request. Asking for the short-lived one then requests both again.
    const Case cases[] = {
        {kGame, " storage  auth ", 0, "storage auth", {"auth", "storage"}},
        {kGame, "auth storage", 0, nullptr, {"auth", "storage"}},
        {kGame, "social", 0, "social auth storage", {"auth", "social", "storage"}},
        {kGame, "", 0, nullptr, {"auth", "social", "storage"}},
        {kGoogle, "", 0, "-", {}},
        // A grant exactly as old as its lifetime still holds; one second
        // later every scope of the type is asked for again.
        {kGame, "auth", 7200, nullptr, {"auth", "social", "storage"}},
        {kGame, "auth", 1, "auth social storage", {"auth", "social", "storage"}},
        // The credential scope lives 720 seconds, its plural the general 7200.
        {kLdap,
         "auth_credential auth_credentials",
         0,
         "auth_credential auth_credentials",
         {"auth_credential", "auth_credentials"}},
        {kLdap, "auth_credentials", 721, nullptr, {"auth_credentials"}},
        {kLdap, "auth_credential", 0, "auth_credential auth_credentials", {"auth_credential", "auth_credentials"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.accountType) + " '" + c.scope + "'");
        gTestWallClockMs += c.laterSeconds * 1000;
        const size_t before = services.Log().size();
        EXPECT_EQ(Login(c.accountType, c.scope), 0);
        const size_t after = services.Log().size();
        if (c.sent == nullptr) {
            EXPECT_EQ(after, before);
        } else {
            // Asserted, since LastScope reads the newest log entry and would otherwise decode an
            // older request.
            ASSERT_EQ(after, before + 1);
            EXPECT_EQ(LastScope(), c.sent);
        }
        EXPECT_EQ(ValidScopes(c.accountType), c.valid);
    }
}

TEST_F(VandorTest, AuthorizationAnswersFillTheCacheOrLeaveItAsItWas)
{
    StartPump();
    // Without a token the two getters differ: one returns kNoToken, the other answers 404 and
    // leaves the caller's string alone.
    EXPECT_EQ(client->GetAccessToken(kGame), Vandor::kNoToken);
    std::string token = "unchanged";
    EXPECT_EQ(client->CopyAccessToken(kGame, token), 404);
    EXPECT_EQ(token, "unchanged");

    struct Case {
        int status;
        const char* body;
        int32_t result;
        const char* token;  // afterwards
        const char* refreshToken;
        bool approvals;
    };
    // A failed row must leave the cache as the row before left it: the empty token at the end is
    // refused, and "b" with "r" stay. Only the access token has to be well formed. A refresh_token
    // of 5 or approvals given as an array count as missing, and the login still succeeds.
    const Case cases[] = {
        {503, "{\"access_token\": \"a\"}", 503, Vandor::kNoToken, "", false},
        {200, "not json", Vandor::kResultBadAnswer, Vandor::kNoToken, "", false},
        {200, "{}", Vandor::kResultBadAnswer, Vandor::kNoToken, "", false},
        {200, "[1]", Vandor::kResultBadAnswer, Vandor::kNoToken, "", false},
        {200, "{\"access_token\": 7}", Vandor::kResultBadAnswer, Vandor::kNoToken, "", false},
        {200, "{\"access_token\": \"a\", \"token_type\": \"bearer\", \"refresh_token\": 5, \"approvals\": [1]}", 0, "a",
         "", false},
        {200, "{\"access_token\": \"b\", \"refresh_token\": \"r\", \"approvals\": {\"x\": 1}}", 0, "b", "r", true},
        {200, "{\"access_token\": \"\"}", Vandor::kResultBadAnswer, "b", "r", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // Clears the log and the scripted answer of the previous row, but not the client's cache,
        // which the rows build on.
        services.Reset();
        ScriptAuthorize(c.status, c.body);
        // A scope never granted before, so every row is sent.
        EXPECT_EQ(Login(kGame, std::string("s") + std::to_string(&c - cases)), c.result);
        EXPECT_EQ(client->GetAccessToken(kGame), c.token);
        Vandor::TokenEntry entry;
        if (client->GetTokenEntry(kGame, entry)) {
            EXPECT_EQ(entry.accountType, kGame);
            EXPECT_EQ(entry.refreshToken, c.refreshToken);
            EXPECT_EQ(entry.approvals.isObject(), c.approvals);
        }
    }
    EXPECT_EQ(client->CopyAccessToken(kGame, token), 0);
    EXPECT_EQ(token, "b");
    client->RemoveAccessToken(kGame);
    EXPECT_EQ(client->GetAccessToken(kGame), Vandor::kNoToken);
}

TEST_F(VandorTest, TokenRequestsOnTheWire)
{
    StartPump();
    struct Case {
        const char* name;
        std::function<int32_t(std::string&)> call;
        const char* form;
    };
    // Empty arguments are left out of the form, such as the password and device in the second
    // case. The final 0 shows up as "facebook" only when another user is named. Retrieving sends
    // its scope text unchanged, " a  b" as "%20a%20%20b", whereas Authorize trims and rejoins the
    // names, as the scope test shows.
    const Case cases[] = {
        {"authorize",
         [&](std::string&) { return client->Authorize(nullptr, "p w", "dev", "me", kGame, "auth", "", 0); },
         "client_id=game&username=game%3Ame&password=p%20w&grant_type=password&scope=auth&device_id=dev"},
        {"authorize for another user",
         [&](std::string&) { return client->Authorize(nullptr, "", "", "me", kGoogle, "x", "friend", 0); },
         "client_id=game&username=google%3Ame&grant_type=password&scope=x&for_username=friend"
         "&for_credential_type=facebook"},
        {"retrieve",
         [&](std::string& text) {
             return client->RetrieveAccessToken(nullptr, "pw", " a  b", text, "me", kGame, "dev", "", 0);
         },
         "client_id=game&username=game%3Ame&password=pw&grant_type=password&scope=%20a%20%20b&device_id=dev"
         "&access_token_only=1"},
        {"refresh",
         [&](std::string& text) { return client->RefreshAccessToken(nullptr, "r1", "password", "auth", text); },
         "grant_type=refresh_token&refresh_token=r1&scope=auth"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        services.Reset();
        std::string text;
        EXPECT_EQ(c.call(text), 0);
        const Json::Value log = services.Log();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0]["method"].asString(), "POST");
        EXPECT_EQ(log[0]["path"].asString(), "/auth/authorize");
        EXPECT_EQ(log[0]["form"].asString(), c.form);
    }
    // Neither retrieving nor refreshing touches the cache.
    EXPECT_EQ(ValidScopes(kGame), std::vector<std::string>{"auth"});
    EXPECT_EQ(client->GetAccessToken(kGame), "token-game");
}

TEST_F(VandorTest, AccountOperationsOnTheWire)
{
    StartPump();
    // Filled by the calls that return raw bytes. The caller owns that buffer and releases it with
    // free.
    uint8_t* data = nullptr;
    int32_t length = 0;
    std::string text;
    Vandor& auth = *client;
    struct Case {
        const char* name;
        std::function<int32_t()> call;
        const char* method;
        const char* path;
        const char* parameters;  // the query of a GET, the form of a POST
    };
    // Names are escaped to stay a single path segment: "../../a?b#c" becomes
    // "..%2F..%2Fa%3Fb%23c", so its slashes and question mark cannot split the path. A name of
    // just ".." has no separator to escape but would be read as a step up, so its dots become
    // "%2E%2E". The colon after the account type stays plain in a path, yet is "%3A" in a form.
    // Types 7 and 18 both appear as "vandor".
    const Case cases[] = {
        {"my user", [&] { return auth.GetMyUser(nullptr, "t", &data, &length); }, "GET", "/auth/users/me",
         "access_token=t"},
        {"authenticate", [&] { return auth.Authenticate(nullptr, "me", "p&w", kGame); }, "GET",
         "/auth/game:me/authenticate", "password=p%26w&client_id=game"},
        {"device", [&] { return auth.SetDeviceInfo(nullptr, "t", "m", "", "de", "fr"); }, "POST",
         "/auth/devices/mydevice", "access_token=t&model=m&country=de&language=fr"},
        {"create account", [&] { return auth.CreateAccount(nullptr, "me", "pw", 7, "a@b", ""); }, "POST",
         "/auth/vandor:me", "password=pw&contact_address=a%40b"},
        {"change password", [&] { return auth.ChangeCredential(nullptr, "me", "t", 18, "pw", ""); }, "POST",
         "/auth/me/credentials/vandor:me", "access_token=t&password=pw"},
        {"reset password", [&] { return auth.ResetPassword(nullptr, "me", kGame); }, "POST", "/auth/game:me/password",
         ""},
        {"link", [&] { return auth.LinkCredential(nullptr, "", "t", "me", kGoogle, "merge"); }, "POST",
         "/auth/users/me/credentials", "credential=google%3Ame&access_token=t&if_exists=merge"},
        {"unlink", [&] { return auth.UnlinkCredential(nullptr, "t", "me@x.org", kGoogle); }, "POST",
         "/auth/users/me/credentials/google:me%40x.org/unlink", "credential=google%3Ame%40x.org&access_token=t"},
        {"unlink, a name with separators", [&] { return auth.UnlinkCredential(nullptr, "t", "../../a?b#c", kGoogle); },
         "POST", "/auth/users/me/credentials/google:..%2F..%2Fa%3Fb%23c/unlink",
         "credential=google%3A..%2F..%2Fa%3Fb%23c&access_token=t"},
        {"permissions", [&] { return auth.SetPermissions(nullptr, "t", "a b", "me", kLdap); }, "POST",
         "/auth/me/permissions", "username=me&access_token=t&credential_type=ldap&scope=a%20b"},
        {"encrypt", [&] { return auth.EncryptToken(nullptr, "t", "n1", &data, &length); }, "POST",
         "/auth/encrypt_token", "access_token=t&nonce=n1"},
        {"create alias", [&] { return auth.CreateAlias(nullptr, "t", text); }, "POST", "/auth/games/mygame/alias",
         "access_token=t"},
        {"alias", [&] { return auth.GetAlias(nullptr, "t", "bob", text); }, "GET", "/auth/games/mygame/alias/bob",
         "access_token=t"},
        {"alias of dots", [&] { return auth.GetAlias(nullptr, "t", "..", text); }, "GET",
         "/auth/games/mygame/alias/%2E%2E", "access_token=t"},
        {"alias with separators", [&] { return auth.GetAlias(nullptr, "t", "a/b?c d%", text); }, "GET",
         "/auth/games/mygame/alias/a%2Fb%3Fc%20d%25", "access_token=t"},
        {"empty alias", [&] { return auth.GetAlias(nullptr, "t", "", text); }, "GET", "/auth/games/mygame/alias",
         "access_token=t"},
        {"approval", [&] { return auth.SetApproval(nullptr, "t", "gift"); }, "GET", "/auth/users/me/approvals/gift/set",
         "access_token=t&granted=False"},
        {"approval of dots", [&] { return auth.SetApproval(nullptr, "t", ".."); }, "GET",
         "/auth/users/me/approvals/%2E%2E/set", "access_token=t&granted=False"},
        {"request approval of a path", [&] { return auth.RequestApproval(nullptr, "t", "ann", "../x"); }, "POST",
         "/auth/users/me/approvals/..%2Fx/request", "access_token=t&recipient=ann"},
        {"empty approval", [&] { return auth.SetApproval(nullptr, "t", ""); }, "GET", "/auth/set",
         "access_token=t&granted=False"},
        {"request approval", [&] { return auth.RequestApproval(nullptr, "t", "ann", "gift"); }, "POST",
         "/auth/users/me/approvals/gift/request", "access_token=t&recipient=ann"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        services.Reset();
        EXPECT_EQ(c.call(), 0);
        std::free(data);
        // Rows that fill no buffer leave this null, which free accepts. Without the reset the next
        // such row would free the old buffer a second time.
        data = nullptr;
        const Json::Value log = services.Log();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0]["method"].asString(), c.method);
        EXPECT_EQ(log[0]["path"].asString(), c.path);
        EXPECT_EQ(log[0][std::string(c.method) == "GET" ? "query" : "form"].asString(), c.parameters);
    }
}

TEST_F(VandorTest, ChangingOnlyTheContactAddressIsItsOwnRequestCode)
{
    StartPump();
    struct Case {
        const char* password;
        int32_t code;
    };
    // An empty password next to a contact address is what selects the second code.
    const Case cases[] = {{"pw", Vandor::kChangeCredentialCode}, {"", Vandor::kChangeContactAddressCode}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        services.Reset();
        Json::Value slow;
        slow["path"] = "/auth/me/credentials/game:me";
        slow["status"] = 200;
        // The long delay keeps the request in flight, so that there is something to cancel.
        slow["delay"] = 5000;
        services.Script(slow);
        int32_t result = -1;
        // ChangeCredential returns only when its request has ended, so it runs on another thread
        // and leaves this one free to cancel.
        std::thread changing([&] { result = client->ChangeCredential(nullptr, "me", "t", kGame, c.password, "a@b"); });
        // The log entry shows that the request has reached the services; a cancel sent earlier
        // could come before there is a request to find.
        tolmar::test::WaitUntil([&] { return services.Log().size() == 1u; });
        // This is the actual check of the code: a request running under another one would not be
        // cancelled and would go on to its 200 answer.
        client->CancelRequestsWithCode(c.code);
        // The thread writes result through a reference, so it has to be finished before result is
        // read.
        changing.join();
        EXPECT_EQ(result, tolmar::ServiceRequest::kResultCancelled);
    }
}

}  // namespace
