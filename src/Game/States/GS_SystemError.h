#pragma once

#include <cstdint>
#include <string>

#include "Game/States/GS_StateBase.h"
#include "swfcore/display/CharacterHandle.h"

namespace swfcore {
struct NativeEventCall;
}

// What the system-error popup shows and whether its close button may close
// it: the close button calls `retry` with `mode`, and the popup stays while
// the answer is false. Without `retry` the first tap closes it.
struct SystemErrorRequest {
    bool (*retry)(int32_t mode) = nullptr;
    int32_t mode = 0;
    std::string message;
};

// The blocking error popup of "system_error.swf": a message and one close
// button, drawn above every other movie, at most one at a time. The start-up
// check opens it when the network cannot be reached; the screen below it is
// neither updated nor drawn while it is up.
class GS_SystemError : public GS_StateBase {
public:
    static constexpr int32_t kTypeId = 33;
    static constexpr const char* kMovie = "system_error.swf";

    explicit GS_SystemError(const SystemErrorRequest& request);
    ~GS_SystemError() override;

    bool IsType(int stateType) override;
    // Loads the movie on top of the others, shows the message and plays the
    // opening sound. Always succeeds.
    int Create() override;
    // Unloads the movie and plays the closing sound.
    void Release() override;
    // Covered by another state: the movie is neither drawn nor hears input.
    void Pause() override;
    void Resume() override;
    // Draws nothing: the movie is drawn with the others.
    void Render() override {}

    // The close button's tap: closes the popup when the request lets it.
    void OnClose();

    const SystemErrorRequest& GetRequest() const { return m_request; }

    // True from the creation of a popup to its release.
    static bool s_SystemErrorActive;
    // True while a popup has been made but not yet created: its opener
    // pushes it and the stack creates it at its next update, and a second
    // failed check meanwhile must not open another.
    static bool IsWaiting() { return s_waiting > 0; }

private:
    // Among the game's states (the loading screen listens at the same
    // priority).
    static constexpr int kEventPriority = 200;

    static void OnCloseTap(swfcore::NativeEventCall& call);

    void ListenToClose();
    void StopListeningToClose();
    void StopListening();
    // Stops counting as a popup that waits for its creation.
    void StopWaiting();

    static int32_t s_waiting;

    swfcore::CharacterHandle m_message;
    swfcore::CharacterHandle m_close;
    SystemErrorRequest m_request;
    bool m_waiting = true;
    bool m_listening = false;
};
