#pragma once

namespace aulo {

class MinibusDataGeneratorInterface;

// One generator attached to one bus (0 "AUX1", 1 "AUX2", 2 the master mix);
// the generator is not owned. Links form singly linked lists.
struct MinibusDataGeneratorLink {
    int bus = 2;
    MinibusDataGeneratorInterface* generator = nullptr;
    MinibusDataGeneratorLink* next = nullptr;
};

}  // namespace aulo
