#pragma once

#include <cstdint>

// Checks during loading that the game can reach the network and, when it
// cannot, opens the system-error popup with a retry.
class SystemSanityCheck {
public:
    static SystemSanityCheck* GetInstance();
    // The creation call of the loading steps.
    static SystemSanityCheck* CreateInstance();
    static void DestroyInstance();

    // The network test of modes 0 and 1; true on this platform unless tests
    // replace it.
    using NetworkTest = bool (*)(int32_t mode);
    static void SetNetworkTest(NetworkTest test);

    // True when the check passes. A failed check with `showPopup` opens the
    // popup with the mode's message, unless one is shown already.
    bool Check(int32_t mode, bool showPopup);
    // The popup's retry: the check again, without a popup.
    static bool Retry(int32_t mode);
    static bool IsSystemErrorShown();
    static const char* GetMessage(int32_t mode);
};
