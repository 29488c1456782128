#pragma once

#include <cstdint>

#include "swfcore/core/StrongRef.h"
#include "swfcore/script/ASObject.h"
#include "swfcore/script/WeakListenerList.h"

namespace swfcore {

struct FunctionCall;

// The ActionScript 2 global Key (class id 19): key-code constants, the
// state of the 223 key codes a script may ask about, the last key and a
// weak list of listeners. Keyboard input reaches movies through the host
// object's key routing, so nothing writes the state or calls the listeners:
// every key reads as up and the last key stays 0.
class ASKey : public ASObject {
public:
    static constexpr int32_t kKeyId = 19;
    // Key codes 0 to 222 have a state bit.
    static constexpr int32_t kKeyCodeCount = 223;

    explicit ASKey(Player* player);

    bool is(int32_t classId) const override { return classId == kKeyId || ASObject::is(classId); }

    // False outside 0 to 222.
    bool isKeyDown(int32_t code) const;
    int32_t getLastKey() const { return mLastKey; }
    WeakListenerList& listeners() { return mListeners; }

protected:
    ~ASKey() override = default;

private:
    uint8_t mKeyState[28] = {};
    int32_t mLastKey = 0;
    WeakListenerList mListeners;
};

// The Key object with its constants and natives, for the global object.
StrongRef<ASObject> registerKeyObject(Player* player);
inline StrongRef<ASObject> make_key_object(Player* player)
{
    return registerKeyObject(player);
}

void as_key_add_listener(const FunctionCall& call);
void as_key_remove_listener(const FunctionCall& call);
void as_key_is_down(const FunctionCall& call);
void as_key_is_toggled(const FunctionCall& call);
void as_key_get_code(const FunctionCall& call);
void as_key_get_ascii(const FunctionCall& call);

}  // namespace swfcore
