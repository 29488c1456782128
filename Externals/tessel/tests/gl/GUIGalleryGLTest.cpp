#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "GLTestWindow.h"
#include "tessel/gui/CGUIColorSelectDialog.h"
#include "tessel/gui/CGUIComboBox.h"
#include "tessel/gui/CGUIContextMenu.h"
#include "tessel/gui/CGUIEditBox.h"
#include "tessel/gui/CGUIEnvironment.h"
#include "tessel/gui/CGUIFileOpenDialog.h"
#include "tessel/gui/CGUIListBox.h"
#include "tessel/gui/CGUIMessageBox.h"
#include "tessel/gui/CGUITTFont.h"
#include "tessel/gui/GUIKeyCodes.h"
#include "tessel/gui/IGUICheckBox.h"
#include "tessel/gui/IGUIInOutFader.h"
#include "tessel/gui/IGUIListBox.h"
#include "tessel/gui/IGUISkin.h"
#include "tessel/gui/IGUIStaticText.h"
#include "tessel/gui/IGUITable.h"
#include "tessel/io/IFileSystem.h"
#include "tessel/io/IReadFile.h"
#include "tessel/io/IWriteFile.h"
#include "tessel/os/Timer.h"
#include "tessel/video/CImage.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/IImageWriter.h"
#include "zkf/input/InputEvents.h"
#include "zktest/SystemFont.h"
#include "zktest/TempFolder.h"
#include "zktest/tessel/DefaultEffects.h"

#ifdef ZK_DEMO_GALLERY

// The demo's loading of a GUI file, beside the gallery file.
#include "DemoGUI.h"

namespace {

using namespace tessel;
using core::recti;
using video::CImage;
using video::SColor;

constexpr int kGalleryWidth = 640;
constexpr int kGalleryHeight = 480;
const SColor kGalleryClear(255, 200, 200, 200);

std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The 16-bit units of a file the environment wrote, after its byte-order
// mark, as text with plain line ends, as the file is kept; units above 127
// become '?'.
std::string unitsOf(const std::string& bytes)
{
    std::string text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        const unsigned unit = static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (unit != '\r') {
            text += unit < 0x80 ? static_cast<char>(unit) : '?';
        }
    }
    return text;
}

// `colour` drawn with its alpha over `below`, channel by channel.
SColor over(SColor colour, SColor below)
{
    const auto mix = [&](u32 top, u32 under) {
        return (top * colour.getAlpha() + under * (255 - colour.getAlpha())) / 255;
    };
    return SColor(255, mix(colour.getRed(), below.getRed()), mix(colour.getGreen(), below.getGreen()),
                  mix(colour.getBlue(), below.getBlue()));
}

// The demo's gallery file in a 640 x 480 window, loaded as the demo loads it:
// every kind of element the file holds, drawn and saved as gallery.png in the
// test's temporary folder, which goes with the test. To keep the picture for review, set
// ZK_GALLERY_DIR to an existing folder: gallery.png is written there instead.
class GUIGalleryGLTest : public gltest::GLWindowTest {
protected:
    GUIGalleryGLTest()
    {
        window.size = kGalleryWidth;
        window.height = kGalleryHeight;
    }
    void SetUp() override
    {
        gltest::GLWindowTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(zktest::tessel::InstallDefaultEffects(driver, effects));
        environment = device->getGUIEnvironment();
        ASSERT_NE(environment, nullptr);
        fileSystem = device->getFileSystem();
        ASSERT_NE(fileSystem, nullptr);
        // The file dialog lists a small tree of the test's own.
        folder.MakeDir("tree/sub");
        folder.Write("tree/a.macro", "a");
        folder.Write("tree/c.txt", "c");
        folder.Write("tree/sub/b.macro", "b");
        workingDirectory = fileSystem->getWorkingDirectory();
        ASSERT_TRUE(fileSystem->changeWorkingDirectoryTo((folder / "tree").c_str()));
    }
    void TearDown() override
    {
        if (environment != nullptr) {
            environment->clear();
        }
        if (fileSystem != nullptr) {
            fileSystem->changeWorkingDirectoryTo(workingDirectory.c_str());
        }
        gltest::GLWindowTest::TearDown();
    }

