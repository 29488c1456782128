/*
 * Fetches configuration entries through the shared Tolmar instance, using kFacade to describe the
 * client. GetConfig first goes through StartService, which creates the client and then logs in,
 * and only afterwards sends the request and parses the reply into the caller's entries. Zero means
 * success, and a nonzero code from client creation or login ends the call and is returned
 * unchanged.
 */
#include "tolmar/Tolmar_Oberl.h"

#include <cstdlib>
#include <optional>

#include "tolmar/Oberl.h"
#include "tolmar/ServiceFacade.h"
#include "tolmar/Tolmar.h"

namespace tolmar {

namespace {

BaseServiceManager* MakeConfigurationClient(const std::string& clientId, const std::string& address)
{
    return new Oberl(clientId, address);
}

}  // namespace

const ServiceFacade Tolmar_Oberl::kFacade = {"config", kSlot, kLocateCode, "config", &MakeConfigurationClient};

Tolmar_Oberl::Tolmar_Oberl() = default;

Tolmar_Oberl::~Tolmar_Oberl() = default;

int32_t Tolmar_Oberl::CreateServiceClient()
{
    return Tolmar::GetInstance()->CreateServiceClient(kFacade);
}

int32_t Tolmar_Oberl::StartService(int32_t accountType, const char* scope)
{
    const int32_t created = CreateServiceClient();
    if (created != 0) {
        return created;
    }
    return Tolmar::GetInstance()->AuthLoginWithScope(scope, accountType, false, nullptr, nullptr);
}

int32_t Tolmar_Oberl::GetConfig(int32_t accountType, const std::string& eTag, std::vector<ServiceResponse>& entries,
                                const std::string& profileName, const std::string& clustersSpace,
                                const std::string& selector, const std::string& now)
{
    int32_t result = StartService(accountType, "config");
    if (result != 0) {
        return result;
    }
    // The configuration is read with the storage scope as well.
    ServiceFacade storageScope = kFacade;
    // Only the copy's scope changes, so the slot and factory still match the client set up by
    // StartService.
    storageScope.scope = "storage";
    FunctionCall call;
    call.requestCode = kConfigCode;
    call.accountType = accountType;
    return Tolmar::GetInstance()->RunFunctionForm(
        storageScope, call, [&](BaseServiceManager& client, const std::string& token) {
            uint8_t* body = nullptr;
            int32_t length = 0;
            // The cast relies on kFacade's factory, which builds an Oberl; changing that factory
            // means changing this cast.
            int32_t sent = static_cast<Oberl&>(client).GetUserConfig(token, eTag, profileName, clustersSpace, selector,
                                                                     now, &body, &length);
            if (sent == 0) {
                sent = ParseResponseEntries(entries, body, length, kConfigEntryKind);
            }
            // Runs after parsing and also when the request failed; a body still null is harmless
            // to free.
            std::free(body);
            return sent;
        });
}

int32_t Tolmar_Oberl::CancelAllRequests()
{
    return Tolmar::GetInstance()->CancelServiceRequests(kFacade);
}

}  // namespace tolmar
