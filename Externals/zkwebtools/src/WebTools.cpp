/*
 * Gives callers a manager that shares one counted core: copies point to the same WebToolsCore, and
 * the last one to let go shuts it down. Initialize must succeed before updates, cancels and
 * creation work; until then the first two return kResultInvalidHandle and the create calls leave
 * the handle reset. Creation wraps a new implementation object in a unique_ptr and passes it to
 * the core, which stores it and fills in the caller's handle.
 */
#include "zkwebtools/WebTools.h"

#include <memory>
#include <new>

#include "Graveyard.h"
#include "UrlConnectionImpl.h"
#include "UrlRequestImpl.h"
#include "WebToolsCore.h"
#include "zkwebtools/Result.h"

namespace zkwebtools {

WebTools::WebTools(const WebTools& other) : mCore(other.mCore)
{
    if (mCore != nullptr) {
        mCore->AddRef();
    }
}

WebTools& WebTools::operator=(const WebTools& other)
{
    if (this != &other && mCore != other.mCore) {
        // `other` keeps its own reference, so its core outlives this call even when the old one is
        // torn down here.
        Terminate();
        mCore = other.mCore;
        if (mCore != nullptr) {
            mCore->AddRef();
        }
    }
    return *this;
}

WebTools::~WebTools()
{
    Terminate();
}

int32_t WebTools::Initialize(const CreationSettings& settings)
{
    if (IsInitialized()) {
        return kResultInvalidState;
    }
    Terminate();
    mCore = new (std::nothrow) WebToolsCore();
    if (mCore == nullptr) {
        return kResultOutOfMemory;
    }
    mCore->AddRef();
    const int32_t result = mCore->Init(settings);
    if (result != kResultOk) {
        Terminate();
    }
    return result;
}

int32_t WebTools::Terminate()
{
    if (mCore == nullptr) {
        return kResultOk;
    }
    WebToolsCore* core = mCore;
    // Cleared before the release, so this manager no longer reaches a core that may be deleted
    // below.
    mCore = nullptr;
    if (core->Release() != 0) {
        return kResultOk;
    }
    if (core->IsInitialized()) {
        // CancelAll comes first because it also blocks new objects; otherwise the maps WaitIdle
        // watches could fill again. After 500 ms Shutdown goes ahead with whatever is left.
        core->CancelAll();
        core->WaitIdle(500);
        core->Shutdown();
    } else {
        // A core whose initialisation failed may have started its thread.
        core->Abandon();
    }
    if (core->CanBeDestroyed()) {
        delete core;
    } else {
        Bury(std::unique_ptr<RefCounted>(core));
    }
    return kResultOk;
}

int32_t WebTools::TryTerminate()
{
    if (!IsInitialized()) {
        return kResultInvalidHandle;
    }
    // A count of 2 or more means another holder remains, and Terminate would drop this reference
    // without ending the core.
    if (mCore->GetRefCount() >= 2) {
        return kResultInvalidState;
    }
    Terminate();
    return kResultOk;
}

int32_t WebTools::Update()
{
    return IsInitialized() ? mCore->Update() : kResultInvalidHandle;
}

int32_t WebTools::CancelAll()
{
    return IsInitialized() ? mCore->CancelAll() : kResultInvalidHandle;
}

bool WebTools::IsInitialized() const
{
    return mCore != nullptr && mCore->IsInitialized();
}

void WebTools::CreateUrlConnection(UrlConnection* connection, const UrlConnection::CreationSettings& settings)
{
    if (connection == nullptr) {
        return;
    }
    *connection = UrlConnection();
    if (!IsInitialized()) {
        return;
    }
    UrlConnection::CreationSettings copy = settings;
    copy.userAgent = mCore->GetUserAgent();
    TaskGroup* group = copy.streaming ? &mCore->GetStreamingGroup() : mCore->FindTaskGroup(copy.taskGroupName);
    auto object = std::unique_ptr<UrlConnectionImpl>(
        new (std::nothrow) UrlConnectionImpl(copy, group, mCore->GetSettings().instanceName));
    // A failed allocation arrives here as null; CreateObject refuses it and the handle keeps its
    // reset state.
    mCore->CreateObject(WebToolsCore::kConnection, std::move(object), connection);
}

void WebTools::CreateUrlConnectionDefault(UrlConnection* connection)
{
    CreateUrlConnection(connection, UrlConnection::CreationSettings());
}

void WebTools::CreateUrlRequest(UrlRequest* request)
{
    CreateUrlRequest(request, UrlRequest::CreationSettings());
}

void WebTools::CreateUrlRequest(UrlRequest* request, const UrlRequest::CreationSettings& settings)
{
    if (request == nullptr) {
        return;
    }
    *request = UrlRequest();
    if (!IsInitialized()) {
        return;
    }
    auto object = std::unique_ptr<UrlRequestImpl>(new (std::nothrow) UrlRequestImpl(settings));
    mCore->CreateObject(WebToolsCore::kRequest, std::move(object), request);
}

}  // namespace zkwebtools
