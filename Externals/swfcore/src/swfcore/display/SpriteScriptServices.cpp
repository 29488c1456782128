// What scripts and the game ask of a sprite beside its timeline: children
// made from exported symbols, duplicates and replacements, and variables
// addressed by path, drawing canvases and graphics objects.
#include <new>
#include <string>

#include "swfcore/builtins/ASGraphics.h"
#include "swfcore/builtins/Canvas.h"
#include "swfcore/core/Alloc.h"
#include "swfcore/core/Log.h"
#include "swfcore/core/Utf8.h"
#include "swfcore/display/GenericCharacter.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/display/SpriteInstance.h"
#include "swfcore/script/ASClass.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/BuiltinMethods.h"
#include "swfcore/script/CallMethod.h"
#include "swfcore/script/ClassRegistry.h"
#include "swfcore/script/EventId.h"
#include "swfcore/script/FunctionCall.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/RenderFX.h"
#include "swfcore/swf/MovieDefImpl.h"
#include "swfcore/swf/MovieDefinition.h"
#include "swfcore/swf/SpriteDefinition.h"

namespace swfcore {

namespace {

// Allocation comes from swf_new, so the object is built with placement new and a failed allocation
// yields an empty reference instead of an exception. Every caller tests the result before touching
// a display list, which leaves the list unchanged on failure.
StrongRef<SpriteInstance> make_sprite(Player* player, MovieDefinition* definition, SpriteInstance* root,
                                      Character* parent, int32_t id)
{
    void* block = swf_new(sizeof(SpriteInstance));
    return block != nullptr
               ? StrongRef<SpriteInstance>(new (block) SpriteInstance(player, definition, root, parent, id))
               : StrongRef<SpriteInstance>();
}

// UTF-8 of wide text; code points past Unicode become U+FFFD.
std::string narrow(const wchar_t* text)
{
    std::string out;
    for (const wchar_t* p = text; *p != 0; ++p) {
        // Where wchar_t is a signed 32-bit type, a negative unit wraps to a huge unsigned number,
        // so the range test below catches it as well. For example 0x110000 is replaced by 0xFFFD
        // and goes out as three bytes.
        uint32_t c = uint32_t(*p);
        if (c > 0x10FFFF) {
            c = 0xFFFD;
        }
        char bytes[8];
        int32_t n = 0;
        // The encoder reports through n how many bytes it wrote, and exactly that many are
        // appended; the buffer is not treated as a terminated string. U+00E9 adds two bytes, a
        // plain ASCII letter one.
        utf8_encode_char(bytes, &n, c);
        out.append(bytes, size_t(n));
    }
    return out;
}

// registerClass(exportName, constructor): the exported definition, found
// through the calling script's target, keeps the class for the sprites it
// makes from now on.
void register_class_native(const FunctionCall& call)
{
    // The result starts as false so that each early return below reports failure without setting
    // it again.
    call.result->setBool(false);
    if (call.nargs != 2 || call.env == nullptr) {
        return;
    }
    String scratch;
    const String name = call.arg(0).toString(scratch);
    ASObject* target = call.env->getTarget();
    // The cast is valid only after the kCharacterId test. A missing target, a target that is no
    // character and a character without an owning definition all collapse into a null owner, and
    // so end in the same log message as an unknown name.
    MovieDefinition* owner = target != nullptr && target->is(Character::kCharacterId)
                                 ? static_cast<Character*>(target)->getOwningDefinition()
                                 : nullptr;
    CharacterDef* exported = owner != nullptr ? owner->getExportedResource(name.c_str()) : nullptr;
    if (exported == nullptr) {
        log_error("can't find exported resource '%s'\n", name.c_str());
        return;
    }
    ASObject* constructor = call.arg(1).toObject();
    if (constructor == nullptr || !constructor->is(ASObject::kFunctionId)) {
        return;
    }
    // Only definitions with a timeline make sprites the class could apply to.
    if (exported->is(CharacterDef::kTimelineDefinitionId)) {
        // applyRegisteredClass() reads this class back from the definition when it sets up an
        // instance, so sprites already set up are not touched.
        static_cast<MovieDefinition*>(exported)->setRegisteredClass(constructor);
    }
    // This is reached for an exported resource without a timeline too: the script then sees true
    // although no class was stored.
    call.result->setBool(true);
}

}  // namespace

// The handler has internal linkage, so this function is how it leaves this file and gets its
// script name.
void register_sprite_natives()
{
    register_native_function("registerClass", register_class_native);
}

// The symbol is looked up in the definition that owns this sprite. An unknown symbol, one that is
// not a sprite definition, or a failed allocation gives null before the display list is changed.
// The returned pointer carries no reference of its own.
SpriteInstance* SpriteInstance::attachMovie(const char* symbol, const String& name, int32_t depth)
{
    MovieDefinition* owner = getOwningDefinition();
    CharacterDef* found = owner != nullptr && symbol != nullptr ? owner->getExportedResource(symbol) : nullptr;
    if (found == nullptr || !found->is(CharacterDef::kSpriteDefinitionId)) {
        return nullptr;
    }
    StrongRef<SpriteInstance> sprite =
        make_sprite(getPlayer(), static_cast<SpriteDefinition*>(found), getRootSprite(), this, -1);
    if (!sprite) {
        return nullptr;
    }
    // The name is set before the sprite is placed and advanced, so scripts of its first frame
    // already run under it.
    sprite->setName(name);
    getDisplayList().addDisplayObject(sprite.get(), depth, true, nullptr, nullptr, 0.0f, 0);
    // The first frame runs now, so that its onLoad is heard at once.
    sprite->advance(1.0f);
    invalidateBitmapCache();
    return sprite.get();
}

// Each call builds a fresh sprite definition for the one instance instead of looking up an
// exported one. Unlike attachMovie(), it does not advance the new sprite.
SpriteInstance* SpriteInstance::createEmptyMovieClip(const String& name, int32_t depth)
{
    void* block = swf_new(sizeof(SpriteDefinition));
    if (block == nullptr) {
        return nullptr;
    }
    // The definition is owned from the moment it is built, so the early return below releases it
    // if the sprite cannot be made.
    StrongRef<SpriteDefinition> empty(new (block) SpriteDefinition(getPlayer(), nullptr));
    StrongRef<SpriteInstance> sprite = make_sprite(getPlayer(), empty.get(), getRootSprite(), this, 0);
    if (!sprite) {
        return nullptr;
    }
    sprite->setName(name);
    getDisplayList().addDisplayObject(sprite.get(), depth, true, nullptr, nullptr, 0.0f, 0);
    invalidateBitmapCache();
    return sprite.get();
}

// The copy becomes a sibling: it goes into the parent's display list, not into this sprite's. That
// is why a sprite without a parent, or whose parent is not a sprite, cannot be copied and gives
// null.
Character* SpriteInstance::clone(const String& name, int32_t depth)
{
    Character* parent = getParent();
    if (parent == nullptr || !parent->is(kSpriteClassId)) {
        log_message("can't clone _root\n");
        return nullptr;
    }
    SpriteInstance* parentSprite = static_cast<SpriteInstance*>(parent);
    // An id of -1 carries over and any other id becomes 0: a copy of an attached sprite, made with
    // -1, gets -1 again, while a copy of a sprite with id 7 gets 0.
    StrongRef<SpriteInstance> copy =
        make_sprite(getPlayer(), mDefinition.get(), getRootSprite(), parent, getId() == -1 ? -1 : 0);
    if (!copy) {
        return nullptr;
    }
    copy->setName(name);
    // The drawing lives in the canvas's definition, not in the instance that mCanvas holds. Only a
    // sprite that already has a canvas makes getCanvas() create one on the copy; the refresh must
    // follow copyDrawing(), since the copy's canvas instance was created while its drawing was
    // still empty.
    if (Canvas* drawing = mCanvas ? static_cast<Canvas*>(mCanvas->getCharacterDef()) : nullptr) {
        if (Canvas* copied = copy->getCanvas()) {
            copied->copyDrawing(*drawing);
            copy->refreshCanvasInstance();
        }
    }
    parentSprite->getDisplayList().addDisplayObject(copy.get(), depth, true, nullptr, nullptr, getRatio(),
                                                    getClipDepth());
    // Ratio and clip depth travel with the placement above; colour, matrix and filters are copied
    // onto the new sprite separately.
    copy->setColorTransform(getColorTransform());
    copy->setMatrix(getMatrix());
    copy->setFilters(getEffect());
    copyTo(copy.get());
    parentSprite->invalidateBitmapCache();
    return copy.get();
}

// The new character takes over this sprite's name, depth, ratio and clip depth. It is created
// before the display list is touched, so if creation fails this sprite stays where it is.
Character* SpriteInstance::replaceWithCharacter(CharacterDef* definition)
{
    Character* parent = getParent();
    if (parent == nullptr) {
        log_message("character can't replace _root\n");
        return nullptr;
    }
    if (definition == nullptr) {
        return nullptr;
    }
    // This sprite leaves the list during the replacement.
    const StrongRef<SpriteInstance> self(this);
    const StrongRef<Character> keepParent(parent);
    StrongRef<Character> instance(definition->createCharacterInstance(parent, 0));
    if (!instance) {
        return nullptr;
    }
    parent->replaceDisplayObjectWith(instance.get(), getName(), getDepth(), nullptr, nullptr, nullptr, getRatio(),
                                     getClipDepth());
    // This runs on the sprite that has just been replaced, which by now may be held by the local
    // reference alone.
    invalidateBitmapCache();
    return instance.get();
}

// There are two routes. Without a parent, a whole new root movie is created and handed to the
// host; with one, a new sprite over the given movie takes this sprite's place in the parent.
// Either returns the new sprite, or null when nothing could be made.
SpriteInstance* SpriteInstance::replaceWithMovie(MovieDefImpl* movie)
{
    if (movie == nullptr) {
        return nullptr;
    }
    const StrongRef<SpriteInstance> self(this);
    Character* parent = getParent();
    if (parent == nullptr) {
        // Level 0 is replaced: the new root movie makes itself the Player's
        // root, and the host that drives the Player keeps it alive.
        Player* player = getPlayer();
        RenderFX* host = player != nullptr ? player->getRenderFX() : nullptr;
        if (host == nullptr) {
            log_error("error: no host object to hold the movie loaded into _root\n");
            return nullptr;
        }
        StrongRef<RootMovie> root = movie->createInstance();
        if (!root) {
            return nullptr;
        }
        // The local reference ends with this function, so the host must adopt the root before the
        // bare sprite pointer is returned.
        host->adoptRoot(root.get());
        SpriteInstance* sprite = root->getRootSpriteInstance();
        // As loading does: an ActionScript 2 root shows its first frame at once.
        if (sprite != nullptr && !player->isAS3()) {
            sprite->executeFrameTags(0, false);
        }
        return sprite;
    }
    const StrongRef<Character> keepParent(parent);
    // No root sprite is passed here, whereas the other callers of make_sprite() hand on their own:
    // this sprite plays a different movie from the one around it.
    StrongRef<SpriteInstance> sprite = make_sprite(getPlayer(), movie, nullptr, parent, -1);
    if (!sprite) {
        return nullptr;
    }
    parent->replaceDisplayObjectWith(sprite.get(), getName(), getDepth(), nullptr, nullptr, nullptr, getRatio(),
                                     getClipDepth());
    // The init actions run only once the sprite is in the parent's list under its name and depth.
    sprite->doInitActions();
    invalidateBitmapCache();
    return sprite.get();
}

// The path is resolved once, now. The callback belongs to the character found, not to the path,
// and a path that leads to nothing or to something other than a character is ignored silently.
void SpriteInstance::setDisplayCallbackByPath(const char* path, DisplayCallback callback, void* userData)
{
    if (path == nullptr) {
        return;
    }
    ASObject* found = findTarget(path);
    if (found != nullptr && found->is(kCharacterId)) {
        static_cast<Character*>(found)->setDisplayCallback(callback, userData);
    }
}

int32_t SpriteInstance::getBytesLoaded()
{
    MovieDefinition* definition = mDefinition.get();
    return definition != nullptr && definition->is(CharacterDef::kMovieDefinitionId)
               ? static_cast<MovieDefImpl*>(definition)->getBytesLoaded()
               : 0;
}

// It uses the same test as getBytesLoaded(), so a sprite whose definition is not a loaded movie
// reports 0 for both. A caller working out a progress ratio must allow for a total of 0.
int32_t SpriteInstance::getBytesTotal()
{
    MovieDefinition* definition = mDefinition.get();
    return definition != nullptr && definition->is(CharacterDef::kMovieDefinitionId)
               ? int32_t(static_cast<MovieDefImpl*>(definition)->getFileLength())
               : 0;
}

// ActionScript 3 binds a class by symbol and falls back to MovieClip; ActionScript 2 uses the
// class stored by registerClass. With valid arguments the first route returns true even if no
// class was found, while the second returns false when none was registered.
bool SpriteInstance::applyRegisteredClass(MovieDefinition* definition, SpriteInstance* instance)
{
    if (definition == nullptr || instance == nullptr) {
        return false;
    }
    Player* player = instance->getPlayer();
    if (player != nullptr && player->isAS3()) {
        // An instance that already has a class was made by a script's
        // `new`, which ran the constructor itself.
        if (instance->getClass() != nullptr) {
            return true;
        }
        definition->attachSymbolClass(instance, instance->getId());
        // A timeline sprite no class claims is a MovieClip, as scripts
        // expect of every sprite they find, and is constructed as one: the
        // MovieClip constructor builds its first frame, without which a
        // root with no class of its own would never show its timeline.
        ASClass* bound = instance->getClass();
        const char* name = "constructor";
        if (bound == nullptr) {
            bound = player->getClassRegistry().lookupClass(String("flash.display"), String("MovieClip"), false);
            name = "MovieClip";
            if (bound != nullptr) {
                bound->initInstance(instance);
            }
        }
        // The bound class's own constructor runs once the instance is placed
        // and named, before its first frame script: compilers put a
        // document class's whole program there, and its super() call builds
        // the first frame through the MovieClip constructor.
        if (ASFunction* constructor = bound != nullptr ? bound->getConstructor() : nullptr) {
            // The constructor runs arbitrary script, which may remove the instance from the stage,
            // so a reference is held across the call.
            const StrongRef<ASObject> keepInstance(instance);
            ASEnvironment env(player, 0);
            ASValue ignored;
            call_method(ignored, ASValue(static_cast<ASObject*>(constructor)), &env,
                        ASValue(static_cast<ASObject*>(instance)), 0, 0, name);
            // The environment is local to this block, so an exception left in it has to be
            // reported before the block ends.
            report_uncaught_exception(&env, name);
        }
        return true;
    }
    ASObject* constructor = definition->getRegisteredClass();
    if (constructor == nullptr) {
        return false;
    }
    // The constructor may itself call registerClass and replace the definition's class, so the
    // running one is held here.
    const StrongRef<ASObject> keepClass(constructor);
    const ASValue classValue(constructor);
    // The prototype goes on first so that the constructor can already use the class's methods
    // through `this`.
    instance->applyClassPrototype(classValue);
    ASEnvironment env(player, 0);
    ASValue ignored;
    call_method(ignored, classValue, &env, ASValue(static_cast<ASObject*>(instance)), 0, 0, "<constructor>");
    return true;
}

void SpriteInstance::setVariable(const char* path, const char* value)
{
    if (path == nullptr) {
        log_error("error: NULL path_to_var passed to setVariable()\n");
        return;
    }
    if (value == nullptr) {
        log_error("error: NULL passed to setVariable('%s', NULL)\n", path);
        return;
    }
    ASEnvironment* env = getEnvironment();
    if (env == nullptr) {
        return;
    }
    // With an empty `with` stack, the path is resolved from this sprite's own environment and no
    // script scope gets in the way.
    const Array<WithStackEntry> noWith;
    env->setVariable(String(path), ASValue(value), noWith);
}

void SpriteInstance::setVariable(const char* path, const wchar_t* value)
{
    if (path == nullptr || value == nullptr) {
        // Passing a null value on lets the other overload log the fitting message: it tests the
        // path first, then the value. The cast picks the char overload, since a bare nullptr would
        // match both.
        setVariable(path, static_cast<const char*>(nullptr));
        return;
    }
    const std::string text = narrow(value);
    setVariable(path, text.c_str());
}

// The result is never null, but it is valid only until the next call: after reading "a" and then
// "b", the first pointer must no longer be used, so callers copy what they want to keep.
const char* SpriteInstance::getVariable(const char* path)
{
    // One text for every caller: the next read overwrites it.
    static String sText;
    // Clearing first keeps a null path or a missing environment from returning the previous
    // caller's text.
    sText = "";
    ASEnvironment* env = getEnvironment();
    if (path == nullptr || env == nullptr) {
        return sText.c_str();
    }
    const Array<WithStackEntry> noWith;
    const ASValue value = env->getVariable(String(path), noWith);
    String scratch;
    sText = value.toString(scratch);
    return sText.c_str();
}

// The canvas is made on first use and placed as a child above the children present at that moment.
// Later calls return the same one until removeCanvas() drops it.
Canvas* SpriteInstance::getCanvas()
{
    if (!mCanvas) {
        void* block = swf_new(sizeof(Canvas));
        if (block == nullptr) {
            return nullptr;
        }
        StrongRef<Canvas> canvas(new (block) Canvas(getPlayer()));
        StrongRef<Character> instance(canvas->createCharacterInstance(this, -1));
        if (!instance) {
            return nullptr;
        }
        getDisplayList().addDisplayObject(instance.get(), getNextHighestDepth(), true, nullptr, nullptr, 0.0f, 0);
        // The member is set only after the instance exists, so a failed attempt leaves it empty
        // and the next call tries again.
        mCanvas = instance;
        invalidateBitmapCache();
    }
    return static_cast<Canvas*>(mCanvas->getCharacterDef());
}

// To be called after the drawing has changed, as clone() does, so that the instance takes up the
// new bounds and drops its cached bitmap.
void SpriteInstance::refreshCanvasInstance()
{
    if (!mCanvas) {
        return;
    }
    if (mCanvas->is(kGenericId)) {
        static_cast<GenericCharacter*>(mCanvas.get())->refreshDefinitionBounds();
    }
    mCanvas->invalidateBitmapCache();
}

void SpriteInstance::removeCanvas()
{
    if (!mCanvas) {
        return;
    }
    // The local reference keeps the canvas alive until the list has removed it, since clearing the
    // member may give up another. A later getCanvas() then starts with an empty drawing.
    const StrongRef<Character> canvas = mCanvas;
    mCanvas = nullptr;
    getDisplayList().removeCharacter(canvas.get());
    invalidateBitmapCache();
}

// It works like getCanvas() but with a separate object and member, so a sprite can hold both. The
// script object is returned, while its instance is what goes into the display list. Nothing is
// stored if either is missing.
ASObject* SpriteInstance::getGraphics()
{
    if (!mGraphics) {
        StrongRef<ASGraphics> graphics = make_graphics(getPlayer(), this);
        if (!graphics || graphics->getInstance() == nullptr) {
            return nullptr;
        }
        getDisplayList().addDisplayObject(graphics->getInstance(), getNextHighestDepth(), true, nullptr, nullptr, 0.0f,
                                          0);
        mGraphics = graphics.get();
        invalidateBitmapCache();
    }
    return mGraphics.get();
}

int32_t SpriteInstance::getNextHighestDepth()
{
    return getDisplayList().getNextHighestDepth();
}

// The result is -1 for a null label, a sprite without a definition and an unknown label alike.
int32_t SpriteInstance::getLabeledFrameIndex(const char* label)
{
    int32_t frame = -1;
    if (label == nullptr || !mDefinition || !mDefinition->getLabeledFrame(label, &frame)) {
        return -1;
    }
    return frame;
}

// The rate belongs to the root movie, so calling this on any sprite changes it for the whole
// movie; without a root nothing happens.
void SpriteInstance::setRootFrameRate(float framesPerSecond)
{
    if (RootMovie* root = getRootMovie()) {
        root->setFrameRate(framesPerSecond);
    }
}

}  // namespace swfcore
