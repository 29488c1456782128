#pragma once

#include <cstdint>
#include <memory>

#include "swfcore/core/Array.h"
#include "swfcore/core/String.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/core/WeakRef.h"
#include "swfcore/display/DisplayObjectContainer.h"
#include "swfcore/display/TransformExtra.h"
#include "swfcore/script/ActionBuffer.h"
#include "swfcore/script/SpriteControl.h"

namespace swfcore {

class ASEnvironment;
class ASFunction;
class Canvas;
class CharacterDef;
class ExecuteTag;
class MovieDefImpl;
class MovieDefinition;
struct ClipEvent;
struct EffectRecord;

// Registers the sprites' script natives ("registerClass").
void register_sprite_natives();

// The live instance of a movie or of a DefineSprite definition (class id
// 2): a container whose children its timeline places. It plays the
// definition's frames (each frame's place, remove and action tags), runs
// ActionScript 2 frame actions and ActionScript 3 frame scripts, and goes
// to frames forwards and backwards.
class SpriteInstance : public DisplayObjectContainer, public SpriteControl {
public:
    enum : int32_t { kSpriteClassId = 2, kMaxGotoPasses = 12 };
    enum PlayState : uint8_t { kPlaying = 0, kStopped = 1 };

    // A null `root` makes the sprite its own root.
    SpriteInstance(Player* player, MovieDefinition* definition, SpriteInstance* root, Character* parent, int32_t id);

    bool is(int32_t classId) const override { return classId == kSpriteClassId || DisplayObjectContainer::is(classId); }
    SpriteControl* getSpriteControl() override { return this; }
    ASEnvironment* getEnvironment() override;
    bool getMember(const String& name, ASValue& result) override;
    // The object's names, then the instance names of the named children.
    void enumerate(Array<ASValue>& names) override;
    bool getStandardMember(int32_t index, ASValue& result) override;
    bool setStandardMember(int32_t index, const ASValue& value) override;
    void pushReferents(Player& player) override;
    void clearRefs(int32_t mark) override;

    void advance(float deltaSeconds) override;
    void construct(const ASValue& argument) override;
    void callConstructor() override;
    bool onEvent(const EventId& event) override;
    void onMemberSet(const String& name, const ASValue& value) override;
    void display() override;
    bool isMouseTarget() override;
    bool isEnabled();
    bool hasKeyPressHandler();
    // What the defaults ask of the movie: sprites answer from their root
    // movie and their own definition.
    void getMouseState(int32_t& x, int32_t& y, int32_t& buttons) override;
    float getStageScale() override;
    MovieDefinition* getOwningDefinition() override;
    CharacterDef* getCharacterDefById(int32_t id) override;
    void getRootColorTransform(ColorTransform& out) override;
    float getBackgroundAlpha() override;

    // The timeline, as scripts drive it.
    void setPlayState(int32_t state) override;
    int32_t getPlayState() const override { return mPlayState; }
    int32_t getCurrentFrame() const override { return mCurrentFrame; }
    int32_t getFrameCount() const override;
    int32_t getLoadedFrameCount() const;
    // Leaves the sprite stopped, even when the frame is refused.
    bool gotoFrame(int32_t frame) override;
    bool gotoLabeledFrame(const String& label) override;
    // A number (from 1) or a label.
    bool gotoFrameByValue(const ASValue& value);
    void call_frame(const ASValue& frame);
    void callFrame(const ASValue& frame) override { call_frame(frame); }
    void queueActions(const ActionBuffer& buffer) override { addActionBuffer(buffer); }
    bool removeFromParent() override;
    void startDragging(bool lockCenter, bool constrain, float left, float top, float right, float bottom) override;
    void stopDragging() override;
    ASObject* replaceWithMovieFile(const String& path) override;
    ASObject* replaceWithImageFile(const String& path) override;

