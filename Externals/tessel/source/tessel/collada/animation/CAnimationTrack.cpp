/*
 * Binds one animation channel to its key buffers and finds, for a time, which key or pair of keys
 * applies. Construction validates the channel's offsets against the key-data block and fills the
 * fields; a track that fails is left with a null handler and evaluates to nothing. Evaluation
 * passes the track to its handler, while the find methods share one search, which can start from a
 * caller's hint and can be skipped by a per-time cache. Channels with several samplers keep one
 * key set per component, and the first of them also serves as the main one.
 */
#include "tessel/collada/animation/CAnimationTrack.h"

#include <algorithm>
#include <cmath>

#include "tessel/collada/CAnimationTrackHandlerBase.h"
#include "tessel/collada/TrackHandlers.h"
#include "tessel/collada/animation/SAnimationChannel.h"
#include "tessel/os/Printer.h"

namespace tessel::collada {

using animation::load;

namespace {

// A buffer of the key-data block: its bytes inside the block, or null.
const u8* keyBuffer(const u8* keyData, u32 keyDataSize, s32 index, u32& size)
{
    // The block starts with a buffer count and a self-relative offset to the entry table, so the
    // caller must have made sure of 8 bytes. An offset counts from its own field: a stored 4 at
    // byte 4 puts the table at byte 8, right behind the header, and anything lower would overlap
    // the header.
    const u32 count = load<u32>(keyData);
    const s64 first = 4 + static_cast<s64>(load<s32>(keyData + 4));
    if (index < 0 || static_cast<u32>(index) >= count || first < 8 ||
        first + 8 * static_cast<s64>(count) > keyDataSize) {
        return nullptr;
    }
    // Each entry is 8 bytes, a size and then an offset relative to that offset field. With the
    // table at 8, entry 1 lies at 16 and its offset field at 20, so a stored 4 gives bytes
    // starting at 24.
    const s64 entry = first + 8 * static_cast<s64>(index);
    size = load<u32>(keyData + entry);
    const s64 bytes = entry + 4 + static_cast<s64>(load<s32>(keyData + entry + 4));
    // The start is checked first, so the subtraction cannot wrap when the size is compared with
    // the room left.
    if (bytes < 0 || bytes > keyDataSize || size > keyDataSize - static_cast<u64>(bytes)) {
        return nullptr;
    }
    return keyData + bytes;
}

}  // namespace

// The answer is the last key whose value is not above `value` (0 when the
// value lies before key 1). From a hint, the common steps (same key, one or
// two forward, one back) settle with a few comparisons; anything else falls
// back to the binary search, so both answer the same key.
template <class KeyValue>
s32 CAnimationTrack::searchKeys(const SSamplerKeys& keys, f32 value, const s32* hint, KeyValue keyValue)
{
    const s32 last = keys.KeyCount - 1;
    if (hint != nullptr) {
        // A stale hint may come from a track with more keys, so it is clamped before any key is
        // read. With keys 0, 10, 20, 30, value 25 and hint 0, the two forward steps reach key 2,
        // and the test below confirms it because 20 is not above 25 and 30 is.
        s32 e = std::clamp(*hint, 0, last);
        if (e > 0 && keyValue(e) > value) {
            --e;
        } else if (e < last && !(keyValue(e + 1) > value)) {
            ++e;
            if (e < last && !(keyValue(e + 1) > value)) {
                ++e;
            }
        }
        // With equal key times the next key may equal the value too; only
        // the last of them is the binary search's answer.
        if ((e == 0 || !(keyValue(e) > value)) && (e == last || keyValue(e + 1) > value)) {
            return e;
        }
    }
    // Key 0 is never compared: when every other key is above the value, high ends at 0. For keys
    // 0, 10, 20, 30 and value 25, middle 2 moves low to 3, middle 3 moves high to 2, and 2 is
    // returned. A single key skips the loop and gives 0.
    s32 low = 1;
    s32 high = last;
    while (high >= low) {
        const s32 middle = (low + high) >> 1;
        if (value < keyValue(middle)) {
            high = middle - 1;
        } else {
            low = middle + 1;
        }
    }
    return high;
}

// A null handler is the one mark of an unusable track; getValueAtTime tests it and nothing else.
CAnimationTrack::CAnimationTrack(const u8* channel, const u8* keyData, u32 keyDataSize)
    : m_Channel(channel), m_KeyData(keyData)
{
    if (channel == nullptr || !check(channel, keyData, keyDataSize)) {
        m_Handler = nullptr;
    }
}

// Fills the key fields only after every range test has passed and sets the handler last, so a
// bound handler implies key buffers that lie inside the block.
bool CAnimationTrack::check(const u8* channel, const u8* keyData, u32 keyDataSize)
{
    const u32 handle = load<u32>(channel + 20);
    CAnimationTrackHandlerBase* handler = getTrackHandler(handle);
    if (handler == nullptr) {
        return false;
    }
    const s32 samplers = load<s32>(channel + 4);
    // Only this handler takes several samplers, each with its own times; with a single sampler it
    // goes through the common path below.
    if (static_cast<ETrackHandler>(handle) == ETrackHandler::AnimatedFloat5 && samplers > 1) {
        if (!checkComponentSamplers(channel, keyData, keyDataSize, samplers)) {
            return false;
        }
        m_Handler = handler;
        return true;
    }
    const STrackHandlerShape shape = getTrackHandlerShape(static_cast<ETrackHandler>(handle));
    // The channel's own records were checked when its handler was chosen.
    const u8* sampler = animation::selfRelative(channel + 8);
    const auto header = load<SAnimationSampler>(sampler);
    const char* why = nullptr;
    u32 timeSize = 0;
    u32 valueSize = 0;
    const u8* times =
        keyData != nullptr && keyDataSize >= 8 ? keyBuffer(keyData, keyDataSize, header.TimeBuffer, timeSize) : nullptr;
    const u8* values = keyData != nullptr && keyDataSize >= 8
                           ? keyBuffer(keyData, keyDataSize, header.Values.Buffer, valueSize)
                           : nullptr;
    // Keys of other encodings are not searched: only key 0 is ever read.
    const bool searched = header.TimeType == 1 || header.TimeType == 3 || header.TimeType == 4;
    const u32 keyCount = !searched ? 1u : timeSize / animation::valueTypeSize(header.TimeType);
    // Bytes one key occupies in the value buffer, which may be less than the stride when values
    // are interleaved.
    const u64 keyBytes = static_cast<u64>(shape.KeyComponents) * shape.KeyComponentSize;
    if (times == nullptr || values == nullptr) {
        why = "a key buffer outside its block";
    } else if (keyCount == 0 || keyCount > 0x7fffffffu) {
        why = "no keys";
    } else if (header.Values.Offset + static_cast<u64>(keyCount - 1) * header.Values.Stride + keyBytes > valueSize) {
        why = "keys running past their buffer";
    }
    if (why != nullptr) {
        os::Printer::logf(ELL_ERROR, "animation track: %s, not evaluated", why);
        return false;
    }
    m_Times = times;
    m_TimeType = header.TimeType;
    m_KeyCount = static_cast<s32>(keyCount);
    m_Values = values + header.Values.Offset;
    m_Stride = header.Values.Stride;
    m_Interpolates = header.Interpolation != 0;
    // Defaults sit behind two self-relative hops, from the channel to a record and from that
    // record's field at 8 to the bytes. They are followed only when the handler's shape uses them.
    if (shape.DefaultBytes != 0) {
        m_Defaults = animation::selfRelative(animation::selfRelative(channel + 24) + 8);
    }
    // Scale and bias are kept as pointers into the channel's data, so that data must outlive the
    // track.
    if (shape.Quantized) {
        const u8* quantization = animation::selfRelative(channel + 28);
        m_Scale = animation::selfRelative(quantization + 4);
        m_Bias = animation::selfRelative(quantization + 8);
    }
    m_Handler = handler;
    return true;
}

// The samplers and their count were checked when the handler was bound.
bool CAnimationTrack::checkComponentSamplers(const u8* channel, const u8* keyData, u32 keyDataSize, s32 count)
{
    const u8* first = animation::selfRelative(channel + 8);
    // The array below holds one sampler per component.
    const char* why = count > MaxComponentSamplers ? "more component samplers than components" : nullptr;
    for (s32 i = 0; i < count && why == nullptr; ++i) {
        // Sampler records lie one after another, 32 bytes apart.
        const auto header = load<SAnimationSampler>(first + 32 * i);
        u32 timeSize = 0;
        u32 valueSize = 0;
        const bool sized = keyData != nullptr && keyDataSize >= 8;
        const u8* times = sized ? keyBuffer(keyData, keyDataSize, header.TimeBuffer, timeSize) : nullptr;
        const u8* values = sized ? keyBuffer(keyData, keyDataSize, header.Values.Buffer, valueSize) : nullptr;
        const u32 keyCount = timeSize / animation::valueTypeSize(header.TimeType);
        if (times == nullptr || values == nullptr) {
            why = "a key buffer outside its block";
        } else if (keyCount == 0 || keyCount > 0x7fffffffu) {
            // Each component key is a single 4-byte float, as getComponentValue reads it, so the
            // last key needs 4 bytes after its stride offset.
            why = "no keys";
        } else if (header.Values.Offset + static_cast<u64>(keyCount - 1) * header.Values.Stride + 4 > valueSize) {
            why = "keys running past their buffer";
        } else {
            // The initialisers are positional and must stay in the field order of SSamplerKeys.
            m_Components[i] = {
                times,           values + header.Values.Offset, header.Values.Stride,     static_cast<s32>(keyCount),
                header.TimeType, header.TargetType - 115,       header.Interpolation != 0};
        }
    }
    if (why != nullptr) {
        os::Printer::logf(ELL_ERROR, "animation track: %s, not evaluated", why);
        return false;
    }
    m_ComponentCount = count;
    // The first sampler also fills the single-sampler fields, so getStoredKeyTime and its range
    // test answer for component 0.
    const SSamplerKeys& main = m_Components[0];
    m_Times = main.Times;
    m_Values = main.Values;
    m_Stride = main.Stride;
    m_KeyCount = main.KeyCount;
    m_TimeType = main.TimeType;
    m_Interpolates = main.Interpolates;
    // A zero offset means the channel has no default record, and m_Defaults is then left alone.
    if (load<s32>(channel + 24) != 0) {
        m_Defaults = animation::selfRelative(animation::selfRelative(channel + 24) + 8);
    }
    return true;
}

// Rounds to the nearest millisecond at 30 frames a second: frame 1 gives 33, frame 2 gives 67 and
// frame 3 gives 100.
s32 CAnimationTrack::frameToMilliseconds(u32 frame)
{
    return static_cast<s32>(std::floor(static_cast<f32>(frame) * 33.333332f + 0.5f));
}

// Gives milliseconds for each searched encoding: types 1 and 3 store frame numbers in one and two
// bytes, type 4 stores milliseconds directly. The key is not range-checked here.
s32 CAnimationTrack::keyTime(const SSamplerKeys& keys, s32 key)
{
    switch (keys.TimeType) {
    case 1:
        return frameToMilliseconds(keys.Times[key]);
    case 3:
        return frameToMilliseconds(load<u16>(keys.Times + 2 * key));
    case 4:
        return load<s32>(keys.Times + 4 * key);
    default:
        return 0;
    }
}

// Returns the key's time in its stored unit, frames for types 1 and 3 and milliseconds for type 4,
// and 0 for a key out of range.
s64 CAnimationTrack::getStoredKeyTime(s32 key) const
{
    if (m_Times == nullptr || key < 0 || key >= m_KeyCount) {
        return 0;
    }
    switch (m_TimeType) {
    case 1:
        return m_Times[key];
    case 3:
        return load<u16>(m_Times + 2 * key);
    case 4:
        return load<s32>(m_Times + 4 * key);
    default:
        return 0;
    }
}

s32 CAnimationTrack::getKeyTime(s32 key) const
{
    return keyTime(mainKeys(), key);
}

namespace {

// Per thread, so that scenes animated from several tasks never share it.
thread_local u64 tKeySearchCount = 0;

}  // namespace

u64 CAnimationTrack::getKeySearchCount()
{
    return tKeySearchCount;
}

// Writes factor only when the time falls between two different key times, so callers must look at
// between before using it.
void CAnimationTrack::search(const SSamplerKeys& keys, f32 time, const s32* hint, s32& key, f32& factor, bool& between)
{
    // Counts real searches only; an answer taken from the cache in findKeyIn does not get here.
    ++tKeySearchCount;
    // The frame of a time is kept unrounded, so a time just before a frame
    // key lies before it.
    const f32 frame = static_cast<f32>(static_cast<f64>(time) / 33.333332);
    const u8* times = keys.Times;
    switch (keys.TimeType) {
    case 1:
        key = searchKeys(keys, frame, hint, [times](s32 k) { return static_cast<f32>(times[k]); });
        break;
    case 3:
        key = searchKeys(keys, frame, hint, [times](s32 k) { return static_cast<f32>(load<u16>(times + 2 * k)); });
        break;
    case 4:
        key = searchKeys(keys, time, hint, [times](s32 k) { return static_cast<f32>(load<s32>(times + 4 * k)); });
        break;
    default:
        key = 0;
        between = false;
        return;
    }
    const s32 last = keys.KeyCount - 1;
    const f32 whole = std::trunc(time);
    // The last key has no successor to blend with, which also makes key + 1 valid below. Comparing
    // whole milliseconds makes a time of 67.9 count as a hit on a key at 67.
    between = key != last && static_cast<f32>(keyTime(keys, key)) != whole && keys.Interpolates;
    if (!between) {
        return;
    }
    const s32 t0 = keyTime(keys, key);
    const s32 t1 = keyTime(keys, key + 1);
    // Two frame or millisecond keys at the same time would divide by zero below.
    if (t0 == t1) {
        between = false;
        return;
    }
    // Frame keys are searched in unrounded frames but blended in rounded milliseconds, so the
    // ratio can leave 0..1. At 33.2 ms the frame is 0.996, which selects frame 0, yet frame 1
    // rounds to 33 ms; 33.2 / 33 clamps to 1 and the answer moves on to the next key. At 66.8 ms
    // frame 2 is selected although it rounds to 67, and the negative ratio clamps to 0.
    factor = std::clamp((time - static_cast<f32>(t0)) / static_cast<f32>(t1 - t0), 0.0f, 1.0f);
    if (factor == 1.0f) {
        ++key;
        between = false;
    } else if (factor == 0.0f) {
        between = false;
    }
}

SAnimationKeySearch CAnimationTrack::findKeyIn(const SSamplerKeys& keys, f32 time, s32* hint, bool interpolate) const
{
    SAnimationKeySearch found;
    if (m_Cache != nullptr && m_Cache->Enabled) {
        // A repeated time reuses the stored answer without searching.
        if (time != m_Cache->LastTime) {
            m_Cache->LastTime = time;
            search(keys, time, hint, m_Cache->KeyIndex, m_Cache->Factor, m_Cache->Result);
        }
        found.Key = m_Cache->KeyIndex;
        found.Factor = m_Cache->Factor;
        found.Between = m_Cache->Result;
    } else {
        search(keys, time, hint, found.Key, found.Factor, found.Between);
    }
    // Applied after the cache, so the stored answer does not depend on one caller's wish to
    // interpolate.
    found.Between = found.Between && interpolate;
    // The hint is refreshed from a cached answer too, so the next search starts near this key.
    if (hint != nullptr) {
        *hint = found.Key;
    }
    return found;
}

SAnimationKeySearch CAnimationTrack::findKey(f32 time, s32* hint, bool interpolate) const
{
    return findKeyIn(mainKeys(), time, hint, interpolate);
}

// Searches without a hint. The sampler index is not checked and must be below the component count.
SAnimationKeySearch CAnimationTrack::findComponentKey(s32 sampler, f32 time, bool interpolate) const
{
    return findKeyIn(m_Components[sampler], time, nullptr, interpolate);
}

// Expects a key from findComponentKey; checkComponentSamplers has made sure that the keys of each
// sampler lie inside their value buffer.
f32 CAnimationTrack::getComponentValue(s32 sampler, s32 key) const
{
    const SSamplerKeys& keys = m_Components[sampler];
    return load<f32>(keys.Values + static_cast<u32>(key) * keys.Stride);
}

// Leaves out untouched when the track has no handler, so the caller must have a value there
// already.
void CAnimationTrack::getValueAtTime(f32 time, void* out, s32* hint, bool interpolate) const
{
    if (m_Handler != nullptr) {
        m_Handler->getValueAtTime(*this, time, out, hint, interpolate);
    }
}

}  // namespace tessel::collada
