#pragma once

#include <cstdint>
#include <string>

#include "Game/States/GS_StateBase.h"

// What the system-error popup shows and what its retry button calls.
struct SystemErrorRequest {
    bool (*retry)(int32_t mode) = nullptr;
    int32_t mode = 0;
    std::string message;
};

// The popup that reports a missing connection, with a retry. Until the menus
// land it draws nothing; making it leaves a trace line with its message.
// While one exists the sanity check opens no second one.
class GS_SystemError : public GS_StateBase {
public:
    explicit GS_SystemError(const SystemErrorRequest& request);
    ~GS_SystemError() override;

    // Runs the retry; true when it passed (the popup then asks to leave).
    bool Retry();
    const SystemErrorRequest& GetRequest() const { return m_request; }

    // True while a popup exists.
    static bool s_SystemErrorActive;

private:
    SystemErrorRequest m_request;
};