    void executeFrameTags(int32_t frame, bool stateOnly) override;
    void executeFrameTagsReverse(int32_t frame);
    // The latest place tag before `frame` that put `id` (65535: any) at
    // `depth`, searching back to frame 0.
    ExecuteTag* findPreviousPlaceTag(int32_t frame, int32_t depth, int32_t id);
    void addActionBuffer(const ActionBuffer& buffer) { mActionList.push_back(buffer); }
    // Runs the buffers in the sprite's environment, in order.
    void executeActions(Array<ActionBuffer>& list);
    void runFrameActions();
    // The root's init actions (and the entry script of a bytecode movie).
    void doInitActions() override;
    void runEntryScript();
    void addFrameScript(int32_t frame, ASFunction* function);
    // Sets needsAdvance here and on every ancestor.
    void markNeedsAdvance();
    // Follows the mouse while the root movie drags this sprite; true then.
    bool updateDrag();

    // Script services. A new child of the exported sprite `symbol`, named
    // and put at `depth` (replacing what is there) with the identity
    // transforms; its first frame runs at once. Null when the symbol is not
    // an exported sprite.
    SpriteInstance* attachMovie(const char* symbol, const String& name, int32_t depth);
    // A new child of an empty one-frame definition.
    SpriteInstance* createEmptyMovieClip(const String& name, int32_t depth);
    // A new text field of a run-time definition, named, at `depth`
    // (replacing what is there), translated to (x, y).
    Character* createTextField(const char* name, int32_t depth, int32_t x, int32_t y, int32_t width, int32_t height);
    // duplicateMovieClip: a sibling of the same definition with this
    // sprite's transforms, effect, ratio, clip depth and members.
    Character* clone(const String& name, int32_t depth) override;
    // Puts an instance of `definition` in this sprite's place (name, depth
    // and transforms kept); null for a sprite without a parent.
    Character* replaceWithCharacter(CharacterDef* definition);
    // Loads a movie into this sprite's place. A sprite without a parent
    // gives way to the movie's own root movie, which becomes the Player's
    // root (held by the Player until another root takes over); its root
    // sprite is returned. Otherwise a sprite of the movie (its own root)
    // takes this sprite's name, depth and transforms, and its init actions
    // run.
    SpriteInstance* replaceWithMovie(MovieDefImpl* movie);
    // The display object the target path names gets the game's drawing
    // hook; other paths change nothing.
    void setDisplayCallbackByPath(const char* path, DisplayCallback callback, void* userData);
    // The byte counts of a definition read from a file; 0 for sprites
    // defined inside a movie.
    int32_t getBytesLoaded();
    int32_t getBytesTotal();
    // Gives the instance of `definition` the class registered for it: the
    // ActionScript 3 class bound to its character id, or the ActionScript 2
    // constructor of registerClass (prototype members copied in, own
    // members kept, then the constructor run on it). False without one.
    static bool applyRegisteredClass(MovieDefinition* definition, SpriteInstance* instance);
    // The variable named by a path, set to the text or read as text (the
    // text read lives until the next read).
    void setVariable(const char* path, const char* value);
    void setVariable(const char* path, const wchar_t* value);
    const char* getVariable(const char* path);
    int32_t getNextHighestDepth();
    // -1 without such a label.
    int32_t getLabeledFrameIndex(const char* label);
    void setRootFrameRate(float framesPerSecond);

    // The timeline's display-list operations.
    Character* addDisplayObject(const Placement& placement) override;
    void moveDisplayObject(int32_t depth, const ColorTransform* colorTransform, const Matrix* matrix,
                           const EffectRecord* effect, float ratio, int32_t clipDepth) override;
    void replaceDisplayObject(int32_t characterId, const String& name, int32_t depth,
                              const ColorTransform* colorTransform, const Matrix* matrix, const EffectRecord* effect,
                              float ratio, int32_t clipDepth) override;
    void replaceDisplayObjectWith(Character* character, const String& name, int32_t depth,
                                  const ColorTransform* colorTransform, const Matrix* matrix,
                                  const EffectRecord* effect, float ratio, int32_t clipDepth) override;
    void removeDisplayObject(int32_t depth, int32_t id) override;
    void removeDisplayObjectByName(const String& name) override;
    void removeChild(Character* character) override;
    void clearDisplayList() override;

