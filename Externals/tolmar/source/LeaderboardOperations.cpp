/*
 * Connects request codes 2001 to 2007 with the leaderboard methods of the Tolmar singleton. Each
 * code has two forms: a typed operation, which unpacks the JSON parameters of a TypedRequest into
 * plain arguments, and a handle operation, which passes a TolmarRequest to the overload that takes
 * one. RegisterLeaderboardOperations enters both forms for dispatch. Parameters that are absent or
 * of the wrong type are replaced by defaults instead of stopping the call.
 */
#include "LeaderboardOperations.h"

#include <map>
#include <string>
#include <vector>

#include "tolmar/RequestDispatch.h"
#include "tolmar/Tolmar.h"
#include "tolmar/TolmarRequest.h"
#include "tolmar/TypedRequest.h"

namespace tolmar {

namespace {

Tolmar& BoardCore()
{
    // The pointer is dereferenced directly, so the singleton has to exist before an operation
    // runs.
    return *Tolmar::GetInstance();
}

std::string BoardStoredText(const TypedRequest& request, const char* name)
{
    // The request is const, so looking up an absent name yields a null value and adds nothing to
    // the parameters. Null and non-text values both become empty text.
    const Json::Value& value = request.parameters[name];
    return value.isString() ? value.asString() : std::string();
}

int32_t BoardStoredNumber(const TypedRequest& request, const char* name, int32_t absent)
{
    const Json::Value& value = request.parameters[name];
    // isInt also fails for numbers outside the 32-bit range, so 2147483648 gives the absent value,
    // as does the text "5".
    return value.isInt() ? value.asInt() : absent;
}

bool BoardStoredOrder(const TypedRequest& request)
{
    // Only a real boolean true selects ascending order; a missing value, the number 1 or the text
    // "true" gives false.
    const Json::Value& value = request.parameters["isAscendent"];
    return value.isBool() && value.asBool();
}

// The extra fields of a posted score travel with the record as an object
// of texts under "additionalFields".
std::map<std::string, std::string> BoardStoredFields(const TypedRequest& request)
{
    std::map<std::string, std::string> fields;
    const Json::Value& value = request.parameters["additionalFields"];
    if (value.isObject()) {
        for (const std::string& name : value.getMemberNames()) {
            // Fields that are not text are dropped without an error: {"clan": "x", "level": 3}
            // keeps only clan.
            if (value[name].isString()) {
                fields[name] = value[name].asString();
            }
        }
    }
    return fields;
}

std::vector<ServiceResponse>& BoardStoredList(TypedRequest& request, std::vector<ServiceResponse>& scratch)
{
    // listOutput carries no type, so whoever fills it must point it at a
    // std::vector<ServiceResponse>. Without it the answers land in scratch, which belongs to the
    // calling operation because the returned reference has to outlive this function.
    return request.listOutput != nullptr ? *static_cast<std::vector<ServiceResponse>*>(request.listOutput) : scratch;
}

int32_t TypedBoardGet(TypedRequest& r)
{
    std::vector<ServiceResponse> scratch;
    // The c_str() pointers come from temporary strings that live until this full expression ends,
    // so they are valid during the call and not after it. The same holds for the operations below.
    return BoardCore().LeaderboardGet(BoardStoredNumber(r, "accountType", -1), BoardStoredList(r, scratch),
                                      BoardStoredText(r, "leaderboard_name").c_str(), BoardStoredOrder(r),
                                      BoardStoredNumber(r, "offset", 0), BoardStoredNumber(r, "limit", 0));
}

int32_t TypedBoardGetAroundEntry(TypedRequest& r)
{
    std::vector<ServiceResponse> scratch;
    return BoardCore().LeaderboardGetAroundEntry(BoardStoredNumber(r, "accountType", -1), BoardStoredList(r, scratch),
                                                 BoardStoredText(r, "leaderboard_name").c_str(),
                                                 BoardStoredText(r, "entry_name").c_str(), BoardStoredOrder(r),
                                                 BoardStoredNumber(r, "limit", 0));
}

int32_t TypedBoardGetAroundMe(TypedRequest& r)
{
    std::vector<ServiceResponse> scratch;
    return BoardCore().LeaderboardGetAroundMe(BoardStoredNumber(r, "accountType", -1), BoardStoredList(r, scratch),
                                              BoardStoredText(r, "leaderboard_name").c_str(), BoardStoredOrder(r),
                                              BoardStoredNumber(r, "limit", 0));
}

int32_t TypedBoardClear(TypedRequest& r)
{
    return BoardCore().LeaderboardClear(BoardStoredNumber(r, "accountType", -1),
                                        BoardStoredText(r, "leaderboard_name").c_str());
}

int32_t TypedBoardGetFriends(TypedRequest& r)
{
    std::vector<ServiceResponse> scratch;
    // Limit comes before offset here, whereas LeaderboardGet takes offset first. Both are int32_t,
    // so the compiler would not notice a swap.
    return BoardCore().LeaderboardGetFriends(BoardStoredNumber(r, "accountType", -1), BoardStoredList(r, scratch),
                                             BoardStoredText(r, "leaderboard_name").c_str(), BoardStoredOrder(r),
                                             BoardStoredNumber(r, "limit", 0), BoardStoredNumber(r, "offset", 0));
}

int32_t TypedBoardPostScoreForEntry(TypedRequest& r)
{
    // A score that is missing or not a 32-bit integer is passed on as -1, not 0. This form also
    // names a credential and an entry to post for, which TypedBoardPostScore does not.
    return BoardCore().LeaderboardPostScoreForEntry(
        BoardStoredNumber(r, "accountType", -1), BoardStoredText(r, "leaderboard_name").c_str(),
        BoardStoredText(r, "for_credential").c_str(), BoardStoredText(r, "entry_name").c_str(),
        BoardStoredText(r, "display_name").c_str(), BoardStoredNumber(r, "score", -1), BoardStoredOrder(r),
        BoardStoredText(r, "replaceScoreIf").c_str(), BoardStoredText(r, "expiration_date").c_str(),
        BoardStoredText(r, "expiration_duration").c_str(), BoardStoredFields(r));
}

int32_t TypedBoardPostScore(TypedRequest& r)
{
    return BoardCore().LeaderboardPostScore(
        BoardStoredNumber(r, "accountType", -1), BoardStoredText(r, "leaderboard_name").c_str(),
        BoardStoredText(r, "display_name").c_str(), BoardStoredNumber(r, "score", -1), BoardStoredOrder(r),
        BoardStoredText(r, "replaceScoreIf").c_str(), BoardStoredText(r, "expiration_date").c_str(),
        BoardStoredText(r, "expiration_duration").c_str(), BoardStoredFields(r));
}

struct BoardTypedEntry {
    int32_t code;
    TypedOperation operation;
};

// The codes must agree with kBoardHandleOperations; a code added to one table alone gets only one
// of the two forms.
constexpr BoardTypedEntry kBoardTypedOperations[] = {
    {2001, &TypedBoardGet},       {2002, &TypedBoardGetAroundEntry}, {2003, &TypedBoardGetAroundMe},
    {2004, &TypedBoardClear},     {2005, &TypedBoardGetFriends},     {2006, &TypedBoardPostScoreForEntry},
    {2007, &TypedBoardPostScore},
};

// With the method as a template argument, each instantiation is an ordinary function whose address
// fits HandleOperation. The parameter type also picks the overload taking a TolmarRequest& when a
// table names a method that has several.
template <int32_t (Tolmar::*Form)(TolmarRequest&)>
int32_t RunBoardForm(TolmarRequest& request)
{
    return (BoardCore().*Form)(request);
}

struct BoardHandleEntry {
    int32_t code;
    HandleOperation operation;
};

constexpr BoardHandleEntry kBoardHandleOperations[] = {
    {2001, &RunBoardForm<&Tolmar::LeaderboardGet>},
    {2002, &RunBoardForm<&Tolmar::LeaderboardGetAroundEntry>},
    {2003, &RunBoardForm<&Tolmar::LeaderboardGetAroundMe>},
    {2004, &RunBoardForm<&Tolmar::LeaderboardClear>},
    {2005, &RunBoardForm<&Tolmar::LeaderboardGetFriends>},
    {2006, &RunBoardForm<&Tolmar::LeaderboardPostScoreForEntry>},
    {2007, &RunBoardForm<&Tolmar::LeaderboardPostScore>},
};

}  // namespace

// The tables take effect only through this call, so it has to run before any of these codes is
// dispatched.
void RegisterLeaderboardOperations()
{
    for (const BoardTypedEntry& entry : kBoardTypedOperations) {
        SetTypedOperation(entry.code, entry.operation);
    }
    for (const BoardHandleEntry& entry : kBoardHandleOperations) {
        SetHandleOperation(entry.code, entry.operation);
    }
}

}  // namespace tolmar
