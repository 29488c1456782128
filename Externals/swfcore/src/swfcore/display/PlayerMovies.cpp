// The Player's movie loading. Player sits below the movie reader and the
// root movie, so these members are defined here, beside them.
#include <cstdio>
#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/FileStream.h"
#include "swfcore/core/Library.h"
#include "swfcore/core/Log.h"
#include "swfcore/core/ProfilerCategories.h"
#include "swfcore/display/GenericCharacter.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/display/SpriteInstance.h"
#include "swfcore/display/Stage.h"
#include "swfcore/script/Player.h"
#include "swfcore/swf/MovieDefImpl.h"
#include "swfcore/swf/MovieReader.h"
#include "zkf/core/ProfilerScope.h"

namespace swfcore {

MovieDefImpl* Player::createMovie(const char* path)
{
    if (path == nullptr) {
        return nullptr;
    }
    const String key(path);
    const int32_t cached = mMovieCache.find(&key);
    if (cached >= 0) {
        if (ASObject* definition = mMovieCache.entryAt(cached).value.get()) {
            // Only a movie definition can be handed out as one.
            return definition->is(MovieDefImpl::kMovieDefinitionId) ? static_cast<MovieDefImpl*>(definition) : nullptr;
        }
    }
    if (get_host_interface() == nullptr) {
        log_error("error: no host interface; can't create movie,\n");
        return nullptr;
    }
    FileStream file;
    if (!file.open(path, "rb")) {
        log_error("error: file opener can't open '%s'\n", path);
        return nullptr;
    }
    StrongRef<MovieDefImpl> movie = read_movie_from(this, path, file);
    file.close();
    if (!movie) {
        return nullptr;
    }
    addMovieDefinition(key, movie.get());
    return movie.get();
}

StrongRef<RootMovie> Player::loadFile(const char* path)
{
    const zkf::debugger::ProfilerScope scope("[SwfCore] Player::loadFile", path, get_profiler_category(SPC_LOADING));
    MovieDefImpl* definition = createMovie(path);
    if (definition == nullptr) {
        std::fprintf(stderr, "error: can't create a movie from '%s'\n", path != nullptr ? path : "");
        return nullptr;
    }
    StrongRef<RootMovie> root = definition->createInstance();
    if (!root) {
        std::fprintf(stderr, "error: can't create movie instance\n");
        return nullptr;
    }
    SpriteInstance* sprite = root->getRootSpriteInstance();
    if (isAS3()) {
        // The AS3 Stage replaces the AS2 one and takes the root sprite as
        // its child "root1"; while the class library lacks the class,
        // nothing is made and nothing attached.
        ASObject* stage = getClassRegistry().createInstance(String("flash.display"), String("Stage"));
        if (stage != nullptr) {
            setStage(stage);
            if (sprite != nullptr && stage->is(Stage::kStageId)) {
                static_cast<Stage*>(stage)->addRootSprite(sprite);
            }
        }
    } else if (sprite != nullptr) {
        sprite->executeFrameTags(0, false);
    }
    mDebugger.attach(this);
    return root;
}

Character* Player::createGenericCharacter(CharacterDef* definition, Character* parent, int32_t id)
{
    void* block = swf_new(sizeof(GenericCharacter));
    return block != nullptr ? new (block) GenericCharacter(this, definition, parent, id) : nullptr;
}

Character* Player::createSpriteInstance(CharacterDef* definition, Character* parent, int32_t id)
{
    if (definition == nullptr || !definition->is(CharacterDef::kTimelineDefinitionId)) {
        return nullptr;
    }
    void* block = swf_new(sizeof(SpriteInstance));
    return block != nullptr ? new (block)
                                  SpriteInstance(this, static_cast<MovieDefinition*>(definition), nullptr, parent, id)
                            : nullptr;
}

ASObject* Player::createLinkedSprite(ASObject* definition, int32_t id)
{
    if (definition == nullptr || !definition->is(CharacterDef::kTimelineDefinitionId)) {
        return nullptr;
    }
    return createSpriteInstance(static_cast<CharacterDef*>(definition), nullptr, id);
}

// Beside the movie operations: the root's type lives in this higher layer.
RootMovie* Player::getRootMovie()
{
    return mRootMovie.get();
}

void Player::setRootMovie(RootMovie* root)
{
    mRootMovie = root;
}

}  // namespace swfcore
