#include "Game/GameData/DebugMenu.h"

#include <cmath>
#include <string>

#include "Game/Game.h"
#include "Game/Render/RenderUtils.h"
#include "tessel/gui/CGUITTFont.h"
#include "tessel/gui/CGUITTFontFace.h"
#include "tessel/io/IReadFile.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SColor.h"

namespace debugmenu {

using tessel::core::dimension2di;
using tessel::core::vector2di;

// The overlay was laid out on a screen of this size.
constexpr float kDesignWidth = 1024.0f;
constexpr float kDesignHeight = 768.0f;

// Design-space layout.
constexpr int32_t kPanelX = 100;
constexpr int32_t kPanelY = 100;
constexpr int32_t kPanelWidth = 850;
constexpr int32_t kPanelHeight = 550;
constexpr int32_t kTitleX = 300;
constexpr int32_t kTitleY = 110;
constexpr int32_t kTitleWidth = 460;
constexpr int32_t kTitleHeight = 50;
constexpr int32_t kButtonWidth = 120;
constexpr int32_t kButtonHeight = 100;
// Where a label starts inside its button, and the title inside its bar.
constexpr int32_t kLabelOffsetX = 10;
constexpr int32_t kLabelOffsetY = 40;
constexpr float kTitleTextInset = 10.0f;

struct ButtonEntry {
    int32_t x;
    int32_t y;
    const char* label;
};

// In DebugMenu::Button order.
constexpr ButtonEntry kButtons[DebugMenu::kButtonCount] = {
    {150, 200, "Reset the Game"}, {150, 350, "Level Up"},   {150, 500, "Move 1h forward"}, {360, 200, "Add 10^6 Coins"},
    {360, 350, "Add 10^6 Cash"},  {570, 200, "Skip Tasks"}, {570, 350, "Game Speed*10"},   {570, 500, "Game Speed*100"},
    {780, 200, nullptr},          {780, 350, nullptr},
};

// Alpha, red, green, blue; the boxes are see-through so that the town stays
// readable below them.
constexpr tessel::video::SColor kTitleTextColor(255, 50, 155, 53);
constexpr tessel::video::SColor kButtonTextColor(255, 50, 53, 155);
constexpr tessel::video::SColor kPanelColor(175, 86, 158, 173);
constexpr tessel::video::SColor kBoxColor(175, 231, 229, 157);

int32_t Scale(int32_t value, float scale)
{
    return static_cast<int32_t>(static_cast<float>(value) * scale);
}

// The rectangle from `origin` spanning `size`.
tessel::core::recti RectOf(const vector2di& origin, const dimension2di& size)
{
    return tessel::core::recti(origin.X, origin.Y, origin.X + size.Width, origin.Y + size.Height);
}

// ASCII only: the labels and the title are.
std::wstring Widen(const char* text)
{
    std::wstring wide;
    for (const char* c = text; c != nullptr && *c != '\0'; ++c) {
        wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*c)));
    }
    return wide;
}

// The size of the driver's current target; (0, 0) without one.
dimension2di TargetSize(const tessel::video::IVideoDriver* driver)
{
    if (driver == nullptr) {
        return dimension2di(0, 0);
    }
    const tessel::core::recti area = driver->getCurrentRenderTargetArea();
    return dimension2di(area.getWidth(), area.getHeight());
}

}  // namespace debugmenu

DebugMenu::DebugMenu()
{
    TakeDevice();
    UpdateLayout(static_cast<int32_t>(debugmenu::kDesignWidth), static_cast<int32_t>(debugmenu::kDesignHeight));
}

// The font goes with the intrusive pointer.
DebugMenu::~DebugMenu() = default;

void DebugMenu::TakeDevice()
{
    // The data manager may be made before the game has a device, and may
    // outlive one: the driver is always the game's current one, and a font
    // made for another driver goes with it.
    Game* game = Game::GetInstance();
    tessel::video::IVideoDriver* driver = game != nullptr ? game->GetVideoDriver() : nullptr;
    if (driver != m_Driver) {
        m_Font = nullptr;
        m_FontSize = 0;
    }
    m_Driver = driver;
    m_SceneManager = game != nullptr ? game->GetSceneManager() : nullptr;
}

const char* DebugMenu::GetLabel(int32_t button)
{
    if (button < 0 || button >= kButtonCount) {
        return nullptr;
    }
    return debugmenu::kButtons[button].label;
}

int32_t DebugMenu::GetFontSize(int32_t width)
{
    const double columns = std::floor(static_cast<double>(width) / 32.0);
    return static_cast<int32_t>(std::floor(columns * 2.2 * 0.75 * 0.25));
}

