#include "Game/Render/RenderUtils.h"

// Stand-in bodies until the developer drawing lands.
namespace RenderUtils {

void BeginDebugDraw(tessel::video::IVideoDriver*) {}

void DrawDebugLine(tessel::video::IVideoDriver*, const tessel::core::vector3df&, const tessel::core::vector3df&,
                   tessel::video::SColor)
{
}

void DrawDebugBox(tessel::video::IVideoDriver*, const tessel::core::aabbox3df&, tessel::video::SColor) {}

void DrawDebugTriangle(tessel::video::IVideoDriver*, const tessel::core::triangle3df&, tessel::video::SColor) {}

void DrawDebugQuad(tessel::video::IVideoDriver*, const tessel::core::vector3df&, const tessel::core::vector3df&,
                   tessel::video::SColor)
{
}

void DrawDebugRectangle(tessel::video::IVideoDriver*, const tessel::core::recti&, tessel::video::SColor) {}

void DrawDebugLine2D(tessel::video::IVideoDriver*, const tessel::core::vector2di&, const tessel::core::vector2di&,
                     tessel::video::SColor)
{
}

tessel::core::vector2di MeasureDebugText(tessel::video::IVideoDriver*, tessel::gui::IGUIFont*, const wchar_t*)
{
    return {};
}

void DrawDebugText(tessel::video::IVideoDriver*, tessel::gui::IGUIFont*, const tessel::core::vector2di&,
                   tessel::video::SColor, const wchar_t*)
{
}

bool ProjectToScreen(tessel::video::IVideoDriver*, const tessel::core::vector3df&, tessel::core::vector2di&)
{
    return false;
}

}  // namespace RenderUtils
