#pragma once

#include <string>

// A town traffic vehicle, as far as the building badges need it: the
// building it drives to. Until the town builder lands it holds just that.
class TrafficVehicle {
public:
    const std::string& GetDestinationName() const { return m_destinationName; }
    void SetDestinationName(const std::string& name) { m_destinationName = name; }

private:
    std::string m_destinationName;
};
