#pragma once

#include <string>
#include <vector>

namespace oi {

// The offline store: the catalogue and offers the game reads without a
// connection, started from the feed the game hands it. So far it keeps
// nothing; every call is recorded in the call log.
class OfflineStore {
public:
    // The store, made on first use.
    static OfflineStore* GetInstance();
    static void DestroyInstance();

    OfflineStore(const OfflineStore&) = delete;
    OfflineStore& operator=(const OfflineStore&) = delete;

    // Starts the store from the feed's text; answers whether it was taken.
    bool Init(const std::string& feed);

private:
    OfflineStore();
    ~OfflineStore();
};

// One line per call of the store, in order (tests read and clear it).
std::vector<std::string>& CallLog();

}  // namespace oi
