#pragma once

#include <cstdint>

namespace aulo {

class EmitterObj;
class PriorityBank;

// One admitted emitter in one bank: the child bank it came through (null in
// its own bank) and the priority it arrived with.
struct PriorityBankElement {
    EmitterObj* emitter = nullptr;
    PriorityBank* child = nullptr;
    int32_t priority = 0;
};

}  // namespace aulo
