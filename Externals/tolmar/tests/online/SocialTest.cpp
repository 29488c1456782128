#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "StorageTestKit.h"
#include "tolmar/Pellam.h"
#include "tolmar/RequestDispatch.h"
#include "tolmar/SocialOperation.h"
#include "tolmar/ThreadManager.h"
#include "tolmar/Tolmar.h"
#include "tolmar/TolmarRequest.h"
#include "tolmar/TypedRequest.h"
#include "zkf/core/SyncEvent.h"

namespace {

using tolmar::GetSocialOperations;
using tolmar::RequestParameter;
using tolmar::ServiceResponse;
using tolmar::SocialOperation;
using tolmar::Tolmar;
using tolmar::TolmarRequest;

constexpr int32_t kSocialAnon = Tolmar::kAnonymousAccount;
using SocialForm = int32_t (Tolmar::*)(TolmarRequest&);

class SocialTest : public tolmar::test::StorageTestBase {
protected:
    void SetUp() override
    {
        StorageTestBase::SetUp();
        ASSERT_EQ(core->Initialize("game", false, nullptr, nullptr), 0);
    }
    // A handle of the anonymous account with the parameters of a JSON text;
    // unsigned numbers are given apart, since JSON text makes them signed.
    static TolmarRequest SocialHandle(const char* parameters,
                                      std::initializer_list<std::pair<const char*, uint32_t>> unsignedValues = {},
                                      const std::map<std::string, std::string>& fields = {})
    {
        TolmarRequest request = StorageHandle(parameters);
        request.SetParameter("accountType", kSocialAnon);
        for (const auto& [name, value] : unsignedValues) {
            request.SetParameter(name, value);
        }
        request.AdditionalFields() = fields;
        return request;
    }
    int32_t RunSocialForm(SocialForm form, const char* parameters,
                          std::initializer_list<std::pair<const char*, uint32_t>> unsignedValues = {},
                          const std::map<std::string, std::string>& fields = {})
    {
        TolmarRequest request = SocialHandle(parameters, unsignedValues, fields);
        // Called through a local: gcc 12's vptr check on a member-pointer
        // call through a member (core->*form) tests a register that only the
        // virtual-member branch loads, and reports the fixture as invalid.
        Tolmar* const target = core;
        const int32_t result = (target->*form)(request);
        request.Release();
        return result;
    }
    std::string PlainUrl(const std::string& path) const { return "https://" + services.ServiceHost("social") + path; }
};

// What one form of one operation sends and the scope it logs in with (none
// for the plain URL read).
struct SocialWire {
    int32_t code;
    bool requestForm;
    std::function<int32_t(Tolmar&)> call;
    const char* method;
    std::string path;
    std::string parameters;
    const char* scope;
};

TEST_F(SocialTest, EveryOperationSendsItsRequestInBothForms)
{
    std::vector<ServiceResponse> list;
    uint8_t* data = nullptr;
    int32_t size = 0;
    const std::string token = "access_token=token-game";
    const std::string bob = Encoded("anonymous:bob");
    const Tolmar::SocialFields fields = {{"color", "red"}, {"empty", ""}};
    const std::string url = PlainUrl("/plain?x=1");
    const std::string urlForm = R"({"URL": ")" + url + R"("})";
    constexpr bool R = true;
    constexpr bool F = false;
    const std::vector<SocialWire> cases = {
        {4001, F, [&](Tolmar& t) { return t.SocialAddConnection(kSocialAnon, 1, kSocialAnon, "bob", nullptr); }, "POST",
         "/social/accounts/me/connections/neighbor", token + "&target_credential=" + bob, "social"},
        {4001, R,
         [&](Tolmar&) {
             return RunSocialForm(
                 &Tolmar::SocialAddConnection,
                 R"({"connection_type": 0, "target_credential": "facebook:1", "requester_credential": "anonymous:me"})");
         },
         "POST", "/social/accounts/me/connections/friend",
         token + "&target_credential=facebook%3A1&requester_credential=anonymous%3Ame", "social"},
        {4002, F, [&](Tolmar& t) { return t.SocialRemoveConnection(kSocialAnon, kSocialAnon, "bob", 0); }, "POST",
         "/social/accounts/me/connections/friend/" + bob + "/delete", token, "social"},
        {4002, R,
         [&](Tolmar&) {
             return RunSocialForm(&Tolmar::SocialRemoveConnection,
                                  R"({"target_credential": "anonymous:bob", "connection_type": 1})");
         },
         "POST", "/social/accounts/me/connections/neighbor/" + bob + "/delete", token, "social"},
        {4003, F, [&](Tolmar& t) { return t.SocialCheckConnection(kSocialAnon, kSocialAnon, "bob", 0); }, "GET",
         "/social/accounts/me/connections/friend/" + bob, token, "social"},
        {4003, R,
         [&](Tolmar&) {
             return RunSocialForm(&Tolmar::SocialCheckConnection,
                                  R"({"connection_type": 1, "target_credential": "anonymous:bob"})");
         },
         "GET", "/social/accounts/me/connections/neighbor/" + bob, token, "social"},
        {4004, F, [&](Tolmar& t) { return t.SocialImportConnections(kSocialAnon, list, kSocialAnon, "bob", "s 1", 0); },
         "POST", "/social/accounts/me/connections/friend/import", token + "&from_credential=" + bob + "&secret=s%201",
         "social"},
        {4004, R,
         [&](Tolmar&) {
             return RunSocialForm(&Tolmar::SocialImportConnections,
                                  R"({"from_credential": "f:2", "secret": "s", "connection_type": 1})");
         },
         "POST", "/social/accounts/me/connections/neighbor/import", token + "&from_credential=f%3A2&secret=s",
         "social"},
        {4005, F, [&](Tolmar& t) { return t.SocialImportAccount(kSocialAnon, list, kSocialAnon, "bob", "s", "merge"); },
         "POST", "/social/accounts/me/import/merge", token + "&from_credential=" + bob + "&secret=s", "social"},
        // An empty import type is no identifier: the import goes to the account itself.
        {4005, R,
         [&](Tolmar&) {
             return RunSocialForm(&Tolmar::SocialImportAccount,
                                  R"({"from_credential": "f:2", "secret": "s", "import_type": ""})");
         },
         "POST", "/social/accounts/me/import", token + "&from_credential=f%3A2&secret=s", "social"},
        {4006, F, [&](Tolmar& t) { return t.SocialGetConnections(kSocialAnon, list, 0, "race", 0, 0, false, 0); },
         "GET", "/social/accounts/me/connections/friend", token + "&game=race", "social"},
        {4006, F, [&](Tolmar& t) { return t.SocialGetConnections(kSocialAnon, list, 1, "race", 5, 2, true, 60); },
         "GET", "/social/accounts/me/connections/neighbor",
         token + "&offset=2&limit=5&game=race&seconds_since_last_login=60&online=1", "social"},
        {4006, R,
         [&](Tolmar&) {
             return RunSocialForm(&Tolmar::SocialGetConnections,
                                  R"({"connection_type": 0, "game": "race", "online": true})");
         },
         "GET", "/social/accounts/me/connections/friend", token + "&game=race&online=1", "social"},
        // "online" is read as a boolean; a text is none and does not set it.
        {4006, R,
         [&](Tolmar&) {
             return RunSocialForm(&Tolmar::SocialGetConnections,
                                  R"({"connection_type": 0, "game": "race", "online": "yes"})");
         },
         "GET", "/social/accounts/me/connections/friend", token + "&game=race", "social"},
        {4007, F, [&](Tolmar& t) { return t.SocialGetRequests(kSocialAnon, list, 1, 0, 0, nullptr); }, "GET",
         "/social/accounts/me/requests", token, "social"},
        {4007, F, [&](Tolmar& t) { return t.SocialGetRequests(kSocialAnon, list, 0, 3, 0, "open"); }, "GET",
         "/social/accounts/me/requests/connection_approval", token + "&limit=3&status=open", "social"},
        // An absent request type asks for every type.
        {4007, R,
         [&](Tolmar&) {
             return RunSocialForm(&Tolmar::SocialGetRequests, "{}", {{"offset", 4}});
         },
         "GET", "/social/accounts/me/requests", token + "&offset=4", "social"},
        {4008, F, [&](Tolmar& t) { return t.SocialGetSentRequests(kSocialAnon, list, 0, 2, 1); }, "GET",
         "/social/accounts/me/requests/sent", token + "&offset=1&limit=2&request_type=connection_approval", "social"},
        {4008, R, [&](Tolmar&) { return RunSocialForm(&Tolmar::SocialGetSentRequests, R"({"request_type": 1})"); },
         "GET", "/social/accounts/me/requests/sent", token, "social"},
        {4009, F, [&](Tolmar& t) { return t.SocialCancelSentRequest(kSocialAnon, "R 1"); }, "POST",
         "/social/accounts/me/requests/sent/R%201/cancel", token, "social"},
        {4009, R, [&](Tolmar&) { return RunSocialForm(&Tolmar::SocialCancelSentRequest, R"({"request_id": "R2"})"); },
         "POST", "/social/accounts/me/requests/sent/R2/cancel", token, "social"},
        {4010, F, [&](Tolmar& t) { return t.SocialAcceptRequest(kSocialAnon, "R1"); }, "POST",
         "/social/accounts/me/requests/R1/accept", token, "social"},
        {4010, R, [&](Tolmar&) { return RunSocialForm(&Tolmar::SocialAcceptRequest, R"({"request_id": "R2"})"); },
         "POST", "/social/accounts/me/requests/R2/accept", token, "social"},
        {4011, F, [&](Tolmar& t) { return t.SocialRejectRequest(kSocialAnon, "R1"); }, "POST",
         "/social/accounts/me/requests/R1/reject", token, "social"},
        {4011, R, [&](Tolmar&) { return RunSocialForm(&Tolmar::SocialRejectRequest, R"({"request_id": "R2"})"); },
         "POST", "/social/accounts/me/requests/R2/reject", token, "social"},
        {4012, F, [&](Tolmar& t) { return t.SocialIgnoreRequest(kSocialAnon, "R1"); }, "POST",
         "/social/accounts/me/requests/R1/ignore", token, "social"},
        {4012, R, [&](Tolmar&) { return RunSocialForm(&Tolmar::SocialIgnoreRequest, R"({"request_id": "R2"})"); },
         "POST", "/social/accounts/me/requests/R2/ignore", token, "social"},
        {4013, F, [&](Tolmar& t) { return t.SocialUpdateAccount(kSocialAnon, "Bob", "fr", "FR"); }, "POST",
         "/social/accounts/me", token + "&name=Bob&language=fr&country=FR", "social"},
        {4013, R, [&](Tolmar&) { return RunSocialForm(&Tolmar::SocialUpdateAccount, "{}"); }, "POST",
         "/social/accounts/me", token, "social"},
        {4013, R, [&](Tolmar&) { return RunSocialForm(&Tolmar::SocialUpdateAccount, R"({"username": "Al"})"); }, "POST",
         "/social/accounts/me", token + "&name=Al", "social"},
        {4014, F, [&](Tolmar& t) { return t.SocialGetAccount(kSocialAnon, list, kSocialAnon, "bob"); }, "GET",
         "/social/accounts/" + bob, token, "social"},
        {4014, R, [&](Tolmar&) { return RunSocialForm(&Tolmar::SocialGetAccount, R"({"credential": "f:9"})"); }, "GET",
         "/social/accounts/f%3A9", token, "social"},
        {4015, F, [&](Tolmar& t) { return t.SocialSetStatusLine(kSocialAnon, "on the road"); }, "POST",
         "/social/accounts/me/status_line", token + "&status_line=on%20the%20road", "social"},
        {4015, R, [&](Tolmar&) { return RunSocialForm(&Tolmar::SocialSetStatusLine, R"({"status_line": "hi"})"); },
         "POST", "/social/accounts/me/status_line", token + "&status_line=hi", "social"},
        {4016, F,
         [&](Tolmar& t) { return t.SocialCreateGroup(kSocialAnon, list, "Team", "cars", "", 0, "", 2, &fields); },
         "POST", "/social/groups", token + "&name=Team&category=cars&membership=private&color=red&", "social_group"},
        {4016, R,
         [&](Tolmar&) {
             return RunSocialForm(&Tolmar::SocialCreateGroup,
                                  R"({"name": "Team", "category": "cars", "description": "d", "group_id": "G9"})",
                                  {{"member_limit", 10}}, {{"z", "1 2"}});
         },
         "POST", "/social/groups",
         token + "&name=Team&category=cars&description=d&member_limit=10&group_id=G9&membership=open&z=1%202",
         "social_group"},
        {4017, F, [&](Tolmar& t) { return t.SocialUpdateGroup(kSocialAnon, list, "Team", "", "", 4, "G9", 3); }, "POST",
         "/social/groups/G9", token + "&name=Team&member_limit=4&membership=member_approved", "social_group"},
        {4017, R,
         [&](Tolmar&) {
             return RunSocialForm(&Tolmar::SocialUpdateGroup,
                                  R"({"name": "Team", "category": "c", "group_id": "G9", "membership": 1})");
         },
         "POST", "/social/groups/G9", token + "&name=Team&category=c&membership=owner_approved", "social_group"},
        {4018, F, [&](Tolmar& t) { return t.SocialDeleteGroup(kSocialAnon, "G9"); }, "POST", "/social/groups/G9/delete",
         token, "social"},
        {4018, R, [&](Tolmar&) { return RunSocialForm(&Tolmar::SocialDeleteGroup, R"({"group_id": "G8"})"); }, "POST",
         "/social/groups/G8/delete", token, "social"},
        {4019, F, [&](Tolmar& t) { return t.SocialGetGroup(kSocialAnon, list, "G9"); }, "GET", "/social/groups/G9",
         token, "social"},
        {4019, R, [&](Tolmar&) { return RunSocialForm(&Tolmar::SocialGetGroup, R"({"group_id": "G8"})"); }, "GET",
         "/social/groups/G8", token, "social"},
        {4020, F, [&](Tolmar& t) { return t.SocialSearchGroups(kSocialAnon, list, nullptr, "fast", 0, 0); }, "GET",
         "/social/groups", token + "&keywords=fast", "social"},
        {4020, R,
         [&](Tolmar&) {
             return RunSocialForm(&Tolmar::SocialSearchGroups, R"({"keywords": "fast", "category": "cars"})",
                                  {{"limit", 0}});
         },
         "GET", "/social/groups", token + "&category=cars&keywords=fast", "social"},
        {4020, R,
         [&](Tolmar&) {
             return RunSocialForm(&Tolmar::SocialSearchGroups, R"({"keywords": "k"})", {{"limit", 7}, {"offset", 1}});
         },
         "GET", "/social/groups", token + "&keywords=k&offset=1&limit=7", "social"},
        {4021, F, [&](Tolmar& t) { return t.SocialGetGroupMember(kSocialAnon, list, "G9", kSocialAnon, "bob"); }, "GET",
         "/social/groups/G9/members/" + bob, token, "social"},
        {4021, R,
         [&](Tolmar&) {
             return RunSocialForm(&Tolmar::SocialGetGroupMember, R"({"group_id": "G8", "credential": "f:1"})");
         },
         "GET", "/social/groups/G8/members/f%3A1", token, "social"},
        {4022, F, [&](Tolmar& t) { return t.SocialAddGroupMember(kSocialAnon, "G9", kSocialAnon, "bob"); }, "POST",
         "/social/groups/G9/members", token + "&credential=" + bob, "social"},
        {4022, F, [&](Tolmar& t) { return t.SocialAddGroupMember(kSocialAnon, "G9"); }, "POST",
         "/social/groups/G9/members", token + "&credential=me", "social"},
        {4023, F, [&](Tolmar& t) { return t.SocialRemoveGroupMember(kSocialAnon, "G9", kSocialAnon, "bob"); }, "POST",
         "/social/groups/G9/members/" + bob + "/delete", token, "social"},
        {4023, F, [&](Tolmar& t) { return t.SocialRemoveGroupMember(kSocialAnon, "G9"); }, "POST",
         "/social/groups/G9/members/me/delete", token, "social"},
        {4024, F, [&](Tolmar& t) { return t.SocialUpdateGroupMember(kSocialAnon, "G9", kSocialAnon, "bob", &fields); },
         "POST", "/social/groups/G9/members/" + bob, token + "&color=red&", "social"},
        {4024, R,
         [&](Tolmar&) {
             return RunSocialForm(&Tolmar::SocialUpdateGroupMember, R"({"group_id": "G8", "credential": "f:1"})", {},
                                  {{"rank", "2"}});
         },
         "POST", "/social/groups/G8/members/f%3A1", token + "&rank=2", "social"},
        {4025, F, [&](Tolmar& t) { return t.SocialGetGroupMembers(kSocialAnon, list, "G9", 10, 0); }, "GET",
         "/social/groups/G9/members", token + "&limit=10", "social"},
        {4025, R,
         [&](Tolmar&) {
             return RunSocialForm(&Tolmar::SocialGetGroupMembers, R"({"group_id": "G8"})", {{"offset", 5}});
         },
         "GET", "/social/groups/G8/members", token + "&offset=5", "social"},
        {4026, F,
         [&](Tolmar& t) {
             return t.SocialCreateEvent(kSocialAnon, list, "Cup", "desc", "race", "2026-01-01", "2026-02-01", nullptr);
         },
         "POST", "/social/events",
         token + "&name=Cup&category=race&description=desc&start_date=2026-01-01&end_date=2026-02-01", "social_event"},
        {4026, R,
         [&](Tolmar&) {
             return RunSocialForm(
                 &Tolmar::SocialCreateEvent,
                 R"({"name": "Cup", "description": "d", "category": "c", "start_date": "s", "end_date": "e", "group_id": "G9"})",
                 {}, {{"prize", "car"}});
         },
         "POST", "/social/events",
         token + "&name=Cup&category=c&description=d&start_date=s&end_date=e&group_id=G9&prize=car", "social_event"},
        {4027, F,
         [&](Tolmar& t) { return t.SocialUpdateEvent(kSocialAnon, list, "E1", "Cup", "", "", "", "", "G9", &fields); },
         "POST", "/social/events/E1", token + "&name=Cup&group_id=G9&color=red&", "social"},
        {4027, R,
         [&](Tolmar&) {
             return RunSocialForm(
                 &Tolmar::SocialUpdateEvent,
                 R"({"name": "Cup", "description": "d", "category": "c", "start_date": "s", "end_date": "e", "event_id": "E2"})");
         },
         "POST", "/social/events/E2", token + "&name=Cup&category=c&description=d&start_date=s&end_date=e",
         "social_event"},
        {4028, F, [&](Tolmar& t) { return t.SocialDeleteEvent(kSocialAnon, "E1"); }, "POST", "/social/events/E1/delete",
         token, "social"},
        // Reads "event_id" and leaves "eventId" alone.
        {4028, R,
         [&](Tolmar&) { return RunSocialForm(&Tolmar::SocialDeleteEvent, R"({"event_id": "E2", "eventId": "X"})"); },
         "POST", "/social/events/E2/delete", token, "social"},
        {4029, F, [&](Tolmar& t) { return t.SocialGetEvent(kSocialAnon, list, "E1"); }, "GET", "/social/events/E1",
         token, "social"},
        {4029, R,
         [&](Tolmar&) { return RunSocialForm(&Tolmar::SocialGetEvent, R"({"eventId": "E2", "event_id": "X"})"); },
         "GET", "/social/events/E2", token, "social"},
        {4030, F, [&](Tolmar& t) { return t.SocialSearchEvents(kSocialAnon, list, "race", "open", "", 5, 0); }, "GET",
         "/social/events", token + "&category=race&status=open&limit=5", "social"},
        {4030, R,
         [&](Tolmar&) {
             return RunSocialForm(&Tolmar::SocialSearchEvents, R"({"category": "race", "keywords": "k"})",
                                  {{"limit", 0}, {"offset", 3}});
         },
         "GET", "/social/events", token + "&category=race&keywords=k&offset=3", "social"},
        {4031, F, [&](Tolmar& t) { return t.SocialSetEventTournament(kSocialAnon, list, "E1", "cup", "lb"); }, "POST",
         "/social/events/E1/tournament", token + "&type=cup&leaderboard=lb", "social"},
        {4031, R,
         [&](Tolmar&) {
             return RunSocialForm(&Tolmar::SocialSetEventTournament,
                                  R"({"eventId": "E2", "event_type": "ko", "leaderboard": "x"})");
         },
         "POST", "/social/events/E2/tournament", token + "&type=ko&leaderboard=x", "social"},
        {4032, F, [&](Tolmar& t) { return t.SocialAddEventAwards(kSocialAnon, "E1", 0, 3, "coins"); }, "POST",
         "/social/events/E1/awards", token + "&end_rank=3&gifts=coins", "social"},
        {4032, R,
         [&](Tolmar&) {
             return RunSocialForm(&Tolmar::SocialAddEventAwards, R"({"event_id": "E2", "gifts": "g"})",
                                  {{"start_rank", 1}, {"end_rank", 3}});
         },
         "POST", "/social/events/E2/awards", token + "&start_rank=1&end_rank=3&gifts=g", "social"},
        {4033, F, [&](Tolmar& t) { return t.SocialDeleteEventAwards(kSocialAnon, "E1", 2); }, "POST",
         "/social/events/E1/awards/delete", token + "&start_rank=2", "social"},
        {4033, R,
         [&](Tolmar&) {
             return RunSocialForm(&Tolmar::SocialDeleteEventAwards, R"({"event_id": "E2"})", {{"start_rank", 4}});
         },
         "POST", "/social/events/E2/awards/delete", token + "&start_rank=4", "social"},
        {4034, F, [&](Tolmar& t) { return t.SocialPostToWall(kSocialAnon, 1, "G9", "hi all", "en"); }, "POST",
         "/social/groups/G9/wall", token + "&text=hi%20all&language=en", "social"},
        {4034, R,
         [&](Tolmar&) {
             return RunSocialForm(&Tolmar::SocialPostToWall,
                                  R"({"object_type": 0, "object_id": "me", "text": "t", "language": ""})");
         },
         "POST", "/social/accounts/me/wall", token + "&text=t", "social"},
        {4035, F, [&](Tolmar& t) { return t.SocialGetWall(kSocialAnon, list, 2, "E1", nullptr, nullptr); }, "GET",
         "/social/events/E1/wall", token, "social"},
        {4035, R,
         [&](Tolmar&) {
             return RunSocialForm(&Tolmar::SocialGetWall,
                                  R"({"object_type": 3, "object_id": "O1", "sort_type": "new"})");
         },
         "GET", "/social/game_objects/O1/wall", token + "&sort_type=new", "social"},
        {4036, F, [&](Tolmar& t) { return t.SocialGetFeed(kSocialAnon, list, 3, "me", nullptr, nullptr, 1); }, "GET",
         "/social/accounts/me/feed", token + "&connection_type=1", "social"},
        {4036, F, [&](Tolmar& t) { return t.SocialGetFeed(kSocialAnon, list, kSocialAnon, "bob", "top", "en", 0); },
         "GET", "/social/accounts/" + bob + "/feed", token + "&sort_type=top&language=en", "social"},
        {4036, R,
         [&](Tolmar&) {
             return RunSocialForm(&Tolmar::SocialGetFeed, R"({"credential": "me", "connection_type": 0})");
         },
         "GET", "/social/accounts/me/feed", token, "social"},
        {4036, R,
         [&](Tolmar&) {
             return RunSocialForm(&Tolmar::SocialGetFeed, R"({"credential": "f:1", "connection_type": 1})");
         },
         "GET", "/social/accounts/f%3A1/feed", token + "&connection_type=1", "social"},
        {4037, F, [&](Tolmar& t) { return t.SocialAwardTrophy(kSocialAnon, "T1"); }, "POST",
         "/social/accounts/me/trophies", token + "&trophy_id=T1", "social_trophies"},
        {4037, R, [&](Tolmar&) { return RunSocialForm(&Tolmar::SocialAwardTrophy, R"({"trophy_id": "T2"})"); }, "POST",
         "/social/accounts/me/trophies", token + "&trophy_id=T2", "social_trophies"},
        {4038, F, [&](Tolmar& t) { return t.SocialGetTrophies(kSocialAnon, list, kSocialAnon, "bob", "race"); }, "GET",
         "/social/accounts/" + bob + "/trophies", token + "&game=race", "social"},
        {4038, R,
         [&](Tolmar&) { return RunSocialForm(&Tolmar::SocialGetTrophies, R"({"credential": "me", "game": "g"})"); },
         "GET", "/social/accounts/me/trophies", token + "&game=g", "social"},
        {4039, F, [&](Tolmar& t) { return t.SocialVoteActivity(kSocialAnon, 1, "G9", "A1", "like"); }, "POST",
         "/social/groups/G9/wall/A1/vote", token + "&activity_type=like", "social"},
        {4039, R,
         [&](Tolmar&) {
             return RunSocialForm(&Tolmar::SocialVoteActivity,
                                  R"({"object_id": "E1", "activity_id": "A2", "object_type": 2})");
         },
         "POST", "/social/events/E1/wall/A2/vote", token, "social"},
        {4040, F, [&](Tolmar& t) { return t.SocialGetUrl(url.c_str(), &data, &size); }, "GET", "/social/plain", "x=1",
         nullptr},
        {4040, R, [&](Tolmar&) { return RunSocialForm(&Tolmar::SocialGetUrl, urlForm.c_str()); }, "GET",
         "/social/plain", "x=1", nullptr},
    };
    std::set<std::pair<int32_t, bool>> covered;
    for (const SocialWire& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + (c.requestForm ? " request form " : " function form ") + c.path);
        covered.emplace(c.code, c.requestForm);
        // Each case logs in afresh, so its scope shows in its own authorisation.
        core->AuthLogout(kSocialAnon);
        services.Reset();
        EXPECT_EQ(c.call(*core), 0);
        std::free(data);
        data = nullptr;
        const std::vector<Json::Value> sent = LoggedUnder("/social/");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent.front()["method"].asString(), c.method);
        EXPECT_EQ(sent.front()["path"].asString(), c.path);
        EXPECT_EQ(ParameterText(sent.front()), c.parameters);
        const std::vector<std::string> scopes = LoggedScopes();
        if (c.scope == nullptr) {
            EXPECT_TRUE(scopes.empty());
        } else {
            ASSERT_EQ(scopes.size(), 1u);
            EXPECT_EQ(scopes.front(), c.scope);
        }
    }
    // Every form of every operation of the table has its row.
    for (const SocialOperation& operation : GetSocialOperations()) {
        EXPECT_EQ(covered.count({operation.code, false}), 1u) << operation.name;
        EXPECT_EQ(covered.count({operation.code, true}), operation.requestForm ? 1u : 0u) << operation.name;
    }
}

