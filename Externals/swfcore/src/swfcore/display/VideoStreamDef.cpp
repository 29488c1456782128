/*
 * Turns the video tags of a movie into character definitions, from which display instances are
 * made. One loader creates a definition and registers it under its id; the other finds it again by
 * id, and both pass the stream on to read, which branches on the tag code. A stream's defining tag
 * therefore has to come before its frame tags.
 */
#include "swfcore/display/VideoStreamDef.h"

#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/Stream.h"
#include "swfcore/display/VideoStreamInstance.h"
#include "swfcore/swf/MovieDefinition.h"
#include "swfcore/swf/Rect.h"

namespace swfcore {

VideoStreamDef::VideoStreamDef(Player* player, int32_t id) : CharacterDef(player, id) {}

void VideoStreamDef::read(Stream& in, int32_t tagCode)
{
    if (tagCode == kTagDefineVideoStream) {
        mFrameCount = in.readU16();
        mWidth = in.readU16();
        mHeight = in.readU16();
        // These 5, 2 and 1 bits fill one byte, so the codec id starts on a byte boundary. A byte
        // of 0x05 gives deblocking 2 and smoothing on.
        in.readUInt(5);
        mDeblocking = uint8_t(in.readUInt(2));
        mSmoothing = in.readUInt(1) != 0;
        mCodecId = in.readU8();
        return;
    }
    if (tagCode == kTagVideoFrame) {
        // The frame's data is left for the tag's end to skip; a frame
        // number at or past the count names no frame.
        in.readU16();
    }
}

void VideoStreamDef::getBounds(Rect& out)
{
    out = Rect();
    out.xMax = float(mWidth);
    out.yMax = float(mHeight);
}

Character* VideoStreamDef::createCharacterInstance(Character* parent, int32_t id)
{
    void* block = swf_new(sizeof(VideoStreamInstance));
    return block != nullptr ? new (block) VideoStreamInstance(getPlayer(), this, parent, id) : nullptr;
}

void video_stream_loader(Stream& in, int32_t tagCode, MovieDefinition* definition)
{
    const int32_t id = in.readU16();
    void* block = swf_new(sizeof(VideoStreamDef));
    if (block == nullptr) {
        return;
    }
    const StrongRef<VideoStreamDef> video(new (block) VideoStreamDef(definition->getPlayer(), id));
    video->read(in, tagCode);
    definition->addCharacter(id, video.get());
}

void video_frame_loader(Stream& in, int32_t tagCode, MovieDefinition* definition)
{
    const int32_t id = in.readU16();
    CharacterDef* found = definition->getCharacterDef(id);
    // The id may belong to another kind of character, so the class is checked before the cast.
    if (found == nullptr || !found->is(VideoStreamDef::kVideoStreamDefId)) {
        return;
    }
    static_cast<VideoStreamDef*>(found)->read(in, tagCode);
}

}  // namespace swfcore
