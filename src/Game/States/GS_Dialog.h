#pragma once

#include <cstdint>
#include <string>

#include "Game/States/TapClosedState.h"

// The tutorial's conversation popup, pushed over a race, the results or the
// town with the string-table key of its script. Until its speech bubble
// lands it shows nothing and pops itself at the next tap.
class GS_Dialog : public TapClosedState {
public:
    static constexpr int32_t kTypeId = 2;

    // A null or empty key is kept as "?".
    explicit GS_Dialog(const char* scriptKey);
    ~GS_Dialog() override;

    bool IsType(int stateType) override;

    const std::string& GetScriptKey() const { return m_scriptKey; }

private:
    std::string m_scriptKey;
};
