#pragma once

#include <cstdint>
#include <memory>

#include "swfcore/core/Array.h"
#include "swfcore/core/RefCounted.h"
#include "swfcore/core/String.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/core/WeakRef.h"
#include "swfcore/display/PendingLoadQueue.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/WeakListenerList.h"
#include "swfcore/swf/ColorTransform.h"
#include "swfcore/swf/Matrix.h"
#include "swfcore/swf/RGBA.h"
#include "swfcore/swf/Rect.h"

namespace swfcore {

class ASObject;
class Character;
class MovieDefImpl;
class Player;
class SpriteInstance;

// A message sent to the local connections of one name: delivered once per
// frame by the root movie, each part owned by the queue.
struct LocalConnectionMessage {
    String connectionName;
    String methodName;
    Array<ASValue> arguments;
};

// What the root movie knows of the object being dragged. Read while no drag
// is set it has no target, all three flags false, the rectangle (0, 0, 1,
// 1) and no offset.
struct DragState {
    WeakRef<Character> target;
    // Set once the grab point is known, so that the sprite keeps the point
    // where it was grabbed under the mouse.
    bool hasOffset = false;
    bool lockCenter = false;
    bool constrain = false;
    // Left, top, right and bottom, in the parent's coordinates.
    float xMin = 0.0f;
    float yMin = 0.0f;
    float xMax = 1.0f;
    float yMax = 1.0f;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
};

// An object whose drawing waits for the root movie's next display
// (BitmapData): its queued draws are rendered into its own target at the
// start of that display.
class DeferredDrawTarget {
public:
    virtual void flushDraws() = 0;

protected:
    ~DeferredDrawTarget() = default;
};

// A Loader request that completes at the root movie's next advance; the
// request checks that its Loader still lives and hands it its content.
class LoaderCompletion {
public:
    virtual ~LoaderCompletion() = default;
    virtual void complete() = 0;
};

// The running instance of a loaded movie: it owns the root sprite, maps the
// game's viewport onto the stage, turns the game's elapsed time into whole
// movie frames, runs the first frame's initialisation, schedules the
// incremental collector and brackets each display with the render
// handler's begin and end. It also keeps the stage-level state display
// objects ask for (mouse, drag, background, perspective) and the per-player
// lists: objects advanced every frame and local connections.
class RootMovie : public RefCounted {
public:
    // The collector's schedule.
    static constexpr int32_t kCollectionBudgetMs = 10;
    static constexpr int32_t kMarkIntervalMs = 2000;
    static constexpr int32_t kNewObjectThreshold = 256;

    RootMovie(Player* player, MovieDefImpl* definition);

    void setRootSprite(SpriteInstance* sprite);
    // An ActionScript 3 player's document object (when it is a display
    // object), else the root sprite.
    Character* getRootSprite();
    SpriteInstance* getRootSpriteInstance() { return mRootSprite.get(); }
    MovieDefImpl* getDefinition() { return mDefinition.get(); }

    // Turns `seconds` of game time into movie frames: at most one without
    // `catchUp`, every whole frame period with it.
    void advance(float seconds, bool catchUp);
    void display();

    void setViewport(int32_t x, int32_t y, int32_t width, int32_t height, int32_t scaleMode);
    void setAlignment(int32_t flags);
    int32_t getAlignment() const { return mAlignment; }
    // 1 to 120 frames per second; anything else is ignored.
    void setFrameRate(float fps);
    void setFieldOfView(float degrees);
    float getFieldOfView() const { return mFieldOfView; }
    float getCameraDistance() const { return mCameraDistance; }
    void screenToStage(float& x, float& y) const;
    void projectToScreen(float x, float y, float z, float& outX, float& outY) const;
    // The next frame starts a marking pass, however few objects are new and
    // however recently the last one ran.
    void requestCollection();
    // Whether the render handler queues display-object requests in a list of
    // their own, replayed after the other requests (off unless the host asks).
    bool keepsDisplayObjectsApart() const { return mDisplayObjectsApart; }
    void setKeepsDisplayObjectsApart(bool apart) { mDisplayObjectsApart = apart; }

    void setMouseState(int32_t x, int32_t y, int32_t buttons);
    void getMouseState(int32_t& x, int32_t& y, int32_t& buttons) const;
    // The host's last cursor update: its raw screen position and its index
    // 0..3 (the active controller scripts ask for; 0 before any update).
    void setRawCursor(float x, float y, int32_t index)
    {
        mRawCursorX = x;
        mRawCursorY = y;
        mActiveCursor = index;
    }
    int32_t getActiveCursor() const { return mActiveCursor; }
    float getDisplayScale() const { return mDisplayScale; }
    void setBackgroundColor(const RGBA& color) { mBackground = color; }
    const RGBA& getBackgroundColor() const { return mBackground; }
    // The colour transform the host puts over the whole movie (the identity
    // until it sets one); the movie's sprites hand out copies.
    const ColorTransform& getRootColorTransform() const { return mRootColorTransform; }
    void setRootColorTransform(const ColorTransform& colorTransform) { mRootColorTransform = colorTransform; }
    int32_t getMovieVersion() const;

