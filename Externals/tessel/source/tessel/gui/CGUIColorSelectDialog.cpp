/*
 * Builds a colour dialog with a hue ring picture and seven rows of label, edit box and scroll bar,
 * and reports its outcome to the parent. The constructor creates the children, taking the ring
 * from the texture manager or rendering it through renderHueRing and hslToRgb. OnEvent copies
 * scroll bar positions into the edit boxes, moves the window and closes it with a confirmed or
 * cancelled notice. Rows are matched by index, so m_ComponentControls must keep the order of
 * ComponentTemplates.
 */
#include "tessel/gui/CGUIColorSelectDialog.h"

#include <cmath>
#include <cstring>

#include "tessel/GUIEvent.h"
#include "tessel/core/StringFunctions.h"
#include "tessel/gui/CGUIButton.h"
#include "tessel/gui/CGUIWindow.h"
#include "tessel/gui/EGUIEventType.h"
#include "tessel/gui/IGUIButton.h"
#include "tessel/gui/IGUIEditBox.h"
#include "tessel/gui/IGUIEnvironment.h"
#include "tessel/gui/IGUIImage.h"
#include "tessel/gui/IGUIScrollBar.h"
#include "tessel/gui/IGUISkin.h"
#include "tessel/gui/IGUIStaticText.h"
#include "tessel/video/CImage.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/E_PIXEL_FORMAT.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SPixelFormatDesc.h"
#include "tessel/video/SScopedDriverOption.h"
#include "zkf/event/EventType.h"
#include "zkf/input/InputEvents.h"

