#include "swfcore/core/Log.h"
#include "swfcore/core/Stream.h"
#include "swfcore/swf/MovieDefinition.h"
#include "swfcore/swf/SoundHandler.h"
#include "swfcore/swf/SoundInfo.h"
#include "swfcore/swf/TagLoaders.h"

namespace swfcore {

// The sound tags are read as far as a back end would need them; with none
// (the player has none) each stops at get_sound_handler, and closing the
// tag skips the sample data.

void define_sound_loader(Stream& in, int32_t, MovieDefinition*)
{
    // The header a back end would be handed with the samples. Without one
    // no sound character is made: the id stays undefined.
    in.readU16();    // SoundId
    in.readUInt(4);  // SoundFormat
    in.readUInt(2);  // SoundRate
    in.readUInt(1);  // SoundSize
    in.readUInt(1);  // SoundType
    in.readU32();    // SoundSampleCount
}

void start_sound_loader(Stream& in, int32_t, MovieDefinition* definition)
{
    const int32_t id = in.readU16();
    if (definition->getSoundSample(id) == nullptr) {
        // Only a back end would have defined the sound; without one the
        // unknown id is not worth a message.
        if (get_sound_handler() != nullptr) {
            log_message("start_sound_loader: sound_id %d is not defined\n", id);
        }
        return;
    }
    SoundInfo info;
    info.read(in);
}

void sound_stream_head_loader(Stream& in, int32_t, MovieDefinition*)
{
    in.readU8();  // playback format
    const uint32_t compression = in.readUInt(4);
    in.readUInt(2);  // rate
    in.readUInt(1);  // sample size
    in.readUInt(1);  // stereo
    in.readU16();    // sample count
    if (compression == SoundHandler::kFormatMp3) {
        in.readU16();  // latency seek
    }
    // Without a back end no stream sound is made, and the blocks that
    // follow find none.
}

void sound_stream_block_loader(Stream&, int32_t, MovieDefinition* definition)
{
    if (definition->getStreamSoundId() < 0) {
        return;
    }
    if (definition->getStreamSoundStartFrame() < 0) {
        definition->setStreamSoundStartFrame(definition->getLoadedFrames());
    }
}

}  // namespace swfcore
