// An animation channel and its key-data block from the fuzzer: the channel
// record at the start of an image, its handler chosen and checked as the
// preload does, then a track made over the block and evaluated at a few
// times. The input is a 32-bit image size, the image, then the block.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "tessel/collada/CAnimationTrackHandlerBase.h"
#include "tessel/collada/TrackHandlers.h"
#include "tessel/collada/animation/CAnimationTrack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 || size > (1u << 24)) {
        return 0;
    }
    zkfuzz::ContinueOnAssertions();
    uint32_t imageSize = 0;
    std::memcpy(&imageSize, data, 4);
    imageSize = static_cast<uint32_t>(imageSize % (size - 3));
    // Copies, so that the records sit at 4-byte boundaries as in an image.
    std::vector<uint8_t> image(data + 4, data + 4 + imageSize);
    std::vector<uint8_t> block(data + 4 + imageSize, data + size);
    if (image.size() < 32) {
        return 0;
    }
    const auto kind =
        tessel::collada::bindTrackHandler(image.data(), image.data(), static_cast<tessel::u32>(image.size()));
    const auto handle = static_cast<tessel::u32>(kind);
    std::memcpy(image.data() + 20, &handle, 4);
    const tessel::collada::CAnimationTrack track(image.data(), block.data(), static_cast<tessel::u32>(block.size()));
    if (!track.isValid()) {
        return 0;
    }
    alignas(8) uint8_t out[32] = {};
    tessel::s32 hint = 0;
    for (float time : {-1.0f, 0.0f, 16.5f, 33.0f, 1000.0f, 1e9f}) {
        track.getValueAtTime(time, out, &hint, true);
        track.getValueAtTime(time, out, nullptr, false);
    }
    for (tessel::s32 key = 0; key < track.getKeyCount() && key < 8; ++key) {
        track.getHandler()->getKeyValue(track, key, out);
        track.getHandler()->getInterpolatedValue(track, key, key + 1, 0.5f, out);
    }
    return 0;
}