namespace tessel::gui {

namespace {

// Hues are in radians throughout the colour functions. kDegree converts from degrees, so 60 *
// kDegree is about 1.0472.
constexpr f32 kTwoPi = 6.2831855f;
constexpr f32 kHalfPi = 1.5707964f;
constexpr f32 kDegree = 0.017453292f;
// The ring's side in pixels, and its samples per pixel.
constexpr u32 kHueRingSize = 128;
// With one sample per pixel renderHueRing returns its picture directly, without the scaling step.
constexpr u32 kHueRingSamples = 1;

}  // namespace

// The hue's unit is the degree sign alone.
const CGUIColorSelectDialog::SComponentTemplate CGUIColorSelectDialog::ComponentTemplates[7] = {
    {L"A:", nullptr, 20, 165, 0, 255}, {L"R:", nullptr, 20, 205, 0, 255},    {L"G:", nullptr, 20, 230, 0, 255},
    {L"B:", nullptr, 20, 255, 0, 255}, {L"H:", L"\u00B0", 180, 205, 0, 360}, {L"S:", L"%", 180, 230, 0, 100},
    {L"L:", L"%", 180, 255, 0, 100},
};

CGUIColorSelectDialog::CGUIColorSelectDialog(const wchar_t* title, IGUIEnvironment* environment, IGUIElement* parent,
                                             s32 id)
    : IGUIColorSelectDialog(EGUIET_COLOR_SELECT_DIALOG, environment, parent, id,
                            CGUIWindowFrame::centredIn(parent, kWidth, kHeight))
{
    if (title != nullptr) {
        setText(title);
    }
    // Without an environment no children can be made: the button pointers stay null and
    // m_ComponentControls stays empty, which OnEvent has to allow for.
    if (m_Environment == nullptr) {
        return;
    }
    m_CloseButton = CGUIWindowFrame::addCloseButton(this);
    m_OKButton = CGUIWindowFrame::addAnswerButton(this, 0);
    m_CancelButton = CGUIWindowFrame::addAnswerButton(this, 1);

    // The ring is rendered once and stays with the texture manager.
    video::IVideoDriver* driver = m_Environment->getVideoDriver();
    video::CTextureManager* textures = driver != nullptr ? driver->getTextureManager() : nullptr;
    if (textures != nullptr) {
        // Looked up by name first, so a second dialog reuses the ring instead of rendering it
        // again.
        m_HueRingTexture = textures->findTexture(kHueRingName);
        if (!m_HueRingTexture) {
            const boost::intrusive_ptr<video::CImage> ring =
                renderHueRing(core::dimension2du(kHueRingSize, kHueRingSize), kHueRingSamples);
            // Lives to the end of this block, so the option is held off just while the ring
            // texture is added.
            const video::SScopedDriverOption noMipmaps(driver, video::EDO_MIPMAPS, false);
            m_HueRingTexture = textures->addTexture(kHueRingName, ring.get());
        }
    }
    m_HueRingImage = m_Environment->addImage(m_HueRingTexture.get(), core::vector2di(20, 20), true, this, -1);
    m_HueRingImage->setSubElement(true);

    for (const SComponentTemplate& row : ComponentTemplates) {
        const s32 x = row.x;
        const s32 y = row.y;
        // Offsets count from the row's x. A row at 20 has its label at 20 to 35, the edit box at
        // 35 to 70, the unit at 72 to 87 and the bar at 90 to 150.
        m_Environment->addStaticText(row.label, core::recti(x, y, x + 15, y + 20), false, false, this, -1, false)
            ->setSubElement(true);
        if (row.unit != nullptr) {
            m_Environment
                ->addStaticText(row.unit, core::recti(x + 52, y, x + 67, y + 20), false, false, this, -1, false)
                ->setSubElement(true);
        }
        SComponentControl control;
        control.Edit = m_Environment->addEditBox(L"0", core::recti(x + 15, y, x + 50, y + 20), true, this, -1);
        control.Edit->setSubElement(true);
        control.Scrollbar = m_Environment->addScrollBar(true, core::recti(x + 70, y + 4, x + 130, y + 16), this, -1);
        // The bar counts from 0 to the width of the range; OnEvent adds rangeMin back. The hue
        // row, 0 to 360, gets a maximum of 360.
        control.Scrollbar->setMax(row.rangeMax - row.rangeMin);
        control.Scrollbar->setSmallStep(1);
        control.Scrollbar->setSubElement(true);
        // One entry is added for each template, in the same order, because OnEvent uses one index
        // for both lists.
        m_ComponentControls.push_back(std::move(control));
    }
    bringToFront(m_CancelButton.get());
    bringToFront(m_OKButton.get());
}

CGUIColorSelectDialog::~CGUIColorSelectDialog() = default;

// Draws the ring at samples times the wanted size and scales it down if samples is above 1. The
// width sets the radius: 128 gives 128 / 2 - 4 = 60, with the centre in column 64 and a margin of
// 4 pixels. A width of 8 or less leaves no ring, just the transparent fill.
boost::intrusive_ptr<video::CImage> CGUIColorSelectDialog::renderHueRing(const core::dimension2du& size, u32 samples)
{
    samples = samples > 0 ? samples : 1;
    const core::dimension2du sampled(size.Width * samples, size.Height * samples);
    boost::intrusive_ptr<video::CImage> image(new video::CImage(video::EPF_A8R8G8B8, sampled));
    // Alpha 0 makes the pixels that the loops skip, the hole and the corners, transparent.
    image->fill(video::SColor(0, 128, 128, 128));
    u8* data = image->getData();
    const video::SPixelFormatDesc& format = video::getPixelFormatDesc(video::EPF_A8R8G8B8);
    const s32 radius = static_cast<s32>(sampled.Width / 2) - 4;
    const auto height = static_cast<s32>(sampled.Height);
    for (s32 y = -radius; data != nullptr && y <= radius; ++y) {
        // A picture lower than it is wide keeps the rows it has.
        const s32 row = y + radius + 4;
        if (row >= height) {
            break;
        }
        u8* line = data + static_cast<size_t>(row) * image->getPitch();
        for (s32 x = -radius; x <= radius; ++x) {
            const s32 square = x * x + y * y;
            // Keeps r below 1, so the outer fade below cannot go under zero before it is cast to
            // unsigned.
            if (square >= radius * radius) {
                continue;
            }
            const f32 dist = std::sqrt(static_cast<f32>(square));
            const f32 r = dist / static_cast<f32>(radius);
            // Leaves the inner half open. It also skips the centre, where dist is 0 and the
            // division below would have no valid result.
            if (r < 0.5f) {
                continue;
            }
            // The angle runs clockwise from the left: 0 at the left, 90 degrees at the top and 180
            // at the right. acos covers half a turn, so the lower half is mirrored. After the
            // quarter turn is taken off, hue 0 lies at the top, 90 at the right and 180 at the
            // bottom; the left becomes -90, which hueToRgbComponent wraps to 270.
            f32 hue = std::acos(static_cast<f32>(-x) / dist);
            if (y > 0) {
                hue = kTwoPi - hue;
            }
            hue -= kHalfPi;
            const video::SColor color = hslToRgb(hue, 1.0f, 0.5f);
            u32 alpha = 255;
            // Fades the inner edge in over a twentieth of the radius, as 0.05 * 5100 = 255. At r =
            // 0.52 alpha is about 102; the outer edge fades out likewise, with about 204 at r =
            // 0.96.
            if (r <= 0.55f) {
                alpha = static_cast<u32>((r - 0.5f) * 5100.0f);
            }
            if (r >= 0.95f) {
                alpha = static_cast<u32>(255.0f - (r - 0.95f) * 5100.0f);
            }
            u8* pixel = line + static_cast<size_t>(x + radius + 4) * 4;
            // Byte positions come from the format description, so channel order is not assumed
            // here. The step of 4 bytes per pixel is, and must match the format.
            pixel[format.AlphaIndex] = static_cast<u8>(alpha);
            pixel[format.RedIndex] = static_cast<u8>(color.getRed());
            pixel[format.GreenIndex] = static_cast<u8>(color.getGreen());
            pixel[format.BlueIndex] = static_cast<u8>(color.getBlue());
        }
    }
    if (samples == 1) {
        return image;
    }
    boost::intrusive_ptr<video::CImage> scaled(new video::CImage(video::EPF_A8R8G8B8, size));
    image->copyToScaled(scaled.get());
    return scaled;
}

// Takes the hue in radians and saturation and luminance as 0 to 1, and returns an opaque colour.
// Hue 0, saturation 1 and luminance 0.5 give m2 = 1 and m1 = 0. Red is then read at 120 degrees
// and gets 255, while green at 0 and blue at -120, which wraps to 240, get 0.
video::SColor CGUIColorSelectDialog::hslToRgb(f32 hue, f32 saturation, f32 luminance)
{
    // Without saturation the hue has no effect, so the three channels share one clamped level.
    if (saturation == 0.0f) {
        const f32 level = std::fmin(std::fmax(luminance * 255.0f, 0.0f), 255.0f);
        const auto grey = static_cast<u32>(level);
        return video::SColor(255, grey, grey, grey);
    }
    const f32 m2 =
        luminance <= 0.5f ? luminance * (1.0f + saturation) : luminance + saturation - luminance * saturation;
    // For inputs in range, m1 is the lowest level a channel can take and m2 the highest; their
    // mean is the luminance.
    const f32 m1 = 2.0f * luminance - m2;
    return video::SColor(255, hueToRgbComponent(m1, m2, hue + 120.0f * kDegree), hueToRgbComponent(m1, m2, hue),
                         hueToRgbComponent(m1, m2, hue - 120.0f * kDegree));
}

// Gives one channel's byte from its place on the hue circle. The level climbs from m1 to m2 over 0
// to 60 degrees, stays at m2 up to 180, falls back by 240 and is m1 for the rest. With m1 = 0 and
// m2 = 1, 30 degrees gives 0.5, or about 127.
u32 CGUIColorSelectDialog::hueToRgbComponent(f32 m1, f32 m2, f32 h)
{
    // Far from the circle a step of 2 pi no longer changes the float: such a
    // hue is brought near it at once rather than looped on for ever.
    if (!std::isfinite(h)) {
        h = 0.0f;
    } else if (std::fabs(h) > 64.0f * kTwoPi) {
        h = std::fmod(h, kTwoPi);
    }
    // Callers pass hues shifted by 120 degrees either way, so values just outside the circle are
    // normal: -90 degrees becomes 270.
    while (h > kTwoPi) {
        h -= kTwoPi;
    }
    while (h < 0.0f) {
        h += kTwoPi;
    }
    f32 value = m1;
    if (h < 60.0f * kDegree) {
        value = m1 + (m2 - m1) * h / (60.0f * kDegree);
    } else if (h < 180.0f * kDegree) {
        value = m2;
    } else if (h < 240.0f * kDegree) {
        value = m1 + (m2 - m1) * (240.0f * kDegree - h) / (60.0f * kDegree);
    }
    // Levels outside 0..1 (a saturation above 1) give the nearest byte.
    return static_cast<u32>(std::fmin(std::fmax(value * 255.0f, 0.0f), 255.0f));
}

bool CGUIColorSelectDialog::close(int kind)
{
    // The parent may hold the last reference: the dialog must outlive this
    // handler and the clicked button's.
    const boost::intrusive_ptr<IGUIElement> self(this);
    // The notice goes out before remove, so the parent handles it while the dialog is still in
    // place.
    notifyParent(kind);
    remove();
    return true;
}

bool CGUIColorSelectDialog::OnEvent(const zkf::CoreEvent& event)
{
    if (!isEnabled()) {
        return IGUIColorSelectDialog::OnEvent(event);
    }
    if (GUIEvent::isGUIEvent(event)) {
        const auto& gui = static_cast<const GUIEvent&>(event);
        switch (gui.EventType) {
        case GUI_FOCUS_LOST:
            // Ends a drag when the focus goes, so the window does not keep following the mouse.
            m_Frame.stopDragging();
            break;
        case GUI_BUTTON_CLICKED: {
            const boost::intrusive_ptr<IGUIElement> sender(gui.Caller);
            // The null test matters because the button pointers are null without an environment,
            // and a notice without a caller would then match them. The close button counts as a
            // cancel.
            if (sender != nullptr && (sender == m_CloseButton || sender == m_CancelButton)) {
                return close(GUI_DIALOG_CANCELLED);
            }
            if (sender != nullptr && sender == m_OKButton) {
                return close(GUI_DIALOG_CONFIRMED);
            }
            break;
        }
        case GUI_SCROLL_BAR_CHANGED:
            for (size_t i = 0; i < m_ComponentControls.size(); ++i) {
                const SComponentControl& control = m_ComponentControls[i];
                // Finds the row whose bar sent the notice and writes its position plus rangeMin to
                // that row's edit box. The notice counts as handled even if no row matches.
                if (control.Scrollbar.get() == gui.Caller) {
                    control.Edit->setText(
                        core::intToWideString(control.Scrollbar->getPos() + ComponentTemplates[i].rangeMin).c_str());
                }
            }
            return true;
        default:
            break;
        }
        return IGUIColorSelectDialog::OnEvent(event);
    }
    // The dialog holds the focus while it is dragged and gives it up after.
    const CGUIWindowFrame::EDragStep step = m_Frame.onMouse(*this, event);
    if (step == CGUIWindowFrame::ED_STARTED && m_Environment != nullptr) {
        m_Environment->setFocus(this);
    } else if (step == CGUIWindowFrame::ED_STOPPED && m_Environment != nullptr) {
        m_Environment->removeFocus(this);
    }
    // A mouse event that belongs to a drag ends here; other events go on to the base class.
    if (step != CGUIWindowFrame::ED_NONE) {
        return true;
    }
    return IGUIColorSelectDialog::OnEvent(event);
}

void CGUIColorSelectDialog::draw()
{
    if (!isVisible()) {
        return;
    }
    // The frame goes first, so that what the base class draws lies over it.
    CGUIWindowFrame::draw(*this, CGUIWindowFrame::ECP_DIALOG);
    IGUIColorSelectDialog::draw();
}

}  // namespace tessel::gui
