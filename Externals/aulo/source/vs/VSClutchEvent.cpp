/*
 * Plays a random sound variation when the gear changes in a way that counts as a clutch action.
 * Process compares each block's gear with the previous one, draws a variation if the event may
 * play, and runs the voices. Variations come from a bag, and a ring holds recently drawn ones back
 * so that they do not repeat too soon.
 */
#include "aulo/vs/VSClutchEvent.h"

#include <algorithm>

#include "aulo/core/Timing.h"
#include "aulo/vs/VSBlockRecord.h"

namespace aulo::vs {

VSClutchEvent::VSClutchEvent(const VSEventRecord& record)
    : VSEvent(record),
      mFirstGear(record.firstGear),
      mIdleGear(record.idleGear),
      mPreviousGear(record.idleGear),
      mVariations(std::clamp(record.variations, 0, kMaxVariations)),
      mHistory(std::clamp(record.history, 0, std::max(mVariations - 1, 0))),
      mRandom(uint32_t(int64_t(GetTimeSeconds())))
{
    FillBag();
}

void VSClutchEvent::FillBag()
{
    for (int32_t i = 0; i < mVariations; ++i) {
        mBag[i] = i;
    }
    mBagCount = mVariations;
    mRingRead = 0;
    mRingCount = 0;
}

bool VSClutchEvent::FinishLoading()
{
    // A gear change without variations would draw from an empty bag.
    mVariations = CountAdded(mVariations);
    if (mVariations < 1) {
        return false;
    }
    // History stays below the number of variations, so at least one is left in the bag for each
    // draw.
    mHistory = std::min(mHistory, mVariations - 1);
    FillBag();
    return CreateVoices(mVariations, true);
}

uint32_t VSClutchEvent::NextRandom()
{
    mRandom = mRandom * 1103515245u + 12345u;
    return mRandom;
}

int32_t VSClutchEvent::DrawVariation()
{
    if (mBagCount <= 0) {
        return 0;
    }
    // The high bits: the low ones of this generator repeat with a period of
    // their range (the low two bits cycle through 4 values), which would
    // turn the draw into a fixed rotation.
    const int32_t i = int32_t((NextRandom() >> 16) % uint32_t(mBagCount));
    const int32_t v = mBag[i];
    // With 3 variations and a history of 1, drawing 0 leaves 2 and 1 in the bag. Drawing 1 next
    // puts 0 back, so the third draw is between 2 and 0. Without history the bag stays full and
    // repeats are possible.
    if (mHistory > 0) {
        mRing[(mRingRead + mRingCount) % mVariations] = v;
        ++mRingCount;
        mBag[i] = mBag[--mBagCount];
        if (mRingCount > mHistory) {
            mBag[mBagCount++] = mRing[mRingRead];
            mRingRead = (mRingRead + 1) % mVariations;
            --mRingCount;
        }
    }
    return v;
}

bool VSClutchEvent::Triggers(int32_t from, int32_t to) const
{
    if (from == to) {
        return false;
    }
    // With idle gear 0 and first gear 1, the changes 0 to 1 and 2 to 3 trigger, while 0 to 2 and 3
    // to 0 do not.
    return (from == mIdleGear && to == mFirstGear) || (from != mIdleGear && to != mIdleGear);
}

int32_t VSClutchEvent::Process(VSBlockRecord& block)
{
    const bool triggered = Triggers(mPreviousGear, block.gear);
    const int32_t direction = !triggered ? 0 : (block.gear > mPreviousGear ? 1 : -1);
    const bool plays = triggered && block.requestedState == 1 && mVoices.Count() > 0;
    if (plays) {
        Trigger(block, DrawVariation());
    }
    Run(block, plays);
    // Updated even when nothing played, so a change missed while the event was not requested is
    // not made up later.
    mPreviousGear = block.gear;
    return direction;
}

void VSClutchEvent::Reset()
{
    VSEvent::Reset();
    mPreviousGear = mIdleGear;
    FillBag();
}

}  // namespace aulo::vs
