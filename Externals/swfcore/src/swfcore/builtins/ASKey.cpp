/*
 * Provides the script Key object: its constructor sets the named key codes and the native methods
 * as members, and the natives read state kept in the ASKey they are called on. Key state is a bit
 * array indexed by key code, next to the last key and a list of listeners. The natives check their
 * receiver's type, and those that answer leave the result untouched when the receiver is no ASKey.
 */
#include "swfcore/builtins/ASKey.h"

#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/Log.h"
#include "swfcore/core/String.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/FunctionCall.h"

namespace swfcore {

namespace {

struct KeyConstant {
    const char* name;
    int32_t code;
};

// Scripts compare against these numbers and pass them to isDown, so they must use the same
// numbering as the bits tested by isKeyDown.
constexpr KeyConstant kKeyConstants[] = {
    {"BACKSPACE", 8}, {"CAPSLOCK", 20}, {"CONTROL", 17}, {"DELETEKEY", 46}, {"DOWN", 40}, {"END", 35},
    {"ENTER", 13},    {"ESCAPE", 27},   {"HOME", 36},    {"INSERT", 45},    {"LEFT", 37}, {"PGDN", 34},
    {"PGUP", 33},     {"RIGHT", 39},    {"SHIFT", 16},   {"SPACE", 32},     {"TAB", 9},   {"UP", 38},
};

struct KeyNative {
    const char* name;
    NativeFunction native;
};

constexpr KeyNative kKeyNatives[] = {
    {"addListener", as_key_add_listener}, {"removeListener", as_key_remove_listener},
    {"isDown", as_key_is_down},           {"isToggled", as_key_is_toggled},
    {"getCode", as_key_get_code},         {"getAscii", as_key_get_ascii},
};

// Null when a script has called the native on some other object; the callers then do nothing.
ASKey* key_object_of(const FunctionCall& call)
{
    return as_cast<ASKey::kKeyId, ASKey>(call.thisObject);
}

}  // namespace

ASKey::ASKey(Player* player) : ASObject(player)
{
    for (const KeyConstant& constant : kKeyConstants) {
        setMemberByName(String(constant.name), ASValue(double(constant.code)));
    }
    for (const KeyNative& method : kKeyNatives) {
        ASValue value;
        value.setNativeFunction(method.native);
        setBuiltinMember(String(method.name), value);
    }
}

bool ASKey::isKeyDown(int32_t code) const
{
    // The range check protects the array access below, since the code comes straight from script.
    if (code < 0 || code >= kKeyCodeCount) {
        return false;
    }
    // Eight keys share a byte. Code 38 (UP) is byte 4, bit 6, because 38 >> 3 is 4 and 38 & 7 is
    // 6.
    return (mKeyState[code >> 3] & (1u << (code & 7))) != 0;
}

// Returns the new object to the caller, or a null reference when the allocation fails.
StrongRef<ASObject> registerKeyObject(Player* player)
{
    void* block = swf_new(sizeof(ASKey));
    return StrongRef<ASObject>(block != nullptr ? new (block) ASKey(player) : nullptr);
}

void as_key_add_listener(const FunctionCall& call)
{
    if (call.nargs < 1) {
        log_error("key_add_listener needs one argument (the listener object)\n");
        return;
    }
    ASObject* listener = call.arg(0).toObject();
    if (listener == nullptr) {
        log_error("key_add_listener passed a NULL object; ignored\n");
        return;
    }
    if (ASKey* key = key_object_of(call)) {
        key->listeners().add(listener);
    }
}

void as_key_remove_listener(const FunctionCall& call)
{
    if (call.nargs < 1) {
        log_error("key_remove_listener needs one argument (the listener object)\n");
        return;
    }
    if (ASKey* key = key_object_of(call)) {
        key->listeners().remove(call.arg(0).toObject());
    }
}

void as_key_is_down(const FunctionCall& call)
{
    if (call.nargs < 1) {
        log_error("key_is_down needs one argument (the key code)\n");
        return;
    }
    ASKey* key = key_object_of(call);
    if (key != nullptr && call.result != nullptr) {
        call.result->setBool(key->isKeyDown(call.arg(0).toInt()));
    }
}

// Toggle state is not tracked: the answer is false whatever the key or receiver.
void as_key_is_toggled(const FunctionCall& call)
{
    if (call.result != nullptr) {
        call.result->setBool(false);
    }
}

void as_key_get_code(const FunctionCall& call)
{
    ASKey* key = key_object_of(call);
    if (key != nullptr && call.result != nullptr) {
        call.result->setNumber(key->getLastKey());
    }
}

void as_key_get_ascii(const FunctionCall& call)
{
    ASKey* key = key_object_of(call);
    // Without a last key above zero the result stays as the caller set it.
    if (key == nullptr || call.result == nullptr || key->getLastKey() <= 0) {
        return;
    }
    // The low byte of the key code becomes a text of one character, so code 65 gives "A".
    const char text[2] = {char(key->getLastKey() & 0xFF), '\0'};
    call.result->setString(String(text, 1));
}

}  // namespace swfcore
