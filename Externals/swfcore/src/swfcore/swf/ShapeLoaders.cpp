/*
 * Turns shape and morph-shape tags into characters of the movie. Both loaders take the 16-bit id
 * from the front of the tag, build an empty definition, let it read the rest of the tag, and then
 * add it to the movie under that id. When memory runs out they return with nothing added, so the
 * id gets no character from that tag.
 */
#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/Stream.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/swf/MorphCharacterDef.h"
#include "swfcore/swf/MovieDefinition.h"
#include "swfcore/swf/ShapeCharacterDef.h"
#include "swfcore/swf/TagLoaders.h"

namespace swfcore {

namespace {

template <class T>
StrongRef<T> make_shape_definition(Player* player, int32_t id)
{
    // Storage comes from swf_new, so a null result must be tested before the placement new
    // constructs into it.
    void* memory = swf_new(sizeof(T));
    return memory != nullptr ? StrongRef<T>(new (memory) T(player, id)) : StrongRef<T>();
}

}  // namespace

void define_shape_loader(Stream& in, int32_t tagCode, MovieDefinition* definition)
{
    const int32_t id = in.readU16();
    StrongRef<ShapeCharacterDef> shape = make_shape_definition<ShapeCharacterDef>(definition->getPlayer(), id);
    if (!shape) {
        return;
    }
    shape->read(in, tagCode, true, definition);
    definition->addCharacter(id, shape.get());
}

void define_morph_shape_loader(Stream& in, int32_t tagCode, MovieDefinition* definition)
{
    const int32_t id = in.readU16();
    StrongRef<MorphCharacterDef> morph = make_shape_definition<MorphCharacterDef>(definition->getPlayer(), id);
    if (!morph) {
        return;
    }
    morph->read(in, tagCode, definition);
    definition->addCharacter(id, morph.get());
}

}  // namespace swfcore
