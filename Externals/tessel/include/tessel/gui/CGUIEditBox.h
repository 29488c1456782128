#pragma once

#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/COSOperator.h"
#include "tessel/gui/IGUIEditBox.h"
#include "tessel/gui/IGUIFont.h"

namespace tessel::gui {

// The engine GUI's edit box. The text is laid out in display lines (kept
// and rebuilt only when the text, the width, the font or the switches
// change); the cursor and the selection are indices into the text. Keys,
// mouse and the clipboard edit it; the clipboard is the OS operator's,
// which carries UTF-8.
class CGUIEditBox : public IGUIEditBox {
public:
    // A tab stop, appended to its group's tab order. A null text is empty.
    CGUIEditBox(const wchar_t* text, bool border, IGUIEnvironment* environment, IGUIElement* parent, s32 id,
                const core::recti& rectangle);
    ~CGUIEditBox() override;

    void setOverrideFont(IGUIFont* font) override;
    void setOverrideColor(video::SColor color) override;
    void enableOverrideColor(bool enable) override { m_OverrideColorEnabled = enable; }
    void setDrawBorder(bool border) override { m_Border = border; }
    void setTextAlignment(EElementAlignment horizontal, EElementAlignment vertical) override;
    void setWordWrap(bool enable) override;
    bool isWordWrapEnabled() const override { return m_WordWrap; }
    void setMultiLine(bool enable) override { m_MultiLine = enable; }
    bool isMultiLineEnabled() const override { return m_MultiLine; }
    void setAutoScroll(bool enable) override { m_AutoScroll = enable; }
    bool isAutoScrollEnabled() const override { return m_AutoScroll; }
    void setPasswordBox(bool passwordBox, wchar_t passwordChar = L'*') override;
    bool isPasswordBox() const override { return m_PasswordBox; }
    core::dimension2di getTextSize() const override;
    void setMax(u32 max) override;
    u32 getMax() const override { return static_cast<u32>(m_MaxChars); }

    bool OnEvent(const zkf::CoreEvent& event) override;
    void updateLayout() override;
    void setText(const char* text) override;
    void setText(const wchar_t* text) override;
    void draw() override;

    // Own attributes first, then the element base's.
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    // The element base's first, then its own.
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

    // Rebuilds the display lines; nothing changes without word wrap and
    // multi-line, or without a skin.
    void breakLines();
    // The display line holding text index `index`.
    s32 lineOfIndex(s32 index) const;
    // The text index under a screen point; 0 without a font or lines.
    s32 indexAtPoint(s32 x, s32 y) const;
    // The smallest scroll offsets that show the cursor's line and column.
    void scrollToCursor();

    // What the tests and the spin box read.
    s32 getCursorPos() const { return m_CursorPos; }
    s32 getSelectAnchor() const { return m_SelectAnchor; }
    s32 getSelectEnd() const { return m_SelectEnd; }
    bool isMouseSelecting() const { return m_MouseSelecting; }
    u32 getBlinkStart() const { return m_BlinkStart; }
    s32 getScrollX() const { return m_ScrollX; }
    s32 getScrollY() const { return m_ScrollY; }
    wchar_t getPasswordChar() const { return m_PasswordChar; }
    bool hasBorder() const { return m_Border; }
    bool isOverrideColorEnabled() const { return m_OverrideColorEnabled; }
    video::SColor getOverrideColor() const { return m_OverrideColor; }
    EElementAlignment getHorizontalAlignment() const { return m_HTextAlign; }
    EElementAlignment getVerticalAlignment() const { return m_VTextAlign; }
    const std::vector<std::wstring>& getLines() const { return m_TextLines; }
    const std::vector<s32>& getLineStarts() const { return m_LineStarts; }
    const core::recti& getLineRect() const { return m_LineRect; }
    const core::recti& getTextFrame() const { return m_TextFrame; }
    // Lays out display line `line` into the line rectangle.
    void layoutLine(s32 line) const;
    // The override font, else the skin's default font; null without either.
    IGUIFont* getActiveFont() const;

private:
    bool handleKey(const zkf::CoreEvent& event);
    bool handleMouse(const zkf::CoreEvent& event);
    // Types one character over the selection or at the cursor.
    void typeChar(wchar_t c);
    // After one character was inserted at text index `at`: breaks the lines
    // again from the line before the edited one up to the first old line
    // that starts the same way after the edit, and keeps the rest. The same
    // lines as breakLines makes; breakLines itself when the old lines do not
    // belong to the text before the insert.
    void breakLinesAfterInsert(s32 at);
    // Breaks the text from display line `from` on (0: all of it). With an
    // `edit` index of 0 or more, the text is the one of the current lines
    // (`oldSize` characters) with characters inserted at `edit`.
    void breakLinesFrom(IGUIFont* font, size_t from, s32 edit, s32 oldSize);
    // Moves the cursor to `position`, extending the selection with Shift
    // and clearing it without.
    void moveSelection(bool shift, s32 position);
    void clearSelection() { m_SelectAnchor = m_SelectEnd = 0; }
    bool isLineMode() const { return m_WordWrap || m_MultiLine; }
    // Removes the selection [start, end) from the text.
    void eraseRange(s32 start, s32 end);
    void copySelection() const;

    bool m_MouseSelecting = false;
    bool m_Border;
    bool m_OverrideColorEnabled = false;
    s32 m_SelectAnchor = 0;
    s32 m_SelectEnd = 0;
    video::SColor m_OverrideColor{101, 255, 255, 255};
    boost::intrusive_ptr<IGUIFont> m_OverrideFont;
    // Compared only, never held: holding the font would keep its texture
    // beyond the driver when a box outlives the environment.
    const IGUIFont* m_LinesFont = nullptr;
    boost::intrusive_ptr<COSOperator> m_OSOperator;
    // 0 until the first focusing click or edit.
    u32 m_BlinkStart = 0;
    s32 m_CursorPos = 0;
    s32 m_ScrollX = 0;
    s32 m_ScrollY = 0;
    s32 m_MaxChars = 0;
    bool m_WordWrap = false;
    bool m_MultiLine = false;
    bool m_AutoScroll = true;
    bool m_PasswordBox = false;
    wchar_t m_PasswordChar = L'*';
    EElementAlignment m_HTextAlign = EGUIA_UPPERLEFT;
    EElementAlignment m_VTextAlign = EGUIA_CENTER;
    std::vector<std::wstring> m_TextLines;
    std::vector<s32> m_LineStarts;
    // Per line, 1 when a word wrap began it, 0 at the text's start or after
    // a line break: what the breaking carries over from the line before.
    std::vector<char> m_SoftStarts;
    // What the lines were made with, so that an insert can reuse them.
    bool m_LinesValid = false;
    bool m_LinesWordWrap = false;
    bool m_LinesMultiLine = false;
    s32 m_LinesAvailable = 0;
    size_t m_LinesTextSize = 0;
    mutable core::recti m_LineRect{0, 0, 1, 1};
    core::recti m_TextFrame;
};

}  // namespace tessel::gui
