#include "aulo/vs/VSEvent.h"

#include <cstring>

namespace aulo::vs {

VSEvent::VSEvent(const VSEventRecord& record) : mType(record.type), mId(record.id), mGain(record.gain)
{
    std::memcpy(mName, record.name, sizeof(mName));
    mName[sizeof(mName) - 1] = 0;
}

bool VSEvent::AddVoice(const VSSoundRecord& record, int32_t voices)
{
    if (mSounds.Count() >= voices || !mSounds.Append(record)) {
        return false;
    }
    if (mSounds.Count() == voices && !mSounds.Append(record)) {
        mSounds.RemoveAt(mSounds.Count() - 1);
        return false;
    }
    return true;
}

}  // namespace aulo::vs
