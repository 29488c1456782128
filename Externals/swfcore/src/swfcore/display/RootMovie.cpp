/*
 * Runs one instance of a movie: it keeps frame time, fits the stage to the screen, starts garbage
 * marking and draws through the render handler. advance() serves loads, the advance list,
 * connection messages and loader completions on each call, but runs frames only when a full frame
 * period has built up. The viewport asked for is fitted into an adjusted one, and the stage
 * matrices, the display scale and the drawing are derived from that. The root sprite has to be set
 * before the first frame, since init actions, construction and the load event happen once.
 * display() runs that first frame itself if none has run yet.
 */
#include "swfcore/display/RootMovie.h"

#include <cmath>
#include <cstring>
#include <new>

#include "swfcore/builtins/ASLocalConnection.h"
#include "swfcore/core/Alloc.h"
#include "swfcore/core/Library.h"
#include "swfcore/core/Log.h"
#include "swfcore/core/PlayerClock.h"
#include "swfcore/core/ProfilerCategories.h"
#include "swfcore/core/RandomGenerator.h"
#include "swfcore/display/SpriteInstance.h"
#include "swfcore/render/BitmapInfo.h"
#include "swfcore/render/RenderHandler.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/ASEvent.h"
#include "swfcore/script/ASObject.h"
#include "swfcore/script/CallMethod.h"
#include "swfcore/script/EventId.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/StandardMembers.h"
#include "swfcore/swf/MovieDefImpl.h"
#include "zkf/core/ProfilerScope.h"
#include "zkf/input/InputManager.h"
#include "zkf/input/Keyboard.h"

