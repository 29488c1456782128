/*
 * Builds the script classes of the display package and supplies the native functions behind their
 * methods. A script call arrives as a FunctionCall; a native narrows the receiver and arguments
 * with the checked casts at the top, does its work through Character, DisplayObjectContainer,
 * SpriteInstance or ASLoader, and writes any answer to call.result. The constexpr tables tie
 * script names to those natives, and kDisplayClasses ties each class to its base, factory,
 * constructor and methods. fill_display_package walks that table once, in row order, because a
 * class needs its base to be made before it. It looks up EventDispatcher in flash.events, so that
 * package has to be registered first if the display classes are to inherit from it.
 */
#include "swfcore/display/DisplayPackage.h"

#include <new>

#include "swfcore/builtins/Geometry.h"
#include "swfcore/builtins/NetClasses.h"
#include "swfcore/core/Alloc.h"
#include "swfcore/core/Log.h"
#include "swfcore/display/ASBitmapData.h"
#include "swfcore/display/ASLoader.h"
#include "swfcore/display/DisplayObjectContainer.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/display/SpriteInstance.h"
#include "swfcore/display/Stage.h"
#include "swfcore/script/ASClass.h"
#include "swfcore/script/ASCppFunction.h"
#include "swfcore/script/ASPackage.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/FunctionCall.h"
#include "swfcore/script/Player.h"
#include "swfcore/swf/SpriteDefinition.h"

