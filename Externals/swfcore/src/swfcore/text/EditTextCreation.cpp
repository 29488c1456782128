/*
 * Creates a text field for script: it builds a definition of the given size, makes one instance of
 * it, adds that to the sprite's display list and then moves it to x and y. Returns null if either
 * allocation fails.
 */
#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/display/SpriteInstance.h"
#include "swfcore/text/EditTextCharacter.h"

namespace swfcore {

Character* SpriteInstance::createTextField(const char* name, int32_t depth, int32_t x, int32_t y, int32_t width,
                                           int32_t height)
{
    void* memory = swf_new(sizeof(EditTextCharacterDef));
    if (memory == nullptr) {
        return nullptr;
    }
    StrongRef<EditTextCharacterDef> definition(new (memory)
                                                   EditTextCharacterDef(getPlayer(), float(width), float(height)));
    StrongRef<Character> field(definition->createCharacterInstance(this, 0));
    if (!field) {
        return nullptr;
    }
    field->setName(name != nullptr ? name : "");
    getDisplayList().addDisplayObject(field.get(), depth, true, nullptr, nullptr, 0.0f, 0);
    Matrix m;
    m.tx = float(x);
    m.ty = float(y);
    field->setMatrix(m);
    invalidateBitmapCache();
    // The local reference ends here, so the caller receives a plain pointer and no reference of
    // its own.
    return field.get();
}

}  // namespace swfcore
