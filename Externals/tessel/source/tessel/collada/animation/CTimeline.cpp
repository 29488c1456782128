/*
 * Moves a playback time through a range and reports the stretch covered to a listener, looping or
 * stopping at the ends. The range comes from setRange or from a clip table given to setClips,
 * whose records are read in place; setClipIndex stores the chosen clip's start and end in m_Start
 * and m_End, on which update works. The listener and the end callback may change the time or clip
 * during an update, and m_TimeWasSet records that they did.
 */
#include "tessel/collada/animation/CTimeline.h"

#include <strings.h>
#include <cmath>

#include "tessel/collada/SResFileImage.h"
#include "tessel/collada/animation/SAnimationChannel.h"
#include "tessel/os/Printer.h"

namespace tessel::collada {

using animation::load;

namespace {

// A record is four 32-bit fields: name reference at 0, start at 4, end at 8 and a further time at
// 12. The times are integers, converted to f32 on reading.
constexpr u32 ClipRecordSize = 16;

}  // namespace

void CTimeline::update(f32 elapsed)
{
    m_BoundaryReached = false;
    // A listener that a callback drops during the update lives until it ends.
    const boost::intrusive_ptr<CAnimationEventDispatcher> keep = m_Listener;
    // The second pass spends the time left over after a boundary. With range 0 to 100, time 90,
    // speed 2 and elapsed 10, the target is 110; looping puts the time at 0 with a carry of 10 / 2
    // = 5, and the next pass moves it by 5 * 2 to 10.
    for (s32 pass = 0; pass < 2; ++pass) {
        m_TimeWasSet = false;
        const f32 step = (elapsed + m_Carry) * m_Speed;
        const f32 target = m_Time + step;
        m_Carry = 0.0f;
        const bool backward = step < 0.0f;
        m_LastStep = backward ? -step : step;
        const f32 bound = backward ? m_Start : m_End;
        const f32 opposite = backward ? m_End : m_Start;
        // The tests are strict: landing exactly on an end is not a crossing, so looping and the
        // end callback wait for a step that goes past it.
        const bool crossed = backward ? target < m_Start : target > m_End;
        f32 next = target;
        if (!crossed) {
            notify(m_Time, target);
        } else if (m_Looping) {
            m_BoundaryReached = true;
            const f32 length = m_End - m_Start;
            // Whole loops are dropped: from 90, a step of 250 passes the end at 100 by 240, which
            // leaves 40, and the boundary is handled once. A range of zero length would make fmod
            // return NaN.
            const f32 remainder = length != 0.0f ? std::fmod(target - bound, length) : 0.0f;
            if (m_Speed != 0.0f) {
                // The carry is kept in unscaled time, since the next pass multiplies it by the
                // speed in force then.
                m_Carry = remainder / m_Speed;
            }
            // The listener is read again for the second call: one removed
            // during the first is not called.
            notify(m_Time, m_End);
            // A new loop begins: the key reported last lay in the one
            // before, so the same key is due again in this one.
            if (const boost::intrusive_ptr<CAnimationEventDispatcher> listener = m_Listener) {
                listener->reset();
            }
            notify(m_Start, opposite);
            if (m_EndCallback != nullptr) {
                m_EndCallback(this, m_EndCallbackUserData);
            }
            next = opposite;
        } else {
            m_BoundaryReached = true;
            if (m_Speed != 0.0f) {
                // The part of the step beyond the bound is kept for one more pass, so a time or
                // clip set by the callback still receives the rest of the elapsed time. If the
                // time stays at the bound, that pass finds m_EndCallbackFired set and drops the
                // carry.
                m_Carry = (step - (bound - m_Time)) / m_Speed;
            }
            notify(m_Time, bound);
            if (!m_EndCallbackFired) {
                m_EndCallbackFired = true;
                if (m_EndCallback != nullptr) {
                    m_EndCallback(this, m_EndCallbackUserData);
                }
            } else {
                m_Carry = 0.0f;
            }
            next = bound;
        }
        // A time set by the listener or the end callback stands.
        if (!m_TimeWasSet) {
            m_Time = next;
        }
        elapsed = 0.0f;
        if (!(m_Carry > 0.0f)) {
            break;
        }
    }
    m_Carry = 0.0f;
}

void CTimeline::notify(f32 previous, f32 current) const
{
    if (const boost::intrusive_ptr<CAnimationEventDispatcher> listener = m_Listener) {
        listener->fire(previous, current, m_Start, m_End);
    }
}

bool CTimeline::willCross(f32 elapsed) const
{
    const f32 step = m_Speed * elapsed;
    const f32 target = m_Time + step;
    return step < 0.0f ? target < m_Start : target > m_End;
}

void CTimeline::setCurrentTime(f32 time)
{
    m_Time = time;
    m_TimeWasSet = true;
    // Lets the end callback fire again on a timeline that had stopped. The new time is not clamped
    // to the range.
    m_EndCallbackFired = false;
    if (const boost::intrusive_ptr<CAnimationEventDispatcher> listener = m_Listener) {
        listener->reset();
    }
}

s32 CTimeline::setClip(const char* name)
{
    const s32 index = findClip(name);
    if (index >= 0) {
        setClipIndex(index);
    }
    return index;
}

void CTimeline::setClipIndex(s32 index)
{
    if (m_Clips != nullptr && clipRecord(index) == nullptr) {
        return;
    }
    m_CurrentClip = m_Clips != nullptr ? index : 0;
    m_EndCallbackFired = false;
    // Through the getters, which a subclass may answer otherwise.
    m_Start = getCurrentClipStart();
    m_End = getCurrentClipEnd();
    m_Time = m_Start;
    m_TimeWasSet = true;
    if (const boost::intrusive_ptr<CAnimationEventDispatcher> listener = m_Listener) {
        listener->reset();
    }
}

const u8* CTimeline::clipRecord(s32 index) const
{
    if (m_Clips == nullptr) {
        return nullptr;
    }
    if (index < 0 || index >= m_ClipCount) {
        os::Printer::logf(ELL_ERROR, "animation clip %d outside the %d clips of the animation", index, m_ClipCount);
        return nullptr;
    }
    return m_ClipRecords + ClipRecordSize * static_cast<u32>(index);
}

s32 CTimeline::findClip(const char* name) const
{
    // With no clips the whole range counts as clip 0 whatever the name, so setClip restarts it
    // instead of failing.
    if (m_Clips == nullptr) {
        return 0;
    }
    for (s32 i = 0; i < m_ClipCount && name != nullptr; ++i) {
        if (strcasecmp(getClipName(i), name) == 0) {
            return i;
        }
    }
    os::Printer::logf(ELL_ERROR, "Unknown animation clip: %s", name != nullptr ? name : "(null)");
    return -1;
}

s32 CTimeline::getClipCount() const
{
    return m_Clips != nullptr ? m_ClipCount : 0;
}

f32 CTimeline::getClipStart(s32 index) const
{
    const u8* record = clipRecord(index);
    return record != nullptr ? static_cast<f32>(load<s32>(record + 4)) : m_Start;
}

f32 CTimeline::getClipEnd(s32 index) const
{
    const u8* record = clipRecord(index);
    return record != nullptr ? static_cast<f32>(load<s32>(record + 8)) : m_End;
}

f32 CTimeline::getClipDuration(s32 index) const
{
    const f32 end = getClipEnd(index);
    return end - getClipStart(index);
}

f32 CTimeline::getCurrentClipAuxTime() const
{
    const u8* record = clipRecord(m_CurrentClip);
    return record != nullptr ? static_cast<f32>(load<s32>(record + 12)) : m_Start;
}

const char* CTimeline::getClipName(s32 index) const
{
    const u8* record = clipRecord(index);
    const char* name =
        record != nullptr && m_ClipStrings != nullptr ? m_ClipStrings->resolveString(load<u32>(record)) : nullptr;
    return name != nullptr ? name : "";
}

void CTimeline::setRange(f32 start, f32 end, bool moveToStart)
{
    // A clip table decides the range, so new limits are ignored while one is set, though the move
    // to the start still happens.
    if (m_Clips == nullptr) {
        m_Start = start;
        m_End = end;
    }
    if (moveToStart) {
        setCurrentTime(m_Start);
    }
}

void CTimeline::setClips(const u8* table, const SResFileImage* strings)
{
    m_Clips = nullptr;
    m_ClipRecords = nullptr;
    m_ClipCount = 0;
    m_ClipStrings = strings;
    if (table != nullptr) {
        const s32 count = load<s32>(table);
        const u8* records = animation::selfRelative(table + 4);
        // The records must lie inside the image that holds the table.
        const u8* first = strings != nullptr ? strings->Image.get() : nullptr;
        const u8* last = first != nullptr ? first + strings->LoadedSize : nullptr;
        // Computed in 64 bits: 268435456 records of 16 bytes make 4294967296 bytes, which would
        // wrap to 0 in 32 bits and pass the size check.
        const u64 size = static_cast<u64>(count > 0 ? count : 0) * ClipRecordSize;
        // A table with a count of 0 is accepted without looking at its records pointer, and then
        // gets the range 0 to 1 below, like a missing table.
        if (count < 0 || first == nullptr || table < first || last - table < 16 ||
            (count > 0 &&
             (records == nullptr || records < first || records > last || size > static_cast<u64>(last - records)))) {
            os::Printer::log("animation clips: the clip table lies outside its file, not used", ELL_ERROR);
        } else {
            m_Clips = table;
            m_ClipRecords = records;
            m_ClipCount = count;
        }
    }
    if (m_Clips != nullptr && m_ClipCount != 0) {
        setClipIndex(0);
        return;
    }
    m_Start = 0.0f;
    m_End = 1.0f;
}

}  // namespace tessel::collada
