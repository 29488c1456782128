#pragma once

#include <cstdint>

// The player's profile. What is here so far is its save entry point; the
// profile's fields and its save file come with the profile work.
class UserData {
public:
    // The profile, made on first use.
    static UserData* GetInstance();
    static void DestroyInstance();

    // Writes the profile when a save is due or `force` is set. Answers
    // whether a save was made.
    bool SaveIfDue(bool force);

    // How many saves were asked for (forced or due) since the profile was
    // made.
    int32_t GetSaveRequestCount() const { return m_saveRequests; }

private:
    int32_t m_saveRequests = 0;
};
