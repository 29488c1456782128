/*
 * Implements two script globals. ASSetPropFlags resolves its arguments to a set mask, a clear mask
 * and an optional names object, then rewrites the flags of the chosen members in place through
 * change_flags. getActiveController answers a number read from the root movie, or 0 when there is
 * no player or root movie.
 */
#include "swfcore/builtins/GlobalFunctions.h"

#include "swfcore/core/Log.h"
#include "swfcore/display/Character.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/ASObject.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/Player.h"

namespace swfcore {

namespace {

// Masks what a script passes to the low three bits, so flag bits above them survive any call.
constexpr uint8_t kMemberFlagBits = 7;

// Clearing comes first, so a bit in both masks ends up set: flags 5 with clear 4 and set 5 give 5,
// with clear 4 and set 2 give 3.
void change_flags(ASValue& value, uint8_t set, uint8_t clear)
{
    value.setFlags(uint8_t((value.flags() & ~clear) | set));
}

}  // namespace

void as_global_ASSetPropFlags(const FunctionCall& call)
{
    ASObject* object = call.nargs > 0 ? call.arg(0).toObject() : nullptr;
    if (object == nullptr) {
        log_error("error: assetpropflags for NULL object\n");
        return;
    }
    ASObject* names = call.arg(1).toObject();
    uint8_t set = uint8_t(call.arg(2).toInt() & kMemberFlagBits);
    uint8_t clear = 0;
    if (call.nargs >= 4) {
        clear = uint8_t(call.arg(3).toInt() & kMemberFlagBits);
    } else if (call.nargs == 3) {
        // SWF 5 movies meant "set exactly these bits" by leaving clear out.
        Player* player = call.player();
        RootMovie* root = player != nullptr ? player->getRootMovie() : nullptr;
        clear = root != nullptr && root->getMovieVersion() == 5 ? kMemberFlagBits : 0;
    }
    // With nothing to set or clear, the call hides every member from enumeration, whatever names
    // were given.
    if (set == 0 && clear == 0) {
        set = ASValue::kDontEnumerate;
        names = nullptr;
    }
    MemberTable& members = object->members();
    if (names == nullptr) {
        for (auto& entry : members) {
            change_flags(entry.value, set, clear);
        }
        return;
    }
    // The names object's own members hold the names; an array's elements
    // are not members, so an array selects nothing.
    for (const auto& entry : names->members()) {
        if (!entry.value.isString()) {
            continue;
        }
        // A name the object does not have is skipped, not created.
        const int32_t index = members.find(&entry.value.getStringRef());
        if (index >= 0) {
            change_flags(members.entryAt(index).value, set, clear);
        }
    }
}

void as_global_getActiveController(const FunctionCall& call)
{
    Player* player = call.player();
    RootMovie* root = player != nullptr ? player->getRootMovie() : nullptr;
    call.result->setNumber(root != nullptr ? double(root->getActiveCursor()) : 0.0);
}

}  // namespace swfcore
