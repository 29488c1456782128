// The host object's input: cursors hit-tested against the display list,
// the events they raise, focus, the framework's mouse, key and touch
// events, and finding display objects by path.
#include <cstring>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/ProfilerCategories.h"
#include "swfcore/display/ButtonCharacterInstance.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/display/DisplayObjectContainer.h"
#include "swfcore/display/PickRay.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/display/SpriteInstance.h"
#include "swfcore/render/RenderHandler.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/ASFocusEvent.h"
#include "swfcore/script/ASKeyboardEvent.h"
#include "swfcore/script/ASMouseEvent.h"
#include "swfcore/script/BuiltinMethods.h"
#include "swfcore/script/ClassRegistry.h"
#include "swfcore/script/EventId.h"
#include "swfcore/script/FunctionCall.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/RenderFX.h"
#include "swfcore/swf/MovieDefImpl.h"
#include "zkf/core/ProfilerScope.h"
#include "zkf/event/EventManager.h"
#include "zkf/input/InputDevice.h"
#include "zkf/input/InputDeviceTypeInfo.h"
#include "zkf/input/InputEvents.h"
#include "zkf/input/InputManager.h"

namespace swfcore {

namespace {

constexpr int32_t kFrameworkPriority = 200;

// What an ActionScript 2 target is called with, and which ActionScript 3
// mouse event it raises, by input event type (0 to 13).
struct EventNames {
    // Null where the type calls no script method, so dispatchInputEvent then leaves an
    // ActionScript 2 target alone.
    const char* method;
    // Null where the type raises no mouse event in an ActionScript 3 movie.
    const char* mouseEvent;
};
// Indexed directly by event.type, so the order of the rows must match the InputEvent type values.
// Row 3 is onPress/mouseDown, row 7 raises only click, row 12 only mouseMove and row 13 calls only
// on_clicked.
constexpr EventNames kEventNames[] = {
    {"on_focus_in", nullptr},      {"on_focus_out", nullptr}, {nullptr, nullptr},
    {"onPress", "mouseDown"},      {nullptr, nullptr},        {"onRelease", "mouseUp"},
    {"onReleaseOutside", nullptr}, {nullptr, "click"},        {"onRollOver", "mouseOver"},
    {"onRollOut", "mouseOut"},     {"onDragOver", nullptr},   {"onDragOut", nullptr},
    {nullptr, "mouseMove"},        {"on_clicked", nullptr},
};
constexpr int32_t kEventNameCount = int32_t(sizeof(kEventNames) / sizeof(kEventNames[0]));

// The button event of each input event type (0 to 11); kInvalid: none.
constexpr uint8_t kButtonEvents[] = {
    EventId::kInvalid,  EventId::kInvalid, EventId::kInvalid,        EventId::kPress,
    EventId::kInvalid,  EventId::kRelease, EventId::kReleaseOutside, EventId::kInvalid,
    EventId::kRollOver, EventId::kRollOut, EventId::kDragOver,       EventId::kDragOut,
};
// Two entries shorter than kEventNames, so types 12 and 13 need this second bound before
// kButtonEvents is read. The entries are single bytes, which makes sizeof the count.
constexpr int32_t kButtonEventCount = int32_t(sizeof(kButtonEvents));

bool valid_cursor(int32_t cursor)
{
    return cursor >= 0 && cursor < RenderFX::kCursorCount;
}

// Takes null, because the object under the cursor is often none.
bool is_mouse_target(Character* character)
{
    return character != nullptr && character->isMouseTarget();
}

// The object and every sprite above it are enabled.
bool chain_enabled(Character* character)
{
    // Only sprites can break the chain; other objects on the way up are passed over. A null
    // character gives true.
    for (Character* c = character; c != nullptr; c = c->getParent()) {
        if (c->is(SpriteInstance::kSpriteClassId) && !static_cast<SpriteInstance*>(c)->isEnabled()) {
            return false;
        }
    }
    return true;
}

// The result matters on release: updateCursor holds the clicked event back when a label was
// played.
bool plays_label(Character* character, const char* label)
{
    return CharacterHandle(character).gotoAndPlay(label);
}

bool is_stopped(Character* character)
{
    // An object with no sprite control counts as stopped, otherwise a clicked event waiting for it
    // would never be sent.
    SpriteControl* control = character->getSpriteControl();
    return control == nullptr || control->getPlayState() == SpriteInstance::kStopped;
}

// Returns an empty reference when memory runs out, so each caller tests the result before filling
// the event in.
template <class T>
StrongRef<T> fetch_event(Player* player, ClassRegistry::ReusableEvent which, const char* type)
{
    // The reusable event is of the class only once the class library made
    // it; until then one is made for this one dispatch.
    if (T* event = dynamic_cast<T*>(player->getClassRegistry().getReusableEvent(which, type))) {
        return StrongRef<T>(event);
    }
    void* block = swf_new(sizeof(T));
    if (block == nullptr) {
        return StrongRef<T>();
    }
    StrongRef<T> made(new (block) T(player));
    made->reset(type);
    // Mouse, key and focus events bubble.
    made->bubbles = true;
    return made;
}

// Does nothing unless it gets exactly one argument and the player has a host; the argument is
// converted to a boolean.
void force_flash_input_behavior_native(const FunctionCall& call)
{
    if (call.nargs != 1 || call.env == nullptr || call.env->getPlayer() == nullptr) {
        return;
    }
    if (RenderFX* host = call.env->getPlayer()->getRenderFX()) {
        host->forceFlashInputBehavior(call.arg(0).toBool());
    }
}

}  // namespace

void register_render_fx_natives()
{
    register_native_function("forceFlashInputBehavior", force_flash_input_behavior_native);
}

void RenderFX::registerFrameworkReceiver()
{
    // The natives are registered even when there is no event manager to receive from.
    register_render_fx_natives();
    if (zkf::EventManager* manager = zkf::EventManager::GetInstance()) {
        manager->AddEventReceiver(&mFrameworkReceiver, kFrameworkPriority);
    }
}

void RenderFX::unregisterFrameworkReceiver()
{
    if (zkf::EventManager* manager = zkf::EventManager::GetInstance()) {
        manager->RemoveEventReceiver(&mFrameworkReceiver);
    }
}

// An index out of range is ignored. A disabled cursor still has its position and button recorded
// by updateCursor, but it raises no events.
void RenderFX::setCursorEnabled(int32_t cursor, bool enabled)
{
    if (valid_cursor(cursor)) {
        mCursors[cursor].enabled = enabled;
    }
}

const RenderFX::CursorInput& RenderFX::getCursorInput(int32_t cursor) const
{
    // An index out of range reads cursor 0, so the reference returned refers to a real entry.
    return mInputs[valid_cursor(cursor) ? cursor : 0];
}

// Advances the movie, then sends the clicked events that updateCursor held back until a "released"
// or "clicked" animation had come to a stop.
void RenderFX::update(int32_t elapsedMs, int32_t advanceArg)
{
    if (!mRoot) {
        return;
    }
    const zkf::debugger::ProfilerScope scope("[SwfCore] update", mMovieName.c_str(), get_profiler_category(SPC_UPDATE));
    // The local reference keeps the root alive if a script run by the advance makes this object
    // drop it.
    const StrongRef<RootMovie> root(mRoot);
    root->advance(float(elapsedMs) / 1000.0f, advanceArg != 0);
    // With Flash behaviour on, updateCursor plays no labels and so holds back no clicked event.
    if ((mInputMode & INPUT_MODE_FLASH_BEHAVIOR) != 0) {
        return;
    }
    for (int32_t i = 0; i < kCursorCount; ++i) {
        CursorState& cursor = mCursors[i];
        if (!cursor.pendingClicked || !is_stopped(cursor.pendingClicked.get())) {
            continue;
        }
        const StrongRef<Character> target(cursor.pendingClicked);
        // Cleared before the dispatch, so the event goes out once and a new one that a handler
        // leaves pending is not wiped.
        cursor.pendingClicked = nullptr;
        InputEvent event;
        event.type = InputEvent::kClicked;
        event.target = target.get();
        event.cursor = i;
        // The namespace is spelled out because RenderFX has a CursorState of its own, which would
        // be found first. A delayed click carries no position.
        event.local = swfcore::CursorState();
        event.stage = swfcore::CursorState();
        dispatchInputEvent(event);
    }
}

void RenderFX::render(int32_t renderContext)
{
    if (!mRoot) {
        return;
    }
    const zkf::debugger::ProfilerScope scope("[SwfCore] render", mMovieName.c_str(), get_profiler_category(SPC_RENDER));
    const StrongRef<RootMovie> root(mRoot);
    // The context the game names is the handler's while this movie draws.
    RenderHandler* handler = get_render_handler();
    if (handler != nullptr) {
        // The integer travels inside the pointer value; nothing is pointed to.
        handler->setRenderContext(reinterpret_cast<void*>(intptr_t(renderContext)));
    }
    root->display();
    if (handler != nullptr) {
        // Taken back after drawing, so that the next movie drawn does not inherit it.
        handler->setRenderContext(nullptr);
    }
}

// Takes stage coordinates, not screen ones, and needs mRoot set; updateCursor checks both before
// the call.
Character* RenderFX::hitTest(float stageX, float stageY)
{
    Character* start = nullptr;
    if ((mInputMode & INPUT_MODE_HIT_ROOT_SPRITE) != 0) {
        start = mRoot->getRootSpriteInstance();
    } else {
        CharacterHandle handle = getRootHandle();
        start = handle.getCharacter();
    }
    if (start == nullptr) {
        return nullptr;
    }
    // Objects placed in 3D are picked by the ray from the camera through
    // the stage point, in a space centred on the stage.
    const int32_t width = mRoot->getDefinition() ? int32_t(mRoot->getDefinition()->getWidthPixels()) : 0;
    const int32_t height = mRoot->getDefinition() ? int32_t(mRoot->getDefinition()->getHeightPixels()) : 0;
    const float halfW = float(width / 2);
    const float halfH = float(height / 2);
    PickRay ray;
    ray.startX = 0.0f;
    ray.startY = 0.0f;
    // The eye sits on the axis through the stage centre, and the ray ends on the stage plane at z
    // 0. On an 800 by 600 stage the point (500, 200) gives a ray ending at (100, -100, 0).
    ray.startZ = -mRoot->getCameraDistance();
    ray.endX = stageX - halfW;
    ray.endY = stageY - halfH;
    ray.endZ = 0.0f;
    RenderHandler* handler = get_render_handler();
    if (handler != nullptr) {
        Matrix4x4 centre;
        centre.m[3] = -halfW;
        centre.m[7] = -halfH;
        // Shifts the origin to the stage centre, to match the space of the ray. The pop after the
        // search has to pair with it, or the shift would stay on the handler's stack.
        handler->pushTransform(centre, nullptr);
    }
    Character* hit = start->findMouseTarget(stageX, stageY, ray);
    if (handler != nullptr) {
        handler->popTransform();
    }
    return hit;
}

void RenderFX::makeEvent(InputEvent& event, int32_t type, Character* target, int32_t cursor, bool pressed, float sx,
                         float sy)
{
    event.type = type;
    event.target = target;
    event.cursor = cursor;
    event.handled = false;
    // With no target the local point stays equal to the stage point.
    float lx = sx;
    float ly = sy;
    if (target != nullptr) {
        // The world matrix takes the object's own space to the stage, so its inverse gives the
        // point as the object sees it.
        target->getWorldMatrix().inverseTransformPoint(lx, ly, sx, sy);
    }
    event.local.x = lx;
    event.local.y = ly;
    event.local.state = pressed ? 1 : 0;
    event.stage.x = sx;
    event.stage.y = sy;
    event.stage.state = pressed ? 1 : 0;
}

// Asks the listener first; an event it refuses is not dispatched at all. raiseEvent skips the
// question.
void RenderFX::offerEvent(int32_t type, Character* target, int32_t cursor, bool pressed, float sx, float sy)
{
    InputEvent event;
    makeEvent(event, type, target, cursor, pressed, sx, sy);
    if (mListener->acceptInputEvent(event)) {
        dispatchInputEvent(event);
    }
}

void RenderFX::raiseEvent(int32_t type, Character* target, int32_t cursor, bool pressed, float sx, float sy)
{
    InputEvent event;
    makeEvent(event, type, target, cursor, pressed, sx, sy);
    dispatchInputEvent(event);
}

// Turns one sample of a cursor into events. It compares the sample with the stored state to find
// edges and movement, hit-tests, moves the focus, offers move, roll and drag events, and last
// handles press, release, drag or hover for the focused object. The order matters, as each step
// reads what the one before left in the cursor.
void RenderFX::updateCursor(const CursorInput& input, int32_t i)
{
    if (!mInputEnabled || !valid_cursor(i)) {
        return;
    }
    const zkf::debugger::ProfilerScope scope("[SwfCore] updateCursor", mMovieName.c_str(),
                                             get_profiler_category(SPC_EVENT_DISPATCH));
    CursorState& cursor = mCursors[i];
    // Read before the state is overwritten, since the edges and the movement are differences
    // between the two samples.
    const float prevX = cursor.x;
    const float prevY = cursor.y;
    const bool prevPressed = cursor.pressed;
    cursor.x = input.x;
    cursor.y = input.y;
    // Stored before the early returns below, so a cursor that was disabled or waiting does not see
    // a stale edge when it resumes.
    cursor.pressed = input.pressed;
    // The root movie hears of every update, a disabled cursor's included.
    if (mRoot) {
        mRoot->setRawCursor(input.x, input.y, i);
    }
    if (!mRoot || !cursor.enabled || getRootHandle().getCharacter() == nullptr) {
        return;
    }
    // In this mode the cursor's input is ignored until update has sent the clicked event. An edge
    // that falls in the wait is not replayed later.
    if ((mInputMode & INPUT_MODE_WAIT_FOR_CLICKED) != 0 && cursor.pendingClicked) {
        return;
    }
    // An event may unload the movie: the player then goes last, after the
    // root, whose clips still refer to the definitions the player holds.
    const StrongRef<Player> player(mPlayer);
    const StrongRef<RootMovie> root(mRoot);
    float sx = input.x;
    float sy = input.y;
    root->screenToStage(sx, sy);
    // Stage coordinates with the fraction cut off; the button state is always passed as 0 here.
    root->setMouseState(int32_t(sx), int32_t(sy), 0);

    const bool pressed = input.pressed;
    // An edge is true for a single update: up then down is a press, down then up a release, and a
    // held button gives neither.
    const bool pressEdge = pressed && !prevPressed;
    const bool releaseEdge = !pressed && prevPressed;
    const bool moved = input.x != prevX || input.y != prevY;
    // A sample that both presses and moves sets pressEdge and dragging together; the press branch
    // further down is tested first and returns.
    const bool dragging = pressed && moved;
    const bool as3 = player->isAS3();

    StrongRef<Character> hit(hitTest(sx, sy));
    if (as3 && !hit) {
        // ActionScript 3 events need some target, so empty stage counts as a hit on the root
        // sprite. In an ActionScript 2 movie an object that takes no mouse input counts as no hit.
        hit = root->getRootSpriteInstance();
    } else if (!as3 && hit && !hit->isMouseTarget()) {
        hit = nullptr;
    }
    const StrongRef<Character> prevFocus(cursor.focus);

    // While an ActionScript 2 object is held pressed the focus stays on it, unless the mode lets a
    // drag carry the focus to the object under the cursor.
    if (!as3 && cursor.pressTarget) {
        if ((mInputMode & INPUT_MODE_FOCUS_ON_DRAG) != 0 && hit && dragging) {
            setFocus(CharacterHandle(hit.get()), i, pressEdge);
        }
    } else if (pressEdge || (mInputMode & INPUT_MODE_FOCUS_ON_PRESS) == 0 ||
               ((mInputMode & INPUT_MODE_FOCUS_ON_DRAG) != 0 && dragging && hit)) {
        setFocus(CharacterHandle(hit.get()), i, pressEdge);
    }

    // A press or release that lands elsewhere cancels the clicked event still waiting for its
    // animation.
    if ((pressEdge || releaseEdge) && cursor.pendingClicked && cursor.pendingClicked.get() != cursor.focus.get()) {
        cursor.pendingClicked = nullptr;
    }
    // The held object may have stopped taking the mouse since the press; it then no longer pins
    // the focus.
    if (cursor.pressTarget && !cursor.pressTarget->isMouseTarget()) {
        cursor.pressTarget = nullptr;
    }

    if (moved && hit) {
        offerEvent(InputEvent::kMouseMove, hit.get(), i, pressed, sx, sy);
    }
    const StrongRef<Character> focus(cursor.focus);
    // Roll events come with a change of focus, not with each change of the object under the
    // cursor. The roll-out goes to the object hovered before, ahead of the roll-over to the new
    // one.
    if (focus.get() != prevFocus.get()) {
        if (is_mouse_target(cursor.over.get())) {
            offerEvent(InputEvent::kRollOut, cursor.over.get(), i, pressed, sx, sy);
        }
        if (is_mouse_target(hit.get())) {
            offerEvent(InputEvent::kRollOver, hit.get(), i, pressed, sx, sy);
        }
    }
    if (dragging && focus) {
        // cursor.over still holds the last update's object here. If it was the focused one and the
        // hit is not, the drag has just left it; the opposite case means the drag has come back.
        if (cursor.over.get() == focus.get() && hit.get() != focus.get() && focus->isMouseTarget()) {
            offerEvent(InputEvent::kDragOut, focus.get(), i, pressed, sx, sy);
        } else if (cursor.over.get() != focus.get() && hit.get() == focus.get() && focus->isMouseTarget()) {
            offerEvent(InputEvent::kDragOver, focus.get(), i, pressed, sx, sy);
        }
    }
    // Replaced only after the roll and drag tests above, which need the previous value.
    cursor.over = hit;

    // Read again, because handlers of the events just sent can have moved the focus.
    const StrongRef<Character> f(cursor.focus);
    if (!f || !f->isMouseTarget()) {
        return;
    }
    const bool keepPress = (mInputMode & INPUT_MODE_KEEP_PRESS_TARGET) != 0;
    const bool flash = (mInputMode & INPUT_MODE_FLASH_BEHAVIOR) != 0;
    if (pressEdge) {
        // A press on nothing gives up the focus, unless the mode keeps the press target.
        if (!keepPress && !hit) {
            releaseFocus(i);
            return;
        }
        if (!flash) {
            plays_label(f.get(), "pressed");
        }
        raiseEvent(InputEvent::kMouseDown, f.get(), i, pressed, sx, sy);
        // Both start on the pressed object. A drag can later move pressTarget, while pressOrigin
        // stays for the click test on release.
        cursor.pressTarget = f;
        cursor.pressOrigin = f;
        return;
    }
    if (releaseEdge) {
        // Without the keep mode, letting go off the object raises release-outside and no click.
        // With it, the focused object gets a normal release wherever the cursor is.
        if (!keepPress && f.get() != hit.get()) {
            raiseEvent(InputEvent::kReleaseOutside, f.get(), i, pressed, sx, sy);
            releaseFocus(i);
        } else {
            // Built by hand rather than through offerEvent, because the label has to start between
            // the listener's consent and the dispatch.
            InputEvent release;
            makeEvent(release, InputEvent::kMouseUp, f.get(), i, pressed, sx, sy);
            if (mListener->acceptInputEvent(release)) {
                bool animated = false;
                if (!flash) {
                    // "clicked" is tried only when "released" did not play.
                    animated = plays_label(f.get(), "released") || plays_label(f.get(), "clicked");
                }
                dispatchInputEvent(release);
                if (animated) {
                    // Left for update to send once the object stops. With no animation the clicked
                    // event follows at once.
                    cursor.pendingClicked = f;
                } else {
                    raiseEvent(InputEvent::kClicked, f.get(), i, pressed, sx, sy);
                }
                // A click needs press and release on the same object. If a press on one object is
                // dragged until the focus is on another, the second gets the release but no click.
                if (f.get() == cursor.pressOrigin.get()) {
                    raiseEvent(InputEvent::kClick, f.get(), i, pressed, sx, sy);
                }
            }
        }
        // The press is over even if the listener refused the release.
        cursor.pressTarget = nullptr;
        cursor.pressOrigin = nullptr;
        return;
    }
    if (dragging) {
        if (!flash) {
            raiseEvent(InputEvent::kDragMove, f.get(), i, pressed, sx, sy);
        }
        // The object dragged becomes the held one, so a drag begun elsewhere now pins the focus to
        // it.
        cursor.pressTarget = f;
        return;
    }
    // Plain hovering over nothing drops the focus, unless a press is still held or the mode keeps
    // it.
    if (!keepPress && !hit && !cursor.pressTarget) {
        releaseFocus(i);
    }
}

// The listener hears each event first and can set handled to keep it from the movie. What is left
// goes to one of three places: a mouse event for ActionScript 3, a button event id, or a script
// method by name.
void RenderFX::dispatchInputEvent(InputEvent& event)
{
    mListener->onInputEvent(event);
    if (event.handled || event.target == nullptr || !mPlayer) {
        return;
    }
    // A type outside the table is for the listener alone.
    if (event.type < 0 || event.type >= kEventNameCount) {
        return;
    }
    // A handler may remove the object from the display list; the reference keeps it until the
    // dispatch returns.
    const StrongRef<Character> target(event.target);
    const EventNames& names = kEventNames[event.type];
    if (mPlayer->isAS3()) {
        if (names.mouseEvent == nullptr) {
            return;
        }
        StrongRef<ASMouseEvent> mouse =
            fetch_event<ASMouseEvent>(mPlayer.get(), ClassRegistry::kMouseEvent, names.mouseEvent);
        if (!mouse) {
            return;
        }
        mouse->localX = event.local.x;
        mouse->localY = event.local.y;
        mouse->stageX = event.stage.x;
        mouse->stageY = event.stage.y;
        mouse->buttonDown = event.stage.state != 0;
        // The cursor's index, which lets a script tell several touches apart.
        mouse->controllerID = event.cursor;
        target->dispatchEventWithPhases(mouse.get());
        return;
    }
    // A button's look and condition actions follow the mouse events, which
    // it hears as its own event ids rather than as script methods.
    if (auto* button = dynamic_cast<ButtonCharacterInstance*>(target.get())) {
        // Types without a button event end here as well; a button is not called by method name.
        if (event.type < kButtonEventCount && kButtonEvents[event.type] != EventId::kInvalid) {
            button->onEvent(EventId(kButtonEvents[event.type]));
        }
        return;
    }
    if (names.method != nullptr) {
        target->callMethod(names.method, nullptr, 0);
    }
}

// Moves a cursor's focus, telling the old object and then the new one. byPress tells a real press
// from hovering: only a press calls the onFocusOut and onFocusIn hooks and raises the ActionScript
// 3 focus events.
void RenderFX::setFocus(CharacterHandle newFocus, int32_t i, bool byPress)
{
    if (!valid_cursor(i)) {
        return;
    }
    CursorState& cursor = mCursors[i];
    const StrongRef<Character> old(cursor.focus);
    const StrongRef<Character> next(newFocus.getCharacter());
    // Setting the same focus again raises nothing, which is what lets updateCursor call here on
    // each hover.
    if (old.get() == next.get()) {
        return;
    }
    const bool flash = (mInputMode & INPUT_MODE_FLASH_BEHAVIOR) != 0;
    const bool as3 = mPlayer && mPlayer->isAS3();
    // An object that is disabled, or sits below a disabled sprite, hears nothing when it loses the
    // focus.
    if (!flash && old && chain_enabled(old.get())) {
        plays_label(old.get(), "focus_out");
        InputEvent out;
        out.type = InputEvent::kFocusOut;
        out.target = old.get();
        out.cursor = i;
        dispatchInputEvent(out);
    }
    // Hovering never moves the focus onto or away from a text field that
    // takes typing.
    if (!byPress && ((next && next->canReceiveFocus()) || (old && old->canReceiveFocus()))) {
        return;
    }
    if (byPress && old) {
        if (as3) {
            StrongRef<ASFocusEvent> event =
                fetch_event<ASFocusEvent>(mPlayer.get(), ClassRegistry::kFocusEvent, "focusOut");
            if (event) {
                // relatedObject names the other side: the object gaining the focus here, the one
                // losing it in focusIn below.
                event->relatedObject = next.get();
                old->dispatchEventWithPhases(event.get());
            }
        }
        old->onFocusOut();
    }
    // Changed between the two halves, so handlers of the loss still find the old focus and
    // handlers of the gain the new one.
    cursor.focus = next;
    if (byPress && next) {
        next->onFocusIn();
        if (as3) {
            StrongRef<ASFocusEvent> event =
                fetch_event<ASFocusEvent>(mPlayer.get(), ClassRegistry::kFocusEvent, "focusIn");
            if (event) {
                event->relatedObject = old.get();
                next->dispatchEventWithPhases(event.get());
            }
        }
    }
    if (!flash && next) {
        InputEvent in;
        in.type = InputEvent::kFocusIn;
        in.target = next.get();
        in.cursor = i;
        if (mListener->acceptInputEvent(in)) {
            plays_label(next.get(), "focus_in");
            dispatchInputEvent(in);
        } else {
            // A listener that refuses the focus leaves the cursor with none; the old object does
            // not get it back.
            cursor.focus = nullptr;
        }
    }
    if (mPlayer) {
        // Sent last, so the debugger sees the result after a possible refusal.
        mPlayer->getDebugger().sendFocus(cursor.focus.get());
    }
}

// Counts as hovering, not as a press, so a text field that takes typing keeps the focus. The held
// press is forgotten either way.
void RenderFX::releaseFocus(int32_t i)
{
    if (!valid_cursor(i)) {
        return;
    }
    setFocus(CharacterHandle(), i, false);
    mCursors[i].pressTarget = nullptr;
}

// Mouse input drives cursor 0, touches get a cursor each and keys go on to dispatchKeyEvent. Each
// path returns false, whether or not the event was used.
bool RenderFX::onFrameworkEvent(const zkf::CoreEvent& event)
{
    if (!mPlayer) {
        return false;
    }
    switch (event.mType) {
    case zkf::IET_MOUSE_BTN_DOWN:
    case zkf::IET_MOUSE_BTN_UP:
    case zkf::IET_MOUSE_MOVED: {
        // A negative value means not asked yet. With no input manager or gamepad the answer is 0
        // and mouse events are used.
        if (mTouchScreenGamepad < 0) {
            // Asked once: a touch screen reports its fingers as touches.
            mTouchScreenGamepad = 0;
            zkf::InputManager* input = zkf::InputManager::GetInstance();
            if (input != nullptr) {
                zkf::InputDevice* gamepad = input->GetGamepad(0);
                mTouchScreenGamepad =
                    gamepad != nullptr &&
                            &gamepad->GetType() == &zkf::GetInputDeviceTypeInfo(zkf::INPUT_DEVICE_TYPE_IPhoneController)
                        ? 1
                        : 0;
            }
        }
        if (mTouchScreenGamepad == 1) {
            return false;
        }
        const auto& mouse = static_cast<const zkf::MouseEvent&>(event);
        // Only button 0 changes the pressed state. The others still reach updateCursor, where an
        // unchanged sample makes no edge.
        if (event.mType == zkf::IET_MOUSE_BTN_DOWN && mouse.mButton == 0) {
            mInputs[0].pressed = true;
        } else if (event.mType == zkf::IET_MOUSE_BTN_UP && mouse.mButton == 0) {
            mInputs[0].pressed = false;
        } else if (event.mType == zkf::IET_MOUSE_MOVED) {
            mInputs[0].x = mouse.mX;
            mInputs[0].y = mouse.mY;
        }
        updateCursor(mInputs[0], 0);
        return false;
    }
    case zkf::IET_KEY_PRESSED:
    case zkf::IET_KEY_RELEASED:
        dispatchKeyEvent(event);
        return false;
    case zkf::IET_TOUCHPAD_BEGAN:
    case zkf::IET_TOUCHPAD_MOVED:
    case zkf::IET_TOUCHPAD_ENDED: {
        const auto& touch = static_cast<const zkf::TouchEvent&>(event);
        // Only touches of pad 0 move the cursors.
        if (touch.mTouchPad != 0) {
            return false;
        }
        int32_t slot = -1;
        for (int32_t i = 0; i < kCursorCount && slot < 0; ++i) {
            // A cursor belongs to a touch from its start to its end, with -1 marking it free. With
            // all free, touches 7 and 9 take cursors 0 and 1; once 7 ends, the next touch takes 0
            // while 9 stays on 1.
            if (mInputs[i].touchId == touch.mTouchId ||
                (event.mType == zkf::IET_TOUCHPAD_BEGAN && mInputs[i].touchId == -1)) {
                slot = i;
            }
        }
        // Either a touch that began when all cursors were taken, or a move or end of such a touch.
        if (slot < 0) {
            return false;
        }
        CursorInput& input = mInputs[slot];
        input.x = touch.mX;
        input.y = touch.mY;
        if (event.mType == zkf::IET_TOUCHPAD_ENDED) {
            // The cursor is freed, but its final position was stored above, so the release is
            // hit-tested where the finger lifted.
            input.touchId = -1;
            input.pressed = false;
        } else {
            input.touchId = touch.mTouchId;
            input.pressed = true;
        }
        updateCursor(input, slot);
        return false;
    }
    default:
        return false;
    }
}

void RenderFX::dispatchKeyEvent(const zkf::CoreEvent& event)
{
    if (!mInputEnabled || !mPlayer) {
        return;
    }
    const auto& key = static_cast<const zkf::KeyEvent&>(event);
    StrongRef<ASKeyboardEvent> keyboard = fetch_event<ASKeyboardEvent>(
        mPlayer.get(), ClassRegistry::kKeyboardEvent, event.mType == zkf::IET_KEY_PRESSED ? "keyDown" : "keyUp");
    if (!keyboard) {
        return;
    }
    const bool shift = (key.mModifiers & zkf::KEY_MODIFIER_SHIFT) != 0;
    int32_t charCode = key.mCharacter;
    // Letters come lower case from the keyboard's table.
    if (shift && key.mKeyCode >= 10 && key.mKeyCode <= 35) {
        charCode -= 32;
    }
    keyboard->charCode = charCode;
    keyboard->keyCode = key.mKeyCode;
    keyboard->ctrlKey = (key.mModifiers & zkf::KEY_MODIFIER_CONTROL) != 0;
    keyboard->altKey = (key.mModifiers & zkf::KEY_MODIFIER_ALT) != 0;
    keyboard->shiftKey = shift;
    // Keys go to the focus of cursor 0, whatever the other cursors hold; with no focus the key is
    // dropped.
    const StrongRef<Character> focus(mCursors[0].focus);
    if (!focus) {
        return;
    }
    focus->dispatchEventWithPhases(keyboard.get());
    // Scripts hear the key first. A handler that stops the event at once keeps it from a field
    // that takes typing.
    if (!keyboard->stoppedImmediately && focus->canReceiveFocus()) {
        focus->onKeyDown(keyboard.get());
    }
}

// Tries the path as written from the start object and then from the root sprite. Only when both
// fail does it search by names, in the same order, which also finds a path with levels left out.
// Null or empty paths find nothing.
Character* RenderFX::findCharacter(const char* path, Character* start)
{
    if (path == nullptr || path[0] == '\0') {
        return nullptr;
    }
    SpriteInstance* top = mRoot ? mRoot->getRootSpriteInstance() : nullptr;
    Character* const origins[] = {start, top};
    for (Character* origin : origins) {
        if (origin == nullptr) {
            continue;
        }
        ASObject* found = origin->findTarget(path);
        // A path may lead to a script object that is not a display object; that does not count as
        // found.
        if (found != nullptr && found->is(Character::kCharacterClassId)) {
            return static_cast<Character*>(found);
        }
    }
    for (Character* origin : origins) {
        if (origin == nullptr) {
            continue;
        }
        if (Character* found = searchByNames(path, origin)) {
            return found;
        }
    }
    return nullptr;
}

// Searches breadth first, so the shallowest match wins, and among equals the one earlier in the
// display lists. For "menu.ok", an object named menu passes "ok" to its children and other objects
// pass on the whole path. So ok may lie at any depth below menu.
Character* RenderFX::searchByNames(const char* path, Character* start)
{
    // Level by level: each entry carries what is left of the path below it.
    mPathQueue.resize(0);
    mPathQueue.push_back({start, path});
    while (mPathQueue.size() > 0) {
        mPathNext.resize(0);
        for (int32_t q = 0; q < mPathQueue.size(); ++q) {
            const PathEntry entry = mPathQueue[q];
            const char* dot = std::strchr(entry.remaining, '.');
            const size_t length = dot != nullptr ? size_t(dot - entry.remaining) : std::strlen(entry.remaining);
            const String& name = entry.character->getName();
            const char* below = entry.remaining;
            // Lengths are compared first, so "men" does not match "menu" and memcmp stays within
            // both strings.
            if (size_t(name.length()) == length && std::memcmp(name.c_str(), entry.remaining, length) == 0) {
                if (dot == nullptr) {
                    return entry.character;
                }
                below = dot + 1;
            }
            // Only containers have children to carry the rest of the path to.
            if (!entry.character->is(Character::kContainerId)) {
                continue;
            }
            DisplayList& list = static_cast<DisplayObjectContainer*>(entry.character)->getDisplayList();
            for (int32_t i = 0; i < list.size(); ++i) {
                if (Character* child = list.at(i)) {
                    mPathNext.push_back({child, below});
                }
            }
        }
        mPathQueue = mPathNext;
    }
    return nullptr;
}

CharacterHandle RenderFX::findCharacterHandle(const char* path, CharacterHandle start)
{
    return CharacterHandle(findCharacter(path, start.getCharacter()));
}

// Empties out, then fills it and returns the count. Without a start object it begins at the root
// sprite, and an empty name matches like no name.
int32_t RenderFX::findCharacters(Array<CharacterHandle>& out, CharacterHandle start, const char* name, int32_t flags)
{
    out.resize(0);
    Character* origin = start.getCharacter();
    if (origin == nullptr && mRoot) {
        origin = mRoot->getRootSpriteInstance();
    }
    if (origin != nullptr) {
        collect(out, origin, name != nullptr && name[0] != '\0' ? name : nullptr, flags);
    }
    return out.size();
}

// Lists a parent before its children. The sprite, enabled and visible filters cut off the whole
// branch, while a name that does not match leaves out only the object itself and the search goes
// on below it.
void RenderFX::collect(Array<CharacterHandle>& out, Character* character, const char* name, int32_t flags)
{
    const bool sprite = character->is(SpriteInstance::kSpriteClassId);
    if ((flags & FIND_SPRITES_ONLY) != 0 && !sprite) {
        return;
    }
    if ((flags & FIND_ENABLED_ONLY) != 0 && sprite && !static_cast<SpriteInstance*>(character)->isEnabled()) {
        return;
    }
    if ((flags & FIND_VISIBLE_ONLY) != 0 && !character->isVisible()) {
        return;
    }
    const String& own = character->getName();
    bool wanted = true;
    if (name != nullptr) {
        // Without the exact flag a part is enough: "btn" finds "btn_ok" and "my_btn".
        wanted = (flags & FIND_EXACT_NAME) != 0 ? std::strcmp(own.c_str(), name) == 0
                                                : std::strstr(own.c_str(), name) != nullptr;
    }
    if ((flags & FIND_NAMED_ONLY) != 0 && own.length() == 0) {
        wanted = false;
    }
    if (wanted) {
        out.push_back(CharacterHandle(character));
    }
    if (!character->is(Character::kContainerId)) {
        return;
    }
    DisplayList& list = static_cast<DisplayObjectContainer*>(character)->getDisplayList();
    for (int32_t i = 0; i < list.size(); ++i) {
        if (Character* child = list.at(i)) {
            collect(out, child, name, flags);
        }
    }
}

bool RenderFX::refreshTextFields(CharacterHandle start)
{
    Array<CharacterHandle> all;
    // The handles are gathered first, so the loading does not run while the display lists are
    // being walked.
    findCharacters(all, start, nullptr, FIND_ALL);
    for (CharacterHandle& handle : all) {
        // A handle may no longer lead to an object by the time its turn comes.
        if (Character* character = handle.getCharacter()) {
            character->preloadGlyphs();
        }
    }
    return true;
}

}  // namespace swfcore