// A valid value for each declared parameter of a request form.
Json::Value SocialValidParameters(const SocialOperation& operation)
{
    Json::Value values(Json::objectValue);
    values["accountType"] = kSocialAnon;
    for (const RequestParameter& parameter : operation.parameters) {
        if (parameter.type == Json::stringValue) {
            values[parameter.name] = parameter.name == std::string("URL") ? "https://127.0.0.1:1/x" : "v1";
        } else if (parameter.type == Json::uintValue) {
            values[parameter.name] = 1u;
        } else {
            values[parameter.name] = 0;
        }
    }
    return values;
}

TEST_F(SocialTest, RefusedParametersAreStoredAndNothingIsQueuedOrSent)
{
    // Generated from the operation table: each required parameter missing,
    // each parameter of the wrong type (an unsigned one given signed, even
    // when positive), each path identifier empty and each enumeration past
    // its list; synchronous and queued alike.
    struct Refusal {
        std::string what;
        const SocialOperation* operation;
        Json::Value parameters;
    };
    std::vector<Refusal> refusals;
    for (const SocialOperation& operation : GetSocialOperations()) {
        if (!operation.requestForm) {
            continue;
        }
        const Json::Value valid = SocialValidParameters(operation);
        for (const RequestParameter& parameter : operation.parameters) {
            const std::string name = operation.name + std::string(" ") + parameter.name;
            Json::Value changed = valid;
            if (!parameter.optional) {
                changed.removeMember(parameter.name);
                refusals.push_back({name + " missing", &operation, changed});
            }
            changed = valid;
            changed[parameter.name] = parameter.type == Json::uintValue ? Json::Value(5) : Json::Value(true);
            refusals.push_back({name + " mistyped", &operation, changed});
            if (parameter.nonEmpty) {
                changed[parameter.name] = "";
                refusals.push_back({name + " empty", &operation, changed});
            }
            if (parameter.upperBound >= 0) {
                changed[parameter.name] = parameter.upperBound + 1;
                refusals.push_back({name + " past its list", &operation, changed});
                changed[parameter.name] = -1;
                refusals.push_back({name + " below its list", &operation, changed});
            }
        }
    }
    ASSERT_GT(refusals.size(), 100u);
    for (const Refusal& refusal : refusals) {
        for (const bool async : {false, true}) {
            SCOPED_TRACE(refusal.what + (async ? ", queued" : ""));
            TolmarRequest request;
            request.Parameters() = refusal.parameters;
            request.SetAsync(async);
            EXPECT_EQ(tolmar::RunSocialRequestForm(*refusal.operation, request), -22);
            EXPECT_EQ(request.GetResult(), -22);
            EXPECT_EQ(request.GetRequestCode(), 0);
            request.Release();
        }
    }
    EXPECT_TRUE(LoggedUnder("/social/").empty());
    EXPECT_TRUE(LoggedUnder("/auth/").empty());
    EXPECT_EQ(core->GetClient(Tolmar::kSocialSlot), nullptr);
}

