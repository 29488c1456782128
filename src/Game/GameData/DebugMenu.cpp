#include "Game/GameData/DebugMenu.h"

#include "tessel/gui/CGUITTFont.h"

// Stand-in bodies until the overlay's layout and drawing land.
DebugMenu::DebugMenu() = default;

DebugMenu::~DebugMenu() = default;

const char* DebugMenu::GetLabel(int32_t)
{
    return nullptr;
}

int32_t DebugMenu::GetFontSize(int32_t)
{
    return 0;
}

void DebugMenu::UpdateLayout(int32_t, int32_t) {}

void DebugMenu::UpdateLayout() {}

int32_t DebugMenu::HitButton(const tessel::core::vector2di&) const
{
    return -1;
}

tessel::core::recti DebugMenu::GetButtonRect(int32_t) const
{
    return {};
}

tessel::core::recti DebugMenu::GetPanelRect() const
{
    return {};
}

tessel::core::recti DebugMenu::GetTitleRect() const
{
    return {};
}

void DebugMenu::Draw() {}

void DebugMenu::EnsureFont() {}
