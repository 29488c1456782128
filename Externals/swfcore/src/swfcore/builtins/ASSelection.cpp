/*
 * Provides the script object whose native setFocus resolves its first argument to a target and
 * sends that target a focus event. The constructor installs the native, and
 * registerSelectionObject yields a null reference if allocation fails.
 */
#include "swfcore/builtins/ASSelection.h"

#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/String.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/EventId.h"
#include "swfcore/script/FunctionCall.h"

namespace swfcore {

ASSelection::ASSelection(Player* player) : ASObject(player)
{
    ASValue setFocus;
    setFocus.setNativeFunction(as_selection_set_focus);
    setBuiltinMember(String("setFocus"), setFocus);
}

StrongRef<ASObject> registerSelectionObject(Player* player)
{
    void* block = swf_new(sizeof(ASSelection));
    return StrongRef<ASObject>(block != nullptr ? new (block) ASSelection(player) : nullptr);
}

void as_selection_set_focus(const FunctionCall& call)
{
    bool focused = false;
    if (as_cast<ASSelection::kSelectionId>(call.thisObject) != nullptr && call.nargs >= 1 && call.env != nullptr) {
        ASObject* target = call.env->findTarget(call.arg(0));
        if (target != nullptr && target->is(ASObject::kCharacterId)) {
            // The event may run script that drops the target, so it is held across the call.
            const StrongRef<ASObject> keep(target);
            target->onEvent(EventId(EventId::kSetFocus));
            // True means a character was found and told, not that it took the focus.
            focused = true;
        }
    }
    if (call.result != nullptr) {
        call.result->setBool(focused);
    }
}

}  // namespace swfcore
