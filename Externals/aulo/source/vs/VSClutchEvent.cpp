#include "aulo/vs/VSClutchEvent.h"

#include <algorithm>

namespace aulo::vs {

VSClutchEvent::VSClutchEvent(const VSEventRecord& record)
    : VSEvent(record),
      mFirstGear(record.firstGear),
      mIdleGear(record.idleGear),
      mVariations(std::clamp(record.variations, 0, kMaxVariations)),
      mHistory(std::clamp(record.history, 0, std::max(mVariations - 1, 0)))
{
}

}  // namespace aulo::vs