    // The checked-in gallery, loaded as the demo loads it: the dialogs the
    // factory puts under modal screens are lifted off them.
    void loadGallery()
    {
        checkedIn = fileBytes(ZK_DEMO_GALLERY);
        ASSERT_FALSE(checkedIn.empty());
        const boost::intrusive_ptr<io::IReadFile> file = fileSystem->createMemoryReadFile(
            checkedIn.data(), static_cast<s32>(checkedIn.size()), "gallery.xml", false);
        ASSERT_TRUE(environment->loadGUI(file.get()));
        zkf::demo::LiftModalScreens(environment);
    }
    // A framework event dispatched by the environment, as the device does.
    bool mouse(int type, core::vector2di at)
    {
        zkf::MouseEvent event(type);
        event.mButton = type == zkf::IET_MOUSE_MOVED ? -1 : zkf::MOUSE_BUTTON_LEFT;
        event.mX = static_cast<int16_t>(at.X);
        event.mY = static_cast<int16_t>(at.Y);
        return environment->getEventReceiver().OnEvent(event);
    }
    void click(core::vector2di at)
    {
        mouse(zkf::IET_MOUSE_BTN_DOWN, at);
        mouse(zkf::IET_MOUSE_BTN_UP, at);
    }
    void press(int code, wchar_t character = 0, int modifiers = 0)
    {
        for (const int type : {zkf::IET_KEY_PRESSED, zkf::IET_KEY_RELEASED}) {
            zkf::KeyEvent event(type);
            event.mKeyCode = code;
            event.mCharacter = static_cast<uint16_t>(character);
            event.mModifiers = modifiers;
            environment->getEventReceiver().OnEvent(event);
        }
    }
    void drawGallery()
    {
        driver->setClearColor(kGalleryClear);
        driver->clearBuffers(3);
        driver->begin2DMode();
        environment->drawAll();
        driver->end2DMode();
    }

    template <typename Element>
    Element* named(const char* name)
    {
        return dynamic_cast<Element*>(environment->findElementByName(name).get());
    }
    static SColor pixel(const CImage& image, int x, int y)
    {
        const u8* p = image.getData() + y * image.getPitch() + x * 4;
        return SColor(255, p[0], p[1], p[2]);
    }
    static bool near(SColor a, SColor b)
    {
        const auto close = [](u32 x, u32 y) { return (x > y ? x - y : y - x) <= 2; };
        return close(a.getRed(), b.getRed()) && close(a.getGreen(), b.getGreen()) && close(a.getBlue(), b.getBlue());
    }
    // Pixels of the rectangle darker than 80 in every channel.
    static int darkPixels(const CImage& image, const recti& area)
    {
        int count = 0;
        for (int y = area.UpperLeftCorner.Y; y < area.LowerRightCorner.Y; ++y) {
            for (int x = area.UpperLeftCorner.X; x < area.LowerRightCorner.X; ++x) {
                const SColor p = pixel(image, x, y);
                count += p.getRed() < 80 && p.getGreen() < 80 && p.getBlue() < 80 ? 1 : 0;
            }
        }
        return count;
    }
    bool writePNG(const boost::intrusive_ptr<CImage>& image, const std::string& path)
    {
        video::CTextureManager* textures = driver->getTextureManager();
        for (u32 i = 0; textures != nullptr && i < textures->getImageWriterCount(); ++i) {
            video::IImageWriter* writer = textures->getImageWriter(i);
            if (writer->isAWriteableFileExtension(path.c_str())) {
                const boost::intrusive_ptr<io::IWriteFile> file = fileSystem->createAndWriteFile(path.c_str());
                return file && writer->writeImage(file.get(), image, 0);
            }
        }
        return false;
    }

    zktest::TempFolder folder{"gui_gallery_gl"};
    std::string effects = folder / "DefaultEffects.bdae";
    gui::CGUIEnvironment* environment = nullptr;
    io::IFileSystem* fileSystem = nullptr;
    std::string workingDirectory;
    std::string checkedIn;
};

