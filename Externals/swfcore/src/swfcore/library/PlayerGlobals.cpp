// The player's global object: every built-in of the class library bound by
// name. It names classes of every layer, so it lives with the library's
// assembly rather than with the script core.
#include <limits>
#include <new>

#include "swfcore/builtins/ASColor.h"
#include "swfcore/builtins/ASDate.h"
#include "swfcore/builtins/ASKey.h"
#include "swfcore/builtins/ASLocalConnection.h"
#include "swfcore/builtins/ASMovieClipLoader.h"
#include "swfcore/builtins/ASSelection.h"
#include "swfcore/builtins/ASSound.h"
#include "swfcore/builtins/AsBroadcaster.h"
#include "swfcore/builtins/GlobalFunctions.h"
#include "swfcore/builtins/NetClasses.h"
#include "swfcore/builtins/SpriteMethods.h"
#include "swfcore/core/Alloc.h"
#include "swfcore/core/PlayerClock.h"
#include "swfcore/script/ASArray.h"
#include "swfcore/script/ASObject.h"
#include "swfcore/script/ASStage.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/BuiltinMethods.h"
#include "swfcore/script/GlobalNatives.h"
#include "swfcore/script/MathObject.h"
#include "swfcore/script/Player.h"
#include "swfcore/text/TextFormat.h"

