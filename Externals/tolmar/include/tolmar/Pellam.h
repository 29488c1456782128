#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "tolmar/BaseServiceManager.h"

namespace tolmar {

class ServiceRequest;
class TolmarRequest;

// The REST client of the social service ("social"): connections between
// accounts with the requests to approve them, account import, the account's
// own data and status line, groups and their members, events with their
// tournaments and award bands, walls, feeds and trophies. Each operation is
// one exchange on the caller's thread; it answers 0 for HTTP 200 and 202,
// else the status or the transport's result. Operations that hand a body back
// give a heap block (C allocator; the caller frees it) or null and 0.
// A text pair or a path part with an empty value is left out with its key or
// separator, a number pair at 0. Enumerations are sent by name; an index
// outside its list answers -22 and sends nothing. The facade refuses empty
// identifiers before they get here, since a path without one names another
// operation's resource.
class Pellam : public BaseServiceManager {
public:
    static constexpr int32_t kCreateConnectionCode = 4001;
    static constexpr int32_t kDeleteConnectionCode = 4002;
    static constexpr int32_t kCheckConnectionCode = 4003;
    static constexpr int32_t kImportConnectionsCode = 4004;
    static constexpr int32_t kImportAccountCode = 4005;
    static constexpr int32_t kListConnectionsCode = 4006;
    static constexpr int32_t kListRequestsCode = 4007;
    static constexpr int32_t kListSentRequestsCode = 4008;
    static constexpr int32_t kCancelSentRequestCode = 4009;
    static constexpr int32_t kAcceptRequestCode = 4010;
    static constexpr int32_t kRejectRequestCode = 4011;
    static constexpr int32_t kIgnoreRequestCode = 4012;
    static constexpr int32_t kUpdateAccountCode = 4013;
    static constexpr int32_t kGetAccountCode = 4014;
    static constexpr int32_t kSetStatusLineCode = 4015;
    static constexpr int32_t kCreateGroupCode = 4016;
    static constexpr int32_t kUpdateGroupCode = 4017;
    static constexpr int32_t kDeleteGroupCode = 4018;
    static constexpr int32_t kGetGroupCode = 4019;
    static constexpr int32_t kListGroupsCode = 4020;
    static constexpr int32_t kGetGroupMemberCode = 4021;
    static constexpr int32_t kAddGroupMemberCode = 4022;
    static constexpr int32_t kRemoveGroupMemberCode = 4023;
    static constexpr int32_t kUpdateGroupMemberCode = 4024;
    static constexpr int32_t kListGroupMembersCode = 4025;
    static constexpr int32_t kCreateEventCode = 4026;
    static constexpr int32_t kUpdateEventCode = 4027;
    static constexpr int32_t kDeleteEventCode = 4028;
    static constexpr int32_t kGetEventCode = 4029;
    static constexpr int32_t kListEventsCode = 4030;
    static constexpr int32_t kCreateTournamentCode = 4031;
    static constexpr int32_t kAwardEventCode = 4032;
    static constexpr int32_t kDeleteAwardsCode = 4033;
    static constexpr int32_t kPostToWallCode = 4034;
    static constexpr int32_t kGetWallCode = 4035;
    static constexpr int32_t kGetFeedCode = 4036;
    static constexpr int32_t kAwardTrophyCode = 4037;
    static constexpr int32_t kListTrophiesCode = 4038;
    static constexpr int32_t kVoteWallActivityCode = 4039;
    // The facade's code of the plain URL read; its service request has none.
    static constexpr int32_t kGetUrlCode = 4040;

    // The last index of each enumeration.
    static constexpr int32_t kLastConnectionType = 1;
    // Request type 1 asks for every type and sends no name.
    static constexpr int32_t kEveryRequestType = 1;
    static constexpr int32_t kLastMembership = 3;
    static constexpr int32_t kLastObjectType = 3;

    static constexpr int32_t kResultInvalidEnumeration = -22;