TEST_F(GUIGalleryGLTest, TheGalleryDrawsItsElementsAndIsWrittenBackAsItWasRead)
{
    loadGallery();
    ASSERT_FALSE(HasFatalFailure());
    gui::IGUISkin* skin = environment->getSkin();

    // Written back, the file is the one read, dialogs off their modal screens
    // included. This comes first: opening the combo box below brings it to
    // the front, which changes the order.
    ASSERT_TRUE(environment->saveGUI((folder / "again.xml").c_str()));
    EXPECT_EQ(unitsOf(folder.Read("again.xml")), checkedIn);

    // What a GUI file does not hold: the list's icons, the TrueType face of
    // one line and the fader's time.
    auto* list = named<gui::IGUIListBox>("listBox");
    ASSERT_NE(list, nullptr);
    for (u32 i = 0; i < list->getItemCount(); ++i) {
        list->setItem(i, list->getListItem(i), static_cast<s32>(skin->getIcon(i < 2 ? 22 : 21)));
    }
    auto* line = named<gui::IGUIStaticText>("trueTypeText");
    ASSERT_NE(line, nullptr);
    const boost::intrusive_ptr<gui::CGUITTFont> face =
        environment->getTrueTypeFont(zktest::SystemFont("DejaVuSans.ttf").c_str(), 16);
    ASSERT_TRUE(face);
    line->setOverrideFont(face.get());
    auto* fader = named<gui::IGUIInOutFader>("fader");
    ASSERT_NE(fader, nullptr);
    os::Timer::setTime(5000);
    fader->fadeOut(1000);
    os::Timer::setTime(5500);

    // The gallery without input, for the edit box's pixels before it shows
    // its selection.
    ASSERT_TRUE(driver->beginScene());
    drawGallery();
    const boost::intrusive_ptr<CImage> plain = driver->captureScreen(recti());
    driver->endScene();
    ASSERT_TRUE(plain);

    // What only a person's input opens or shows: the edit box's selection
    // (a click gives it the focus, Ctrl+A selects the whole text), the
    // context menu's sub-menu under "Paste as" and the combo box's list.
    auto* edit = named<gui::CGUIEditBox>("editBox");
    ASSERT_NE(edit, nullptr);
    click(edit->getAbsolutePosition().getCenter());
    press(gui::kKeyA, L'a', zkf::KEY_MODIFIER_CONTROL);
    ASSERT_TRUE(environment->hasFocus(edit));
    ASSERT_NE(edit->getSelectAnchor(), edit->getSelectEnd());
    auto* menu = named<gui::CGUIContextMenu>("contextMenu");
    ASSERT_NE(menu, nullptr);
    menu->highlight(menu->getItemHighlightRect(2, menu->getAbsolutePosition()).getCenter(), true);
    const boost::intrusive_ptr<gui::IGUIContextMenu> subMenu = menu->getSubMenu(2);
    ASSERT_TRUE(subMenu);
    ASSERT_TRUE(subMenu->isVisible());
    auto* combo = named<gui::CGUIComboBox>("comboBox");
    ASSERT_NE(combo, nullptr);

    ASSERT_TRUE(driver->beginScene());
    drawGallery();
    // The open list takes the focus, and with it the edit box's selection:
    // a person sees one or the other. The picture shows both, the list drawn
    // alone over the gallery once it is open.
    combo->openCloseMenu();
    ASSERT_NE(combo->getListBox(), nullptr);
    driver->begin2DMode();
    combo->getListBox()->draw();
    driver->end2DMode();
    const boost::intrusive_ptr<CImage> shot = driver->captureScreen(recti());
    driver->endScene();
    ASSERT_TRUE(shot);
    ASSERT_EQ(shot->getDimension().Width, static_cast<u32>(kGalleryWidth));
    ASSERT_EQ(shot->getDimension().Height, static_cast<u32>(kGalleryHeight));
    const char* keep = std::getenv("ZK_GALLERY_DIR");
    const std::string picture =
        keep != nullptr && *keep != '\0' ? std::string(keep) + "/gallery.png" : folder / "gallery.png";
    EXPECT_TRUE(writePNG(shot, picture)) << picture;

    // The selected text in the skin's highlight colour over what the box
    // showed without the focus: most of the pixels behind a line of text
    // some 150 pixels wide.
    const SColor highlight = skin->getColor(gui::IGUISkin::kHighlightBackgroundColor);
    const recti& editArea = edit->getAbsolutePosition();
    int selected = 0;
    for (int y = editArea.UpperLeftCorner.Y; y < editArea.LowerRightCorner.Y; ++y) {
        for (int x = editArea.UpperLeftCorner.X; x < editArea.LowerRightCorner.X; ++x) {
            const SColor before = pixel(*plain, x, y);
            selected += near(pixel(*shot, x, y), over(highlight, before)) && !near(before, highlight) ? 1 : 0;
        }
    }
    EXPECT_GT(selected, 800) << selected << " of " << editArea.getArea();

    // The mesh viewer's upper frame line in the skin's shadow colour; the
    // fader half way to black; the TrueType line's glyphs.
    const auto* viewer = environment->findElementByName("meshViewer").get();
    ASSERT_NE(viewer, nullptr);
    const recti& frame = viewer->getAbsolutePosition();
    const SColor shadow = over(skin->getColor(gui::IGUISkin::kShadowColor), kGalleryClear);
    const SColor shadowGot = pixel(*shot, frame.getCenter().X, frame.UpperLeftCorner.Y);
    EXPECT_TRUE(near(shadowGot, shadow)) << std::hex << shadowGot.color << " not " << shadow.color;
    const recti& faded = environment->findElementByName("fader")->getAbsolutePosition();
    const u32 half = 200 - 200 * 127 / 255;
    const SColor fadedGot = pixel(*shot, faded.getCenter().X, faded.getCenter().Y);
    EXPECT_TRUE(near(fadedGot, SColor(255, half, half, half))) << std::hex << fadedGot.color;
    EXPECT_GT(darkPixels(*shot, line->getAbsolutePosition()), 20);

    // The message box's left frame line in the skin's highlight colour over
    // the clear colour: the plain tab holding it draws nothing.
    const recti& box = environment->findElementByName("messageBox")->getAbsolutePosition();
    const SColor boxEdge = over(skin->getColor(gui::IGUISkin::kHighlightColor), kGalleryClear);
    const SColor boxEdgeGot = pixel(*shot, box.UpperLeftCorner.X, box.getCenter().Y);
    EXPECT_TRUE(near(boxEdgeGot, boxEdge)) << std::hex << boxEdgeGot.color << " not " << boxEdge.color;
    // The colour dialog's hue ring, opaque half way between its inner and
    // outer edge on the right, as the dialog renders it, 20 pixels into it.
    const recti& dialog = environment->findElementByName("colorSelectDialog")->getAbsolutePosition();
    const boost::intrusive_ptr<CImage> ring =
        gui::CGUIColorSelectDialog::renderHueRing(core::dimension2du(128, 128), 1);
    const SColor hue = ring->getPixel(64 + 45, 64);
    ASSERT_EQ(hue.getAlpha(), 255u);
    const SColor hueGot = pixel(*shot, dialog.UpperLeftCorner.X + 20 + 64 + 45, dialog.UpperLeftCorner.Y + 20 + 64);
    EXPECT_TRUE(near(hueGot, hue)) << std::hex << hueGot.color << " not " << hue.color;
    // The open combo list's background in the skin's highlight colour,
    // inside its left edge at its last row, which is not selected.
    const recti& openList = combo->getListBox()->getAbsolutePosition();
    const SColor listBack = over(skin->getColor(gui::IGUISkin::kHighlightColor), kGalleryClear);
    const SColor listBackGot = pixel(*shot, openList.UpperLeftCorner.X + 2, openList.LowerRightCorner.Y - 3);
    EXPECT_TRUE(near(listBackGot, listBack)) << std::hex << listBackGot.color << " not " << listBack.color;
    // The open sub-menu's item texts.
    EXPECT_GT(darkPixels(*shot, subMenu->getAbsolutePosition()), 10);
}

