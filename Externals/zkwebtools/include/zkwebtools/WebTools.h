#pragma once

#include <cstdint>

#include "zkwebtools/CreationSettings.h"
#include "zkwebtools/UrlConnection.h"
#include "zkwebtools/UrlRequest.h"

namespace zkwebtools {

class WebToolsCore;

// The library's manager: a user's reference to one library core. Copies
// share the core (each holds a reference); destroying a manager terminates
// its share.
class WebTools {
public:
    WebTools() = default;
    WebTools(const WebTools& other);
    WebTools& operator=(const WebTools& other);
    ~WebTools();

    // kResultInvalidState when already initialised; a failed initialisation
    // releases the new core (its thread included) and is returned.
    int32_t Initialize(const CreationSettings& settings);
    // Drops this manager's reference; the last one cancels, waits up to
    // 500 ms for the core's objects to go, and shuts the core down. Always 0.
    int32_t Terminate();
    // kResultInvalidState, leaving everything running, while another manager
    // shares the core.
    int32_t TryTerminate();
    int32_t Update();
    int32_t CancelAll();
    bool IsInitialized() const;

    // Each sets the out handle to a new object of the core, or to the invalid
    // handle without an initialised core (or when the core is closing).
    void CreateUrlConnection(UrlConnection* connection, const UrlConnection::CreationSettings& settings);
    void CreateUrlConnectionDefault(UrlConnection* connection);
    void CreateUrlRequest(UrlRequest* request);
    void CreateUrlRequest(UrlRequest* request, const UrlRequest::CreationSettings& settings);

    // The core, for the library's own objects; null when none.
    WebToolsCore* GetCore() const { return mCore; }

private:
    WebToolsCore* mCore = nullptr;
};

}  // namespace zkwebtools
