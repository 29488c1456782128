/*
 * Drives the file open dialog with simulated mouse input over a small directory tree and checks
 * its layout, browsing, notices, dragging and behaviour without a skin. The fixture makes the tree
 * the working directory before a dialog opens, because the dialog lists that directory as it is
 * created. Clicks made by the helpers pass through the environment to the dialog, whose accept or
 * cancel notice ends at a recording parent. Browsing changes the working directory, so it is put
 * back after each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "FileTestFolder.h"
#include "GUIElementFixtures.h"
#include "tessel/core/toWideString.h"
#include "tessel/gui/CGUIFileOpenDialog.h"
#include "tessel/gui/CGUIListBox.h"
#include "tessel/gui/CGUIModalScreen.h"
#include "tessel/gui/CGUIStaticText.h"
#include "tessel/gui/IGUIButton.h"
#include "tessel/gui/IGUIScrollBar.h"
#include "tessel/gui/IGUISkin.h"
#include "tessel/io/CFileSystem.h"

namespace {

using namespace tessel;
using gui::CGUIFileOpenDialog;
using gui::IGUIElement;
using guitest::recti;
using guitest::vector2di;

// Reads the chosen file while it hears that the dialog was accepted, as a
// parent is meant to.
class ChoiceReader : public guitest::RecordingParent {
public:
    using RecordingParent::RecordingParent;
    bool OnEvent(const zkf::CoreEvent& event) override
    {
        if (GUIEvent::isGUIEvent(event)) {
            const auto& gui = static_cast<const GUIEvent&>(event);
            if (gui.EventType == gui::EGEK_DIALOG_ACCEPTED) {
                // The name is copied into a string here because the dialog may be gone once the
                // event has been handled; the OK test reads it after the dialog has left its
                // parent.
                chosen = static_cast<const gui::IGUIFileOpenDialog*>(gui.Caller)->getChosenFile();
            }
        }
        return RecordingParent::OnEvent(event);
    }
    std::wstring chosen;
};

// The environment over a file system whose working directory is a small
// tree: tree/a.macro, tree/c.txt, tree/sub/b.macro and tree/sub/deeper/d.macro.
class GUIFileOpenDialogTest : public guitest::ElementTest {
protected:
    void SetUp() override
    {
        guitest::ElementTest::SetUp();
        folder.makeDir("tree/sub/deeper");
        folder.write("tree/a.macro", "a");
        folder.write("tree/c.txt", "c");
        folder.write("tree/sub/b.macro", "b");
        folder.write("tree/sub/deeper/d.macro", "d");
        ASSERT_TRUE(fileSystem->changeWorkingDirectoryTo("tree"));
        parent = nullptr;
        environment = new gui::CGUIEnvironment(fileSystem.get(), driver.get(), nullptr);
        reader = new ChoiceReader(environment.get(), environment.get(), recti(0, 0, 400, 300));
    }
    void TearDown() override
    {
        // The working directory is the process's, shared by every test.
        fileSystem->changeWorkingDirectoryTo("");
        reader = nullptr;
        guitest::ElementTest::TearDown();
    }

    CGUIFileOpenDialog* open()
    {
        // The dialog is not modal, so it becomes a direct child of the reader, which is the level
        // dialogOpen() searches. The fixture takes its own reference, so the pointer stays valid
        // after the dialog is closed.
        dialog = static_cast<CGUIFileOpenDialog*>(environment->addFileOpenDialog(L"Open", false, reader.get()).get());
        return dialog.get();
    }
    std::vector<std::wstring> items() const
    {
        std::vector<std::wstring> texts;
        // The number of texts gathered so far serves as the next index, so the loop ends at the
        // item count and an empty list gives an empty vector.
        for (gui::IGUIListBox* box = dialog->getFileListBox(); texts.size() < box->getItemCount();) {
            texts.push_back(box->getListItem(static_cast<u32>(texts.size())));
        }
        return texts;
    }
    // A click through the environment, as the device delivers it.
    void click(const vector2di& at)
    {
        dispatchMouse(zkf::IET_MOUSE_BTN_DOWN, zkf::MOUSE_BUTTON_LEFT, at.X, at.Y);
        dispatchMouse(zkf::IET_MOUSE_BTN_UP, zkf::MOUSE_BUTTON_LEFT, at.X, at.Y);
    }
    vector2di centreOf(const IGUIElement* element) const { return element->getAbsolutePosition().getCenter(); }
    // Clicks the list's item; the second click of a double click follows
    // soon enough, any other comes a second later.
    void clickItem(s32 index, bool again = false)
    {
        advance(again ? 100 : 1000);
        gui::CGUIListBox* box = dialog->getFileListBox();
        const recti& area = box->getAbsolutePosition();
        // Aims at the middle of the item's height. With items 20 pixels high, index 2 gives 1 + 40
        // + 10 = 51 pixels below the top of the list. The scroll position is left out, so the
        // index is right only while the list stands at its top.
        click(vector2di(area.UpperLeftCorner.X + 30,
                        area.UpperLeftCorner.Y + 1 + index * box->getItemHeight() + box->getItemHeight() / 2));
    }
    void doubleClickItem(s32 index)
    {
        clickItem(index);
        clickItem(index, true);
    }
    std::wstring fullName(const std::string& name) const { return core::toWideString((folder / name).c_str()); }
    bool dialogOpen() const
    {
        for (const auto& child : reader->getChildren()) {
            if (child.get() == dialog.get()) {
                return true;
            }
        }
        return false;
    }

    tesseltest::FileTestFolder folder;
    // Built on the folder's file access, so the folder has to be declared first. Members are
    // destroyed in reverse order, which lets the dialog and the reader go before the file system.
    boost::intrusive_ptr<io::IFileSystem> fileSystem{new io::CFileSystem(&folder.fs())};
    boost::intrusive_ptr<ChoiceReader> reader;
    boost::intrusive_ptr<CGUIFileOpenDialog> dialog;
};

TEST_F(GUIFileOpenDialogTest, ListsTheWorkingDirectoryWithFileAndFolderIcons)
{
    gui::IGUISkin* skin = environment->getSkin();
    // The texts are changed before opening because the buttons take them when they are made: text
    // 0 goes to OK and text 1 to Cancel.
    skin->setDefaultText(0, L"Take");
    skin->setDefaultText(1, L"Drop");
    open();
    EXPECT_EQ(dialog->getType(), gui::EGUIET_FILE_OPEN_DIALOG);
    EXPECT_STREQ(dialog->getTypeName(), "fileOpenDialog");
    EXPECT_EQ(dialog->getParent(), reader.get());
    // The dialog is 350 by 250 and centred in the 400 by 300 reader: (400 - 350) / 2 = 25 and (300
    // - 250) / 2 = 25.
    EXPECT_EQ(dialog->getRelativePosition(), recti(25, 25, 375, 275));
    EXPECT_STREQ(dialog->getText(), L"Open");
    EXPECT_STREQ(dialog->getChosenFile(), L"");
    EXPECT_TRUE(dialog->isTabGroup());

    const s32 b = skin->getSize(gui::IGUISkin::kWindowButtonWidth);
    // Rectangles are relative to the dialog's corner. The close button is a square that ends 4
    // pixels before the right edge: with a button width of 15 it spans 331 to 346 across and 3 to
    // 18 down.
    const struct {
        const IGUIElement* child;
        recti rectangle;
        const wchar_t* text;
    } children[] = {
        {dialog->getCloseButton(), recti(350 - b - 4, 3, 346, b + 3), L""},
        {dialog->getOKButton(), recti(270, 30, 340, 50), L"Take"},
        {dialog->getCancelButton(), recti(270, 55, 340, 75), L"Drop"},
        {dialog->getFileListBox(), recti(10, 55, 260, 230), L""},
        {dialog->getDirectoryLabel(), recti(10, 30, 260, 50), L"tree"},
    };
    for (const auto& c : children) {
        ASSERT_NE(c.child, nullptr);
        EXPECT_EQ(c.child->getParent(), dialog.get());
        EXPECT_EQ(c.child->getRelativePosition(), c.rectangle);
        EXPECT_TRUE(c.child->isInternalPart());
        EXPECT_EQ(c.child->getID(), -1);
        EXPECT_STREQ(c.child->getText(), c.text);
    }
    EXPECT_FALSE(dialog->getCloseButton()->isTabStop());
    EXPECT_EQ(dialog->getCloseButton()->getToolTipText(), skin->getDefaultText(gui::IGUISkin::kCloseText));
    EXPECT_EQ(dialog->getCloseButton()->getAlignLeft(), gui::EGUIA_LOWERRIGHT);
    EXPECT_EQ(dialog->getFileListBox()->getAlignBottom(), gui::EGUIA_LOWERRIGHT);
    EXPECT_TRUE(static_cast<gui::CGUIStaticText*>(dialog->getDirectoryLabel())->hasBorder());

    EXPECT_EQ(items(), (std::vector<std::wstring>{L"a.macro", L"c.txt", L"sub"}));
    const s32 file = static_cast<s32>(skin->getIcon(21));
    const s32 folderIcon = static_cast<s32>(skin->getIcon(22));
    // If both icons were the same number, the comparison below could not tell a file from a
    // folder.
    EXPECT_NE(file, folderIcon);
    const s32 icons[] = {file, file, folderIcon};
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(dialog->getFileListBox()->getIcon(i), icons[i]) << i;
    }
}

TEST_F(GUIFileOpenDialogTest, FoldersAreBrowsedAndFilesChosenWithoutClosing)
{
    open();
    // A file clicked once is chosen; a folder clicked once empties the choice.
    clickItem(0);
    EXPECT_EQ(std::wstring(dialog->getChosenFile()), fullName("tree/a.macro"));
    clickItem(2);
    EXPECT_STREQ(dialog->getChosenFile(), L"");
    // OK with a folder selected does nothing to the dialog.
    click(centreOf(dialog->getOKButton()));
    EXPECT_TRUE(dialogOpen());

    clickItem(0);
    // The first click of the pair selects the folder and empties the choice made just before, the
    // second enters it. Entering also moves the file system's working directory, so label,
    // directory and list have to agree.
    doubleClickItem(2);
    EXPECT_STREQ(dialog->getDirectoryLabel()->getText(), L"tree/sub");
    EXPECT_STREQ(fileSystem->getWorkingDirectory(), "tree/sub");
    EXPECT_EQ(items(), (std::vector<std::wstring>{L"b.macro", L"deeper"}));
    EXPECT_STREQ(dialog->getChosenFile(), L"");

    // A folder two levels down is named with the folders above it.
    doubleClickItem(1);
    EXPECT_STREQ(dialog->getDirectoryLabel()->getText(), L"tree/sub/deeper");
    EXPECT_EQ(items(), (std::vector<std::wstring>{L"d.macro"}));

    // A double click on a file only chooses it, so the dialog stays open and the reader must not
    // have heard of any acceptance.
    doubleClickItem(0);
    EXPECT_EQ(std::wstring(dialog->getChosenFile()), fullName("tree/sub/deeper/d.macro"));
    EXPECT_TRUE(dialogOpen());
    const std::vector<int> notices = reader->notices();
    EXPECT_EQ(std::count(notices.begin(), notices.end(), gui::EGEK_DIALOG_ACCEPTED), 0);
}

TEST_F(GUIFileOpenDialogTest, OKWithAFileChosenTellsTheParentWhichFile)
{
    open();
    clickItem(1);
    // This plain pointer is good until the click is delivered. The dialog then leaves the reader
    // and loses its last reference, so the checks below look at the reader alone.
    CGUIFileOpenDialog* raw = dialog.get();
    // The parent's reference is the last one.
    dialog = nullptr;
    click(centreOf(raw->getOKButton()));
    EXPECT_EQ(reader->chosen, fullName("tree/c.txt"));
    ASSERT_FALSE(reader->notices().empty());
    EXPECT_EQ(reader->notices().back(), gui::EGEK_DIALOG_ACCEPTED);
    EXPECT_TRUE(reader->getChildren().empty());
}

TEST_F(GUIFileOpenDialogTest, CancelAndTheCloseButtonCloseTheDialog)
{
    const struct {
        const char* what;
        bool modal;
        bool closeButton;
    } cases[] = {
        {"cancel", false, false},
        {"close button", false, true},
        {"cancel on a modal screen", true, false},
        {"close button on a modal screen", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reader->heard.clear();
        IGUIElement* raw = environment->addFileOpenDialog(nullptr, c.modal, reader.get()).get();
        ASSERT_EQ(reader->getChildren().size(), 1u);
        // For a modal dialog the reader's child is the screen, with the dialog below it. The
        // reader has to end up empty in either form, so closing takes the screen away too.
        const IGUIElement* holder = reader->getChildren().front().get();
        EXPECT_EQ(holder->getType(), c.modal ? gui::EGUIET_MODAL_SCREEN : gui::EGUIET_FILE_OPEN_DIALOG);
        EXPECT_EQ(raw->getParent(), c.modal ? holder : reader.get());
        auto* opened = static_cast<CGUIFileOpenDialog*>(raw);
        click(centreOf(c.closeButton ? opened->getCloseButton() : opened->getCancelButton()));
        // The modal screen passes what its child sends on to the reader.
        ASSERT_FALSE(reader->notices().empty());
        EXPECT_EQ(reader->notices().back(), gui::EGEK_DIALOG_CANCELLED);
        EXPECT_TRUE(reader->getChildren().empty());
    }
}

TEST_F(GUIFileOpenDialogTest, ADisabledDialogIgnoresItsButtons)
{
    open();
    clickItem(0);
    dialog->setEnabled(false);
    for (IGUIElement* button :
         {static_cast<IGUIElement*>(dialog->getOKButton()), static_cast<IGUIElement*>(dialog->getCancelButton())}) {
        // The event is built by hand and given to the dialog directly, so the dialog's own check
        // is tested and not the way mouse clicks are routed.
        GUIEvent clicked;
        clicked.Caller = button;
        clicked.EventType = gui::EGEK_BUTTON_CLICKED;
        dialog->OnEvent(clicked);
        EXPECT_TRUE(dialogOpen());
    }
}

TEST_F(GUIFileOpenDialogTest, TheWheelOverTheDialogScrollsTheList)
{
    // Forty files join b.macro and the folder deeper, which makes 42 items for a list 175 pixels
    // high, enough to need the scroll bar. They have to exist before the dialog opens and reads
    // the directory.
    for (int i = 0; i < 40; ++i) {
        folder.write("tree/sub/many" + std::to_string(100 + i), "");
    }
    ASSERT_TRUE(fileSystem->changeWorkingDirectoryTo("tree/sub"));
    open();
    gui::IGUIScrollBar* bar = dialog->getFileListBox()->getScrollBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->getPos(), 0);
    // On the title bar, away from the list.
    const vector2di title(dialog->getAbsolutePosition().UpperLeftCorner + vector2di(60, 8));
    // The click gives the focus to the dialog and not to the list, so the dialog has to pass the
    // wheel on. A negative delta scrolls towards the end.
    click(title);
    EXPECT_TRUE(environment->hasFocus(dialog.get()));
    zkf::MouseEvent wheel(zkf::IET_MOUSE_WHEEL);
    wheel.mX = static_cast<int16_t>(title.X);
    wheel.mY = static_cast<int16_t>(title.Y);
    wheel.mWheelDelta = -2.0f;
    EXPECT_TRUE(environment->getEventReceiver().OnEvent(wheel));
    EXPECT_GT(bar->getPos(), 0);
}

TEST_F(GUIFileOpenDialogTest, ADraggedDialogFollowsInsideItsParentAndKeepsTheFocus)
{
    open();
    const vector2di start = dialog->getAbsolutePosition().UpperLeftCorner + vector2di(60, 8);
    dispatchMouse(zkf::IET_MOUSE_BTN_DOWN, zkf::MOUSE_BUTTON_LEFT, start.X, start.Y);
    EXPECT_TRUE(dialog->isDragging());
    // The grip stays 60 pixels right of the dialog's corner and 8 below it. The mouse is pressed
    // at (85, 33), and moving it by (10, 5) takes the corner from (25, 25) to (35, 30). After the
    // refused moves, the mouse at (1, 1) puts the corner at 1 - 60 = -59 and 1 - 8 = -7: the mouse
    // has to be inside the parent, the dialog may stick out.
    const struct {
        vector2di to;
        recti expected;
    } moves[] = {
        {start + vector2di(10, 5), recti(35, 30, 385, 280)},
        // On the parent's border pixels and beyond, the dialog stays.
        {vector2di(0, 40), recti(35, 30, 385, 280)},
        {vector2di(150, 300), recti(35, 30, 385, 280)},
        {vector2di(1, 1), recti(-59, -7, 291, 243)},
    };
    for (const auto& m : moves) {
        dispatchMouse(zkf::IET_MOUSE_MOVED, zkf::MOUSE_BUTTON_LEFT, m.to.X, m.to.Y);
        EXPECT_EQ(dialog->getRelativePosition(), m.expected) << m.to.X << "," << m.to.Y;
    }
    dispatchMouse(zkf::IET_MOUSE_BTN_UP, zkf::MOUSE_BUTTON_LEFT, 1, 1);
    EXPECT_FALSE(dialog->isDragging());
    EXPECT_TRUE(environment->hasFocus(dialog.get()));
}

TEST_F(GUIFileOpenDialogTest, WithoutASkinNothingIsListedAndOnlyTheChildrenDraw)
{
    // The skin is removed before opening, so the dialog is built without icons or texts from it
    // and falls back on its own words.
    environment->setSkin(nullptr);
    open();
    EXPECT_EQ(dialog->getFileListBox()->getItemCount(), 0u);
    EXPECT_EQ(dialog->getListing(), nullptr);
    EXPECT_STREQ(dialog->getOKButton()->getText(), L"OK");
    EXPECT_STREQ(dialog->getCancelButton()->getText(), L"Cancel");
    EXPECT_EQ(dialog->getCloseButton()->getToolTipText(), L"Close");
    driver->fills.clear();
    dialog->draw();
    EXPECT_TRUE(driver->fills.empty());
}

}  // namespace
