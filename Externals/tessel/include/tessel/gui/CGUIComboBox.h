#pragma once

#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/gui/IGUIComboBox.h"

namespace tessel::gui {

class IGUIButton;
class IGUIListBox;
class IGUIStaticText;

// The engine GUI's combo box: a static text showing the selected entry, an
// arrow button, and a list box made below the box each time it opens (at
// most five rows). The list closes when an entry is chosen, when the arrow is
// pressed again, or when the focus moves elsewhere. Main thread only.
class CGUIComboBox : public IGUIComboBox {
public:
    CGUIComboBox(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle);
    ~CGUIComboBox() override;

    u32 getItemCount() const override { return static_cast<u32>(m_Items.size()); }
    const wchar_t* getItem(u32 index) const override;
    u32 addItem(const wchar_t* text) override;
    void removeItem(u32 index) override;
    void clear() override;
    s32 getSelected() const override { return m_Selected; }
    void setSelected(s32 index) override;
    void setTextAlignment(EElementAlignment horizontal, EElementAlignment vertical) override;

    // The selected entry; null when none is.
    const wchar_t* getText() const override;
    bool OnEvent(const zkf::CoreEvent& event) override;
    void draw() override;

    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

    // Opens the list, or closes it when it is open.
    void openCloseMenu();

    IGUIButton* getListButton() const { return m_ListButton.get(); }
    IGUIStaticText* getSelectedText() const { return m_SelectedText.get(); }
    // The open list; null while closed.
    IGUIListBox* getListBox() const { return m_ListBox.get(); }

private:
    void sendSelectionChangedEvent();

    boost::intrusive_ptr<IGUIButton> m_ListButton;
    boost::intrusive_ptr<IGUIStaticText> m_SelectedText;
    boost::intrusive_ptr<IGUIListBox> m_ListBox;
    std::vector<std::wstring> m_Items;
    s32 m_Selected = -1;
    bool m_HasFocus = false;
    // Compared only, never followed.
    const IGUIElement* m_LastFocus = nullptr;
    EElementAlignment m_HAlign = EGUIA_UPPERLEFT;
    EElementAlignment m_VAlign = EGUIA_CENTER;
};

}  // namespace tessel::gui
