#pragma once

#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/dimension2d.h"
#include "tessel/gui/CGUIWindow.h"
#include "tessel/gui/IGUIButton.h"
#include "tessel/gui/IGUIColorSelectDialog.h"
#include "tessel/gui/IGUIEditBox.h"
#include "tessel/gui/IGUIImage.h"
#include "tessel/gui/IGUIScrollBar.h"
#include "tessel/video/CImage.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/SColor.h"

namespace tessel::gui {

// The colour-select dialog: a movable 350 x 300 frame with a title bar, a
// close button, OK and Cancel, a hue ring and, for alpha, red, green, blue,
// hue, saturation and luminance, an edit box beside a scroll bar. Moving a
// scroll bar writes its value into the edit box beside it; nothing else
// connects the controls. OK, Cancel and the close button tell the parent and
// remove the dialog.
class CGUIColorSelectDialog : public IGUIColorSelectDialog {
public:
    // The name the ring's texture is registered under; later dialogs reuse it.
    static constexpr const char* kHueRingName = "#colorring";
    static constexpr s32 kWidth = 350;
    static constexpr s32 kHeight = 300;

    // One component row: its label, its unit, where it sits in the dialog and
    // the range of its scroll bar.
    struct SComponentTemplate {
        const wchar_t* label;
        const wchar_t* unit;
        s32 x;
        s32 y;
        s32 rangeMin;
        s32 rangeMax;
    };
    // The seven rows: A, R, G, B, H, S, L.
    static const SComponentTemplate ComponentTemplates[7];

    struct SComponentControl {
        boost::intrusive_ptr<IGUIEditBox> Edit;
        boost::intrusive_ptr<IGUIScrollBar> Scrollbar;
    };

    // Centred in `parent`.
    CGUIColorSelectDialog(const wchar_t* title, IGUIEnvironment* environment, IGUIElement* parent, s32 id);
    ~CGUIColorSelectDialog() override;

    bool OnEvent(const zkf::CoreEvent& event) override;
    // The skin's window background and title; only the children without a
    // skin.
    void draw() override;

    // The hue ring of `size` pixels in A8R8G8B8, drawn with `samples` x
    // `samples` samples per pixel: transparent grey, with a ring of fully
    // saturated hues between half the outer radius and the outer radius
    // that fades in and out over its first and last twentieth.
    static boost::intrusive_ptr<video::CImage> renderHueRing(const core::dimension2du& size, u32 samples);
    // The colour of a hue (radians), saturation and luminance (0 to 1), with
    // alpha 255.
    static video::SColor hslToRgb(f32 hue, f32 saturation, f32 luminance);
    // One channel (0 to 255) of hue `h` (radians) between the levels m1 and m2.
    static u32 hueToRgbComponent(f32 m1, f32 m2, f32 h);

    const std::vector<SComponentControl>& getComponentControls() const { return m_ComponentControls; }
    boost::intrusive_ptr<IGUIButton> getCloseButton() const { return m_CloseButton; }
    boost::intrusive_ptr<IGUIButton> getOKButton() const { return m_OKButton; }
    boost::intrusive_ptr<IGUIButton> getCancelButton() const { return m_CancelButton; }
    boost::intrusive_ptr<IGUIImage> getHueRingImage() const { return m_HueRingImage; }
    boost::intrusive_ptr<video::ITexture> getHueRingTexture() const { return m_HueRingTexture; }
    bool isDragging() const { return m_Frame.isDragging(); }

private:
    // Tells the parent, then leaves it; true (handled).
    bool close(int kind);

    // Follows the pointer only strictly inside the parent's border pixels.
    CGUIWindowFrame m_Frame{2};
    boost::intrusive_ptr<IGUIButton> m_CloseButton;
    boost::intrusive_ptr<IGUIButton> m_OKButton;
    boost::intrusive_ptr<IGUIButton> m_CancelButton;
    std::vector<SComponentControl> m_ComponentControls;
    boost::intrusive_ptr<IGUIImage> m_HueRingImage;
    boost::intrusive_ptr<video::ITexture> m_HueRingTexture;
};

}  // namespace tessel::gui
