/*
 * Checks the leaderboard operations of the core from the call down to the request logged by the
 * loopback services. Most operations come in two forms, one taking plain arguments and one taking
 * a TolmarRequest built from JSON, and tables of cases run both and compare path, parameters and
 * login scopes. Further tests cover how answers become entries, refused arguments, a failing
 * second login, cancelling, and the asynchronous and typed-record routes. The loops reset the
 * services between cases wherever they count requests, since the log would otherwise add up.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "StorageTestKit.h"
#include "tolmar/Rastor.h"
#include "tolmar/RequestDispatch.h"
#include "tolmar/Tolmar.h"
#include "tolmar/TolmarRequest.h"
#include "tolmar/TypedRequest.h"
#include "zkf/core/SyncEvent.h"

namespace {

using tolmar::ServiceResponse;
using tolmar::Tolmar;
using tolmar::TolmarRequest;

// The JSON texts below name this same account as accountType 16, which is why logging it out also
// affects the request forms.
constexpr int32_t kBoardAnon = Tolmar::kAnonymousAccount;
using BoardFields = std::map<std::string, std::string>;

class LeaderboardTest : public tolmar::test::StorageTestBase {
protected:
    void SetUp() override
    {
        // The base sets up the core pointer that the next line uses, so it has to run first.
        StorageTestBase::SetUp();
        ASSERT_EQ(core->Initialize("game", false, nullptr, nullptr), 0);
    }

public:
    // Public because the case lambdas reach the fixture through a LeaderboardTest reference. A
    // test body belongs to a derived class, and C++ does not let it use protected members through
    // a reference to the base.
    static TolmarRequest BoardHandle(const char* parameters) { return StorageHandle(parameters); }
    static std::string BoardEncoded(const std::string& text) { return Encoded(text); }
    // Runs a request form on a handle the caller made. The caller still holds the handle
    // afterwards, so it can read the response and must release it.
    int32_t RunBoardForm(int32_t (Tolmar::*form)(TolmarRequest&), TolmarRequest& request)
    {
        // Called through a local, for gcc 12's vptr check (see StorageTest).
        Tolmar* const target = core;
        return (target->*form)(request);
    }
    // Builds the handle, runs the form and releases the handle again. Only the result survives, so
    // a test that needs the response list or extra fields makes its own handle and uses the other
    // overload.
    int32_t RunBoardForm(int32_t (Tolmar::*form)(TolmarRequest&), const char* parameters)
    {
        TolmarRequest request = StorageHandle(parameters);
        const int32_t result = RunBoardForm(form, request);
        request.Release();
        return result;
    }
    // Filters the log by path, so logins and location requests do not count as board requests.
    std::vector<Json::Value> BoardRequests() { return LoggedUnder("/leaderboard/"); }
    // The answer of the authorisation endpoint: a token at first, then the
    // given statuses in turn.
    void ScriptLogins(std::initializer_list<int> statuses)
    {
        // The same token body goes with each status, so the status alone decides whether a login
        // succeeds.
        Json::Value script;
        script["method"] = "POST";
        script["path"] = "/auth/authorize";
        script["body"] = R"({"access_token": "token-game", "token_type": "bearer"})";
        for (const int status : statuses) {
            script["statuses"].append(status);
        }
        services.Script(script);
    }
};

// What one leaderboard operation sends: method, path, parameter text and
// the scopes it logs in with, in order (a second login asks for its scope
// together with the one the cached token already covers).
struct BoardWireCase {
    const char* name;
    // Gets both the fixture and the core, so one table can hold function forms, called on the
    // core, and request forms, called through RunBoardForm.
    std::function<int32_t(LeaderboardTest&, Tolmar&)> call;
    const char* method;
    std::string path;
    // Compared with ParameterText of the logged request, for GET and POST cases alike. The order
    // of the parameters matters.
    std::string parameters;
    // Written in plain text here and encoded just before the comparison with the log.
    std::vector<std::string> scopes;
};

// Runs each operation on its own and compares everything it sent. Besides the usual values, the
// cases fix which ones are left out, such as a zero limit, a negative score or an empty display
// name.
TEST_F(LeaderboardTest, EachOperationSendsItsRequestInBothForms)
{
    const std::string token = "access_token=token-game";
    std::vector<ServiceResponse> list;
    // The map sorts its keys, so the fields go out as a, b, c&d whatever the order here. The empty
    // value of b separates the two score operations: one still adds an '&' for it, the other skips
    // the field.
    const BoardFields extras = {{"b", ""}, {"a", "x y"}, {"c&d", "1"}};
    const std::string path = "/leaderboard/leaderboards/";
    const BoardWireCase cases[] = {
        {"read, function form, ascending, offset 0 not sent",
         [&](LeaderboardTest&, Tolmar& t) { return t.LeaderboardGet(kBoardAnon, list, "race", true, 0, 10); },
         "GET",
         path + "asc/race",
         token + "&limit=10",
         {"leaderboard_ro"}},
        {"read, request form without offset, descending",
         [](LeaderboardTest& f, Tolmar&) {
             // A false sort selects desc/ in the path, and with no offset in the JSON only the
             // limit follows the token.
             return f.RunBoardForm(&Tolmar::LeaderboardGet,
                                   R"({"accountType": 16, "sort": false, "name": "race", "limit": 5})");
         },
         "GET",
         path + "desc/race",
         token + "&limit=5",
         {"leaderboard_ro"}},
        {"read, request form with offset",
         [](LeaderboardTest& f, Tolmar&) {
             // An offset present in the JSON goes out ahead of the limit, although it stands after
             // it in the text.
             return f.RunBoardForm(&Tolmar::LeaderboardGet,
                                   R"({"accountType": 16, "sort": true, "name": "race", "limit": 5, "offset": 3})");
         },
         "GET",
         path + "asc/race",
         token + "&offset=3&limit=5",
         {"leaderboard_ro"}},
        {"around an entry, function form",
         [&](LeaderboardTest&, Tolmar& t) {
             // The entry name becomes a path segment, so its space has to be encoded there.
             return t.LeaderboardGetAroundEntry(kBoardAnon, list, "race", "bob x", false, 3);
         },
         "GET",
         path + "desc/race/" + LeaderboardTest::BoardEncoded("bob x"),
         token + "&limit=3",
         {"leaderboard_ro"}},
        {"around an entry, request form",
         [](LeaderboardTest& f, Tolmar&) {
             return f.RunBoardForm(
                 &Tolmar::LeaderboardGetAroundEntry,
                 R"({"accountType": 16, "sort": true, "name": "race", "entry_name": "bob", "limit": 2})");
         },
         "GET",
         path + "asc/race/bob",
         token + "&limit=2",
         {"leaderboard_ro"}},
        {"around me, request form, limit 0 not sent",
         [](LeaderboardTest& f, Tolmar&) {
             // A limit of 0 is left out of the parameters, which leaves the token alone.
             return f.RunBoardForm(&Tolmar::LeaderboardGetAroundMe,
                                   R"({"accountType": 16, "sort": true, "name": "race", "limit": 0})");
         },
         "GET",
         path + "asc/race/me",
         token,
         {"leaderboard_ro"}},
        {"around me, function form",
         [&](LeaderboardTest&, Tolmar& t) { return t.LeaderboardGetAroundMe(kBoardAnon, list, "race", false, 4); },
         "GET",
         path + "desc/race/me",
         token + "&limit=4",
         {"leaderboard_ro"}},
        {"clear, function form",
         [](LeaderboardTest&, Tolmar& t) { return t.LeaderboardClear(kBoardAnon, "race"); },
         "POST",
         path + "desc/race/clear",
         token,
         {"leaderboard_clear"}},
        {"clear, request form, the order plays no part",
         [](LeaderboardTest& f, Tolmar&) {
             // In the reads a true sort gives asc/, yet the clear still posts to desc/race/clear.
             return f.RunBoardForm(&Tolmar::LeaderboardClear, R"({"accountType": 16, "sort": true, "name": "race"})");
         },
         "POST",
         path + "desc/race/clear",
         token,
         {"leaderboard_clear"}},
        {"friends, function form, offset 0 sent",
         [&](LeaderboardTest&, Tolmar& t) { return t.LeaderboardGetFriends(kBoardAnon, list, "race", true, 4, 0); },
         "GET",
         path + "asc/race/me/friends",
         token + "&offset=0&limit=4",
         {"leaderboard_ro", "social leaderboard_ro"}},
        {"friends, request form",
         [](LeaderboardTest& f, Tolmar&) {
             // A friends read logs in twice, first for leaderboard_ro and then for social beside
             // it. The limit of 0 is dropped while the offset of 2 is sent.
             return f.RunBoardForm(&Tolmar::LeaderboardGetFriends,
                                   R"({"accountType": 16, "sort": false, "name": "race", "limit": 0, "offset": 2})");
         },
         "GET",
         path + "desc/race/me/friends",
         token + "&offset=2",
         {"leaderboard_ro", "social leaderboard_ro"}},
        {"my score of 0 is sent, no expiry, no rule",
         [](LeaderboardTest&, Tolmar& t) {
             // Zero is a real score, so only a negative one counts as not given. The three empty
             // strings are the replace rule, the expiry date and the duration, and none of them is
             // sent.
             return t.LeaderboardPostScore(kBoardAnon, "race", "Ann", 0, true, "", "", "", BoardFields());
         },
         "POST",
         path + "asc/race/me",
         token + "&score=0&display_name=Ann",
         {"leaderboard"}},
        {"my negative score is not sent; the date wins; every extra field adds its '&'",
         [&](LeaderboardTest&, Tolmar& t) {
             // The score of -5 is dropped, and since a date is given the duration of 3600 is
             // dropped too. The extras then add &a= with its encoded value, a lone & for b, and
             // &c&d=1.
             return t.LeaderboardPostScore(kBoardAnon, "race", "Ann", -5, false, "higher", "2027-01-01", "3600",
                                           extras);
         },
         "POST",
         path + "desc/race/me",
         token + "&display_name=Ann&replace_score_if=higher&expiration_date=2027-01-01&a=" +
             LeaderboardTest::BoardEncoded("x y") + "&&c&d=1",
         {"leaderboard"}},
        {"my score, request form: an empty date sends the duration",
         [](LeaderboardTest& f, Tolmar&) {
             // Builds its own handle because the additional fields are set on the handle and not
             // in the JSON. The empty display name is left out, and the empty date lets the
             // duration of 3600 through.
             TolmarRequest request = LeaderboardTest::BoardHandle(
                 R"({"accountType": 16, "sort": true, "name": "race", "score": 12, "display_name": "",
                     "expiration_date": "", "expiration_duration": "3600"})");
             request.AdditionalFields() = {{"k", "v"}};
             // The result is kept in a local so that the handle can be released before returning.
             const int32_t result = f.RunBoardForm(&Tolmar::LeaderboardPostScore, request);
             request.Release();
             return result;
         },
         "POST",
         path + "asc/race/me",
         token + "&score=12&expiration_duration=3600&k=v",
         {"leaderboard"}},
        {"a score for an entry: extra fields with a value only",
         [&](LeaderboardTest&, Tolmar& t) {
             // Posting for another entry puts the entry in the path where the player's own score
             // has me, and sends the credential ahead of the score. It takes two logins, the first
             // for leaderboard_override.
             return t.LeaderboardPostScoreForEntry(kBoardAnon, "race", "cred", "bob", "Bob", 7, false, "", "", "",
                                                   extras);
         },
         "POST",
         path + "desc/race/bob",
         token + "&credential=cred&score=7&display_name=Bob&a=" + LeaderboardTest::BoardEncoded("x y") + "&c&d=1",
         {"leaderboard_override", "leaderboard leaderboard_override"}},
        {"a score for an entry, request form",
         [](LeaderboardTest& f, Tolmar&) {
             TolmarRequest request = LeaderboardTest::BoardHandle(
                 R"({"accountType": 16, "sort": true, "name": "race", "score": 3, "display_name": "Bob",
                     "entry_name": "bob", "credential": "cred", "replace_score_if": "lower"})");
             // The only extra field has an empty value, so this operation sends nothing for it:
             // the expected parameters end at replace_score_if.
             request.AdditionalFields() = {{"k", ""}};
             const int32_t result = f.RunBoardForm(&Tolmar::LeaderboardPostScoreForEntry, request);
             request.Release();
             return result;
         },
         "POST",
         path + "asc/race/bob",
         token + "&credential=cred&score=3&display_name=Bob&replace_score_if=lower",
         {"leaderboard_override", "leaderboard leaderboard_override"}},
    };
    for (const BoardWireCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case logs in afresh, so its scopes show in its own authorisations.
        core->AuthLogout(kBoardAnon);
        // Comes after the logout, so the log holds only what this case sends.
        services.Reset();
        // Reads append to the list they are given, so it is emptied for the next case.
        list.clear();
        EXPECT_EQ(c.call(*this, *core), 0);
        const std::vector<Json::Value> sent = BoardRequests();
        ASSERT_EQ(sent.size(), 1u);
        const Json::Value& request = sent.front();
        EXPECT_EQ(request["method"].asString(), c.method);
        EXPECT_EQ(request["path"].asString(), c.path);
        EXPECT_EQ(ParameterText(request), c.parameters);
        std::vector<std::string> expected;
        for (const std::string& scope : c.scopes) {
            // The log holds scopes in encoded form, which matters for those with a space such as
            // social leaderboard_ro.
            expected.push_back(Encoded(scope));
        }
        // Comparing whole vectors checks the number of logins and their order as well as the
        // scopes.
        EXPECT_EQ(LoggedScopes(), expected);
    }
}

// Follows answers into the response list in both forms: an array gives one entry per element, and
// a body that does not parse gives none.
TEST_F(LeaderboardTest, ReadsGiveOneEntryOfKindFourPerElement)
{
    // Scores posted and read back through the service.
    ASSERT_EQ(core->LeaderboardPostScore(kBoardAnon, "race", "Me", 7, true, "", "", "", BoardFields()), 0);
    ASSERT_EQ(
        core->LeaderboardPostScoreForEntry(kBoardAnon, "race", "c", "bob", "Bob", 9, true, "", "", "", BoardFields()),
        0);
    // Keeps one element in front, so the two scores read back land at indexes 1 and 2. Descending
    // order puts bob with 9 before me with 7, although both scores were posted with the ascending
    // flag.
    std::vector<ServiceResponse> list(1);
    ASSERT_EQ(core->LeaderboardGet(kBoardAnon, list, "race", false, 0, 0), 0);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1].value["entry"].asString(), "bob");
    EXPECT_EQ(list[2].value["entry"].asString(), "me");
    EXPECT_EQ(list[2].type, Tolmar::kLeaderboardEntryKind);

    // One body holding an array of three objects has to become three entries, although the objects
    // share no field.
    ScriptRoute("GET", "/leaderboard/leaderboards/desc/three", 200, {R"([{"a": 1}, {"b": 2}, {"c": 3}])"});
    ScriptRoute("GET", "/leaderboard/leaderboards/desc/broken", 200, {"not json"});
    list.clear();
    EXPECT_EQ(core->LeaderboardGet(kBoardAnon, list, "three", false, 0, 0), 0);
    ASSERT_EQ(list.size(), 3u);
    for (const ServiceResponse& entry : list) {
        EXPECT_EQ(entry.type, Tolmar::kLeaderboardEntryKind);
    }
    list.clear();
    // The status is 200, but the body is not JSON, so the read fails without adding an entry.
    EXPECT_EQ(core->LeaderboardGet(kBoardAnon, list, "broken", false, 0, 0), Tolmar::kResultBadAnswer);
    EXPECT_TRUE(list.empty());

    // The request form collects its entries in the handle, so the handle is made here and released
    // only after the list has been read.
    TolmarRequest request = BoardHandle(R"({"accountType": 16, "sort": false, "name": "three", "limit": 0})");
    ASSERT_EQ(core->LeaderboardGet(request), 0);
    ASSERT_EQ(request.GetResponseList().size(), 3u);
    EXPECT_EQ(request.GetResponseList()[2].type, Tolmar::kLeaderboardEntryKind);
    EXPECT_EQ(request.GetResponseList()[2].value["c"].asInt(), 3);
    request.Release();
    // The variable is used again for a new handle, which is why the first one is released just
    // before.
    request = BoardHandle(R"({"accountType": 16, "sort": false, "name": "broken", "limit": 0})");
    EXPECT_EQ(core->LeaderboardGet(request), Tolmar::kResultBadAnswer);
    // The response kind is a list even when the read fails; only its contents are missing.
    EXPECT_EQ(request.GetResponseKind(), TolmarRequest::kList);
    EXPECT_TRUE(request.GetResponseList().empty());
    request.Release();
}

// The operations that need two scopes must stop when the second login is refused, return that
// status and send no board request.
TEST_F(LeaderboardTest, AFailingSecondLoginEndsTheOperation)
{
    struct Case {
        const char* name;
        std::function<int32_t(LeaderboardTest&, Tolmar&)> call;
        // The scope text of the refused login. It also names the scope granted by the first one,
        // because the second login asks for both.
        const char* second;
    };
    std::vector<ServiceResponse> list;
    const Case cases[] = {
        {"friends, function form",
         [&](LeaderboardTest&, Tolmar& t) { return t.LeaderboardGetFriends(kBoardAnon, list, "race", true, 4, 0); },
         "social leaderboard_ro"},
        {"friends, request form",
         [](LeaderboardTest& f, Tolmar&) {
             return f.RunBoardForm(&Tolmar::LeaderboardGetFriends,
                                   R"({"accountType": 16, "sort": true, "name": "race", "limit": 0, "offset": 0})");
         },
         "social leaderboard_ro"},
        {"score for an entry, function form",
         [](LeaderboardTest&, Tolmar& t) {
             return t.LeaderboardPostScoreForEntry(kBoardAnon, "race", "c", "bob", "Bob", 1, true, "", "", "",
                                                   BoardFields());
         },
         "leaderboard leaderboard_override"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without the logout a token from an earlier case could spare the first login, and the
        // scripted 200 and 403 would no longer meet the logins they are meant for.
        core->AuthLogout(kBoardAnon);
        services.Reset();
        // The first login succeeds, the second is refused.
        ScriptLogins({200, 403});
        // The status of the refused login comes back unchanged as the result of the operation.
        EXPECT_EQ(c.call(*this, *core), 403);
        EXPECT_TRUE(BoardRequests().empty());
        const std::vector<std::string> scopes = LoggedScopes();
        // The refused login is logged too, so both attempts are counted and the last one is the
        // refusal.
        ASSERT_EQ(scopes.size(), 2u);
        EXPECT_EQ(scopes.back(), Encoded(c.second));
    }
}

// Each refusal must come before any traffic. The expected result is -22 for an argument that is
// not accepted and -19 for an account type that has not logged in.
TEST_F(LeaderboardTest, RefusedCallsSendNothing)
{
    std::vector<ServiceResponse> list;
    struct Case {
        const char* name;
        std::function<int32_t(LeaderboardTest&, Tolmar&)> call;
        int32_t result;
    };
    const Case cases[] = {
        // An empty board name would post to the board "me" or "clear" instead.
        {"empty board, my score",
         [](LeaderboardTest&, Tolmar& t) {
             return t.LeaderboardPostScore(kBoardAnon, "", "Ann", 1, true, "", "", "", BoardFields());
         },
         -22},
        {"empty board, clear", [](LeaderboardTest&, Tolmar& t) { return t.LeaderboardClear(kBoardAnon, ""); }, -22},
        {"null board, read",
         [&](LeaderboardTest&, Tolmar& t) { return t.LeaderboardGet(kBoardAnon, list, nullptr, true, 0, 0); }, -22},
        {"empty entry, score for an entry",
         [](LeaderboardTest&, Tolmar& t) {
             return t.LeaderboardPostScoreForEntry(kBoardAnon, "race", "c", "", "Bob", 1, true, "", "", "",
                                                   BoardFields());
         },
         -22},
        {"empty entry, around an entry",
         [&](LeaderboardTest&, Tolmar& t) {
             return t.LeaderboardGetAroundEntry(kBoardAnon, list, "race", "", true, 1);
         },
         -22},
        {"empty board, request form",
         [](LeaderboardTest& f, Tolmar&) {
             // Clearing needs no sort, as the queued clear further down shows, so the refusal here
             // comes from the empty name.
             return f.RunBoardForm(&Tolmar::LeaderboardClear, R"({"accountType": 16, "name": ""})");
         },
         -22},
        {"empty entry, request form",
         [](LeaderboardTest& f, Tolmar&) {
             return f.RunBoardForm(
                 &Tolmar::LeaderboardGetAroundEntry,
                 R"({"accountType": 16, "sort": true, "name": "race", "entry_name": "", "limit": 1})");
         },
         -22},
        {"offset as text",
         [](LeaderboardTest& f, Tolmar&) {
             // The offset may be missing in this form, but when present it must be a number: 3 is
             // accepted in the table above, the text "3" is not.
             return f.RunBoardForm(&Tolmar::LeaderboardGet,
                                   R"({"accountType": 16, "sort": true, "name": "race", "limit": 1, "offset": "3"})");
         },
         -22},
        {"friends without an offset",
         [](LeaderboardTest& f, Tolmar&) {
             // Unlike the plain read, the friends read requires an offset. Zero is a valid one and
             // is sent as offset=0.
             return f.RunBoardForm(&Tolmar::LeaderboardGetFriends,
                                   R"({"accountType": 16, "sort": true, "name": "race", "limit": 1})");
         },
         -22},
        {"without accountType",
         [](LeaderboardTest& f, Tolmar&) { return f.RunBoardForm(&Tolmar::LeaderboardClear, R"({"name": "race"})"); },
         -22},
        {"type not logged in", [](LeaderboardTest&, Tolmar& t) { return t.LeaderboardClear(3, "race"); }, -19},
        {"type out of range",
         [&](LeaderboardTest&, Tolmar& t) { return t.LeaderboardGetAroundMe(-1, list, "race", true, 1); }, -22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        services.Reset();
        EXPECT_EQ(c.call(*this, *core), c.result);
        EXPECT_TRUE(BoardRequests().empty());
        // No login has been made in this test, so an accepted call would have to log in first. An
        // empty authorisation log shows that the refusal came before that step.
        EXPECT_TRUE(LoggedUnder("/auth/").empty());
    }
    // Has to follow the loop, whose cases need an initialized core. The instance fetched next is
    // not initialized, and both forms and the cancel-all must say so.
    Tolmar::Shutdown();
    core = Tolmar::GetInstance();
    EXPECT_EQ(core->LeaderboardClear(kBoardAnon, "race"), Tolmar::kResultNotInitialized);
    EXPECT_EQ(RunBoardForm(&Tolmar::LeaderboardClear, R"({"accountType": 16, "name": "race"})"),
              Tolmar::kResultNotInitialized);
    EXPECT_EQ(core->LeaderboardCancelAllRequests(), Tolmar::kResultNotInitialized);
}

// Filled in by the callback and read by the test, possibly from different threads, hence the
// atomics. The result starts at 1 so that a stored 0 can be told from no callback at all.
struct BoardHeard {
    std::atomic<int32_t> code{0};
    std::atomic<int32_t> result{1};
    zkf::SyncEvent done;
};

void OnBoardRequestHeard(TolmarRequest request)
{
    // The user value is an untyped pointer, so each test using this callback must set it to a
    // BoardHeard.
    auto* heard = static_cast<BoardHeard*>(request.GetUserValue());
    heard->code = request.GetRequestCode();
    heard->result = request.GetResult();
    // Signalled last, so that code and result are already stored when the waiting test reads them.
    heard->done.Set();
}

// Cancels the leaderboard while its service is still being located. The asset request, waiting on
// a location of its own, must finish normally.
TEST_F(LeaderboardTest, CancelAllBeforeTheClientEndsOnlyItsLocation)
{
    // With no client and no location under way, both cancel-alls have nothing to do and still
    // return 0.
    EXPECT_EQ(core->LeaderboardCancelAllRequests(), 0);
    EXPECT_EQ(core->AssetCancelAllRequests(), 0);
    // Both locations hang a while; the leaderboard's is asked first.
    ScriptRoute("GET", "/locate", 200, {services.ServiceHost("leaderboard"), services.ServiceHost("asset")}, 3000);
    BoardHeard board;
    TolmarRequest read = BoardHandle(R"({"accountType": 16, "sort": true, "name": "race", "limit": 1})");
    // Once the request is asynchronous, a return of 0 only means it was accepted. The real outcome
    // arrives through the callback.
    read.SetAsync(true);
    read.SetUserValue(&board);
    read.SetCompletionCallback(&OnBoardRequestHeard);
    ASSERT_EQ(core->LeaderboardGet(read), 0);
    // Waits until the first location request is logged before the asset's starts. The scripted
    // answers are handed out in order, so this makes the leaderboard host go to the leaderboard.
    tolmar::test::WaitUntil([&] { return LoggedUnder("/locate").size() == 1; });
    BoardHeard asset;
    TolmarRequest download = BoardHandle(R"({"asset_name": "car"})");
    download.SetAsync(true);
    download.SetUserValue(&asset);
    download.SetCompletionCallback(&OnBoardRequestHeard);
    ASSERT_EQ(core->AssetGet(download), 0);

    // Called while the location answer is still held back, so the read has no client yet and can
    // only end by the location being given up.
    EXPECT_EQ(core->LeaderboardCancelAllRequests(), 0);
    ASSERT_TRUE(board.done.Wait(0));
    EXPECT_EQ(board.code.load(), 2001);
    // The cancelled read is still reported once under its own code, with a result saying the
    // service never started, and no client is left in the slot.
    EXPECT_EQ(board.result.load(), Tolmar::kResultServiceNotStarted);
    EXPECT_EQ(core->GetClient(Tolmar::kLeaderboardSlot), nullptr);
    // The asset's location went on, and so did its read.
    ASSERT_TRUE(asset.done.Wait(0));
    EXPECT_EQ(asset.code.load(), 4501);
    EXPECT_EQ(asset.result.load(), 0);
    EXPECT_EQ(LoggedUnder("/asset/").size(), 1u);
    EXPECT_TRUE(BoardRequests().empty());
    // Both handles are kept until their callbacks have been heard.
    read.Release();
    download.Release();
}

// Runs request forms asynchronously and checks that each reports back under its own request code
// with a result of 0.
TEST_F(LeaderboardTest, QueuedRequestFormsRunOnTheLeaderboardWorker)
{
    struct Case {
        // The code the callback should report. The test never sets it on the handle, so it has to
        // come from the form that was called.
        int32_t code;
        const char* parameters;
        int32_t (Tolmar::*form)(TolmarRequest&);
    };
    const Case cases[] = {
        {2003, R"({"accountType": 16, "sort": true, "name": "race", "limit": 1})", &Tolmar::LeaderboardGetAroundMe},
        {2004, R"({"accountType": 16, "name": "race"})", &Tolmar::LeaderboardClear},
        {2007, R"({"accountType": 16, "sort": true, "name": "race", "score": 1, "display_name": "A"})",
         &Tolmar::LeaderboardPostScore},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        BoardHeard heard;
        TolmarRequest request = BoardHandle(c.parameters);
        request.SetAsync(true);
        request.SetUserValue(&heard);
        request.SetCompletionCallback(&OnBoardRequestHeard);
        ASSERT_EQ(RunBoardForm(c.form, request), 0);
        // The record belongs to this pass of the loop, so the callback must have run before the
        // pass ends.
        ASSERT_TRUE(heard.done.Wait(0));
        EXPECT_EQ(heard.code.load(), c.code);
        EXPECT_EQ(heard.result.load(), 0);
        request.Release();
    }
}

// Counterpart of the handle callback for typed records: code, result and user pointer arrive as
// arguments instead of being read from a handle.
void OnBoardTypedHeard(int32_t code, const std::string& /*message*/, int32_t result, void* user)
{
    auto* heard = static_cast<BoardHeard*>(user);
    heard->code = code;
    heard->result = result;
    heard->done.Set();
}

