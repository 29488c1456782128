#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tolmar/ServiceResponse.h"
#include "tolmar/TolmarSimpleEventDispatcher.h"
#include "zkwebtools/Mutex.h"

namespace tolmar {

struct ServiceFacade;

// The configuration service's facade (slot 12, "config"), an object of its
// own that the core owns for its lifetime: its lock is the slot's facade
// lock, and it downloads the account's configuration documents as entries of
// kind 26 (queued under code 6500).
class Tolmar_Oberl : public TolmarSimpleEventDispatcher<std::string> {
public:
    static constexpr int32_t kSlot = 12;
    static constexpr int32_t kLocateCode = 3016;
    static constexpr int32_t kConfigCode = 6500;
    static constexpr int32_t kConfigEntryKind = 26;
    static const ServiceFacade kFacade;

    Tolmar_Oberl();
    ~Tolmar_Oberl() override;
    Tolmar_Oberl(const Tolmar_Oberl&) = delete;
    Tolmar_Oberl& operator=(const Tolmar_Oberl&) = delete;

    zkwebtools::Mutex* GetMutex() { return &mLock; }

    // The configuration client, made on first use: 0, -21, or -1 when
    // "config" could not be located or the client made.
    int32_t CreateServiceClient();
    // The create-client step, then a synchronous login of the account type
    // with the scope; the first result that is not 0.
    int32_t StartService(int32_t accountType, const char* scope);
    // Logs in with "config", then with "storage", downloads the account's
    // configuration and appends its entries (kind 26) to `entries` on 0; a
    // body that is not JSON is -12. 304 (the e-tag still matches) parses
    // nothing.
    int32_t GetConfig(int32_t accountType, const std::string& eTag, std::vector<ServiceResponse>& entries,
                      const std::string& profileName, const std::string& clustersSpace, const std::string& selector,
                      const std::string& now);
    // Shutdown's step: without a client the pending location of "config"
    // (3016); else the configuration queue's entries and the client's
    // requests, all ending with 606. -21 when not initialised.
    int32_t CancelAllRequests();

    // What the facade carries for its callers; no operation here reads it
    // but the language.
    struct Settings {
        std::string text;
        int32_t accountType = 16;
        bool firstFlag = true;
        bool secondFlag = true;
        std::vector<std::string> list;
        bool thirdFlag = false;
        int32_t secondAccountType = 16;
        std::string language = "en";
        std::string name;
        int32_t values[3] = {0, 0, 0};
        std::pair<std::string, std::string> texts;
    };
    Settings& GetSettings() { return mSettings; }

private:
    zkwebtools::Mutex mLock;
    Settings mSettings;
};

}  // namespace tolmar
