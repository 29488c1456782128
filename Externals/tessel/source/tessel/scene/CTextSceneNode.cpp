/*
 * Draws a string at the screen point that belongs to the node's absolute position. Registration
 * puts the node into the transparent pass of its scene manager; render later asks the collision
 * manager for the point and has the font draw there, between begin2DMode and end2DMode. Without a
 * font, a collision manager or a current driver nothing is drawn.
 */
#include "tessel/scene/CTextSceneNode.h"

#include "tessel/gui/IGUIFont.h"
#include "tessel/scene/CCollisionManager.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ESceneNodeRenderPass.h"
#include "tessel/scene/IRenderableVisitor.h"
#include "tessel/video/IVideoDriver.h"

namespace tessel::scene {

CTextSceneNode::CTextSceneNode(s32 id, gui::IGUIFont* font, CCollisionManager* collision,
                               const core::vector3df& position, const wchar_t* text, video::SColor color)
    : ITextSceneNode(id, position), m_color(color), m_font(font), m_collision(collision)
{
    setText(text);
    m_box.setEmpty();
}

CTextSceneNode::~CTextSceneNode() = default;

void CTextSceneNode::setText(std::string_view text)
{
    m_text.assign(text.size(), L'\0');
    for (size_t i = 0; i < text.size(); ++i) {
        // Each byte becomes one wide character: 0xE9 becomes 0x00E9. Going through unsigned char
        // keeps bytes above 0x7F from being sign-extended where char is signed.
        m_text[i] = static_cast<wchar_t>(static_cast<unsigned char>(text[i]));
    }
}

void CTextSceneNode::setText(const wchar_t* text)
{
    // A std::wstring must not be assigned from a null pointer, so null text becomes an empty
    // string.
    m_text = text != nullptr ? text : L"";
}

bool CTextSceneNode::onRegisterSceneNode(u32 context)
{
    if (CSceneManager* manager = getSceneManager()) {
        manager->registerNodeForRendering(this, context, nullptr, 0, ESNRP_TRANSPARENT);
    }
    return true;
}

void CTextSceneNode::accept(IRenderableVisitor& visitor)
{
    visitor.visit(*this, 0);
}

void CTextSceneNode::render(u32 /*part*/)
{
    CSceneManager* manager = getSceneManager();
    video::IVideoDriver* driver = manager != nullptr ? manager->getCurrentDriver() : nullptr;
    if (!m_font || m_collision == nullptr || driver == nullptr) {
        return;
    }
    const core::vector2di point = m_collision->getScreenPointFromPosition(getAbsolutePosition(), nullptr);
    const core::recti rectangle(point.X, point.Y, point.X + 1, point.Y + 1);
    driver->begin2DMode();
    m_font->draw(m_text.c_str(), rectangle, m_color, true, true, nullptr);
    driver->end2DMode();
}

}  // namespace tessel::scene