TEST_F(SocialTest, FunctionFormsRefuseBeforeAnyLogin)
{
    std::vector<ServiceResponse> list;
    struct Case {
        const char* name;
        std::function<int32_t(Tolmar&)> call;
        int32_t result;
    };
    const Case cases[] = {
        {"type without credentials", [&](Tolmar& t) { return t.SocialGetGroup(3, list, "G1"); }, -19},
        {"type out of range", [&](Tolmar& t) { return t.SocialSetStatusLine(20, "s"); }, -22},
        // Without its group id an update would create a group.
        {"update of a group without its id",
         [&](Tolmar& t) { return t.SocialUpdateGroup(kSocialAnon, list, "n", "c", "", 0, "", 0); }, -22},
        // An empty event id would post to "/events/delete".
        {"event deleted without its id", [&](Tolmar& t) { return t.SocialDeleteEvent(kSocialAnon, ""); }, -22},
        {"request accepted without its id", [&](Tolmar& t) { return t.SocialAcceptRequest(kSocialAnon, nullptr); },
         -22},
        {"wall of no object", [&](Tolmar& t) { return t.SocialGetWall(kSocialAnon, list, 0, "", "", ""); }, -22},
        {"vote on no activity", [&](Tolmar& t) { return t.SocialVoteActivity(kSocialAnon, 0, "me", "", ""); }, -22},
        {"own membership of no group", [&](Tolmar& t) { return t.SocialAddGroupMember(kSocialAnon, ""); }, -22},
        {"connection type past its list",
         [&](Tolmar& t) { return t.SocialCheckConnection(kSocialAnon, kSocialAnon, "bob", 2); }, -22},
        {"request type past its list", [&](Tolmar& t) { return t.SocialGetRequests(kSocialAnon, list, 2, 0, 0, ""); },
         -22},
        {"membership past its list",
         [&](Tolmar& t) { return t.SocialCreateGroup(kSocialAnon, list, "n", "c", "", 0, "", 4); }, -22},
        {"object type below its list", [&](Tolmar& t) { return t.SocialPostToWall(kSocialAnon, -1, "G1", "t", ""); },
         -22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(*core), c.result);
    }
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(LoggedUnder("/social/").empty());
    EXPECT_TRUE(LoggedUnder("/auth/").empty());
}

