#pragma once

namespace swfcore {

class Player;

// The packages and classes of ActionScript 3 that a Player knows. Empty
// until the AS3 class work fills it: init and markAlive do nothing yet.
class ClassRegistry {
public:
    ClassRegistry() = default;
    ClassRegistry(const ClassRegistry&) = delete;
    ClassRegistry& operator=(const ClassRegistry&) = delete;

    // Builds the AS3 top level and the flash packages for the Player.
    void init(Player* /*player*/) {}
    // Marks the registered packages and classes live in the running cycle.
    void markAlive() {}
};

}  // namespace swfcore
