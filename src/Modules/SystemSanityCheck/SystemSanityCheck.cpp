/*
 * Runs one replaceable network test and turns a failure into a system-error popup. Check calls the
 * test through a file-level function pointer; the popup gets Retry as its callback, which leads
 * back to Check with the same mode. The pointer lives outside the instance, so DestroyInstance
 * leaves a replaced test in place.
 */
#include "Modules/SystemSanityCheck/SystemSanityCheck.h"

#include "Game/Game.h"
#include "Game/States/GS_SystemError.h"

namespace {

SystemSanityCheck* sSystemSanityCheckInstance = nullptr;

bool AlwaysConnected(int32_t /*mode*/)
{
    return true;
}

SystemSanityCheck::NetworkTest sNetworkTest = AlwaysConnected;

}  // namespace

SystemSanityCheck* SystemSanityCheck::GetInstance()
{
    return CreateInstance();
}

SystemSanityCheck* SystemSanityCheck::CreateInstance()
{
    if (sSystemSanityCheckInstance == nullptr) {
        sSystemSanityCheckInstance = new SystemSanityCheck();
    }
    return sSystemSanityCheckInstance;
}

void SystemSanityCheck::DestroyInstance()
{
    delete sSystemSanityCheckInstance;
    sSystemSanityCheckInstance = nullptr;
}

void SystemSanityCheck::SetNetworkTest(NetworkTest test)
{
    // Null brings back AlwaysConnected, so the pointer is never null and Check can call it
    // directly.
    sNetworkTest = test != nullptr ? test : AlwaysConnected;
}

const char* SystemSanityCheck::GetMessage(int32_t mode)
{
    switch (mode) {
    case 0:
        return "You need an Internet connection to continue.";
    case 1:
        return "Unable to connect to server.";
    default:
        return "An unknown problem has occurred.";
    }
}

bool SystemSanityCheck::Check(int32_t mode, bool showPopup)
{
    bool result = true;
    // Other modes pass untested, so GetMessage's default text never reaches the popup from here.
    if (mode == 0 || mode == 1) {
        result = sNetworkTest(mode);
    }
    if (result || !showPopup || IsSystemErrorShown()) {
        return result;
    }
    Game* game = Game::GetInstance();
    if (game == nullptr) {
        return result;
    }
    SystemErrorRequest request;
    request.retry = &SystemSanityCheck::Retry;
    request.mode = mode;
    request.message = GetMessage(mode);
    game->PushState(new GS_SystemError(request));
    return result;
}

bool SystemSanityCheck::Retry(int32_t mode)
{
    // A retry that fails only reports false; it does not push a second popup.
    return GetInstance()->Check(mode, false);
}

bool SystemSanityCheck::IsSystemErrorShown()
{
    // The loading step checks twice a frame: a popup pushed by the first
    // check is created only at the stack's next update.
    return GS_SystemError::s_SystemErrorActive || GS_SystemError::IsWaiting();
}