void DebugMenu::UpdateLayout(int32_t width, int32_t height)
{
    using debugmenu::Scale;
    m_ScaleX = static_cast<float>(width) / debugmenu::kDesignWidth;
    m_ScaleY = static_cast<float>(height) / debugmenu::kDesignHeight;
    m_PanelOrigin = tessel::core::vector2di(Scale(debugmenu::kPanelX, m_ScaleX), Scale(debugmenu::kPanelY, m_ScaleY));
    m_PanelSize =
        tessel::core::dimension2di(Scale(debugmenu::kPanelWidth, m_ScaleX), Scale(debugmenu::kPanelHeight, m_ScaleY));
    m_TitleOrigin = tessel::core::vector2di(Scale(debugmenu::kTitleX, m_ScaleX), Scale(debugmenu::kTitleY, m_ScaleY));
    m_TitleSize =
        tessel::core::dimension2di(Scale(debugmenu::kTitleWidth, m_ScaleX), Scale(debugmenu::kTitleHeight, m_ScaleY));
    m_ButtonSize =
        tessel::core::dimension2di(Scale(debugmenu::kButtonWidth, m_ScaleX), Scale(debugmenu::kButtonHeight, m_ScaleY));
    for (int32_t i = 0; i < kButtonCount; ++i) {
        m_ButtonOrigins[i] = tessel::core::vector2di(Scale(debugmenu::kButtons[i].x, m_ScaleX),
                                                     Scale(debugmenu::kButtons[i].y, m_ScaleY));
    }
}

void DebugMenu::UpdateLayout()
{
    TakeDevice();
    if (m_Driver == nullptr) {
        return;
    }
    const tessel::core::dimension2di size = debugmenu::TargetSize(m_Driver);
    UpdateLayout(size.Width, size.Height);
}

int32_t DebugMenu::HitButton(const tessel::core::vector2di& point) const
{
    for (int32_t i = 0; i < kButtonCount; ++i) {
        const tessel::core::recti box = GetButtonRect(i);
        if (point.X >= box.UpperLeftCorner.X && point.X <= box.LowerRightCorner.X && point.Y >= box.UpperLeftCorner.Y &&
            point.Y <= box.LowerRightCorner.Y) {
            return i;
        }
    }
    return -1;
}

tessel::core::recti DebugMenu::GetButtonRect(int32_t button) const
{
    if (button < 0 || button >= kButtonCount) {
        return {};
    }
    return debugmenu::RectOf(m_ButtonOrigins[button], m_ButtonSize);
}

tessel::core::recti DebugMenu::GetPanelRect() const
{
    return debugmenu::RectOf(m_PanelOrigin, m_PanelSize);
}

tessel::core::recti DebugMenu::GetTitleRect() const
{
    return debugmenu::RectOf(m_TitleOrigin, m_TitleSize);
}

void DebugMenu::Draw()
{
    TakeDevice();
    if (m_Driver == nullptr) {
        return;
    }
    UpdateLayout();
    EnsureFont();

    m_Driver->begin2DMode();
    m_Driver->draw2DRectangle(GetPanelRect(), debugmenu::kPanelColor);
    m_Driver->draw2DRectangle(GetTitleRect(), debugmenu::kBoxColor);
    for (int32_t i = 0; i < kButtonCount; ++i) {
        m_Driver->draw2DRectangle(GetButtonRect(i), debugmenu::kBoxColor);
    }
    m_Driver->end2DMode();

    // Both title insets follow the width, as the bar was drawn for it.
    const int32_t inset = static_cast<int32_t>(debugmenu::kTitleTextInset * m_ScaleX);
    const std::wstring title = debugmenu::Widen(kTitle);
    RenderUtils::DrawDebugText(m_Driver, m_Font.get(), m_TitleOrigin + tessel::core::vector2di(inset, inset),
                               debugmenu::kTitleTextColor, title.c_str());
    const tessel::core::vector2di offset(debugmenu::Scale(debugmenu::kLabelOffsetX, m_ScaleX),
                                         debugmenu::Scale(debugmenu::kLabelOffsetY, m_ScaleY));
    for (int32_t i = 0; i < kButtonCount; ++i) {
        const char* label = GetLabel(i);
        if (label == nullptr) {
            continue;
        }
        // The empty lines around a label set it one line lower in its box.
        const std::wstring text = L"\n" + debugmenu::Widen(label) + L"\n";
        RenderUtils::DrawDebugText(m_Driver, m_Font.get(), m_ButtonOrigins[i] + offset, debugmenu::kButtonTextColor,
                                   text.c_str());
    }
}

void DebugMenu::EnsureFont()
{
    if (m_Driver == nullptr) {
        return;
    }
    const int32_t size = GetFontSize(debugmenu::TargetSize(m_Driver).Width);
    if (m_Font && m_FontSize == size) {
        return;
    }
    Game* game = Game::GetInstance();
    tessel::io::IReadFile* file = game != nullptr ? game->GetFontFile() : nullptr;
    if (file == nullptr || size < 1) {
        return;
    }
    // Made again when the target's width changes the size, so that the text
    // keeps its place in the scaled boxes.
    boost::intrusive_ptr<tessel::gui::CGUITTFontFace> face(new tessel::gui::CGUITTFontFace(file));
    m_Font = new tessel::gui::CGUITTFont(m_Driver, face.get(), static_cast<tessel::u32>(size));
    m_FontSize = size;
}
