#pragma once

#include <cstdint>

#include "swfcore/script/ActionBuffer.h"

namespace swfcore {

class SpriteControl;
class Stream;

// The frame action a DoAction tag (12) becomes: its buffer, queued on the
// sprite whose frame is shown; the sprite runs it once the frame is built.
class DoActionTag {
public:
    static constexpr int32_t kCode = 12;
    static constexpr int32_t kInitCode = 59;

    // Reads the actions from the open tag's body.
    void read(Stream& stream) { mBuffer.read(stream); }
    // A DoInitAction body (59): the 16-bit id of its sprite, then actions.
    int32_t readInit(Stream& stream);
    void execute(SpriteControl* sprite);
    bool isActionTag() const { return true; }
    int32_t getFilePosition() const { return mBuffer.getFilePosition(); }
    ActionBuffer& getBuffer() { return mBuffer; }

private:
    ActionBuffer mBuffer;
};

}  // namespace swfcore