TEST_F(SocialTest, NothingRunsBeforeTheClientIsInitialized)
{
    Tolmar::Shutdown();
    core = Tolmar::GetInstance();
    std::vector<ServiceResponse> list;
    // Not initialised comes before every other check.
    EXPECT_EQ(core->SocialDeleteEvent(kSocialAnon, ""), Tolmar::kResultNotInitialized);
    EXPECT_EQ(core->SocialGetUrl("https://127.0.0.1:1/", nullptr, nullptr), Tolmar::kResultNotInitialized);
    EXPECT_EQ(RunSocialForm(&Tolmar::SocialGetGroup, R"({"group_id": "G1"})"), Tolmar::kResultNotInitialized);
    EXPECT_EQ(core->SocialCancelAllRequests(), Tolmar::kResultNotInitialized);
    EXPECT_EQ(core->GetClient(Tolmar::kSocialSlot), nullptr);
}

TEST_F(SocialTest, ResultsKeepTheirShapes)
{
    // The account: kind 25 entries in the request form, one kind 6 entry in
    // the function form.
    TolmarRequest request = SocialHandle(R"({"credential": "f:9"})");
    ASSERT_EQ(core->SocialGetAccount(request), 0);
    ASSERT_EQ(request.GetResponseList().size(), 1u);
    EXPECT_EQ(request.GetResponseList()[0].type, Tolmar::kSocialAccountEntryKind);
    EXPECT_EQ(request.GetResponseList()[0].value["credential"].asString(), "f:9");
    request.Release();
    std::vector<ServiceResponse> list(1);
    ASSERT_EQ(core->SocialGetAccount(kSocialAnon, list, kSocialAnon, "bob"), 0);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].type, Tolmar::kMemberEntryKind);
    EXPECT_EQ(list[1].value["credential"].asString(), "anonymous:bob");

    // A group read answered by an array: one entry per element in the
    // request form, the whole array as one entry in the function form.
    ScriptRoute("GET", "/social/groups/G1", 200, {R"([{"id": "G1"}, {"id": "G2"}])"});
    request = SocialHandle(R"({"group_id": "G1"})");
    ASSERT_EQ(core->SocialGetGroup(request), 0);
    ASSERT_EQ(request.GetResponseList().size(), 2u);
    EXPECT_EQ(request.GetResponseList()[1].type, Tolmar::kGroupEntryKind);
    request.Release();
    list.clear();
    ASSERT_EQ(core->SocialGetGroup(kSocialAnon, list, "G1"), 0);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].type, Tolmar::kGroupEntryKind);
    EXPECT_EQ(list[0].value.size(), 2u);

    // A list answered with an empty body: -12 and an empty response list in
    // the request form; 0 and nothing in the function form. A single object
    // that is not JSON is -12 in both.
    ScriptRoute("GET", "/social/accounts/me/connections/friend", 200, {""});
    ScriptRoute("GET", "/social/events/E1", 200, {"not json"});
    request = SocialHandle(R"({"connection_type": 0, "game": "g"})");
    std::vector<ServiceResponse> bound(1);
    request.BindList(&bound);
    EXPECT_EQ(core->SocialGetConnections(request), Tolmar::kResultBadAnswer);
    EXPECT_EQ(request.GetResponseKind(), TolmarRequest::kList);
    EXPECT_TRUE(request.GetResponseList().empty());
    EXPECT_TRUE(bound.empty());
    request.Release();
    list.clear();
    EXPECT_EQ(core->SocialGetConnections(kSocialAnon, list, 0, "g", 0, 0, false, 0), 0);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(core->SocialGetEvent(kSocialAnon, list, "E1"), Tolmar::kResultBadAnswer);
    EXPECT_TRUE(list.empty());

    // A failed list read still leaves an empty list as the response.
    ScriptRoute("GET", "/social/groups", 503, {R"([{"id": "G1"}])"});
    request = SocialHandle(R"({"keywords": "k"})", {{"limit", 1}});
    EXPECT_EQ(core->SocialSearchGroups(request), 503);
    EXPECT_EQ(request.GetResponseKind(), TolmarRequest::kList);
    EXPECT_TRUE(request.GetResponseList().empty());
    request.Release();

    // The plain URL: the body back in both forms, and no login.
    core->AuthLogout(kSocialAnon);
    services.Reset();
    ScriptRoute("GET", "/social/plain", 200, {"plain body"});
    uint8_t* data = nullptr;
    int32_t size = 0;
    ASSERT_EQ(core->SocialGetUrl(PlainUrl("/plain").c_str(), &data, &size), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), static_cast<size_t>(size)), "plain body");
    std::free(data);
    request = SocialHandle(("{\"URL\": \"" + PlainUrl("/plain") + "\"}").c_str());
    ASSERT_EQ(core->SocialGetUrl(request), 0);
    EXPECT_EQ(request.GetResponseKind(), TolmarRequest::kData);
    EXPECT_EQ(std::string(request.GetResponseData().begin(), request.GetResponseData().end()), "plain body");
    request.Release();
    EXPECT_TRUE(LoggedUnder("/auth/").empty());
    EXPECT_EQ(LoggedUnder("/social/")[0]["query"].asString(), "");
}

