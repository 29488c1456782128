#pragma once

#include <string>

#include <boost/intrusive_ptr.hpp>

#include "tessel/gui/CGUIWindow.h"
#include "tessel/gui/IGUIFileOpenDialog.h"

namespace tessel::io {
class CFileList;
class IFileSystem;
}  // namespace tessel::io

namespace tessel::gui {

class CGUIListBox;
class IGUIButton;
class IGUIStaticText;

// A movable 350 x 250 window centred in its parent: the working directory of
// the engine file system in a line at the top, its entries with file and
// folder icons below, OK and Cancel at the right and a close button in the
// title bar. Double-clicking a folder makes it the file system's working
// directory (which stays so after the dialog closes) and lists it; choosing
// a file and pressing OK closes the dialog. Closing removes it from its
// parent.
class CGUIFileOpenDialog : public IGUIFileOpenDialog {
public:
    static constexpr s32 kWidth = 350;
    static constexpr s32 kHeight = 250;

    CGUIFileOpenDialog(const wchar_t* title, IGUIEnvironment* environment, IGUIElement* parent, s32 id);
    ~CGUIFileOpenDialog() override;

    const wchar_t* getChosenFile() const override { return m_ChosenFile.c_str(); }

    bool OnEvent(const zkf::CoreEvent& event) override;
    void draw() override;

    IGUIButton* getCloseButton() const { return m_CloseButton.get(); }
    IGUIButton* getOKButton() const { return m_OKButton.get(); }
    IGUIButton* getCancelButton() const { return m_CancelButton.get(); }
    CGUIListBox* getFileListBox() const { return m_FileListBox.get(); }
    IGUIStaticText* getDirectoryLabel() const { return m_DirectoryLabel.get(); }
    io::CFileList* getListing() const { return m_Listing.get(); }
    bool isDragging() const { return m_Frame.isDragging(); }

private:
    // Lists the working directory again; nothing without a file system, a
    // list box or a skin.
    void refreshListing();
    // Tells the parent, then leaves it; the caller holds this dialog.
    bool close(int kind);

    // Follows the pointer up to the pixels next to the parent's border, as
    // the window does.
    CGUIWindowFrame m_Frame{1};
    std::wstring m_ChosenFile;
    boost::intrusive_ptr<IGUIButton> m_CloseButton;
    boost::intrusive_ptr<IGUIButton> m_OKButton;
    boost::intrusive_ptr<IGUIButton> m_CancelButton;
    boost::intrusive_ptr<CGUIListBox> m_FileListBox;
    boost::intrusive_ptr<IGUIStaticText> m_DirectoryLabel;
    boost::intrusive_ptr<io::IFileSystem> m_FileSystem;
    boost::intrusive_ptr<io::CFileList> m_Listing;
};

}  // namespace tessel::gui
