/*
 * Plays a turbo dump sound when the boost, the product of an rpm and a load envelope, collapses
 * between two blocks. FinishLoading must create the voices and SetBoostEnvelopes must succeed
 * before Process can trigger anything. Process then compares each block with the values kept from
 * the one before and lets LevelOf choose the voice level from the boost that was lost.
 */
#include "aulo/vs/VSTurboDumpEvent.h"

#include <algorithm>
#include <cstring>

#include "aulo/vs/VSBlockRecord.h"

namespace aulo::vs {

VSTurboDumpEvent::VSTurboDumpEvent(const VSEventRecord& record)
    : VSEvent(record),
      mLevels(std::clamp(record.levels, 0, VSEventRecord::kMaxBoundaries - 1)),
      mBoostLayerId(record.boostLayerId),
      mThreshold(record.threshold),
      mMinimumDrop(record.minimumDrop)
{
    std::memcpy(mBoundaries, record.boundaries, sizeof(mBoundaries));
}

bool VSTurboDumpEvent::FinishLoading()
{
    // Without levels the band search has no boundary to read.
    mVoiceLevels = CountAdded(mLevels);
    return mVoiceLevels >= 1 && CreateVoices(mVoiceLevels, true);
}

// The envelopes are copied, so the event does not depend on the layer they came from. If either
// copy fails, mHasBoost stays false and Process never triggers.
bool VSTurboDumpEvent::SetBoostEnvelopes(const VSEnvelope& rpm, const VSEnvelope& load)
{
    mHasBoost = mRpmBoost.CopyFrom(rpm) && mLoadBoost.CopyFrom(load);
    return mHasBoost;
}

float VSTurboDumpEvent::Boost(int32_t rpm, float load) const
{
    return mRpmBoost.Evaluate(float(rpm)) * mLoadBoost.Evaluate(load);
}

// Rescales the boost above the threshold to 0..1 and finds its band. With threshold 0.2 and boost
// 0.6 the level is 0.5; boundaries 0, 0.3, 0.7 and three levels then give band 1. Boundary 0 is
// never read, and the search expects the others in ascending order.
int32_t VSTurboDumpEvent::LevelOf(float previousBoost) const
{
    const float scale = mThreshold < 1.0f ? 1.0f / (1.0f - mThreshold) : 0.0f;
    const float level = (previousBoost - mThreshold) * scale;
    int32_t j = 1;
    while (j < mLevels && mBoundaries[j] < level) {
        ++j;
    }
    const int32_t band = j - 1;
    // Fewer levels may have voices than the record names, so the band is held to the last one that
    // has.
    return band < mVoiceLevels ? band : mVoiceLevels - 1;
}

int32_t VSTurboDumpEvent::Process(VSBlockRecord& block)
{
    bool triggered = false;
    float boost = 0.0f;
    if (mHasBoost) {
        bool exact = true;
        float rpmMinimum;
        float loadMinimum;
        const float rpmBoost = mRpmBoost.EvaluateWithMinimum(float(block.rpm), float(mPreviousRpm), exact, rpmMinimum);
        const float loadBoost = mLoadBoost.EvaluateWithMinimum(block.load, mPreviousLoad, exact, loadMinimum);
        boost = rpmBoost * loadBoost;
        // The drop is measured down to the minimums reported for the step from the previous
        // inputs, not to the current boost.
        const float dropTo = rpmMinimum * loadMinimum;
        triggered = block.requestedState == 1 && mPreviousBoost - dropTo > mMinimumDrop &&
                    mPreviousBoost > mThreshold && block.load < 0.5f && mVoices.Count() > 0;
    }
    if (triggered) {
        Trigger(block, LevelOf(mPreviousBoost));
    }
    Run(block, triggered);
    // Stored only after the trigger test and LevelOf have used the old values.
    mPreviousBoost = boost;
    mPreviousLoad = block.load;
    mPreviousRpm = block.rpm;
    return 0;
}

// With previous boost 0, the first block after a reset cannot trigger as long as the threshold is
// not negative.
void VSTurboDumpEvent::Reset()
{
    VSEvent::Reset();
    mPreviousBoost = 0.0f;
    mPreviousLoad = 0.5f;
    mPreviousRpm = 0;
}

}  // namespace aulo::vs