struct SocialHeard {
    std::atomic<int32_t> code{0};
    std::atomic<int32_t> result{1};
    zkf::SyncEvent done;
};

void OnSocialHeard(int32_t code, const std::string& /*message*/, int32_t result, void* user)
{
    auto* heard = static_cast<SocialHeard*>(user);
    heard->code = code;
    heard->result = result;
    heard->done.Set();
}

void OnSocialRequestHeard(TolmarRequest request)
{
    auto* heard = static_cast<SocialHeard*>(request.GetUserValue());
    heard->code = request.GetRequestCode();
    heard->result = request.GetResult();
    heard->done.Set();
}

TEST_F(SocialTest, QueuedTypedRecordsReadTheirOwnKeys)
{
    struct Case {
        int32_t code;
        const char* record;
        const char* method;
        std::string path;
        std::string parameters;
    };
    const std::string token = "access_token=token-game";
    const Case cases[] = {
        {4006, R"({"accountType": 16, "connection_type": 1, "game_name": "race", "online": true, "limit": 2})", "GET",
         "/social/accounts/me/connections/neighbor", token + "&limit=2&game=race&online=1"},
        {4013, R"({"accountType": 16, "username": "Al", "lang": "de", "country": "AT"})", "POST", "/social/accounts/me",
         token + "&name=Al&language=de&country=AT"},
        {4015, R"({"accountType": 16, "statusLine": "s"})", "POST", "/social/accounts/me/status_line",
         token + "&status_line=s"},
        {4016, R"({"accountType": 16, "group_name": "n", "group_category": "c", "member_limit": 3, "membership": 2})",
         "POST", "/social/groups", token + "&name=n&category=c&member_limit=3&membership=private"},
        // An empty target user name is the caller's own membership.
        {4022, R"({"accountType": 16, "group_id": "G1", "targetAccountType": 16, "targetUsername": ""})", "POST",
         "/social/groups/G1/members", token + "&credential=me"},
        {4023, R"({"accountType": 16, "group_id": "G1", "targetAccountType": 16, "targetUsername": "bob"})", "POST",
         "/social/groups/G1/members/" + Encoded("anonymous:bob") + "/delete", token},
        {4027, R"({"accountType": 16, "eventId": "E1", "event_name": "n", "startDate": "s", "endDate": "e"})", "POST",
         "/social/events/E1", token + "&name=n&start_date=s&end_date=e"},
        {4032, R"({"accountType": 16, "eventId": "E1", "start_rank": 1, "end_rank": 2, "gift": "g"})", "POST",
         "/social/events/E1/awards", token + "&start_rank=1&end_rank=2&gifts=g"},
        {4036, R"({"accountType": 16, "targetAccountType": 4, "targetUsername": "me", "connection_type": 1})", "GET",
         "/social/accounts/me/feed", token + "&connection_type=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        services.Reset();
        SocialHeard heard;
        auto* record = new tolmar::TypedRequest();
        record->requestCode = c.code;
        record->callback = &OnSocialHeard;
        record->userData = &heard;
        std::istringstream stream(c.record);
        std::string errors;
        ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), stream, &record->parameters, &errors));
        ASSERT_EQ(tolmar::ThreadManager::GetInstance()->AddTypedRequest(record), 0);
        ASSERT_TRUE(heard.done.Wait(0));
        EXPECT_EQ(heard.code.load(), c.code);
        EXPECT_EQ(heard.result.load(), 0);
        const std::vector<Json::Value> sent = LoggedUnder("/social/");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent.front()["method"].asString(), c.method);
        EXPECT_EQ(sent.front()["path"].asString(), c.path);
        EXPECT_EQ(ParameterText(sent.front()), c.parameters);
    }
}

