#pragma once

#include <cstdint>
#include <string>

#include "ZKLegacy/GameStates/GameStates.h"

// The help popup, as far as the purchases need it: made for a message key
// (the shop uses it with 1 and 0 to say the money is short). Until the menus
// land it draws nothing; making one leaves a trace line.
class GS_Help : public ZKLegacy::System::gxGameState {
public:
    GS_Help(const char* messageKey, int32_t mode, int32_t flag);

    void Update(int64_t dt) override;
    void Render() override;

    const std::string& GetMessageKey() const { return m_messageKey; }
    int32_t GetMode() const { return m_mode; }
    int32_t GetFlag() const { return m_flag; }

private:
    std::string m_messageKey;
    int32_t m_mode;
    int32_t m_flag;
};
