#include "tessel/collada/animation/CAnimationTrack.h"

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
    const u32 count = load<u32>(keyData);
    const s64 first = 4 + static_cast<s64>(load<s32>(keyData + 4));
    if (index < 0 || static_cast<u32>(index) >= count || first < 8 ||
        first + 8 * static_cast<s64>(count) > keyDataSize) {
        return nullptr;
    }
    const s64 entry = first + 8 * static_cast<s64>(index);
    size = load<u32>(keyData + entry);
    const s64 bytes = entry + 4 + static_cast<s64>(load<s32>(keyData + entry + 4));
    if (bytes < 0 || bytes > keyDataSize || size > keyDataSize - static_cast<u64>(bytes)) {
        return nullptr;
    }
    return keyData + bytes;
}

}  // namespace

// Binary search with the time type's reading inlined: keys [0, low) are not
// after the time.
template <class KeyTime>
s32 CAnimationTrack::lastKeyNotAfter(f32 time, KeyTime keyTime) const
{
    s32 low = 0;
    s32 high = m_KeyCount;
    while (low < high) {
        const s32 middle = low + (high - low) / 2;
        if (static_cast<f32>(keyTime(middle)) <= time) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low > 0 ? low - 1 : 0;
}

CAnimationTrack::CAnimationTrack(const u8* channel, const u8* keyData, u32 keyDataSize)
    : m_Channel(channel), m_KeyData(keyData)
{
    if (channel == nullptr || !check(channel, keyData, keyDataSize)) {
        m_Handler = nullptr;
    }
}

bool CAnimationTrack::check(const u8* channel, const u8* keyData, u32 keyDataSize)
{
    const u32 handle = load<u32>(channel + 20);
    CAnimationTrackHandlerBase* handler = getTrackHandler(handle);
    if (handler == nullptr) {
        return false;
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
    const u32 keyCount = timeSize / animation::valueTypeSize(header.TimeType);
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
    if (shape.DefaultBytes != 0) {
        m_Defaults = animation::selfRelative(animation::selfRelative(channel + 24) + 8);
    }
    if (shape.Quantized) {
        const u8* quantization = animation::selfRelative(channel + 28);
        m_Scale = animation::selfRelative(quantization + 4);
        m_Bias = animation::selfRelative(quantization + 8);
    }
    m_Handler = handler;
    return true;
}

s32 CAnimationTrack::frameToMilliseconds(u32 frame)
{
    return static_cast<s32>(std::floor(static_cast<f32>(frame) * 33.333332f + 0.5f));
}

s32 CAnimationTrack::getKeyTime(s32 key) const
{
    switch (m_TimeType) {
    case 1:
        return frameToMilliseconds(m_Times[key]);
    case 3:
        return frameToMilliseconds(load<u16>(m_Times + 2 * key));
    default:
        return load<s32>(m_Times + 4 * key);
    }
}

SAnimationKeySearch CAnimationTrack::findKey(f32 time, s32* hint, bool interpolate) const
{
    SAnimationKeySearch found;
    const s32 last = m_KeyCount - 1;
    auto settles = [&](s32 k) {
        return k >= 0 && k <= last && static_cast<f32>(getKeyTime(k)) <= time &&
               (k == last || static_cast<f32>(getKeyTime(k + 1)) > time);
    };
    s32 key = -1;
    if (hint != nullptr && settles(*hint)) {
        key = *hint;
    } else if (hint != nullptr && *hint >= 0 && *hint < last && settles(*hint + 1)) {
        key = *hint + 1;
    } else {
        switch (m_TimeType) {
        case 1:
            key = lastKeyNotAfter(time, [this](s32 k) { return frameToMilliseconds(m_Times[k]); });
            break;
        case 3:
            key = lastKeyNotAfter(time, [this](s32 k) { return frameToMilliseconds(load<u16>(m_Times + 2 * k)); });
            break;
        default:
            key = lastKeyNotAfter(time, [this](s32 k) { return load<s32>(m_Times + 4 * k); });
            break;
        }
    }
    found.Key = key;
    if (key < last && m_Interpolates && interpolate) {
        const s32 a = getKeyTime(key);
        const s32 b = getKeyTime(key + 1);
        f32 t = b != a ? (time - static_cast<f32>(a)) / static_cast<f32>(b - a) : 0.0f;
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        if (t == 1.0f) {
            found.Key = key + 1;
        } else if (b != a && t != 0.0f && static_cast<f32>(a) != std::trunc(time)) {
            found.Between = true;
            found.Factor = t;
        }
    }
    if (hint != nullptr) {
        *hint = found.Key;
    }
    return found;
}

void CAnimationTrack::getValueAtTime(f32 time, void* out, s32* hint, bool interpolate) const
{
    if (m_Handler != nullptr) {
        m_Handler->getValueAtTime(*this, time, out, hint, interpolate);
    }
}

}  // namespace tessel::collada
