#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "iap/Service.h"

namespace iap {

class Controller;

// The service instances by name, in name order, created through the
// controller's factory registry; at most one instance per name.
class ServiceMap {
public:
    using Map = std::map<std::string, std::unique_ptr<Service>>;

    explicit ServiceMap(const Controller& controller) : m_controller(controller) {}
    ServiceMap(const ServiceMap&) = delete;
    ServiceMap& operator=(const ServiceMap&) = delete;

    // 0 with the instance; 0x80000002 for an empty name or no instance.
    int32_t Find(const std::string& name, Service*& out) const;
    bool Has(const std::string& name) const;
    // 0 when the instance exists already or was made; 0x80000002 for an
    // empty name; the factory's failure otherwise.
    int32_t Add(const std::string& name);
    // Destroys every instance.
    void Clear() { m_services.clear(); }

    Map::const_iterator begin() const { return m_services.begin(); }
    Map::const_iterator end() const { return m_services.end(); }
    size_t size() const { return m_services.size(); }

private:
    const Controller& m_controller;
    Map m_services;
};

}  // namespace iap
