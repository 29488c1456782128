#pragma once

// Animation channels built in memory: a channel record with its sampler,
// target, target parameters and key quantization in one image, and the
// key-data block (key times, then values) beside it.
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "tessel/collada/SResFileImage.h"
#include "tessel/collada/TrackHandlers.h"
#include "tessel/collada/animation/CAnimationTrack.h"
#include "tessel/core/tessel_types.h"

namespace tesseltest {

// A growing byte image addressed by offsets (pointers are taken only once it
// is complete).
class ByteImage {
public:
    tessel::u32 allocate(tessel::u32 size)
    {
        const auto at = static_cast<tessel::u32>(bytes.size());
        bytes.resize(at + ((size + 3) & ~3u));
        return at;
    }
    template <class T>
    void put(tessel::u32 at, T value)
    {
        std::memcpy(bytes.data() + at, &value, sizeof(T));
    }
    void putBytes(tessel::u32 at, const std::vector<tessel::u8>& data)
    {
        if (!data.empty()) {
            std::memcpy(bytes.data() + at, data.data(), data.size());
        }
    }
    // A self-relative offset at `field` to `target`.
    void link(tessel::u32 field, tessel::u32 target)
    {
        put<tessel::s32>(field, static_cast<tessel::s32>(target) - static_cast<tessel::s32>(field));
    }
    template <class T>
    tessel::u32 array(const std::vector<T>& values)
    {
        const tessel::u32 at = allocate(static_cast<tessel::u32>(values.size() * sizeof(T)));
        for (size_t i = 0; i < values.size(); ++i) {
            put(at + static_cast<tessel::u32>(i * sizeof(T)), values[i]);
        }
        return at;
    }
    tessel::u8* at(tessel::u32 offset) { return bytes.data() + offset; }
    tessel::u32 size() const { return static_cast<tessel::u32>(bytes.size()); }

    std::vector<tessel::u8> bytes;
};

template <class T>
std::vector<tessel::u8> asBytes(const std::vector<T>& values)
{
    std::vector<tessel::u8> out(values.size() * sizeof(T));
    if (!out.empty()) {
        std::memcpy(out.data(), values.data(), out.size());
    }
    return out;
}

struct ChannelSpec {
    tessel::s32 type = 1;
    tessel::u32 subIndex = 0;
    tessel::s32 interpolation = 1;
    tessel::s32 timeType = 4;  // 1 u8 frames, 3 u16 frames, 4 s32 ms
    std::vector<tessel::s32> times = {0};
    tessel::s32 componentType = 6;
    tessel::s32 components = 1;
    std::vector<tessel::u8> keys;  // the value buffer
    tessel::u16 offset = 0;
    tessel::u16 stride = 4;
    std::optional<tessel::s32> encoding;  // a quantization record
    std::vector<float> scale;
    std::vector<float> bias;
    bool params = false;
    tessel::s32 selector = 0;
    tessel::s32 paramComponents = 0;
    std::vector<tessel::u8> defaults;  // none when empty
};

// One channel, bound to its track handler the way the preload binds it.
struct ChannelFixture {
    explicit ChannelFixture(const ChannelSpec& spec)
    {
        channel = image.allocate(32);
        const tessel::u32 sampler = image.allocate(32);
        image.link(channel + 8, sampler);
        image.put<tessel::s32>(sampler, spec.interpolation);
        image.put<tessel::s32>(sampler + 4, spec.timeType);
        image.put<tessel::s32>(sampler + 12, 0);
        image.put<tessel::s32>(sampler + 16, spec.componentType);
        image.put<tessel::s32>(sampler + 20, spec.components);
        image.put<tessel::s32>(sampler + 24, 1);
        image.put<tessel::u16>(sampler + 28, spec.offset);
        image.put<tessel::u16>(sampler + 30, spec.stride);
        const tessel::u32 target = image.allocate(12);
        image.link(channel + 16, target);
        image.put<tessel::s32>(target + 4, spec.type);
        image.put<tessel::u32>(target + 8, spec.subIndex);
        if (spec.params) {
            const tessel::u32 params = image.allocate(12);
            image.link(channel + 24, params);
            image.put<tessel::s32>(params, spec.selector);
            image.put<tessel::s32>(params + 4, spec.paramComponents);
            if (!spec.defaults.empty()) {
                const tessel::u32 defaults = image.allocate(static_cast<tessel::u32>(spec.defaults.size()));
                image.putBytes(defaults, spec.defaults);
                image.link(params + 8, defaults);
            }
        }
        if (spec.encoding) {
            const tessel::u32 quantization = image.allocate(12);
            image.link(channel + 28, quantization);
            image.put<tessel::s32>(quantization, *spec.encoding);
            if (!spec.scale.empty()) {
                image.link(quantization + 4, image.array(spec.scale));
            }
            if (!spec.bias.empty()) {
                image.link(quantization + 8, image.array(spec.bias));
            }
        }

        // Key-data block: two buffer entries, the times then the values.
        std::vector<tessel::u8> times;
        for (tessel::s32 t : spec.times) {
            const int size = spec.timeType == 1 ? 1 : spec.timeType == 3 ? 2 : 4;
            for (int i = 0; i < size; ++i) {
                times.push_back(static_cast<tessel::u8>(static_cast<tessel::u32>(t) >> (8 * i)));
            }
        }
        block.put<tessel::u32>(block.allocate(8), 2);
        block.link(4, block.allocate(16));
        const tessel::u32 timeBytes = block.allocate(static_cast<tessel::u32>(times.size()));
        block.putBytes(timeBytes, times);
        const tessel::u32 keyBytes = block.allocate(static_cast<tessel::u32>(spec.keys.size()));
        block.putBytes(keyBytes, spec.keys);
        block.put<tessel::u32>(8, static_cast<tessel::u32>(times.size()));
        block.link(12, timeBytes);
        block.put<tessel::u32>(16, static_cast<tessel::u32>(spec.keys.size()));
        block.link(20, keyBytes);
    }

