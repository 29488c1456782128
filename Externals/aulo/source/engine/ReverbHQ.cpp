/*
 * A DSP shell that forwards to a separately allocated ReverbHQC. If that allocation fails, the
 * object still exists, but Init, IsActive and the preset calls return false and Process writes
 * nothing.
 */
#include "aulo/engine/ReverbHQ.h"

#include <cstring>
#include <new>

#include "aulo/engine/ReverbHQC.h"

namespace aulo {

ReverbHQ::ReverbHQ() : mCore(new (std::nothrow) ReverbHQC()) {}

ReverbHQ::~ReverbHQ()
{
    delete mCore;
}

void ReverbHQ::Process(const int32_t* input, int32_t* output, int frames)
{
    if (mCore) {
        mCore->Process(input, output, frames);
    }
}

bool ReverbHQ::Init(float sampleRate, int channels, int flag)
{
    // The base class gets the settings even when the core is missing or refuses them.
    CustomDSP::Init(sampleRate, channels, flag);
    return mCore && mCore->Init(sampleRate, channels, flag);
}

bool ReverbHQ::IsActive(int flag)
{
    return mCore && mCore->IsActive(flag);
}

bool ReverbHQ::LoadBank(const char* fileName)
{
    return mCore && mCore->GetBank().loadBank(fileName);
}

bool ReverbHQ::SelectPreset(const char* name, float time)
{
    if (!mCore) {
        return false;
    }
    ReverbHQPreset preset;
    // FindPreset fills in the default preset when the name is unknown, so an unknown name still
    // switches the sound, to the defaults, and returns false.
    const bool found = mCore->GetBank().FindPreset(name, &preset);
    mCore->ApplyPreset(preset, time);
    return found;
}

bool ReverbHQ::ApplyPreset(const ReverbHQPreset& preset, float time)
{
    if (!mCore) {
        return false;
    }
    mCore->ApplyPreset(preset, time);
    return true;
}

}  // namespace aulo
