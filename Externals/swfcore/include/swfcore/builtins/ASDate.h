#pragma once

#include <cstdint>

#include "swfcore/script/ASObject.h"
#include "swfcore/script/FunctionCall.h"

namespace swfcore {

// The ActionScript 2 Date (class id 36): read-only, holding the wall-clock
// second it was made at (get_wall_seconds, which tests replace). Its getters
// break that second down in the process's time zone.
class ASDate : public ASObject {
public:
    static constexpr int32_t kDateId = 36;

    ASDate(Player* player, int64_t secondsSinceEpoch);

    bool is(int32_t classId) const override { return classId == kDateId || ASObject::is(classId); }

    int64_t getSecondsSinceEpoch() const { return mTime; }

    // The global Date: a new date of the present second. Arguments are
    // ignored, with one logged line.
    static void create(const FunctionCall& call);

protected:
    ~ASDate() override = default;

private:
    int64_t mTime;
};

inline void as_global_date_ctor(const FunctionCall& call)
{
    ASDate::create(call);
}

}  // namespace swfcore