TEST_F(SocialTest, QueuedHandlesRunOnTheSocialWorker)
{
    SocialHeard form;
    TolmarRequest request = SocialHandle(R"({"group_id": "G1"})");
    request.SetAsync(true);
    request.SetUserValue(&form);
    request.SetCompletionCallback(&OnSocialRequestHeard);
    ASSERT_EQ(core->SocialGetGroup(request), 0);
    ASSERT_TRUE(form.done.Wait(0));
    EXPECT_EQ(form.code.load(), 4019);
    EXPECT_EQ(form.result.load(), 0);
    EXPECT_EQ(request.GetResponseList().size(), 1u);
    request.Release();

    // The member operations have no request form: a handle queued with
    // their codes ends as unknown work.
    for (const int32_t code : {4022, 4023}) {
        SocialHeard heard;
        TolmarRequest handle = SocialHandle(R"({"group_id": "G1"})");
        handle.SetRequestCode(code);
        handle.SetUserValue(&heard);
        handle.SetCompletionCallback(&OnSocialRequestHeard);
        ASSERT_EQ(tolmar::ThreadManager::GetInstance()->AddRequest(handle), 0);
        ASSERT_TRUE(heard.done.Wait(0));
        EXPECT_EQ(heard.result.load(), tolmar::kResultNoOperation);
        handle.Release();
    }
    EXPECT_EQ(LoggedUnder("/social/groups/G1/members").size(), 0u);
}