    using ExtraFields = std::map<std::string, std::string>;

    // The service's address without its scheme.
    Pellam(const std::string& clientId, const std::string& serviceAddress);
    ~Pellam() override;

    // "friend", "neighbor"; null outside the list.
    static const char* GetConnectionTypeName(int32_t type);
    // "connection_approval"; "" for every type (1); null outside the list.
    static const char* GetRequestTypeName(int32_t type);
    // "open", "owner_approved", "private", "member_approved"; null outside.
    static const char* GetMembershipName(int32_t membership);
    // "accounts", "groups", "events", "game_objects"; null outside.
    static const char* GetObjectTypeName(int32_t type);

    // Connections, requests and the account.
    int32_t CreateConnection(TolmarRequest* handle, const std::string& token, int32_t type,
                             const std::string& targetCredential, const std::string& requesterCredential);
    int32_t DeleteConnection(TolmarRequest* handle, const std::string& token, int32_t type,
                             const std::string& targetCredential);
    int32_t CheckConnection(TolmarRequest* handle, const std::string& token, int32_t type,
                            const std::string& targetCredential);
    int32_t ImportConnections(TolmarRequest* handle, const std::string& token, int32_t type,
                              const std::string& fromCredential, const std::string& secret, uint8_t** data,
                              int32_t* size);
    int32_t ImportAccount(TolmarRequest* handle, const std::string& token, const std::string& importType,
                          const std::string& fromCredential, const std::string& secret, uint8_t** data, int32_t* size);
    int32_t ListConnections(TolmarRequest* handle, const std::string& token, int32_t type, uint32_t limit,
                            uint32_t offset, const std::string& game, bool online, uint32_t secondsSinceLastLogin,
                            uint8_t** data, int32_t* size);
    // The type is a path part here and a data pair in ListSentRequests.
    int32_t ListRequests(TolmarRequest* handle, const std::string& token, int32_t requestType, uint32_t limit,
                         uint32_t offset, const std::string& status, uint8_t** data, int32_t* size);
    int32_t ListSentRequests(TolmarRequest* handle, const std::string& token, int32_t requestType, uint32_t limit,
                             uint32_t offset, uint8_t** data, int32_t* size);
    int32_t CancelSentRequest(TolmarRequest* handle, const std::string& token, const std::string& requestId);
    int32_t AcceptRequest(TolmarRequest* handle, const std::string& token, const std::string& requestId);
    int32_t RejectRequest(TolmarRequest* handle, const std::string& token, const std::string& requestId);
    int32_t IgnoreRequest(TolmarRequest* handle, const std::string& token, const std::string& requestId);
    // The display name goes out as "&name=".
    int32_t UpdateAccount(TolmarRequest* handle, const std::string& token, const std::string& name,
                          const std::string& language, const std::string& country);
    int32_t GetAccount(TolmarRequest* handle, const std::string& token, const std::string& credential, uint8_t** data,
                       int32_t* size);
    int32_t SetStatusLine(TolmarRequest* handle, const std::string& token, const std::string& statusLine);

