/*
 * Keeps one service instance per name, made on demand by the controller and owned by the map. Add
 * creates what Find and Has later look up; an empty name is refused by all three.
 */
#include "iap/ServiceMap.h"

#include "iap/Controller.h"
#include "iap/PendingRequest.h"
#include "zkwebtools/Result.h"

namespace iap {

Service::~Service() = default;

ServiceFactory::~ServiceFactory() = default;

PendingRequest::~PendingRequest() = default;

int32_t ServiceMap::Find(const std::string& name, Service*& out) const
{
    const auto found = name.empty() ? m_services.end() : m_services.find(name);
    if (found == m_services.end()) {
        return zkwebtools::kResultInvalidArgument;
    }
    // The map keeps ownership; the caller gets a plain pointer and must not delete it.
    out = found->second.get();
    return 0;
}

bool ServiceMap::Has(const std::string& name) const
{
    return !name.empty() && m_services.count(name) != 0;
}

int32_t ServiceMap::Add(const std::string& name)
{
    if (name.empty()) {
        return zkwebtools::kResultInvalidArgument;
    }
    // Adding a known name succeeds without a second instance, so pointers handed out by Find stay
    // valid.
    if (Has(name)) {
        return 0;
    }
    Service* made = nullptr;
    const int32_t result = m_controller.CreateServiceInstance(name, made);
    // Only negative codes count as failure here.
    if (result < 0) {
        return result;
    }
    if (made == nullptr) {
        // A factory that claims success without an instance: nothing to keep.
        return zkwebtools::kResultOutOfMemory;
    }
    m_services.emplace(name, std::unique_ptr<Service>(made));
    return 0;
}

}  // namespace iap
