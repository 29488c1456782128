#pragma once

#include <cstdint>

namespace zkf {

// Maps between window pixels and the normalised positions (0 to 1) that
// serialised events carry. The application installs its own (orientation
// and window size included) with SetEventScreenMapping; the serializer never
// asks the application itself.
class EventScreenMapping {
public:
    virtual void ToNormalized(int16_t x, int16_t y, float& normalizedX, float& normalizedY) const = 0;
    virtual void ToScreen(float normalizedX, float normalizedY, int16_t& x, int16_t& y) const = 0;

protected:
    ~EventScreenMapping() = default;
};

}  // namespace zkf
