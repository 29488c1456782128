#include "aulo/vs/VSTurboDumpEvent.h"

#include <algorithm>
#include <cstring>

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

}  // namespace aulo::vs
