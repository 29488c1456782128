// Hostile MACRO messages as the debugger tool would send them: recorder
// lists with any counts and descriptions, selections and the other
// commands, in any order. Nothing touches the file system: the process has
// no file system object, so local macros neither load nor save.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "zkf/core/Console.h"
#include "zkf/debugger/Packet.h"
#include "zkf/devtools/MacroModule.h"
#include "zkf/event/EventManager.h"

namespace {

struct Setup {
    Setup()
    {
        zkfuzz::ContinueOnAssertions();
        zkf::Console::SetEnabled(false);
    }

    zkf::EventManager events;
};

// The commands that write files (stop, set macro) and list folders are
// left out; the rest read the payload.
constexpr int32_t kTypes[] = {1, 2, 4, 5, 6, 7, 8, 10, 6, 5};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setup setup;
    zkf::debugger::MacroModule* module = zkf::debugger::MacroModule::GetInstance();
    // Each message: a type byte, a length byte, then that many payload bytes.
    size_t at = 0;
    while (at + 2 <= size) {
        const int32_t type = kTypes[data[at] % (sizeof(kTypes) / sizeof(kTypes[0]))];
        const size_t length = data[at + 1] < size - at - 2 ? data[at + 1] : size - at - 2;
        zkf::debugger::PacketReader reader(data + at + 2, length);
        module->OnMessage(type, reader);
        module->Update();
        setup.events.DispatchEvents();
        at += 2 + length;
    }
    const uint8_t none[4] = {};
    zkf::debugger::PacketReader clear(none, sizeof(none));
    module->OnMessage(6, clear);
    return 0;
}