    MovieDefinition* getDefinition() { return mDefinition.get(); }
    SpriteInstance* getRootSprite() override { return mRoot.get(); }
    bool isConstructed() const { return mConstructed; }
    bool getEnabled() const { return mEnabled; }
    void setEnabled(bool enabled) { mEnabled = enabled; }
    bool hasEnterFrameHandler() const { return mHasEnterFrameHandler; }
    int32_t getQueuedActionCount() const { return mActionList.size(); }
    int32_t getGotoActionCount() const { return mGotoActionList.size(); }
    // The sprite's Transform object (standard member transform), made on
    // first use and refreshed from the sprite each time it is asked for.
    ASObject* getTransform();
    // Whether the Transform or Graphics object was made (asking makes it).
    bool hasTransformObject() const { return mTransform.get() != nullptr; }
    bool hasGraphicsObject() const { return mGraphics.get() != nullptr; }
    // The frame scripts with their frames (0-based), for the developer tools.
    template <class Visit>
    void forEachFrameScript(Visit visit) const
    {
        if (mFrameScripts) {
            for (const FrameScript& script : *mFrameScripts) {
                visit(script.frame, script.function.get());
            }
        }
    }
    // Whether an ActionScript 3 frame script runs on that frame (0-based).
    bool hasFrameScript(int32_t frame) const
    {
        if (mFrameScripts) {
            for (const FrameScript& script : *mFrameScripts) {
                if (script.frame == frame) {
                    return true;
                }
            }
        }
        return false;
    }
    // The drawing canvas of the ActionScript 2 drawing methods: made on
    // first use, its display object placed at the next highest depth, so
    // drawing lies above the children there were then.
    Canvas* getCanvas();
    // After a drawing edit: the canvas object's bounds read again and the
    // caches above it marked.
    void refreshCanvasInstance();
    // Takes the canvas's display object out of the list and lets it go; the
    // next drawing starts a new one.
    void removeCanvas();
    // The AS3 graphics object (standard member graphics): made on first use
    // with its own canvas, whose display object goes to the next highest
    // depth.
    ASObject* getGraphics();
    // An array's filter objects become the sprite's filters (blend mode 0)
    // and the array its filters member; anything else changes nothing.
    void setFiltersArray(const ASValue& value);

protected:
    ~SpriteInstance() override;

private:
    struct InitActionState {
        Array<ActionBuffer> queued;
        Array<uint8_t> done;
    };
    struct FrameScript {
        int32_t frame;
        StrongRef<ASFunction> function;
    };

    // Marks the nested first frames from this one up to end early, once
    // something under this one's frame hit the call-depth limit.
    void cutNestedFrames();
    CharacterDef* findDefinition(int32_t characterId, const String* className, int32_t* foundId);
    void callFrameScript(StrongRef<ASFunction>& script);
    void removeChildrenNotPlacedAtFirstFrame();

    StrongRef<MovieDefinition> mDefinition;
    WeakRef<SpriteInstance> mRoot;
    Array<ActionBuffer> mActionList;
    Array<ActionBuffer> mGotoActionList;
    std::unique_ptr<InitActionState> mInitActionState;
    std::unique_ptr<ASEnvironment> mEnvironment;
    std::unique_ptr<Array<FrameScript>> mFrameScripts;
    StrongRef<ASFunction> mFrameScript;
    StrongRef<ASFunction> mGotoFrameScript;
    StrongRef<ASObject> mTransform;
    StrongRef<Character> mCanvas;
    StrongRef<ASObject> mGraphics;
    // The array last stored as filters, read back as it was given.
    StrongRef<ASObject> mFiltersArray;
    int16_t mCurrentFrame = 0;
    uint8_t mPlayState = kPlaying;
    bool mHasEnterFrameHandler = false;
    bool mEnabled = true;
    bool mConstructDone = false;
    bool mConstructed = false;
    // Nesting of executeFrameTags on this sprite, and whether a first frame
    // placed below it was refused at the call-depth limit: the rest of the
    // frame is then left out, so placements that fan out stop with the
    // refused one instead of each running down to the limit again.
    int32_t mFrameTagsRunning = 0;
    bool mFrameTagsCut = false;
};

}  // namespace swfcore
