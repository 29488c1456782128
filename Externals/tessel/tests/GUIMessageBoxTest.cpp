/*
 * Tests message boxes from layout to answer: the row of buttons made from flags, the height fitted
 * to the text, answers by key and by click, and saving and loading. An answer travels from a key
 * or a button to the box, which notifies its parent and then leaves it, so the tests read the
 * parent's notices and its list of children. Since that removal can free the box in the middle of
 * its own event handling, some tests hold a reference and others purposely do not. Expected
 * positions are worked out from the skin's sizes, which the fixture repeats as constants.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "FileTestFolder.h"
#include "GUIElementFixtures.h"
#include "tessel/gui/CGUIMessageBox.h"
#include "tessel/gui/EMessageBoxFlags.h"
#include "tessel/gui/GUIKeyCodes.h"
#include "tessel/gui/IGUIButton.h"
#include "tessel/gui/IGUISkin.h"
#include "tessel/gui/IGUIStaticText.h"
#include "tessel/io/CAttributes.h"
#include "tessel/io/CFileSystem.h"

namespace {

using namespace tessel;
using guitest::recti;

// A message box that counts its destruction.
class CountedMessageBox : public gui::CGUIMessageBox {
public:
    // The counter is kept by reference and raised in the destructor, so it has to outlive the box.
    // The constructor attaches the box to its parent, which then owns a reference.
    CountedMessageBox(gui::IGUIEnvironment* environment, s32 flags, gui::IGUIElement* parent, int& destroyed)
        : gui::CGUIMessageBox(environment, L"Counted", L"Gone soon", flags, parent, -1, recti(50, 50, 350, 250)),
          m_Destroyed(destroyed)
    {
    }
    ~CountedMessageBox() override { ++m_Destroyed; }

private:
    int& m_Destroyed;
};

// Boxes 300 wide (the skin's message-box size 4), inside the 400 x 300
// parent; the skin's button height 30, button width 80 and window button
// width 15 lay them out.
class GUIMessageBoxTest : public guitest::ElementTest {
protected:
    void SetUp() override
    {
        ElementTest::SetUp();
        // Set before a box is made, because the layout is computed from the skin when the box is
        // built.
        environment->getSkin()->setSize(gui::CGUIMessageBox::kWidthSize, 300);
    }

    boost::intrusive_ptr<gui::CGUIMessageBox> addBox(s32 flags, const wchar_t* text = L"Sure?")
    {
        const auto box = environment->addMessageBox(L"Question", text, false, flags, parent.get(), 9);
        // The result is null if the environment refuses to make a box, and the cast passes that
        // on, so tests assert the box before using it.
        return static_cast<gui::CGUIMessageBox*>(box.get());
    }
    bool inParent(const gui::IGUIElement* element) const
    {
        // Looks at direct children and compares addresses without using the element, which may
        // thus already have been detached.
        for (const auto& child : parent->getChildren()) {
            if (child.get() == element) {
                return true;
            }
        }
        return false;
    }

    static constexpr s32 kButtonWidth = 80;
    static constexpr s32 kButtonHeight = 30;
    static constexpr s32 kWindowButton = 15;
    // The title bar is its button's 15 plus 2, so 17; the rows below start from there.
    static constexpr s32 kTitle = kWindowButton + 2;
};

TEST_F(GUIMessageBoxTest, TheFlagsGiveACentredRowOfButtonsAndTheFirstTakesTheFocus)
{
    const struct {
        s32 flags;
        std::vector<const wchar_t*> texts;
    } cases[] = {
        {gui::EMBF_YES | gui::EMBF_NO, {L"Yes", L"No"}},
        {0, {}},
        {gui::EMBF_OK, {L"OK"}},
        {gui::EMBF_OK | gui::EMBF_CANCEL | gui::EMBF_YES | gui::EMBF_NO, {L"OK", L"Cancel", L"Yes", L"No"}},
        {gui::EMBF_NO | gui::EMBF_CANCEL, {L"Cancel", L"No"}},
    };
    for (const auto& c : cases) {
        const auto box = addBox(c.flags);
        ASSERT_TRUE(box) << c.flags;
        EXPECT_EQ(box->getType(), gui::EGUIET_MESSAGE_BOX);
        EXPECT_STREQ(box->getTypeName(), "messageBox");
        EXPECT_EQ(box->getParent(), parent.get());
        EXPECT_EQ(box->getID(), 9);
        EXPECT_EQ(std::wstring(box->getText()), L"Question");
        // The title bar keeps only its close button.
        EXPECT_EQ(box->getCloseButton()->getParent(), box.get());
        // The two buttons still exist and can be asked for, but they have been taken off the box.
        EXPECT_EQ(box->getMinimizeButton()->getParent(), nullptr);
        EXPECT_EQ(box->getMaximizeButton()->getParent(), nullptr);

        const s32 width = box->getAbsoluteClippingRect().getWidth();
        EXPECT_EQ(width, 300);
        const s32 textHeight = box->getStaticText()->getTextHeight();
        std::vector<boost::intrusive_ptr<gui::IGUIButton>> buttons;
        // Asked for in the order of the row. A button that was not requested is null and skipped,
        // so the remaining ones line up with the expected texts.
        for (const auto& button :
             {box->getOkButton(), box->getCancelButton(), box->getYesButton(), box->getNoButton()}) {
            if (button) {
                buttons.push_back(button);
            }
        }
        ASSERT_EQ(buttons.size(), c.texts.size()) << c.flags;
        const s32 step = kButtonWidth + kWindowButton;
        // The message starts at 17 + 15 = 32, and the buttons 15 below its end, at 47 plus the
        // text's height.
        const s32 top = kTitle + kButtonHeight / 2 + kButtonHeight / 2 + textHeight;
        // Two buttons take 2 * 95 = 190, so the first starts at (300 - 190) / 2 = 55 and the
        // second at 150. Four take 380, more than the box is wide, and the row starts at -40.
        s32 left = (width - static_cast<s32>(buttons.size()) * step) / 2;
        for (size_t i = 0; i < buttons.size(); ++i) {
            EXPECT_EQ(buttons[i]->getRelativePosition(), recti(left, top, left + kButtonWidth, top + kButtonHeight))
                << c.flags << " button " << i;
            EXPECT_EQ(std::wstring(buttons[i]->getText()), c.texts[i]);
            // Being an internal part is what keeps the buttons out of a saved file; they are made
            // again from the flags.
            EXPECT_TRUE(buttons[i]->isInternalPart());
            left += step;
        }
        // The box had the focus, so its first button has it now.
        const gui::IGUIElement* first = buttons.empty() ? static_cast<gui::IGUIElement*>(box.get()) : buttons[0].get();
        EXPECT_EQ(environment->getFocus().get(), first) << c.flags;
        box->remove();
    }
}

TEST_F(GUIMessageBoxTest, ALongerMessageMakesTheBoxTallerStillCentredAndAsWide)
{
    const auto shortBox = addBox(gui::EMBF_OK, L"One line.");
    const auto longBox = addBox(gui::EMBF_OK,
                                L"A message long enough to be broken into several lines by the box's "
                                L"word wrap, each of them as high as the font, so the box grows.");
    ASSERT_TRUE(shortBox && longBox);
    const s32 shortText = shortBox->getStaticText()->getTextHeight();
    const s32 longText = longBox->getStaticText()->getTextHeight();
    ASSERT_GT(shortText, 0);
    // The text wraps at 220 pixels, the box's 300 less the button width, and must need at least
    // three lines for the test to mean anything.
    EXPECT_GE(longText, 3 * shortText);
    for (const auto& box : {shortBox, longBox}) {
        const recti& placed = box->getRelativePosition();
        const s32 textHeight = box->getStaticText()->getTextHeight();
        // The buttons start at 47 plus the text's height and are 30 high, so they end at 77 plus
        // the text, which leaves 15 below them in a box of 92 plus the text.
        const s32 height = 75 + textHeight + kTitle;
        EXPECT_EQ(placed.getHeight(), height);
        // The box grows from its middle: its upper edge moves up by half of the extra height,
        // while x stays at (400 - 300) / 2 = 50.
        EXPECT_EQ(placed.UpperLeftCorner.Y, (300 - height) / 2);
        EXPECT_EQ(placed.UpperLeftCorner.X, 50);
        EXPECT_EQ(placed.getWidth(), 300);
        // The message lies under the title, as high as its text.
        EXPECT_EQ(box->getStaticText()->getRelativePosition(),
                  recti(kButtonWidth / 2, kTitle + kButtonHeight / 2, 300 - kButtonWidth + kButtonWidth / 2,
                        kTitle + kButtonHeight / 2 + textHeight));
    }
    EXPECT_GT(longBox->getRelativePosition().getHeight(), shortBox->getRelativePosition().getHeight());
}

TEST_F(GUIMessageBoxTest, KeysPressButtonsAndTheirReleaseAnswers)
{
    constexpr int kPress = zkf::IET_KEY_PRESSED;
    constexpr int kRelease = zkf::IET_KEY_RELEASED;
    constexpr int kY = gui::CGUIMessageBox::kKeyY;
    constexpr int kN = gui::CGUIMessageBox::kKeyN;
    struct SKey {
        int type;
        int code;
    };
    // A press only arms the box; the answer comes with a release and is chosen by the key
    // released, so Y down and Return up answers OK. A second press of Escape undoes the first, and
    // a release with nothing armed is ignored. Escape still answers Cancel in a box without
    // buttons, whereas Return needs an OK button.
    const struct {
        const char* name;
        s32 flags;
        std::vector<SKey> keys;
        std::vector<int> answers;
    } cases[] = {
        {"Return with OK",
         gui::EMBF_OK,
         {{kPress, gui::kKeyEnter}, {kRelease, gui::kKeyEnter}},
         {gui::GUI_MESSAGE_BOX_OK}},
        {"Return without OK", gui::EMBF_YES | gui::EMBF_NO, {{kPress, gui::kKeyEnter}, {kRelease, gui::kKeyEnter}}, {}},
        {"a release without a press", gui::EMBF_OK, {{kRelease, gui::kKeyEnter}}, {}},
        {"Y pressed, Return released",
         gui::EMBF_OK | gui::EMBF_YES,
         {{kPress, kY}, {kRelease, gui::kKeyEnter}},
         {gui::GUI_MESSAGE_BOX_OK}},
        {"Y with Yes", gui::EMBF_YES | gui::EMBF_NO, {{kPress, kY}, {kRelease, kY}}, {gui::GUI_MESSAGE_BOX_YES}},
        {"N with No", gui::EMBF_YES | gui::EMBF_NO, {{kPress, kN}, {kRelease, kN}}, {gui::GUI_MESSAGE_BOX_NO}},
        {"Escape pressed twice",
         gui::EMBF_OK | gui::EMBF_CANCEL,
         {{kPress, gui::kKeyEscape}, {kPress, gui::kKeyEscape}, {kRelease, gui::kKeyEscape}},
         {}},
        {"Escape with Cancel",
         gui::EMBF_OK | gui::EMBF_CANCEL,
         {{kPress, gui::kKeyEscape}, {kRelease, gui::kKeyEscape}},
         {gui::GUI_MESSAGE_BOX_CANCEL}},
        {"Escape without buttons",
         0,
         {{kPress, gui::kKeyEscape}, {kRelease, gui::kKeyEscape}},
         {gui::GUI_MESSAGE_BOX_CANCEL}},
        {"Return without buttons", 0, {{kPress, gui::kKeyEnter}, {kRelease, gui::kKeyEnter}}, {}},
    };
    for (const auto& c : cases) {
        parent->heard.clear();
        const auto box = addBox(c.flags);
        ASSERT_TRUE(box) << c.name;
        for (const SKey& k : c.keys) {
            // Keys go straight to the box, past the button that has the focus, to test the box's
            // own handling.
            key(box.get(), k.type, k.code);
        }
        EXPECT_EQ(parent->notices(), c.answers) << c.name;
        for (const guitest::SHeard& heard : parent->heard) {
            // The parent also hears other kinds of events, such as focus changes. The range test
            // relies on Yes being the first and Cancel the last of the answers.
            if (heard.kind >= gui::GUI_MESSAGE_BOX_YES && heard.kind <= gui::GUI_MESSAGE_BOX_CANCEL) {
                EXPECT_EQ(heard.caller, box.get()) << c.name;
            }
        }
        // An answer takes the box away; otherwise it stays.
        EXPECT_EQ(inParent(box.get()), c.answers.empty()) << c.name;
        // Needed for the boxes that gave no answer; one that did has already left the parent, and
        // removing it again changes nothing.
        box->remove();
    }
}

TEST_F(GUIMessageBoxTest, EachButtonAndTheCloseButtonAnswerWhenClicked)
{
    // A button is clicked by pressing and releasing Return on it. The argument must stay alive
    // between the two keys, which the callers' temporaries do until the end of the statement.
    const auto clickByKey = [](gui::IGUIElement* button) {
        key(button, zkf::IET_KEY_PRESSED, gui::kKeyEnter);
        key(button, zkf::IET_KEY_RELEASED, gui::kKeyEnter);
    };
    const s32 all = gui::EMBF_OK | gui::EMBF_CANCEL | gui::EMBF_YES | gui::EMBF_NO;
    const struct {
        // A pointer to the getter, so that one loop can click each of the four buttons.
        boost::intrusive_ptr<gui::IGUIButton> (gui::CGUIMessageBox::*button)() const;
        int answer;
    } cases[] = {
        {&gui::CGUIMessageBox::getOkButton, gui::GUI_MESSAGE_BOX_OK},
        {&gui::CGUIMessageBox::getCancelButton, gui::GUI_MESSAGE_BOX_CANCEL},
        {&gui::CGUIMessageBox::getYesButton, gui::GUI_MESSAGE_BOX_YES},
        {&gui::CGUIMessageBox::getNoButton, gui::GUI_MESSAGE_BOX_NO},
    };
    for (const auto& c : cases) {
        parent->heard.clear();
        // Each answer removes its box, so every case needs a new one.
        const auto box = addBox(all);
        // Written with (*box).* because intrusive_ptr has no ->* operator.
        clickByKey(((*box).*c.button)().get());
        EXPECT_EQ(parent->notices(), std::vector<int>{c.answer});
        EXPECT_FALSE(inParent(box.get()));
    }
    // Without answer buttons the close button still answers Cancel.
    parent->heard.clear();
    const auto box = addBox(0);
    clickByKey(box->getCloseButton().get());
    EXPECT_EQ(parent->notices(), std::vector<int>{gui::GUI_MESSAGE_BOX_CANCEL});
    EXPECT_FALSE(inParent(box.get()));
}

// Only the parent holds the box: the answer frees it, inside the handlers of
// the box and of the clicked button, and nothing touches it afterwards.
TEST_F(GUIMessageBoxTest, AnAnswerFreesABoxOnlyItsParentHeld)
{
    // The lambda's own reference ends when it returns, so the pressed button is then held by the
    // box alone.
    const auto clickOk = [](gui::CGUIMessageBox* box) {
        const boost::intrusive_ptr<gui::IGUIButton> ok = box->getOkButton();
        gui::IGUIButton* button = ok.get();
        key(button, zkf::IET_KEY_PRESSED, gui::kKeyEnter);
        // The button alone keeps nothing alive now.
        return button;
    };
    int destroyed = 0;
    // Not deleted by the test: the parent holds the one reference, and the answer releases it.
    auto* box = new CountedMessageBox(environment.get(), gui::EMBF_OK, parent.get(), destroyed);
    gui::IGUIButton* ok = clickOk(box);
    // The release makes the button notify the box, which answers and leaves the parent. Box and
    // button are freed while this call is still running, so neither pointer may be used after it.
    key(ok, zkf::IET_KEY_RELEASED, gui::kKeyEnter);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(parent->notices(), std::vector<int>{gui::GUI_MESSAGE_BOX_OK});

    // The same through the environment's dispatch, by keys to the box.
    box = new CountedMessageBox(environment.get(), 0, parent.get(), destroyed);
    // The environment sends keys to the focused element, so the box needs the focus. That also
    // adds a second holder, which keeps the box alive past its answer until the focus is cleared
    // below.
    environment->setFocus(box);
    zkf::KeyEvent press(zkf::IET_KEY_PRESSED);
    press.mKeyCode = gui::kKeyEscape;
    environment->getEventReceiver().OnEvent(press);
    zkf::KeyEvent release(zkf::IET_KEY_RELEASED);
    release.mKeyCode = gui::kKeyEscape;
    // The box has no buttons, so releasing Escape answers Cancel and takes it off the parent.
    environment->getEventReceiver().OnEvent(release);
    EXPECT_EQ(parent->getChildren().size(), 0u);
    // The environment's focus is the last holder.
    EXPECT_EQ(destroyed, 1);
    environment->setFocus(nullptr);
    EXPECT_EQ(destroyed, 2);
}

TEST_F(GUIMessageBoxTest, TheEnvironmentPutsAModalBoxUnderANewModalScreenAndNeedsASkin)
{
    const auto modal = environment->addMessageBox(L"Modal", L"Text", true, gui::EMBF_OK, parent.get(), 3);
    ASSERT_TRUE(modal);
    // A modal box is not a direct child of the given parent: the modal screen sits between them.
    gui::IGUIElement* screen = modal->getParent();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->getType(), gui::EGUIET_MODAL_SCREEN);
    EXPECT_EQ(screen->getParent(), parent.get());
    // The box answers; the modal screen goes with its last child.
    key(modal.get(), zkf::IET_KEY_PRESSED, gui::kKeyEnter);
    key(modal.get(), zkf::IET_KEY_RELEASED, gui::kKeyEnter);
    // The answer still reaches the parent, through the modal screen.
    EXPECT_EQ(parent->notices(), std::vector<int>{gui::GUI_MESSAGE_BOX_OK});
    EXPECT_TRUE(parent->getChildren().empty());

    // Without a parent the root takes the box; its start rectangle is the
    // skin's size centred, before the box fits its height to the text.
    const auto rooted = environment->addMessageBox(nullptr, L"Text", false, 0);
    ASSERT_TRUE(rooted);
    EXPECT_EQ(rooted->getParent(), environment.get());
    EXPECT_EQ(rooted->getRelativePosition().UpperLeftCorner.X, 50);
    // A null title is turned into an empty one.
    EXPECT_EQ(std::wstring(rooted->getText()), L"");

    environment->setSkin(nullptr);
    // The layout needs the skin's sizes, so without a skin no box is made and the result is null.
    EXPECT_FALSE(environment->addMessageBox(L"No skin", L"Text", false, gui::EMBF_OK, parent.get()));
}

TEST_F(GUIMessageBoxTest, AttributesFollowTheBaseAndReadingThemRebuildsTheButtons)
{
    const auto box = addBox(gui::EMBF_OK | gui::EMBF_NO, L"Keep?");
    boost::intrusive_ptr<io::CAttributes> attributes(new io::CAttributes());
    box->serializeAttributes(attributes.get());
    const s32 count = attributes->getAttributeCount();
    ASSERT_GT(count, 5);
    // The box's own attributes come after those of its base classes, hence the last five. Files
    // are written in this order, so moving one changes what is saved.
    const char* own[] = {"OkayButton", "CancelButton", "YesButton", "NoButton", "MessageText"};
    for (s32 i = 0; i < 5; ++i) {
        EXPECT_STREQ(attributes->getAttributeName(count - 5 + i), own[i]);
    }
    EXPECT_STREQ(attributes->getAttributeName(0), "Id");
    EXPECT_TRUE(attributes->getBool("OkayButton"));
    EXPECT_FALSE(attributes->getBool("YesButton"));
    EXPECT_EQ(attributes->getStringW("MessageText"), L"Keep?");

    // These references keep the old buttons alive, so that the test can tell a reused button from
    // a new one and see the removed one without a parent.
    const boost::intrusive_ptr<gui::IGUIButton> oldOk = box->getOkButton();
    const boost::intrusive_ptr<gui::IGUIButton> oldNo = box->getNoButton();
    attributes->setBool("OkayButton", false);
    attributes->setBool("YesButton", true);
    attributes->setStringW("MessageText", L"Changed");
    // The four button attributes replace the flags as a whole: OK | No becomes Yes | No. The
    // button no longer wanted is detached, the missing one is made, and the one wanted before and
    // after stays the same object.
    box->deserializeAttributes(attributes.get());
    EXPECT_EQ(box->getFlags(), gui::EMBF_YES | gui::EMBF_NO);
    EXPECT_FALSE(box->getOkButton());
    EXPECT_EQ(oldOk->getParent(), nullptr);
    ASSERT_TRUE(box->getYesButton());
    EXPECT_EQ(box->getYesButton()->getParent(), box.get());
    EXPECT_EQ(box->getNoButton(), oldNo);
    EXPECT_EQ(std::wstring(box->getStaticText()->getText()), L"Changed");
    // The title was not changed in the attributes and must come through the reading as it was.
    EXPECT_EQ(std::wstring(box->getText()), L"Question");
}

// Every attribute of `element` as "name=value" lines, in writing order.
std::vector<std::string> messageBoxAttributeLines(const gui::IGUIElement& element)
{
    boost::intrusive_ptr<io::CAttributes> attributes(new io::CAttributes());
    element.serializeAttributes(attributes.get());
    std::vector<std::string> lines;
    for (s32 i = 0; i < attributes->getAttributeCount(); ++i) {
        // Each value is read as text whatever its type, so that bools, numbers and strings can be
        // compared in one list.
        const std::wstring value = attributes->getStringW(i);
        // Narrows each wide character to a char, which is exact only for plain ASCII such as the
        // texts used here.
        lines.push_back(std::string(attributes->getAttributeName(i)) + "=" + std::string(value.begin(), value.end()));
    }
    return lines;
}

TEST_F(GUIMessageBoxTest, ABoxReadFromAGUIFileHasTheButtonsAndMessageItWasSavedWith)
{
    tesseltest::FileTestFolder folder;
    boost::intrusive_ptr<io::IFileSystem> fileSystem(new io::CFileSystem(&folder.fs()));
    // The recording parent belongs to the old environment and is let go before that is replaced by
    // one with a file system.
    parent = nullptr;
    environment = new gui::CGUIEnvironment(fileSystem.get(), driver.get(), nullptr);
    // The new environment has its own skin, so the width set in SetUp() has to be set again.
    environment->getSkin()->setSize(gui::CGUIMessageBox::kWidthSize, 300);
    const auto box = environment->addMessageBox(L"Saved", L"Save the changes?", false,
                                                gui::EMBF_YES | gui::EMBF_NO | gui::EMBF_CANCEL);
    ASSERT_TRUE(box);
    // Taken before the environment is cleared, as the state to compare the loaded box with. The
    // local pointer keeps the old box alive beyond that for its button positions.
    const std::vector<std::string> written = messageBoxAttributeLines(*box);

    ASSERT_TRUE(environment->saveGUI("box.xml"));
    environment->clear();
    ASSERT_TRUE(environment->loadGUI("box.xml"));
    ASSERT_EQ(environment->getChildren().size(), 1u);
    // A checked cast, so that an element of another class fails the test here instead of being
    // misread below.
    auto* read = dynamic_cast<gui::CGUIMessageBox*>(environment->getChildren()[0].get());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(messageBoxAttributeLines(*read), written);
    EXPECT_FALSE(read->getOkButton());
    ASSERT_TRUE(read->getYesButton() && read->getNoButton() && read->getCancelButton());
    const auto& saved = static_cast<gui::CGUIMessageBox&>(*box);
    // The loaded box laid its buttons out anew from flags, text and skin, and must arrive at the
    // same place.
    EXPECT_EQ(read->getCancelButton()->getRelativePosition(), saved.getCancelButton()->getRelativePosition());
    EXPECT_EQ(std::wstring(read->getStaticText()->getText()), L"Save the changes?");
    // Only the box itself was written: its parts are made again.
    size_t buttons = 0;
    for (const auto& child : read->getChildren()) {
        EXPECT_TRUE(child->isInternalPart());
        // The condition covers the whole sum of the two tests, so static text and other parts add
        // 0.
        buttons += child->getType() == gui::EGUIET_BUTTON && child->getParent() == read ? 1 : 0;
    }
    // Yes, No, Cancel and the title bar's close button.
    EXPECT_EQ(buttons, 4u);
    // The environment is a fixture member and would outlive the local file system and folder it
    // uses, so it is released while both still exist.
    environment = nullptr;
}

}  // namespace