TEST_F(SocialTest, CancelAllBeforeTheClientEndsOnlyItsLocation)
{
    EXPECT_EQ(core->SocialCancelAllRequests(), 0);
    // The location of "social" hangs until it is cancelled.
    ScriptRoute("GET", "/locate", 200, {services.ServiceHost("social")}, 20000);
    SocialHeard heard;
    TolmarRequest request = SocialHandle(R"({"trophy_id": "T1"})");
    request.SetAsync(true);
    request.SetUserValue(&heard);
    request.SetCompletionCallback(&OnSocialRequestHeard);
    ASSERT_EQ(core->SocialAwardTrophy(request), 0);
    tolmar::test::WaitUntil([&] { return !LoggedUnder("/locate").empty(); });
    EXPECT_EQ(core->SocialCancelAllRequests(), 0);
    ASSERT_TRUE(heard.done.Wait(0));
    EXPECT_EQ(heard.code.load(), 4037);
    EXPECT_EQ(heard.result.load(), Tolmar::kResultServiceNotStarted);
    EXPECT_EQ(core->GetClient(Tolmar::kSocialSlot), nullptr);
    EXPECT_TRUE(LoggedUnder("/social/").empty());
    request.Release();
}

// The social client on its own, pumped by a thread as the core's update
// thread would.
class PellamTest : public testing::Test {
protected:
    tolmar::test::OnlineServices services;
    tolmar::test::ServiceClientScope scope{services};
    tolmar::Pellam client{"game", services.ServiceHost("social")};
    tolmar::test::UpdatePump pump{client};
};

