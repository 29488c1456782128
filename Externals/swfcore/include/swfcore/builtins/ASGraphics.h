#pragma once

#include <cstdint>

#include "swfcore/core/StrongRef.h"
#include "swfcore/script/ASObject.h"

namespace swfcore {

class ASPackage;
class Canvas;
class Character;
class CharacterDef;

// The AS3 graphics object of a sprite or shape (class id 49): one canvas
// for its whole life and the plain display object that shows it, a child
// of the owner (id -1) that the owner places in its display list. Its
// methods are native members set when it is made; coordinates reach the
// canvas in twips.
class ASGraphics : public ASObject {
public:
    static constexpr int32_t kGraphicsId = 49;

    ASGraphics(Player* player, Character* owner);

    bool is(int32_t classId) const override { return classId == kGraphicsId || ASObject::is(classId); }
    void pushReferents(Player& player) override;
    void clearRefs(int32_t mark) override;

    Canvas* getCanvas() { return mCanvas.get(); }
    // The drawing's display object; its cached bounds follow the canvas.
    Character* getInstance() { return mInstance.get(); }
    // After an edit: the bounds read again and the caches above marked.
    void refreshInstance(bool invalidate);

protected:
    ~ASGraphics() override;

private:
    StrongRef<Canvas> mCanvas;
    StrongRef<Character> mInstance;
};

// A graphics object for `owner` (an instance of flash.display Graphics in
// an AS3 movie); the caller adds its instance to the owner's display list.
StrongRef<ASGraphics> make_graphics(Player* player, Character* owner);

// Adds the Graphics class to a flash.display package. Scripts never make
// one themselves: sprites and shapes hand theirs out as "graphics".
void addGraphicsClass(Player* player, ASPackage* package);

// beginBitmapFill takes the bitmap character of a BitmapData object (class
// id 65); the class that owns those objects installs how to reach it.
// Until then, and for any other object, beginBitmapFill does nothing.
using BitmapDataCharacterFn = CharacterDef* (*)(ASObject* bitmapData);
void set_bitmap_data_character_fn(BitmapDataCharacterFn fn);

// The ActionScript 2 drawing methods of MovieClip (beginFill, endFill,
// lineStyle, moveTo, lineTo, curveTo, clear) in the sprite method table.
void register_sprite_drawing_methods();

}  // namespace swfcore