    tessel::collada::ETrackHandler choose()
    {
        return tessel::collada::chooseTrackHandler(record(), image.at(0), image.size());
    }

    // Binds the handler as the preload does.
    tessel::collada::ETrackHandler bind()
    {
        kind = tessel::collada::bindTrackHandler(record(), image.at(0), image.size());
        image.put<tessel::u32>(channel + 20, static_cast<tessel::u32>(kind));
        return kind;
    }
    // Binds the handler and makes the track.
    const tessel::collada::CAnimationTrack& track()
    {
        bind();
        made = std::make_unique<tessel::collada::CAnimationTrack>(record(), block.at(0), block.size());
        return *made;
    }
    tessel::collada::CAnimationTrackHandlerBase* handler() const { return made ? made->getHandler() : nullptr; }
    const tessel::u8* record() { return image.at(channel); }

    ByteImage image;
    ByteImage block;
    tessel::u32 channel = 0;
    tessel::collada::ETrackHandler kind = tessel::collada::ETrackHandler::None;
    std::unique_ptr<tessel::collada::CAnimationTrack> made;
};

// A loaded resource image built in memory: a header with no relocations at
// base 0, so a stored reference is the byte offset in the image. Records are
// written while building; `load` copies them into the image, after which
// `bytesAt` gives their addresses.
class ResImageBuilder {
public:
    ResImageBuilder()
    {
        data.allocate(44);
        data.put<tessel::u32>(8, 44);
    }
    // A zero-terminated string; its stored reference.
    tessel::u32 string(const char* text)
    {
        const auto length = static_cast<tessel::u32>(std::strlen(text) + 1);
        const tessel::u32 at = data.allocate(length);
        std::memcpy(data.at(at), text, length);
        return at;
    }
    tessel::collada::SResFileImage& load()
    {
        image.Image = std::make_unique<tessel::u8[]>(data.size());
        std::memcpy(image.Image.get(), data.bytes.data(), data.size());
        image.LoadedSize = image.TotalSize = data.size();
        image.Valid = true;
        return image;
    }
    const tessel::u8* bytesAt(tessel::u32 offset) const { return image.Image.get() + offset; }

    ByteImage data;
    tessel::collada::SResFileImage image;
};

}  // namespace tesseltest