// Typed records use other parameter names than the request forms, such as leaderboard_name for
// name, isAscendent for sort and for_credential for credential. The logged path and parameters
// show that each value reached its place.
TEST_F(LeaderboardTest, TypedRecordsRunTheFunctionFormsByParameterName)
{
    struct Case {
        int32_t code;
        const char* parameters;
        const char* path;
        const char* sent;
    };
    // In the score case the empty date lets expiration_duration=60 through. Of the additional
    // fields, k is sent and e is dropped for its empty value.
    const Case cases[] = {
        {2001, R"({"accountType": 16, "leaderboard_name": "race", "isAscendent": true, "offset": 2, "limit": 3})",
         "/leaderboard/leaderboards/asc/race", "access_token=token-game&offset=2&limit=3"},
        {2005, R"({"accountType": 16, "leaderboard_name": "race", "isAscendent": false, "limit": 3, "offset": 0})",
         "/leaderboard/leaderboards/desc/race/me/friends", "access_token=token-game&offset=0&limit=3"},
        {2006,
         R"({"accountType": 16, "leaderboard_name": "race", "for_credential": "c", "entry_name": "bob",
             "display_name": "Bob", "score": 4, "isAscendent": true, "replaceScoreIf": "higher",
             "expiration_date": "", "expiration_duration": "60", "additionalFields": {"k": "v", "e": ""}})",
         "/leaderboard/leaderboards/asc/race/bob",
         "access_token=token-game&credential=c&score=4&display_name=Bob&replace_score_if=higher"
         "&expiration_duration=60&k=v"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        services.Reset();
        BoardHeard heard;
        std::vector<ServiceResponse> list;
        auto* record = new tolmar::TypedRequest();
        record->requestCode = c.code;
        std::istringstream stream(c.parameters);
        std::string errors;
        // Parses straight into the record's parameters, so numbers, booleans and the nested
        // additional fields keep their JSON types. A mistake in a case's text stops the test here.
        ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), stream, &record->parameters, &errors));
        // Set for each case, although the score case has no entries to return.
        record->listOutput = &list;
        record->callback = &OnBoardTypedHeard;
        record->userData = &heard;
        // Runs the record directly instead of adding it to the thread manager, so the test
        // exercises the choice of operation by request code. The record is not touched after this
        // call.
        tolmar::RunTypedRequest(nullptr, record);
        ASSERT_TRUE(heard.done.Wait(0));
        EXPECT_EQ(heard.code.load(), c.code);
        EXPECT_EQ(heard.result.load(), 0);
        const std::vector<Json::Value> sent = BoardRequests();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent.front()["path"].asString(), c.path);
        // The whole text is compared, so a value that is missing, added or out of order fails the
        // case.
        EXPECT_EQ(ParameterText(sent.front()), c.sent);
    }
}

}  // namespace
