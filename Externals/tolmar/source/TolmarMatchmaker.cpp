// The matchmaker service's operations: rooms listed by filters, joined at
// once or matched by an automatcher. Each is one exchange of the matchmaker
// client through the shared function and request forms; the listing needs
// no login, the join and the match log in with "lobby".

#include <cstdlib>

#include "tolmar/Fennick.h"
#include "tolmar/Tolmar.h"
#include "tolmar/TolmarRequest.h"

namespace tolmar {

namespace {

// Handed to StartService and the run forms inside the facade; the Start and token methods that
// take a scope replace it in a copy of that facade.
constexpr const char* kLobbyScope = "lobby";

BaseServiceManager* MakeRoomClient(const std::string& clientId, const std::string& address)
{
    // The client comes back as a raw pointer from new, so whoever calls this through the facade
    // owns it.
    return new Fennick(clientId, address);
}

// The cast is unchecked. It holds only for a client that MakeRoomClient built, which is why the
// calls below that use it run with kMatchmakerFacade.
Fennick& Rooms(BaseServiceManager& client)
{
    return static_cast<Fennick&>(client);
}

// A std::string must not be built from a null pointer, so a null text goes on as an empty one, and
// the client cannot tell the two apart.
std::string RoomText(const char* text)
{
    return text != nullptr ? text : "";
}

// The cast to const picks the lookup that does not change the object: the non-const operator[] of
// JsonCpp would add a null member under a missing name. A missing name gives a reference to a null
// value here, which the type tests of the callers then turn down.
const Json::Value& RoomValue(TolmarRequest& request, const char* name)
{
    return static_cast<const Json::Value&>(request.Parameters())[name];
}

// The fallback is used for a missing name and also for a value of another type: with absent
// "true", a missing field and the number 5 both give "true", while an empty string present in the
// request stays empty.
std::string RoomParameter(TolmarRequest& request, const char* name, const char* absent)
{
    const Json::Value& value = RoomValue(request, name);
    return value.isString() ? value.asString() : std::string(absent);
}

// Zero stands for missing, negative and non-numeric alike: 30 gives 30, while -1 and "30" give 0.
// The test comes first because asUInt fails on a value out of range.
uint32_t RoomNumber(TolmarRequest& request, const char* name)
{
    const Json::Value& value = RoomValue(request, name);
    return value.isUInt() ? value.asUInt() : 0;
}

// The login and the account type are left to the start step: a bad type
// gives the login's -22, one that is not logged in its -19.
FunctionCall RoomCall(int32_t code, int32_t accountType)
{
    // Fields not set here keep the defaults of FunctionCall; the room listing changes one more of
    // them after this returns.
    FunctionCall call;
    call.requestCode = code;
    call.accountType = accountType;
    return call;
}

// A join or a match of a function form: the rooms appended on success, and
// the parse result (-12 for a body that is not JSON).
int32_t AppendRooms(std::vector<ServiceResponse>& out, int32_t result, uint8_t* body, int32_t length)
{
    // The body is read only after a successful exchange, and the parse result then replaces the 0.
    // An exchange that fails with -19 returns -19 and leaves out as it was; one that succeeds with
    // a body that is not JSON returns -12.
    if (result == 0) {
        result = ParseResponseEntries(out, body, length, Tolmar::kRoomEntryKind);
    }
    // The body is released on both paths. The callers start it at null, which free accepts, so a
    // failure that leaves it unset needs no case of its own.
    std::free(body);
    return result;
}

// The same for a request form: the rooms become its response list, none
// after a failure.
int32_t SetRooms(TolmarRequest& request, int32_t result, uint8_t* body, int32_t length)
{
    // A fresh list is filled rather than the request's own, so that a failed exchange overwrites
    // the rooms of an earlier use with an empty list.
    std::vector<ServiceResponse> entries;
    if (result == 0) {
        result = ParseResponseEntries(entries, body, length, Tolmar::kRoomEntryKind);
    }
    std::free(body);
    // The body is already freed here, so the entries must not point into it.
    request.SetResponseList(entries);
    return result;
}

}  // namespace

// Ties the slot, the locate code, the default scope and the maker of the client together. Every
// matchmaker method passes this facade or a copy of it, so a change here reaches them all.
const ServiceFacade Tolmar::kMatchmakerFacade = {"matchmaker", kMatchmakerSlot, kMatchmakerLocateCode, kLobbyScope,
                                                 &MakeRoomClient};

int32_t Tolmar::MatchmakerCreateClient()
{
    return CreateServiceClient(kMatchmakerFacade);
}

int32_t Tolmar::StartMatchmakerService(int32_t accountType, const char* scope)
{
    // The scope is changed in a local copy, because the facade is a shared constant and the joins
    // and matches must go on using "lobby".
    ServiceFacade facade = kMatchmakerFacade;
    facade.scope = scope;
    return StartService(facade, accountType);
}

int32_t Tolmar::StartMatchmakerService(TolmarRequest& request)
{
    return StartService(kMatchmakerFacade, request);
}

int32_t Tolmar::GetMatchmakerRequestToken(TolmarRequest& request, const char* scope, std::string& token)
{
    // Works on a copy for the same reason as the start with a scope: only this token is asked for
    // with the caller's scope.
    ServiceFacade facade = kMatchmakerFacade;
    facade.scope = scope;
    return GetCallerRequestToken(facade, request, token);
}

int32_t Tolmar::MatchmakerCancelAllRequests()
{
    return CancelServiceRequests(kMatchmakerFacade);
}

int32_t Tolmar::MatchmakerListRooms(std::vector<ServiceResponse>& outList,
                                    const std::map<std::string, std::string>& filters)
{
    // No login: the anonymous type passes the shared steps' account check.
    FunctionCall call = RoomCall(Fennick::kListRoomsCode, kAnonymousAccount);
    // Must be set before the call is handed over; the send step below leaves its token argument
    // unnamed, since the listing has no use for one.
    call.needsToken = false;
    // The step captures by reference, outList and filters among them, so it must have run by the
    // time this method returns.
    return RunFunctionForm(kMatchmakerFacade, call, [&](BaseServiceManager& client, const std::string&) {
        uint8_t* body = nullptr;
        int32_t length = 0;
        // The null stands where the request form passes its handle, as a function form has none.
        const int32_t result = Rooms(client).ListRooms(nullptr, filters, &body, &length);
        if (result == 0) {
            // The parse result is dropped on purpose to keep the listing's answer that of the
            // exchange. A join or match returns it instead, through AppendRooms.
            ParseResponseEntries(outList, body, length, kRoomEntryKind);
        }
        std::free(body);
        return result;
    });
}

int32_t Tolmar::MatchmakerListRooms(TolmarRequest& request)
{
    // No parameters are declared, because the filters are whatever additional fields the request
    // carries. The false turns the login off, where the join and the match pass true.
    return RunRequestForm(kMatchmakerFacade, request, Fennick::kListRoomsCode, std::vector<RequestParameter>(), false,
                          [&](BaseServiceManager& client, const std::string&) {
                              uint8_t* body = nullptr;
                              int32_t length = 0;
                              const int32_t result =
                                  Rooms(client).ListRooms(&request, request.AdditionalFields(), &body, &length);
                              // A listing that is not JSON lists nothing, and still succeeds.
                              SetRooms(request, result, body, length);
                              // Returns the exchange's result, not the one SetRooms gives, which
                              // could be -12.
                              return result;
                          });
}

int32_t Tolmar::MatchmakerQuickJoin(const char* filters, const char* createCommand, const char* name, bool httpRoom,
                                    std::vector<ServiceResponse>& outList, int32_t accountType)
{
    // The pointers are turned into strings only inside the step, so the caller's texts must stay
    // valid until the call returns.
    return RunFunctionForm(kMatchmakerFacade, RoomCall(Fennick::kQuickJoinCode, accountType),
                           [&](BaseServiceManager& client, const std::string& token) {
                               uint8_t* body = nullptr;
                               int32_t length = 0;
                               const int32_t result =
                                   Rooms(client).QuickJoin(nullptr, token, RoomText(filters), RoomText(createCommand),
                                                           RoomText(name), httpRoom, &body, &length);
                               return AppendRooms(outList, result, body, length);
                           });
}

int32_t Tolmar::MatchmakerQuickJoin(TolmarRequest& request)
{
    return RunRequestForm(kMatchmakerFacade, request, Fennick::kQuickJoinCode,
                          {{"filters", Json::stringValue},
                           {"create_command", Json::stringValue},
                           {"name", Json::stringValue, true},
                           {"http_room", Json::booleanValue, true}},
                          true, [&](BaseServiceManager& client, const std::string& token) {
                              // The type is tested before the value is read, as asBool would also
                              // convert a number: a missing "http_room" or the number 1 both count
                              // as false.
                              const Json::Value& http = RoomValue(request, "http_room");
                              uint8_t* body = nullptr;
                              int32_t length = 0;
                              const int32_t result = Rooms(client).QuickJoin(
                                  &request, token, RoomParameter(request, "filters", ""),
                                  RoomParameter(request, "create_command", ""), RoomParameter(request, "name", ""),
                                  http.isBool() && http.asBool(), &body, &length);
                              return SetRooms(request, result, body, length);
                          });
}

int32_t Tolmar::MatchmakerAutomatch(const char* automatcher, uint32_t timeout, const char* filter, const char* user,
                                    const char* isolated, uint32_t fill, const char* midgameJoin,
                                    std::vector<ServiceResponse>& outList, int32_t accountType)
{
    // Nulls become empty texts here, including isolated; the request form differs, as it fills in
    // "true" when that field is missing.
    return RunFunctionForm(kMatchmakerFacade, RoomCall(Fennick::kAutomatchCode, accountType),
                           [&](BaseServiceManager& client, const std::string& token) {
                               uint8_t* body = nullptr;
                               int32_t length = 0;
                               const int32_t result = Rooms(client).Automatch(
                                   token, RoomText(automatcher), timeout, RoomText(filter), RoomText(user),
                                   RoomText(isolated), fill, RoomText(midgameJoin), &body, &length);
                               return AppendRooms(outList, result, body, length);
                           });
}

int32_t Tolmar::MatchmakerAutomatch(TolmarRequest& request)
{
    return RunRequestForm(kMatchmakerFacade, request, Fennick::kAutomatchCode,
                          {{"automatcher", Json::stringValue},
                           {"timeout", Json::uintValue},
                           {"filter", Json::stringValue},
                           {"user", Json::stringValue},
                           {"isolated", Json::stringValue, true},
                           {"fill", Json::uintValue, true},
                           {"midgame_join", Json::stringValue, true}},
                          true, [&](BaseServiceManager& client, const std::string& token) {
                              uint8_t* body = nullptr;
                              int32_t length = 0;
                              // The fallbacks for absent fields are set here: "isolated" becomes
                              // "true", "fill" becomes 0 and "midgame_join" an empty text.
                              const int32_t result = Rooms(client).Automatch(
                                  token, RoomParameter(request, "automatcher", ""), RoomNumber(request, "timeout"),
                                  RoomParameter(request, "filter", ""), RoomParameter(request, "user", ""),
                                  RoomParameter(request, "isolated", "true"), RoomNumber(request, "fill"),
                                  RoomParameter(request, "midgame_join", ""), &body, &length);
                              // Unlike the listing, the parse result is returned, so a match whose
                              // body cannot be read fails with an empty room list.
                              return SetRooms(request, result, body, length);
                          });
}

}  // namespace tolmar
