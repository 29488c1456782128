// The driver's render-target operations that do not live in the stack.
#include "tessel/os/Printer.h"
#include "tessel/video/E_ANTIALIASING_MODE.h"
#include "tessel/video/IVideoDriver.h"
#include "zkf/app/App.h"
#include "zkf/app/CreationSettings.h"

namespace tessel::video {

SClearValues IVideoDriver::getClearValues() const
{
    SClearValues values;
    values.ClearColor = getClearColor();
    values.ClearDepth = m_clearDepth;
    for (u32 i = 0; i < 4; ++i) {
        values.ColorMask[i] = m_colorMask[i];
    }
    values.ClearStencil = m_clearStencil;
    return values;
}

void IVideoDriver::setClearValues(const SClearValues& values)
{
    setClearColor(values.ClearColor);
    if (getClearValues() == values) {
        return;
    }
    m_clearDepth = values.ClearDepth;
    for (u32 i = 0; i < 4; ++i) {
        m_colorMask[i] = values.ColorMask[i] != 0 ? 1 : 0;
    }
    m_clearStencil = values.ClearStencil;
    m_clearColorDirty = true;
}

u32 IVideoDriver::checkRenderTargetMultisampling(u32 mode) const
{
    if (mode == EAAM_INHERITED) {
        zkf::App* application = zkf::App::GetInstance();
        mode = application != nullptr ? antialiasingModeFromSetting(application->GetCreationSettings().multisample)
                                      : static_cast<u32>(EAAM_NONE);
    }
    if (queryFeature(EVDF_FRAMEBUFFER_MULTISAMPLE)) {
        return mode;
    }
    os::Printer::logf(ELL_WARNING, "render target multisampling not supported, using %s instead of %s",
                      getAntialiasingModeName(EAAM_NONE), getAntialiasingModeName(mode));
    return EAAM_NONE;
}

// Each edge cut moves the texture coordinate and the two corner colours of
// that edge by the fraction cut off. Later cuts measure against the
// rectangle the earlier ones left.
bool IVideoDriver::clipTexturedRectangle(core::recti& destination, core::rectf& source, const core::recti& clip,
                                         SColor* colors)
{
    core::vector2di& d0 = destination.UpperLeftCorner;
    core::vector2di& d1 = destination.LowerRightCorner;
    const core::vector2di& c0 = clip.UpperLeftCorner;
    const core::vector2di& c1 = clip.LowerRightCorner;
    if (c1.X < d0.X || c1.Y < d0.Y || d1.X < c0.X || d1.Y < c0.Y) {
        return false;
    }
    core::vector2df& s0 = source.UpperLeftCorner;
    core::vector2df& s1 = source.LowerRightCorner;
    enum { UPPER_LEFT, LOWER_LEFT, LOWER_RIGHT, UPPER_RIGHT };
    // blend(into, from, t): into := from x t + into x (1 - t).
    auto blend = [colors](int into, int from, f32 t) {
        if (colors != nullptr) {
            colors[into] = colors[from].getInterpolated(colors[into], t);
        }
    };
    auto fraction = [](s32 cut, s32 extent) { return static_cast<f32>(cut) / static_cast<f32>(extent); };

    // Moves `edge` in to `limit`: its texture coordinate goes toward the
    // opposite one, and its two corner colours toward their opposite corners,
    // by the fraction of `extent` cut off.
    auto cut = [&](s32& edge, s32 limit, s32 extent, f32& texture, f32 opposite, int cornerA, int fromA, int cornerB,
                   int fromB) {
        const f32 t = fraction(edge > limit ? edge - limit : limit - edge, extent);
        texture += (opposite - texture) * t;
        blend(cornerA, fromA, t);
        blend(cornerB, fromB, t);
        edge = limit;
    };
    if (c1.X < d1.X) {
        cut(d1.X, c1.X, d1.X - d0.X, s1.X, s0.X, UPPER_RIGHT, UPPER_LEFT, LOWER_RIGHT, LOWER_LEFT);
    }
    if (c1.Y < d1.Y) {
        cut(d1.Y, c1.Y, d1.Y - d0.Y, s1.Y, s0.Y, LOWER_LEFT, UPPER_LEFT, LOWER_RIGHT, UPPER_RIGHT);
    }
    if (d0.X < c0.X) {
        cut(d0.X, c0.X, d1.X - d0.X, s0.X, s1.X, UPPER_LEFT, UPPER_RIGHT, LOWER_LEFT, LOWER_RIGHT);
    }
    if (d0.Y < c0.Y) {
        cut(d0.Y, c0.Y, d1.Y - d0.Y, s0.Y, s1.Y, UPPER_LEFT, LOWER_LEFT, UPPER_RIGHT, LOWER_RIGHT);
    }
    return true;
}

}  // namespace tessel::video