// The gallery as the demo shows it: no element holds the input for itself,
// so each of them takes the clicks and keys a person gives it.
TEST_F(GUIGalleryGLTest, EveryElementOfTheLoadedGalleryReactsToMouseAndKeys)
{
    loadGallery();
    ASSERT_FALSE(HasFatalFailure());
    for (const boost::intrusive_ptr<gui::IGUIElement>& child : environment->getChildren()) {
        EXPECT_NE(child->getType(), gui::EGUIET_MODAL_SCREEN);
    }
    // The element under the centre of each is that element or one of its own.
    for (const char* name :
         {"menuBar", "toolBar", "window", "editBox", "checkBox", "spinBox", "scrollBar", "listBox", "table",
          "tabControl", "comboBox", "colorSelectDialog", "messageBox", "fileOpenDialog", "contextMenu", "meshViewer"}) {
        gui::IGUIElement* element = environment->findElementByName(name).get();
        ASSERT_NE(element, nullptr) << name;
        const boost::intrusive_ptr<gui::IGUIElement> hit =
            environment->findElementAt(element->getAbsolutePosition().getCenter());
        EXPECT_TRUE(hit.get() == element || element->isMyChild(hit.get())) << name;
    }

    // A click in the edit box gives it the focus; a key types into it.
    auto* edit = named<gui::CGUIEditBox>("editBox");
    ASSERT_NE(edit, nullptr);
    const std::wstring text = edit->getText();
    click(edit->getAbsolutePosition().getCenter());
    EXPECT_TRUE(environment->hasFocus(edit));
    press(gui::kKeyX, L'x');
    EXPECT_EQ(std::wstring(edit->getText()).size(), text.size() + 1);
    EXPECT_NE(std::wstring(edit->getText()).find(L'x'), std::wstring::npos);

    // A click on the list's third item selects it.
    auto* list = named<gui::CGUIListBox>("listBox");
    ASSERT_NE(list, nullptr);
    const recti& rows = list->getAbsolutePosition();
    click(core::vector2di(rows.UpperLeftCorner.X + 20,
                          rows.UpperLeftCorner.Y + 1 + 2 * list->getItemHeight() + list->getItemHeight() / 2));
    EXPECT_EQ(list->getSelected(), 2);

    // A click on the check box ticks it.
    auto* check = named<gui::IGUICheckBox>("checkBox");
    ASSERT_NE(check, nullptr);
    const bool checked = check->isChecked();
    click(check->getAbsolutePosition().getCenter());
    EXPECT_NE(check->isChecked(), checked);

    // The colour dialog's alpha scroll bar, one step right by its arrow: its
    // edit box shows the new value.
    auto* colours = named<gui::CGUIColorSelectDialog>("colorSelectDialog");
    ASSERT_NE(colours, nullptr);
    const gui::CGUIColorSelectDialog::SComponentControl& alpha = colours->getComponentControls()[0];
    const recti& bar = alpha.Scrollbar->getAbsolutePosition();
    click(core::vector2di(bar.LowerRightCorner.X - 3, bar.getCenter().Y));
    EXPECT_EQ(alpha.Scrollbar->getPos(), 1);
    EXPECT_STREQ(alpha.Edit->getText(), L"1");

    // The file dialog lists the test's tree; a double click on the folder
    // "sub" browses it.
    auto* files = named<gui::CGUIFileOpenDialog>("fileOpenDialog");
    ASSERT_NE(files, nullptr);
    gui::CGUIListBox* entries = files->getFileListBox();
    s32 sub = -1;
    for (u32 i = 0; i < entries->getItemCount(); ++i) {
        sub = std::wstring(entries->getListItem(i)) == L"sub" ? static_cast<s32>(i) : sub;
    }
    ASSERT_GE(sub, 0);
    const recti& listed = entries->getAbsolutePosition();
    const core::vector2di item(
        listed.UpperLeftCorner.X + 30,
        listed.UpperLeftCorner.Y + 1 + sub * entries->getItemHeight() + entries->getItemHeight() / 2);
    os::Timer::setTime(10000);
    click(item);
    os::Timer::setTime(10100);
    click(item);
    EXPECT_NE(std::wstring(files->getDirectoryLabel()->getText()).find(L"sub"), std::wstring::npos);

    // The message box answers its OK button and leaves.
    const boost::intrusive_ptr<gui::CGUIMessageBox> box(named<gui::CGUIMessageBox>("messageBox"));
    ASSERT_TRUE(box);
    ASSERT_TRUE(box->getOkButton());
    click(box->getOkButton()->getAbsolutePosition().getCenter());
    EXPECT_EQ(box->getParent(), nullptr);
}

}  // namespace

#endif
