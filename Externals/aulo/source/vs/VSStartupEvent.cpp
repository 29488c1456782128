#include "aulo/vs/VSStartupEvent.h"

namespace aulo::vs {

VSStartupEvent::VSStartupEvent(const VSEventRecord& record) : VSEvent(record), mDurationSeconds(record.durationSeconds)
{
}

bool VSStartupEvent::AddSound(const VSSoundRecord& record)
{
    return mSounds.Count() == 0 && mSounds.Append(record);
}

}  // namespace aulo::vs
