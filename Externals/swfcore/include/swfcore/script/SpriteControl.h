#pragma once

#include <cstdint>

namespace swfcore {

class ActionBuffer;
class ASObject;
class ASValue;
class String;

// What ActionScript 2 actions ask of a sprite's timeline (gotos, play and
// stop, Call, RemoveSprite, unloading). The interpreter sits below the
// display objects, so it reaches a sprite through this interface, which
// the timeline sprites implement (ASObject::getSpriteControl).
class SpriteControl {
public:
    // Frames count from 0. False for a frame outside the timeline.
    virtual bool gotoFrame(int32_t frame) = 0;
    virtual bool gotoLabeledFrame(const String& label) = 0;
    virtual int32_t getCurrentFrame() const = 0;
    virtual int32_t getFrameCount() const = 0;
    // 0 playing, 1 stopped.
    virtual void setPlayState(int32_t state) = 0;
    virtual int32_t getPlayState() const = 0;
    // Runs the actions of the frame named by a number (from 1) or a label.
    virtual void callFrame(const ASValue& frame) = 0;
    // Queues a buffer (a DoAction tag of the frame being shown).
    virtual void queueActions(const ActionBuffer& buffer) = 0;
    // Leaves the parent's display list; false without a parent.
    virtual bool removeFromParent() = 0;
    virtual void clearDisplayList() = 0;
    // Hands the sprite to its root movie's drag, or ends that drag; the
    // rectangle (left, top, right, bottom) counts only with `constrain`.
    virtual void startDragging(bool /*lockCenter*/, bool /*constrain*/, float /*left*/, float /*top*/, float /*right*/,
                               float /*bottom*/)
    {
    }
    virtual void stopDragging() {}
    // loadMovie's replacements, which need the movie reader and the render
    // handler above the interpreter: the movie, or the picture, at `path`
    // takes this sprite's place in its parent. The new display object, or
    // null when nothing could be loaded (the sprite then stays).
    virtual ASObject* replaceWithMovieFile(const String& /*path*/) { return nullptr; }
    virtual ASObject* replaceWithImageFile(const String& /*path*/) { return nullptr; }

protected:
    ~SpriteControl() = default;
};

}  // namespace swfcore
