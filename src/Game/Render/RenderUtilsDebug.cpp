#include <cmath>
#include <string>

#include "Core/GameUtils.h"
#include "Game/Render/RenderUtils.h"
#include "tessel/core/matrix4.h"
#include "tessel/core/vector4d.h"
#include "tessel/gui/CGUIEnvironment.h"
#include "tessel/gui/IGUIFont.h"
#include "tessel/gui/IGUISkin.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRendererManager.h"
#include "tessel/video/CMaterialVertexAttributeMap.h"
#include "tessel/video/IRenderTarget.h"
#include "tessel/video/IVideoDriver.h"

namespace renderutilsdebug {

// The plain vertex-colour renderer and its variant without a texture: the
// debug geometry has no texture coordinates.
constexpr tessel::u32 kPlainRenderer = 3;
constexpr tessel::u8 kUntexturedOption = 0;

// The font texts are drawn with: the given one, else the default font of the
// skin of the driver's 2D GUI environment, as GameUtils measures with.
tessel::gui::IGUIFont* FontOrDefault(tessel::video::IVideoDriver* driver, tessel::gui::IGUIFont* font)
{
    if (font != nullptr) {
        return font;
    }
    tessel::gui::CGUIEnvironment* environment = driver->get2DGUIEnvironment();
    tessel::gui::IGUISkin* skin = environment != nullptr ? environment->getSkin() : nullptr;
    return skin != nullptr ? skin->getFont(tessel::gui::IGUISkin::kDefaultTextFont) : nullptr;
}

// Calls `line(text, index)` for each line of `text`: a line feed ends a
// line, so "a\n" holds two, the second empty.
template <class Visit>
void ForEachLine(const wchar_t* text, Visit line)
{
    std::wstring current;
    int index = 0;
    for (const wchar_t* c = text;; ++c) {
        if (*c == L'\n' || *c == L'\0') {
            line(current, index++);
            current.clear();
            if (*c == L'\0') {
                return;
            }
        } else {
            current.push_back(*c);
        }
    }
}

// The step from one line to the next: the font's height of one line (the
// same for every text of the engine's fonts, so a capital letter stands for
// all).
int LineHeight(tessel::video::IVideoDriver* driver, tessel::gui::IGUIFont* font)
{
    return GameUtils::MeasureText(driver, L"A", font).Y;
}

// The pixel holding a screen coordinate. A point just in front of the eye
// lands far off the screen: it is held to a range any int can take.
int32_t ToPixel(float coordinate)
{
    constexpr float kFarOff = 16777216.0f;
    const float held = coordinate < -kFarOff ? -kFarOff : (coordinate > kFarOff ? kFarOff : coordinate);
    return static_cast<int32_t>(std::floor(held));
}

}  // namespace renderutilsdebug

