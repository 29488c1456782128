#include "swfcore/swf/SoundHandler.h"

namespace swfcore {

int32_t SoundHandler::rateHz(uint32_t rateIndex)
{
    static const int32_t kRates[4] = {5512, 11025, 22050, 44100};
    return kRates[rateIndex & 3];
}

SoundHandler* get_sound_handler()
{
    return nullptr;
}

}  // namespace swfcore
