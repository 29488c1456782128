/*
 * Provides the object at the top of the display tree and publishes its script class. The
 * constructor names it "stage" and marks it as on stage; addRootSprite then hangs a movie's root
 * sprite beneath it under a fixed name and depth. register_stage_class looks up its base class in
 * "flash.events", so that package has to be registered first, or the class is added with a null
 * base.
 */
#include "swfcore/display/Stage.h"

#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/display/ASBitmapData.h"
#include "swfcore/script/ASClass.h"
#include "swfcore/script/ASCppFunction.h"
#include "swfcore/script/ASPackage.h"
#include "swfcore/script/FunctionCall.h"
#include "swfcore/script/Player.h"

namespace swfcore {

namespace {

ASObject* make_stage_object(Player* player)
{
    void* block = swf_new(sizeof(Stage));
    return block != nullptr ? new (block) Stage(player) : nullptr;
}

void construct_stage(const FunctionCall&) {}

}  // namespace

// Id -1 with no parent: the Stage counts as alive, like a movie's root.
Stage::Stage(Player* player) : DisplayObjectContainer(player, nullptr, -1, kStageId)
{
    if (player != nullptr) {
        setName(*player->internString(String("stage")));
    } else {
        setName(String("stage"));
    }
    setOnStage(true);
}

void Stage::addRootSprite(Character* sprite)
{
    if (sprite == nullptr) {
        return;
    }
    // Keeps the sprite alive through the calls below, even when the caller passes a new object to
    // which nothing else holds a reference.
    const StrongRef<Character> keep(sprite);
    sprite->setName(String(kRootName));
    sprite->setParent(this);
    getDisplayList().addDisplayObject(sprite, kRootDepth, false, nullptr, nullptr, 1.0f, 0);
}

void register_stage_class(Player* player, ASPackage* package)
{
    if (package == nullptr) {
        return;
    }
    ASPackage* events =
        player != nullptr ? player->getClassRegistry().findPackage(String("flash.events"), false) : nullptr;
    ASClass* base = events != nullptr ? events->findClass(String("EventDispatcher"), false) : nullptr;
    ASValue constructor;
    // If this allocation fails, the class is still added, with the constructor value left at its
    // default.
    if (void* block = swf_new(sizeof(ASCppFunction))) {
        constructor.setObject(new (block) ASCppFunction(player, construct_stage, 0));
    }
    void* block = swf_new(sizeof(ASClass));
    if (block == nullptr) {
        return;
    }
    package->addClass(new (block) ASClass(player, base, "Stage", make_stage_object, constructor));
    add_bitmap_classes(player, package);
}

}  // namespace swfcore
