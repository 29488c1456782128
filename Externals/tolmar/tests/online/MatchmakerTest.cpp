/*
 * Checks the matchmaker calls of Tolmar in the three ways they can be made: as plain functions, as
 * a TolmarRequest handle run through a member pointer, and as a typed record picked by its request
 * code. The calls go to loopback services, and the tests read the services' log to see the method,
 * path, parameters and login scope that resulted. The fixture initialises the core before each
 * test, and a test that shuts it down must fetch the instance again. Queued and typed calls report
 * through a callback that fills a RoomHeard, which the test reads once its event is set.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "StorageTestKit.h"
#include "tolmar/Fennick.h"
#include "tolmar/RequestDispatch.h"
#include "tolmar/Tolmar.h"
#include "tolmar/TolmarRequest.h"
#include "tolmar/TypedRequest.h"
#include "zkf/core/SyncEvent.h"

namespace {

using tolmar::ServiceResponse;
using tolmar::Tolmar;
using tolmar::TolmarRequest;

constexpr int32_t kRoomAnon = Tolmar::kAnonymousAccount;
using RoomForm = int32_t (Tolmar::*)(TolmarRequest&);
using RoomFilters = std::map<std::string, std::string>;

class MatchmakerTest : public tolmar::test::StorageTestBase {
protected:
    void SetUp() override
    {
        // The base must run first, as it provides the core used on the next line. A failed
        // assertion here makes gtest skip the test body, so no test runs on a core that did not
        // initialise.
        StorageTestBase::SetUp();
        ASSERT_EQ(core->Initialize("game", false, nullptr, nullptr), 0);
    }

public:
    // A handle with the parameters of a JSON text; the unsigned numbers are
    // given apart, since JSON text makes them signed.
    static TolmarRequest RoomHandle(const char* parameters, const std::vector<const char*>& unsignedNames = {},
                                    const RoomFilters& fields = {})
    {
        // The handle returned from here has to be released by whoever asked for it.
        TolmarRequest request = StorageHandle(parameters);
        for (const char* name : unsignedNames) {
            // JsonCpp parses 30 as a signed value; reading it with asUInt and storing it again
            // makes it an unsigned 30. The automatch form tells the two apart and refuses a signed
            // timeout or fill with -22.
            request.SetParameter(name, Json::Value(request.Parameters()[name].asUInt()));
        }
        // For the listing these fields are the filters; they travel beside the parameters, not
        // among them.
        request.SetAdditionalFields(fields);
        return request;
    }
    int32_t RunRoomForm(RoomForm form, TolmarRequest& request)
    {
        // Called through a local, for gcc 12's vptr check (see StorageTest).
        Tolmar* const target = core;
        // This overload leaves the handle with the caller, who can still read its result and
        // response list. It is public because the table lambdas call it through a MatchmakerTest
        // reference, which protected access would not allow from a test's derived class.
        return (target->*form)(request);
    }
    int32_t RunRoomForm(RoomForm form, const char* parameters, const std::vector<const char*>& unsignedNames = {},
                        const RoomFilters& fields = {})
    {
        TolmarRequest request = RoomHandle(parameters, unsignedNames, fields);
        const int32_t result = RunRoomForm(form, request);
        // Released only after the result is taken. A test that wants the response list must use
        // the overload above, since the handle is gone when this one returns.
        request.Release();
        return result;
    }
    // Selecting by path prefix keeps locate and login traffic out of the counts.
    std::vector<Json::Value> RoomRequests() { return LoggedUnder("/matchmaker/"); }
};

// What one form of one matchmaker operation sends, and the scopes it logs
// in with (none for the listing).
struct RoomWireCase {
    const char* name;
    // Function forms use the core argument, request forms the fixture, so one table can hold both.
    std::function<int32_t(MatchmakerTest&, Tolmar&)> call;
    const char* method;
    std::string path;
    std::string parameters;
    std::vector<std::string> scopes;
};

TEST_F(MatchmakerTest, EachOperationSendsItsRequestInBothForms)
{
    const std::string token = "access_token=token-game";
    const std::string rooms = "/matchmaker/rooms/game";
    // Captured by reference in the function-form cases, so it has to be declared before the table
    // and outlive it.
    std::vector<ServiceResponse> list;
    const RoomWireCase cases[] = {
        {"list, function form, no filters: no query and no token",
         [&](MatchmakerTest&, Tolmar& t) { return t.MatchmakerListRooms(list, RoomFilters()); },
         "GET",
         rooms,
         "",
         {}},
        {"list, function form: a first filter without a value leaves the '&' of the second",
         [&](MatchmakerTest&, Tolmar& t) {
             // The separator depends on a filter's position, not on what was written before it.
             // "a" is first and empty, so it writes nothing; "b" then writes "&b=2%20x", "c"
             // nothing and "d" "&d=4", which gives "&b=2%20x&d=4".
             return t.MatchmakerListRooms(list, {{"a", ""}, {"b", "2 x"}, {"c", ""}, {"d", "4"}});
         },
         "GET",
         rooms,
         "&b=2%20x&d=4",
         {}},
        {"list, request form: the additional fields are the filters",
         [](MatchmakerTest& f, Tolmar&) {
             // RoomFilters is a std::map, so the filters go out sorted by name: "level" comes
             // before "mode" although it is given second.
             return f.RunRoomForm(&Tolmar::MatchmakerListRooms, R"({})", {}, {{"mode", "race"}, {"level", "5"}});
         },
         "GET",
         rooms,
         "level=5&mode=race",
         {}},
        {"list, request form, no additional fields",
         [](MatchmakerTest& f, Tolmar&) { return f.RunRoomForm(&Tolmar::MatchmakerListRooms, R"({})"); },
         "GET",
         rooms,
         "",
         {}},
        {"quick join, function form",
         [&](MatchmakerTest&, Tolmar& t) { return t.MatchmakerQuickJoin("f=1", "make", "", false, list, kRoomAnon); },
         "POST",
         rooms + "/quick_join",
         token + "&filters=f%3D1&create_command=make",
         {"lobby"}},
        {"quick join, function form, a room over HTTP",
         [&](MatchmakerTest&, Tolmar& t) { return t.MatchmakerQuickJoin("", "", "n", true, list, kRoomAnon); },
         "POST",
         rooms + "/quick_join",
         token + "&name=n&http_room=true",
         {"lobby"}},
        {"quick join, request form",
         [](MatchmakerTest& f, Tolmar&) {
             // The order sent is fixed by the call and not by the JSON text, whose object keeps
             // its keys sorted: filters, create_command, name, http_room.
             return f.RunRoomForm(&Tolmar::MatchmakerQuickJoin,
                                  R"({"accountType": 16, "filters": "f", "create_command": "c", "name": "room a",
                                      "http_room": true})");
         },
         "POST",
         rooms + "/quick_join",
         token + "&filters=f&create_command=c&name=room%20a&http_room=true",
         {"lobby"}},
        {"quick join, request form, flag false",
         [](MatchmakerTest& f, Tolmar&) {
             // A false flag is left out instead of being sent as "false", and the missing name is
             // accepted and sends nothing.
             return f.RunRoomForm(&Tolmar::MatchmakerQuickJoin,
                                  R"({"accountType": 16, "filters": "f", "create_command": "c", "http_room": false})");
         },
         "POST",
         rooms + "/quick_join",
         token + "&filters=f&create_command=c",
         {"lobby"}},
        {"automatch, function form, every field",
         [&](MatchmakerTest&, Tolmar& t) {
             // In this form isolated is text and passes through as given, so "false" is sent,
             // unlike the false http_room flag of a quick join.
             return t.MatchmakerAutomatch("duel", 30, "f", "u", "false", 4, "yes", list, kRoomAnon);
         },
         "POST",
         rooms + "/automatch/duel",
         token + "&timeout=30&filter=f&user=u&isolated=false&fill=4&midgame_join=yes",
         {"lobby"}},
        {"automatch, function form, zero and empty fields left out",
         [&](MatchmakerTest&, Tolmar& t) {
             // Zero numbers, empty texts and the null isolated all drop out, leaving the user;
             // "duel" is part of the path and not a parameter.
             return t.MatchmakerAutomatch("duel", 0, "", "u", nullptr, 0, "", list, kRoomAnon);
         },
         "POST",
         rooms + "/automatch/duel",
         token + "&user=u",
         {"lobby"}},
        {"automatch, request form without isolated, fill and midgame join",
         [](MatchmakerTest& f, Tolmar&) {
             // Without an isolated parameter the request form sends "isolated=true", while the
             // function form given null sends no such field. The missing fill and midgame_join
             // send nothing.
             return f.RunRoomForm(&Tolmar::MatchmakerAutomatch,
                                  R"({"accountType": 16, "automatcher": "duel", "timeout": 30, "filter": "f",
                                      "user": "u"})",
                                  {"timeout"});
         },
         "POST",
         rooms + "/automatch/duel",
         token + "&timeout=30&filter=f&user=u&isolated=true",
         {"lobby"}},
        {"automatch, request form with them",
         [](MatchmakerTest& f, Tolmar&) {
             // The timeout and filter must be present in the handle, yet a zero and an empty text
             // are still left out of what is sent. Both numbers are named as unsigned, or the call
             // would be refused.
             return f.RunRoomForm(&Tolmar::MatchmakerAutomatch,
                                  R"({"accountType": 16, "automatcher": "duel", "timeout": 0, "filter": "",
                                      "user": "u", "isolated": "no", "fill": 2, "midgame_join": "ok"})",
                                  {"timeout", "fill"});
         },
         "POST",
         rooms + "/automatch/duel",
         token + "&user=u&isolated=no&fill=2&midgame_join=ok",
         {"lobby"}},
    };
    for (const RoomWireCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Without the logout a join could use the login of the case before it, and no scope would
        // be logged. The reset follows, so that the log holds this case alone.
        core->AuthLogout(kRoomAnon);
        services.Reset();
        list.clear();
        EXPECT_EQ(c.call(*this, *core), 0);
        const std::vector<Json::Value> sent = RoomRequests();
        // A fatal check, since front() on an empty vector is undefined.
        ASSERT_EQ(sent.size(), 1u);
        const Json::Value& request = sent.front();
        EXPECT_EQ(request["method"].asString(), c.method);
        EXPECT_EQ(request["path"].asString(), c.path);
        EXPECT_EQ(ParameterText(request), c.parameters);
        EXPECT_EQ(LoggedScopes(), c.scopes);
    }
}

TEST_F(MatchmakerTest, RoomsAreEntriesOfKindFifteenAndABadBodyFailsOnlyJoins)
{
    struct Case {
        const char* name;
        std::function<int32_t(Tolmar&, std::vector<ServiceResponse>&)> function;
        RoomForm form;
        const char* parameters;
        std::vector<const char*> unsignedNames;
        const char* path;
        // Entries that one good answer adds: two for the listing, one for a join.
        size_t count;
        // Result for a body that is not JSON: 0 for the listing, kResultBadAnswer for the joins.
        int32_t broken;
    };
    const Case cases[] = {
        {"list",
         [](Tolmar& t, std::vector<ServiceResponse>& l) {
             return t.MatchmakerListRooms(l, {{"mode", "race"}});
         },
         &Tolmar::MatchmakerListRooms,
         R"({})",
         {},
         "/matchmaker/rooms/game",
         2,
         0},
        {"quick join",
         [](Tolmar& t, std::vector<ServiceResponse>& l) {
             return t.MatchmakerQuickJoin("f", "c", "n", false, l, kRoomAnon);
         },
         &Tolmar::MatchmakerQuickJoin,
         R"({"accountType": 16, "filters": "f", "create_command": "c"})",
         {},
         "/matchmaker/rooms/game/quick_join",
         1,
         Tolmar::kResultBadAnswer},
        {"automatch",
         [](Tolmar& t, std::vector<ServiceResponse>& l) {
             return t.MatchmakerAutomatch("duel", 5, "", "u", "", 0, "", l, kRoomAnon);
         },
         &Tolmar::MatchmakerAutomatch,
         R"({"accountType": 16, "automatcher": "duel", "timeout": 5, "filter": "", "user": "u"})",
         {"timeout"},
         "/matchmaker/rooms/game/automatch/duel",
         1,
         Tolmar::kResultBadAnswer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        services.Reset();
        // Starts with one entry to show that the function form appends: the listing adds two, so
        // the size becomes 3. The handle's own list below starts empty and holds exactly the
        // count.
        std::vector<ServiceResponse> list(1);
        EXPECT_EQ(c.function(*core, list), 0);
        ASSERT_EQ(list.size(), c.count + 1);
        EXPECT_EQ(list.back().type, Tolmar::kRoomEntryKind);
        TolmarRequest request = RoomHandle(c.parameters, c.unsignedNames);
        EXPECT_EQ(RunRoomForm(c.form, request), 0);
        ASSERT_EQ(request.GetResponseList().size(), c.count);
        EXPECT_EQ(request.GetResponseList().back().type, Tolmar::kRoomEntryKind);
        // rfind with position 0 can match only at the start, so a result of 0 means the id begins
        // with "game-".
        EXPECT_EQ(request.GetResponseList().back().value["id"].asString().rfind("game-", 0), 0u);
        request.Release();

        // The status stays 200, so the body alone decides the outcome.
        ScriptRoute("", c.path, 200, {"not json"});
        list.assign(1, ServiceResponse());
        EXPECT_EQ(c.function(*core, list), c.broken);
        // Even where the call returns 0, a bad body adds nothing: the one entry put in beforehand
        // is all that remains.
        EXPECT_EQ(list.size(), 1u);
        request = RoomHandle(c.parameters, c.unsignedNames);
        EXPECT_EQ(RunRoomForm(c.form, request), c.broken);
        EXPECT_EQ(request.GetResult(), c.broken);
        // The handle is marked as a list even after a failure, so a caller can read the empty list
        // either way.
        EXPECT_EQ(request.GetResponseKind(), TolmarRequest::kList);
        EXPECT_TRUE(request.GetResponseList().empty());
        request.Release();
    }
}

TEST_F(MatchmakerTest, RefusedCallsSendNothing)
{
    std::vector<ServiceResponse> list;
    struct Case {
        const char* name;
        std::function<int32_t(MatchmakerTest&, Tolmar&)> call;
        int32_t result;
    };
    const Case cases[] = {
        {"timeout as a signed integer",
         [](MatchmakerTest& f, Tolmar&) {
             return f.RunRoomForm(
                 &Tolmar::MatchmakerAutomatch,
                 R"({"accountType": 16, "automatcher": "a", "timeout": 30, "filter": "", "user": ""})");
         },
         -22},
        {"fill as a signed integer",
         [](MatchmakerTest& f, Tolmar&) {
             // The timeout is made unsigned here so that the signed fill is the only reason left
             // for the refusal.
             return f.RunRoomForm(&Tolmar::MatchmakerAutomatch,
                                  R"({"accountType": 16, "automatcher": "a", "timeout": 3, "filter": "", "user": "",
                                      "fill": 2})",
                                  {"timeout"});
         },
         -22},
        {"automatch without a user",
         [](MatchmakerTest& f, Tolmar&) {
             return f.RunRoomForm(&Tolmar::MatchmakerAutomatch,
                                  R"({"accountType": 16, "automatcher": "a", "timeout": 3, "filter": ""})",
                                  {"timeout"});
         },
         -22},
        {"quick join without a create command",
         [](MatchmakerTest& f, Tolmar&) {
             return f.RunRoomForm(&Tolmar::MatchmakerQuickJoin, R"({"accountType": 16, "filters": "f"})");
         },
         -22},
        {"room over HTTP as text",
         [](MatchmakerTest& f, Tolmar&) {
             // The flag has to be a JSON boolean; the text "true" is not converted.
             return f.RunRoomForm(&Tolmar::MatchmakerQuickJoin,
                                  R"({"accountType": 16, "filters": "f", "create_command": "c", "http_room": "true"})");
         },
         -22},
        {"quick join without accountType",
         [](MatchmakerTest& f, Tolmar&) {
             return f.RunRoomForm(&Tolmar::MatchmakerQuickJoin, R"({"filters": "f", "create_command": "c"})");
         },
         -22},
        {"a type not logged in",
         [&](MatchmakerTest&, Tolmar& t) { return t.MatchmakerQuickJoin("f", "c", "", false, list, 3); }, -19},
        {"a type outside the table",
         [&](MatchmakerTest&, Tolmar& t) { return t.MatchmakerAutomatch("a", 1, "", "u", "", 0, "", list, 20); }, -22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        services.Reset();
        EXPECT_EQ(c.call(*this, *core), c.result);
        EXPECT_TRUE(RoomRequests().empty());
        // The refusals come before any login. This holds for -19, the result for account type 3
        // which has no login, as well as for -22, the result for bad parameters and for type 20.
        EXPECT_TRUE(LoggedUnder("/auth/").empty());
    }
    Tolmar::Shutdown();
    // The fixture's helpers go through core, so it must be pointed at the fresh instance before
    // they are used again.
    core = Tolmar::GetInstance();
    EXPECT_EQ(core->MatchmakerListRooms(list, RoomFilters()), Tolmar::kResultNotInitialized);
    EXPECT_EQ(core->MatchmakerQuickJoin("f", "c", "", false, list, kRoomAnon), Tolmar::kResultNotInitialized);
    TolmarRequest request = RoomHandle(R"({})");
    EXPECT_EQ(RunRoomForm(&Tolmar::MatchmakerListRooms, request), Tolmar::kResultNotInitialized);
    // A refused request form stores the same code in the handle that it returns.
    EXPECT_EQ(request.GetResult(), Tolmar::kResultNotInitialized);
    request.Release();
    EXPECT_EQ(core->MatchmakerCancelAllRequests(), Tolmar::kResultNotInitialized);
}

TEST_F(MatchmakerTest, AutomatchRunsWithoutTheCallersHandle)
{
    // A first join logs in with "lobby", so the cancelled requests below
    // need no exchange of their own before the room's.
    std::vector<ServiceResponse> list;
    ASSERT_EQ(core->MatchmakerQuickJoin("f", "c", "", false, list, kRoomAnon), 0);
    services.Reset();

    TolmarRequest match = RoomHandle(
        R"({"accountType": 16, "automatcher": "duel", "timeout": 5, "filter": "", "user": "u"})", {"timeout"});
    // Cancelled before it runs, yet the automatch still returns 0, sends its request and fills the
    // list. The quick join below, cancelled in the same way, returns kResultCancelled.
    match.Cancel();
    EXPECT_EQ(RunRoomForm(&Tolmar::MatchmakerAutomatch, match), 0);
    EXPECT_EQ(match.GetResponseList().size(), 1u);
    match.Release();
    EXPECT_EQ(RoomRequests().size(), 1u);

    TolmarRequest join = RoomHandle(R"({"accountType": 16, "filters": "f", "create_command": "c"})");
    join.Cancel();
    EXPECT_EQ(RunRoomForm(&Tolmar::MatchmakerQuickJoin, join), TolmarRequest::kResultCancelled);
    join.Release();
    // Still 1, the automatch from before: the cancelled join sent nothing.
    EXPECT_EQ(RoomRequests().size(), 1u);
}

struct RoomHeard {
    std::atomic<int32_t> code{0};
    // Starts at 1, so that a callback that never stored a result is not taken for success.
    std::atomic<int32_t> result{1};
    // Not atomic: it is written before the event is set and read after the wait, and the event
    // orders the two.
    std::thread::id thread;
    zkf::SyncEvent done;
};

void OnRoomRequestHeard(TolmarRequest request)
{
    auto* heard = static_cast<RoomHeard*>(request.GetUserValue());
    heard->code = request.GetRequestCode();
    heard->result = request.GetResult();
    heard->thread = std::this_thread::get_id();
    // Set last, since the waiting test reads the other fields, and may let them go out of scope,
    // as soon as it wakes.
    heard->done.Set();
}

void OnRoomTypedHeard(int32_t code, const std::string& /*message*/, int32_t result, void* user)
{
    auto* heard = static_cast<RoomHeard*>(user);
    heard->code = code;
    heard->result = result;
    heard->done.Set();
}

