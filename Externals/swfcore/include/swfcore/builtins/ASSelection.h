#pragma once

#include <cstdint>

#include "swfcore/core/StrongRef.h"
#include "swfcore/script/ASObject.h"

namespace swfcore {

struct FunctionCall;

// The ActionScript 2 global Selection (class id 28): its one member,
// setFocus, tells a display object that it has the focus.
class ASSelection : public ASObject {
public:
    static constexpr int32_t kSelectionId = 28;

    explicit ASSelection(Player* player);

    bool is(int32_t classId) const override { return classId == kSelectionId || ASObject::is(classId); }

protected:
    ~ASSelection() override = default;
};

StrongRef<ASObject> registerSelectionObject(Player* player);
inline StrongRef<ASObject> make_selection_object(Player* player)
{
    return registerSelectionObject(player);
}

// setFocus(target): the display object the path or value names receives
// onSetFocus and the result is true; false when it names none.
void as_selection_set_focus(const FunctionCall& call);

}  // namespace swfcore