TEST_F(PellamTest, EnumerationsOutsideTheirListsSendNothing)
{
    using tolmar::Pellam;
    uint8_t* data = reinterpret_cast<uint8_t*>(&client);
    int32_t size = 7;
    EXPECT_EQ(client.ListConnections(nullptr, "t", 2, 0, 0, "", false, 0, &data, &size), -22);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(client.CreateConnection(nullptr, "t", -1, "a:b", ""), -22);
    EXPECT_EQ(client.ListRequests(nullptr, "t", 2, 0, 0, "", nullptr, nullptr), -22);
    EXPECT_EQ(client.ListSentRequests(nullptr, "t", -1, 0, 0, nullptr, nullptr), -22);
    EXPECT_EQ(client.CreateGroup(nullptr, "t", "n", "c", "", 0, "", 4, {}, nullptr, nullptr), -22);
    EXPECT_EQ(client.UpdateGroup(nullptr, "t", "G1", "n", "c", "", 0, -1, {}, nullptr, nullptr), -22);
    EXPECT_EQ(client.VoteWallActivity(nullptr, "t", 4, "O", "A", ""), -22);
    EXPECT_TRUE(services.Log().empty());
    EXPECT_STREQ(Pellam::GetConnectionTypeName(1), "neighbor");
    EXPECT_STREQ(Pellam::GetRequestTypeName(1), "");
    EXPECT_STREQ(Pellam::GetMembershipName(3), "member_approved");
    EXPECT_STREQ(Pellam::GetObjectTypeName(3), "game_objects");
    EXPECT_EQ(Pellam::GetObjectTypeName(4), nullptr);
}

TEST_F(PellamTest, OlderNamesSendTheSameRequests)
{
    uint8_t* data = nullptr;
    int32_t size = 0;
    ASSERT_EQ(client.GetConnections(nullptr, "t", 0, 1, 0, "", false, 0, &data, &size), 0);
    std::free(data);
    ASSERT_EQ(client.AddEventAwards(nullptr, "t", "E1", 0, 2, ""), 0);
    ASSERT_EQ(client.VoteActivity(nullptr, "t", 0, "me", "A1", ""), 0);
    // The client leaves an empty credential out with the text before it.
    ASSERT_EQ(client.GetFeed(nullptr, "t", "", "", "", 0, nullptr, nullptr), 0);
    const Json::Value log = services.Log();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0]["path"].asString(), "/social/accounts/me/connections/friend");
    EXPECT_EQ(log[0]["query"].asString(), "access_token=t&limit=1");
    EXPECT_EQ(log[1]["path"].asString(), "/social/events/E1/awards");
    EXPECT_EQ(log[1]["form"].asString(), "access_token=t&end_rank=2");
    EXPECT_EQ(log[2]["path"].asString(), "/social/accounts/me/wall/A1/vote");
    EXPECT_EQ(log[3]["path"].asString(), "/social/feed");
}

}  // namespace
