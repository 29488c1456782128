#pragma once

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/dimension2d.h"
#include "tessel/core/rect.h"
#include "tessel/core/vector2d.h"

namespace tessel::gui {
class CGUITTFont;
}

namespace tessel::scene {
class CSceneManager;
}

namespace tessel::video {
class IVideoDriver;
}

// The developer panel drawn over the town builder: a title bar and a grid
// of labelled buttons for testing. The data manager owns the one overlay;
// the settings open it, the builder draws it and acts on its taps. Its
// rectangles are laid out in a 1024 x 768 design space and scaled to the
// render target each time the overlay is drawn or hit-tested. Main thread
// only; the switches are not saved.
class DebugMenu {
public:
    enum Button : int32_t {
        kResetGame = 0,
        kLevelUp,
        kMoveHourForward,
        kAddCoins,
        kAddCash,
        kSkipTasks,
        kGameSpeed10,
        kGameSpeed100,
        // Two boxes without a label or an action.
        kBlank1,
        kBlank2,
        kButtonCount
    };

    static constexpr const char* kTitle = "Build info: Unknown SVN rev and timestamp.";

    // The driver and the scene manager are those of the game's device, when
    // there is one yet, and are taken again on each layout and draw; the
    // font is made on the first draw, at the size of the target's width.
    DebugMenu();
    ~DebugMenu();
    DebugMenu(const DebugMenu&) = delete;
    DebugMenu& operator=(const DebugMenu&) = delete;

    // The label of `button`, without line feeds; null for the blank boxes
    // and out of range.
    static const char* GetLabel(int32_t button);
    // floor(floor(width / 32) x 2.2 x 0.75 x 0.25): 14 at 1136 pixels.
    static int32_t GetFontSize(int32_t width);

    // Lays the panel, the title and the buttons out for a target of that
    // size (each design x times width / 1024, each y times height / 768,
    // truncated).
    void UpdateLayout(int32_t width, int32_t height);
    // The same for the driver's current render target (nothing without a
    // driver).
    void UpdateLayout();
    // The button whose rectangle holds `point`, edges included, in button
    // order; -1 for none. Uses the last layout.
    int32_t HitButton(const tessel::core::vector2di& point) const;
    tessel::core::recti GetButtonRect(int32_t button) const;
    tessel::core::recti GetPanelRect() const;
    tessel::core::recti GetTitleRect() const;

    // Lays out for the current target and draws the panel, the title bar,
    // the buttons and their texts with the driver's 2D drawing.
    void Draw();

    // The overlay is shown (false at construction).
    bool m_DebugMenuOpen = false;
    // The quest popup offers a skip for every unfinished task.
    bool m_DebugSkipTasks = false;

private:
    // Takes the driver and the scene manager of the game's device, and lets
    // the font go when the driver changed.
    void TakeDevice();
    // Makes the font when there is a driver and a font file and none yet,
    // or when the target's width asks for another size.
    void EnsureFont();

    tessel::video::IVideoDriver* m_Driver = nullptr;
    tessel::scene::CSceneManager* m_SceneManager = nullptr;
    tessel::core::vector2di m_PanelOrigin;
    tessel::core::dimension2di m_PanelSize;
    tessel::core::vector2di m_TitleOrigin;
    tessel::core::dimension2di m_TitleSize;
    tessel::core::dimension2di m_ButtonSize;
    tessel::core::vector2di m_ButtonOrigins[kButtonCount];
    // Scale of the last layout, for the text offsets.
    float m_ScaleX = 1.0f;
    float m_ScaleY = 1.0f;
    boost::intrusive_ptr<tessel::gui::CGUITTFont> m_Font;
    // The pixel size m_Font was made at.
    int32_t m_FontSize = 0;
};
