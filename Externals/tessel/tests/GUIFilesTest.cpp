/*
 * Tests making GUI elements by type name and writing and reading element trees as XML files.
 * Elements come from the environment, which asks its factories in the order they were registered.
 * The round-trip tests build a tree, save it, clear the environment, load the file and compare the
 * result with what was built. Other tests write XML by hand, convert it to UTF-16 and check what
 * the loader takes, skips, logs or refuses. They share a temporary folder, a file system over it
 * and a recording logger, and the environment has to be made over that file system before files
 * are used by name.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "FileTestFolder.h"
#include "GUIElementFixtures.h"
#include "RecordingLogger.h"
#include "tessel/gui/CDefaultGUIElementFactory.h"
#include "tessel/gui/CGUIEnvironment.h"
#include "tessel/gui/CGUIMessageBox.h"
#include "tessel/gui/CGUIScrollBar.h"
#include "tessel/gui/CGUISkin.h"
#include "tessel/gui/IGUIButton.h"
#include "tessel/gui/IGUICheckBox.h"
#include "tessel/gui/IGUIElementFactory.h"
#include "tessel/gui/IGUIImage.h"
#include "tessel/gui/IGUIInOutFader.h"
#include "tessel/gui/IGUIStaticText.h"
#include "tessel/gui/IGUIWindow.h"
#include "tessel/io/CAttributes.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/io/IReadFile.h"
#include "zktest/RunProgram.h"

namespace {

using namespace tessel;
using gui::IGUIElement;
using guitest::recti;
using guitest::vector2di;

// A caption with a character beyond the 16-bit range, which the file holds
// as a surrogate pair.
constexpr const wchar_t* kWideCaption = L"Sm\U0001F600le";

// The element tests' clock and recording driver, with an environment that
// has a file system over a temporary folder.
class GUIFilesTest : public guitest::ElementTest {
protected:
    void SetUp() override
    {
        guitest::ElementTest::SetUp();
        parent = nullptr;
        // The inherited environment is replaced by one that knows the temporary folder, so the
        // names given to saveGUI and loadGUI are files in that folder.
        environment = new gui::CGUIEnvironment(fileSystem.get(), driver.get(), nullptr);
    }
    void TearDown() override
    {
        // The environment is inherited, and inherited members are destroyed after this class's
        // own, so it is released here while the logger and the folder still exist.
        environment = nullptr;
        guitest::ElementTest::TearDown();
    }

    // The file's 16-bit units after its byte-order mark, as text with every
    // unit above 127 shown as '?'.
    std::string unitsAsText(const std::string& bytes) const
    {
        std::string text;
        // Starts behind the two bytes of the mark and takes a pair at a time, low byte first; an
        // odd byte at the end is left out. The bytes 41 00 become 'A', while 3D D8 become 0xD83D
        // and show as '?'.
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            const unsigned unit = static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8;
            text += unit < 0x80 ? static_cast<char>(unit) : '?';
        }
        return text;
    }
    // Writes `utf8` as a GUI file the way a person would: in UTF-8, then
    // converted by iconv to UTF-16LE behind a byte-order mark.
    void writeConverted(const std::string& name, const std::string& utf8)
    {
        folder.write("source.xml", utf8);
        // A failed conversion returns from this helper only. The test that called it goes on,
        // without the file it asked for.
        ASSERT_EQ(zktest::RunProgram({"iconv", "-f", "UTF-8", "-t", "UTF-16LE", "-o", "converted.xml", "source.xml"},
                                     folder.path()),
                  0);
        // Naming UTF-16LE outright makes iconv write no mark of its own, so the two bytes are put
        // in front here.
        folder.write(name, std::string("\xFF\xFE", 2) + folder.read("converted.xml"));
    }
    size_t logged(const std::string& text, const std::string& hint, ELogLevel level) const
    {
        size_t count = 0;
        for (const auto& message : log.messages) {
            // Text, hint and level have to match exactly, and counting the matches lets a test
            // notice a message that was logged twice.
            count += message.text == text && message.hint == hint && message.level == level ? 1 : 0;
        }
        return count;
    }
    gui::IGUISkin* skin() const { return environment->getSkin(); }

    tesseltest::RecordingLogger log;
    tesseltest::FileTestFolder folder;
    boost::intrusive_ptr<io::IFileSystem> fileSystem{new io::CFileSystem(&folder.fs())};
};

TEST_F(GUIFilesTest, TheDefaultFactoryAnswersItsKindsAndNames)
{
    gui::IGUIElementFactory* factory = environment->getDefaultElementFactory();
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(environment->getElementFactoryCount(), 1);
    EXPECT_EQ(environment->getElementFactory(0), factory);
    EXPECT_EQ(environment->getElementFactory(1), nullptr);
    EXPECT_EQ(environment->getElementFactory(-1), nullptr);
    EXPECT_EQ(factory->getCreatableTypeCount(), 22);
    // Each number is tried both as an index and as an element type, and the two numberings agree:
    // 19 is the table in both. With 22 creatable types the last index is 21, so 22 is the first
    // past the end. Past the end and for -1, the type is the root and the names are null.
    const struct {
        s32 index;
        gui::EElementType type;
        const char* name;
    } cases[] = {
        {0, gui::EGUIET_BUTTON, "button"}, {19, gui::EGUIET_TABLE, "table"}, {21, gui::EGUIET_WINDOW, "window"},
        {22, gui::EGUIET_ROOT, nullptr},   {30, gui::EGUIET_ROOT, nullptr},  {-1, gui::EGUIET_ROOT, nullptr},
        {255, gui::EGUIET_ROOT, nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(factory->getCreatableType(c.index), c.type) << c.index;
        const char* name = factory->getCreatableTypeName(c.index);
        const char* byType = factory->getTypeNameOfType(static_cast<gui::EElementType>(c.index));
        EXPECT_EQ(factory->getTypeName(static_cast<gui::EElementType>(c.index)), byType);
        if (c.name == nullptr) {
            EXPECT_EQ(name, nullptr) << c.index;
            EXPECT_EQ(byType, nullptr) << c.index;
        } else {
            EXPECT_STREQ(name, c.name);
            EXPECT_STREQ(byType, c.name);
        }
    }
}

TEST_F(GUIFilesTest, ElementsAreMadeByTheirExactTypeName)
{
    const boost::intrusive_ptr<IGUIElement> window = environment->addElement("window");
    ASSERT_TRUE(window);
    EXPECT_EQ(window->getType(), gui::EGUIET_WINDOW);
    EXPECT_EQ(window->getRelativePosition(), recti(0, 0, 100, 100));
    EXPECT_EQ(window->getID(), -1);
    EXPECT_EQ(window->getParent(), environment.get());

    // Names are matched with case, so Window is refused where window is made. In rows that make
    // nothing, the type is not looked at.
    const struct {
        const char* name;
        bool made;
        gui::EElementType type;
        // A modal dialog arrives on a modal screen under the given parent.
        bool onModalScreen = false;
    } cases[] = {
        {"Window", false, gui::EGUIET_UNKNOWN},
        {"", false, gui::EGUIET_UNKNOWN},
        {nullptr, false, gui::EGUIET_UNKNOWN},
        {"button", true, gui::EGUIET_BUTTON},
        {"scrollBar", true, gui::EGUIET_SCROLL_BAR},
        {"staticText", true, gui::EGUIET_STATIC_TEXT},
        {"table", true, gui::EGUIET_TABLE},
        {"modalScreen", true, gui::EGUIET_MODAL_SCREEN},
        {"checkBox", true, gui::EGUIET_CHECK_BOX},
        {"image", true, gui::EGUIET_IMAGE},
        {"inOutFader", true, gui::EGUIET_IN_OUT_FADER},
        {"contextMenu", true, gui::EGUIET_CONTEXT_MENU},
        {"menu", true, gui::EGUIET_MENU},
        {"toolbar", true, gui::EGUIET_TOOL_BAR},
        {"tab", true, gui::EGUIET_TAB},
        {"tabControl", true, gui::EGUIET_TAB_CONTROL},
        {"editBox", true, gui::EGUIET_EDIT_BOX},
        {"spinBox", true, gui::EGUIET_SPIN_BOX},
        {"listBox", true, gui::EGUIET_LIST_BOX},
        {"comboBox", true, gui::EGUIET_COMBO_BOX},
        {"messageBox", true, gui::EGUIET_MESSAGE_BOX},
        {"colorSelectDialog", true, gui::EGUIET_COLOR_SELECT_DIALOG, true},
        {"meshViewer", true, gui::EGUIET_MESH_VIEWER},
        {"fileOpenDialog", true, gui::EGUIET_FILE_OPEN_DIALOG, true},
    };
    // The kinds that keep the rectangle (0, 0)-(100, 100) they are made
    // with; a context menu takes the height of its items at once.
    const std::set<gui::EElementType> sized = {
        gui::EGUIET_BUTTON,      gui::EGUIET_CHECK_BOX,   gui::EGUIET_COMBO_BOX,   gui::EGUIET_EDIT_BOX,
        gui::EGUIET_LIST_BOX,    gui::EGUIET_MESH_VIEWER, gui::EGUIET_SCROLL_BAR,  gui::EGUIET_SPIN_BOX,
        gui::EGUIET_STATIC_TEXT, gui::EGUIET_TAB,         gui::EGUIET_TAB_CONTROL, gui::EGUIET_TABLE,
        gui::EGUIET_WINDOW,
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name != nullptr ? c.name : "null");
        const boost::intrusive_ptr<IGUIElement> element = environment->addElement(c.name, window.get());
        EXPECT_EQ(static_cast<bool>(element), c.made);
        if (element) {
            EXPECT_EQ(element->getType(), c.type);
            // For the two modal dialogs the checks on kind and parent move one level up to the
            // screen, which is what the window receives as its child.
            IGUIElement* holder = c.onModalScreen ? element->getParent() : element.get();
            ASSERT_NE(holder, nullptr);
            EXPECT_EQ(holder->getType(), c.onModalScreen ? gui::EGUIET_MODAL_SCREEN : c.type);
            EXPECT_EQ(holder->getParent(), window.get());
            EXPECT_EQ(element->getID(), -1);
            if (sized.count(c.type) != 0) {
                EXPECT_EQ(element->getRelativePosition(), recti(0, 0, 100, 100));
            }
        }
    }
    // A message box made by name has no answer buttons.
    const auto box = environment->addElement("messageBox");
    ASSERT_TRUE(box);
    EXPECT_FALSE(static_cast<gui::CGUIMessageBox*>(box.get())->getOkButton());
    EXPECT_EQ(static_cast<gui::CGUIMessageBox*>(box.get())->getFlags(), 0);
    // A scroll bar made by name is vertical.
    const auto bar = environment->addElement("scrollBar");
    ASSERT_TRUE(bar);
    EXPECT_FALSE(static_cast<gui::CGUIScrollBar*>(bar.get())->isHorizontal());
}

TEST_F(GUIFilesTest, TheFactorysSecondNamesMakeWhatTheFirstMake)
{
    gui::IGUIElementFactory* factory = environment->getDefaultElementFactory();
    const boost::intrusive_ptr<IGUIElement> holder = environment->addElement("window");
    const auto byName = factory->addGUIElementByName("meshViewer", holder.get());
    ASSERT_TRUE(byName);
    EXPECT_EQ(byName->getType(), gui::EGUIET_MESH_VIEWER);
    EXPECT_EQ(byName->getParent(), holder.get());
    EXPECT_FALSE(factory->addGUIElementByName("MeshViewer", holder.get()));
    const auto byType = factory->addGUIElement(gui::EGUIET_EDIT_BOX, holder.get());
    ASSERT_TRUE(byType);
    EXPECT_EQ(byType->getType(), gui::EGUIET_EDIT_BOX);
    EXPECT_FALSE(factory->addGUIElement(gui::EGUIET_ROOT, holder.get()));
    // The two elements made here join the three parts the window brings with it. The refused name
    // and the refused type add nothing.
    EXPECT_EQ(holder->getChildren().size(), 2u + 3u);
}

// Makes one kind under its own name, after the default factory declined.
class GadgetFactory : public gui::IGUIElementFactory {
public:
    explicit GadgetFactory(gui::IGUIEnvironment* environment) : m_Environment(environment) {}
    boost::intrusive_ptr<IGUIElement> addElementByTypeName(const char* typeName, IGUIElement* parent) override
    {
        // Each request is noted before it is judged, so the list shows declined names too; a null
        // name is noted as an empty string.
        asked.push_back(typeName != nullptr ? typeName : "");
        if (typeName == nullptr || std::string(typeName) != "gadget") {
            return nullptr;
        }
        return m_Environment->addButton(recti(1, 2, 3, 4), parent, 77);
    }
    boost::intrusive_ptr<IGUIElement> addElementByType(gui::EElementType, IGUIElement*) override { return nullptr; }
    s32 getCreatableTypeCount() const override { return 1; }
    gui::EElementType getCreatableType(s32) const override { return gui::EGUIET_BUTTON; }
    const char* getCreatableTypeName(s32 index) const override { return index == 0 ? "gadget" : nullptr; }
    const char* getTypeNameOfType(gui::EElementType) const override { return nullptr; }
    std::vector<std::string> asked;

private:
    // A plain pointer that keeps nothing alive, so the factory can be asked for a gadget only
    // while its environment exists.
    gui::IGUIEnvironment* m_Environment;
};

TEST_F(GUIFilesTest, ASecondFactoryIsAskedOnlyAfterTheDefaultDeclines)
{
    boost::intrusive_ptr<GadgetFactory> gadgets(new GadgetFactory(environment.get()));
    environment->registerElementFactory(gadgets.get());
    environment->registerElementFactory(nullptr);
    EXPECT_EQ(environment->getElementFactoryCount(), 2);
    EXPECT_EQ(environment->getElementFactory(1), gadgets.get());

    // The default factory comes first and makes the button, so the second must not have been
    // asked. Both gadget and gizmo get through to the second, which makes only the gadget.
    EXPECT_TRUE(environment->addElement("button"));
    EXPECT_TRUE(gadgets->asked.empty());
    const auto gadget = environment->addElement("gadget");
    ASSERT_TRUE(gadget);
    EXPECT_EQ(gadget->getID(), 77);
    EXPECT_FALSE(environment->addElement("gizmo"));
    EXPECT_EQ(gadgets->asked, (std::vector<std::string>{"gadget", "gizmo"}));
}

TEST_F(GUIFilesTest, ANewSkinHasTheBuiltInFontAndIsNotMadeCurrent)
{
    gui::IGUISkin* before = skin();
    const boost::intrusive_ptr<gui::IGUISkin> made = environment->createSkin(gui::EGST_BURNING_SKIN);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->getType(), gui::EGST_BURNING_SKIN);
    EXPECT_EQ(made->getFont(gui::IGUISkin::kDefaultFont), environment->getBuiltInFont().get());
    // Without this check, two null fonts would also pass as equal.
    EXPECT_NE(made->getFont(gui::IGUISkin::kDefaultFont), nullptr);
    EXPECT_EQ(skin(), before);
}

// A window holding a button (with a tooltip text) and a modal screen
// holding a second window.
class GUIFilesRoundTripTest : public GUIFilesTest {
protected:
    void SetUp() override
    {
        GUIFilesTest::SetUp();
        // The caption holds the character 0x1F600. Less 0x10000 that is 0xF600, whose upper ten
        // bits 0x3D and lower ten bits 0x200 give the units 0xD83D and 0xDE00. Written low byte
        // first, they are the bytes 3D D8 00 DE that the file test looks for.
        window = environment->addWindow(recti(10, 20, 210, 170), false, kWideCaption, nullptr, 7);
        window->setName("main");
        button = environment->addButton(recti(5, 30, 85, 50), window.get(), 8, L"Go", L"Starts the race");
        button->setEnabled(false);
        button->setTabOrder(3);
        modal = environment->addModalScreen(nullptr);
        inner = environment->addWindow(recti(50, 60, 150, 120), false, L"Inner", modal.get(), 9);
        inner->setToolTipText(L"Modal");
        // The order is left, right, top, bottom. The four values differ, so two edges swapped on
        // the way through the file would show when they are read back.
        inner->setAlignment(gui::EGUIA_LOWERRIGHT, gui::EGUIA_SCALE, gui::EGUIA_UPPERLEFT, gui::EGUIA_CENTER);
    }

    boost::intrusive_ptr<gui::IGUIWindow> window;
    boost::intrusive_ptr<gui::IGUIButton> button;
    boost::intrusive_ptr<IGUIElement> modal;
    boost::intrusive_ptr<gui::IGUIWindow> inner;
};

TEST_F(GUIFilesRoundTripTest, TheFileIsUTF16WithTheRootsAttributesThenTheTree)
{
    // The inner window's tooltip is up when the file is written.
    dispatchMouse(zkf::IET_MOUSE_MOVED, -1, 100, 100);
    // The mouse rests at (100, 100), inside the inner window, which spans (50, 60) to (150, 120).
    // The clock has to move on before the draw, which then brings the tooltip up.
    advance(1500);
    environment->drawAll();
    ASSERT_NE(environment->getToolTip(), nullptr);

    ASSERT_TRUE(environment->saveGUI("tree.xml"));
    const std::string bytes = folder.read("tree.xml");
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE", 2));
    EXPECT_EQ(bytes.size() % 2, 0u);
    const std::string text = unitsAsText(bytes);
    // Every line ends in CR LF.
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
        // Guards the look at the character before, which does not exist for a line feed at the
        // very start.
        ASSERT_GT(at, 0u);
        EXPECT_EQ(text[at - 1], '\r') << at;
    }
    // Other text may lie between the pieces; only their order counts. The first closing element
    // tag ends the button and the second ends the main window, so the inner window that follows is
    // a sibling of the main one and not its child.
    const std::vector<std::string> inOrder = {
        "<?xml",
        "<tessel_gui>",
        "<attributes>",
        "name=\"Skin\" value=\"windowsMetallic\"",
        "name=\"3DDarkShadow\"",
        "name=\"directory\"",
        "</attributes>",
        "<element type=\"window\">",
        "name=\"Name\" value=\"main\"",
        "<element type=\"button\">",
        "name=\"Caption\" value=\"Go\"",
        "</element>",
        "</element>",
        // The modal screen has no tags: its window follows one level up.
        "<element type=\"window\">",
        "name=\"Caption\" value=\"Inner\"",
        "</element>",
        "</tessel_gui>",
    };
    size_t at = 0;
    for (const std::string& piece : inOrder) {
        // The search goes on behind the previous find, so a piece that occurs only earlier in the
        // file does not count.
        const size_t found = text.find(piece, at);
        ASSERT_NE(found, std::string::npos) << piece << " after " << at << " in\n" << text;
        at = found + piece.size();
    }
    // Neither the modal screen nor the tooltip that is up while saving may leave a tag in the
    // file.
    EXPECT_EQ(text.find("modalScreen"), std::string::npos);
    EXPECT_EQ(text.find("staticText"), std::string::npos);
    EXPECT_EQ(text.find("scrollBar"), std::string::npos);
    // The smiling face is one surrogate pair.
    EXPECT_NE(bytes.find(std::string("\x3D\xD8\x00\xDE", 4)), std::string::npos);
}

TEST_F(GUIFilesRoundTripTest, AClearedEnvironmentReadsTheSameTreeBack)
{
    ASSERT_TRUE(environment->saveGUI("tree.xml"));
    // The fixture's references are dropped before the clear, so no old element lives on beside the
    // ones read from the file.
    window = nullptr;
    button = nullptr;
    modal = nullptr;
    inner = nullptr;
    environment->clear();
    ASSERT_TRUE(environment->getChildren().empty());

    ASSERT_TRUE(environment->loadGUI("tree.xml"));
    const IGUIElement::Children& top = environment->getChildren();
    // Two at the top: the main window, and the inner one whose modal screen was not written.
    ASSERT_EQ(top.size(), 2u);
    IGUIElement* main = top[0].get();
    IGUIElement* second = top[1].get();
    EXPECT_EQ(main->getType(), gui::EGUIET_WINDOW);
    EXPECT_EQ(main->getID(), 7);
    EXPECT_STREQ(main->getName(), "main");
    EXPECT_EQ(std::wstring(main->getText()), kWideCaption);
    EXPECT_EQ(main->getRelativePosition(), recti(10, 20, 210, 170));
    EXPECT_EQ(main->getAbsolutePosition(), recti(10, 20, 210, 170));
    EXPECT_TRUE(main->isVisible());

    IGUIElement* loadedButton = nullptr;
    for (const auto& child : main->getChildren()) {
        // A window comes with parts of its own when it is created. They are skipped, so what
        // remains has to be the button from the file.
        if (!child->isInternalPart()) {
            EXPECT_EQ(loadedButton, nullptr) << "one button only";
            loadedButton = child.get();
        }
    }
    ASSERT_NE(loadedButton, nullptr);
    EXPECT_EQ(loadedButton->getType(), gui::EGUIET_BUTTON);
    EXPECT_EQ(loadedButton->getID(), 8);
    EXPECT_EQ(std::wstring(loadedButton->getText()), L"Go");
    EXPECT_EQ(loadedButton->getRelativePosition(), recti(5, 30, 85, 50));
    EXPECT_FALSE(loadedButton->isEnabled());
    EXPECT_EQ(loadedButton->getTabOrder(), 3);

    // The modal screen's window, one level up.
    EXPECT_EQ(second->getType(), gui::EGUIET_WINDOW);
    EXPECT_EQ(second->getID(), 9);
    EXPECT_EQ(second->getRelativePosition(), recti(50, 60, 150, 120));
    EXPECT_EQ(second->getAlignLeft(), gui::EGUIA_LOWERRIGHT);
    EXPECT_EQ(second->getAlignRight(), gui::EGUIA_SCALE);
    EXPECT_EQ(second->getAlignBottom(), gui::EGUIA_CENTER);
}

TEST_F(GUIFilesRoundTripTest, SavingFromAStartElementWritesThatSubtreeOnly)
{
    ASSERT_TRUE(environment->saveGUI("window.xml", window.get()));
    const std::string text = unitsAsText(folder.read("window.xml"));
    // Saved from a start element, the file begins at the window's own tag instead of the common
    // root, and the inner window lies outside the subtree.
    EXPECT_EQ(text.find("tessel_gui"), std::string::npos);
    EXPECT_EQ(text.find("Inner"), std::string::npos);
    EXPECT_NE(text.find("<element type=\"button\">"), std::string::npos);

    environment->clear();
    const auto holder = environment->addButton(recti(0, 0, 300, 300), nullptr, 50);
    // The holder takes the place of the environment: the window goes under it, and the environment
    // is left with the holder as its one child.
    ASSERT_TRUE(environment->loadGUI("window.xml", holder.get()));
    ASSERT_EQ(holder->getChildren().size(), 1u);
    EXPECT_EQ(holder->getChildren()[0]->getID(), 7);
    EXPECT_EQ(environment->getChildren().size(), 1u);
}

TEST_F(GUIFilesTest, SavingFailsWithoutAFile)
{
    // The cast picks the overload that takes an open file, since a bare null would fit a file name
    // as well.
    EXPECT_FALSE(environment->saveGUI(static_cast<io::IWriteFile*>(nullptr)));
    EXPECT_FALSE(environment->saveGUI("no/such/folder/gui.xml"));
    boost::intrusive_ptr<gui::CGUIEnvironment> bare(new gui::CGUIEnvironment(nullptr, driver.get(), nullptr));
    EXPECT_FALSE(bare->saveGUI("gui.xml"));
}

TEST_F(GUIFilesTest, TheSkinIsReplacedOnlyByAnotherKnownKind)
{
    // Only burning names a kind that is both known and different from the current one.
    // windowsMetallic is current already, plastic is not a known name and Burning fails on its
    // capital letter, so these three keep the skin object.
    const struct {
        const char* skinName;
        gui::ESkinType kind;
        bool replaced;
    } cases[] = {
        {"burning", gui::EGST_BURNING_SKIN, true},
        {"windowsMetallic", gui::EGST_WINDOWS_METALLIC, false},
        {"plastic", gui::EGST_WINDOWS_METALLIC, false},
        {"Burning", gui::EGST_WINDOWS_METALLIC, false},
    };
    for (const auto& c : cases) {
        // Each case starts from a new metallic skin, which undoes the switch and the size of 21
        // left by the case before.
        environment->setSkin(environment->createSkin(gui::EGST_WINDOWS_METALLIC).get());
        // Holding a reference keeps the old skin's address from being used again for a new one,
        // which would make the pointer comparison below meaningless.
        const boost::intrusive_ptr<gui::IGUISkin> before = skin();
        writeConverted("skin.xml", std::string("<?xml version=\"1.0\"?>\n<tessel_gui>\n<attributes>\n"
                                               "<enum name=\"Skin\" value=\"") +
                                       c.skinName +
                                       "\" />\n<int name=\"ScrollBarSize\" value=\"21\" />\n"
                                       "</attributes>\n</tessel_gui>\n");
        ASSERT_TRUE(environment->loadGUI("skin.xml")) << c.skinName;
        EXPECT_EQ(skin()->getType(), c.kind) << c.skinName;
        EXPECT_EQ(skin() != before.get(), c.replaced) << c.skinName;
        // The settings reach the skin that is current after the switch.
        EXPECT_EQ(skin()->getSize(gui::IGUISkin::kScrollBarWidth), 21) << c.skinName;
        EXPECT_NE(skin()->getFont(gui::IGUISkin::kDefaultFont), nullptr) << c.skinName;
    }
}

TEST_F(GUIFilesTest, UnknownTypesAndTagsAreLoggedAndSkipped)
{
    // The button lies inside an element that cannot be made, the window inside a tag that is no
    // GUI element. Both are still read and go to the nearest level that exists, here the
    // environment.
    writeConverted("odd.xml",
                   "<?xml version=\"1.0\"?>\n"
                   "<tessel_gui>\n"
                   "  <element type=\"gizmo\">\n"
                   "    <attributes><int name=\"Id\" value=\"5\" /></attributes>\n"
                   "    <element type=\"button\">\n"
                   "      <attributes><int name=\"Id\" value=\"6\" /><bool name=\"Visible\" value=\"true\" />"
                   "</attributes>\n"
                   "    </element>\n"
                   "  </element>\n"
                   "  <widget size=\"3\"><element type=\"window\"><attributes><int name=\"Id\" value=\"11\" />"
                   "</attributes></element></widget>\n"
                   "</tessel_gui>\n");
    ASSERT_TRUE(environment->loadGUI("odd.xml"));
    EXPECT_EQ(logged("Could not create GUI element of unknown type", "gizmo", ELL_INFORMATION), 1u);
    EXPECT_EQ(logged("Found unknown element in tessel GUI file", "widget", ELL_INFORMATION), 1u);
    EXPECT_FALSE(environment->findElementById(5));
    const auto button = environment->findElementById(6);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->getParent(), environment.get());
    EXPECT_TRUE(button->isVisible());
    // The unknown tag's content is read as part of the level it sits in.
    const auto window = environment->findElementById(11);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->getParent(), environment.get());
}

TEST_F(GUIFilesTest, AFileLoadedUnderAParentLeavesTheEnvironmentAlone)
{
    const auto holder = environment->addButton(recti(0, 0, 300, 300), nullptr, 50);
    gui::IGUISkin* before = skin();
    writeConverted("part.xml",
                   "<?xml version=\"1.0\"?>\n<tessel_gui>\n"
                   "<attributes><enum name=\"Skin\" value=\"burning\" /></attributes>\n"
                   "<element type=\"button\"><attributes><int name=\"Id\" value=\"4\" />"
                   "<rect name=\"Rect\" value=\"1, 2, 31, 22\" /></attributes></element>\n"
                   "</tessel_gui>\n");
    ASSERT_TRUE(environment->loadGUI("part.xml", holder.get()));
    // With a parent given, the skin named in the file is passed over and only the elements are
    // taken. The same attribute switches the skin when a file is loaded without a parent.
    EXPECT_EQ(skin(), before);
    EXPECT_EQ(skin()->getType(), gui::EGST_WINDOWS_METALLIC);
    const auto button = environment->findElementById(4);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->getParent(), holder.get());
    EXPECT_EQ(button->getRelativePosition(), recti(1, 2, 31, 22));
}

TEST_F(GUIFilesTest, FilesThatCannotBeReadReportWhy)
{
    // The two overloads log texts that differ in case, gui for a name and GUI for a file, and the
    // comparison is exact. A null file has no name to give, so its hint is empty.
    EXPECT_FALSE(environment->loadGUI("missing.xml"));
    EXPECT_EQ(logged("Unable to open gui file", "missing.xml", ELL_ERROR), 1u);
    EXPECT_FALSE(environment->loadGUI(static_cast<io::IReadFile*>(nullptr)));
    EXPECT_EQ(logged("Unable to open GUI file", "", ELL_ERROR), 1u);

    // Lengths are given where the bytes contain zeros, which would otherwise end the string early.
    // cut.xml has the two bytes of the mark and five characters of two bytes each, 2 + 5 * 2 = 12,
    // and stops inside the opening tag.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"words.xml", "just some words, no markup"},
        {"empty.xml", ""},
        {"cut.xml", std::string("\xFF\xFE<\0t\0e\0s\0s\0", 12)},
        {"binary.xml", std::string("\x00\x01\x02\x03\xFE\xFF\x80", 7)},
    };
    for (const auto& c : cases) {
        folder.write(c.name, c.bytes);
        EXPECT_FALSE(environment->loadGUI(c.name)) << c.name;
        // The hint is the file's name and differs for each case, so the count is one although the
        // log is not cleared between cases.
        EXPECT_EQ(logged("GUI is not a valid XML file", c.name, ELL_ERROR), 1u) << c.name;
    }
    EXPECT_TRUE(environment->getChildren().empty());
}

TEST_F(GUIFilesTest, DeepNestingStopsTheLoadInsteadOfTheStack)
{
    std::string nested = "<?xml version=\"1.0\"?>\n<tessel_gui>";
    // The 5000 levels are closed again below, so the file is well-formed and its depth is the one
    // reason to refuse it.
    for (int i = 0; i < 5000; ++i) {
        nested += "<element type=\"button\">";
    }
    for (int i = 0; i < 5000; ++i) {
        nested += "</element>";
    }
    nested += "</tessel_gui>\n";
    writeConverted("deep.xml", nested);
    EXPECT_FALSE(environment->loadGUI("deep.xml"));
    EXPECT_EQ(logged("GUI file nests its elements too deeply", "deep.xml", ELL_ERROR), 1u);
}

}  // namespace

namespace {

// Every attribute of `element` as "name=value" lines, in writing order.
std::vector<std::string> attributeLines(const IGUIElement& element)
{
    boost::intrusive_ptr<io::CAttributes> attributes(new io::CAttributes());
    // Collects what the element would write to a file, with each value turned into text whatever
    // its type. Comparing two such lists compares names, values and order at once, but only for
    // settings that are written.
    element.serializeAttributes(attributes.get());
    std::vector<std::string> lines;
    for (s32 i = 0; i < attributes->getAttributeCount(); ++i) {
        const std::wstring value = attributes->getStringW(i);
        // Narrowing each wide character to one byte keeps ASCII text as it is, which is enough for
        // the captions used here.
        lines.push_back(std::string(attributes->getAttributeName(i)) + "=" + std::string(value.begin(), value.end()));
    }
    return lines;
}

TEST_F(GUIFilesTest, TheSimpleElementsAreMadeByNameAndReadBackAlike)
{
    const boost::intrusive_ptr<IGUIElement> window = environment->addElement("window");
    ASSERT_TRUE(window);
    window->setDesiredRect(recti(10, 10, 300, 250));
    // The order matters: the elements are made, listed and read back in this order, so the index
    // from 0 to 3 also decides which cast fits further down.
    const char* const names[] = {"staticText", "image", "checkBox", "inOutFader"};
    std::vector<std::vector<std::string>> written;
    for (const char* name : names) {
        const boost::intrusive_ptr<IGUIElement> element = environment->addElement(name, window.get());
        ASSERT_TRUE(element) << name;
        EXPECT_STREQ(element->getTypeName(), name);
        element->setText(L"caption");
        element->setDesiredRect(recti(5, 30, 150, 60));
    }
    std::vector<IGUIElement*> made;
    for (const auto& child : window->getChildren()) {
        if (!child->isInternalPart()) {
            made.push_back(child.get());
        }
    }
    ASSERT_EQ(made.size(), 4u);
    // Each kind is given settings of its own, so the comparison covers more than the text and the
    // rectangle that the four have in common.
    auto& text = static_cast<gui::IGUIStaticText&>(*made[0]);
    text.setOverrideColor(video::SColor(0xFF102030));
    text.setTextAlignment(gui::EGUIA_CENTER, gui::EGUIA_LOWERRIGHT);
    text.setDrawBorder(true);
    auto& image = static_cast<gui::IGUIImage&>(*made[1]);
    image.setColor(video::SColor(0x80FF8040));
    image.setScaleImage(true);
    static_cast<gui::IGUICheckBox&>(*made[2]).setChecked(true);
    static_cast<gui::IGUIInOutFader&>(*made[3]).setColor(video::SColor(0xFF00FF00), video::SColor(0x1000FF00));
    for (IGUIElement* element : made) {
        // Taken before the clear, because the plain pointers in made do not keep the elements
        // alive.
        written.push_back(attributeLines(*element));
    }

    ASSERT_TRUE(environment->saveGUI("simple.xml"));
    environment->clear();
    ASSERT_TRUE(environment->loadGUI("simple.xml"));
    ASSERT_EQ(environment->getChildren().size(), 1u);
    std::vector<IGUIElement*> read;
    for (const auto& child : environment->getChildren()[0]->getChildren()) {
        if (!child->isInternalPart()) {
            read.push_back(child.get());
        }
    }
    // The count is checked first because names and written hold four entries each and are read
    // with the same index below.
    ASSERT_EQ(read.size(), 4u);
    for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_STREQ(read[i]->getTypeName(), names[i]);
        EXPECT_EQ(attributeLines(*read[i]), written[i]) << names[i];
    }
    // Looks at the state itself, since equal attribute lines would not reveal a setting that is
    // missing from both.
    EXPECT_TRUE(static_cast<gui::IGUICheckBox*>(read[2])->isChecked());
}

}  // namespace
