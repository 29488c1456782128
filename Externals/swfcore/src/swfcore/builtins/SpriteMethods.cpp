// The ActionScript 2 MovieClip methods. Scripts count depths from the first
// script depth and frames from 1; the display list counts both from 0.
#include "swfcore/builtins/SpriteMethods.h"

#include <cmath>
#include <new>

#include "swfcore/builtins/Geometry.h"
#include "swfcore/core/Alloc.h"
#include "swfcore/core/Log.h"
#include "swfcore/core/String.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/display/SpriteInstance.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/ASObject.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/BuiltinMethods.h"
#include "swfcore/script/Player.h"
#include "swfcore/swf/Matrix.h"
#include "swfcore/swf/Rect.h"
#include "swfcore/swf/SpriteDefinition.h"

namespace swfcore {

namespace sprite_methods {

// The display-list depth of a script depth. Display-list depths are 16 bits
// wide: a depth that would wrap is refused rather than silently landing on
// (and replacing) whatever timeline object holds the wrapped depth.
bool display_depth(const ASValue& scriptDepth, int32_t& depth)
{
    // The sum is taken in 64 bits, because a script depth near the top of the 32-bit range would
    // overflow before the test. On refusal depth keeps its old value.
    const int64_t wide = int64_t(scriptDepth.toInt()) + AS2_DEPTH_OFFSET;
    if (wide < 0 || wide > 0xFFFF) {
        return false;
    }
    depth = int32_t(wide);
    return true;
}

// Only true numbers pass. The string "5" does not, though it could be converted, so swapDepths and
// hitTest do not treat it as a number.
bool is_real_number(const ASValue& value)
{
    return value.tag() == ASValue::kNumber && !std::isnan(value.toNumber());
}

Character* as_character(ASObject* object)
{
    return object != nullptr && object->is(ASObject::kCharacterId) ? static_cast<Character*>(object) : nullptr;
}

SpriteInstance* as_sprite(ASObject* object)
{
    return object != nullptr && object->is(SpriteInstance::kSpriteClassId) ? static_cast<SpriteInstance*>(object)
                                                                           : nullptr;
}

void play(const FunctionCall& call)
{
    if (SpriteInstance* sprite = getTargetSprite(call)) {
        sprite->setPlayState(SpriteInstance::kPlaying);
    }
}

void stop(const FunctionCall& call)
{
    if (SpriteInstance* sprite = getTargetSprite(call)) {
        sprite->setPlayState(SpriteInstance::kStopped);
    }
}

void next_frame(const FunctionCall& call)
{
    SpriteInstance* sprite = getTargetSprite(call);
    if (sprite == nullptr) {
        return;
    }
    if (sprite->getCurrentFrame() < sprite->getFrameCount()) {
        sprite->gotoFrame(sprite->getCurrentFrame() + 1);
    }
    // The clip stops whether or not it moved.
    sprite->setPlayState(SpriteInstance::kStopped);
}

void prev_frame(const FunctionCall& call)
{
    SpriteInstance* sprite = getTargetSprite(call);
    if (sprite == nullptr) {
        return;
    }
    // Frame 0 is the first, so there is nothing before it to go to; the clip still stops.
    if (sprite->getCurrentFrame() > 0) {
        sprite->gotoFrame(sprite->getCurrentFrame() - 1);
    }
    sprite->setPlayState(SpriteInstance::kStopped);
}

// A text goes to the frame it numbers (from 1) or to its label; a number
// goes as its text. Other values (NaN among them) go nowhere and answer
// false with `taken` false.
bool goto_frame(SpriteInstance& sprite, const ASValue& frame, bool& taken)
{
    taken = frame.isString() || is_real_number(frame);
    if (!taken) {
        return false;
    }
    String scratch;
    return sprite.gotoFrameByValue(ASValue(frame.toString(scratch).c_str()));
}

// Starts the clip only if the frame was found: an unknown label leaves the play state as it was.
// gotoAndStop is looser in this.
void goto_and_play(const FunctionCall& call)
{
    SpriteInstance* sprite = getTargetSprite(call);
    if (sprite == nullptr) {
        return;
    }
    if (call.nargs < 1) {
        log_error("error: sprite_goto_and_play needs one arg\n");
        return;
    }
    bool taken = false;
    if (goto_frame(*sprite, call.arg(0), taken)) {
        sprite->setPlayState(SpriteInstance::kPlaying);
    }
}

void goto_and_stop(const FunctionCall& call)
{
    SpriteInstance* sprite = getTargetSprite(call);
    if (sprite == nullptr) {
        return;
    }
    if (call.nargs < 1) {
        log_error("error: sprite_goto_and_stop needs one arg\n");
        return;
    }
    bool taken = false;
    goto_frame(*sprite, call.arg(0), taken);
    // Any text or real number stops the clip, even when no such frame exists. Only a value of
    // another kind leaves it running.
    if (taken) {
        sprite->setPlayState(SpriteInstance::kStopped);
    }
}

void get_bytes_loaded(const FunctionCall& call)
{
    if (SpriteInstance* sprite = getTargetSprite(call)) {
        call.result->setNumber(double(sprite->getBytesLoaded()));
    }
}

void get_bytes_total(const FunctionCall& call)
{
    if (SpriteInstance* sprite = getTargetSprite(call)) {
        call.result->setNumber(double(sprite->getBytesTotal()));
    }
}

// The reverse of display_depth. A clip that lies below the first script depth answers a negative
// number.
void get_depth(const FunctionCall& call)
{
    if (SpriteInstance* sprite = getTargetSprite(call)) {
        call.result->setNumber(double(int32_t(sprite->getDepth()) - AS2_DEPTH_OFFSET));
    }
}

// An empty list answers 0, the first script depth, without asking the list. Otherwise the list's
// next depth is turned back into a script depth.
void get_next_highest_depth(const FunctionCall& call)
{
    SpriteInstance* sprite = getTargetSprite(call);
    if (sprite == nullptr) {
        return;
    }
    const DisplayList& list = sprite->getDisplayList();
    call.result->setNumber(list.size() == 0 ? 0.0 : double(list.getNextHighestDepth() - AS2_DEPTH_OFFSET));
}

// A missing argument, a refused depth and a depth with nothing on it all answer null.
void get_instance_at_depth(const FunctionCall& call)
{
    SpriteInstance* sprite = getTargetSprite(call);
    if (sprite == nullptr) {
        return;
    }
    int32_t depth = 0;
    Character* found = call.nargs >= 1 && display_depth(call.arg(0), depth)
                           ? sprite->getDisplayList().getCharacterAtDepth(depth)
                           : nullptr;
    call.result->setObject(found);
}

// Takes a depth or another clip. A free depth just moves the sprite there and is done; an occupied
// one makes its holder the other partner, and from there both forms share the checks and the swap.
// Problems with the arguments or parents are logged and leave the display list unchanged.
void swap_depths(const FunctionCall& call)
{
    SpriteInstance* sprite = getTargetSprite(call);
    if (sprite == nullptr) {
        return;
    }
    if (call.nargs != 1) {
        log_error("swapDepths needs one arg\n");
        return;
    }
    const ASValue& target = call.arg(0);
    Character* other = nullptr;
    if (is_real_number(target)) {
        int32_t depth = 0;
        // A depth out of range and the sprite's own depth both end the call quietly, as there is
        // nothing to swap.
        if (!display_depth(target, depth) || depth == int32_t(sprite->getDepth())) {
            return;
        }
        // The depth is looked up in the parent's display list, so a sprite without a parent
        // sprite, such as the root, cannot be moved by number.
        SpriteInstance* parent = as_sprite(sprite->getParent());
        if (parent == nullptr) {
            log_error("can't do _root.swapDepths\n");
            return;
        }
        other = parent->getDisplayList().getCharacterAtDepth(depth);
        if (other == nullptr) {
            // Nobody holds the depth, so the list moves the sprite alone, and the parent's cached
            // bitmap must be redrawn in the new order.
            parent->getDisplayList().changeDepth(sprite, depth);
            parent->invalidateBitmapCache();
            return;
        }
    } else {
        if (target.toObject() == nullptr) {
            log_error("swapDepths has received invalid arg\n");
            return;
        }
        // An object that is not a sprite becomes null here and is reported below.
        other = as_sprite(target.toObject());
    }
    if (other == nullptr) {
        log_error("It is impossible to swap NULL character\n");
        return;
    }
    Character* parent = sprite->getParent();
    // Depths have meaning only within one display list, so both must share a parent. The container
    // check also makes the cast further down valid.
    if (parent == nullptr || parent != other->getParent() || !parent->is(Character::kContainerId)) {
        log_error("MovieClips should have the same parent\n");
        return;
    }
    // Both references keep the characters alive while the list exchanges their entries.
    const StrongRef<Character> keepSprite(sprite);
    const StrongRef<Character> keepOther(other);
    // Two things must change together: the depth each character carries and its place in the list.
    // With the sprite at 5 and the other at 9, the sprite takes 9 and the other the saved 5, then
    // the list entries trade places. Doing only one would leave the list out of step with the
    // depths.
    const uint16_t depth = sprite->getDepth();
    sprite->setDepth(other->getDepth());
    other->setDepth(depth);
    DisplayObjectContainer* container = static_cast<DisplayObjectContainer*>(parent);
    container->getDisplayList().swap(sprite, other);
    container->invalidateBitmapCache();
}

// A wrong number of arguments is logged and leaves the result untouched, while a refused depth
// answers null.
void create_empty_movie_clip(const FunctionCall& call)
{
    SpriteInstance* sprite = getTargetSprite(call);
    if (sprite == nullptr) {
        return;
    }
    if (call.nargs != 2) {
        log_error("createEmptyMovieClip needs 2 args\n");
        return;
    }
    int32_t depth = 0;
    if (!display_depth(call.arg(1), depth)) {
        call.result->setObject(nullptr);
        return;
    }
    call.result->setObject(sprite->createEmptyMovieClip(String(call.arg(0).toCString()), depth));
}

void create_text_field(const FunctionCall& call)
{
    SpriteInstance* sprite = getTargetSprite(call);
    if (sprite == nullptr) {
        return;
    }
    // Set before the checks, so each early return below answers null.
    call.result->setObject(nullptr);
    if (call.nargs != 6) {
        log_error("createTextField: the number of arguments must be 6\n");
        return;
    }
    int32_t depth = 0;
    if (!display_depth(call.arg(1), depth)) {
        return;
    }
    call.result->setObject(sprite->createTextField(call.arg(0).toCString(), depth, call.arg(2).toInt(),
                                                   call.arg(3).toInt(), call.arg(4).toInt(), call.arg(5).toInt()));
}

// The arguments are the new name, the depth and an optional object whose members are copied onto
// the finished clone. The copy comes after cloning, so the script's values are applied on top of
// those the clone already has.
void duplicate_movie_clip(const FunctionCall& call)
{
    SpriteInstance* sprite = getTargetSprite(call);
    if (sprite == nullptr) {
        return;
    }
    if (call.nargs < 2) {
        log_error("duplicateMovieClip needs 2 or 3 args\n");
        return;
    }
    int32_t depth = 0;
    if (!display_depth(call.arg(1), depth)) {
        call.result->setObject(nullptr);
        return;
    }
    Character* copy = sprite->clone(call.arg(0).getStringRef(), depth);
    if (copy != nullptr && call.nargs == 3) {
        if (ASObject* init = call.arg(2).toObject()) {
            init->copyTo(copy);
        }
    }
    call.result->setObject(copy);
}

// The script gives the symbol's name, the new instance name and the depth, in the order
// attachMovie takes them. A refused depth skips the attaching, and the init object is used only
// when a clip was made. Failure answers null.
void attach_movie(const FunctionCall& call)
{
    SpriteInstance* sprite = getTargetSprite(call);
    if (sprite == nullptr) {
        return;
    }
    if (call.nargs < 3) {
        log_error("attachMovie needs 3 or 4 args\n");
        return;
    }
    int32_t depth = 0;
    SpriteInstance* made = display_depth(call.arg(2), depth) ? sprite->attachMovie(call.arg(0).getStringRef().c_str(),
                                                                                   call.arg(1).getStringRef(), depth)
                                                             : nullptr;
    if (made != nullptr && call.nargs >= 4) {
        if (ASObject* init = call.arg(3).toObject()) {
            init->copyTo(made);
        }
    }
    call.result->setObject(made);
}

// Works only for a clip whose parent is a sprite, so the root movie's own sprite cannot remove
// itself.
void remove_movie_clip(const FunctionCall& call)
{
    SpriteInstance* sprite = getTargetSprite(call);
    SpriteInstance* parent = sprite != nullptr ? as_sprite(sprite->getParent()) : nullptr;
    if (parent != nullptr) {
        // The parent's list may hold the last other reference, and without this one the sprite
        // could be destroyed while removeChild still works on it.
        const StrongRef<SpriteInstance> keep(sprite);
        parent->removeChild(sprite);
    }
}

// One argument tests against another character, two or more test a point. The answer is set to
// false first, so each failed check below already has its result.
void hit_test(const FunctionCall& call)
{
    call.result->setBool(false);
    SpriteInstance* sprite = getTargetSprite(call);
    if (sprite == nullptr) {
        return;
    }
    if (call.nargs == 0) {
        log_error("hitTest() wrong parameters\n");
        return;
    }
    if (call.nargs == 1) {
        Character* other = call.env != nullptr ? as_character(call.env->findTargetByValue(call.arg(0))) : nullptr;
        if (other == nullptr) {
            log_error("hitTest: can't find target\n");
            return;
        }
        call.result->setBool(sprite->hitTestObject(other));
        return;
    }
    // Only real numbers count as coordinates: the string "10" and NaN both read as 0.
    const auto coordinate = [&call](int32_t i) {
        return is_real_number(call.arg(i)) ? float(call.arg(i).toNumber()) : 0.0f;
    };
    // The shape flag is read only when there are exactly three arguments.
    const bool shapeFlag = call.nargs == 3 && call.arg(2).toBool();
    call.result->setBool(sprite->hitTestPoint(coordinate(0), coordinate(1), shapeFlag));
}

// Answers the clip's bounds in the space of the given display object, or in its own. The rectangle
// goes from the parent's space to the world and from there into the target space. With the parent
// at world x 100 and bounds from 10 to 30, the world range is 110 to 130; a target at world x 50
// then sees 60 to 80.
void get_bounds(const FunctionCall& call)
{
    SpriteInstance* sprite = getTargetSprite(call);
    if (sprite == nullptr) {
        return;
    }
    Character* space = sprite;
    if (call.nargs == 1) {
        // Anything but a display object leaves the clip's own space.
        if (Character* given = as_character(call.arg(0).toObject())) {
            space = given;
        }
    }
    Rect rect;
    sprite->getBounds(rect);
    // A maximum below its minimum marks bounds without content; they are replaced before the
    // matrices can turn them into a misleading area.
    if (rect.xMax < rect.xMin || rect.yMax < rect.yMin) {
        rect = Rect();
    }
    // A clip without a parent skips this step, its bounds being taken as world coordinates
    // already.
    if (Character* parent = sprite->getParent()) {
        parent->getWorldMatrix().transformRect(rect);
    }
    // The inverse of the target's world matrix leads from the world into its space, so it must
    // come after the step above.
    Matrix inverse;
    inverse.setInverse(space->getWorldMatrix());
    inverse.transformRect(rect);

    Player* player = call.player();
    // ActionScript 3 movies get a Rectangle object, others a plain object with xMin, yMin, xMax
    // and yMax. If the object cannot be made, the result is left as it was.
    if (player != nullptr && player->isAS3()) {
        const StrongRef<ASObject> made = makeRectangle(player);
        if (made.get() != nullptr && made->is(ASRectangle::kRectangleId)) {
            static_cast<ASRectangle*>(made.get())->rect = rect;
            call.result->setObject(made.get());
        }
        return;
    }
    void* block = swf_new(sizeof(ASObject));
    if (block == nullptr) {
        return;
    }
    const StrongRef<ASObject> bounds(new (block) ASObject(player));
    bounds->setMemberByName(String("xMin"), ASValue(double(rect.xMin)));
    bounds->setMemberByName(String("yMin"), ASValue(double(rect.yMin)));
    bounds->setMemberByName(String("xMax"), ASValue(double(rect.xMax)));
    bounds->setMemberByName(String("yMax"), ASValue(double(rect.yMax)));
    call.result->setObject(bounds.get());
}

// The point object's x and y (missing ones read as 0) through the matrix,
// written back as numbers.
void convert_point(const FunctionCall& call, bool toGlobal)
{
    SpriteInstance* sprite = getTargetSprite(call);
    // Anything but exactly one argument counts as no point, and the call then changes nothing.
    ASObject* point = call.nargs == 1 ? call.arg(0).toObject() : nullptr;
    if (sprite == nullptr || point == nullptr) {
        return;
    }
    const String xName("x");
    const String yName("y");
    ASValue x;
    ASValue y;
    point->getMemberByName(xName, x);
    point->getMemberByName(yName, y);
    Matrix matrix = sprite->getWorldMatrix();
    if (!toGlobal) {
        // The world matrix leads from local to global, so the way back needs its inverse. With
        // scale 2 and offset 100, local 5 becomes global 110, and 110 converts back to 5.
        matrix.setInverse(sprite->getWorldMatrix());
    }
    float outX = 0.0f;
    float outY = 0.0f;
    const auto coordinate = [](const ASValue& value) { return value.isUndefined() ? 0.0f : float(value.toNumber()); };
    matrix.transformPoint(outX, outY, coordinate(x), coordinate(y));
    // The caller's own object is changed; the method returns nothing new.
    point->setMemberByName(xName, ASValue(double(outX)));
    point->setMemberByName(yName, ASValue(double(outY)));
}

void local_to_global(const FunctionCall& call)
{
    convert_point(call, true);
}

void global_to_local(const FunctionCall& call)
{
    convert_point(call, false);
}

void start_drag(const FunctionCall& call)
{
    SpriteInstance* sprite = getTargetSprite(call);
    if (sprite == nullptr) {
        return;
    }
    const bool lockCenter = call.nargs > 0 && call.arg(0).toBool();
    // One bound is enough to limit the drag, and those left out get wide defaults: startDrag(true,
    // 10) limits the left edge to 10 and leaves top at -9999, right and bottom at 9999. The 0 for
    // the left bound is used only when there is no limit at all.
    const bool constrain = call.nargs > 1;
    const auto bound = [&call](int32_t i, float fallback) {
        return i < call.nargs ? float(call.arg(i).toNumber()) : fallback;
    };
    sprite->startDragging(lockCenter, constrain, bound(1, 0.0f), bound(2, -9999.0f), bound(3, 9999.0f),
                          bound(4, 9999.0f));
    // The drag follows the mouse from the sprite's advance.
    sprite->markNeedsAdvance();
}

void stop_drag(const FunctionCall& call)
{
    SpriteInstance* sprite = getTargetSprite(call);
    RootMovie* root = sprite != nullptr ? sprite->getRootMovie() : nullptr;
    // The root movie tracks one dragged character, so a clip may end only its own drag; called on
    // another clip, this leaves the drag running.
    if (root != nullptr && root->getDragCharacter() == sprite) {
        root->stopDrag();
    }
}

// Loading works on the object the method was called on, sprite or not:
// the load operation finds its target itself.
void load_movie_into_this(const FunctionCall& call, const String& url)
{
    // The environment does the loading and the receiver's value tells it where, so both are
    // needed.
    if (call.env == nullptr || call.thisValue == nullptr) {
        return;
    }
    call.env->loadMovie(url, *call.thisValue);
}

void load_movie(const FunctionCall& call)
{
    if (call.nargs >= 1) {
        load_movie_into_this(call, String(call.arg(0).toCString()));
    }
}

void unload_movie(const FunctionCall& call)
{
    // Unloading is a load with an empty url into the same target.
    load_movie_into_this(call, String());
}

// The rate belongs to the root, so a call on any clip changes it for the whole movie and not for
// that clip alone.
void set_fps(const FunctionCall& call)
{
    SpriteInstance* sprite = getTargetSprite(call);
    if (sprite != nullptr && call.nargs == 1) {
        sprite->setRootFrameRate(float(call.arg(0).toNumber()));
    }
}

struct MethodEntry {
    const char* name;
    NativeFunction native;
};

// Script names and their natives; registerSpriteMethods adds every row, so a method missing here
// cannot be called by scripts through this table.
constexpr MethodEntry kMethods[] = {
    {"play", play},
    {"stop", stop},
    {"nextFrame", next_frame},
    {"prevFrame", prev_frame},
    {"gotoAndPlay", goto_and_play},
    {"gotoAndStop", goto_and_stop},
    {"getBytesLoaded", get_bytes_loaded},
    {"getBytesTotal", get_bytes_total},
    {"getDepth", get_depth},
    {"getNextHighestDepth", get_next_highest_depth},
    {"getInstanceAtDepth", get_instance_at_depth},
    {"swapDepths", swap_depths},
    {"createEmptyMovieClip", create_empty_movie_clip},
    {"createTextField", create_text_field},
    {"duplicateMovieClip", duplicate_movie_clip},
    {"attachMovie", attach_movie},
    {"removeMovieClip", remove_movie_clip},
    {"hitTest", hit_test},
    {"getBounds", get_bounds},
    {"localToGlobal", local_to_global},
    {"globalToLocal", global_to_local},
    {"startDrag", start_drag},
    {"stopDrag", stop_drag},
    {"loadMovie", load_movie},
    {"unloadMovie", unload_movie},
    {"setFPS", set_fps},
};

}  // namespace sprite_methods

// Finds the sprite a method acts on. A receiver that is a sprite wins; otherwise the environment's
// current target is used, so a bare stop() in a timeline script reaches that timeline's clip. Null
// means neither is a sprite, and callers have to check for it.
SpriteInstance* getTargetSprite(const FunctionCall& call)
{
    if (SpriteInstance* self = sprite_methods::as_sprite(call.thisObject)) {
        return self;
    }
    return call.env != nullptr ? sprite_methods::as_sprite(call.env->getTarget()) : nullptr;
}

// Fills the method table for sprites, which the drawing methods share, so names must not clash
// between the two sets.
void registerSpriteMethods()
{
    for (const sprite_methods::MethodEntry& method : sprite_methods::kMethods) {
        ASValue value;
        value.setNativeFunction(method.native);
        add_builtin_method(kSpriteMethods, method.name, value);
    }
}

// Makes an empty clip for a script's new MovieClip. It gets an empty definition and the root
// sprite for its links, but is not placed on a display list here. Without a root movie, or when
// memory runs out, the result stays untouched.
void as_global_movieclip_ctor(const FunctionCall& call)
{
    Player* player = call.player();
    RootMovie* root = player != nullptr ? player->getRootMovie() : nullptr;
    SpriteInstance* top = root != nullptr ? root->getRootSpriteInstance() : nullptr;
    if (top == nullptr) {
        return;
    }
    void* definitionBlock = swf_new(sizeof(SpriteDefinition));
    if (definitionBlock == nullptr) {
        return;
    }
    // The reference keeps the definition alive until the sprite has been built from it.
    const StrongRef<SpriteDefinition> empty(new (definitionBlock) SpriteDefinition(player, nullptr));
    void* block = swf_new(sizeof(SpriteInstance));
    if (block == nullptr) {
        return;
    }
    const StrongRef<SpriteInstance> sprite(new (block) SpriteInstance(player, empty.get(), top, top, 0));
    call.result->setObject(sprite.get());
}

// Builds the script's flash object with geom as a built-in member. Null means the object could not
// be allocated, so the caller must test the reference before using it.
StrongRef<ASObject> registerFlashObject(Player* player)
{
    void* block = swf_new(sizeof(ASObject));
    if (block == nullptr) {
        return nullptr;
    }
    StrongRef<ASObject> flash(new (block) ASObject(player));
    ASValue geom;
    geom.setObject(registerGeomObject(player).get());
    flash->setBuiltinMember(String("geom"), geom);
    return flash;
}

}  // namespace swfcore
