/*
 * Turns the movement of animation time into callbacks for the named events of a key track. Setting
 * a track checks its raw bytes and unpacks them once into arrays indexed by key; a track with any
 * fault is dropped whole. Firing then searches those arrays for the keys between two times and
 * reports their names in key order. The looping form also remembers the last key it reached, so
 * that a key on the border of two updates is not reported twice.
 */
#include "tessel/collada/animation/CAnimationEventDispatcher.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <boost/intrusive_ptr.hpp>

#include "tessel/collada/SResFileImage.h"
#include "tessel/collada/animation/SAnimationChannel.h"
#include "tessel/collada/animation/SAnimationEventTrack.h"
#include "tessel/os/Printer.h"

namespace tessel::collada {

using animation::load;

namespace {

constexpr f64 EventFrameMilliseconds = 33.333332;

// The bytes a self-relative offset at `field` points at, when `size` of them
// lie inside the block; null otherwise.
const u8* eventBlockBytes(const u8* block, u32 blockSize, const u8* field, u64 size)
{
    // The end of the block is compared before the subtraction, so the remaining length cannot
    // wrap. The size is 64 bits wide so that a huge count from the file times its element size
    // still compares correctly.
    const s64 at = (field - block) + static_cast<s64>(load<s32>(field));
    if (at < 0 || at > static_cast<s64>(blockSize) || size > blockSize - static_cast<u64>(at)) {
        return nullptr;
    }
    return block + at;
}

// Types 1, 3 and 4 store key times as u8, u16 and s32. Tracks of other types carry no times to
// search.
bool eventTimeTypeSearched(s32 type)
{
    return type == 1 || type == 3 || type == 4;
}

}  // namespace

CAnimationEventDispatcher::CAnimationEventDispatcher(const u8* track, const u8* block, u32 blockSize,
                                                     const SResFileImage* strings)
{
    setTrack(track, block, blockSize, strings);
}

void CAnimationEventDispatcher::setTrack(const u8* track, const u8* block, u32 blockSize, const SResFileImage* strings)
{
    // The old track is cleared before anything is checked, so a null or faulty new track leaves
    // the dispatcher empty and invalid instead of still reporting old events.
    m_LastFiredKey = -1;
    m_Valid = false;
    m_TimeType = 0;
    m_KeyValues.clear();
    m_KeyTimes.clear();
    m_KeyNames.clear();
    m_Names.clear();
    if (track == nullptr) {
        return;
    }
    const bool inside = block != nullptr && track >= block && track - block <= static_cast<s64>(blockSize) &&
                        sizeof(SAnimationEventTrack) <= blockSize - static_cast<u64>(track - block);
    const auto header = inside ? load<SAnimationEventTrack>(track) : SAnimationEventTrack{};
    const u32 timeSize = eventTimeTypeSearched(header.TimeType) ? animation::valueTypeSize(header.TimeType) : 0;
    const u8* times = nullptr;
    const u8* lists = nullptr;
    // Gives the first problem found, or null, and sets `times` and `lists` on the way. The key
    // count is shown not to be negative before it is widened to unsigned.
    const char* why = [&]() -> const char* {
        if (!inside) {
            return "the track lies outside its block";
        }
        if (header.KeyCount < 0) {
            return "a negative key count";
        }
        const u64 keys = static_cast<u64>(header.KeyCount);
        if (timeSize != 0 && (times = eventBlockBytes(block, blockSize, track + 12, keys * timeSize)) == nullptr) {
            return "key times outside the block";
        }
        if (header.ListCount < header.KeyCount) {
            return "fewer event lists than keys";
        }
        if (keys != 0 && (lists = eventBlockBytes(block, blockSize, track + 20, 8 * keys)) == nullptr) {
            return "event lists outside the block";
        }
        return nullptr;
    }();
    for (s32 k = 0; why == nullptr && k < header.KeyCount; ++k) {
        const u8* list = lists + 8 * k;
        const u32 count = load<u32>(list);
        const u8* names = count == 0 ? list : eventBlockBytes(block, blockSize, list + 4, 4 * static_cast<u64>(count));
        if (names == nullptr) {
            why = "event names outside the block";
            break;
        }
        // Lists may share their names, but not so often that a small file
        // asks for more names than its block has room for.
        if (m_Names.size() + count > blockSize / 4) {
            why = "more event names than the block holds";
            break;
        }
        // A key keeps a range of m_Names instead of its own list. Names that resolve are stored as
        // pointers, so the strings must outlive the track set here.
        m_KeyNames.push_back({static_cast<u32>(m_Names.size()), count});
        for (u32 n = 0; n < count; ++n) {
            const char* name = strings != nullptr ? strings->resolveString(load<u32>(names + 4 * n)) : nullptr;
            if (name == nullptr) {
                why = "an event name that does not resolve";
                // Leaves only the inner loop. The outer one stops on `why`, and the entries pushed
                // so far are cleared below.
                break;
            }
            m_Names.push_back(name);
        }
        s64 value = 0;
        switch (header.TimeType) {
        case 1:
            value = times[k];
            break;
        case 3:
            value = load<u16>(times + 2 * k);
            break;
        case 4:
            value = load<s32>(times + 4 * k);
            break;
        default:
            break;
        }
        m_KeyValues.push_back(value);
        // Type 4 times are already milliseconds; the others count frames, so frame 15 becomes
        // about 500. The raw value is kept too, since searches compare in the track's own unit.
        m_KeyTimes.push_back(header.TimeType == 4 ? static_cast<f32>(value)
                                                  : static_cast<f32>(value) * static_cast<f32>(EventFrameMilliseconds));
    }
    if (why != nullptr) {
        os::Printer::logf(ELL_ERROR, "animation events: %s, none reported", why);
        m_KeyValues.clear();
        m_KeyTimes.clear();
        m_KeyNames.clear();
        m_Names.clear();
        return;
    }
    m_TimeType = header.TimeType;
    m_Valid = true;
}

s64 CAnimationEventDispatcher::searchValue(f32 time) const
{
    // Saturated, so a time beyond any key's range compares beyond every key
    // instead of wrapping into the keys.
    constexpr f64 limit = 1099511627776.0;
    // The half millisecond keeps a time that sits on a key from being cut down to the frame
    // before. In frames, 500 ms gives 500.5 / 33.333332, about 15.02, so 15; 499 ms gives 14.
    f64 value = static_cast<f64>(time) + 0.5;
    if (m_TimeType != 4) {
        value /= EventFrameMilliseconds;
    }
    return static_cast<s64>(std::clamp(value, -limit, limit));
}

// Used with lastKeyAtOrBefore as an inclusive range; both need the keys in ascending order. For
// keys 10, 20, 20, 30 and the value 20 they give 1 and 2. Without searchable times they give 1 and
// 0, an empty range.
s32 CAnimationEventDispatcher::firstKeyAtOrAfter(f32 time) const
{
    if (!eventTimeTypeSearched(m_TimeType)) {
        return 1;
    }
    const s64 value = searchValue(time);
    return static_cast<s32>(std::lower_bound(m_KeyValues.begin(), m_KeyValues.end(), value) - m_KeyValues.begin());
}

s32 CAnimationEventDispatcher::lastKeyAtOrBefore(f32 time) const
{
    if (!eventTimeTypeSearched(m_TimeType)) {
        return 0;
    }
    const s64 value = searchValue(time);
    return static_cast<s32>(std::upper_bound(m_KeyValues.begin(), m_KeyValues.end(), value) - m_KeyValues.begin()) - 1;
}

void CAnimationEventDispatcher::report(s32 first, s32 last, f32 time)
{
    // The bounds may lie outside the keys, as a search gives -1 or the key count when nothing
    // matches. The callback is tested again before each event because a call may have removed it.
    for (s32 k = std::max(first, 0); k <= last && k < getKeyCount(); ++k) {
        const SKeyNames names = m_KeyNames[static_cast<size_t>(k)];
        for (u32 n = 0; n < names.Count && m_Callback != nullptr; ++n) {
            // The event carries how long ago its key was passed: at time 520, a key at 500 reports
            // 20.
            const SAnimationEvent event{time - m_KeyTimes[static_cast<size_t>(k)], m_Names[names.First + n]};
            m_Callback(&event, m_UserData);
        }
    }
}

void CAnimationEventDispatcher::fire(f32 previous, f32 current, f32 loopStart, f32 loopEnd)
{
    if (previous == current || m_Callback == nullptr || !m_Valid) {
        return;
    }
    s32 first = firstKeyAtOrAfter(previous);
    const s32 last = lastKeyAtOrBefore(current);
    // Both ends of a range are inclusive. If one update ended exactly on a key at 500, the next
    // starts there again and finds the same key first, so it is skipped.
    if (first == m_LastFiredKey) {
        ++first;
    }
    // A callback may drop the owner's last reference; the dispatcher stays
    // until its report is done. One that nobody counts yet is not taken.
    boost::intrusive_ptr<CAnimationEventDispatcher> keep(getReferenceCount() > 0 ? this : nullptr);
    // Time went backwards, so the loop wrapped: the tail up to the loop's end is reported first,
    // then the head from its start. For the tail, the time is carried past the end: in a loop of 0
    // to 1000 with current 30, a key at 990 is seen from 1030, 40 ms late.
    if (current < previous) {
        report(first, lastKeyAtOrBefore(loopEnd), current - loopStart + loopEnd);
        first = firstKeyAtOrAfter(loopStart);
    }
    report(first, last, current);
    m_LastFiredKey = last;
}

// Reports both ends inclusively and neither reads nor sets the last fired key, so repeating a
// range repeats its events.
void CAnimationEventDispatcher::fireRange(f32 from, f32 to)
{
    if (m_Callback == nullptr || !m_Valid) {
        return;
    }
    boost::intrusive_ptr<CAnimationEventDispatcher> keep(getReferenceCount() > 0 ? this : nullptr);
    report(firstKeyAtOrAfter(from), lastKeyAtOrBefore(to), to);
}

s32 CAnimationEventDispatcher::findEventTime(const char* name) const
{
    if (!m_Valid || name == nullptr) {
        return -1;
    }
    if (!eventTimeTypeSearched(m_TimeType)) {
        return 0;
    }
    // Searching from the end gives the latest key when a name occurs in several. Its time is cut
    // to whole milliseconds.
    for (s32 k = getKeyCount() - 1; k >= 0; --k) {
        const SKeyNames names = m_KeyNames[static_cast<size_t>(k)];
        for (u32 n = 0; n < names.Count; ++n) {
            if (std::strcmp(m_Names[names.First + n], name) == 0) {
                return static_cast<s32>(m_KeyTimes[static_cast<size_t>(k)]);
            }
        }
    }
    return -1;
}

void CAnimationEventDispatcher::logUnhandledEvent(const SAnimationEvent* event, void* /*userData*/)
{
    os::Printer::log("Warning - Event not handled : See collada::CSceneNodeAnimator::setEventsCallback",
                     ELL_INFORMATION);
    os::Printer::log(event->Name, ELL_INFORMATION);
}

}  // namespace tessel::collada