    // Groups. The extra fields follow the operation's own pairs in name
    // order: "&" each, then name "=" value unless the value is empty.
    int32_t CreateGroup(TolmarRequest* handle, const std::string& token, const std::string& name,
                        const std::string& category, const std::string& description, uint32_t memberLimit,
                        const std::string& groupId, int32_t membership, const ExtraFields& extraFields, uint8_t** data,
                        int32_t* size);
    int32_t UpdateGroup(TolmarRequest* handle, const std::string& token, const std::string& groupId,
                        const std::string& name, const std::string& category, const std::string& description,
                        uint32_t memberLimit, int32_t membership, const ExtraFields& extraFields, uint8_t** data,
                        int32_t* size);
    int32_t DeleteGroup(TolmarRequest* handle, const std::string& token, const std::string& groupId);
    int32_t GetGroup(TolmarRequest* handle, const std::string& token, const std::string& groupId, uint8_t** data,
                     int32_t* size);
    int32_t ListGroups(TolmarRequest* handle, const std::string& token, const std::string& category,
                       const std::string& keywords, uint32_t limit, uint32_t offset, uint8_t** data, int32_t* size);
    int32_t GetGroupMember(TolmarRequest* handle, const std::string& token, const std::string& groupId,
                           const std::string& credential, uint8_t** data, int32_t* size);
    // Membership changes run without the caller's handle.
    int32_t AddGroupMember(const std::string& token, const std::string& groupId, const std::string& credential);
    int32_t RemoveGroupMember(const std::string& token, const std::string& groupId, const std::string& credential);
    int32_t UpdateGroupMember(TolmarRequest* handle, const std::string& token, const std::string& groupId,
                              const std::string& credential, const ExtraFields& extraFields);
    int32_t ListGroupMembers(TolmarRequest* handle, const std::string& token, const std::string& groupId,
                             uint32_t limit, uint32_t offset, uint8_t** data, int32_t* size);

    // Events.
    int32_t CreateEvent(TolmarRequest* handle, const std::string& token, const std::string& name,
                        const std::string& category, const std::string& description, const std::string& startDate,
                        const std::string& endDate, const std::string& groupId, const ExtraFields& extraFields,
                        uint8_t** data, int32_t* size);
    int32_t UpdateEvent(TolmarRequest* handle, const std::string& token, const std::string& eventId,
                        const std::string& name, const std::string& category, const std::string& description,
                        const std::string& startDate, const std::string& endDate, const std::string& groupId,
                        const ExtraFields& extraFields, uint8_t** data, int32_t* size);
    int32_t DeleteEvent(TolmarRequest* handle, const std::string& token, const std::string& eventId);
    int32_t GetEvent(TolmarRequest* handle, const std::string& token, const std::string& eventId, uint8_t** data,
                     int32_t* size);
    int32_t ListEvents(TolmarRequest* handle, const std::string& token, const std::string& category,
                       const std::string& status, const std::string& keywords, uint32_t limit, uint32_t offset,
                       uint8_t** data, int32_t* size);
    // The event type goes out as "&type=".
    int32_t CreateTournament(TolmarRequest* handle, const std::string& token, const std::string& eventId,
                             const std::string& eventType, const std::string& leaderboard, uint8_t** data,
                             int32_t* size);
    int32_t AwardEvent(TolmarRequest* handle, const std::string& token, const std::string& eventId, uint32_t startRank,
                       uint32_t endRank, const std::string& gifts);
    int32_t DeleteAwards(TolmarRequest* handle, const std::string& token, const std::string& eventId,
                         uint32_t startRank);

    // Walls, the feed, trophies and plain URLs.
    int32_t PostToWall(TolmarRequest* handle, const std::string& token, int32_t objectType, const std::string& objectId,
                       const std::string& text, const std::string& language);
    int32_t GetWall(TolmarRequest* handle, const std::string& token, int32_t objectType, const std::string& objectId,
                    const std::string& sortType, const std::string& language, uint8_t** data, int32_t* size);
    // The connection type goes out as a number, only above 0.
    int32_t GetFeed(TolmarRequest* handle, const std::string& token, const std::string& credential,
                    const std::string& sortType, const std::string& language, int32_t connectionType, uint8_t** data,
                    int32_t* size);
    int32_t AwardTrophy(TolmarRequest* handle, const std::string& token, const std::string& account,
                        const std::string& trophyId);
    int32_t ListTrophies(TolmarRequest* handle, const std::string& token, const std::string& credential,
                         const std::string& game, uint8_t** data, int32_t* size);
    int32_t VoteWallActivity(TolmarRequest* handle, const std::string& token, int32_t objectType,
                             const std::string& objectId, const std::string& activityId,
                             const std::string& activityType);
    // A GET of the URL as it stands: no token, no data, no request code.
    int32_t GetUrl(TolmarRequest* handle, const std::string& url, uint8_t** data, int32_t* size);

