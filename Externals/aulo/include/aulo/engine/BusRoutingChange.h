#pragma once

namespace aulo {

// A change of an auxiliary bus's volumes: mode 0 fades the dry volume, 1 the
// wet volume, 2 both, over `fadeSeconds`.
struct BusRoutingChange {
    const char* sourceBus = nullptr;
    const char* destinationBus = nullptr;
    int mode = 0;
    float dry = 1.0f;
    float wet = 0.0f;
    float fadeSeconds = 0.0f;
};

}  // namespace aulo
