/*
 * Gives native code a handle for reading and controlling a display object without touching it
 * directly. Calls fetch the character anew and fall back to a neutral result when there is none,
 * so an empty handle can be used like a full one. Timeline calls pass through getSprite and text
 * calls through isEditText, which filter out characters of the wrong class before any cast or text
 * call. A handle also carries the render effects pointer of the character's player, set together
 * with the character.
 */
#include "swfcore/display/CharacterHandle.h"

#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/display/Character.h"
#include "swfcore/display/SpriteInstance.h"
#include "swfcore/script/Player.h"
#include "swfcore/swf/MovieDefinition.h"
#include "swfcore/swf/Rect.h"

namespace swfcore {

namespace {

// Class id of text fields.
constexpr int32_t kEditTextId = 37;

// getName returns a reference, so the empty name needs storage that outlives the call.
const String& handle_empty_name()
{
    static const String empty;
    return empty;
}

// Returns null when the allocation fails; adding or removing a listener then does nothing.
StrongRef<NativeListenerFunction> make_native_listener(Player* player, NativeEventCallback callback, uintptr_t userData)
{
    void* block = swf_new(sizeof(NativeListenerFunction));
    if (block == nullptr) {
        return nullptr;
    }
    return StrongRef<NativeListenerFunction>(new (block) NativeListenerFunction(player, callback, userData));
}

}  // namespace

CharacterHandle::CharacterHandle(Character* character)
{
    setCharacter(character);
}

// A value that holds no object, or an object that is not a character, gives an empty handle. The
// class test has to come before the cast.
CharacterHandle::CharacterHandle(const ASValue& value)
{
    ASObject* object = value.toObject();
    setCharacter(object != nullptr && object->is(ASObject::kCharacterId) ? static_cast<Character*>(object) : nullptr);
}

// The argument is a copy, so assigning a handle to itself does no harm.
CharacterHandle& CharacterHandle::operator=(CharacterHandle other)
{
    mRenderFX = other.mRenderFX;
    mCharacter = other.getCharacter();
    return *this;
}

void CharacterHandle::setCharacter(Character* character)
{
    // Setting the same character again changes nothing. Null is let through even if the handle
    // looks empty already, so that the render effects pointer is cleared too.
    if (mCharacter.get() == character && character != nullptr) {
        return;
    }
    Player* player = character != nullptr ? character->getPlayer() : nullptr;
    mRenderFX = player != nullptr ? player->getRenderFX() : nullptr;
    mCharacter = character;
}

Character* CharacterHandle::getCharacter()
{
    return mCharacter.get();
}

ASValue CharacterHandle::toValue()
{
    ASValue value;
    value.setObject(getCharacter());
    return value;
}

// The reference belongs to the character or to the shared empty string, so copy the name if it has
// to outlast the character.
const String& CharacterHandle::getName()
{
    Character* character = getCharacter();
    return character != nullptr ? character->getName() : handle_empty_name();
}

CharacterHandle CharacterHandle::getParent()
{
    Character* character = getCharacter();
    return CharacterHandle(character != nullptr ? character->getParent() : nullptr);
}

void CharacterHandle::getMember(ASValue& result, const String& name)
{
    // Cleared first, so a missing character or member does not leave the caller's old value
    // behind.
    result = ASValue();
    if (Character* character = getCharacter()) {
        character->getMemberAt(character->getNameId(name), name, result);
    }
}

void CharacterHandle::setMember(const String& name, const ASValue& value)
{
    if (Character* character = getCharacter()) {
        character->setMemberAt(character->getNameId(name), name, value);
    }
}

// On an empty handle the result is an undefined-style default value, whereas Character::callMethod
// gives false when it finds no environment.
void CharacterHandle::invokeMethod(ASValue& result, const char* name, const ASValue* arguments, int32_t count)
{
    Character* character = getCharacter();
    if (character == nullptr) {
        result = ASValue();
        return;
    }
    result = character->callMethod(name, arguments, count);
}

void CharacterHandle::setDisplayCallback(DisplayCallback callback, void* userData)
{
    if (Character* character = getCharacter()) {
        character->setDisplayCallback(callback, userData);
    }
}

void CharacterHandle::addEventListener(const char* type, NativeEventCallback callback, uintptr_t userData,
                                       bool useCapture, int32_t priority)
{
    Character* character = getCharacter();
    if (character == nullptr) {
        return;
    }
    const StrongRef<NativeListenerFunction> listener = make_native_listener(character->getPlayer(), callback, userData);
    if (listener) {
        character->addEventListener(String(type), listener.get(), useCapture, priority, false);
    }
}

void CharacterHandle::removeEventListener(const char* type, NativeEventCallback callback, bool useCapture)
{
    Character* character = getCharacter();
    if (character == nullptr) {
        return;
    }
    // Native listeners compare by their callback, so a stand-in finds the
    // registered one.
    const StrongRef<NativeListenerFunction> probe = make_native_listener(character->getPlayer(), callback, 0);
    if (probe) {
        character->removeEventListener(String(type), probe.get(), useCapture);
    }
}

// The single gate for timeline access: it returns null for an empty handle and for characters that
// are not sprites, and the play, stop and goto calls then do nothing.
SpriteInstance* CharacterHandle::getSprite()
{
    Character* character = getCharacter();
    if (character == nullptr || !character->is(ASObject::kSpriteId)) {
        return nullptr;
    }
    return static_cast<SpriteInstance*>(character);
}

void CharacterHandle::play()
{
    if (SpriteInstance* sprite = getSprite()) {
        sprite->setPlayState(SpriteInstance::kPlaying);
    }
}

void CharacterHandle::stop()
{
    if (SpriteInstance* sprite = getSprite()) {
        sprite->setPlayState(SpriteInstance::kStopped);
    }
}

// Returns false for an unknown label and in that case leaves the play state as it was, so a
// stopped clip stays stopped.
bool CharacterHandle::gotoAndPlay(const char* label)
{
    SpriteInstance* sprite = getSprite();
    if (sprite == nullptr || !sprite->gotoLabeledFrame(String(label))) {
        return false;
    }
    sprite->setPlayState(SpriteInstance::kPlaying);
    return true;
}

bool CharacterHandle::gotoAndStop(const char* label)
{
    SpriteInstance* sprite = getSprite();
    if (sprite == nullptr || !sprite->gotoLabeledFrame(String(label))) {
        return false;
    }
    sprite->setPlayState(SpriteInstance::kStopped);
    return true;
}

void CharacterHandle::gotoAndPlay(int32_t frame)
{
    if (SpriteInstance* sprite = getSprite()) {
        sprite->gotoFrame(frame);
        // Set after the jump, so this play state is the one in force when the call ends.
        sprite->setPlayState(SpriteInstance::kPlaying);
    }
}

void CharacterHandle::gotoAndStop(int32_t frame)
{
    if (SpriteInstance* sprite = getSprite()) {
        sprite->gotoFrame(frame);
        sprite->setPlayState(SpriteInstance::kStopped);
    }
}

int32_t CharacterHandle::getFrameByLabel(const char* label)
{
    SpriteInstance* sprite = getSprite();
    MovieDefinition* definition = sprite != nullptr ? sprite->getDefinition() : nullptr;
    int32_t frame = -1;
    // An empty handle, a sprite without a definition, a null label and an unknown label all give
    // -1. The null test must come before the lookup.
    if (definition == nullptr || label == nullptr || !definition->getLabeledFrame(label, &frame)) {
        return -1;
    }
    return frame;
}

int32_t CharacterHandle::getCurrentFrame()
{
    SpriteInstance* sprite = getSprite();
    // 0 is also the answer when there is no sprite, so it does not prove that a clip is there.
    return sprite != nullptr ? sprite->getCurrentFrame() : 0;
}

bool CharacterHandle::isPlaying()
{
    SpriteInstance* sprite = getSprite();
    return sprite != nullptr && sprite->getPlayState() == SpriteInstance::kPlaying;
}

bool CharacterHandle::isVisible()
{
    Character* character = getCharacter();
    return character != nullptr && character->isVisible();
}

void CharacterHandle::setVisible(bool visible)
{
    if (Character* character = getCharacter()) {
        character->setVisible(visible);
    }
}

// An empty handle counts as disabled, but a character with no clip above it counts as enabled. The
// search begins at the character itself, and the nearest clip settles the answer.
bool CharacterHandle::isEnabled()
{
    Character* character = getCharacter();
    if (character == nullptr) {
        return false;
    }
    // Movie clips answer for themselves and their ancestors; other objects
    // are as enabled as the clip they sit in.
    for (Character* c = character; c != nullptr; c = c->getParent()) {
        if (c->is(ASObject::kSpriteId)) {
            return static_cast<SpriteInstance*>(c)->isEnabled();
        }
    }
    return true;
}

// Returns a copy, so changing it does not move the character; use setPosition or the character's
// setMatrix for that.
Matrix CharacterHandle::getMatrix()
{
    Character* character = getCharacter();
    return character != nullptr ? character->getMatrix() : Matrix();
}

Matrix CharacterHandle::getWorldMatrix()
{
    Character* character = getCharacter();
    return character != nullptr ? character->getWorldMatrix() : Matrix();
}

// An empty handle yields the identity matrix and so the position 0, 0.
void CharacterHandle::getPosition(float& x, float& y)
{
    const Matrix m = getMatrix();
    x = m.tx;
    y = m.ty;
}

void CharacterHandle::getWorldPosition(float& x, float& y)
{
    const Matrix m = getWorldMatrix();
    x = m.tx;
    y = m.ty;
}

// Builds a new matrix from the given position and the present x scale, y scale and rotation, so
// these alone carry over from the old one. Character::setMatrix then copies it and marks the world
// matrix as stale.
void CharacterHandle::setPosition(float x, float y)
{
    const Matrix m = getMatrix();
    Matrix t;
    t.concatenateTranslation(x, y);
    t.setScaleRotation(m.getXScale(), m.getYScale(), m.getRotation());
    if (Character* character = getCharacter()) {
        character->setMatrix(t);
    }
}

// The rectangle is in the space of the character's parent; getWorldBounds takes it on to the
// world.
void CharacterHandle::getBounds(Rect& rect)
{
    rect = Rect();
    if (Character* character = getCharacter()) {
        character->getBounds(rect);
    }
}

void CharacterHandle::getWorldBounds(Rect& rect)
{
    getBounds(rect);
    Character* character = getCharacter();
    Character* parent = character != nullptr ? character->getParent() : nullptr;
    // For a character without a parent, its bounds are already in the outermost space and stay
    // unchanged.
    if (parent != nullptr) {
        parent->getWorldMatrix().transformRect(rect);
    }
}

// False for an empty handle as well, which is why the text methods below can use getCharacter
// without a null check of their own.
bool CharacterHandle::isEditText()
{
    Character* character = getCharacter();
    return character != nullptr && character->is(kEditTextId);
}

void CharacterHandle::setText(const char* text)
{
    if (isEditText()) {
        getCharacter()->setText(text, false);
    }
}

void CharacterHandle::setHtmlText(const char* text)
{
    if (isEditText()) {
        // The second argument is the one difference from setText: it asks for the text to be read
        // as HTML.
        getCharacter()->setText(text, true);
    }
}

void CharacterHandle::preloadGlyphs()
{
    if (isEditText()) {
        getCharacter()->preloadGlyphs();
    }
}

// Converts the point in place through the inverse of the 2D world matrix. Unlike
// Character::globalToLocal it takes no account of 3D ancestors. A null character leaves the point
// unchanged.
void global_to_local(Character* character, float& x, float& y)
{
    if (character == nullptr) {
        return;
    }
    Matrix inverse;
    inverse.setInverse(character->getWorldMatrix());
    inverse.transformPoint(x, y, x, y);
}

}  // namespace swfcore
