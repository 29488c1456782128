#pragma once

#include <cstdint>

#include "ZKLegacy/GameStates/GameStates.h"

class QuestEntry;

// The quest popup, as far as the quests need it: made for an entry and a
// mode (2 shows the done panel with the rewards). Until the menus land it
// draws nothing; making one leaves a trace line.
class GS_Quest : public ZKLegacy::System::gxGameState {
public:
    static constexpr int32_t kModeDone = 2;

    GS_Quest(QuestEntry* entry, int32_t mode);

    void Update(int64_t dt) override;
    void Render() override;

    QuestEntry* GetEntry() const { return m_entry; }
    int32_t GetMode() const { return m_mode; }

private:
    QuestEntry* m_entry;
    int32_t m_mode;
};