namespace swfcore {

namespace {

// The text-entry band's shown height: one value for every root movie, as
// there is one keyboard.
int32_t sBandHeight = 0;

// Returns null when memory runs out, so callers test the result before using it.
template <class T, class... Args>
T* make_player_object(Args&&... args)
{
    void* block = swf_new(sizeof(T));
    return block != nullptr ? new (block) T(static_cast<Args&&>(args)...) : nullptr;
}

// A missing input manager or keyboard counts as no text being typed.
bool text_input_active()
{
    zkf::InputManager* input = zkf::InputManager::GetInstance();
    zkf::Keyboard* keyboard = input != nullptr ? input->GetKeyboard(0) : nullptr;
    return keyboard != nullptr && keyboard->IsTextInputActive();
}

}  // namespace

RootMovie::RootMovie(Player* player, MovieDefImpl* definition) : mDefinition(definition), mPlayer(player)
{
    if (player != nullptr) {
        player->setRootMovie(this);
    }
    mBackground.r = 0;
    mBackground.g = 0;
    mBackground.b = 0;
    mBackground.a = 255;
    // Reads the frame width from mDefinition, which the initializer list has already set.
    setFieldOfView(55.0f);
    if (definition != nullptr) {
        // The viewport starts at the movie's own size. There is no root sprite yet, so this first
        // call raises no resize event.
        setViewport(0, 0, int32_t(definition->getWidthPixels()), int32_t(definition->getHeightPixels()), 0);
        const float rate = definition->getFrameRate();
        // A stored rate of 0 would make the period infinite: no frame would
        // ever run and the collector would never mark.
        if (rate > 0.0f && std::isfinite(rate)) {
            mFramePeriod = 1.0f / rate;
        } else {
            log_message("movie frame rate %g is not usable; playing at 30 frames per second\n", double(rate));
            mFramePeriod = 1.0f / 30.0f;
        }
    }
}

RootMovie::~RootMovie()
{
    // Completions still queued are owned here as raw pointers; they are freed without being
    // completed.
    for (LoaderCompletion* completion : mLoaderCompletions) {
        delete completion;
    }
    mLoaderCompletions.reserve(0);
    mPendingDraws.reserve(0);
    mMessages.reserve(0);
    mConnections.reserve(0);
}

void RootMovie::setRootSprite(SpriteInstance* sprite)
{
    mRootSprite = sprite;
    Player* player = mPlayer.get();
    if (player == nullptr) {
        return;
    }
    // Paths beginning with "/" and _root resolve from the root sprite.
    player->setRoot(sprite);
    if (mDefinition.get() != nullptr) {
        player->setRootFrameSize(int32_t(mDefinition->getWidthPixels()), int32_t(mDefinition->getHeightPixels()));
    }
}

// In ActionScript 3 the player's root object is the answer, and it is null when that object is not
// a display object. Otherwise it is the sprite given to setRootSprite.
Character* RootMovie::getRootSprite()
{
    Player* player = mPlayer.get();
    if (player != nullptr && player->isAS3()) {
        ASObject* document = player->getRoot();
        return document != nullptr && document->is(ASObject::kCharacterId) ? static_cast<Character*>(document)
                                                                           : nullptr;
    }
    return mRootSprite.get();
}

int32_t RootMovie::getMovieVersion() const
{
    return mDefinition.get() != nullptr ? mDefinition->getVersion() : 0;
}

void RootMovie::frameExtents(float& width, float& height) const
{
    // A size of 1 by 1 stands in for a missing definition, so that callers can divide by it.
    width = 1.0f;
    height = 1.0f;
    if (mDefinition.get() != nullptr) {
        const Rect& frame = mDefinition->getFrameSize();
        width = frame.xMax - frame.xMin;
        height = frame.yMax - frame.yMin;
    }
    RenderHandler* handler = get_render_handler();
    const int32_t orientation = handler != nullptr ? handler->getScreenOrientation() : 0;
    // In orientations 1 and 3 the sides change places, so a 960 by 640 frame is reported as 640 by
    // 960.
    if (orientation == 1 || orientation == 3) {
        const float t = width;
        width = height;
        height = t;
    }
}

void RootMovie::setViewport(int32_t x, int32_t y, int32_t width, int32_t height, int32_t scaleMode)
{
    if (x == mViewport[0] && y == mViewport[1] && width == mViewport[2] && height == mViewport[3]) {
        return;
    }
    mViewport[0] = x;
    mViewport[1] = y;
    mViewport[2] = width;
    mViewport[3] = height;
    mScaleMode = scaleMode;
    adjustViewport(x, y, width, height);
    Player* player = mPlayer.get();
    // Only an ActionScript 3 movie hears of the change, and only after the new fit is in place.
    if (player != nullptr && player->isAS3() && mRootSprite.get() != nullptr) {
        const StrongRef<ASEvent> resize = Character::fetchEvent(player, "resize", false);
        mRootSprite->dispatchEvent(resize.get());
    }
}

void RootMovie::setAlignment(int32_t flags)
{
    mAlignment = flags;
    adjustViewport(mAdjusted[0], mAdjusted[1], mAdjusted[2], mAdjusted[3]);
}

// Fits the movie into the given rectangle by scale mode, then renews what depends on the result.
// Take an 800 by 600 movie in 1600 by 900: sx is 2, sy is 1.5 and o is 0.75, so wide and tall are
// both 1200. Mode 1 then gives 1600 by 1200 at y -150, filling the rectangle and cropping; mode 2
// gives 1200 by 900 at x 200, showing the whole movie.
void RootMovie::adjustViewport(int32_t x, int32_t y, int32_t w, int32_t h)
{
    float fw = 1.0f;
    float fh = 1.0f;
    frameExtents(fw, fh);
    int32_t out[4] = {x, y, w, h};
    if (fw > 0.0f && fh > 0.0f && w > 0 && h > 0) {
        const float sx = float(w) / fw;
        const float sy = float(h) / fh;
        const float o = sy / sx;
        // Adding 0.5 rounds to the nearest pixel instead of cutting the fraction off.
        const int32_t wide = int32_t(float(w) * o + 0.5f);
        const int32_t tall = int32_t(float(h) / o + 0.5f);
        switch (mScaleMode) {
        case 1:
            if (o >= 1.0f) {
                out[2] = wide;
                out[0] += (w - wide) / 2;
            } else {
                out[3] = tall;
                out[1] += (h - tall) / 2;
            }
            break;
        case 2:
            if (o >= 1.0f) {
                out[3] = tall;
                // Places the picture in the free space along y: 0x02 leaves it at the near edge,
                // 0x01 moves it to the far one and neither centres it. When both are set 0x02
                // wins. 0x10 and 0x20 do the same along x.
                if ((mAlignment & 0x02) == 0) {
                    out[1] += (mAlignment & 0x01) != 0 ? h - tall : (h - tall) / 2;
                }
            } else {
                out[2] = wide;
                if ((mAlignment & 0x10) == 0) {
                    out[0] += (mAlignment & 0x20) != 0 ? w - wide : (w - wide) / 2;
                }
            }
            break;
        case 3:
            // Keeps the movie's own size at the rectangle's origin, without scaling.
            if (mDefinition.get() != nullptr) {
                const Rect& frame = mDefinition->getFrameSize();
                out[2] = int32_t(frame.xMax - frame.xMin);
                out[3] = int32_t(frame.yMax - frame.yMin);
            }
            break;
        // Other modes stretch the movie over the whole rectangle.
        default:
            break;
        }
    }
    // An unchanged fit needs no new matrices, and scripts are not given a new Viewport object.
    if (std::memcmp(out, mAdjusted, sizeof(out)) == 0) {
        return;
    }
    std::memcpy(mAdjusted, out, sizeof(out));
    const float kx = fw > 0.0f ? float(out[2]) / fw : 1.0f;
    const float ky = fh > 0.0f ? float(out[3]) / fh : 1.0f;
    // The larger factor, which differs from the smaller one when the movie is stretched unevenly.
    mDisplayScale = kx > ky ? kx : ky;
    // Has to come before publishViewport, which maps its corners through the new matrix.
    updateStageMatrices();
    publishViewport();
}

void RootMovie::updateStageMatrices()
{
    float fw = 1.0f;
    float fh = 1.0f;
    frameExtents(fw, fh);
    // A side of zero falls back to a scale of 1, so the divisions below stay finite.
    const float kx = fw > 0.0f && mAdjusted[2] != 0 ? float(mAdjusted[2]) / fw : 1.0f;
    const float ky = fh > 0.0f && mAdjusted[3] != 0 ? float(mAdjusted[3]) / fh : 1.0f;
    RenderHandler* handler = get_render_handler();
    const int32_t orientation = handler != nullptr ? handler->getScreenOrientation() : 0;
    Matrix m;
    if (orientation == 1 || orientation == 3) {
        // On a turned screen each axis takes the scale and offset of the other.
        m.a = 1.0f / ky;
        m.d = 1.0f / kx;
        m.tx = -float(mAdjusted[1]) / ky;
        m.ty = -float(mAdjusted[0]) / kx;
    } else {
        // Takes away the offset and divides by the scale. With the adjusted viewport at x 200 and
        // 1200 wide for an 800 wide movie, kx is 1.5 and screen x 800 becomes (800 - 200) / 1.5 =
        // 400, the middle of the stage.
        m.a = 1.0f / kx;
        m.d = 1.0f / ky;
        m.tx = -float(mAdjusted[0]) / kx;
        m.ty = -float(mAdjusted[1]) / ky;
    }
    mScreenToStage = m;
    mStageToScreen.setInverse(m);
}

// Converts the pair in place, using the matrix of the last fit.
void RootMovie::screenToStage(float& x, float& y) const
{
    float outX = 0.0f;
    float outY = 0.0f;
    mScreenToStage.transformPoint(outX, outY, x, y);
    x = outX;
    y = outY;
}

// Gives ActionScript 2 code a global Viewport object holding the visible area in stage units. It
// covers the bars beside the movie too: a 1600 wide viewport at 0 with the picture at x 200 and
// scale 1.5 gives xMin -133.3 and xMax 933.3. Nothing is published before the player has a global
// object.
void RootMovie::publishViewport()
{
    Player* player = mPlayer.get();
    if (player == nullptr || player->isAS3() || player->getGlobal() == nullptr) {
        return;
    }
    StrongRef<ASObject> viewport(make_player_object<ASObject>(player));
    if (viewport.get() == nullptr) {
        return;
    }
    float x0 = 0.0f;
    float y0 = 0.0f;
    screenToStage(x0, y0);
    float x1 = float(mViewport[0] + mViewport[2]);
    float y1 = float(mViewport[1] + mViewport[3]);
    screenToStage(x1, y1);
    viewport->setMember(String("xMin"), ASValue(double(x0)));
    viewport->setMember(String("yMin"), ASValue(double(y0)));
    viewport->setMember(String("xMax"), ASValue(double(x1)));
    viewport->setMember(String("yMax"), ASValue(double(y1)));
    player->getGlobal()->setMember(String("Viewport"), ASValue(viewport.get()));
}

void RootMovie::getViewport(int32_t out[4]) const
{
    std::memcpy(out, mViewport, sizeof(mViewport));
}

void RootMovie::getAdjustedViewport(int32_t out[4]) const
{
    std::memcpy(out, mAdjusted, sizeof(mAdjusted));
}

void RootMovie::setFrameRate(float fps)
{
    // Written as a negated range test so that NaN is turned away too. 1 and 120 themselves are
    // accepted.
    if (!(fps >= 1.0f && fps <= 120.0f)) {
        return;
    }
    mFramePeriod = 1.0f / fps;
    if (mDefinition.get() != nullptr) {
        // The definition is told as well as this instance.
        mDefinition->setFrameRate(fps);
    }
}

void RootMovie::setFieldOfView(float degrees)
{
    mFieldOfView = degrees;
    const float xMax = mDefinition.get() != nullptr ? mDefinition->getFrameSize().xMax : 0.0f;
    // The frame's right edge, cut to a whole number, over the tangent of half the angle. A width
    // of 800 at 90 degrees gives 800, and a narrower angle moves the camera further away. Without
    // a definition the distance is 0.
    mCameraDistance = float(int32_t(xMax)) / std::tan(degrees * 3.141592654f * 0.5f / 180.0f);
}

void RootMovie::projectToScreen(float x, float y, float z, float& outX, float& outY) const
{
    const Rect frame = mDefinition.get() != nullptr ? mDefinition->getFrameSize() : Rect();
    const float cx = frame.xMax / 2.0f;
    const float cy = frame.yMax / 2.0f;
    const float d = mCameraDistance;
    const float depth = z + d;
    // The point lies in the plane of the camera, where the division has no result; it is returned
    // as it came.
    if (depth == 0.0f) {
        outX = x;
        outY = y;
        return;
    }
    // Offsets from the centre shrink with depth, and a point at z 0 stays put. With an 800 wide
    // frame and a distance of 800, x 600 at z 800 becomes 400 + 800 * 200 / 1600 = 500.
    outX = cx + d * (x - cx) / depth;
    outY = cy + d * (y - cy) / depth;
}

void RootMovie::setMouseState(int32_t x, int32_t y, int32_t buttons)
{
    mMouseX = x;
    mMouseY = y;
    mMouseButtons = buttons;
}

void RootMovie::getMouseState(int32_t& x, int32_t& y, int32_t& buttons) const
{
    x = mMouseX;
    y = mMouseY;
    buttons = mMouseButtons;
}

void RootMovie::startDrag(Character* character, bool lockCenter, bool hasConstraint, const Rect& constraint)
{
    DragState state;
    state.target = character;
    state.lockCenter = lockCenter;
    state.constrain = hasConstraint;
    // Without a constraint the bounds keep their defaults and the rectangle passed in is not read.
    if (hasConstraint) {
        state.xMin = constraint.xMin;
        state.yMin = constraint.yMin;
        state.xMax = constraint.xMax;
        state.yMax = constraint.yMax;
    }
    startDrag(state);
}

void RootMovie::startDrag(const DragState& state)
{
    stopDrag();
    mDrag = state;
    // Each drag starts without an offset, whatever the state passed in says.
    mDrag.hasOffset = false;
    mDrag.offsetX = 0.0f;
    mDrag.offsetY = 0.0f;
    Character* character = mDrag.target.get();
    if (character != nullptr && character->is(SpriteInstance::kSpriteClassId)) {
        static_cast<SpriteInstance*>(character)->markNeedsAdvance();
    } else {
        // An object that is not a sprite is flagged together with all its ancestors, so that the
        // advance reaches down to it.
        for (Character* c = character; c != nullptr; c = c->getParent()) {
            c->setNeedsAdvance(true);
        }
    }
}

void RootMovie::stopDrag()
{
    mDrag = DragState();
}

void RootMovie::getDragState(DragState& state) const
{
    state = mDrag;
    // A target that died leaves no drag.
    if (state.target.get() == nullptr) {
        state = DragState();
    }
}

// Each object is queued once, however often it is drawn to before the next display. The strong
// reference keeps the object alive, but target is a plain pointer and has to stay valid as long as
// the object does.
void RootMovie::addPendingBitmapDraw(ASObject* object, DeferredDrawTarget* target)
{
    if (object == nullptr || target == nullptr) {
        return;
    }
    for (const PendingDraw& pending : mPendingDraws) {
        if (pending.object.get() == object) {
            return;
        }
    }
    mPendingDraws.push_back(PendingDraw{StrongRef<ASObject>(object), target});
}

void RootMovie::flushPendingBitmapDraws()
{
    // Taken out first: a flush that queues again waits for the next display.
    const Array<PendingDraw> pending = mPendingDraws;
    mPendingDraws.clear();
    for (const PendingDraw& draw : pending) {
        draw.target->flushDraws();
    }
}

// Takes over ownership: the pointer is released into the list, and completePendingLoads or the
// destructor deletes it.
void RootMovie::queueLoaderCompletion(std::unique_ptr<LoaderCompletion> completion)
{
    if (completion != nullptr) {
        mLoaderCompletions.push_back(completion.release());
    }
}

void RootMovie::completePendingLoads()
{
    if (mLoaderCompletions.size() == 0) {
        return;
    }
    // Completions queued by a completing Loader wait for the next advance.
    const Array<LoaderCompletion*> pending = mLoaderCompletions;
    mLoaderCompletions.clear();
    for (LoaderCompletion* completion : pending) {
        completion->complete();
        delete completion;
    }
}

// Sets the player's variable string on the root sprite as members. "lang=en,level=3" sets lang to
// "en" and level to "3", both as strings. A value runs to the next comma, so it may contain "="
// but not ",".
void RootMovie::applyVariables()
{
    Player* player = mPlayer.get();
    if (player == nullptr || mRootSprite.get() == nullptr) {
        return;
    }
    const char* at = player->getVariableString().c_str();
    while (*at != '\0') {
        const char* equals = std::strchr(at, '=');
        const char* comma = std::strchr(at, ',');
        // A pair without "=" ends the list.
        if (equals == nullptr || (comma != nullptr && comma < equals)) {
            return;
        }
        const char* valueEnd = std::strchr(equals + 1, ',');
        if (valueEnd == nullptr) {
            // The last pair has no comma after it and ends with the string.
            valueEnd = equals + std::strlen(equals);
        }
        const String name(at, int32_t(equals - at));
        const String value(equals + 1, int32_t(valueEnd - equals - 1));
        ASValue text;
        text.setString(value);
        mRootSprite->setMemberByName(name, text);
        // Steps over the comma; at the end of the string it stays on the terminator, which ends
        // the loop.
        at = *valueEnd == ',' ? valueEnd + 1 : valueEnd;
    }
}

void RootMovie::advance(float seconds, bool catchUp)
{
    // Scripts run from here may drop the last outside reference to the movie; the object has to
    // outlive the call.
    const StrongRef<RootMovie> keep(this);
    mPendingLoads.process();
    Player* player = mPlayer.get();
    mAdvanceList.advanceAll(seconds);
    deliverLocalConnectionMessages(player);
    completePendingLoads();
    mAccumulator += seconds;
    mCollectionCountdown -= seconds;
    // Taken before the frames run, so the time they use counts against the collector's budget.
    const uint64_t deadline = get_time_ms() + uint64_t(mCollectionBudget);
    // Short calls only build up time. At 30 frames per second two calls of 0.02 seconds run one
    // frame, on the second.
    if (mAccumulator >= mFramePeriod) {
        runFrames(seconds, catchUp);
    }
    if (player != nullptr) {
        // Called on each advance, also when no frame was due.
        player->collectGarbage(deadline);
    }
}

// Runs the frames that are due. Catching up, it runs one per period, so 0.17 seconds at a period
// of 0.05 gives three frames and leaves 0.02. Otherwise it runs a single frame and drops the other
// whole periods.
void RootMovie::runFrames(float seconds, bool catchUp)
{
    // The result is not used; the call moves the generator on, so the random sequence depends on
    // how many times frames were run.
    random_next();
    if (!mFirstFrameDone) {
        // Set before the init actions, so that the first script to run already finds the
        // variables.
        applyVariables();
    }
    SpriteInstance* root = mRootSprite.get();
    Player* player = mPlayer.get();
    do {
        if (!mFirstFrameDone && root != nullptr) {
            const zkf::debugger::ProfilerScope scope("[SwfCore] doInitActions", nullptr,
                                                     get_profiler_category(SPC_UPDATE));
            // The first frame has a fixed order: init actions, then the constructor, then the
            // advance, then the load event.
            root->doInitActions();
            if (player != nullptr && player->isAS3()) {
                root->callConstructor();
            } else {
                root->construct(ASValue());
            }
        }
        if (root != nullptr) {
            const zkf::debugger::ProfilerScope scope("[SwfCore] advance", nullptr, get_profiler_category(SPC_UPDATE));
            // Catching up, each step is worth one period; a single frame is given the whole
            // elapsed time.
            root->advance(catchUp ? mFramePeriod : seconds);
        }
        if (!mFirstFrameDone) {
            const zkf::debugger::ProfilerScope scope("[SwfCore] root onLoad", nullptr,
                                                     get_profiler_category(SPC_UPDATE));
            // Set before the load event is sent, so that a handler that leads back into display()
            // does not start another first frame.
            mFirstFrameDone = true;
            if (root != nullptr) {
                root->onEvent(EventId(EventId::kLoad));
            }
        }
        mAccumulator -= mFramePeriod;
    } while (catchUp && mAccumulator >= mFramePeriod);
    markForCollection();
    // Keeps only the part of a period left over. Without it the backlog of a call that does not
    // catch up would grow without end.
    mAccumulator = std::fmod(mAccumulator, mFramePeriod);
}

// Only makes two of the conditions in markForCollection true; the marking itself waits for the
// next time frames run. An interval of 0 or less still prevents it.
void RootMovie::requestCollection()
{
    mCollectionCountdown = 0.0f;
    if (Player* player = mPlayer.get()) {
        player->setNewObjectCount(mObjectThreshold);
    }
}

// Marks what is in use, once the interval has passed and enough new objects were made. An object
// reached from none of the roots below is left unmarked, so a new place that holds script objects
// has to be added here.
void RootMovie::markForCollection()
{
    Player* player = mPlayer.get();
    if (player == nullptr || mCollectionCountdown > 0.0f || mMarkInterval <= 0 ||
        player->getNewObjectCount() < mObjectThreshold) {
        return;
    }
    const zkf::debugger::ProfilerScope scope("[SwfCore] GC_MARK", nullptr, get_profiler_category(SPC_UPDATE));
    // Has to come before the marks, which belong to the collection it opens.
    player->beginCollection();
    mAdvanceList.markAlive();
    markLocalConnections();
    if (mRootSprite.get() != nullptr) {
        mRootSprite->markAlive();
    }
    if (ASObject* global = player->getGlobal()) {
        global->markAlive();
    }
    // The AS3 Stage holds the root sprite and what scripts add beside it.
    if (ASObject* stage = player->getStage()) {
        stage->markAlive();
    }
    if (ASObject* prototype = player->getSpritePrototype()) {
        prototype->markAlive();
    }
    if (player->isAS3()) {
        player->getClassRegistry().markAlive();
    }
    // Both conditions start over. An interval of 5000 gives 5 seconds, which advance() counts
    // down.
    player->resetNewObjectCount();
    mCollectionCountdown = float(mMarkInterval) / 1000.0f;
}

void RootMovie::addLocalConnection(ASObject* connection, const String& name)
{
    if (connection == nullptr) {
        return;
    }
    // The strong reference keeps the connection alive while it is listed. The name kept beside it
    // is used only for objects that are not an ASLocalConnection.
    mConnections.push_back(Connection{name, StrongRef<ASObject>(connection)});
}

void RootMovie::queueLocalConnectionMessage(const LocalConnectionMessage& message)
{
    mMessages.push_back(message);
}

// Offers each queued message to each connection of the same name and calls the named method where
// there is one. Several connections may answer a single message.
void RootMovie::deliverLocalConnectionMessages(Player* player)
{
    // Both counts are read again at every step: what a called method sends
    // or connects is served in this pass.
    for (int32_t m = 0; m < mMessages.size(); ++m) {
        for (int32_t c = 0; c < mConnections.size(); ++c) {
            // Copies, not references: the called method may add messages or connections, and a
            // growing array would move its elements.
            const LocalConnectionMessage message = mMessages[m];
            const StrongRef<ASObject> connection = mConnections[c].object;
            // A LocalConnection listed while unnamed answers to the name a
            // later connect gave it.
            auto* local = as_cast<ASLocalConnection::kLocalConnectionId, ASLocalConnection>(connection.get());
            const String& name = local != nullptr ? local->getName() : mConnections[c].name;
            // The comparison through c_str ends at the first zero character, so the lengths are
            // compared as well to tell longer names apart.
            if (!name.equals(message.connectionName.c_str()) || name.length() != message.connectionName.length()) {
                continue;
            }
            const int32_t standard = get_standard_member_index(message.methodName);
            ASValue method;
            // Standard members have a lookup of their own, which is tried before the general one.
            const bool found = (standard >= 0 && connection->getStandardMember(standard, method)) ||
                               connection->getMember(message.methodName, method);
            if (!found || method.toObject() == nullptr || !method.toObject()->is(ASObject::kFunctionId)) {
                continue;
            }
            ASEnvironment env(player, 0);
            const int32_t count = message.arguments.size();
            // Pushed from last to first, so the first argument ends on top, at the index passed to
            // call_method. With two arguments on an empty stack the first is at index 1.
            for (int32_t i = count - 1; i >= 0; --i) {
                env.push(message.arguments[i]);
            }
            ASValue result;
            call_method(result, method, &env, ASValue(connection.get()), count, env.stackSize() - 1, "localConnection");
            // Takes the arguments off again, as the call leaves them on the stack.
            env.cutStack(env.stackSize() - count);
        }
    }
    // Messages that found no connection or method are dropped too; nothing is delivered twice.
    mMessages.clear();
}

void RootMovie::markLocalConnections()
{
    for (const Connection& connection : mConnections) {
        connection.object->markAlive();
    }
}

int32_t RootMovie::getTextEntryBandHeight()
{
    return sBandHeight;
}

void RootMovie::drawTextEntryBand()
{
    const int32_t w = mViewport[2];
    const int32_t h = mViewport[3];
    const int32_t target = text_input_active() ? h / 4 : 0;
    // Moves an eighth of the remaining way on each draw, which eases the motion. On an 800 high
    // viewport the target is 200 and the height goes 0, 25, 46.
    sBandHeight += (target - sBandHeight) / 8;
    RenderHandler* handler = get_render_handler();
    if (sBandHeight <= 0 || handler == nullptr) {
        return;
    }
    Rect band;
    band.xMin = 0.0f;
    band.xMax = float(w);
    // The band is always a quarter of the height; only its top edge moves, so it slides in from
    // below the viewport.
    band.yMin = float(h - sBandHeight);
    band.yMax = float(h - sBandHeight + h / 4);
    RGBA color;
    color.r = 255;
    color.g = 255;
    color.b = 255;
    // White at about a quarter of full opacity, drawn with no bitmap.
    color.a = 64;
    handler->drawBitmap(Matrix(), nullptr, band, Rect(), color);
}

void RootMovie::display()
{
    const StrongRef<RootMovie> keep(this);
    SpriteInstance* root = mRootSprite.get();
    // Tested first, so a hidden movie does not run its first frame from here.
    if (root == nullptr || !root->isVisible()) {
        return;
    }
    if (!mFirstFrameDone) {
        // One second covers a full period at any rate of 1 or more, so a frame is due. Not
        // catching up limits it to that single frame.
        advance(1.0f, false);
    }
    RenderHandler* handler = get_render_handler();
    if (handler == nullptr) {
        return;
    }
    // Done before the display begins, so bitmaps that scripts drew into show their new content in
    // this very frame.
    flushPendingBitmapDraws();
    const Rect frame = mDefinition.get() != nullptr ? mDefinition->getFrameSize() : Rect();
    float fw = 1.0f;
    float fh = 1.0f;
    frameExtents(fw, fh);
    const float aw = mAdjusted[2] != 0 ? float(mAdjusted[2]) : 1.0f;
    const float ah = mAdjusted[3] != 0 ? float(mAdjusted[3]) : 1.0f;
    auto mapX = [&](float x) {
        // Widens the movie's frame to what the whole viewport shows. With an 800 wide movie, a
        // 1600 wide viewport at 0 and the picture at x 200 and 1200 wide, 0 maps to -133.3 and 800
        // to 1066.7 - 133.3 = 933.3.
        return x * (float(mViewport[2]) / aw) - float(mAdjusted[0] - mViewport[0]) * (fw / aw);
    };
    auto mapY = [&](float y) {
        return y * (float(mViewport[3]) / ah) - float(mAdjusted[1] - mViewport[1]) * (fh / ah);
    };
    Rect visible;
    visible.xMin = mapX(frame.xMin);
    visible.xMax = mapX(frame.xMax);
    visible.yMin = mapY(frame.yMin);
    visible.yMax = mapY(frame.yMax);
    Player* player = mPlayer.get();
    handler->setPerspective(mFieldOfView, int32_t(frame.xMax), int32_t(frame.yMax));
    handler->setDisplayScale(mDisplayScale);
    handler->setVisibleRect(visible);
    // The context the text resolves its glyph caches through (the shared one
    // for a player without its own), so that the handler's flushes upload
    // the glyphs drawn.
    handler->setLibraryContext(get_library_context(player));
    // Set only for the length of this display; both this and the library context are taken back at
    // the end.
    handler->setRootMovie(this);
    handler->beginDisplay(mBackground, mAdjusted[0], mAdjusted[1], mAdjusted[2], mAdjusted[3], visible.xMin,
                          visible.xMax, visible.yMin, visible.yMax);
    // The developer tools may ask for one display object alone, and for one
    // of the movie's bitmaps over the movie.
    Character* isolated = player != nullptr ? player->getDebugger().getIsolatedCharacter() : nullptr;
    // An isolated object is drawn in place of the whole movie, not on top of it.
    if (isolated != nullptr) {
        isolated->display();
    } else {
        root->display();
    }
    if (BitmapInfo* shown = player != nullptr ? player->getDebugger().getShownBitmap() : nullptr) {
        // What the movie has queued must go out first, or the bitmap would not end up on top of
        // it.
        handler->flushPending();
        const Rect bounds{0.0f, float(shown->getWidth()), 0.0f, float(shown->getHeight())};
        handler->drawBitmap(Matrix(), shown, bounds, Rect{0.0f, 1.0f, 0.0f, 1.0f}, RGBA());
    }
    // Sends the rest out while the library context is still set, and before the band, which has to
    // lie over the movie.
    handler->flushPending();
    drawTextEntryBand();
    handler->endDisplay();
    handler->setLibraryContext(nullptr);
    handler->setRootMovie(nullptr);
}

// Builds a root movie together with its root sprite. With the player's instance cache on, later
// calls return the same instance; otherwise each call makes a new one.
StrongRef<RootMovie> MovieDefImpl::createInstance()
{
    Player* player = getPlayer();
    const bool cached = player != nullptr && player->isInstanceCacheOn();
    if (cached && mInstance.get() != nullptr) {
        return StrongRef<RootMovie>(mInstance.get());
    }
    StrongRef<RootMovie> root(make_player_object<RootMovie>(player, this));
    if (root.get() == nullptr) {
        return root;
    }
    StrongRef<SpriteInstance> sprite(make_player_object<SpriteInstance>(player, this, nullptr, nullptr, -1));
    if (sprite.get() == nullptr) {
        // Without a root sprite the movie is of no use; the root made above is released and the
        // caller gets an empty reference.
        return StrongRef<RootMovie>();
    }
    ASValue version;
    version.setString(player != nullptr ? *player->internString(String("WIN")) : String("WIN"));
    // Set before the sprite is handed over and before any frame runs, so the movie's first script
    // can read it.
    sprite->setMemberByName(String("$version"), version);
    root->setRootSprite(sprite.get());
    // Stored only once the instance is complete, so a failed attempt leaves nothing in the cache.
    if (cached) {
        mInstance = root.get();
    }
    return root;
}

}  // namespace swfcore
