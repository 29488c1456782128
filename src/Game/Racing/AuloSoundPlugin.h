#pragma once

#include "Game/Racing/SoundPlugin.h"

namespace aulo {
class MinibusDataGeneratorInterface;
}

// A sound plug-in mixed by the audio engine: the sound manager attaches its
// data generator to a bus when it is registered and detaches it again when it
// is removed, so the generator must stay the same between the two.
class AuloSoundPlugin : public SoundPlugin {
public:
    virtual aulo::MinibusDataGeneratorInterface* GetDataGenerator() = 0;
};
