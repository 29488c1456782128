// Hostile bytes for the event recorder's three readers: a tool packet (the
// macro's header, name and text), a macro text played frame by frame, and
// binary event records as the serializer reads them. Time waits read a clock
// that moves on every call, so that no input can stall a run.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "FuzzSupport.h"
#include "zkf/core/Console.h"
#include "zkf/core/LittleEndian.h"
#include "zkf/event/ByteArrayReader.h"
#include "zkf/event/CoreEvent.h"
#include "zkf/event/EventManager.h"
#include "zkf/event/EventRecorder.h"
#include "zkf/event/EventSerializer.h"

namespace {

// Frames played per macro: enough for loops and waits to come round.
constexpr int kFramesPlayed = 64;

uint64_t sNow = 0;
uint64_t movingClock()
{
    return sNow += 7;
}

struct Setup {
    Setup()
    {
        zkfuzz::ContinueOnAssertions();
        zkf::Console::SetEnabled(false);
        zkf::SetEventScreenSize(1136, 640);
    }

    zkf::EventManager events;
};

void play(zkf::EventRecorder& recorder)
{
    recorder.SetClock(&movingClock);
    recorder.Play();
    for (int frame = 0; frame < kFramesPlayed && recorder.IsPlaying(); ++frame) {
        recorder.Update();
    }
    recorder.Stop();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setup setup;
    if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
        return 0;
    }
    const int32_t length = static_cast<int32_t>(size);

    // A packet that names a local macro to load makes the recorder open that
    // file: the file reader's business, not the packet's, so it is left out.
    const bool loadsAFile = size >= 8 && zkf::ReadLe32(data) != 0 && zkf::ReadLe32(data + 4) == 0;
    if (!loadsAFile) {
        zkf::ByteArrayReader packet(data, length);
        zkf::EventRecorder fromTool(setup.events, packet);
        play(fromTool);
    }

    zkf::EventRecorder macro(setup.events);
    macro.SetText(std::string(reinterpret_cast<const char*>(data), size));
    play(macro);

    zkf::ByteArrayReader records(data, length);
    while (records.GetRemaining() > 0) {
        alignas(16) unsigned char buffer[zkf::CoreEvent::MAX_SIZE] = {};
        int flags = 0;
        const zkf::CoreEvent* event = zkf::ReadEvent(buffer, records, flags);
        if (!event) {
            break;
        }
        setup.events.SendEvent(*event);
    }
    return 0;
}
