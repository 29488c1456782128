/*
 * Runs a sprite's timeline and the scripts bound to it. Frame tags place, move, replace and remove
 * children in the display list and queue their actions in mActionList; advance steps the frame,
 * then runs the enterFrame handler, the queued actions and frame script, and the children, in that
 * order. A goto rebuilds the display list at once but leaves the target's actions in
 * mGotoActionList for the next advance. ActionScript 2 and 3 share the timeline and differ in when
 * classes are applied and how events arrive. Script objects the sprite holds are reported to the
 * collector in pushReferents and dropped in clearRefs.
 */
#include "swfcore/display/SpriteInstance.h"

#include <cstring>

#include "swfcore/builtins/ASFilter.h"
#include "swfcore/builtins/Geometry.h"
#include "swfcore/core/FiniteFloat.h"
#include "swfcore/core/Log.h"
#include "swfcore/core/ProfilerCategories.h"
#include "swfcore/display/EffectRecord.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/render/RenderHandler.h"
#include "swfcore/script/ASArray.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/ASEvent.h"
#include "swfcore/script/ASFunction.h"
#include "swfcore/script/BuiltinMethods.h"
#include "swfcore/script/CallDepthScope.h"
#include "swfcore/script/CallMethod.h"
#include "swfcore/script/EventId.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/ScriptIndex.h"
#include "swfcore/script/abc_def.h"
#include "swfcore/script/as_3_function.h"
#include "swfcore/swf/ClipEvent.h"
#include "swfcore/swf/ExecuteTag.h"
#include "swfcore/swf/MovieDefImpl.h"
#include "swfcore/swf/MovieDefinition.h"
#include "swfcore/swf/PlaceObjectTag.h"
#include "zkf/core/Clock.h"
#include "zkf/core/ProfilerScope.h"

