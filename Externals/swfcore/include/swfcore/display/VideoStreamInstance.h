#pragma once

#include <cstdint>

#include "swfcore/core/StrongRef.h"
#include "swfcore/display/Character.h"

namespace swfcore {

class ASPackage;
class VideoStreamDef;

// A video display object: an invisible placeholder of the declared size
// that holds what scripts attach to it (attachVideo in ActionScript 2,
// attachNetStream in ActionScript 3). It draws nothing and never advances.
class VideoStreamInstance : public Character {
public:
    static constexpr int32_t kVideoInstanceId = 18;

    // 1 x 1 without a definition, else the definition's size.
    VideoStreamInstance(Player* player, VideoStreamDef* definition, Character* parent, int32_t id);

    bool is(int32_t classId) const override { return classId == kVideoInstanceId || Character::is(classId); }
    // The ordinary members, then attachVideo.
    bool getMember(const String& name, ASValue& result) override;
    void pushReferents(Player& player) override;
    void clearRefs(int32_t mark) override;
    void advance(float deltaSeconds) override;
    // (0, width) x (0, height) through the local matrix.
    void getBoundsInParent(Rect& rect) override;
    CharacterDef* getCharacterDef() override;

    void setSize(int16_t width, int16_t height);
    int16_t getWidth() const { return mWidth; }
    int16_t getHeight() const { return mHeight; }
    ASObject* getAttachedStream() { return mAttachedStream.get(); }
    void setAttachedStream(ASObject* stream) { mAttachedStream = stream; }

protected:
    ~VideoStreamInstance() override;

private:
    int16_t mWidth = 1;
    int16_t mHeight = 1;
    StrongRef<VideoStreamDef> mDefinition;
    StrongRef<ASObject> mAttachedStream;
};

// Adds the Video class (320 x 240 unless told otherwise, attachNetStream)
// to a flash.media package.
void addVideoClass(Player* player, ASPackage* package);

}  // namespace swfcore
