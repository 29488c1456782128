#pragma once

#include <cstdint>

#include "swfcore/core/Array.h"
#include "swfcore/core/String.h"
#include "swfcore/core/WeakRef.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/ASObject.h"
#include "swfcore/script/ActionBuffer.h"
#include "swfcore/script/SpriteControl.h"

namespace swfcore {

// The sprite that ActionScript 2 code addresses until the display list
// exists: a display object (class ids 1, 2, 4 and 57) with a frame count, a
// current frame (from 0), frame labels, a play state (0 playing, 1
// stopped), named children reached as members, a parent, the actions of
// each frame, a queue of action buffers and an environment of its own whose
// target is the sprite. Frame actions do not run on a goto; they run when
// the owner calls runFrame, as a player advancing the movie would.
class SpriteStandIn : public ASObject, public SpriteControl {
public:
    enum : int32_t { kDisplayObjectId = 4, kMovieClipId = 57 };

    SpriteStandIn(Player* player, int32_t frameCount);

    bool is(int32_t classId) const override
    {
        return classId == kSpriteId || classId == kDisplayObjectId || classId == kCharacterId ||
               classId == kMovieClipId || ASObject::is(classId);
    }
    bool getMember(const String& name, ASValue& result) override;
    ASEnvironment* getEnvironment() override;
    void pushReferents(Player& player) override;
    void clearRefs(int32_t mark) override;
    SpriteControl* getSpriteControl() override { return this; }

    int32_t getFrameCount() const override { return mFrameCount; }
    int32_t getCurrentFrame() const override { return mCurrentFrame; }
    // A frame outside the sprite is refused.
    bool gotoFrame(int32_t frame) override;
    // False when no frame has the label (names match ignoring ASCII case).
    bool gotoLabeledFrame(const String& label) override;
    void addFrameLabel(const String& label, int32_t frame);
    int32_t getPlayState() const override { return mPlayState; }
    void setPlayState(int32_t state) override { mPlayState = state; }
    bool removeFromParent() override;

    // A child under its instance name; it becomes the child's parent.
    void addChild(const String& name, SpriteStandIn* child);
    void removeChild(SpriteStandIn* child);
    void clearDisplayList() override;
    int32_t getChildCount() const { return mChildren.size(); }
    SpriteStandIn* getParent() { return mParent.get(); }
    const String& getName() const { return mName; }

    // Actions of a frame: run by runFrame and by the Call action.
    void addFrameActions(int32_t frame, const ActionBuffer& buffer);
    // Queues a buffer (a DoAction tag of the frame being shown).
    void queueActions(const ActionBuffer& buffer) override { mQueue.push_back(buffer); }
    // Runs the queued buffers in order, then empties the queue.
    void runQueuedActions();
    // Queues the actions of the frame and runs the queue.
    void runFrame(int32_t frame);
    // Runs the actions of the frame named by a number (from 1) or a label.
    void callFrame(const ASValue& frame) override;

protected:
    ~SpriteStandIn() override;

private:
    struct FrameActions {
        int32_t frame;
        ActionBuffer buffer;
    };
    struct Label {
        String name;
        int32_t frame;
    };
    struct Child {
        String name;
        StrongRef<SpriteStandIn> sprite;
    };

    int32_t mFrameCount;
    int32_t mCurrentFrame = 0;
    int32_t mPlayState = 0;
    Array<Label> mLabels;
    Array<Child> mChildren;
    Array<FrameActions> mFrameActions;
    Array<ActionBuffer> mQueue;
    WeakRef<SpriteStandIn> mParent;
    String mName;
    ASEnvironment mEnvironment;
};

}  // namespace swfcore
