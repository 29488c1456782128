#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "Game/Town/TycoonObject.h"

// A town traffic vehicle: it drives the town's roads and visits the
// buildings the badges send it to.
class TownNPCCar : public TycoonObject {
public:
    explicit TownNPCCar(std::string name = std::string()) : m_name(std::move(name)) {}

    const std::string& GetName() const { return m_name; }
    // The frame's step, `elapsed` milliseconds on; `index` is the
    // vehicle's place in name order.
    void Update(int64_t /*elapsed*/, int32_t index) { m_index = index; }
    int32_t GetIndex() const { return m_index; }

    // The building it drives to.
    const std::string& GetDestinationName() const { return m_destinationName; }
    void SetDestinationName(const std::string& name) { m_destinationName = name; }

private:
    std::string m_name;
    std::string m_destinationName;
    int32_t m_index = -1;
};

using TrafficVehicle = TownNPCCar;