namespace swfcore {

namespace {

// Built-ins of the class library that do not exist yet are bound by name
// to stand-ins: natives that do nothing and empty objects.
enum class GlobalKind { kNative, kObject, kVersion, kBuilt, kNumber };

using GlobalBuilder = StrongRef<ASObject> (*)(Player* player);

// The kind decides which of the other fields is read: native for kNative, build for kBuilt, number
// for kNumber, and none of them for kVersion. The defaults let a row stop after the last field it
// needs.
struct GlobalBinding {
    const char* name;
    GlobalKind kind;
    NativeFunction native;
    GlobalBuilder build = nullptr;
    double number = 0;
};

// Player::initGlobals walks the rows in this order and binds each under its name on the global
// object. A new row needs the field that its kind reads, because a kBuilt row without a builder
// would call a null pointer.
constexpr GlobalBinding kGlobalBindings[] = {
    {"trace", GlobalKind::kNative, as_global_trace},
    {"Object", GlobalKind::kNative, as_global_object},
    {"Sound", GlobalKind::kNative, as_global_sound_ctor},
    {"Array", GlobalKind::kBuilt, nullptr, registerArrayGlobal},
    {"MovieClip", GlobalKind::kNative, as_global_movieclip_ctor},
    {"TextField", GlobalKind::kNative, as_global_textfield},
    {"TextFormat", GlobalKind::kNative, as_global_textformat_ctor},
    {"MovieClipLoader", GlobalKind::kNative, as_global_moviecliploader_ctor},
    {"String", GlobalKind::kNative, as_global_string},
    {"Number", GlobalKind::kNative, as_global_number},
    {"Boolean", GlobalKind::kNative, as_global_boolean},
    {"Color", GlobalKind::kNative, as_global_color_ctor},
    {"Date", GlobalKind::kNative, as_global_date_ctor},
    {"Selection", GlobalKind::kBuilt, nullptr, registerSelectionObject},
    {"ASSetPropFlags", GlobalKind::kNative, as_global_ASSetPropFlags},
    {"NetStream", GlobalKind::kNative, as_netstream_ctor},
    {"NetConnection", GlobalKind::kNative, as_global_netconnection},
    {"LocalConnection", GlobalKind::kNative, as_local_connection_ctor},
    {"math", GlobalKind::kBuilt, nullptr, createMathObject},
    {"Key", GlobalKind::kBuilt, nullptr, registerKeyObject},
    {"AsBroadcaster", GlobalKind::kBuilt, nullptr, registerAsBroadcaster},
    {"flash", GlobalKind::kBuilt, nullptr, registerFlashObject},
    {"setInterval", GlobalKind::kNative, as_global_setInterval},
    {"clearInterval", GlobalKind::kNative, as_global_clearInterval},
    {"getVersion", GlobalKind::kNative, as_global_getVersion},
    {"parseFloat", GlobalKind::kNative, as_global_parse_float},
    {"parseInt", GlobalKind::kNative, as_global_parse_int},
    {"isNaN", GlobalKind::kNative, as_global_isnan},
    {"$version", GlobalKind::kVersion, nullptr},
    {"getActiveController", GlobalKind::kNative, as_global_getActiveController},
    // The two number constants scripts write as names ("a" + NaN is "aNaN").
    {"NaN", GlobalKind::kNumber, nullptr, nullptr, std::numeric_limits<double>::quiet_NaN()},
    {"Infinity", GlobalKind::kNumber, nullptr, nullptr, std::numeric_limits<double>::infinity()},
};

// T has to derive from ASObject and take the player in its constructor. The reference is empty
// when memory runs out, so callers have to expect null from get().
template <class T>
StrongRef<ASObject> new_player_object(Player* player)
{
    void* block = swf_new(sizeof(T));
    return StrongRef<ASObject>(block != nullptr ? new (block) T(player) : nullptr);
}

}  // namespace

// Sets up the global object and the stage, then binds the table's built-ins. Called again, it
// keeps the objects that already exist but restarts the clock and binds the names once more, which
// puts the built-in values back.
void Player::initGlobals()
{
    mStartTime = get_time_ms();
    if (!mGlobal) {
        // The temporary reference ends with this statement, so the member has to take its own
        // reference during the assignment. The same holds for mStage below.
        mGlobal = new_player_object<ASObject>(this).get();
    }
    if (!mStage) {
        mStage = new_player_object<ASStage>(this).get();
    }
    // Without a global object there is nothing to bind to. The clock and the stage have already
    // been dealt with by then, so they do not depend on this.
    if (!mGlobal) {
        return;
    }
    mGlobal->setMark(mCollectionMark);
    // The table has 32 rows, so room for the built-ins is made once instead of growing during the
    // loop. Keep the number in step when rows are added.
    mGlobal->members().reserve(32);
    for (const GlobalBinding& binding : kGlobalBindings) {
        // A fresh value for each row keeps one binding from leaking into the next. A case that
        // sets nothing, such as a version string that could not be interned, still binds its name,
        // to the value's initial state.
        ASValue value;
        switch (binding.kind) {
        case GlobalKind::kNative:
            value.setNativeFunction(binding.native);
            break;
        case GlobalKind::kObject:
            value.setObject(new_player_object<ASObject>(this).get());
            break;
        case GlobalKind::kBuilt:
            // The builder makes the object and hands over a reference that lasts for this
            // statement, so the value has to hold the object itself from here on.
            value.setObject(binding.build(this).get());
            break;
        case GlobalKind::kNumber:
            value.setNumber(binding.number);
            break;
        case GlobalKind::kVersion:
            // Scripts read $version as the text "swfCore". The interned string can be null, hence
            // the test before it is used.
            if (const String* version = internString(String("swfCore"))) {
                value.setString(*version);
            }
            break;
        }
        // The row is recognised by its native function, not by its name, so renaming the entry
        // keeps this working while replacing the function would not. The object behind the
        // function value receives StyleSheet as a member, which lets scripts write new
        // TextField.StyleSheet().
        if (binding.native == as_global_textfield && value.toObject() != nullptr) {
            ASValue styleSheet;
            styleSheet.setNativeFunction(stylesheet_constructor);
            value.toObject()->setMemberByName("StyleSheet", styleSheet);
        }
        // Binding comes last, after the value is complete, so TextField already carries its
        // StyleSheet member when it becomes visible by name.
        mGlobal->setBuiltinMember(String(binding.name), value);
    }
}

}  // namespace swfcore