    // The operations under their older names.
    int32_t AddConnection(TolmarRequest* handle, const std::string& token, int32_t type,
                          const std::string& targetCredential, const std::string& requesterCredential)
    {
        return CreateConnection(handle, token, type, targetCredential, requesterCredential);
    }
    int32_t RemoveConnection(TolmarRequest* handle, const std::string& token, int32_t type,
                             const std::string& targetCredential)
    {
        return DeleteConnection(handle, token, type, targetCredential);
    }
    int32_t GetConnections(TolmarRequest* handle, const std::string& token, int32_t type, uint32_t limit,
                           uint32_t offset, const std::string& game, bool online, uint32_t secondsSinceLastLogin,
                           uint8_t** data, int32_t* size)
    {
        return ListConnections(handle, token, type, limit, offset, game, online, secondsSinceLastLogin, data, size);
    }
    int32_t GetRequests(TolmarRequest* handle, const std::string& token, int32_t requestType, uint32_t limit,
                        uint32_t offset, const std::string& status, uint8_t** data, int32_t* size)
    {
        return ListRequests(handle, token, requestType, limit, offset, status, data, size);
    }
    int32_t GetSentRequests(TolmarRequest* handle, const std::string& token, int32_t requestType, uint32_t limit,
                            uint32_t offset, uint8_t** data, int32_t* size)
    {
        return ListSentRequests(handle, token, requestType, limit, offset, data, size);
    }
    int32_t SearchGroups(TolmarRequest* handle, const std::string& token, const std::string& category,
                         const std::string& keywords, uint32_t limit, uint32_t offset, uint8_t** data, int32_t* size)
    {
        return ListGroups(handle, token, category, keywords, limit, offset, data, size);
    }
    int32_t GetGroupMembers(TolmarRequest* handle, const std::string& token, const std::string& groupId, uint32_t limit,
                            uint32_t offset, uint8_t** data, int32_t* size)
    {
        return ListGroupMembers(handle, token, groupId, limit, offset, data, size);
    }
    int32_t SearchEvents(TolmarRequest* handle, const std::string& token, const std::string& category,
                         const std::string& status, const std::string& keywords, uint32_t limit, uint32_t offset,
                         uint8_t** data, int32_t* size)
    {
        return ListEvents(handle, token, category, status, keywords, limit, offset, data, size);
    }
    int32_t SetEventTournament(TolmarRequest* handle, const std::string& token, const std::string& eventId,
                               const std::string& eventType, const std::string& leaderboard, uint8_t** data,
                               int32_t* size)
    {
        return CreateTournament(handle, token, eventId, eventType, leaderboard, data, size);
    }
    int32_t AddEventAwards(TolmarRequest* handle, const std::string& token, const std::string& eventId,
                           uint32_t startRank, uint32_t endRank, const std::string& gifts)
    {
        return AwardEvent(handle, token, eventId, startRank, endRank, gifts);
    }
    int32_t DeleteEventAwards(TolmarRequest* handle, const std::string& token, const std::string& eventId,
                              uint32_t startRank)
    {
        return DeleteAwards(handle, token, eventId, startRank);
    }
    int32_t GetTrophies(TolmarRequest* handle, const std::string& token, const std::string& credential,
                        const std::string& game, uint8_t** data, int32_t* size)
    {
        return ListTrophies(handle, token, credential, game, data, size);
    }
    int32_t VoteActivity(TolmarRequest* handle, const std::string& token, int32_t objectType,
                         const std::string& objectId, const std::string& activityId, const std::string& activityType)
    {
        return VoteWallActivity(handle, token, objectType, objectId, activityId, activityType);
    }

private:
    ServiceRequest* MakeRequest(TolmarRequest* handle, int32_t method, int32_t code);
    // Sends and hands the body back when the caller asked for it.
    int32_t Send(ServiceRequest* request, uint8_t** data, int32_t* size);
};

}  // namespace tolmar
