/*
 * Draws text, filled rectangles and text boxes in 2D through the video driver. Each draw first
 * resets the world transform and sets the plain 2D material, then brackets its drawing between
 * begin2DMode and end2DMode, so no draw relies on state left by the one before. A null font is
 * replaced by the GUI skin's default text font, except in DrawTextWithFont. A text box is measured
 * first, because its background needs the size and has to be drawn before the text.
 */
#include "Core/GameUtils.h"

#include "tessel/core/matrix4.h"
#include "tessel/core/rect.h"
#include "tessel/gui/CGUIEnvironment.h"
#include "tessel/gui/IGUIFont.h"
#include "tessel/gui/IGUISkin.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRendererManager.h"
#include "tessel/video/CMaterialVertexAttributeMap.h"
#include "tessel/video/IVideoDriver.h"

namespace GameUtils {

namespace {

// The plain 2D material renderer and the option the overlays use with it.
constexpr tessel::u32 kPlain2DRenderer = 3;
constexpr tessel::u8 kPlain2DOption = 1;
// The box's margin around its text: 2 pixels left and right, none above or below.
const tessel::core::vector2di kTextBoxMargin(2, 0);

// The caller's font wins. The way to the default can break off at the driver, the environment or
// the skin, so the result may still be null and callers must handle that.
tessel::gui::IGUIFont* FontOrDefault(tessel::video::IVideoDriver* driver, tessel::gui::IGUIFont* font)
{
    if (font != nullptr || driver == nullptr) {
        return font;
    }
    tessel::gui::CGUIEnvironment* environment = driver->get2DGUIEnvironment();
    tessel::gui::IGUISkin* skin = environment ? environment->getSkin() : nullptr;
    return skin ? skin->getFont(tessel::gui::IGUISkin::kDefaultTextFont) : nullptr;
}

void DrawWithFont(tessel::video::IVideoDriver* driver, tessel::gui::IGUIFont* font,
                  const tessel::core::vector2di& position, tessel::video::SColor color, const wchar_t* text)
{
    Begin2D(driver);
    driver->begin2DMode();
    if (font != nullptr && text != nullptr) {
        font->draw(text, tessel::core::recti(position, tessel::core::vector2di(8, 8)), color);
    }
    driver->end2DMode();
}

}  // namespace

// The identity world transform and the material stay set afterwards; a caller that draws with its
// own transform must set it again. The driver must not be null.
void Begin2D(tessel::video::IVideoDriver* driver)
{
    driver->setTransform(tessel::video::ETS_WORLD, tessel::core::IdentityMatrix);
    tessel::video::CMaterialRendererManager* renderers = driver->getMaterialRendererManager();
    driver->setMaterial(renderers ? renderers->createMaterialInstance(driver, kPlain2DRenderer, kPlain2DOption)
                                  : nullptr);
}

tessel::core::vector2di MeasureText(tessel::video::IVideoDriver* driver, const wchar_t* text,
                                    tessel::gui::IGUIFont* font)
{
    font = FontOrDefault(driver, font);
    if (font == nullptr || text == nullptr) {
        return tessel::core::vector2di(0, 0);
    }
    const tessel::core::dimension2di size = font->getDimension(text);
    return tessel::core::vector2di(size.Width, size.Height);
}

// The font is resolved once, so the text is drawn and measured with the same one. A missing font
// or text draws nothing and returns (0, 0).
tessel::core::vector2di DrawText(tessel::video::IVideoDriver* driver, const tessel::core::vector2di& position,
                                 tessel::video::SColor color, const wchar_t* text, tessel::gui::IGUIFont* font)
{
    font = FontOrDefault(driver, font);
    DrawWithFont(driver, font, position, color, text);
    return MeasureText(driver, text, font);
}

void DrawTextWithFont(tessel::video::IVideoDriver* driver, tessel::gui::IGUIFont* font,
                      const tessel::core::vector2di& position, tessel::video::SColor color, const wchar_t* text)
{
    DrawWithFont(driver, font, position, color, text);
}

void DrawRectangle(tessel::video::IVideoDriver* driver, const tessel::core::vector2di& position,
                   tessel::video::SColor color, const tessel::core::vector2di& size)
{
    Begin2D(driver);
    driver->begin2DMode();
    // The rectangle takes two corners, not a corner and a size: position (10, 20) with size (30,
    // 5) ends at (40, 25).
    driver->draw2DRectangle(tessel::core::recti(position, position + size), color);
    driver->end2DMode();
}

tessel::core::vector2di DrawTextBox(tessel::video::IVideoDriver* driver, const tessel::core::vector2di& position,
                                    tessel::video::SColor textColor, tessel::video::SColor backgroundColor,
                                    const wchar_t* text, tessel::gui::IGUIFont* font)
{
    font = FontOrDefault(driver, font);
    // The margin counts once for each side, so a text of 50 by 12 pixels gets a box of 54 by 12.
    const tessel::core::vector2di size = MeasureText(driver, text, font) + kTextBoxMargin * 2;
    DrawRectangle(driver, position, backgroundColor, size);
    DrawText(driver, position + kTextBoxMargin, textColor, text, font);
    return size;
}

}  // namespace GameUtils
