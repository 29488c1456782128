/*
 * Models a sprite as scripts see it: a current frame, frame labels, named children and action
 * buffers tied to frames. Parents hold their children by strong references, and a child's link
 * back to its parent is reset whenever it leaves the list. Actions run in the sprite's own
 * environment, either through a queue or directly when a frame is called. Because scripts may
 * change the sprite while they run, the running code works on copies and holds a reference to the
 * sprite.
 */
#include "swfcore/script/SpriteStandIn.h"

#include <cstdint>

#include "swfcore/core/CString.h"
#include "swfcore/script/BuiltinMethods.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/ScriptIndex.h"

namespace swfcore {

namespace {

// Closes the gap by moving later entries down, so their order is kept: removing index 1 from a, b,
// c leaves a, c. The index must be valid.
template <class T>
void remove_sprite_entry(Array<T>& entries, int32_t index)
{
    for (int32_t i = index; i + 1 < entries.size(); ++i) {
        entries[i] = entries[i + 1];
    }
    entries.resize(entries.size() - 1);
}

}  // namespace

// A frame count of zero or less becomes 1, so frame 0 is always a valid target for gotoFrame.
SpriteStandIn::SpriteStandIn(Player* player, int32_t frameCount)
    : ASObject(player), mFrameCount(frameCount > 0 ? frameCount : 1), mEnvironment(player, -1)
{
    // The environment's hold on its sprite is let go by clearRefs, as the
    // collector takes a dead sprite down.
    mEnvironment.setTarget(this);
}

SpriteStandIn::~SpriteStandIn()
{
    mQueue.reserve(0);
    mFrameActions.reserve(0);
    mChildren.reserve(0);
}

// Children are searched first and without regard to case, so a child hides a built-in or ordinary
// member of the same name. Among children with equal names the one added first wins.
bool SpriteStandIn::getMember(const String& name, ASValue& result)
{
    for (const Child& child : mChildren) {
        if (string_compare_nocase(child.name.c_str(), name.c_str()) == 0) {
            result.setObject(child.sprite.get());
            return true;
        }
    }
    if (name.equals("_parent") && getParent() != nullptr) {
        result.setObject(getParent());
        return true;
    }
    if ((name.equals("_root") || name.equals("_level0")) && getRoot() != nullptr) {
        result.setObject(getRoot());
        return true;
    }
    return ASObject::getMember(name, result);
}

ASEnvironment* SpriteStandIn::getEnvironment()
{
    return &mEnvironment;
}

// Hands the children to the player's marking pass, besides what the base class reports, and marks
// what the environment holds.
void SpriteStandIn::pushReferents(Player& player)
{
    ASObject::pushReferents(player);
    for (const Child& child : mChildren) {
        player.pushMarked(child.sprite.get());
    }
    mEnvironment.markAlive();
}

void SpriteStandIn::clearRefs(int32_t mark)
{
    ASObject::clearRefs(mark);
    mEnvironment.clearRefs(mark);
    // Children whose mark is older than the current one were not reached. Going backwards means a
    // removal shifts only entries that were already checked.
    for (int32_t i = mChildren.size() - 1; i >= 0; --i) {
        if (mChildren[i].sprite->getMark() < mark) {
            remove_sprite_entry(mChildren, i);
        }
    }
}

// Frames count from 0, so a sprite of 3 frames takes 0 to 2. Only the position changes; no frame
// actions run.
bool SpriteStandIn::gotoFrame(int32_t frame)
{
    if (frame < 0 || frame >= mFrameCount) {
        return false;
    }
    mCurrentFrame = frame;
    return true;
}

bool SpriteStandIn::removeFromParent()
{
    SpriteStandIn* parent = getParent();
    if (parent == nullptr) {
        return false;
    }
    // This may drop the last reference to the sprite, so no member may be used after it.
    parent->removeChild(this);
    return true;
}

bool SpriteStandIn::gotoLabeledFrame(const String& label)
{
    for (const Label& entry : mLabels) {
        if (string_compare_nocase(entry.name.c_str(), label.c_str()) == 0) {
            // A matching label counts as found even if gotoFrame refuses its frame number.
            gotoFrame(entry.frame);
            return true;
        }
    }
    return false;
}

void SpriteStandIn::addFrameLabel(const String& label, int32_t frame)
{
    mLabels.push_back(Label{label, frame});
}

void SpriteStandIn::addChild(const String& name, SpriteStandIn* child)
{
    if (child == nullptr) {
        return;
    }
    child->mParent = this;
    child->mName = name;
    mChildren.push_back(Child{name, StrongRef<SpriteStandIn>(child)});
}

void SpriteStandIn::removeChild(SpriteStandIn* child)
{
    for (int32_t i = 0; i < mChildren.size(); ++i) {
        if (mChildren[i].sprite.get() == child) {
            // The link is reset while the list's reference still keeps the child alive; removing
            // the entry may destroy it.
            child->mParent = nullptr;
            remove_sprite_entry(mChildren, i);
            return;
        }
    }
}

void SpriteStandIn::clearDisplayList()
{
    // Children held elsewhere outlive the list, so their parent links must be reset before it is
    // emptied.
    for (Child& child : mChildren) {
        child.sprite->mParent = nullptr;
    }
    mChildren.clear();
}

void SpriteStandIn::addFrameActions(int32_t frame, const ActionBuffer& buffer)
{
    mFrameActions.push_back(FrameActions{frame, buffer});
}

void SpriteStandIn::runQueuedActions()
{
    // Buffers queued while the queue runs wait for the next call.
    Array<ActionBuffer> queue;
    queue.reserve(mQueue.size());
    for (const ActionBuffer& buffer : mQueue) {
        queue.push_back(buffer);
    }
    mQueue.clear();
    // An action may release the last outside reference to this sprite, whose environment is still
    // in use by the loop.
    StrongRef<SpriteStandIn> keep(this);
    for (ActionBuffer& buffer : queue) {
        buffer.executeActions(mEnvironment);
    }
}

// Adds the frame's buffers in the order they were registered, then runs the queue, including
// whatever was already waiting in it. The current frame doesn't change.
void SpriteStandIn::runFrame(int32_t frame)
{
    for (const FrameActions& entry : mFrameActions) {
        if (entry.frame == frame) {
            queueActions(entry.buffer);
        }
    }
    runQueuedActions();
}

// Runs a frame's actions at once, bypassing the queue and leaving the current frame alone. A
// string is tried as a label first and read as a number only if no label gave an index; undefined
// leaves the index at -1.
void SpriteStandIn::callFrame(const ASValue& frame)
{
    int32_t index = -1;
    if (frame.isString()) {
        for (const Label& entry : mLabels) {
            if (string_compare_nocase(entry.name.c_str(), frame.getStringRef().c_str()) == 0) {
                index = entry.frame;
            }
        }
        double number = 0;
        if (index < 0 && string_to_number(frame.getStringRef().c_str(), &number)) {
            index = script_index(number);
        }
    } else if (!frame.isUndefined()) {
        index = script_index(frame.toNumber());
    }
    StrongRef<SpriteStandIn> keep(this);
    for (int32_t i = 0; i < mFrameActions.size(); ++i) {
        if (mFrameActions[i].frame == index) {
            // Copied, and the loop goes by index, because a script may add frame actions and move
            // the array's storage during the run.
            ActionBuffer buffer = mFrameActions[i].buffer;
            buffer.executeActions(mEnvironment);
        }
    }
}

}  // namespace swfcore