namespace RenderUtils {

void BeginDebugDraw(tessel::video::IVideoDriver* driver)
{
    if (driver == nullptr) {
        return;
    }
    driver->setTransform(tessel::video::ETS_WORLD, tessel::core::IdentityMatrix);
    tessel::video::CMaterialRendererManager* renderers = driver->getMaterialRendererManager();
    driver->setMaterial(renderers != nullptr
                            ? renderers->createMaterialInstance(driver, renderutilsdebug::kPlainRenderer,
                                                                renderutilsdebug::kUntexturedOption)
                            : nullptr);
}

void DrawDebugLine(tessel::video::IVideoDriver* driver, const tessel::core::vector3df& start,
                   const tessel::core::vector3df& end, tessel::video::SColor color)
{
    if (driver == nullptr) {
        return;
    }
    BeginDebugDraw(driver);
    driver->draw3DLine(start, end, color);
}

void DrawDebugBox(tessel::video::IVideoDriver* driver, const tessel::core::aabbox3df& box, tessel::video::SColor color)
{
    if (driver == nullptr) {
        return;
    }
    BeginDebugDraw(driver);
    driver->draw3DBox(box, color);
}

void DrawDebugTriangle(tessel::video::IVideoDriver* driver, const tessel::core::triangle3df& triangle,
                       tessel::video::SColor color)
{
    if (driver == nullptr) {
        return;
    }
    // The plain material culls no face, so either winding shows.
    BeginDebugDraw(driver);
    driver->draw3DTriangle(triangle, color, true);
}

void DrawDebugQuad(tessel::video::IVideoDriver* driver, const tessel::core::vector3df& from,
                   const tessel::core::vector3df& to, tessel::video::SColor color)
{
    if (driver == nullptr) {
        return;
    }
    const float y = from.Y;
    const tessel::core::vector3df a(from.X, y, from.Z);
    const tessel::core::vector3df b(to.X, y, from.Z);
    const tessel::core::vector3df c(to.X, y, to.Z);
    const tessel::core::vector3df d(from.X, y, to.Z);
    BeginDebugDraw(driver);
    driver->draw3DTriangle(tessel::core::triangle3df(a, c, b), color, true);
    driver->draw3DTriangle(tessel::core::triangle3df(a, d, c), color, true);
}

void DrawDebugRectangle(tessel::video::IVideoDriver* driver, const tessel::core::recti& rectangle,
                        tessel::video::SColor color)
{
    if (driver == nullptr) {
        return;
    }
    BeginDebugDraw(driver);
    driver->begin2DMode();
    driver->draw2DRectangle(rectangle, color);
    driver->end2DMode();
}

void DrawDebugLine2D(tessel::video::IVideoDriver* driver, const tessel::core::vector2di& start,
                     const tessel::core::vector2di& end, tessel::video::SColor color)
{
    if (driver == nullptr) {
        return;
    }
    driver->begin2DMode();
    BeginDebugDraw(driver);
    driver->draw2DLine(start, end, color);
    driver->end2DMode();
}

tessel::core::vector2di MeasureDebugText(tessel::video::IVideoDriver* driver, tessel::gui::IGUIFont* font,
                                         const wchar_t* text)
{
    if (driver == nullptr || text == nullptr || *text == L'\0') {
        return tessel::core::vector2di(0, 0);
    }
    font = renderutilsdebug::FontOrDefault(driver, font);
    if (font == nullptr) {
        return tessel::core::vector2di(0, 0);
    }
    const int lineHeight = renderutilsdebug::LineHeight(driver, font);
    tessel::core::vector2di size(0, 0);
    renderutilsdebug::ForEachLine(text, [&](const std::wstring& line, int) {
        const int width = line.empty() ? 0 : GameUtils::MeasureText(driver, line.c_str(), font).X;
        size.X = width > size.X ? width : size.X;
        size.Y += lineHeight;
    });
    return size;
}

void DrawDebugText(tessel::video::IVideoDriver* driver, tessel::gui::IGUIFont* font,
                   const tessel::core::vector2di& position, tessel::video::SColor color, const wchar_t* text)
{
    if (driver == nullptr || text == nullptr) {
        return;
    }
    font = renderutilsdebug::FontOrDefault(driver, font);
    if (font == nullptr) {
        return;
    }
    const int lineHeight = renderutilsdebug::LineHeight(driver, font);
    renderutilsdebug::ForEachLine(text, [&](const std::wstring& line, int index) {
        if (!line.empty()) {
            GameUtils::DrawTextWithFont(driver, font, position + tessel::core::vector2di(0, index * lineHeight), color,
                                        line.c_str());
        }
    });
}

bool ProjectToScreen(tessel::video::IVideoDriver* driver, const tessel::core::vector3df& point,
                     tessel::core::vector2di& screen)
{
    if (driver == nullptr) {
        return false;
    }
    const tessel::video::IRenderTarget* target = driver->getCurrentRenderTarget();
    if (target == nullptr) {
        return false;
    }
    const tessel::core::matrix4 transform =
        driver->getTransform(tessel::video::ETS_PROJECTION) * driver->getTransform(tessel::video::ETS_VIEW);
    tessel::core::vector4df clip;
    transform.transformVect(clip, tessel::core::vector4df(point.X, point.Y, point.Z, 1.0f));
    // On or behind the eye's plane the point has no place on the screen.
    if (!(clip.W > 0.0f)) {
        return false;
    }
    const float ndcX = clip.X / clip.W;
    const float ndcY = clip.Y / clip.W;
    const tessel::core::recti& viewport = target->getViewport();
    const float width = static_cast<float>(viewport.getWidth());
    const float height = static_cast<float>(viewport.getHeight());
    // Screen rows grow downwards, clip-space y upwards.
    screen.X = viewport.UpperLeftCorner.X + renderutilsdebug::ToPixel((ndcX + 1.0f) * 0.5f * width);
    screen.Y = viewport.UpperLeftCorner.Y + renderutilsdebug::ToPixel((1.0f - ndcY) * 0.5f * height);
    return true;
}

}  // namespace RenderUtils
