#pragma once

#include "swfcore/script/ASObject.h"

namespace swfcore {

// The AS2 Stage (class id 25): reading its width or height answers the frame
// size of the Player's root movie, while the members "width" and "height"
// it is made with hold 1 and show in enumeration. Writes are ordinary
// member stores.
class ASStage : public ASObject {
public:
    static constexpr int32_t kStageId = 25;

    explicit ASStage(Player* player);

    bool is(int32_t classId) const override { return classId == kStageId || classId == kObjectId; }
    bool getStandardMember(int32_t index, ASValue& result) override;

protected:
    ~ASStage() override = default;
};

}  // namespace swfcore
