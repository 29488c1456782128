#pragma once

#include <atomic>
#include <cstring>
#include <type_traits>
#include <vector>

#include "tessel/core/tessel_types.h"
#include "tessel/core/vector3d.h"
#include "zkf/core/Assert.h"

// The baked global-illumination data and the lighting it is evaluated for.
// The data is one block of bytes that tables point into by byte offsets; it
// is only ever read through `readValue`, which keeps every read inside it.

namespace tessel::scene {

// One block of baked data as it was loaded.
struct SHeaderChunk {
    const u8* Data = nullptr;
    u32 Size = 0;
};

namespace gi_detail {

// The position the bounds report is listed under by the developer tools.
constexpr const char* kHeaderChunkCheckSource = "include/tessel/scene/CGI_detail";
constexpr int kHeaderChunkCheckLine = 102;

}  // namespace gi_detail

// The value of type T at byte `offset` of the block. An access reaching
// outside the block is reported and reads as zero: the tables' offsets and
// counts come from the data, so a damaged block must never lead a read past
// its end. Answering "ignore" silences the report of this accessor (one per
// type) for the rest of the run; the read stays bounded.
template <class T>
T readValue(const SHeaderChunk& HeaderChunk, s64 offset)
{
    static_assert(std::is_trivially_copyable_v<T>, "baked records are plain bytes");
    static std::atomic<bool> neverAgain{false};
    if (HeaderChunk.Data == nullptr || offset < 0 || offset + static_cast<s64>(sizeof(T)) > HeaderChunk.Size) {
        if (!neverAgain.load(std::memory_order_relaxed) && ::zkf::AreAssertsEnabled()) {
            ::zkf::detail::OnAssertResult(
                ::zkf::Assert(gi_detail::kHeaderChunkCheckSource, gi_detail::kHeaderChunkCheckLine, "%s",
                              "offset >= 0 && offset + (int)sizeof(T) <= (int)HeaderChunk.Size"),
                neverAgain);
        }
        return T{};
    }
    T value;
    std::memcpy(&value, HeaderChunk.Data + offset, sizeof(T));
    return value;
}

// The description at the start of every block: what kind of data it holds,
// how many lights were baked, and where its six tables start.
struct SGIDataDescription {
    u32 Kind = 0;
    u32 LightCount = 0;
    u32 LightsOffset = 0;
    u32 ProbesOffset = 0;
    u32 ProbeLightReferencesOffset = 0;
    u32 TransferOffset = 0;
    u32 LightIndexListsOffset = 0;
    u32 LightWeightsOffset = 0;
};
static_assert(sizeof(SGIDataDescription) == 32);

// The only kind of data the baker evaluates.
constexpr u32 kGIDataKindProbes = 4;

// Record sizes of the tables, in bytes.
constexpr s64 kGILightRecordSize = 48;
constexpr s64 kGILightDirectionOffset = 4;
constexpr s64 kGIProbeRecordSize = 28;
constexpr s64 kGIProbeLightReferenceSize = 8;
constexpr s64 kGITransferRecordSize = 16;
constexpr s64 kGILightWeightSize = 4;

// Light indices are bytes: the colour tables hold one entry per index.
constexpr u32 kGIColorTableSize = 256;
constexpr u32 kGILightSlotCount = 16;

// One cell of the light set's sky grid.
struct SGISkyCell {
    core::vector3df A;  // sky colour
    core::vector3df S;  // second sky term
};

// One of the 16 light slots of a light set; colours in 0..255.
struct SGILightSlot {
    f32 R = 0;
    f32 G = 0;
    f32 B = 0;
    f32 IntensityA = 0;
    f32 IntensityB = 0;
    u8 Flag = 0;
};

// A baked light's entry in a light set: its own colour (0..255) and the slot
// that lights it.
struct SGIBakedLight {
    f32 R = 0;
    f32 G = 0;
    f32 B = 0;
    u32 Slot = 0;
};

// The lighting the baked data is evaluated for.
struct SGILightSet {
    u16 SkyGridSize = 0;
    u16 UsedCellCount = 0;
    std::vector<SGISkyCell> Cells;
    SGILightSlot Slots[kGILightSlotCount] = {};
    std::vector<SGIBakedLight> Lights;
};

// A probe relit for the current light set.
struct SGIRelitProbe {
    core::vector3df Position;
    core::vector3df Coefficients[4];
    core::vector3df DominantDirection;
    core::vector3df DominantColor;
    f32 DominantIntensity = 0;  // squared length of the colour; 0 = none
};

// The relit probes of a baker and the colour tables they were lit with.
struct SGIProbeCache {
    static constexpr u32 kSlotCount = 128;

    SGIProbeCache()
    {
        for (s32& index : ProbeIndices) {
            index = -1;
        }
    }

    core::vector3df Direct[kGIColorTableSize];
    core::vector3df Bounce[kGIColorTableSize];
    s32 LightSetIndex = -1;  // the light set (modulo 2) the tables hold; -1 before the first build
    s32 ProbeIndices[kSlotCount];
    SGIRelitProbe Probes[kSlotCount];
};

}  // namespace tessel::scene
