#pragma once

#include "tessel/collada/animation/SAnimationKeySearch.h"
#include "tessel/collada/animation/SKeySearchCache.h"
#include "tessel/core/tessel_types.h"

namespace tessel::collada {

class CAnimationTrackHandlerBase;

// The object through which one channel of a resource file is evaluated: the
// channel record, the key-data block that holds its buffers, and what the
// handlers need of both resolved once. The block is checked when the track is
// made (buffer indices against its count, every key's bytes inside their
// buffer); a track that fails is logged and is not valid, and evaluating it
// leaves the output untouched. The channel and the block stay owned by their
// file and must outlive the track.
class CAnimationTrack {
public:
    // `keyData` is the block's data: a counted array of 8-byte buffer entries
    // (byte size, self-relative offset to the bytes) at offset 0, `keyDataSize`
    // bytes in all. The handler is the one the preload stored in the channel.
    CAnimationTrack(const u8* channel, const u8* keyData, u32 keyDataSize);

    bool isValid() const { return m_Handler != nullptr; }
    const u8* getChannel() const { return m_Channel; }
    const u8* getKeyData() const { return m_KeyData; }
    CAnimationTrackHandlerBase* getHandler() const { return m_Handler; }

    s32 getKeyCount() const { return m_KeyCount; }
    // Key times in whole milliseconds; frame numbers are at 30 per second.
    s32 getKeyTime(s32 key) const;
    bool interpolates() const { return m_Interpolates; }
    // The key encoding of sampler 0 (1 8-bit frames, 3 16-bit frames, 4
    // 32-bit milliseconds) and a key's time as stored, frames not converted;
    // 0 for other encodings.
    s32 getTimeType() const { return m_TimeType; }
    s64 getStoredKeyTime(s32 key) const;

    // The stored value of `key` of sampler 0, and the one a stride after it.
    const u8* getValueAddress(s32 key) const { return m_Values + static_cast<u32>(key) * m_Stride; }
    void getKeyPair(s32 key, const u8*& first, const u8*& second) const
    {
        first = getValueAddress(key);
        second = first + m_Stride;
    }
    // The components completing one-component keys (or the rotation axis);
    // null when the channel has none.
    const u8* getDefaultComponents() const { return m_Defaults; }
    // Per stored component, for quantized keys; null for float keys.
    const u8* getScale() const { return m_Scale; }
    const u8* getBias() const { return m_Bias; }

    // The key search of the evaluation: the last key not after `time`
    // (milliseconds; frame keys are compared as frames), the first for a time
    // before the second key. A time on a key's whole millisecond, or past the
    // last key, reads that key alone; otherwise the factor between the key
    // and the next is found, and a factor of 1 moves to the next key. With
    // `hint`, the search starts from the key it holds (clamped into the keys)
    // and stores the key it settled on. `Between` is set only when asked to
    // `interpolate` and the sampler interpolates. Encodings other than frames
    // of 8 or 16 bits and 32-bit milliseconds are not searched: key 0.
    SAnimationKeySearch findKey(f32 time, s32* hint, bool interpolate) const;

    // The search cache the evaluations of this track go through; null (the
    // default) searches every time. The cache must outlive its use.
    void setSearchCache(SKeySearchCache* cache) { m_Cache = cache; }
    SKeySearchCache* getSearchCache() const { return m_Cache; }

    // The channel's value at `time` through its handler.
    void getValueAtTime(f32 time, void* out, s32* hint, bool interpolate) const;

    // Searches through key times made on the calling thread so far (those a
    // search cache answered are not counted).
    static u64 getKeySearchCount();

    // Frame f of a 30-per-second clock in whole milliseconds (half up).
    static s32 frameToMilliseconds(u32 frame);

    // A texture transform may keep each animated component in a sampler of
    // its own (one float a key, the sampler tagged with the component's
    // target type); the others keep the channel's five default values. The
    // number of such samplers, 0 when the first sampler carries the whole
    // value.
    s32 getComponentSamplerCount() const { return m_ComponentCount; }
    // Which of the five components sampler `sampler` animates, its key count
    // and the float of its key `key` (inside its keys).
    s32 getComponent(s32 sampler) const { return m_Components[sampler].Component; }
    s32 getComponentKeyCount(s32 sampler) const { return m_Components[sampler].KeyCount; }
    f32 getComponentValue(s32 sampler, s32 key) const;
    // The search of `findKey` over one component sampler's keys, without hint.
    SAnimationKeySearch findComponentKey(s32 sampler, f32 time, bool interpolate) const;

private:
    // What a search reads of one sampler.
    struct SSamplerKeys {
        const u8* Times = nullptr;
        const u8* Values = nullptr;
        u32 Stride = 0;
        s32 KeyCount = 0;
        s32 TimeType = 4;
        s32 Component = 0;
        bool Interpolates = false;
    };
    static constexpr s32 MaxComponentSamplers = 5;

    bool check(const u8* channel, const u8* keyData, u32 keyDataSize);
    bool checkComponentSamplers(const u8* channel, const u8* keyData, u32 keyDataSize, s32 count);
    SSamplerKeys mainKeys() const { return {m_Times, m_Values, m_Stride, m_KeyCount, m_TimeType, 0, m_Interpolates}; }
    static s32 keyTime(const SSamplerKeys& keys, s32 key);
    template <class KeyValue>
    static s32 searchKeys(const SSamplerKeys& keys, f32 value, const s32* hint, KeyValue keyValue);
    // The search and the factor, without the cache.
    static void search(const SSamplerKeys& keys, f32 time, const s32* hint, s32& key, f32& factor, bool& between);
    SAnimationKeySearch findKeyIn(const SSamplerKeys& keys, f32 time, s32* hint, bool interpolate) const;

    const u8* m_Channel;
    const u8* m_KeyData;
    CAnimationTrackHandlerBase* m_Handler = nullptr;
    const u8* m_Times = nullptr;
    const u8* m_Values = nullptr;
    const u8* m_Defaults = nullptr;
    const u8* m_Scale = nullptr;
    const u8* m_Bias = nullptr;
    SKeySearchCache* m_Cache = nullptr;
    s32 m_KeyCount = 0;
    s32 m_TimeType = 4;
    u32 m_Stride = 0;
    bool m_Interpolates = false;
    SSamplerKeys m_Components[MaxComponentSamplers];
    s32 m_ComponentCount = 0;
};

}  // namespace tessel::collada
