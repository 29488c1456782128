#pragma once

#include <cstdint>

namespace aulo {

// The settings of one priority bank as AddPriorityBank and SetPriorityBank
// take them. The defaults are those of a bank that admits everything up to
// its size and never steals.
struct PriorityBankParams {
    const char* label = nullptr;
    int32_t threshold = -2147483647;
    // Compared unsigned: -1 never fills (SetPriorityBank) or becomes 32
    // (AddPriorityBank).
    int32_t maxPlaybacks = -1;
    int32_t behaviour = 4;
    int32_t parent = 0;
    bool priorityFlag = false;
    int32_t priority = 0;
};

}  // namespace aulo