TEST_F(MatchmakerTest, QueuedRequestFormsRunOnTheMatchmakerWorker)
{
    struct Case {
        int32_t code;
        const char* parameters;
        RoomForm form;
    };
    const Case cases[] = {
        {5502, R"({"accountType": 16, "filters": "f", "create_command": "c", "http_room": true})",
         &Tolmar::MatchmakerQuickJoin},
        {5501, R"({})", &Tolmar::MatchmakerListRooms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        services.Reset();
        RoomHeard heard;
        TolmarRequest request = RoomHandle(c.parameters, {}, {{"mode", "race"}});
        // With this flag the form's own return value of 0 says only that the request was queued;
        // the outcome reaches the callback.
        request.SetAsync(true);
        request.SetUserValue(&heard);
        request.SetCompletionCallback(&OnRoomRequestHeard);
        ASSERT_EQ(RunRoomForm(c.form, request), 0);
        ASSERT_TRUE(heard.done.Wait(0));
        EXPECT_EQ(heard.code.load(), c.code);
        EXPECT_EQ(heard.result.load(), 0);
        // Shows that the callback ran on another thread than the one that made the call.
        EXPECT_NE(heard.thread, std::this_thread::get_id());
        EXPECT_FALSE(request.GetResponseList().empty());
        EXPECT_EQ(RoomRequests().size(), 1u);
        // The handle stays held until the callback has run and its list has been checked.
        request.Release();
    }
}

TEST_F(MatchmakerTest, TypedRecordsRunTheFunctionFormsByParameterName)
{
    struct Case {
        int32_t code;
        const char* parameters;
        std::vector<const char*> unsignedNames;
        RoomFilters filters;
        const char* path;
        const char* sent;
    };
    // The typed records use some other parameter names than the request forms: "username" and
    // "isHttpRoom" here are "name" and "http_room" there. What goes over the wire is the same.
    const Case cases[] = {
        {5501, R"({})", {}, {{"mode", "race"}}, "/matchmaker/rooms/game", "mode=race"},
        {5502,
         R"({"accountType": 16, "filters": "f", "create_command": "c", "username": "room", "isHttpRoom": true})",
         {},
         {},
         "/matchmaker/rooms/game/quick_join",
         "access_token=token-game&filters=f&create_command=c&name=room&http_room=true"},
        {5503,
         R"({"accountType": 16, "automatcher": "duel", "timeout": 7, "filter": "x", "user": "u", "isolated": "true",
             "fill": 3, "midgame_join": "no"})",
         {"timeout", "fill"},
         {},
         "/matchmaker/rooms/game/automatch/duel",
         "access_token=token-game&timeout=7&filter=x&user=u&isolated=true&fill=3&midgame_join=no"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        services.Reset();
        RoomHeard heard;
        std::vector<ServiceResponse> list;
        // Made with new and not touched here after RunTypedRequest is called. The list and heard
        // it points to are locals, so the wait below must succeed before they leave scope.
        auto* record = new tolmar::TypedRequest();
        record->requestCode = c.code;
        std::istringstream stream(c.parameters);
        std::string errors;
        ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), stream, &record->parameters, &errors));
        for (const char* name : c.unsignedNames) {
            // The same change from signed to unsigned as in RoomHandle, done by hand because the
            // record has its own parameters.
            record->parameters[name] = Json::Value(record->parameters[name].asUInt());
        }
        record->additionalFields = c.filters;
        record->listOutput = &list;
        record->callback = &OnRoomTypedHeard;
        record->userData = &heard;
        tolmar::RunTypedRequest(nullptr, record);
        ASSERT_TRUE(heard.done.Wait(0));
        EXPECT_EQ(heard.code.load(), c.code);
        EXPECT_EQ(heard.result.load(), 0);
        EXPECT_FALSE(list.empty());
        const std::vector<Json::Value> sent = RoomRequests();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent.front()["path"].asString(), c.path);
        EXPECT_EQ(ParameterText(sent.front()), c.sent);
    }
}

}  // namespace
