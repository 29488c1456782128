/*
 * Connects request codes 5501 to 5503 with the room listing, quick join and automatch methods of
 * the Tolmar singleton. A typed operation unpacks stored JSON parameters into arguments, and a
 * handle operation passes the caller's TolmarRequest straight on. RegisterMatchmakerOperations
 * enters both forms for each code and has to run before these codes are dispatched.
 */
#include "MatchmakerOperations.h"

#include <string>
#include <vector>

#include "tolmar/RequestDispatch.h"
#include "tolmar/Tolmar.h"
#include "tolmar/TolmarRequest.h"
#include "tolmar/TypedRequest.h"

namespace tolmar {

namespace {

Tolmar& RoomCore()
{
    return *Tolmar::GetInstance();
}

std::string RoomStoredText(const TypedRequest& request, const char* name)
{
    const Json::Value& value = request.parameters[name];
    // A value that is absent or not text becomes empty text, so callers cannot tell it from an
    // empty string.
    return value.isString() ? value.asString() : std::string();
}

uint32_t RoomStoredUnsigned(const TypedRequest& request, const char* name)
{
    const Json::Value& value = request.parameters[name];
    // isUInt fails for negative numbers, so -5 gives 0, just like a missing value.
    return value.isUInt() ? value.asUInt() : 0;
}

int32_t RoomStoredAccount(const TypedRequest& request)
{
    const Json::Value& value = request.parameters["accountType"];
    // An account type of -1 stands for one that was not given as an integer.
    return value.isInt() ? value.asInt() : -1;
}

std::vector<ServiceResponse>& RoomStoredList(TypedRequest& request, std::vector<ServiceResponse>& scratch)
{
    // The answers go to the caller's list when there is one, which must really be a
    // std::vector<ServiceResponse>. Otherwise they go to scratch and vanish when the operation
    // returns.
    return request.listOutput != nullptr ? *static_cast<std::vector<ServiceResponse>*>(request.listOutput) : scratch;
}

int32_t TypedRoomList(TypedRequest& r)
{
    std::vector<ServiceResponse> scratch;
    // The filters are taken from additionalFields, not from the JSON parameters, and no account
    // type is passed.
    return RoomCore().MatchmakerListRooms(RoomStoredList(r, scratch), r.additionalFields);
}

int32_t TypedRoomQuickJoin(TypedRequest& r)
{
    std::vector<ServiceResponse> scratch;
    const Json::Value& http = r.parameters["isHttpRoom"];
    // The flag is true only for a stored boolean true. The text pointers belong to temporaries and
    // stay valid just until this call returns.
    return RoomCore().MatchmakerQuickJoin(RoomStoredText(r, "filters").c_str(),
                                          RoomStoredText(r, "create_command").c_str(),
                                          RoomStoredText(r, "username").c_str(), http.isBool() && http.asBool(),
                                          RoomStoredList(r, scratch), RoomStoredAccount(r));
}

int32_t TypedRoomAutomatch(TypedRequest& r)
{
    std::vector<ServiceResponse> scratch;
    return RoomCore().MatchmakerAutomatch(
        RoomStoredText(r, "automatcher").c_str(), RoomStoredUnsigned(r, "timeout"), RoomStoredText(r, "filter").c_str(),
        RoomStoredText(r, "user").c_str(), RoomStoredText(r, "isolated").c_str(), RoomStoredUnsigned(r, "fill"),
        RoomStoredText(r, "midgame_join").c_str(), RoomStoredList(r, scratch), RoomStoredAccount(r));
}

// Turns a member function into a plain function that fits HandleOperation; the parameter type
// selects the overload taking a TolmarRequest&.
template <int32_t (Tolmar::*Form)(TolmarRequest&)>
int32_t RunRoomForm(TolmarRequest& request)
{
    return (RoomCore().*Form)(request);
}

struct RoomDispatchEntry {
    int32_t code;
    TypedOperation typed;
    HandleOperation handle;
};

// One row holds both forms of a code, so a new operation cannot be registered with differing codes
// for the two.
constexpr RoomDispatchEntry kRoomOperations[] = {
    {5501, &TypedRoomList, &RunRoomForm<&Tolmar::MatchmakerListRooms>},
    {5502, &TypedRoomQuickJoin, &RunRoomForm<&Tolmar::MatchmakerQuickJoin>},
    {5503, &TypedRoomAutomatch, &RunRoomForm<&Tolmar::MatchmakerAutomatch>},
};

}  // namespace

void RegisterMatchmakerOperations()
{
    for (const RoomDispatchEntry& entry : kRoomOperations) {
        SetTypedOperation(entry.code, entry.typed);
        SetHandleOperation(entry.code, entry.handle);
    }
}

}  // namespace tolmar
