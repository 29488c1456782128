/*
 * Holds the one sound back end the whole player shares and turns rate codes into hertz.
 */
#include "swfcore/swf/SoundHandler.h"

namespace swfcore {

int32_t SoundHandler::rateHz(uint32_t rateIndex)
{
    static const int32_t kRates[4] = {5512, 11025, 22050, 44100};
    // The mask keeps any index inside the table: 5 & 3 is 1, giving 11025.
    return kRates[rateIndex & 3];
}

namespace {

SoundHandler* sInstalledSoundHandler = nullptr;

}  // namespace

SoundHandler* get_sound_handler()
{
    SoundHandler* handler = sInstalledSoundHandler;
    return handler != nullptr && handler->isUsable() ? handler : nullptr;
}

SoundHandler* set_sound_handler(SoundHandler* handler)
{
    SoundHandler* previous = sInstalledSoundHandler;
    sInstalledSoundHandler = handler;
    return previous;
}

}  // namespace swfcore
