#pragma once

#include <cstdint>

#include "Game/States/TapClosedState.h"

// The cash store popup, opened from the status bar's buy button and from
// the screens that run short of money. Until the store's movie lands it
// shows nothing and closes at the next tap.
class GS_IAP : public TapClosedState {
public:
    // `page`: the store's opening page (0 the cash packs).
    explicit GS_IAP(int32_t page);
    ~GS_IAP() override;

    int32_t GetPage() const { return m_page; }

private:
    int32_t m_page;
};
