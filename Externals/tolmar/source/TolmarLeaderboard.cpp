// The leaderboard service's operations: boards read from an offset, around
// the player, around a named entry and among friends, scores posted and
// boards cleared. Each is one exchange of the leaderboard client through
// the shared function and request forms, after a login with the
// operation's scope (two logins for the friends read and the score for an
// entry).

#include <cstdlib>

#include "tolmar/Rastor.h"
#include "tolmar/Tolmar.h"
#include "tolmar/TolmarRequest.h"

namespace tolmar {

namespace {

// Each operation logs in with one of these scopes. Plain reads use the read-only one, clearing has
// its own, and posting the player's own score uses the write scope. The friends read and the score
// for a named entry each use two in turn: "leaderboard_ro" then "social", and
// "leaderboard_override" then "leaderboard".
constexpr const char* kBoardReadScope = "leaderboard_ro";
constexpr const char* kBoardWriteScope = "leaderboard";
constexpr const char* kBoardClearScope = "leaderboard_clear";
constexpr const char* kBoardOverrideScope = "leaderboard_override";
constexpr const char* kBoardSocialScope = "social";

// Stored as a function pointer in kLeaderboardFacade, so its signature has to stay in step with
// that field. It hands back a raw pointer made with new and keeps no copy of it.
BaseServiceManager* MakeBoardClient(const std::string& clientId, const std::string& address)
{
    return new Rastor(clientId, address);
}

Rastor& Boards(BaseServiceManager& client)
{
    // The cast is unchecked. It holds because MakeBoardClient, the factory in the facade, builds a
    // Rastor. If that factory ever returned another type, this cast would have to change with it,
    // since using the result would be undefined behaviour.
    return static_cast<Rastor&>(client);
}

ServiceFacade BoardWithScope(const char* scope)
{
    // Works on a copy, so the shared constant keeps its own scope and two operations with
    // different scopes do not affect each other. Slot, locate code and factory stay the same
    // whichever scope is asked for.
    ServiceFacade facade = Tolmar::kLeaderboardFacade;
    facade.scope = scope;
    return facade;
}

std::string BoardText(const char* text)
{
    // Constructing a std::string from a null pointer is undefined, so null is turned into an empty
    // string here. After this step a null argument and an empty one can no longer be told apart.
    return text != nullptr ? text : "";
}

const Json::Value& BoardValue(TolmarRequest& request, const char* name)
{
    // The cast selects the const operator[] of Json::Value, which yields a null value for a
    // missing key. The non-const one would insert the key, so merely reading a parameter would
    // change the request. The result is a reference and must not outlive the request's parameters.
    return static_cast<const Json::Value&>(request.Parameters())[name];
}

std::string BoardParameter(TolmarRequest& request, const char* name)
{
    const Json::Value& value = BoardValue(request, name);
    // A missing key or a value of another type gives an empty string, with no error raised. The
    // key spelled here must therefore match the one in the operation's parameter table, or the
    // value is silently lost.
    return value.isString() ? value.asString() : std::string();
}

int32_t BoardNumber(TolmarRequest& request, const char* name, int32_t absent)
{
    // isInt also checks the range, so asInt is reached only for values that fit 32 bits. With
    // absent 0, a limit of 25 gives 25, while a missing limit, the text "25" or 3000000000 gives
    // 0.
    const Json::Value& value = BoardValue(request, name);
    return value.isInt() ? value.asInt() : absent;
}

bool BoardOrder(TolmarRequest& request)
{
    // A missing "sort" reads as false, because JsonCpp converts a null value to false. Unlike the
    // two readers above, this one does not test the type first, so it relies on the "sort" entry
    // of the parameter tables naming a boolean.
    return BoardValue(request, "sort").asBool();
}

FunctionCall BoardCall(int32_t code, int32_t accountType, std::vector<std::string> names)
{
    FunctionCall call;
    call.requestCode = code;
    call.accountType = accountType;
    // Holds the texts the operation cannot do without: the board name, plus the entry name where
    // one is addressed. Optional texts such as a display name are not listed by the callers. The
    // vector is taken by value, so it can be moved rather than copied again.
    call.requiredTexts = std::move(names);
    return call;
}

// A function form's second login, after the first one's: the token sent
// is the one the second login leaves.
int32_t SecondBoardLogin(Tolmar& core, int32_t accountType, const char* scope, std::string& token)
{
    // The token is copied only after this login returns 0. On failure the login's code is returned
    // and the caller's string is left as it was, so callers must check the result before sending
    // the token.
    const int32_t result = core.AuthLoginWithScope(scope, accountType, false, nullptr, nullptr);
    return result != 0 ? result : core.AuthCopyAccessToken(accountType, token);
}

// A read of a function form: the entries appended on success, and the
// parse result (-12 for a body that is not JSON).
int32_t AppendBoardEntries(std::vector<ServiceResponse>& out, int32_t result, uint8_t* body, int32_t length)
{
    // A failed exchange keeps its own code and skips the parse, so the list is not touched. After
    // a successful one, the code returned is that of the parse.
    if (result == 0) {
        result = ParseResponseEntries(out, body, length, Tolmar::kLeaderboardEntryKind);
    }
    // Runs on both paths, since a failed exchange may still have left a body. Callers start the
    // pointer at nullptr, which free accepts, so a call that set nothing is fine too. The body
    // must come from the malloc family, not from new.
    std::free(body);
    return result;
}

// A read of a request form: its entries become the response list, none
// when the exchange failed or the body is not JSON.
int32_t SetBoardEntries(TolmarRequest& request, int32_t result, uint8_t* body, int32_t length)
{
    std::vector<ServiceResponse> entries;
    if (result == 0) {
        result = ParseResponseEntries(entries, body, length, Tolmar::kLeaderboardEntryKind);
    }
    std::free(body);
    // Set even when the exchange failed, so that entries from an earlier use of the same request
    // do not remain beside a new error code. The function forms differ here: they append to the
    // caller's list and keep what it already holds.
    request.SetResponseList(entries);
    return result;
}

}  // namespace

// The fields are filled by position, so their order must follow the ServiceFacade declaration. The
// write scope is the default, and it is what applies wherever the constant is passed on without
// BoardWithScope.
const ServiceFacade Tolmar::kLeaderboardFacade = {"leaderboard", kLeaderboardSlot, kLeaderboardLocateCode,
                                                  kBoardWriteScope, &MakeBoardClient};

int32_t Tolmar::LeaderboardCreateClient()
{
    return CreateServiceClient(kLeaderboardFacade);
}

int32_t Tolmar::StartLeaderboardService(int32_t accountType, const char* scope)
{
    // The caller picks the scope here, whereas the request overload below passes the constant
    // unchanged and so starts with the "leaderboard" scope.
    return StartService(BoardWithScope(scope), accountType);
}

int32_t Tolmar::StartLeaderboardService(TolmarRequest& request)
{
    return StartService(kLeaderboardFacade, request);
}

int32_t Tolmar::GetLeaderboardRequestToken(TolmarRequest& request, const char* scope, std::string& token)
{
    // Only the scope is replaced in the facade; the account details come from the request. The
    // token is handed back through the last parameter and the return value is the result code.
    return GetCallerRequestToken(BoardWithScope(scope), request, token);
}

int32_t Tolmar::LeaderboardCancelAllRequests()
{
    return CancelServiceRequests(kLeaderboardFacade);
}

int32_t Tolmar::LeaderboardGet(int32_t accountType, std::vector<ServiceResponse>& outList, const char* leaderboardName,
                               bool isAscendent, int32_t offset, int32_t limit)
{
    // Copied before the call because the name is needed twice: in the required texts, and later
    // inside the lambda.
    const std::string name = BoardText(leaderboardName);
    // The lambda captures by reference the local name, the arguments and the caller's list. It is
    // valid only while this function is running and must not be stored for later use. The same
    // holds for the other operations here.
    return RunFunctionForm(BoardWithScope(kBoardReadScope), BoardCall(Rastor::kGetLeaderboardCode, accountType, {name}),
                           [&](BaseServiceManager& client, const std::string& token) {
                               uint8_t* body = nullptr;
                               int32_t length = 0;
                               // The null first argument stands where the request form passes its
                               // request. Offset comes before limit, and both are int32_t, so the
                               // compiler would not notice a swap.
                               const int32_t result = Boards(client).GetLeaderboard(nullptr, token, isAscendent, name,
                                                                                    offset, limit, &body, &length);
                               return AppendBoardEntries(outList, result, body, length);
                           });
}

int32_t Tolmar::LeaderboardGet(TolmarRequest& request)
{
    // The table gives the name and JSON type of each parameter. The lambda reads them back by key,
    // so the order of the rows does not matter to it, but a renamed key has to be changed in both
    // places.
    return RunRequestForm(BoardWithScope(kBoardReadScope), request, Rastor::kGetLeaderboardCode,
                          {{"sort", Json::booleanValue},
                           {"name", Json::stringValue, false, false, true},
                           {"limit", Json::intValue},
                           {"offset", Json::intValue, true}},
                          true, [&](BaseServiceManager& client, const std::string& token) {
                              uint8_t* body = nullptr;
                              int32_t length = 0;
                              // Parameters are read only when the lambda runs. Without an "offset"
                              // the read starts at 0, the top of the range, and a "limit" that is
                              // absent is passed on as 0.
                              const int32_t result = Boards(client).GetLeaderboard(
                                  &request, token, BoardOrder(request), BoardParameter(request, "name"),
                                  BoardNumber(request, "offset", 0), BoardNumber(request, "limit", 0), &body, &length);
                              return SetBoardEntries(request, result, body, length);
                          });
}

int32_t Tolmar::LeaderboardGetAroundEntry(int32_t accountType, std::vector<ServiceResponse>& outList,
                                          const char* leaderboardName, const char* entryName, bool isAscendent,
                                          int32_t limit)
{
    const std::string name = BoardText(leaderboardName);
    const std::string entry = BoardText(entryName);
    // Both texts are listed as required, since the read is centred on a named entry of a named
    // board. There is no offset in this operation: the entry sets the position and limit the size.
    return RunFunctionForm(
        BoardWithScope(kBoardReadScope), BoardCall(Rastor::kGetEntriesAroundCode, accountType, {name, entry}),
        [&](BaseServiceManager& client, const std::string& token) {
            uint8_t* body = nullptr;
            int32_t length = 0;
            const int32_t result =
                Boards(client).GetEntriesAround(nullptr, token, isAscendent, name, entry, limit, &body, &length);
            return AppendBoardEntries(outList, result, body, length);
        });
}

int32_t Tolmar::LeaderboardGetAroundEntry(TolmarRequest& request)
{
    return RunRequestForm(BoardWithScope(kBoardReadScope), request, Rastor::kGetEntriesAroundCode,
                          {{"name", Json::stringValue, false, false, true},
                           {"entry_name", Json::stringValue, false, false, true},
                           {"sort", Json::booleanValue},
                           {"limit", Json::intValue}},
                          true, [&](BaseServiceManager& client, const std::string& token) {
                              uint8_t* body = nullptr;
                              int32_t length = 0;
                              // The board name and the entry name are neighbouring strings, so
                              // exchanging them would still compile. The order is board first,
                              // then entry.
                              const int32_t result = Boards(client).GetEntriesAround(
                                  &request, token, BoardOrder(request), BoardParameter(request, "name"),
                                  BoardParameter(request, "entry_name"), BoardNumber(request, "limit", 0), &body,
                                  &length);
                              return SetBoardEntries(request, result, body, length);
                          });
}

int32_t Tolmar::LeaderboardGetAroundMe(int32_t accountType, std::vector<ServiceResponse>& outList,
                                       const char* leaderboardName, bool isAscendent, int32_t limit)
{
    const std::string name = BoardText(leaderboardName);
    // Only the board name is required. No entry name is passed, because the client is given just
    // the token to tell whose entries are wanted.
    return RunFunctionForm(BoardWithScope(kBoardReadScope), BoardCall(Rastor::kGetMyEntriesCode, accountType, {name}),
                           [&](BaseServiceManager& client, const std::string& token) {
                               uint8_t* body = nullptr;
                               int32_t length = 0;
                               const int32_t result = Boards(client).GetMyEntries(nullptr, token, isAscendent, name,
                                                                                  limit, &body, &length);
                               return AppendBoardEntries(outList, result, body, length);
                           });
}

int32_t Tolmar::LeaderboardGetAroundMe(TolmarRequest& request)
{
    return RunRequestForm(
        BoardWithScope(kBoardReadScope), request, Rastor::kGetMyEntriesCode,
        {{"sort", Json::booleanValue}, {"name", Json::stringValue, false, false, true}, {"limit", Json::intValue}},
        true, [&](BaseServiceManager& client, const std::string& token) {
            uint8_t* body = nullptr;
            int32_t length = 0;
            const int32_t result =
                Boards(client).GetMyEntries(&request, token, BoardOrder(request), BoardParameter(request, "name"),
                                            BoardNumber(request, "limit", 0), &body, &length);
            return SetBoardEntries(request, result, body, length);
        });
}

int32_t Tolmar::LeaderboardClear(int32_t accountType, const char* leaderboardName)
{
    const std::string name = BoardText(leaderboardName);
    // Uses the clear scope, which no other operation here asks for. The client call yields only a
    // result code, so there is no body to free and no list to fill.
    return RunFunctionForm(BoardWithScope(kBoardClearScope),
                           BoardCall(Rastor::kClearLeaderboardCode, accountType, {name}),
                           [&](BaseServiceManager& client, const std::string& token) {
                               return Boards(client).ClearLeaderboard(nullptr, token, name);
                           });
}

int32_t Tolmar::LeaderboardClear(TolmarRequest& request)
{
    return RunRequestForm(BoardWithScope(kBoardClearScope), request, Rastor::kClearLeaderboardCode,
                          {{"name", Json::stringValue, false, false, true}}, true,
                          [&](BaseServiceManager& client, const std::string& token) {
                              // The result code goes straight back, and the response list of the
                              // request is not set by this operation.
                              return Boards(client).ClearLeaderboard(&request, token, BoardParameter(request, "name"));
                          });
}

int32_t Tolmar::LeaderboardGetFriends(int32_t accountType, std::vector<ServiceResponse>& outList,
                                      const char* leaderboardName, bool isAscendent, int32_t limit, int32_t offset)
{
    const std::string name = BoardText(leaderboardName);
    return RunFunctionForm(
        BoardWithScope(kBoardReadScope), BoardCall(Rastor::kGetFriendsEntriesCode, accountType, {name}),
        [&](BaseServiceManager& client, const std::string&) {
            std::string token;
            int32_t result = SecondBoardLogin(*this, accountType, kBoardSocialScope, token);
            // Leaves before the body pointer exists, so nothing needs freeing and the caller's
            // list is unchanged. The lambda has no declared return type, so this return and the
            // last one must both be int32_t.
            if (result != 0) {
                return result;
            }
            uint8_t* body = nullptr;
            int32_t length = 0;
            // Offset and limit change places here. This method takes limit first, but the client
            // takes offset first, as LeaderboardGet does. A caller passing 10, 20 asks for 10
            // entries from offset 20, and the client receives 20, 10.
            result = Boards(client).GetFriendsEntries(nullptr, token, isAscendent, name, offset, limit, &body, &length);
            return AppendBoardEntries(outList, result, body, length);
        });
}

int32_t Tolmar::LeaderboardGetFriends(TolmarRequest& request)
{
    return RunRequestForm(BoardWithScope(kBoardReadScope), request, Rastor::kGetFriendsEntriesCode,
                          {{"sort", Json::booleanValue},
                           {"name", Json::stringValue, false, false, true},
                           {"limit", Json::intValue},
                           {"offset", Json::intValue}},
                          true, [&](BaseServiceManager& client, const std::string&) {
                              std::string token;
                              int32_t result =
                                  GetServiceRequestToken(BoardWithScope(kBoardSocialScope), request, token);
                              if (result != 0) {
                                  return result;
                              }
                              uint8_t* body = nullptr;
                              int32_t length = 0;
                              result = Boards(client).GetFriendsEntries(
                                  &request, token, BoardOrder(request), BoardParameter(request, "name"),
                                  BoardNumber(request, "offset", 0), BoardNumber(request, "limit", 0), &body, &length);
                              return SetBoardEntries(request, result, body, length);
                          });
}

int32_t Tolmar::LeaderboardPostScoreForEntry(int32_t accountType, const char* leaderboardName, const char* credential,
                                             const char* entryName, const char* displayName, int32_t score,
                                             bool isAscendent, const char* replaceScoreIf, const char* expirationDate,
                                             const char* expirationDuration,
                                             const std::map<std::string, std::string>& additionalFields)
{
    const std::string name = BoardText(leaderboardName);
    const std::string entry = BoardText(entryName);
    // Only the board and entry names are required. Credential, display name, replace condition and
    // the two expiration texts may be null and are then sent as empty strings.
    return RunFunctionForm(
        BoardWithScope(kBoardOverrideScope), BoardCall(Rastor::kSetEntryScoreCode, accountType, {name, entry}),
        [&](BaseServiceManager& client, const std::string&) {
            std::string token;
            // The override scope was used for the first login, but the score is sent with a token
            // of the ordinary write scope. Both logins must succeed before anything is posted.
            const int32_t result = SecondBoardLogin(*this, accountType, kBoardWriteScope, token);
            if (result != 0) {
                return result;
            }
            // The pointers are converted only here, inside the lambda, so the caller's strings
            // must stay valid until the exchange is over. Seven strings follow one another around
            // the score, and the compiler cannot catch two of them being exchanged.
            return Boards(client).SetEntryScore(
                nullptr, token, isAscendent, name, entry, BoardText(credential), BoardText(displayName), score,
                BoardText(replaceScoreIf), BoardText(expirationDate), BoardText(expirationDuration), additionalFields);
        });
}

int32_t Tolmar::LeaderboardPostScoreForEntry(TolmarRequest& request)
{
    return RunRequestForm(
        BoardWithScope(kBoardOverrideScope), request, Rastor::kSetEntryScoreCode,
        {{"sort", Json::booleanValue},
         {"name", Json::stringValue, false, false, true},
         {"score", Json::intValue},
         {"display_name", Json::stringValue},
         {"entry_name", Json::stringValue, false, false, true},
         {"credential", Json::stringValue},
         {"replace_score_if", Json::stringValue, true},
         {"expiration_date", Json::stringValue, true},
         {"expiration_duration", Json::stringValue, true}},
        true, [&](BaseServiceManager& client, const std::string&) {
            std::string token;
            // Replaces the token from the override login, which the lambda ignores. If this step
            // fails, its code is returned and no score is sent.
            const int32_t result = GetServiceRequestToken(BoardWithScope(kBoardWriteScope), request, token);
            if (result != 0) {
                return result;
            }
            // BoardNumber falls back to -1 for the score, not to 0 as for limits and offsets, so a
            // missing score is not mistaken for a real score of 0. The extra fields come from the
            // request's own map, not from its parameters.
            return Boards(client).SetEntryScore(
                &request, token, BoardOrder(request), BoardParameter(request, "name"),
                BoardParameter(request, "entry_name"), BoardParameter(request, "credential"),
                BoardParameter(request, "display_name"), BoardNumber(request, "score", -1),
                BoardParameter(request, "replace_score_if"), BoardParameter(request, "expiration_date"),
                BoardParameter(request, "expiration_duration"), request.AdditionalFields());
        });
}

int32_t Tolmar::LeaderboardPostScore(int32_t accountType, const char* leaderboardName, const char* displayName,
                                     int32_t score, bool isAscendent, const char* replaceScoreIf,
                                     const char* expirationDate, const char* expirationDuration,
                                     const std::map<std::string, std::string>& additionalFields)
{
    const std::string name = BoardText(leaderboardName);
    // A single login is enough here, so the lambda uses the token it is given. The write scope
    // equals the facade's default, but is named so that this operation does not depend on that
    // default.
    return RunFunctionForm(BoardWithScope(kBoardWriteScope), BoardCall(Rastor::kSetMyScoreCode, accountType, {name}),
                           [&](BaseServiceManager& client, const std::string& token) {
                               // The argument order differs from SetEntryScore: the display name
                               // comes before the sort flag and the board name. Copying an
                               // argument list from one call to the other would put strings in the
                               // wrong places.
                               return Boards(client).SetMyScore(nullptr, token, BoardText(displayName), isAscendent,
                                                                name, score, BoardText(replaceScoreIf),
                                                                BoardText(expirationDate),
                                                                BoardText(expirationDuration), additionalFields);
                           });
}

int32_t Tolmar::LeaderboardPostScore(TolmarRequest& request)
{
    return RunRequestForm(BoardWithScope(kBoardWriteScope), request, Rastor::kSetMyScoreCode,
                          {{"sort", Json::booleanValue},
                           {"name", Json::stringValue, false, false, true},
                           {"score", Json::intValue},
                           {"display_name", Json::stringValue},
                           {"replace_score_if", Json::stringValue, true},
                           {"expiration_date", Json::stringValue, true},
                           {"expiration_duration", Json::stringValue, true}},
                          true, [&](BaseServiceManager& client, const std::string& token) {
                              // The three optional texts are read like the others, so an absent
                              // one is sent as an empty string, the same value the function form
                              // sends for a null pointer.
                              return Boards(client).SetMyScore(
                                  &request, token, BoardParameter(request, "display_name"), BoardOrder(request),
                                  BoardParameter(request, "name"), BoardNumber(request, "score", -1),
                                  BoardParameter(request, "replace_score_if"),
                                  BoardParameter(request, "expiration_date"),
                                  BoardParameter(request, "expiration_duration"), request.AdditionalFields());
                          });
}

}  // namespace tolmar