    void startDrag(Character* character, bool lockCenter, bool hasConstraint, const Rect& constraint);
    // Copies the record (the offset starts unknown) and drags its target.
    void startDrag(const DragState& state);
    void stopDrag();
    Character* getDragCharacter() { return mDrag.target.get(); }
    void getDragState(DragState& state) const;
    void setDragState(const DragState& state) { mDrag = state; }

    // BitmapData objects with queued draws: each is flushed once, at the
    // start of the next display, however often it was queued.
    void addPendingBitmapDraw(ASObject* object, DeferredDrawTarget* target);
    int32_t getPendingBitmapDrawCount() const { return mPendingDraws.size(); }
    // Completed, in queue order, at the start of the next advance.
    void queueLoaderCompletion(std::unique_ptr<LoaderCompletion> completion);
    int32_t getPendingLoaderCount() const { return mLoaderCompletions.size(); }

    // The requested and the adjusted viewport: x, y, width, height.
    void getViewport(int32_t out[4]) const;
    void getAdjustedViewport(int32_t out[4]) const;
    int32_t getScaleMode() const { return mScaleMode; }
    float getFramePeriod() const { return mFramePeriod; }
    float getAccumulator() const { return mAccumulator; }
    bool isFirstFrameDone() const { return mFirstFrameDone; }

    // Objects advanced every frame (timers, loaders).
    WeakListenerList& getAdvanceList() { return mAdvanceList; }
    // Loads scripts asked for, completed at the start of the next advance.
    PendingLoadQueue& getPendingLoads()
    {
        mPendingLoads.setPlayer(mPlayer.get());
        return mPendingLoads;
    }
    // Local connections: a connected object under its name, and messages.
    void addLocalConnection(ASObject* connection, const String& name);
    void queueLocalConnectionMessage(const LocalConnectionMessage& message);
    void deliverLocalConnectionMessages(Player* player);
    void markLocalConnections();
    int32_t getQueuedMessageCount() const { return mMessages.size(); }

    // The height of the text-entry band shown now (shared by every root).
    static int32_t getTextEntryBandHeight();

protected:
    ~RootMovie() override;

private:
    struct PendingDraw {
        StrongRef<ASObject> object;
        DeferredDrawTarget* target;
    };
    struct Connection {
        String name;
        StrongRef<ASObject> object;
    };

    void adjustViewport(int32_t x, int32_t y, int32_t width, int32_t height);
    void frameExtents(float& width, float& height) const;
    void updateStageMatrices();
    void publishViewport();
    void applyVariables();
    void runFrames(float seconds, bool catchUp);
    void markForCollection();
    void drawTextEntryBand();
    void flushPendingBitmapDraws();
    void completePendingLoads();

    StrongRef<MovieDefImpl> mDefinition;
    StrongRef<SpriteInstance> mRootSprite;
    int32_t mViewport[4] = {0, 0, 1, 1};
    int32_t mAdjusted[4] = {0, 0, 1, 1};
    float mDisplayScale = 1.0f;
    float mFieldOfView = 55.0f;
    float mCameraDistance = 0.0f;
    Matrix mScreenToStage;
    Matrix mStageToScreen;
    int32_t mScaleMode = 0;
    int32_t mAlignment = 0;
    RGBA mBackground;
    ColorTransform mRootColorTransform;
    int32_t mMouseX = 0;
    int32_t mMouseY = 0;
    int32_t mMouseButtons = 0;
    float mRawCursorX = 0.0f;
    float mRawCursorY = 0.0f;
    int32_t mActiveCursor = 0;
    DragState mDrag;
    bool mFirstFrameDone = false;
    bool mDisplayObjectsApart = false;
    float mAccumulator = 1.0f;
    float mFramePeriod = 1.0f / 30.0f;
    float mCollectionCountdown = 0.0f;
    int32_t mCollectionBudget = kCollectionBudgetMs;
    int32_t mMarkInterval = kMarkIntervalMs;
    int32_t mObjectThreshold = kNewObjectThreshold;
    WeakListenerList mAdvanceList;
    Array<Connection> mConnections;
    Array<LocalConnectionMessage> mMessages;
    Array<PendingDraw> mPendingDraws;
    // Owned.
    Array<LoaderCompletion*> mLoaderCompletions;
    WeakRef<Player> mPlayer;
    PendingLoadQueue mPendingLoads;
};

}  // namespace swfcore
