#pragma once

#include <cstdint>

#include "swfcore/swf/CharacterDef.h"

namespace swfcore {

class MovieDefinition;
class Stream;

// An embedded video stream (DefineVideoStream). The player decodes no
// video: the header gives the character its size, and the frames are
// counted but never kept.
class VideoStreamDef : public CharacterDef {
public:
    static constexpr int32_t kVideoStreamDefId = 16;
    static constexpr int32_t kTagDefineVideoStream = 60;
    static constexpr int32_t kTagVideoFrame = 61;

    VideoStreamDef(Player* player, int32_t id);

    bool is(int32_t classId) const override { return classId == kVideoStreamDefId || CharacterDef::is(classId); }
    // The stream header (tag 60, after the character id) or one frame's
    // number (tag 61, after the stream id); a frame beyond the header's
    // count is ignored.
    void read(Stream& in, int32_t tagCode);
    // (0, width) x (0, height), pixels.
    void getBounds(Rect& out) override;
    Character* createCharacterInstance(Character* parent, int32_t id) override;

    int32_t getFrameCount() const { return mFrameCount; }
    uint16_t getWidth() const { return mWidth; }
    uint16_t getHeight() const { return mHeight; }
    uint8_t getDeblocking() const { return mDeblocking; }
    bool getSmoothing() const { return mSmoothing; }
    uint8_t getCodecId() const { return mCodecId; }

protected:
    ~VideoStreamDef() override = default;

private:
    // Frames are counted, not kept: with no decoder every frame's slot
    // would stay empty, and a count of 65535 costs no memory this way.
    int32_t mFrameCount = 0;
    uint16_t mWidth = 0;
    uint16_t mHeight = 0;
    uint8_t mDeblocking = 0;
    bool mSmoothing = false;
    uint8_t mCodecId = 0;
};

// DefineVideoStream: a new definition in the dictionary.
void video_stream_loader(Stream& in, int32_t tagCode, MovieDefinition* definition);
// VideoFrame: read only when the stream id names a video definition;
// otherwise skipped.
void video_frame_loader(Stream& in, int32_t tagCode, MovieDefinition* definition);

}  // namespace swfcore
