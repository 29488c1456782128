// An animation's event track and clip table from the fuzzer, inside one
// resource image whose names are stored references: the event dispatcher
// takes the track at the image's first data byte and a timeline the clip
// table right after it; the timeline then plays with the dispatcher as its
// listener and every event is looked up.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include <boost/intrusive_ptr.hpp>

#include "FuzzSupport.h"
#include "tessel/collada/SResFileImage.h"
#include "tessel/collada/animation/CAnimationEventDispatcher.h"
#include "tessel/collada/animation/CTimeline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr uint32_t header = 44;
    if (size < 40 || size > (1u << 20)) {
        return 0;
    }
    zkfuzz::ContinueOnAssertions();
    // A header with no relocations at base 0: a stored reference is the
    // image offset.
    tessel::collada::SResFileImage image;
    const auto total = static_cast<uint32_t>(header + size);
    image.Image = std::make_unique<uint8_t[]>(total);
    std::memset(image.Image.get(), 0, header);
    image.Image[8] = header;
    std::memcpy(image.Image.get() + header, data, size);
    image.LoadedSize = image.TotalSize = total;
    image.Valid = true;
    const uint8_t* track = image.Image.get() + header;

    boost::intrusive_ptr<tessel::collada::CAnimationEventDispatcher> events(
        new tessel::collada::CAnimationEventDispatcher(track, image.Image.get(), total, &image));
    uint64_t reported = 0;
    events->setCallback([](const tessel::collada::SAnimationEvent* event,
                           void* count) { *static_cast<uint64_t*>(count) += event->Name[0] != 0 ? 1 : 0; },
                        &reported);
    boost::intrusive_ptr<tessel::collada::CTimeline> timeline(new tessel::collada::CTimeline);
    timeline->setListener(events);
    timeline->setClips(track + 24, &image);
    for (tessel::s32 clip = -1; clip <= timeline->getClipCount() && clip < 4; ++clip) {
        timeline->setClipIndex(clip);
        (void)timeline->getClipName(clip);
        timeline->setRange(0, 2000, true);
        for (float step : {16.5f, 250.0f, -40.0f, 5000.0f, 1e9f}) {
            timeline->update(step);
        }
        (void)timeline->findClip("idle");
    }
    events->fire(900, 100, 0, 1000);
    events->fireRange(-1e9f, 1e9f);
    (void)events->findEventTime("step");
    return 0;
}
