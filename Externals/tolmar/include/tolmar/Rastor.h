#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "tolmar/BaseServiceManager.h"

namespace tolmar {

class ServiceRequest;
class TolmarRequest;

// The REST client of the leaderboard service ("leaderboard"): ranked
// entries of named leaderboards, read in ascending ("asc") or descending
// ("desc") order from an offset, around the player, among friends or around
// a named entry, and scores posted for the player or for a named entry.
// Each operation is one exchange on the caller's thread, answering 0 for
// HTTP 200 and 202, else the status or the transport's result. Reads hand
// the body back as a heap block (C allocator; the caller frees it), or null
// and 0.
class Rastor : public BaseServiceManager {
public:
    static constexpr int32_t kGetLeaderboardCode = 2001;
    static constexpr int32_t kGetEntriesAroundCode = 2002;
    static constexpr int32_t kGetMyEntriesCode = 2003;
    static constexpr int32_t kClearLeaderboardCode = 2004;
    static constexpr int32_t kGetFriendsEntriesCode = 2005;
    static constexpr int32_t kSetEntryScoreCode = 2006;
    static constexpr int32_t kSetMyScoreCode = 2007;

    // The service's address without its scheme.
    Rastor(const std::string& clientId, const std::string& serviceAddress);
    ~Rastor() override;

    // Offset and limit are sent only above 0.
    int32_t GetLeaderboard(TolmarRequest* handle, const std::string& token, bool ascending, const std::string& name,
                           int32_t offset, int32_t limit, uint8_t** data, int32_t* size);
    int32_t GetEntriesAround(TolmarRequest* handle, const std::string& token, bool ascending, const std::string& name,
                             const std::string& entryName, int32_t limit, uint8_t** data, int32_t* size);
    int32_t GetLeaderboardAroundEntry(TolmarRequest* handle, const std::string& token, bool ascending,
                                      const std::string& name, const std::string& entryName, int32_t limit,
                                      uint8_t** data, int32_t* size)
    {
        return GetEntriesAround(handle, token, ascending, name, entryName, limit, data, size);
    }
    int32_t GetMyEntries(TolmarRequest* handle, const std::string& token, bool ascending, const std::string& name,
                         int32_t limit, uint8_t** data, int32_t* size);
    int32_t GetLeaderboardAroundMe(TolmarRequest* handle, const std::string& token, bool ascending,
                                   const std::string& name, int32_t limit, uint8_t** data, int32_t* size)
    {
        return GetMyEntries(handle, token, ascending, name, limit, data, size);
    }
    // Always the descending board.
    int32_t ClearLeaderboard(TolmarRequest* handle, const std::string& token, const std::string& name);
    // The offset is sent from 0 on, the limit only above 0.
    int32_t GetFriendsEntries(TolmarRequest* handle, const std::string& token, bool ascending, const std::string& name,
                              int32_t offset, int32_t limit, uint8_t** data, int32_t* size);
    int32_t GetFriendsLeaderboard(TolmarRequest* handle, const std::string& token, bool ascending,
                                  const std::string& name, int32_t offset, int32_t limit, uint8_t** data, int32_t* size)
    {
        return GetFriendsEntries(handle, token, ascending, name, offset, limit, data, size);
    }
    // The score is sent from 0 on; "&expiration_date=" when the date is not
    // empty, else "&expiration_duration="; then "&" key "=" encoded value
    // for every extra field whose value is not empty.
    int32_t SetEntryScore(TolmarRequest* handle, const std::string& token, bool ascending, const std::string& name,
                          const std::string& entryName, const std::string& credential, const std::string& displayName,
                          int32_t score, const std::string& replaceScoreIf, const std::string& expirationDate,
                          const std::string& expirationDuration, const std::map<std::string, std::string>& extraFields);
    int32_t PostScoreForEntry(TolmarRequest* handle, const std::string& token, bool ascending, const std::string& name,
                              const std::string& entryName, const std::string& credential,
                              const std::string& displayName, int32_t score, const std::string& replaceScoreIf,
                              const std::string& expirationDate, const std::string& expirationDuration,
                              const std::map<std::string, std::string>& extraFields)
    {
        return SetEntryScore(handle, token, ascending, name, entryName, credential, displayName, score, replaceScoreIf,
                             expirationDate, expirationDuration, extraFields);
    }
    // As SetEntryScore without the credential, and every extra field adds
    // "&", then key "=" encoded value when the value is not empty.
    int32_t SetMyScore(TolmarRequest* handle, const std::string& token, const std::string& displayName, bool ascending,
                       const std::string& name, int32_t score, const std::string& replaceScoreIf,
                       const std::string& expirationDate, const std::string& expirationDuration,
                       const std::map<std::string, std::string>& extraFields);
    int32_t PostScore(TolmarRequest* handle, const std::string& token, const std::string& displayName, bool ascending,
                      const std::string& name, int32_t score, const std::string& replaceScoreIf,
                      const std::string& expirationDate, const std::string& expirationDuration,
                      const std::map<std::string, std::string>& extraFields)
    {
        return SetMyScore(handle, token, displayName, ascending, name, score, replaceScoreIf, expirationDate,
                          expirationDuration, extraFields);
    }

private:
    ServiceRequest* MakeRequest(TolmarRequest* handle, int32_t method, int32_t code);
};

}  // namespace tolmar
