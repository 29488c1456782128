/*
 * Shows a window that lists the working directory of the environment's file system and lets the
 * user choose a file from it. The constructor builds the buttons, the list box and the directory
 * label, and refreshListing fills them. After that OnEvent drives the dialog: list events set
 * m_ChosenFile or change the directory and list it anew, and the buttons end the dialog through
 * close. Rows of the list box and entries of m_Listing share their indices, which is how a
 * selected row leads back to its file.
 */
#include "tessel/gui/CGUIFileOpenDialog.h"

#include <string>

#include "tessel/GUIEvent.h"
#include "tessel/core/toWideString.h"
#include "tessel/gui/CGUIButton.h"
#include "tessel/gui/CGUIListBox.h"
#include "tessel/gui/CGUIWindow.h"
#include "tessel/gui/EGUIEventType.h"
#include "tessel/gui/IGUIButton.h"
#include "tessel/gui/IGUIEnvironment.h"
#include "tessel/gui/IGUISkin.h"
#include "tessel/gui/IGUIStaticText.h"
#include "tessel/io/CFileList.h"
#include "tessel/io/IFileSystem.h"
#include "zkf/input/InputEvents.h"

namespace tessel::gui {

namespace {

// The skin's icons of the listed files and folders.
constexpr int kFileIcon = 21;
constexpr int kDirectoryIcon = 22;

}  // namespace

CGUIFileOpenDialog::CGUIFileOpenDialog(const wchar_t* title, IGUIEnvironment* environment, IGUIElement* parent, s32 id)
    : IGUIFileOpenDialog(environment, parent, id, CGUIWindowFrame::centredIn(parent, kWidth, kHeight))
{
    m_Text = title != nullptr ? title : L"";
    // Without an environment no child can be made, which is why later methods test the list box
    // and the file system before they use them.
    if (environment == nullptr) {
        return;
    }
    const s32 w = m_RelativeRect.getWidth();
    m_CloseButton = CGUIWindowFrame::addCloseButton(this);
    m_OKButton = CGUIWindowFrame::addAnswerButton(this, 0);
    m_CancelButton = CGUIWindowFrame::addAnswerButton(this, 1);

    // The list box and the label both stop 90 pixels short of the right edge. The label spans 30
    // to 50 from the top, and the list starts below it at 55.
    m_FileListBox =
        static_cast<CGUIListBox*>(environment->addListBox(core::recti(10, 55, w - 90, 230), this, -1, true).get());
    m_FileListBox->setSubElement(true);
    m_FileListBox->setAlignment(EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT);

    m_DirectoryLabel =
        environment->addStaticText(nullptr, core::recti(10, 30, w - 90, 50), true, false, this, -1, false);
    m_DirectoryLabel->setSubElement(true);
    m_DirectoryLabel->setAlignment(EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_UPPERLEFT);

    // refreshListing returns early without a file system and writes to the list box and the label,
    // so it has to run after all three are set.
    m_FileSystem = environment->getFileSystem();
    setTabGroup(true);
    refreshListing();
}

CGUIFileOpenDialog::~CGUIFileOpenDialog() = default;

// Row i shows entry i of m_Listing because the entries go in order into a cleared list; OnEvent
// relies on this. Without a file system, a list box or a skin to supply the icons, the old rows
// and listing stay.
void CGUIFileOpenDialog::refreshListing()
{
    IGUISkin* skin = m_Environment != nullptr ? m_Environment->getSkin() : nullptr;
    if (!m_FileSystem || !m_FileListBox || skin == nullptr) {
        return;
    }
    m_FileListBox->clear();
    m_Listing = m_FileSystem->createFileList();
    const s32 fileIcon = static_cast<s32>(skin->getIcon(kFileIcon));
    const s32 directoryIcon = static_cast<s32>(skin->getIcon(kDirectoryIcon));
    const u32 count = m_Listing ? m_Listing->getFileCount() : 0;
    for (u32 i = 0; i < count; ++i) {
        m_FileListBox->addItem(core::toWideString(m_Listing->getFileName(i)).c_str(),
                               m_Listing->isDirectory(i) ? directoryIcon : fileIcon);
    }
    m_DirectoryLabel->setText(core::toWideString(m_FileSystem->getWorkingDirectory()).c_str());
}

// The parent is told first, because after removeFromParent the dialog no longer has one to tell.
// The caller needs its own reference to the dialog, as OnEvent does with self.
bool CGUIFileOpenDialog::close(int kind)
{
    notifyParent(kind);
    removeFromParent();
    return true;
}

bool CGUIFileOpenDialog::OnEvent(const zkf::CoreEvent& event)
{
    if (!isEnabled()) {
        return IGUIElement::OnEvent(event);
    }
    if (GUIEvent::isGUIEvent(event)) {
        const auto& gui = static_cast<const GUIEvent&>(event);
        // No list box counts as no selection, -1. The sign is tested before the cast to u32, which
        // would turn -1 into a huge index.
        const s32 selected = m_FileListBox ? m_FileListBox->getSelected() : -1;
        const bool listed =
            m_FileSystem && m_Listing && selected >= 0 && static_cast<u32>(selected) < m_Listing->getFileCount();
        switch (gui.EventType) {
        case EGEK_FOCUS_LOST:
            m_Frame.stopDragging();
            break;
        case EGEK_BUTTON_CLICKED: {
            // Leaving the parent may release the last reference to the
            // dialog and its buttons while the clicked button's handler
            // still runs below this one.
            const boost::intrusive_ptr<IGUIElement> self(this);
            const boost::intrusive_ptr<IGUIElement> sender(gui.Caller);
            if (gui.Caller != nullptr && (gui.Caller == m_CloseButton.get() || gui.Caller == m_CancelButton.get())) {
                return close(EGEK_DIALOG_CANCELLED);
            }
            // While no file is chosen, this button does not close the dialog and the click goes on
            // to the base class.
            if (gui.Caller != nullptr && gui.Caller == m_OKButton.get() && !m_ChosenFile.empty()) {
                return close(EGEK_DIALOG_ACCEPTED);
            }
            break;
        }
        case EGEK_LIST_BOX_CHANGED:
            if (m_FileSystem && m_Listing) {
                // Selecting a folder, or nothing, empties the choice, so a file chosen earlier
                // cannot be accepted once it is no longer selected.
                m_ChosenFile = listed && !m_Listing->isDirectory(static_cast<u32>(selected))
                                   ? core::toWideString(m_Listing->getFullFileName(static_cast<u32>(selected)))
                                   : std::wstring();
            }
            break;
        case EGEK_LIST_BOX_SELECTED_AGAIN:
            if (!listed) {
                break;
            }
            if (!m_Listing->isDirectory(static_cast<u32>(selected))) {
                // Choosing a file again keeps the dialog open.
                m_ChosenFile = core::toWideString(m_Listing->getFullFileName(static_cast<u32>(selected)));
                return true;
            }
            {
                // The file system takes the new directory whole, so a folder
                // below the data location's top is named with the folders
                // above it.
                std::string directory = m_FileSystem->getWorkingDirectory();
                // A working directory "data" and the folder "maps" give "data/maps"; an empty
                // working directory gives "maps" with no leading slash.
                if (!directory.empty() && directory.back() != '/' && directory.back() != '\\') {
                    directory += '/';
                }
                directory += m_Listing->getFileName(static_cast<u32>(selected));
                m_FileSystem->changeWorkingDirectoryTo(directory.c_str());
                refreshListing();
                // The choice belonged to the directory just left.
                m_ChosenFile.clear();
            }
            break;
        default:
            break;
        }
        return IGUIElement::OnEvent(event);
    }
    // Unlike the colour dialog, the file dialog keeps the focus after a drag.
    const CGUIWindowFrame::EDragStep step = m_Frame.onMouse(*this, event);
    if (step == CGUIWindowFrame::ED_STARTED && m_Environment != nullptr) {
        m_Environment->setFocus(this);
    }
    if (step != CGUIWindowFrame::ED_NONE) {
        return true;
    }
    if (event.mType == zkf::IET_MOUSE_WHEEL && m_FileListBox) {
        return m_FileListBox->OnEvent(event);
    }
    return IGUIElement::OnEvent(event);
}

void CGUIFileOpenDialog::draw()
{
    if (!isVisible()) {
        return;
    }
    // The frame is drawn first so that the children, drawn by the base class, lie on top of it.
    CGUIWindowFrame::draw(*this, CGUIWindowFrame::ECP_DIALOG);
    IGUIElement::draw();
}

}  // namespace tessel::gui
