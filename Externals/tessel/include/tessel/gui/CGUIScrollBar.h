#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/gui/IGUIScrollBar.h"

namespace tessel::gui {

class CGUIButton;

// The engine GUI's scroll bar: a tray with a slider and an arrow button at
// each end. The arrows, the arrow keys and the wheel (with the focus) move
// the position by the small step; Page Up and Page Down, and the left button
// held in the tray, by the large step; dragging the slider sets it directly.
//
// Along the bar of length L and thickness t the slider's centre runs from
// 1.5t to L - 1.5t. A bar no longer than 3t leaves the slider no room: the
// position under the pointer and the slider's step per unit are then 0.
class CGUIScrollBar : public IGUIScrollBar {
public:
    static constexpr s32 kDefaultMax = 100;
    static constexpr s32 kDefaultSmallStep = 10;
    static constexpr s32 kDefaultLargeStep = 50;
    // Real milliseconds between the large steps of a held tray click.
    static constexpr u64 kTrayRepeat = 200;

    // A tab stop, appended to its group's tab order; the arrows are made
    // before `noClip` is applied and keep their own clipping.
    CGUIScrollBar(bool horizontal, IGUIEnvironment* environment, IGUIElement* parent, s32 id,
                  const core::recti& rectangle, bool noClip = false);
    ~CGUIScrollBar() override;

    bool OnEvent(const zkf::CoreEvent& event) override;
    void updateLayout() override;
    void draw() override;

    s32 getMax() const override { return m_Max; }
    void setMax(s32 max) override;
    s32 getSmallStep() const override { return m_SmallStep; }
    void setSmallStep(s32 step) override;
    s32 getLargeStep() const override { return m_LargeStep; }
    void setLargeStep(s32 step) override;
    s32 getPos() const override { return m_Pos; }
    void setPos(s32 pos) override;

    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

    bool isHorizontal() const { return m_Horizontal; }
    CGUIButton* getUpButton() const { return m_UpButton.get(); }
    CGUIButton* getDownButton() const { return m_DownButton.get(); }
    // Where the slider was last drawn, in absolute coordinates.
    const core::recti& getSliderRect() const { return m_SliderRect; }
    bool isDragging() const { return m_Dragging; }
    // The slider's centre along the bar, from the end of the up button.
    s32 getDrawPos() const { return m_DrawPos; }
    s32 getDrawHeight() const { return m_DrawHeight; }
    // The position a held tray click moves towards.
    s32 getDesiredPos() const { return m_DesiredPos; }
    // The position under `point`, not clamped.
    s32 getPosFromMousePos(const core::vector2di& point) const;
    // Places the arrow buttons (making any that are missing) for the
    // current rectangle and skin.
    void refreshControls();

private:
    s32 thickness() const;
    s32 length() const;
    void updateDrawPosition();
    // setPos of the position moved by `offset`, without overflow.
    void movePos(s64 offset);
    // Tells the parent that the position changed; the bar stays alive
    // through it, as the parent may unlink it.
    void report();

    boost::intrusive_ptr<CGUIButton> m_UpButton;
    boost::intrusive_ptr<CGUIButton> m_DownButton;
    core::recti m_SliderRect{0, 0, 0, 0};
    bool m_Dragging = false;
    bool m_Horizontal;
    bool m_DraggedBySlider = false;
    bool m_TrayClick = false;
    s32 m_Pos = 0;
    s32 m_DrawPos = 0;
    s32 m_DrawHeight = 0;
    s32 m_Max = kDefaultMax;
    s32 m_SmallStep = kDefaultSmallStep;
    s32 m_LargeStep = kDefaultLargeStep;
    s32 m_DesiredPos = 0;
    u64 m_LastChange = 0;
};

}  // namespace tessel::gui