namespace swfcore {

namespace {

// Frame actions are few: the local copies of a list keep this many without
// allocating.
constexpr int32_t kInlineActions = 32;
// Room the entry script's environment has.
constexpr int32_t kEntryStackSize = 1000;

// Without a player the answer is false, so such a sprite takes the ActionScript 2 paths.
bool is_as3(const Player* player)
{
    return player != nullptr && player->isAS3();
}

// The names that make an ActionScript 2 sprite a mouse target.
constexpr const char* kMouseHandlerNames[] = {"onKeyPress", "onRelease",        "onDragOver", "onDragOut",
                                              "onPress",    "onReleaseOutside", "onRollOut",  "onRollOver"};

}  // namespace

// A sprite made without a root becomes its own root. The player may be null; the prototype and the
// mouse setting are then left alone.
SpriteInstance::SpriteInstance(Player* player, MovieDefinition* definition, SpriteInstance* root, Character* parent,
                               int32_t id)
    : DisplayObjectContainer(player, parent, id, kSpriteClassId), mDefinition(definition)
{
    mRoot = root != nullptr ? root : this;
    // The state exists just for a movie definition with init actions, so elsewhere a null
    // mInitActionState means there is nothing to track. The type check has to come before the cast
    // to MovieDefImpl.
    if (definition != nullptr && definition->is(CharacterDef::kMovieDefinitionId) &&
        static_cast<MovieDefImpl*>(definition)->hasInitActions()) {
        mInitActionState = std::make_unique<InitActionState>();
        // One flag per frame, 0 until executeFrameTags has run that frame's init tags for this
        // instance.
        mInitActionState->done.resize(definition->getFrameCount());
        for (uint8_t& done : mInitActionState->done) {
            done = 0;
        }
    }
    if (player != nullptr && player->getSpritePrototype() != nullptr) {
        setPrototype(player->getSpritePrototype());
    }
    if (is_as3(player)) {
        setMouseEnabled(true);
    }
}

SpriteInstance::~SpriteInstance() = default;

// Made on first use, so a sprite that never runs actions has none. The sprite owns it; callers get
// a plain pointer that must not outlive the sprite.
ASEnvironment* SpriteInstance::getEnvironment()
{
    if (mEnvironment == nullptr) {
        mEnvironment = std::make_unique<ASEnvironment>(getPlayer(), -1);
        // The environment's hold on its sprite is let go by clearRefs, as
        // the collector takes a dead sprite down.
        mEnvironment->setTarget(this);
    }
    return mEnvironment.get();
}

bool SpriteInstance::getMember(const String& name, ASValue& result)
{
    // Named children answer first, as members of their parent; the
    // MovieClip methods come after the object's own members.
    if (Character* child = getDisplayList().getByName(name)) {
        result.setObject(child);
        return true;
    }
    if (DisplayObjectContainer::getMember(name, result)) {
        return true;
    }
    return get_builtin_method(kSpriteMethods, name, &result);
}

// Lists the object's own members first, then the children. Unnamed children are left out, since
// there is no name under which getMember could find them.
void SpriteInstance::enumerate(Array<ASValue>& names)
{
    DisplayObjectContainer::enumerate(names);
    DisplayList& list = getDisplayList();
    for (int32_t i = 0; i < list.size(); ++i) {
        const String& childName = list.at(i)->getName();
        if (childName.length() > 0) {
            ASValue name;
            name.setString(childName);
            names.push_back(name);
        }
    }
}

// Answers the built-in properties by index; an index not handled here goes on to the base class. A
// true return means the property exists, even where its value is null.
bool SpriteInstance::getStandardMember(int32_t index, ASValue& result)
{
    switch (index) {
    case 4:  // _currentframe: scripts count frames from 1
        result.setNumber(mCurrentFrame + 1);
        return true;
    case 5:  // _totalframes
        result.setNumber(getFrameCount());
        return true;
    case 12:  // _framesloaded
        result.setNumber(getLoadedFrameCount());
        return true;
    case 41:  // enabled
        result.setBool(mEnabled);
        return true;
    case 53: {  // currentLabel: the latest label at or before the frame
        // The null set here stays as the answer when no label lies at or before the current frame.
        result.setObject(nullptr);
        if (mDefinition.get() == nullptr) {
            return true;
        }
        Array<FrameLabel> labels;
        mDefinition->getFrameLabels(labels);
        for (const FrameLabel& label : labels) {
            // The last match wins, which relies on the labels coming in ascending frame order.
            // With "intro" at 0 and "loop" at 10, frame 12 matches both and ends with "loop",
            // while frame 5 gives "intro".
            if (label.frame <= mCurrentFrame) {
                result.setString(*label.label);
            }
        }
        return true;
    }
    case 54:  // currentLabels
        result.setObject(mDefinition.get() != nullptr ? mDefinition->getFrameLabels() : nullptr);
        return true;
    case 42:
        result.setObject(getTransform());
        return true;
    case 49:
        result.setObject(getGraphics());
        return true;
    case 50:
        result.setObject(mFiltersArray.get());
        return true;
    case 103:  // _fov: the root's perspective
        if (RootMovie* root = getRootMovie()) {
            result.setNumber(root->getFieldOfView());
        }
        return true;
    default:
        return DisplayObjectContainer::getStandardMember(index, result);
    }
}

// A true return means the value is fully dealt with here. A false return lets the caller also
// store it as an ordinary member, which is why some cases act on the value and still return false.
bool SpriteInstance::setStandardMember(int32_t index, const ASValue& value)
{
    switch (index) {
    case 41:
        mEnabled = value.toBool();
        return true;
    case 42:
        return false;
    case 50:
        setFiltersArray(value);
        return true;
    case 103:
        if (RootMovie* root = getRootMovie()) {
            root->setFieldOfView(float(value.toNumber()));
        }
        return true;
    // The 3D and reflection settings take effect and then also land as
    // ordinary members, which is what scripts read back.
    case 104:
        set3D();
        getTransformExtra().sortByCameraDistance = value.toBool();
        return false;
    case 105:
        getTransformExtra().reflectionDistance = float(value.toNumber());
        getTransformExtra().reflection = true;
        return false;
    case 106:
        getTransformExtra().reflectionAlpha = float(value.toNumber());
        getTransformExtra().reflection = true;
        return false;
    default:
        return DisplayObjectContainer::setStandardMember(index, value);
    }
}

// Takes the filters over from a script array. A value that is no array changes nothing; an empty
// array sets an empty filter list.
void SpriteInstance::setFiltersArray(const ASValue& value)
{
    ASArray* array = as_array(value.toObject());
    if (array == nullptr) {
        return;
    }
    EffectRecord effect;
    for (const ASValue& element : array->values()) {
        auto* filter = as_cast<ASFilter::kFilterId, ASFilter>(element.toObject());
        // Elements that are no filter, and filters of the bitmap kind, are skipped without an
        // error, so the record can hold fewer filters than the array.
        if (filter != nullptr && filter->getKind() != ASFilter::kBitmapFilter) {
            effect.filters.push_back(filter->record());
        }
    }
    setFilters(effect);
    // The script's own array is kept, skipped elements included, so reading the property gives
    // back the same object. Elements added to it later do not reach the display until the array is
    // assigned again, because the record was built above.
    mFiltersArray = array;
}

// One transform object serves the sprite for as long as it is held. A new one is returned as made;
// on later reads the existing one is refreshed first, so that a script's earlier reference and the
// new one are the same object.
ASObject* SpriteInstance::getTransform()
{
    if (!mTransform) {
        mTransform = makeTransform(getPlayer(), this);
        return mTransform.get();
    }
    if (auto* transform = as_cast<ASTransform::kTransformId, ASTransform>(mTransform.get())) {
        transform->refresh();
    }
    return mTransform.get();
}

// The marking half of a collection. A script object that clearRefs tests must be pushed here as
// well, or it would keep an old mark and be dropped while the sprite still uses it.
void SpriteInstance::pushReferents(Player& player)
{
    DisplayObjectContainer::pushReferents(player);
    if (mTransform) {
        player.pushMarked(mTransform.get());
    }
    if (mCanvas) {
        player.pushMarked(mCanvas.get());
    }
    if (mGraphics) {
        player.pushMarked(mGraphics.get());
    }
    if (mFiltersArray) {
        player.pushMarked(mFiltersArray.get());
    }
    if (mEnvironment != nullptr) {
        mEnvironment->markAlive();
    }
    if (mFrameScripts != nullptr) {
        for (const FrameScript& script : *mFrameScripts) {
            if (script.function.get() != nullptr) {
                player.pushMarked(script.function.get());
            }
        }
    }
    // Scripts waiting to be called need marks of their own: addFrameScript can replace the table's
    // entry while the old function still waits in one of these two slots.
    for (ASFunction* script : {mFrameScript.get(), mGotoFrameScript.get()}) {
        if (script != nullptr) {
            player.pushMarked(script);
        }
    }
}

// The sweeping half of a collection. An object whose mark is below the given one was not reached
// in this cycle, so the reference to it is let go.
void SpriteInstance::clearRefs(int32_t mark)
{
    DisplayObjectContainer::clearRefs(mark);
    if (mTransform && mTransform->getMark() < mark) {
        mTransform = nullptr;
    }
    if (mFiltersArray && mFiltersArray->getMark() < mark) {
        mFiltersArray = nullptr;
    }
    if (mEnvironment != nullptr) {
        mEnvironment->clearRefs(mark);
    }
    // The children get the same pass from here, so one call on a sprite covers the tree below it.
    for (int32_t i = 0; i < getDisplayList().size(); ++i) {
        getDisplayList().at(i)->clearRefs(mark);
    }
    // Frame scripts the cycle left unmarked belong to a cycle of garbage.
    auto unmarked = [mark](const StrongRef<ASFunction>& function) {
        return function.get() != nullptr && function->getMark() < mark;
    };
    if (mFrameScripts != nullptr) {
        for (FrameScript& script : *mFrameScripts) {
            if (unmarked(script.function)) {
                script.function = nullptr;
            }
        }
    }
    if (unmarked(mFrameScript)) {
        mFrameScript = nullptr;
    }
    if (unmarked(mGotoFrameScript)) {
        mGotoFrameScript = nullptr;
    }
}

// A sprite without a definition, such as an empty clip, counts as having one frame. Frame 0 is
// therefore valid for it, and playing never changes its frame.
int32_t SpriteInstance::getFrameCount() const
{
    return mDefinition.get() != nullptr ? mDefinition->getFrameCount() : 1;
}

int32_t SpriteInstance::getLoadedFrameCount() const
{
    return mDefinition.get() != nullptr ? mDefinition->getLoadedFrames() : 1;
}

// Flags the sprite and its ancestors up to the top, not the sprite alone. Code that gives a
// resting sprite something to do, such as a goto, a play state or a handler, has to call this.
void SpriteInstance::markNeedsAdvance()
{
    for (Character* c = this; c != nullptr; c = c->getParent()) {
        c->setNeedsAdvance(true);
    }
}

// Does one step of the sprite. The first call constructs it, fires the load event and shows the
// current frame without moving on; later calls step the frame. What is left in needs at the end
// decides whether the sprite asks for another advance.
void SpriteInstance::advance(float deltaSeconds)
{
    // A script run below may remove this sprite from its parent. This reference keeps it alive,
    // and it has to be declared before the timer: locals are destroyed in reverse order, so the
    // timer's last write still finds a living sprite.
    const StrongRef<SpriteInstance> keep(this);
    // The developer tools' timings: how long the last advance took.
    struct Timer {
        SpriteInstance& sprite;
        uint64_t start = zkf::GetMicroseconds();
        // Being in a destructor, the time is recorded on the early return for hidden sprites too.
        ~Timer() { sprite.setLastAdvanceTime(int32_t(uint32_t(zkf::GetMicroseconds() - start))); }
    } timer{*this};
    if (!mConstructed) {
        {
            const zkf::debugger::ProfilerScope scope("[SwfCore] construct", nullptr, get_profiler_category(SPC_UPDATE));
            construct(ASValue());
        }
        onEvent(EventId(EventId::kLoad));
    }
    // A hidden sprite stands still: no drag, no frame step, no handler and no children. Its
    // advance flag is left as it was. The first advance gets past this test even when hidden, so
    // that construction is completed.
    if (!isVisible() && mConstructed) {
        return;
    }
    // Actions left over from a goto count as work, even if running them leaves nothing behind.
    bool needs = mGotoActionList.size() > 0;
    if (updateDrag()) {
        needs = true;
    }

    // Gotos made by these actions queue again; the pass limit ends loops
    // between scripts that keep going to each other's frames.
    int32_t passes = 0;
    while (mGotoActionList.size() > 0) {
        alignas(ActionBuffer) unsigned char storage[kInlineActions * sizeof(ActionBuffer)];
        Array<ActionBuffer> local(storage, kInlineActions, Array<ActionBuffer>::kSpillToHeap);
        for (const ActionBuffer& buffer : mGotoActionList) {
            local.push_back(buffer);
        }
        // The list is emptied before the actions run, from a copy. An action that calls gotoFrame
        // clears and refills mGotoActionList, which would break a loop going over it directly.
        mGotoActionList.clear();
        executeActions(local);
        ++passes;
        if (passes >= kMaxGotoPasses) {
            log_message("stop recursive loop gotoAndPlay/gotoAndStop (more than 10)");
            break;
        }
    }
    // The goto's frame script runs after its queued actions and before the frame steps on, so a
    // script that stops the clip keeps it on the frame it went to.
    if (mGotoFrameScript.get() != nullptr) {
        callFrameScript(mGotoFrameScript);
    }

    if (mPlayState == kPlaying) {
        const int32_t frameCount = getFrameCount();
        needs = needs || frameCount > 1;
        const int32_t previous = mCurrentFrame;
        // On the first advance mConstructed is still false, and the frame stays where it is.
        if (mConstructed) {
            int32_t next = mCurrentFrame + 1;
            // Past the last frame the timeline wraps to the first: with 3 frames, frame 2 gives 3
            // and then 0. With a single frame, 1 wraps to 0 as well, so the frame does not change
            // and its tags are not run again.
            if (next >= frameCount) {
                next = 0;
            }
            mCurrentFrame = int16_t(next);
        }
        if (mCurrentFrame != previous) {
            if (mCurrentFrame == 0 && frameCount > 1) {
                // Has to come before the first frame's tags run: children from later frames go,
                // while those the first frame places can stay and be moved instead of made anew.
                removeChildrenNotPlacedAtFirstFrame();
            }
            executeFrameTags(mCurrentFrame, false);
            needs = true;
        }
    }
    if (mHasEnterFrameHandler) {
        if (mConstructed) {
            onEvent(EventId(EventId::kEnterFrame));
        }
        needs = true;
    }
    // Read before runFrameActions empties the list. A goto among those actions leaves its work in
    // mGotoActionList, and this makes sure another advance comes to run it.
    needs = needs || mActionList.size() > 0;
    runFrameActions();
    if (getDisplayList().advanceChildren(deltaSeconds)) {
        needs = true;
    }
    // Overwrites the flag as set by anything called above, so work that must bring another advance
    // has to show up in needs.
    setNeedsAdvance(needs);
    mConstructed = true;
}

// Moves the sprite with the mouse if it is the root's drag target. Returns whether it was dragged,
// which keeps the sprite advancing for as long as the drag lasts.
bool SpriteInstance::updateDrag()
{
    RootMovie* root = getRootMovie();
    if (root == nullptr) {
        return false;
    }
    DragState drag;
    root->getDragState(drag);
    if (drag.target.get() != this) {
        return false;
    }
    int32_t mouseX = 0;
    int32_t mouseY = 0;
    int32_t buttons = 0;
    root->getMouseState(mouseX, mouseY, buttons);
    float x = float(mouseX);
    float y = float(mouseY);
    // The mouse comes in the root's coordinates, while the sprite's position is in its parent's.
    // The inverse of the parent's world matrix takes the point there, so the offsets and limits
    // below are in parent space too.
    if (Character* parent = getParent()) {
        Matrix inverse;
        inverse.setInverse(parent->getWorldMatrix());
        inverse.transformPoint(x, y, x, y);
    }
    Matrix m = getMatrix();
    if (!drag.lockCenter) {
        // The grab point stays under the mouse.
        if (!drag.hasOffset) {
            drag.offsetX = x - m.tx;
            drag.offsetY = y - m.ty;
            drag.hasOffset = true;
            // The drag state here is a local copy, so the new offset has to be written back;
            // otherwise each update would measure it afresh and the sprite would never move.
            root->setDragState(drag);
        }
        x -= drag.offsetX;
        y -= drag.offsetY;
    }
    // Has to come before the limits: a NaN compares false with both ends and would pass through
    // the clamp.
    x = set_finite_float(x);
    y = set_finite_float(y);
    if (drag.constrain) {
        // The limits hold the sprite's own position, not the mouse: an x of 120 with xMax 110
        // gives 110.
        x = x < drag.xMin ? drag.xMin : (x > drag.xMax ? drag.xMax : x);
        y = y < drag.yMin ? drag.yMin : (y > drag.yMax ? drag.yMax : y);
    }
    m.tx = x;
    m.ty = y;
    setMatrix(m);
    return true;
}

// Hands the drag to the root, which holds the state that updateDrag reads. Nothing moves until the
// next advance. The limits are copied just when constrain is set.
void SpriteInstance::startDragging(bool lockCenter, bool constrain, float left, float top, float right, float bottom)
{
    RootMovie* root = getRootMovie();
    if (root == nullptr) {
        return;
    }
    DragState state;
    state.target = this;
    state.lockCenter = lockCenter;
    state.constrain = constrain;
    if (constrain) {
        state.xMin = left;
        state.yMin = top;
        state.xMax = right;
        state.yMax = bottom;
    }
    root->startDrag(state);
}

void SpriteInstance::stopDragging()
{
    if (RootMovie* root = getRootMovie()) {
        root->stopDrag();
    }
}

// Used when the timeline wraps to its start. Children at depths the first frame's tags name are
// kept, the other timeline children are removed; with no tags in the first frame there is nothing
// to keep.
void SpriteInstance::removeChildrenNotPlacedAtFirstFrame()
{
    const Array<ExecuteTag*>* tags = mDefinition.get() != nullptr ? mDefinition->getPlaylist(0) : nullptr;
    if (tags == nullptr || tags->size() == 0) {
        getDisplayList().removeTimelineCharacters();
        return;
    }
    Array<uint16_t> depths;
    for (ExecuteTag* tag : *tags) {
        // The key holds the depth above the low 16 bits and the character id in them: 196615 is 3
        // * 65536 + 7, so the shift gives depth 3. A negative key is entered as 0xFFFF.
        const int64_t key = tag->getDepthIdKey();
        // Tags that neither add nor replace keep no depth.
        depths.push_back(uint16_t(key >= 0 ? key >> 16 : 0xFFFF));
    }
    getDisplayList().removeTimelineCharactersExcept(depths);
}

// Builds one frame. With stateOnly the tags run through executeState, as gotoFrame does for frames
// it passes over; otherwise through execute. Actions end up queued, not run, and mCurrentFrame is
// left for the caller to set.
void SpriteInstance::executeFrameTags(int32_t frame, bool stateOnly)
{
    const StrongRef<SpriteInstance> keep(this);
    MovieDefinition* definition = mDefinition.get();
    if (definition == nullptr) {
        return;
    }
    // A new child runs its first frame while it is placed, so a sprite that
    // places itself (or a pair that place each other) nests without end; the
    // frames count as call levels and the innermost one is left empty (the
    // frame that placed it then cuts the nested frames, below).
    const CallDepthScope depth(getPlayer());
    if (!depth.entered()) {
        return;
    }
    // A count and not a flag, because a tag can start a script that builds another frame of this
    // same sprite. cutNestedFrames reads it to see who is in the middle of a frame.
    ++mFrameTagsRunning;
    // Init tags run before the frame's other tags, and once per instance for each frame. Whatever
    // mActionList holds afterwards moves to a queue of its own, which doInitActions runs, so it
    // does not mix with the frame's ordinary actions.
    if (mInitActionState != nullptr && frame >= 0 && frame < mInitActionState->done.size() &&
        mInitActionState->done[frame] == 0) {
        if (const Array<ExecuteTag*>* init = definition->getInitActions(frame); init != nullptr && init->size() > 0) {
            for (ExecuteTag* tag : *init) {
                tag->execute(this);
            }
            mInitActionState->done[frame] = 1;
        }
        for (const ActionBuffer& buffer : mActionList) {
            mInitActionState->queued.push_back(buffer);
        }
        mActionList.clear();
    }
    if (const Array<ExecuteTag*>* tags = definition->getPlaylist(frame)) {
        Player* player = getPlayer();
        for (ExecuteTag* tag : *tags) {
            if (mFrameTagsCut) {
                break;
            }
            const uint32_t refused = player != nullptr ? player->getRefusedCalls() : 0;
            if (stateOnly) {
                tag->executeState(this);
            } else {
                tag->execute(this);
            }
            // Whatever hit the depth limit under this tag (a nested frame, a
            // constructor, a call), this frame is nested as deeply: the
            // nested first frames stop here instead of starting siblings
            // that would hit it again.
            if (player != nullptr && player->getRefusedCalls() != refused) {
                cutNestedFrames();
            }
        }
    }
    // The cut is lifted when the outermost run on this sprite ends; lifting it in an inner run
    // would let the outer loop go on placing children.
    if (--mFrameTagsRunning == 0) {
        mFrameTagsCut = false;
    }
    // No sound back end exists: the timeline's stream sound is never made,
    // so there is nothing to restart at its first frame.
    mFrameScript = nullptr;
    // Picks the script for this frame, if one was added; it is called later, by runFrameActions or
    // after a goto, when the frame's children are in place.
    if (mFrameScripts != nullptr) {
        for (const FrameScript& script : *mFrameScripts) {
            if (script.frame == frame) {
                mFrameScript = script.function;
            }
        }
        markNeedsAdvance();
    }
}

// Example: A's timeline places B, whose first frame places C, and C hits the limit. C and B are
// both building under a parent that is building, so both are cut; A's parent is not building, so
// the walk ends there and A places the rest of its children.
void SpriteInstance::cutNestedFrames()
{
    // Every sprite from this one up the chain that is building a frame while
    // its own parent builds one is a nested first frame; the outermost
    // frame, the one a timeline or a script started, runs on.
    for (Character* c = this; c != nullptr && c->is(kSpriteClassId); c = c->getParent()) {
        SpriteInstance* sprite = static_cast<SpriteInstance*>(c);
        Character* above = sprite->getParent();
        if (sprite->mFrameTagsRunning == 0 || above == nullptr || !above->is(kSpriteClassId) ||
            static_cast<SpriteInstance*>(above)->mFrameTagsRunning == 0) {
            return;
        }
        sprite->mFrameTagsCut = true;
    }
}

// Takes a frame back when a goto runs backwards. The tags go last to first, so that each one is
// undone from the state it left.
void SpriteInstance::executeFrameTagsReverse(int32_t frame)
{
    const Array<ExecuteTag*>* tags = mDefinition.get() != nullptr ? mDefinition->getPlaylist(frame) : nullptr;
    if (tags == nullptr) {
        return;
    }
    for (int32_t i = tags->size() - 1; i >= 0; --i) {
        (*tags)[i]->executeStateReverse(this, frame);
    }
}

// Searches back from the frame before the given one, and within a frame from its last tag, so the
// result is the latest tag with this depth and id. Null means no earlier frame has one.
ExecuteTag* SpriteInstance::findPreviousPlaceTag(int32_t frame, int32_t depth, int32_t id)
{
    // Must match the layout of getDepthIdKey: depth 3 and id 7 give 196615. The cast to 16 bits
    // keeps a negative id from changing the depth part, and the 64-bit product keeps large depths
    // from overflowing.
    const int64_t key = int64_t(depth) * 65536 + int32_t(uint16_t(id));
    for (int32_t f = frame - 1; f >= 0; --f) {
        const Array<ExecuteTag*>* tags = mDefinition.get() != nullptr ? mDefinition->getPlaylist(f) : nullptr;
        if (tags == nullptr) {
            continue;
        }
        for (int32_t i = tags->size() - 1; i >= 0; --i) {
            if ((*tags)[i]->getDepthIdKey() == key) {
                return (*tags)[i];
            }
        }
    }
    return nullptr;
}

// Moves the playhead to a frame counted from 0. Each path leaves the sprite stopped, so a caller
// that wants it to play has to call setPlayState afterwards. An invalid target returns false with
// the frame unchanged; the current frame as target returns true without running its tags again.
bool SpriteInstance::gotoFrame(int32_t target)
{
    if (target < 0 || target > getFrameCount() - 1) {
        mPlayState = kStopped;
        return false;
    }
    if (target == mCurrentFrame) {
        mPlayState = kStopped;
        return true;
    }
    const StrongRef<SpriteInstance> keep(this);
    // Actions of the frame being left that have not run yet are moved over first, so they still
    // run, ahead of the target's.
    mGotoActionList.clear();
    for (const ActionBuffer& buffer : mActionList) {
        mGotoActionList.push_back(buffer);
    }
    mActionList.clear();
    mGotoFrameScript = mFrameScript;
    mFrameScript = nullptr;

    // Forward, the frames between are applied and the target is built in full: from 2 to 5, frames
    // 3 and 4 run as state and 5 runs fully.
    if (target > mCurrentFrame) {
        for (int32_t f = mCurrentFrame + 1; f < target; ++f) {
            executeFrameTags(f, true);
        }
    } else {
        // Backward, frames are undone from the current one down to just after the target: from 5
        // to 2, frames 5, 4 and 3 are taken back, and 2 is then run in full.
        for (int32_t f = mCurrentFrame; f > target; --f) {
            executeFrameTagsReverse(f);
        }
    }
    // Drops whatever the frames passed over have queued, so that their actions do not run; the
    // list then holds just what the target adds.
    mActionList.clear();
    executeFrameTags(target, false);

    mCurrentFrame = int16_t(target);
    mPlayState = kStopped;
    for (const ActionBuffer& buffer : mActionList) {
        mGotoActionList.push_back(buffer);
    }
    mActionList.clear();
    // Moves the target's script to the goto slot, where the next advance calls it before stepping
    // on. Clearing mFrameScript keeps runFrameActions from calling it a second time.
    mGotoFrameScript = mFrameScript;
    mFrameScript = nullptr;

    if (is_as3(getPlayer())) {
        getDisplayList().constructChildren();
    }
    markNeedsAdvance();
    invalidateBitmapCache();
    return true;
}

// Returns whether the label exists. An unknown label leaves both the frame and the play state as
// they were.
bool SpriteInstance::gotoLabeledFrame(const String& label)
{
    int32_t frame = 0;
    if (mDefinition.get() == nullptr || !mDefinition->getLabeledFrame(label.c_str(), &frame)) {
        return false;
    }
    gotoFrame(frame);
    return true;
}

// Text that reads as a number is taken as a frame index, and a label is tried just when it does
// not. A label such as "12" is therefore out of reach here.
bool SpriteInstance::gotoFrameByValue(const ASValue& value)
{
    String scratch;
    const String& text = value.toString(scratch);
    double number = 0;
    if (string_to_number(text.c_str(), &number)) {
        return gotoFrame(script_index(number));
    }
    return gotoLabeledFrame(text);
}

// Runs the actions of another frame at once, without moving the playhead or touching the display
// list. For a string a label is tried before a number, the opposite of gotoFrameByValue.
void SpriteInstance::call_frame(const ASValue& value)
{
    int32_t frame = -1;
    if (value.isString()) {
        if (mDefinition.get() == nullptr || !mDefinition->getLabeledFrame(value.getStringRef().c_str(), &frame)) {
            double number = 0;
            frame = string_to_number(value.getStringRef().c_str(), &number) ? to_int32_pinned(number) : -1;
        }
    } else {
        frame = script_index(value.toNumber());
    }
    const Array<ExecuteTag*>* tags = frame >= 0 && frame < getFrameCount() && mDefinition.get() != nullptr
                                         ? mDefinition->getPlaylist(frame)
                                         : nullptr;
    if (tags == nullptr) {
        String scratch;
        log_error("error: call_frame('%s') -- unknown frame\n", value.toString(scratch).c_str());
        return;
    }
    // A frame whose actions call their own frame, directly or through
    // other clips, nests without end: each call counts as a call level, so
    // the Player's depth limit ends the chain.
    const CallDepthScope depth(getPlayer());
    if (!depth.entered()) {
        return;
    }
    const StrongRef<SpriteInstance> keep(this);
    // The action tags append to mActionList, which may already hold actions of the current frame.
    // The old size marks the border: with 2 waiting and 3 added, entries 2 to 4 are run now and
    // the list is cut back to the first 2.
    const int32_t before = mActionList.size();
    for (ExecuteTag* tag : *tags) {
        if (tag->isActionTag()) {
            tag->execute(this);
        }
    }
    Array<ActionBuffer> called;
    for (int32_t i = before; i < mActionList.size(); ++i) {
        called.push_back(mActionList[i]);
    }
    mActionList.resize(before);
    executeActions(called);
}

// Runs the buffers in order in the sprite's own environment. The callers pass a local copy,
// because an action may change the sprite's member lists while this loop runs.
void SpriteInstance::executeActions(Array<ActionBuffer>& list)
{
    ASEnvironment* env = getEnvironment();
    for (ActionBuffer& buffer : list) {
        buffer.executeActions(*env);
    }
}

// Runs what the current frame left behind: first the queued actions, then the frame script. The
// list is copied and cleared beforehand, so actions queued meanwhile wait for a later run.
void SpriteInstance::runFrameActions()
{
    if (mActionList.size() > 0) {
        setNeedsAdvance(true);
        alignas(ActionBuffer) unsigned char storage[kInlineActions * sizeof(ActionBuffer)];
        Array<ActionBuffer> local(storage, kInlineActions, Array<ActionBuffer>::kSpillToHeap);
        for (const ActionBuffer& buffer : mActionList) {
            local.push_back(buffer);
        }
        mActionList.clear();
        executeActions(local);
    }
    if (mFrameScript.get() != nullptr) {
        callFrameScript(mFrameScript);
    }
}

// The parameter refers to one of the sprite's own slots. It is emptied before the call, since the
// script may go to another frame and fill it again; clearing it afterwards would lose that new
// script. The local reference keeps the function alive during the call.
void SpriteInstance::callFrameScript(StrongRef<ASFunction>& script)
{
    StrongRef<ASFunction> function = script;
    script = nullptr;
    ASEnvironment env(getPlayer(), 0);
    ASValue result;
    call_method(result, ASValue(static_cast<ASObject*>(function.get())), &env, ASValue(static_cast<ASObject*>(this)), 0,
                0, "<Frame Script>");
}

// Runs the movie's entry script, then the actions that init tags have queued. The queue is copied
// and emptied first, so that whatever is queued during the run is kept for the next call.
void SpriteInstance::doInitActions()
{
    runEntryScript();
    if (mInitActionState == nullptr) {
        return;
    }
    Array<ActionBuffer> queued;
    for (const ActionBuffer& buffer : mInitActionState->queued) {
        queued.push_back(buffer);
    }
    mInitActionState->queued.clear();
    executeActions(queued);
}

// Applies to an ActionScript 3 player and a movie definition. takeEntryScript is asked last, so a
// sprite that fails the other conditions does not take the script.
void SpriteInstance::runEntryScript()
{
    if (!is_as3(getPlayer()) || mDefinition.get() == nullptr || !mDefinition->is(CharacterDef::kMovieDefinitionId)) {
        return;
    }
    auto* movie = static_cast<MovieDefImpl*>(mDefinition.get());
    if (!movie->takeEntryScript()) {
        return;
    }
    if (abc_def* abc = movie->getABC()) {
        abc->runScripts(this, kEntryStackSize);
    }
}

// Binds a function to a frame counted from 0; frames out of range are ignored. Each frame has at
// most one entry, and a second call replaces the first. A null function stops the frame from
// having a script to call.
void SpriteInstance::addFrameScript(int32_t frame, ASFunction* function)
{
    if (frame < 0 || frame >= getFrameCount()) {
        return;
    }
    if (mFrameScripts == nullptr) {
        mFrameScripts = std::make_unique<Array<FrameScript>>();
    }
    bool replaced = false;
    for (FrameScript& script : *mFrameScripts) {
        if (script.frame == frame) {
            script.function = function;
            replaced = true;
            break;
        }
    }
    if (!replaced) {
        mFrameScripts->push_back(FrameScript{frame, StrongRef<ASFunction>(function)});
    }
    // The tags of the current frame have already run and will not look the script up again, so it
    // is put in the slot directly for the next advance to call.
    if (frame == mCurrentFrame) {
        mFrameScript = function;
    }
    markNeedsAdvance();
}

// Flags the sprite as well, since a stopped one may have ceased to ask for advances and would not
// notice that it should play.
void SpriteInstance::setPlayState(int32_t state)
{
    mPlayState = uint8_t(state);
    markNeedsAdvance();
}

// Works once per sprite; the flag is set before anything else so that a call coming back from a
// constructor returns at once. It differs from mConstructed, which is set at the end of the first
// advance.
void SpriteInstance::construct(const ASValue& argument)
{
    if (mConstructDone) {
        return;
    }
    mConstructDone = true;
    DisplayObjectContainer::construct(argument);
    // ActionScript 2 gets its registered class here, parent before children. For ActionScript 3
    // this is left to callConstructor, which runs when the sprite is placed.
    if (!is_as3(getPlayer())) {
        applyRegisteredClass(mDefinition.get(), this);
        getDisplayList().constructChildren();
    }
}

// The registered class has to be applied before the base class runs the constructor.
void SpriteInstance::callConstructor()
{
    applyRegisteredClass(mDefinition.get(), this);
    DisplayObjectContainer::callConstructor();
}

// Under ActionScript 3 just enterFrame is turned into an event object and dispatched; other ids,
// such as load and construct, have no effect here and the answer is false.
bool SpriteInstance::onEvent(const EventId& event)
{
    if (!is_as3(getPlayer())) {
        return DisplayObjectContainer::onEvent(event);
    }
    if (event.getId() == EventId::kEnterFrame) {
        const StrongRef<ASEvent> enterFrame = Character::fetchEvent(getPlayer(), "enterFrame", false);
        dispatchEvent(enterFrame.get());
    }
    return false;
}

// Watches member names so that advance need not look for an enterFrame handler each time, and so
// that a sprite with mouse handlers takes part in hit tests. Under ActionScript 3 a name that
// begins with "mouse", such as "mouseDown", is enough.
void SpriteInstance::onMemberSet(const String& name, const ASValue& value)
{
    DisplayObjectContainer::onMemberSet(name, value);
    if (is_as3(getPlayer())) {
        if (name.equals("enterFrame")) {
            mHasEnterFrameHandler = true;
            markNeedsAdvance();
        } else if (std::strncmp(name.c_str(), "mouse", 5) == 0) {
            setMouseEnabled(true);
        }
        return;
    }
    if (name.equals("onEnterFrame")) {
        mHasEnterFrameHandler = true;
        markNeedsAdvance();
        return;
    }
    for (const char* handler : kMouseHandlerNames) {
        if (name.equals(handler)) {
            setMouseEnabled(true);
            return;
        }
    }
}

// A disabled sprite disables the sprites below it as well, since the question is passed up the
// chain. The chain ends at the first parent that is no sprite.
bool SpriteInstance::isEnabled()
{
    if (!mEnabled) {
        return false;
    }
    Character* parent = getParent();
    if (parent == nullptr || !parent->is(kSpriteClassId)) {
        return true;
    }
    return static_cast<SpriteInstance*>(parent)->isEnabled();
}

bool SpriteInstance::isMouseTarget()
{
    if (!isEnabled()) {
        return false;
    }
    if (isMouseEnabled()) {
        return true;
    }
    // Without a mouse handler the name decides: "btnOk" is a target, "okBtn" is not. The
    // comparison is case-sensitive.
    return std::strncmp(getName().c_str(), "btn", 3) == 0;
}

bool SpriteInstance::hasKeyPressHandler()
{
    ASValue handler;
    return getMemberByName(String("onKeyPress"), handler);
}

// Draws the sprite, and a second time as its reflection if one is set.
void SpriteInstance::display()
{
    if (!isVisible()) {
        return;
    }
    // A sprite can be drawn before its first advance, for example when it was placed after its
    // parent's advance. It is advanced here so that it is constructed before it is shown.
    if (!mConstructed) {
        advance(1.0f);
    }
    DisplayObjectContainer::display();
    TransformExtra* extra = findTransformExtra();
    if (extra == nullptr || !extra->reflection) {
        return;
    }
    if (RenderHandler* handler = get_render_handler()) {
        handler->flushPending();
    }
    // The mirror image: drawn again below the reflection line, faded.
    const Matrix savedMatrix = getMatrix();
    const ColorTransform savedColor = getColorTransform();
    Matrix mirror;
    // Before the sprite's own matrix is joined in, this maps y to 2 * reflectionDistance - y. With
    // a distance of 100, y = 80 lands on 120, and y = 100 stays where it is.
    mirror.d = -1.0f;
    mirror.ty = 2.0f * extra->reflectionDistance;
    mirror.concatenate(savedMatrix);
    ColorTransform faded = savedColor;
    // Multiplies into the alpha the sprite already has: 0.8 with a reflectionAlpha of 0.5 draws at
    // 0.4.
    faded.channels[3].mul *= extra->reflectionAlpha;
    setMatrix(mirror);
    setColorTransform(faded);
    DisplayObjectContainer::display();
    // The mirrored values were set on the sprite itself, so they must be put back, or scripts
    // would read them and the next drawing would mirror them again.
    setMatrix(savedMatrix);
    setColorTransform(savedColor);
}

// Returns false when there is no parent sprite to remove it from. The parent's list may hold the
// last reference, so nothing of this object may be used after the call to removeChild.
bool SpriteInstance::removeFromParent()
{
    Character* parent = getParent();
    if (parent == nullptr || !parent->is(kSpriteClassId)) {
        return false;
    }
    static_cast<SpriteInstance*>(parent)->removeChild(this);
    return true;
}

// Looks for the id among the definition's characters, then its bitmaps, and last for the class
// name among the movie's imports. foundId starts as the id asked for, and an import may change it,
// so callers should go on with foundId.
CharacterDef* SpriteInstance::findDefinition(int32_t characterId, const String* className, int32_t* foundId)
{
    *foundId = characterId;
    MovieDefinition* definition = mDefinition.get();
    if (definition == nullptr) {
        return nullptr;
    }
    if (CharacterDef* found = definition->getCharacterDef(characterId)) {
        return found;
    }
    if (CharacterDef* found = definition->getBitmapCharacter(characterId)) {
        return found;
    }
    if (className == nullptr) {
        return nullptr;
    }
    // Imports belong to a movie definition. A sprite that has a plain sprite definition asks the
    // movie of its root instead.
    MovieDefImpl* movie = nullptr;
    if (definition->is(CharacterDef::kMovieDefinitionId)) {
        movie = static_cast<MovieDefImpl*>(definition);
    } else if (SpriteInstance* root = mRoot.get(); root != nullptr && root->mDefinition.get() != nullptr &&
                                                   root->mDefinition->is(CharacterDef::kMovieDefinitionId)) {
        movie = static_cast<MovieDefImpl*>(root->mDefinition.get());
    }
    return movie != nullptr ? movie->getImport(className->c_str(), foundId) : nullptr;
}

void SpriteInstance::getMouseState(int32_t& x, int32_t& y, int32_t& buttons)
{
    if (RootMovie* root = getRootMovie()) {
        root->getMouseState(x, y, buttons);
        return;
    }
    Character::getMouseState(x, y, buttons);
}

float SpriteInstance::getStageScale()
{
    RootMovie* root = getRootMovie();
    return root != nullptr ? root->getDisplayScale() : 1.0f;
}

MovieDefinition* SpriteInstance::getOwningDefinition()
{
    return mDefinition.get();
}

// The sprite's own definition answers first; an id it does not know is passed to the base class.
CharacterDef* SpriteInstance::getCharacterDefById(int32_t id)
{
    if (mDefinition) {
        if (CharacterDef* found = mDefinition->getCharacterDef(id)) {
            return found;
        }
    }
    return Character::getCharacterDefById(id);
}

void SpriteInstance::getRootColorTransform(ColorTransform& out)
{
    if (RootMovie* root = getRootMovie()) {
        out = root->getRootColorTransform();
        return;
    }
    Character::getRootColorTransform(out);
}

// Scales the background's alpha from 0 to 255 down to 0 to 1, so 51 gives 0.2. Without a root it
// counts as opaque.
float SpriteInstance::getBackgroundAlpha()
{
    RootMovie* root = getRootMovie();
    return root != nullptr ? float(root->getBackgroundColor().a) / 255.0f : 1.0f;
}

// Places a new child for a tag. Null does not always mean failure: it is also returned when the
// same character is already there and has just been moved.
Character* SpriteInstance::addDisplayObject(const Placement& placement)
{
    int32_t id = placement.characterId;
    CharacterDef* definition = findDefinition(placement.characterId, placement.className, &id);
    if (definition == nullptr) {
        log_error("sprite::addDisplayObject(): unknown cid = %d\n", int32_t(placement.characterId));
        return nullptr;
    }
    const String empty;
    const String& name = placement.name != nullptr ? *placement.name : empty;
    Character* existing = getDisplayList().getCharacterAtDepth(placement.depth);
    // The same id and name at the same depth means the child is still the one wanted, as when a
    // timeline loops. It is moved and keeps its state and script variables; its clip events are
    // not set again.
    if (existing != nullptr && existing->getDepth() == placement.depth && existing->getId() == id &&
        existing->getName().equals(name.c_str())) {
        moveDisplayObject(placement.depth, placement.colorTransform, placement.matrix, placement.effect,
                          placement.ratio, placement.clipDepth);
        return nullptr;
    }
    StrongRef<Character> instance(definition->createCharacterInstance(this, id));
    if (instance.get() == nullptr) {
        log_error("sprite::addDisplayObject(): character %d makes no display object\n", id);
        return nullptr;
    }
    // The name, the cache setting and the clip event handlers are set before the child enters the
    // list and before its construct event, so they are in place when its first script runs.
    instance->setPlacedByTimeline(true);
    if (name.length() > 0) {
        instance->setName(name);
    }
    if (placement.cacheAsBitmap) {
        instance->setCacheAsBitmap(true);
    }
    if (placement.clipEvents != nullptr) {
        for (const ClipEvent* event : *placement.clipEvents) {
            instance->setMemberByName(event->event.getFunctionName(), event->handler);
        }
    }
    getDisplayList().addDisplayObject(instance.get(), placement.depth, placement.replace, placement.colorTransform,
                                      placement.matrix, placement.ratio, placement.clipDepth);
    instance->setEffectPointer(placement.effect);
    instance->onEvent(EventId(EventId::kConstruct));
    // The constructor comes last, when the child already has its name, place and effects.
    if (is_as3(getPlayer()) && instance->is(kSpriteClassId)) {
        instance->callConstructor();
    }
    invalidateBitmapCache();
    return instance.get();
}

// A null effect leaves the child's present one. The clip depth is accepted but not used, so a move
// cannot change it.
void SpriteInstance::moveDisplayObject(int32_t depth, const ColorTransform* colorTransform, const Matrix* matrix,
                                       const EffectRecord* effect, float ratio, int32_t)
{
    getDisplayList().moveDisplayObject(depth, colorTransform, matrix, ratio);
    // The list move and the effect are separate steps, so acceptsTimelineMove is asked here too;
    // otherwise the timeline would set effects on a child that no longer follows it.
    if (effect != nullptr) {
        Character* child = getDisplayList().getCharacterAtDepth(depth);
        if (child != nullptr && child->acceptsTimelineMove()) {
            child->setEffectPointer(effect);
        }
    }
    invalidateBitmapCache();
}

// Makes the new character and passes it on to replaceDisplayObjectWith. Unlike addDisplayObject it
// does not look at imports. If the id is unknown or no character is made, the occupant stays.
void SpriteInstance::replaceDisplayObject(int32_t characterId, const String& name, int32_t depth,
                                          const ColorTransform* colorTransform, const Matrix* matrix,
                                          const EffectRecord* effect, float ratio, int32_t clipDepth)
{
    MovieDefinition* definition = mDefinition.get();
    CharacterDef* found = nullptr;
    if (definition != nullptr) {
        found = definition->getCharacterDef(characterId);
        found = found != nullptr ? found : definition->getBitmapCharacter(characterId);
    }
    if (found == nullptr) {
        log_error("sprite::replaceDisplayObject(): unknown cid = %d\n", characterId);
        return;
    }
    StrongRef<Character> instance(found->createCharacterInstance(this, characterId));
    if (instance.get() == nullptr) {
        return;
    }
    replaceDisplayObjectWith(instance.get(), name, depth, colorTransform, matrix, effect, ratio, clipDepth);
}

// Puts a ready-made character in the place of the one at this depth. An empty name leaves the name
// the character already has.
void SpriteInstance::replaceDisplayObjectWith(Character* character, const String& name, int32_t depth,
                                              const ColorTransform* colorTransform, const Matrix* matrix,
                                              const EffectRecord* effect, float ratio, int32_t clipDepth)
{
    if (character == nullptr) {
        return;
    }
    // Keeps the character alive through its constructor, whose script might remove it from the
    // list again.
    const StrongRef<Character> keep(character);
    character->setPlacedByTimeline(true);
    if (name.length() > 0) {
        character->setName(name);
    }
    // Without a record of its own the newcomer takes the occupant's: a copy
    // when the occupant had its own, else the same tag's record.
    Character* occupant = getDisplayList().getCharacterAtDepth(depth);
    // This has to be done before the list makes the exchange, since the occupant may be gone
    // afterwards, and a record it owned would go with it.
    EffectRecord inherited;
    const EffectRecord* inheritedPointer = nullptr;
    const bool inheritCopy = effect == nullptr && occupant != nullptr && occupant->ownsEffect();
    if (inheritCopy) {
        inherited.blendMode = occupant->getEffect().blendMode;
        inherited.filters = occupant->getEffect().filters;
    } else if (effect == nullptr && occupant != nullptr) {
        inheritedPointer = &occupant->getEffect();
    }
    getDisplayList().replaceDisplayObject(character, depth, colorTransform, matrix, ratio, clipDepth);
    if (effect != nullptr) {
        character->setEffectPointer(effect);
    } else if (inheritCopy) {
        character->setFilters(inherited);
    } else if (inheritedPointer != nullptr) {
        character->setEffectPointer(inheritedPointer);
    }
    if (is_as3(getPlayer()) && character->is(kSpriteClassId)) {
        character->callConstructor();
    }
    invalidateBitmapCache();
}

void SpriteInstance::removeDisplayObject(int32_t depth, int32_t id)
{
    getDisplayList().removeDisplayObject(depth, id);
}

// An unknown name is ignored. The depth and id are taken from the child found, so the removal goes
// the same way as one made by a tag.
void SpriteInstance::removeDisplayObjectByName(const String& name)
{
    if (Character* child = getDisplayList().findByName(name)) {
        removeDisplayObject(child->getDepth(), child->getId());
    }
}

void SpriteInstance::removeChild(Character* character)
{
    invalidateBitmapCache();
    getDisplayList().removeCharacter(character);
}

void SpriteInstance::clearDisplayList()
{
    getDisplayList().clear();
}

}  // namespace swfcore
