#pragma once

namespace aulo {

// The software mixer's bus manager, a singleton that exists once the output
// driver has made it; until then the facade's bus operations fail.
class MiniBusManager {
public:
    enum Bus { kAux1 = 0, kAux2 = 1, kDry = 2 };

    // The mixer, or null when none exists.
    static MiniBusManager* GetInstance();
    static void DestroyInstance();

    // "AUX1" and "AUX2" (any case) name the auxiliary buses; anything else,
    // null included, the dry bus.
    static int BusIndexOf(const char* name);
};

}  // namespace aulo