namespace swfcore {

namespace display_package {

// The most ancestors getBounds collects on its way to the target space.
constexpr int32_t kMaxBoundsAncestors = 32;

// Narrows a script value to a Character, or null when it holds no object or one of another kind.
// The is() test has to come before the static_cast, which checks nothing at run time.
Character* as_display_object(const ASValue& value)
{
    ASObject* object = value.toObject();
    return object != nullptr && object->is(ASObject::kCharacterId) ? static_cast<Character*>(object) : nullptr;
}

Character* receiver(const FunctionCall& call)
{
    ASObject* object = call.thisObject;
    return object != nullptr && object->is(ASObject::kCharacterId) ? static_cast<Character*>(object) : nullptr;
}

// Null when the method was called on something that is not a container. Callers test for that and
// leave the display lists alone.
DisplayObjectContainer* container_receiver(const FunctionCall& call)
{
    ASObject* object = call.thisObject;
    return object != nullptr && object->is(Character::kContainerId) ? static_cast<DisplayObjectContainer*>(object)
                                                                    : nullptr;
}

SpriteInstance* sprite_receiver(const FunctionCall& call)
{
    ASObject* object = call.thisObject;
    return object != nullptr && object->is(SpriteInstance::kSpriteClassId) ? static_cast<SpriteInstance*>(object)
                                                                           : nullptr;
}

ASPoint* point_argument(const FunctionCall& call)
{
    ASObject* object = call.arg(0).toObject();
    return object != nullptr && object->is(ASPoint::kPointId) ? static_cast<ASPoint*>(object) : nullptr;
}

// The receiver's bounds in the parent's space re-expressed in `target`'s.
void bounds_in_space(Character& self, Character& target, Rect& rect)
{
    // getBounds answers in the parent's space, so each branch below starts from there and not from
    // the receiver's own space.
    self.getBounds(rect);
    // A container with nothing drawn reports an inverted rectangle (xMin FLT_MAX, xMax -FLT_MAX).
    // It is flattened to a zero rectangle at the parent's origin before any matrix is applied,
    // since transforming those extremes would give meaningless numbers.
    if (rect.xMax < rect.xMin || rect.yMax < rect.yMin) {
        rect.xMin = rect.xMax = rect.yMin = rect.yMax = 0.0f;
    }
    Character* parent = self.getParent();
    // For the receiver's own space, undoing its local matrix is enough; no ancestor takes part.
    if (&target == &self) {
        Matrix inverse;
        inverse.setInverse(self.getMatrix());
        inverse.transformRect(rect);
        return;
    }
    // The bounds are already in the parent's space, so nothing is left to convert.
    if (&target == parent) {
        return;
    }
    Character* ancestors[kMaxBoundsAncestors];
    int32_t count = 0;
    int32_t found = -1;
    // Collects the ancestors below the target, nearest first, and stops when the array is full. A
    // target further up than that leaves found at -1 and is handled through world matrices, like a
    // target that is no ancestor at all.
    for (Character* c = parent; c != nullptr && count < kMaxBoundsAncestors; c = c->getParent()) {
        if (c == &target) {
            found = count;
            break;
        }
        ancestors[count++] = c;
    }
    if (found >= 0) {
        // From the ancestor just below the target down to the parent.
        Matrix m;
        // With parent P, its parent G and G's parent as the target, ancestors is {P, G} and found
        // is 2. The loop concatenates G and then P, so a point goes through P's matrix first and
        // G's second, which is the way up to the target.
        for (int32_t i = found - 1; i >= 0; --i) {
            m.concatenate(ancestors[i]->getMatrix());
        }
        m.transformRect(rect);
        return;
    }
    // The general route goes up to world space and back down through the inverse of the target's
    // world matrix. Without a parent the rectangle is taken to be in world space already.
    if (parent != nullptr) {
        parent->getWorldMatrix().transformRect(rect);
    }
    Matrix inverse;
    inverse.setInverse(target.getWorldMatrix());
    inverse.transformRect(rect);
}

// Script getBounds. With exactly one argument that argument names the target space; with any other
// count the receiver's own space is used. An argument that is not a display object ends the call
// with the result left unset.
void display_object_get_bounds(const FunctionCall& call)
{
    Character* self = receiver(call);
    if (self == nullptr) {
        return;
    }
    Character* target = self;
    if (call.nargs == 1) {
        target = as_display_object(call.arg(0));
        if (target == nullptr) {
            return;
        }
    }
    Rect rect;
    bounds_in_space(*self, *target, rect);
    // The strong reference holds the new rectangle until the result has been set. The kind is
    // checked as well, because the cast below depends on it.
    const StrongRef<ASObject> made = makeRectangle(call.player());
    if (made.get() == nullptr || !made->is(ASRectangle::kRectangleId)) {
        return;
    }
    static_cast<ASRectangle*>(made.get())->rect = rect;
    call.result->setObject(made.get());
}

void display_object_local_to_global(const FunctionCall& call)
{
    Character* self = receiver(call);
    ASPoint* point = call.nargs == 1 ? point_argument(call) : nullptr;
    if (self == nullptr || point == nullptr) {
        return;
    }
    float x = 0.0f;
    float y = 0.0f;
    // transformPoint takes the two outputs first and the source point after them, so the script's
    // point object is not changed.
    self->getWorldMatrix().transformPoint(x, y, point->x, point->y);
    // The temporary returned by makePoint lives to the end of this statement, so setObject
    // receives the object before that reference goes. Storing the raw pointer in a variable first
    // would lose this protection.
    call.result->setObject(makePoint(call.player(), x, y).get());
}

void display_object_global_to_local(const FunctionCall& call)
{
    Character* self = receiver(call);
    ASPoint* point = call.nargs == 1 ? point_argument(call) : nullptr;
    if (self == nullptr || point == nullptr) {
        return;
    }
    // The 3D branch converts x and y in place and so needs them to start as the global point. The
    // flat branch overwrites them.
    float x = point->x;
    float y = point->y;
    Player* player = call.player();
    RootMovie* root = player != nullptr ? player->getRootMovie() : nullptr;
    // The 3D route needs a container, a 3D transform somewhere in its chain and a root movie to
    // supply the camera distance. If one of these is absent, the inverse of the flat world matrix
    // is used.
    if (self->is(Character::kContainerId) && has_3d_in_chain(self) && root != nullptr) {
        // The stage halves are whole pixels; globalToLocal3D halves again.
        const int32_t width = player->getRootFrameWidth() / 2 * 2;
        // Integer division drops the odd pixel: a height of 401 becomes 400, so halving it again
        // gives exactly 200.
        const int32_t height = player->getRootFrameHeight() / 2 * 2;
        self->globalToLocal3D(x, y, float(width), float(height), root->getCameraDistance());
    } else {
        Matrix inverse;
        inverse.setInverse(self->getWorldMatrix());
        inverse.transformPoint(x, y, point->x, point->y);
    }
    call.result->setObject(makePoint(player, x, y).get());
}

// A missing or unsuitable argument counts as no hit, so the script gets a boolean in every case.
void display_object_hit_test_object(const FunctionCall& call)
{
    Character* self = receiver(call);
    Character* other = call.nargs > 0 ? as_display_object(call.arg(0)) : nullptr;
    call.result->setBool(self != nullptr && other != nullptr && self->hitTestObject(other));
}

void display_object_hit_test_point(const FunctionCall& call)
{
    Character* self = receiver(call);
    if (self == nullptr || call.nargs < 2) {
        call.result->setBool(false);
        return;
    }
    // Left out, the flag is false and a container tests only its bounding rectangle. When true, a
    // container asks its visible children one by one.
    const bool shapeFlag = call.nargs > 2 && call.arg(2).toBool();
    call.result->setBool(self->hitTestPoint(float(call.arg(0).toNumber()), float(call.arg(1).toNumber()), shapeFlag));
}

void container_add_child(const FunctionCall& call)
{
    DisplayObjectContainer* self = container_receiver(call);
    Character* child = call.nargs > 0 ? as_display_object(call.arg(0)) : nullptr;
    if (self != nullptr && child != nullptr) {
        // addChild refuses the container itself, its ancestors and a child it already holds;
        // otherwise it takes the child off its old parent and puts it on top. Its answer is
        // dropped here and no result is set for the script.
        self->addChild(child);
    }
}

void container_add_child_at(const FunctionCall& call)
{
    DisplayObjectContainer* self = container_receiver(call);
    Character* child = call.nargs > 1 ? as_display_object(call.arg(0)) : nullptr;
    if (self == nullptr || child == nullptr) {
        return;
    }
    // A cycle or a child already there: addChild refused, nothing moves.
    if (self->isSelfOrAncestor(child)) {
        return;
    }
    // addChildAt first adds the child on top and then moves it to the index. For a child already
    // in this container the adding step is refused but the move still happens, so this call also
    // reorders.
    self->addChildAt(child, call.arg(1).toInt());
}

void container_remove_child(const FunctionCall& call)
{
    DisplayObjectContainer* self = container_receiver(call);
    Character* child = call.nargs > 0 ? as_display_object(call.arg(0)) : nullptr;
    // The membership test keeps a child of some other container from being handed to this list's
    // removal.
    if (self != nullptr && child != nullptr && self->getDisplayList().indexOf(child) >= 0) {
        self->getDisplayList().removeCharacter(child);
        self->invalidateBitmapCache();
    }
}

void container_remove_child_at(const FunctionCall& call)
{
    DisplayObjectContainer* self = container_receiver(call);
    if (self == nullptr || call.nargs < 1) {
        return;
    }
    const int32_t index = call.arg(0).toInt();
    // With three children, indexes 0 to 2 pass and 3 or -1 leaves the list untouched.
    if (index < 0 || index >= self->getDisplayList().size()) {
        return;
    }
    // Removal works on the display list directly, which is why the container's bitmap cache has to
    // be invalidated separately afterwards.
    self->getDisplayList().removeCharacterAt(index);
    self->invalidateBitmapCache();
}

void container_get_child_at(const FunctionCall& call)
{
    DisplayObjectContainer* self = container_receiver(call);
    if (self == nullptr) {
        return;
    }
    const int32_t index = call.nargs > 0 ? call.arg(0).toInt() : 0;
    call.result->setObject(self->getDisplayList().at(index));
}

void container_get_child_by_name(const FunctionCall& call)
{
    DisplayObjectContainer* self = container_receiver(call);
    if (self == nullptr) {
        return;
    }
    // Declared outside the conditional because name is a reference that may point at scratch,
    // which must live until the lookup is done.
    String scratch;
    const String& name = call.nargs > 0 ? call.arg(0).toString(scratch) : scratch;
    call.result->setObject(self->getDisplayList().getByName(name));
}

void container_get_child_index(const FunctionCall& call)
{
    DisplayObjectContainer* self = container_receiver(call);
    Character* child = call.nargs > 0 ? as_display_object(call.arg(0)) : nullptr;
    // -1 stands for a receiver that is no container or an argument that is no display object.
    const int32_t index = self != nullptr && child != nullptr ? self->getDisplayList().indexOf(child) : -1;
    call.result->setNumber(index);
}

void container_contains(const FunctionCall& call)
{
    DisplayObjectContainer* self = container_receiver(call);
    Character* child = call.nargs > 0 ? as_display_object(call.arg(0)) : nullptr;
    call.result->setBool(self != nullptr && child != nullptr && self->getDisplayList().indexOf(child) >= 0);
}

void container_swap_children(const FunctionCall& call)
{
    DisplayObjectContainer* self = container_receiver(call);
    if (self == nullptr || call.nargs < 2) {
        return;
    }
    Character* a = as_display_object(call.arg(0));
    Character* b = as_display_object(call.arg(1));
    if (a != nullptr && b != nullptr) {
        self->getDisplayList().swap(a, b);
        self->invalidateBitmapCache();
    }
}

void container_swap_children_at(const FunctionCall& call)
{
    DisplayObjectContainer* self = container_receiver(call);
    if (self == nullptr || call.nargs < 2) {
        return;
    }
    self->getDisplayList().swapAt(call.arg(0).toInt(), call.arg(1).toInt());
    self->invalidateBitmapCache();
}

// Pairs of (frame, function); an unpaired last frame is dropped.
void movie_clip_add_frame_script(const FunctionCall& call)
{
    SpriteInstance* self = sprite_receiver(call);
    if (self == nullptr) {
        return;
    }
    // Testing i + 1 keeps the function argument in range. With five arguments the pairs at 0 and 2
    // are added, and the fifth is skipped because 4 + 1 is not below 5.
    for (int32_t i = 0; i + 1 < call.nargs; i += 2) {
        self->addFrameScript(call.arg(i).toInt(), call.arg(i + 1).toFunction());
    }
}

void movie_clip_play(const FunctionCall& call)
{
    if (SpriteInstance* self = sprite_receiver(call)) {
        // Play state 0 is running and 1 is stopped; the goto and step methods below use the same
        // two values.
        self->setPlayState(0);
    }
}

void movie_clip_stop(const FunctionCall& call)
{
    if (SpriteInstance* self = sprite_receiver(call)) {
        self->setPlayState(1);
    }
}

// A frame number (from 1) or a label; anything else goes nowhere.
bool goto_frame_argument(SpriteInstance& sprite, const ASValue& frame)
{
    // A string goes through as it is. Other values are turned into text first, so the number 5 and
    // the string "5" reach gotoFrameByValue in the same form.
    if (frame.isString()) {
        return sprite.gotoFrameByValue(frame);
    }
    String scratch;
    return sprite.gotoFrameByValue(ASValue(frame.toString(scratch).c_str()));
}

void movie_clip_goto_and_play(const FunctionCall& call)
{
    SpriteInstance* self = sprite_receiver(call);
    if (self == nullptr) {
        return;
    }
    if (call.nargs < 1) {
        log_error("error: sprite_goto_and_play needs one arg\n");
        return;
    }
    // Playback starts only when the jump succeeded; a failed jump leaves the play state as it was.
    if (goto_frame_argument(*self, call.arg(0))) {
        self->setPlayState(0);
    }
}

void movie_clip_goto_and_stop(const FunctionCall& call)
{
    SpriteInstance* self = sprite_receiver(call);
    if (self == nullptr) {
        return;
    }
    if (call.nargs < 1) {
        log_error("error: sprite_goto_and_stop needs one arg\n");
        return;
    }
    goto_frame_argument(*self, call.arg(0));
    // Unlike gotoAndPlay, this does not look at the outcome of the jump: the clip stops even when
    // the frame was not found.
    self->setPlayState(1);
}

void movie_clip_next_frame(const FunctionCall& call)
{
    SpriteInstance* self = sprite_receiver(call);
    if (self == nullptr) {
        return;
    }
    if (self->getCurrentFrame() < self->getFrameCount()) {
        self->gotoFrame(self->getCurrentFrame() + 1);
    }
    // Stepping stops the clip whether or not it moved to another frame.
    self->setPlayState(1);
}

void movie_clip_prev_frame(const FunctionCall& call)
{
    SpriteInstance* self = sprite_receiver(call);
    if (self == nullptr) {
        return;
    }
    // Frame indexes count from 0 here, so on the first frame there is nothing to step back to and
    // the clip is only stopped.
    if (self->getCurrentFrame() > 0) {
        self->gotoFrame(self->getCurrentFrame() - 1);
    }
    self->setPlayState(1);
}

void movie_clip_start_drag(const FunctionCall& call)
{
    SpriteInstance* self = sprite_receiver(call);
    if (self == nullptr) {
        return;
    }
    const bool lockCenter = call.nargs > 0 && call.arg(0).toBool();
    // One argument beyond lockCenter is enough to turn the limits on. Limits not given take the
    // fallbacks below, so a call with three arguments uses its own first two limits and 9999 for
    // the other two.
    const bool constrain = call.nargs > 1;
    const auto number = [&call](int32_t i, float fallback) {
        return i < call.nargs ? float(call.arg(i).toNumber()) : fallback;
    };
    self->startDragging(lockCenter, constrain, number(1, 0.0f), number(2, -9999.0f), number(3, 9999.0f),
                        number(4, 9999.0f));
    self->markNeedsAdvance();
}

void movie_clip_stop_drag(const FunctionCall& call)
{
    if (SpriteInstance* self = sprite_receiver(call)) {
        self->stopDragging();
    }
}

// A script-made sprite: an empty one-frame timeline of its own, no parent.
ASObject* make_script_sprite(Player* player)
{
    // swf_new gives raw memory and may return null, so the object is built in it with placement
    // new only after the check.
    void* block = swf_new(sizeof(SpriteDefinition));
    if (block == nullptr) {
        return nullptr;
    }
    // This reference is dropped on return. With a null player no sprite is made, and the
    // definition goes with it.
    const StrongRef<SpriteDefinition> empty(new (block) SpriteDefinition(player, nullptr));
    return player != nullptr ? player->createSpriteInstance(empty.get(), nullptr, 0) : nullptr;
}

// Runs the tags of the first frame as part of construction. Sprite and MovieClip share it, and a
// receiver that is no sprite is ignored.
void construct_sprite(const FunctionCall& call)
{
    if (SpriteInstance* self = sprite_receiver(call)) {
        self->executeFrameTags(0, false);
    }
}

// Factory for the Loader row. Null means the memory could not be had.
ASObject* make_loader(Player* player)
{
    void* block = swf_new(sizeof(ASLoader));
    return block != nullptr ? new (block) ASLoader(player) : nullptr;
}

ASObject* make_loader_info(Player* player)
{
    void* block = swf_new(sizeof(ASLoaderInfo));
    return block != nullptr ? new (block) ASLoaderInfo(player) : nullptr;
}

struct Method {
    const char* name;
    NativeFunction native;
};

// Loader.load(request): the request's url, the empty string without a
// URLRequest.
void loader_load(const FunctionCall& call)
{
    auto* self = as_cast<ASLoader::kLoaderId, ASLoader>(call.thisObject);
    if (self == nullptr) {
        return;
    }
    auto* request =
        as_cast<ASURLRequest::kURLRequestId, ASURLRequest>(call.nargs > 0 ? call.arg(0).toObject() : nullptr);
    self->load(request != nullptr ? request->getUrl() : String(""));
}

void loader_unload(const FunctionCall& call)
{
    if (auto* self = as_cast<ASLoader::kLoaderId, ASLoader>(call.thisObject)) {
        self->unload();
    }
}

constexpr Method kDisplayObjectMethods[] = {
    {"getBounds", display_object_get_bounds},          {"localToGlobal", display_object_local_to_global},
    {"globalToLocal", display_object_global_to_local}, {"hitTestObject", display_object_hit_test_object},
    {"hitTestPoint", display_object_hit_test_point},
};
constexpr Method kContainerMethods[] = {
    {"addChild", container_add_child},
    {"addChildAt", container_add_child_at},
    {"removeChild", container_remove_child},
    {"removeChildAt", container_remove_child_at},
    {"getChildAt", container_get_child_at},
    {"getChildByName", container_get_child_by_name},
    {"getChildIndex", container_get_child_index},
    {"contains", container_contains},
    {"swapChildren", container_swap_children},
    {"swapChildrenAt", container_swap_children_at},
};
constexpr Method kMovieClipMethods[] = {
    {"addFrameScript", movie_clip_add_frame_script},
    {"play", movie_clip_play},
    {"stop", movie_clip_stop},
    {"gotoAndPlay", movie_clip_goto_and_play},
    {"gotoAndStop", movie_clip_goto_and_stop},
    {"nextFrame", movie_clip_next_frame},
    {"prevFrame", movie_clip_prev_frame},
    {"startDrag", movie_clip_start_drag},
    {"stopDrag", movie_clip_stop_drag},
};
constexpr Method kLoaderMethods[] = {
    {"load", loader_load},
    {"unload", loader_unload},
};
// Each pair is the script member's name and the string it holds, so StageAlign.TOP_LEFT reads as
// "TL".
constexpr const char* kStageAlignConstants[][2] = {
    {"BOTTOM", "B"}, {"BOTTOM_LEFT", "BL"}, {"BOTTOM_RIGHT", "BR"}, {"LEFT", "L"},
    {"RIGHT", "R"},  {"TOP", "T"},          {"TOP_LEFT", "TL"},     {"TOP_RIGHT", "TR"},
};

// Takes the row count from the array's type, so the counts in kDisplayClasses follow their tables
// when a method is added. Passing a pointer does not compile.
template <class T, int32_t N>
constexpr int32_t display_count_of(const T (&)[N])
{
    return N;
}

// Where a class's base lives: none, flash.events' EventDispatcher, or an
// earlier row of this table.
enum BaseKind : int32_t { kNoBase = -1, kEventDispatcherBase = -2 };

// One class to build. base is either a BaseKind value, which is negative, or the index of an
// earlier row; methods may be null only when methodCount is 0.
struct DisplayClass {
    const char* name;
    int32_t base;
    ASClass::InstanceFactory factory;
    // Null: the class has no constructor of its own.
    NativeFunction constructor;
    const Method* methods;
    int32_t methodCount;
};

// An empty constructor, which is not the same as none: a row with this gets a native function
// object as its constructor, while a null leaves the constructor value unset, as for StageAlign.
void construct_nothing(const FunctionCall&) {}

// BitmapDataChannel, BitmapData and Bitmap follow from the bitmap classes. A
// sprite's `graphics` (standard index 49) is read through the sprite's own
// standard members, where the drawing API hooks in.
constexpr DisplayClass kDisplayClasses[] = {
    {"FrameLabel", kNoBase, nullptr, construct_nothing, nullptr, 0},
    {"DisplayObject", kEventDispatcherBase, nullptr, construct_nothing, kDisplayObjectMethods,
     display_count_of(kDisplayObjectMethods)},
    {"DisplayObjectContainer", 1, nullptr, construct_nothing, kContainerMethods, display_count_of(kContainerMethods)},
    {"Sprite", 2, make_script_sprite, construct_sprite, nullptr, 0},
    {"MovieClip", 3, make_script_sprite, construct_sprite, kMovieClipMethods, display_count_of(kMovieClipMethods)},
    {"Loader", 2, make_loader, construct_nothing, kLoaderMethods, display_count_of(kLoaderMethods)},
    {"LoaderInfo", kEventDispatcherBase, make_loader_info, construct_nothing, nullptr, 0},
    {"StageAlign", kNoBase, nullptr, nullptr, nullptr, 0},
    {"Stage", 2, Stage::create, construct_nothing, nullptr, 0},
};
// Has to match the position of StageAlign in kDisplayClasses. Inserting a row before it shifts
// this number as well as the base indexes that point past the new row.
constexpr int32_t kStageAlignRow = 7;

}  // namespace display_package

// Adds the display classes to the package and then the bitmap classes. A null package makes it do
// nothing; a null player only means that EventDispatcher cannot be looked up.
void fill_display_package(Player* player, ASPackage* package)
{
    using display_package::display_count_of;
    using display_package::DisplayClass;
    using display_package::kDisplayClasses;
    using display_package::kEventDispatcherBase;
    using display_package::kStageAlignConstants;
    using display_package::kStageAlignRow;
    if (package == nullptr) {
        return;
    }
    ASPackage* events =
        player != nullptr ? player->getClassRegistry().findPackage(String("flash.events"), false) : nullptr;
    // If the package or the class is not found, dispatcher stays null and DisplayObject and
    // LoaderInfo are created without a base.
    ASClass* dispatcher = events != nullptr ? events->findClass(String("EventDispatcher"), false) : nullptr;
    // Holds the class made for each row so that later rows can find their base. It starts as all
    // nulls, so a row skipped for lack of memory gives its subclasses a null base and not a stray
    // pointer.
    ASClass* made[display_count_of(kDisplayClasses)] = {};
    for (int32_t i = 0; i < display_count_of(kDisplayClasses); ++i) {
        const DisplayClass& c = kDisplayClasses[i];
        ASValue constructor;
        if (c.constructor != nullptr) {
            if (void* block = swf_new(sizeof(ASCppFunction))) {
                constructor.setObject(new (block) ASCppFunction(player, c.constructor, 0));
            }
        }
        void* block = swf_new(sizeof(ASClass));
        if (block == nullptr) {
            continue;
        }
        // MovieClip has base 3, which is Sprite; Sprite has 2, DisplayObjectContainer has 1, and
        // DisplayObject takes the dispatcher. A base index equal to or above its own row would
        // still read null here.
        ASClass* base = c.base == kEventDispatcherBase ? dispatcher : c.base >= 0 ? made[c.base] : nullptr;
        ASClass* asClass = new (block) ASClass(player, base, c.name, c.factory, constructor);
        for (int32_t k = 0; k < c.methodCount; ++k) {
            asClass->addMethod(c.methods[k].name, c.methods[k].native);
        }
        // The constants belong to the class itself and are set only for this row.
        if (i == kStageAlignRow) {
            for (const auto& constant : kStageAlignConstants) {
                ASValue value;
                value.setString(constant[1]);
                asClass->setBuiltinMember(String(constant[0]), value);
            }
        }
        package->addClass(asClass);
        made[i] = asClass;
    }
    // Comes after the loop, when the display classes are already in the package.
    add_bitmap_classes(player, package);
}

}  // namespace swfcore
