#pragma once

#include "aulo/vs/VSStreamCursor.h"

namespace aulo::vs {

// A segment cursor that reads the package file while the sound plays.
class VSFileStreamCursor : public VSStreamCursor {
public:
    using VSStreamCursor::VSStreamCursor;

protected:
    bool HasData() const override;
    int32_t ReadAt(int32_t at, void* buffer, int32_t count) override;
};

}  // namespace aulo::vs
