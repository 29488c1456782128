// Hostile bytes as they arrive on the remote controller's connection: the
// walk over a received block and every event it lets through, fed whole and
// then as separate small blocks. A receiver writes each event back out in both of its forms, so
// that whatever an event carries is read.
#include <cstddef>
#include <cstdint>
#include <sstream>

#include "FuzzSupport.h"
#include "zkf/core/Console.h"
#include "zkf/event/ByteArray.h"
#include "zkf/event/CoreEvent.h"
#include "zkf/event/EventManager.h"
#include "zkf/event/EventReceiver.h"
#include "zkf/event/EventSerializer.h"
#include "zkf/remote/RemoteController.h"

namespace {

class Echo : public zkf::EventReceiver {
public:
    bool OnEvent(const zkf::CoreEvent& event) override
    {
        zkf::ByteArray packet;
        zkf::WriteEvent(packet, event, event.mFlags);
        std::ostringstream text;
        zkf::DumpEvent(text, event, event.mFlags);
        return false;
    }
};

struct Setup {
    Setup()
    {
        zkfuzz::ContinueOnAssertions();
        zkf::Console::SetEnabled(false);
        events.AddEventReceiver(&echo, 0);
    }

    zkf::EventManager events;
    Echo echo;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setup setup;
    // The controller never connects: ReadBlock is what Update hands each
    // block it read from the socket.
    {
        zkf::RemoteController whole(setup.events, "127.0.0.1", 9);
        whole.ReadBlock(data, size);
    }
    zkf::RemoteController pieces(setup.events, "127.0.0.1", 9);
    const size_t piece = size == 0 ? 1 : 1 + data[0] % 13;
    for (size_t at = 0; at < size; at += piece) {
        pieces.ReadBlock(data + at, size - at < piece ? size - at : piece);
    }
    return 0;
}
