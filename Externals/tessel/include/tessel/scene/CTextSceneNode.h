#pragma once

#include <string>

#include <boost/intrusive_ptr.hpp>

#include "tessel/scene/ITextSceneNode.h"

namespace tessel::gui {
class IGUIFont;
}

namespace tessel::scene {

class CCollisionManager;

// A label that follows its 3D position but is drawn flat through a GUI
// font, centred on the screen point of that position, in the transparent
// pass so that it lands on the opaque scene. Its box is the empty box, so
// culling by box never hides it.
class CTextSceneNode : public ITextSceneNode {
public:
    // The collision manager is not owned: the scene manager keeps it. A
    // null text is the empty text.
    CTextSceneNode(s32 id, gui::IGUIFont* font, CCollisionManager* collision, const core::vector3df& position,
                   const wchar_t* text, video::SColor color);
    ~CTextSceneNode() override;

    void render(u32 part) override;
    bool onRegisterSceneNode(u32 context) override;
    const core::aabbox3df& getBoundingBox() const override { return m_box; }
    void accept(IRenderableVisitor& visitor) override;
    u32 getType() const override { return ESNT_TEXT; }

    void setText(std::string_view text) override;
    void setText(const wchar_t* text) override;
    void setTextColor(video::SColor color) override { m_color = color; }

    const std::wstring& getText() const { return m_text; }
    video::SColor getTextColor() const { return m_color; }
    gui::IGUIFont* getFont() const { return m_font.get(); }

private:
    std::wstring m_text;
    video::SColor m_color;
    boost::intrusive_ptr<gui::IGUIFont> m_font;
    CCollisionManager* m_collision;
    core::aabbox3df m_box;
};

}  // namespace tessel::scene
