#pragma once

#include <cstdint>

namespace ZKLegacy::System {

// Anything that wants a call every frame. Constructing one puts it at the end
// of the process-wide updatable list; destroying it takes it out again, so
// the list never holds a dead object.
class gxUpdatable {
public:
    gxUpdatable();
    virtual ~gxUpdatable();

    gxUpdatable(const gxUpdatable&) = delete;
    gxUpdatable& operator=(const gxUpdatable&) = delete;

    // `dt` is the frame time in milliseconds.
    virtual void Update(int64_t dt) = 0;

    // Appends `object` (again, if it is listed already).
    static void Register(gxUpdatable* object);
    // Erases every entry that is `object`.
    static void Unregister(gxUpdatable* object);
    // Calls Update on every listed object in list order. An object listed
    // twice is called twice.
    static void UpdateAll(int64_t dt);
    static int GetRegisteredCount();
};

}  // namespace ZKLegacy::System
