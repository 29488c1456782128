#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/vector2d.h"
#include "tessel/core/vector3d.h"
#include "tessel/video/SColor.h"

class CSimpleSprite;

namespace tessel::gui {
class IGUIFont;
}
namespace tessel::scene {
class CSceneManager;
class ISceneNode;
}  // namespace tessel::scene
namespace tessel::video {
class CMaterial;
class IVideoDriver;
}  // namespace tessel::video

// Short reward labels over the 3D scene: an amount of coins or experience
// anchored to a world position, rising while it fades out of existence.
// Experience labels end by flying to the upper-left corner and then tell the
// current game state, which counts the reward at that moment. Every game
// state owns one, updates it each frame and draws it from its render code.
class FlyingText {
public:
    enum Kind : int32_t { kCoins = 0, kExperience = 1 };
    enum Phase : int32_t { kRising = 0, kHolding = 1, kFlying = 2 };

    struct Label {
        std::wstring text;
        float lifetime = 0.0f;  // milliseconds left
        tessel::core::vector3df position;
        tessel::core::vector3df previousPosition;
        bool fixedOnScreen = false;
        tessel::core::vector2di fixedScreenPosition;
        // Where it was last drawn; kNeverDrawn before its first draw.
        tessel::core::vector2di lastScreenPosition;
        int32_t kind = 2;
        std::unique_ptr<CSimpleSprite> icon;
        // Made and released with coin labels but never drawn, so never loaded.
        std::unique_ptr<CSimpleSprite> backing;
        float verticalOffset = 0.0f;  // pixels; decreasing moves it up
        float verticalSpeed = 0.0f;
        float horizontalSpeed = 0.0f;
        float horizontalOffset = 0.0f;
        tessel::video::SColor color{0xFFFFFFFFu};
        tessel::scene::ISceneNode* followedNode = nullptr;
        tessel::core::vector3df followOffset;
        int32_t phase = kRising;
        int32_t value = 0;  // handed to the state on arrival
    };

    static inline const tessel::core::vector2di kNeverDrawn{-1000, -1000};

    // Takes the game's driver and scene manager, and makes the label font
    // from the game's font file.
    FlyingText();
    ~FlyingText();

    FlyingText(const FlyingText&) = delete;
    FlyingText& operator=(const FlyingText&) = delete;

    void Add(const tessel::core::vector3df& position, const wchar_t* text, int32_t kind);
    // `dt` in milliseconds.
    void Update(float dt);
    void Draw();
    // Removes every label; no state hears of them.
    void Clear();

    int GetLabelCount() const { return static_cast<int>(m_labels.size()); }
    Label& GetLabel(int index) { return m_labels[index]; }

    // The font the labels are written with; null writes with the default
    // font of the driver's 2D GUI environment.
    tessel::gui::IGUIFont* GetFont() const { return m_font.get(); }
    void SetFont(tessel::gui::IGUIFont* font);
    // trunc(trunc(width / 32) x 2.2 x 0.75) pixels for a screen `width` wide.
    static int LabelFontSize(int screenWidth);

private:
    tessel::core::vector2di ScreenPoint(const Label& label) const;
    tessel::core::vector2di ScreenSize() const;
    // Answers whether the label arrived (and was removed).
    bool Fly(size_t index, float dt);
    void Remove(size_t index);

    tessel::video::IVideoDriver* m_driver = nullptr;
    tessel::scene::CSceneManager* m_sceneManager = nullptr;
    std::vector<Label> m_labels;
    boost::intrusive_ptr<tessel::gui::IGUIFont> m_font;
    boost::intrusive_ptr<tessel::video::CMaterial> m_material;
};
