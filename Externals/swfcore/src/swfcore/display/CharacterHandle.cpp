#include "swfcore/display/CharacterHandle.h"

#include <cstring>
#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/display/Character.h"
#include "swfcore/display/DisplayObjectContainer.h"
#include "swfcore/script/Player.h"

namespace swfcore {

CharacterHandle::CharacterHandle(Character* character)
{
    if (character == nullptr) {
        return;
    }
    mPlayer = character->getPlayer();
    mHost = mPlayer != nullptr ? mPlayer->getRenderFX() : nullptr;
    mCharacter = character;
    mPath = character->getTargetPath();
}

Character* CharacterHandle::findByPath(Player* player, const String& path)
{
    ASObject* rootObject = player != nullptr ? player->getRoot() : nullptr;
    Character* current = as_cast<ASObject::kCharacterId, Character>(rootObject);
    const char* p = path.c_str();
    while (current != nullptr && *p != '\0') {
        if (*p == '/') {
            ++p;
            continue;
        }
        const char* end = std::strchr(p, '/');
        const int32_t length = end != nullptr ? int32_t(end - p) : int32_t(std::strlen(p));
        if (!current->is(Character::kContainerId)) {
            return nullptr;
        }
        auto* container = static_cast<DisplayObjectContainer*>(current);
        current = container->getDisplayList().getByName(String(p, length));
        p += length;
    }
    return current;
}

Character* CharacterHandle::getCharacter()
{
    if (Character* character = mCharacter.get()) {
        return character;
    }
    if (mPath.length() == 0) {
        return nullptr;
    }
    Character* found = findByPath(mPlayer, mPath);
    mCharacter = found;
    return found;
}

ASValue CharacterHandle::invokeMethod(const char* name, const ASValue* arguments, int32_t count)
{
    Character* character = getCharacter();
    if (character == nullptr) {
        return ASValue();
    }
    return character->callMethod(name, arguments, count);
}

bool CharacterHandle::addEventListener(const char* type, NativeEventCallback callback, uintptr_t userData,
                                       bool useCapture, int32_t priority)
{
    Character* character = getCharacter();
    if (character == nullptr || callback == nullptr) {
        return false;
    }
    void* block = swf_new(sizeof(NativeListenerFunction));
    if (block == nullptr) {
        return false;
    }
    const StrongRef<NativeListenerFunction> listener(new (block) NativeListenerFunction(mPlayer, callback, userData));
    return character->addEventListener(String(type), listener.get(), useCapture, priority, false);
}

void CharacterHandle::removeEventListener(const char* type, NativeEventCallback callback, bool useCapture)
{
    Character* character = getCharacter();
    if (character == nullptr) {
        return;
    }
    // Native listeners match by their callback, so a stand-in finds it.
    void* block = swf_new(sizeof(NativeListenerFunction));
    if (block == nullptr) {
        return;
    }
    const StrongRef<NativeListenerFunction> probe(new (block) NativeListenerFunction(mPlayer, callback, 0));
    character->removeEventListener(String(type), probe.get(), useCapture);
}

}  // namespace swfcore
