/*
 * Runs the root of a GUI element tree: it builds elements, sends input to them, draws them and
 * keeps the fonts, sprite banks and skin they share. Input enters through OnEvent, which records
 * the event on a stack and lets dispatch route it by the current focus and hover; mouse and touch
 * input refresh the hover first. GUI events that climb back up to the root go on to the
 * application's event manager. Drawing fits the root to the render target, draws the tree and then
 * decides whether a tooltip is due. Resources are listed under name keys and looked up there
 * before loading. The built-in font has to be loaded before a skin is created, since the skin
 * takes its default font from it.
 */
#include "tessel/gui/CGUIEnvironment.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include "tessel/GUIEvent.h"
#include "tessel/gui/BuiltInFontImage.h"
#include "tessel/gui/CDefaultGUIElementFactory.h"
#include "tessel/gui/CGUIButton.h"
#include "tessel/gui/CGUICheckBox.h"
#include "tessel/gui/CGUIColorSelectDialog.h"
#include "tessel/gui/CGUIComboBox.h"
#include "tessel/gui/CGUIContextMenu.h"
#include "tessel/gui/CGUIEditBox.h"
#include "tessel/gui/CGUIFileOpenDialog.h"
#include "tessel/gui/CGUIFont.h"
#include "tessel/gui/CGUIImage.h"
#include "tessel/gui/CGUIInOutFader.h"
#include "tessel/gui/CGUIListBox.h"
#include "tessel/gui/CGUIMenu.h"
#include "tessel/gui/CGUIMeshViewer.h"
#include "tessel/gui/CGUIMessageBox.h"
#include "tessel/gui/CGUIModalScreen.h"
#include "tessel/gui/CGUIScrollBar.h"
#include "tessel/gui/CGUISkin.h"
#include "tessel/gui/CGUISpinBox.h"
#include "tessel/gui/CGUISpriteBank.h"
#include "tessel/gui/CGUIStaticText.h"
#include "tessel/gui/CGUITabControl.h"
#include "tessel/gui/CGUITable.h"
#include "tessel/gui/CGUIToolBar.h"
#include "tessel/gui/CGUIWindow.h"
#include "tessel/gui/EGUIEventType.h"
#include "tessel/gui/IGUIButton.h"
#include "tessel/gui/IGUICheckBox.h"
#include "tessel/gui/IGUIColorSelectDialog.h"
#include "tessel/gui/IGUIComboBox.h"
#include "tessel/gui/IGUIContextMenu.h"
#include "tessel/gui/IGUIEditBox.h"
#include "tessel/gui/IGUIFileOpenDialog.h"
#include "tessel/gui/IGUIFont.h"
#include "tessel/gui/IGUIImage.h"
#include "tessel/gui/IGUIInOutFader.h"
#include "tessel/gui/IGUIListBox.h"
#include "tessel/gui/IGUIMeshViewer.h"
#include "tessel/gui/IGUIScrollBar.h"
#include "tessel/gui/IGUISpinBox.h"
#include "tessel/gui/IGUITab.h"
#include "tessel/gui/IGUITabControl.h"
#include "tessel/gui/IGUITable.h"
#include "tessel/gui/IGUIToolBar.h"
#include "tessel/gui/IGUIWindow.h"
#include "tessel/io/CMemoryReadFile.h"
#include "tessel/io/EXMLNodeType.h"
#include "tessel/io/IFileSystem.h"
#include "tessel/io/IReadFile.h"
#include "tessel/io/IXMLReader.h"
#include "tessel/os/Printer.h"
#include "tessel/os/Timer.h"
#include "tessel/video/IRenderTarget.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SScopedDriverOption.h"
#include "zkf/event/EventManager.h"
#include "zkf/event/EventType.h"
#include "zkf/input/InputEvents.h"

namespace tessel::gui {

namespace {

// The size of the driver's current render target; zero without either.
core::dimension2di renderTargetSize(const video::IVideoDriver* driver)
{
    const video::IRenderTarget* target = driver != nullptr ? driver->getCurrentRenderTarget() : nullptr;
    return target != nullptr ? target->getSize() : core::dimension2di(0, 0);
}

core::recti screenRect(const video::IVideoDriver* driver)
{
    const core::dimension2di size = renderTargetSize(driver);
    return core::recti(0, 0, size.Width, size.Height);
}

// Moves `r` inside `bounds` without resizing it; one larger than the bounds
// stays where it is.
void constrainInside(core::recti& r, const core::recti& bounds)
{
    // Too large in one direction is enough to leave both alone: a 900 by 20 rectangle in an 800 by
    // 600 area is not moved vertically either.
    if (r.getWidth() > bounds.getWidth() || r.getHeight() > bounds.getHeight()) {
        return;
    }
    // The right and bottom edges are pulled in first, then the left and top. As the size fits, the
    // later steps cannot push the far edges out again. In an area 800 wide, a rectangle from 760
    // to 830 moves by -30 and ends up from 730 to 800.
    if (r.LowerRightCorner.X > bounds.LowerRightCorner.X) {
        r += core::vector2di(bounds.LowerRightCorner.X - r.LowerRightCorner.X, 0);
    }
    if (r.LowerRightCorner.Y > bounds.LowerRightCorner.Y) {
        r += core::vector2di(0, bounds.LowerRightCorner.Y - r.LowerRightCorner.Y);
    }
    if (r.UpperLeftCorner.X < bounds.UpperLeftCorner.X) {
        r += core::vector2di(bounds.UpperLeftCorner.X - r.UpperLeftCorner.X, 0);
    }
    if (r.UpperLeftCorner.Y < bounds.UpperLeftCorner.Y) {
        r += core::vector2di(0, bounds.UpperLeftCorner.Y - r.UpperLeftCorner.Y);
    }
}

// GUI names are keys with the ASCII letters lower-cased; null is empty.
std::string guiNameKey(const char* name)
{
    std::string key = name != nullptr ? name : "";
    // Only the bytes A to Z change, whatever the locale: "Fonts/Main.TTF" becomes
    // "fonts/main.ttf". Separators and other bytes stay, so two spellings of one path with
    // different separators are two keys.
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return key;
}

// A missing file yields an empty name, so callers can build a key from the result without a null
// check of their own.
const char* readFileName(const io::IReadFile* file)
{
    return file != nullptr ? file->getFileName() : "";
}

}  // namespace

CGUIEnvironment::CGUIEnvironment(io::IFileSystem* fileSystem, video::IVideoDriver* driver, COSOperator* osOperator)
    : IGUIElement(EGUIET_ROOT, nullptr, nullptr, 0, screenRect(driver)),
      m_Receiver(*this),
      m_FileSystem(fileSystem),
      m_Driver(driver),
      m_OSOperator(osOperator)
{
    // The font comes before the skin because createSkin asks for the built-in font and copies it,
    // and its sprite bank, into the new skin. In the other order the skin would start without a
    // default font.
    loadBuiltInFont();
    m_Skin = createSkin(EGST_WINDOWS_METALLIC);
    m_Factories.emplace_back(new CDefaultGUIElementFactory(this));
    // The base class was constructed with null here, as the root is its own environment. Being a
    // tab group as well, the root can serve as the group of elements that have no nearer one.
    m_Environment = this;
    m_TabGroup = true;
}

CGUIEnvironment::~CGUIEnvironment()
{
    // The references to elements, skin and resources are let go here, while the members are still
    // whole, instead of being left to member destruction. True type fonts go before the faces they
    // were attached to.
    setHovered(nullptr);
    m_Focus = nullptr;
    m_ToolTip = nullptr;
    m_Skin = nullptr;
    m_Factories.clear();
    m_SpriteBanks.clear();
    m_Fonts.clear();
    m_TrueTypeFonts.clear();
    m_TrueTypeFaces.clear();
}

// Counts the arrival and passes the event to the owner's OnEvent, the same entry that elements
// reach when they hand an event up to the root. The owner's answer is returned unchanged.
bool CGUIEnvironment::CReceiver::OnEvent(const zkf::CoreEvent& event)
{
    ++received;
    return m_Owner.OnEvent(event);
}

void CGUIEnvironment::drawAll()
{
    if (m_Driver != nullptr) {
        const core::dimension2di size = renderTargetSize(m_Driver);
        const core::vector2di& corner = m_AbsoluteRect.LowerRightCorner;
        // The root starts at 0, 0, so its lower right corner equals its size and can be compared
        // with the target directly. The layout is redone only after a change. A driver without a
        // current render target counts as 0 by 0, while without a driver the root keeps its
        // rectangle.
        if (size.Width != corner.X || size.Height != corner.Y) {
            m_DesiredRect.LowerRightCorner = core::vector2di(size.Width, size.Height);
            m_AbsoluteRect = m_DesiredRect;
            m_ClipRect = m_DesiredRect;
            updateLayout();
        }
    }
    // Raised again before each draw, so that siblings added or raised since the last frame do not
    // end up over it.
    if (m_ToolTip) {
        raiseChild(m_ToolTip);
    }
    draw();
    // Comes after draw, so a tooltip created in this call is first seen in the next frame.
    postDraw(os::Timer::getTime());
}

// Builds the event on the stack and delivers it at once; the target must not keep its address. The
// result is the target's answer, which setFocus and removeFocus read as a refusal and the hover
// code ignores.
bool CGUIEnvironment::notify(IGUIElement* target, int kind, IGUIElement* caller, IGUIElement* other)
{
    GUIEvent event;
    event.Caller = caller;
    event.Element = other;
    event.EventType = kind;
    return target->OnEvent(event);
}

// Returns true only if the focus was assigned. False means that the element already had it or that
// one of the two handlers answered true, which refuses the change. Passing the root clears the
// focus: the old element is told that it lost it, and no element is told that it gained it.
bool CGUIEnvironment::setFocus(const boost::intrusive_ptr<IGUIElement>& element)
{
    if (element == m_Focus) {
        return false;
    }
    // The root stands for no element.
    boost::intrusive_ptr<IGUIElement> next = element.get() == this ? nullptr : element;
    // Either handler may change the focus; both sides stay alive meanwhile.
    boost::intrusive_ptr<IGUIElement> old = m_Focus;
    if (old && notify(old.get(), GUI_FOCUS_LOST, old.get(), next.get())) {
        return false;
    }
    if (next && notify(next.get(), GUI_FOCUSED, next.get(), old.get())) {
        return false;
    }
    // Assigned only after both handlers have agreed, so during their calls m_Focus still names the
    // element that is about to lose it.
    m_Focus = next;
    return true;
}

// Acts only for the element that holds the focus, so an element can ask for this without taking
// the focus from another. The holder can refuse by answering true to GUI_FOCUS_LOST; the event
// carries no successor.
bool CGUIEnvironment::removeFocus(const boost::intrusive_ptr<IGUIElement>& element)
{
    if (!element || element != m_Focus) {
        return false;
    }
    boost::intrusive_ptr<IGUIElement> old = m_Focus;
    if (notify(old.get(), GUI_FOCUS_LOST, old.get(), nullptr)) {
        return false;
    }
    m_Focus = nullptr;
    return true;
}

void CGUIEnvironment::clear()
{
    // Focus and hover are dropped first and without events, so no handler runs for them and
    // neither keeps a removed element alive.
    m_Focus = nullptr;
    setHovered(nullptr);
    while (!m_Children.empty()) {
        // A counted copy, not a reference into the list: removeChild takes the entry out, and the
        // element has to outlive that call. The loop ends because each pass shortens the list from
        // the back.
        const boost::intrusive_ptr<IGUIElement> last = m_Children.back();
        removeChild(last);
    }
}

// Builds a skin and returns it without installing it; the constructor is what stores one in
// m_Skin.
boost::intrusive_ptr<IGUISkin> CGUIEnvironment::createSkin(int type)
{
    boost::intrusive_ptr<IGUISkin> skin(new CGUISkin(type, m_Driver));
    // Without a built-in font, the default font stays unset.
    const boost::intrusive_ptr<IGUIFont> builtIn = getBuiltInFont();
    skin->setFont(builtIn.get(), IGUISkin::kDefaultFont);
    // The cast also yields null for a missing font, so this one test covers both no built-in font
    // and a font of another class. Only a bitmap font has a sprite bank to lend to the skin.
    if (const auto* bitmapFont = dynamic_cast<const CGUIFont*>(builtIn.get())) {
        if (bitmapFont->getType() == EGFT_BITMAP) {
            skin->setSpriteBank(bitmapFont->getSpriteBank().get());
        }
    }
    return skin;
}

// Searches depth first and tests the starting element before its children, so among duplicate ids
// the first in that order wins. The root is built with id 0, so a search for 0 from the root finds
// the root unless its id has been changed.
boost::intrusive_ptr<IGUIElement> CGUIEnvironment::findElementById(s32 id, IGUIElement* start)
{
    IGUIElement* element = start != nullptr ? start : this;
    if (element->getID() == id) {
        return element;
    }
    for (const boost::intrusive_ptr<IGUIElement>& child : element->getChildren()) {
        boost::intrusive_ptr<IGUIElement> found = findElementById(id, child.get());
        if (found) {
            return found;
        }
    }
    return nullptr;
}

// Same walk as findElementById, but names are compared exactly, case included, unlike the keys of
// fonts and sprite banks. A null name finds nothing; an empty one matches the first element whose
// own name is empty.
boost::intrusive_ptr<IGUIElement> CGUIEnvironment::findElementByName(const char* name, IGUIElement* start)
{
    IGUIElement* element = start != nullptr ? start : this;
    if (name == nullptr) {
        return nullptr;
    }
    if (std::strcmp(element->getName(), name) == 0) {
        return element;
    }
    for (const boost::intrusive_ptr<IGUIElement>& child : element->getChildren()) {
        boost::intrusive_ptr<IGUIElement> found = findElementByName(name, child.get());
        if (found) {
            return found;
        }
    }
    return nullptr;
}

boost::intrusive_ptr<IGUIStaticText> CGUIEnvironment::addStaticText(const wchar_t* text, const core::recti& rectangle,
                                                                    bool border, bool wordWrap, IGUIElement* parent,
                                                                    s32 id, bool fillBackground)
{
    boost::intrusive_ptr<IGUIStaticText> staticText(
        new CGUIStaticText(text, border, this, parent != nullptr ? parent : this, id, rectangle, fillBackground));
    staticText->setWordWrap(wordWrap);
    return staticText;
}

// Null texts are skipped rather than set, so the button keeps what its constructor gave it. A null
// parent means the root, as in the other add methods.
boost::intrusive_ptr<IGUIButton> CGUIEnvironment::addButton(const core::recti& rectangle, IGUIElement* parent, s32 id,
                                                            const wchar_t* text, const wchar_t* toolTipText)
{
    boost::intrusive_ptr<IGUIButton> button(new CGUIButton(this, parent != nullptr ? parent : this, id, rectangle));
    if (text != nullptr) {
        button->setText(text);
    }
    if (toolTipText != nullptr) {
        button->setToolTipText(toolTipText);
    }
    return button;
}

// With modal set, the new window's parent is the modal screen and not the element passed in. Code
// that walks up from the window meets that extra level first.
boost::intrusive_ptr<IGUIWindow> CGUIEnvironment::addWindow(const core::recti& rectangle, bool modal,
                                                            const wchar_t* text, IGUIElement* parent, s32 id)
{
    IGUIElement* windowParent = parent != nullptr ? parent : this;
    // The parent's list holds the modal screen; the window's arrival in it
    // gives the window the focus.
    if (modal) {
        windowParent = addModalScreen(windowParent).get();
    }
    boost::intrusive_ptr<IGUIWindow> window(new CGUIWindow(this, windowParent, id, rectangle));
    if (text != nullptr) {
        window->setText(text);
    }
    return window;
}

// The screen is an ordinary child of the given parent. Callers that need it only as a parent may
// keep the bare pointer after the returned reference has gone, for as long as the screen stays in
// that parent's list.
boost::intrusive_ptr<IGUIElement> CGUIEnvironment::addModalScreen(IGUIElement* parent)
{
    return new CGUIModalScreen(this, parent != nullptr ? parent : this, -1);
}

// Kinds whose element class does not exist yet answer null and add nothing.

boost::intrusive_ptr<IGUIWindow> CGUIEnvironment::addMessageBox(const wchar_t* caption, const wchar_t* text, bool modal,
                                                                s32 flags, IGUIElement* parent, s32 id)
{
    // The box's size comes from the skin.
    if (!m_Skin) {
        return nullptr;
    }
    IGUIElement* boxParent = parent != nullptr ? parent : this;
    const core::recti& area = boxParent->getAbsolutePosition();
    const s32 width = m_Skin->getSize(CGUIMessageBox::kWidthSize);
    const s32 height = m_Skin->getSize(CGUIMessageBox::kHeightSize);
    // Centres the box in its parent. The corner is relative to the parent, so the parent's own
    // position is not added. In an 800 by 600 parent a 300 by 120 box gets the corner 250, 240 and
    // the rectangle 250, 240, 550, 360. A box larger than the parent gets a negative corner and
    // sticks out evenly on both sides.
    const core::vector2di corner((area.getWidth() - width) / 2, (area.getHeight() - height) / 2);
    if (modal) {
        boxParent = addModalScreen(boxParent).get();
    }
    return new CGUIMessageBox(this, caption, text, flags, boxParent, id,
                              core::recti(corner.X, corner.Y, corner.X + width, corner.Y + height));
}

boost::intrusive_ptr<IGUIScrollBar> CGUIEnvironment::addScrollBar(bool horizontal, const core::recti& rectangle,
                                                                  IGUIElement* parent, s32 id)
{
    return new CGUIScrollBar(horizontal, this, parent != nullptr ? parent : this, id, rectangle);
}

boost::intrusive_ptr<IGUIImage> CGUIEnvironment::addImage(const core::recti& rectangle, IGUIElement* parent, s32 id,
                                                          const wchar_t* text)
{
    boost::intrusive_ptr<IGUIImage> image(new CGUIImage(this, parent != nullptr ? parent : this, id, rectangle));
    if (text != nullptr) {
        image->setText(text);
    }
    return image;
}

boost::intrusive_ptr<IGUIImage> CGUIEnvironment::addImage(video::ITexture* texture, const core::vector2di& position,
                                                          bool useAlphaChannel, IGUIElement* parent, s32 id,
                                                          const wchar_t* text)
{
    // The image takes the size of its texture: 32 by 16 at position 10, 20 gives the rectangle 10,
    // 20, 42, 36. Without a texture an element of no size is still added and returned.
    const core::dimension2di size = texture != nullptr ? texture->getSize() : core::dimension2di(0, 0);
    const core::recti rectangle(position.X, position.Y, position.X + size.Width, position.Y + size.Height);
    boost::intrusive_ptr<IGUIImage> image(new CGUIImage(this, parent != nullptr ? parent : this, id, rectangle));
    if (text != nullptr) {
        image->setText(text);
    }
    // Only ever switches the alpha channel on; false leaves the setting that the constructor
    // chose.
    if (useAlphaChannel) {
        image->setUseAlphaChannel(true);
    }
    if (texture != nullptr) {
        image->setImage(texture);
    }
    return image;
}

boost::intrusive_ptr<IGUICheckBox> CGUIEnvironment::addCheckBox(bool checked, const core::recti& rectangle,
                                                                IGUIElement* parent, s32 id, const wchar_t* text)
{
    boost::intrusive_ptr<IGUICheckBox> box(
        new CGUICheckBox(checked, this, parent != nullptr ? parent : this, id, rectangle));
    if (text != nullptr) {
        box->setText(text);
    }
    return box;
}

boost::intrusive_ptr<IGUIListBox> CGUIEnvironment::addListBox(const core::recti& rectangle, IGUIElement* parent, s32 id,
                                                              bool drawBackground)
{
    boost::intrusive_ptr<IGUIListBox> box(
        new CGUIListBox(this, parent != nullptr ? parent : this, id, rectangle, true, drawBackground, false));
    // Icons come from the skin's bank, else from the built-in font's.
    IGUISpriteBank* bank = m_Skin ? m_Skin->getSpriteBank() : nullptr;
    // Declared outside the branch so that the font's bank stays referenced until setSpriteBank has
    // been called with the bare pointer.
    boost::intrusive_ptr<IGUISpriteBank> fontBank;
    if (bank == nullptr) {
        // The temporary reference to the font ends with this condition, but the pointer stays good
        // because m_Fonts still holds the font. If there is no bitmap font either, the list box is
        // handed a null bank.
        if (const auto* bitmapFont = dynamic_cast<const CGUIFont*>(getBuiltInFont().get())) {
            fontBank = bitmapFont->getSpriteBank();
            bank = fontBank.get();
        }
    }
    box->setSpriteBank(bank);
    return box;
}

boost::intrusive_ptr<IGUIMeshViewer> CGUIEnvironment::addMeshViewer(const core::recti& rectangle, IGUIElement* parent,
                                                                    s32 id, const wchar_t* text)
{
    boost::intrusive_ptr<IGUIMeshViewer> viewer(
        new CGUIMeshViewer(this, parent != nullptr ? parent : this, id, rectangle));
    if (text != nullptr) {
        viewer->setText(text);
    }
    return viewer;
}

boost::intrusive_ptr<IGUIFileOpenDialog> CGUIEnvironment::addFileOpenDialog(const wchar_t* title, bool modal,
                                                                            IGUIElement* parent, s32 id)
{
    IGUIElement* dialogParent = parent != nullptr ? parent : this;
    // As for a modal window, the modal screen arrives first and gives the
    // dialog the focus as it arrives.
    if (modal) {
        dialogParent = addModalScreen(dialogParent).get();
    }
    return new CGUIFileOpenDialog(title, this, dialogParent, id);
}

boost::intrusive_ptr<IGUIColorSelectDialog> CGUIEnvironment::addColorSelectDialog(const wchar_t* title, bool modal,
                                                                                  IGUIElement* parent, s32 id)
{
    IGUIElement* dialogParent = parent != nullptr ? parent : this;
    if (modal) {
        dialogParent = addModalScreen(dialogParent).get();
    }
    return new CGUIColorSelectDialog(title, this, dialogParent, id);
}

boost::intrusive_ptr<IGUIEditBox> CGUIEnvironment::addEditBox(const wchar_t* text, const core::recti& rectangle,
                                                              bool border, IGUIElement* parent, s32 id)
{
    return new CGUIEditBox(text, border, this, parent != nullptr ? parent : this, id, rectangle);
}

boost::intrusive_ptr<IGUISpinBox> CGUIEnvironment::addSpinBox(const wchar_t* text, const core::recti& rectangle,
                                                              IGUIElement* parent, s32 id)
{
    return new CGUISpinBox(text, this, parent != nullptr ? parent : this, id, rectangle);
}

boost::intrusive_ptr<IGUIInOutFader> CGUIEnvironment::addInOutFader(const core::recti* rectangle, IGUIElement* parent,
                                                                    s32 id)
{
    // Stays empty when there is neither a rectangle nor a driver. With a driver, a null rectangle
    // means the whole render target at its size at the time of this call.
    core::recti covered(0, 0, 0, 0);
    if (rectangle != nullptr) {
        covered = *rectangle;
    } else if (m_Driver != nullptr) {
        const core::dimension2di size = renderTargetSize(m_Driver);
        covered = core::recti(0, 0, size.Width, size.Height);
    }
    return new CGUIInOutFader(this, parent != nullptr ? parent : this, id, covered);
}

boost::intrusive_ptr<IGUITabControl> CGUIEnvironment::addTabControl(const core::recti& rectangle, IGUIElement* parent,
                                                                    bool fillBackground, bool border, s32 id)
{
    return new CGUITabControl(this, parent != nullptr ? parent : this, rectangle, fillBackground, border, id);
}

boost::intrusive_ptr<IGUITab> CGUIEnvironment::addTab(const core::recti& rectangle, IGUIElement* parent, s32 id)
{
    return new CGUITab(-1, this, parent != nullptr ? parent : this, rectangle, id);
}

boost::intrusive_ptr<IGUIContextMenu> CGUIEnvironment::addContextMenu(const core::recti& rectangle, IGUIElement* parent,
                                                                      s32 id)
{
    return new CGUIContextMenu(this, parent != nullptr ? parent : this, id, rectangle, true, true);
}

boost::intrusive_ptr<IGUIContextMenu> CGUIEnvironment::addMenu(IGUIElement* parent, s32 id)
{
    IGUIElement* owner = parent != nullptr ? parent : this;
    const core::recti& area = owner->getAbsolutePosition();
    // Only the owner's size is used, since the rectangle is relative to the owner: one lying from
    // 50, 40 to 250, 140 gives the menu 0, 0, 200, 100.
    return new CGUIMenu(this, owner, id, core::recti(0, 0, area.getWidth(), area.getHeight()));
}

boost::intrusive_ptr<IGUIToolBar> CGUIEnvironment::addToolBar(IGUIElement* parent, s32 id)
{
    return new CGUIToolBar(this, parent != nullptr ? parent : this, id, core::recti(0, 0, 10, 10));
}

boost::intrusive_ptr<IGUIComboBox> CGUIEnvironment::addComboBox(const core::recti& rectangle, IGUIElement* parent,
                                                                s32 id)
{
    return new CGUIComboBox(this, parent != nullptr ? parent : this, id, rectangle);
}

boost::intrusive_ptr<IGUITable> CGUIEnvironment::addTable(const core::recti& rectangle, IGUIElement* parent, s32 id,
                                                          bool drawBackground)
{
    return new CGUITable(this, parent != nullptr ? parent : this, id, rectangle, true, drawBackground, false);
}

// Finds or loads the face for a key; the fonts of one face in different sizes share it. A listed
// face is returned without touching the file or the name. The pointer is not counted for the
// caller: m_TrueTypeFaces holds the face, so the pointer should be used before the face can be
// removed.
CGUITTFace* CGUIEnvironment::trueTypeFace(const std::string& key, io::IReadFile* file, const char* fileName)
{
    const auto found = m_TrueTypeFaces.find(key);
    if (found != m_TrueTypeFaces.end()) {
        return found->second.get();
    }
    boost::intrusive_ptr<CGUITTFace> face(new CGUITTFace());
    bool loaded = false;
    // The source is chosen in order: an open file, then the file system, then the face's own
    // loading by name. In the middle case the opened file is a temporary that lives until load
    // returns.
    if (file != nullptr) {
        loaded = face->load(file);
    } else if (m_FileSystem != nullptr) {
        loaded = face->load(m_FileSystem->createAndOpenFile(fileName).get());
    } else {
        loaded = face->load(fileName);
    }
    // A failure is not recorded, so a later request for the same key tries to load again.
    if (!loaded) {
        return nullptr;
    }
    m_TrueTypeFaces.emplace(key, face);
    return face.get();
}

// Fonts are listed by key and pixel size, so "a.ttf" at 12 and at 16 makes two fonts on one face.
// A null face gives a null font, which lets getTrueTypeFont pass the result of trueTypeFace
// straight in. A font that fails to attach is not listed.
boost::intrusive_ptr<CGUITTFont> CGUIEnvironment::trueTypeFont(const std::string& key, CGUITTFace* face, u32 pixelSize)
{
    if (face == nullptr) {
        return nullptr;
    }
    const auto found = m_TrueTypeFonts.find(std::make_pair(key, pixelSize));
    if (found != m_TrueTypeFonts.end()) {
        return found->second;
    }
    boost::intrusive_ptr<CGUITTFont> font(new CGUITTFont(m_Driver));
    if (!font->attach(face, pixelSize, 0, video::SColor(0))) {
        return nullptr;
    }
    m_TrueTypeFonts.emplace(std::make_pair(key, pixelSize), font);
    return font;
}

boost::intrusive_ptr<CGUITTFont> CGUIEnvironment::getTrueTypeFont(io::IReadFile* file, u32 pixelSize)
{
    const std::string key = guiNameKey(readFileName(file));
    return trueTypeFont(key, trueTypeFace(key, file, nullptr), pixelSize);
}

boost::intrusive_ptr<CGUITTFont> CGUIEnvironment::getTrueTypeFont(const char* fileName, u32 pixelSize)
{
    // The lower-cased key serves only for the lookup; the file is opened by the name as given, so
    // its case still reaches the file system.
    const std::string key = guiNameKey(fileName);
    return trueTypeFont(key, trueTypeFace(key, nullptr, fileName != nullptr ? fileName : ""), pixelSize);
}

bool CGUIEnvironment::removeTrueTypeFont(const std::string& key, u32 pixelSize)
{
    // The erase is part of the condition: it runs only if the face is listed, and a count of zero
    // means that there was no font of this size.
    if (m_TrueTypeFaces.count(key) == 0 || m_TrueTypeFonts.erase(std::make_pair(key, pixelSize)) == 0) {
        return false;
    }
    // Drops the face along with its last font. With sizes 12 and 16 listed, removing 12 leaves the
    // face because 16 still uses it; removing 16 then takes the face too. The result is ignored,
    // since keeping the face is not a failure.
    removeTrueTypeFace(key);
    return true;
}

bool CGUIEnvironment::removeTrueTypeFont(io::IReadFile* file, u32 pixelSize)
{
    return removeTrueTypeFont(guiNameKey(readFileName(file)), pixelSize);
}

bool CGUIEnvironment::removeTrueTypeFont(const char* fileName, u32 pixelSize)
{
    return removeTrueTypeFont(guiNameKey(fileName), pixelSize);
}

// Refuses while a font of the face is still listed, and also answers false if the face is unknown.
// With fonts "a" at 12, "a" at 16 and "b" at 10, the search for "a" lands on size 12 and the face
// stays.
bool CGUIEnvironment::removeTrueTypeFace(const std::string& key)
{
    // Fonts of the face are listed next to each other, from size 0 up.
    const auto font = m_TrueTypeFonts.lower_bound(std::make_pair(key, 0u));
    if (font != m_TrueTypeFonts.end() && font->first.first == key) {
        return false;
    }
    return m_TrueTypeFaces.erase(key) != 0;
}

bool CGUIEnvironment::removeTrueTypeFace(io::IReadFile* file)
{
    return removeTrueTypeFace(guiNameKey(readFileName(file)));
}

bool CGUIEnvironment::removeTrueTypeFace(const char* fileName)
{
    return removeTrueTypeFace(guiNameKey(fileName));
}

// Answers a bank that is already listed, as addEmptySpriteBank does under the same lower-cased
// key, so "Icons" and "icons" are one bank.
boost::intrusive_ptr<IGUISpriteBank> CGUIEnvironment::getSpriteBank(const char* name)
{
    const std::string key = guiNameKey(name);
    const auto found = m_SpriteBanks.find(key);
    if (found != m_SpriteBanks.end()) {
        return found->second;
    }
    if (m_FileSystem == nullptr || !m_FileSystem->existFile(key)) {
        os::Printer::log("Could not load sprite bank because the file does not exist", name != nullptr ? name : "",
                         ELL_ERROR);
    }
    return nullptr;
}

boost::intrusive_ptr<IGUISpriteBank> CGUIEnvironment::addEmptySpriteBank(const char* name)
{
    const std::string key = guiNameKey(name);
    // A name that is taken gives null, not the bank already there; getSpriteBank is the way to
    // reach that one.
    if (m_SpriteBanks.count(key) != 0) {
        return nullptr;
    }
    boost::intrusive_ptr<IGUISpriteBank> bank(new CGUISpriteBank(this));
    m_SpriteBanks.emplace(key, bank);
    return bank;
}

// A binary search, which works only while m_Fonts stays sorted by key; addFont is what keeps it
// so. The lower bound is the first key not less than the wanted one, so it still has to be
// compared for equality.
boost::intrusive_ptr<IGUIFont> CGUIEnvironment::findFont(const std::string& key) const
{
    const auto found = std::lower_bound(m_Fonts.begin(), m_Fonts.end(), key,
                                        [](const auto& record, const std::string& k) { return record.first < k; });
    return found != m_Fonts.end() && found->first == key ? found->second : nullptr;
}

// Inserts in front of the first key that is not smaller: with "b" and "d" listed, "c" goes before
// "d". Duplicates are not checked here, so the getFont methods call findFont first.
void CGUIEnvironment::addFont(const std::string& key, const boost::intrusive_ptr<IGUIFont>& font)
{
    const auto at = std::lower_bound(m_Fonts.begin(), m_Fonts.end(), key,
                                     [](const auto& record, const std::string& k) { return record.first < k; });
    m_Fonts.emplace(at, key, font);
}

boost::intrusive_ptr<IGUIFont> CGUIEnvironment::getFont(io::IReadFile* file)
{
    // The key is the file's name with its case kept; the overload that takes a name lower-cases
    // it.
    const std::string key = readFileName(file);
    if (boost::intrusive_ptr<IGUIFont> listed = findFont(key)) {
        return listed;
    }
    boost::intrusive_ptr<CGUIFont> font(new CGUIFont(this, key.c_str()));
    if (!font->load(file)) {
        return nullptr;
    }
    addFont(key, font);
    return font;
}

// Loads a font by name in up to two ways. The file is first read as XML, in search of a bitmap
// font description; if there is none, or if loading it fails, the same file is loaded directly.
// Only a font that loaded is listed, so a failed name is tried afresh next time.
boost::intrusive_ptr<IGUIFont> CGUIEnvironment::getFont(const char* fileName)
{
    const std::string key = guiNameKey(fileName);
    if (boost::intrusive_ptr<IGUIFont> listed = findFont(key)) {
        return listed;
    }
    // Keys are lower-cased, but this file system tells cases apart: the file
    // is read by the name as given.
    const std::string name = fileName != nullptr ? fileName : "";
    if (m_FileSystem == nullptr || !m_FileSystem->existFile(name)) {
        os::Printer::log("Could not load font because the file does not exist", key.c_str(), ELL_ERROR);
        return nullptr;
    }
    boost::intrusive_ptr<CGUIFont> font;
    if (const boost::intrusive_ptr<io::IXMLReader> xml = m_FileSystem->createXMLReader(name.c_str())) {
        bool description = false;
        // Stops at the first font element, whatever its type, and leaves the reader standing on it
        // for loadXml. A file without such an element runs to its end and is then loaded directly.
        while (xml->read()) {
            if (xml->getNodeType() == io::EXN_ELEMENT && std::u16string_view(xml->getNodeName()) == u"font") {
                const char16_t* type = xml->getAttributeValue(u"type");
                description = type != nullptr && std::u16string_view(type) == u"bitmap";
                break;
            }
        }
        if (description) {
            // Names in the description are relative to its folder.
            font = new CGUIFont(this, name.c_str());
            const std::string saved = m_FileSystem->getWorkingDirectory();
            // A name without a folder is relative to where names start: the
            // empty working directory.
            const size_t slash = name.find_last_of('/');
            // "fonts/ui/main.xml" gives "fonts/ui" and "main.xml" gives an empty folder.
            // "/main.xml" needs its own case, as cutting at position 0 would turn the root folder
            // into an empty name.
            const std::string folder = slash == std::string::npos ? "" : slash == 0 ? "/" : name.substr(0, slash);
            m_FileSystem->changeWorkingDirectoryTo(folder.c_str());
            const bool loaded = font->loadXml(xml.get());
            // Restored before the result is looked at, so a failed load also leaves the working
            // directory as it was. Otherwise later relative names would be resolved from the
            // font's folder.
            m_FileSystem->changeWorkingDirectoryTo(saved.c_str());
            if (!loaded) {
                font = nullptr;
            }
        }
    }
    if (!font) {
        font = new CGUIFont(this, key.c_str());
        if (!font->load(name.c_str())) {
            return nullptr;
        }
    }
    addFont(key, font);
    return font;
}

boost::intrusive_ptr<IGUIFont> CGUIEnvironment::getBuiltInFont()
{
    // Takes the font whose key sorts first, not one looked up by name. This relies on
    // kBuiltInFontName sorting ahead of the other keys in m_Fonts, which matters when the naming
    // of fonts changes.
    return m_Fonts.empty() ? nullptr : m_Fonts.front().second;
}

void CGUIEnvironment::loadBuiltInFont()
{
    // The font's texture is made now, whatever the driver's commit option.
    std::optional<video::SScopedDriverOption> noForcedCommit;
    if (m_Driver != nullptr) {
        noForcedCommit.emplace(m_Driver, video::EDO_FORCE_COMMIT_TEXTURES, false);
    }
    boost::intrusive_ptr<io::IReadFile> file(
        new io::CMemoryReadFile(kBuiltInFontImage, static_cast<s32>(kBuiltInFontImageSize), kBuiltInFontName, false));
    boost::intrusive_ptr<CGUIFont> font(new CGUIFont(this, kBuiltInFontName));
    if (!font->load(file.get())) {
        os::Printer::log("Error: Could not load built-in Font. Did you compile without the BMP loader?", ELL_ERROR);
        return;
    }
    addFont(kBuiltInFontName, font);
}

void CGUIEnvironment::setHovered(IGUIElement* element)
{
    m_Hovered = element;
    // The bare pointer may name the root, but the counted one may not: an environment holding a
    // reference to itself would keep its own count from reaching zero. For other elements the two
    // match, and the counted one keeps the bare one valid.
    m_HoveredReference = element != this ? element : nullptr;
}

void CGUIEnvironment::updateHoveredElement(const core::vector2di& position)
{
    // setHovered replaces the member reference, so this copy is what keeps the old element alive
    // until it has been told that the pointer left.
    const boost::intrusive_ptr<IGUIElement> oldReference = m_HoveredReference;
    IGUIElement* const old = m_Hovered;
    m_LastHoverPosition = position;
    setHovered(findElementAt(position).get());
    // No events are sent while the pointer stays on one element or when nothing is found under it;
    // the position has been stored all the same, for placing a tooltip.
    if (m_Hovered == nullptr || m_Hovered == old) {
        return;
    }
    if (old != nullptr) {
        notify(old, GUI_LEFT, old, nullptr);
    }
    if (m_ToolTip) {
        // Moving on from a shown tooltip brings the next one sooner.
        m_ToolTip->removeFromParent();
        m_ToolTip = nullptr;
        // Moves the old enter time on instead of taking the current time, so waiting already done
        // still counts. With a linger of 500, an enter time of 1000 becomes 1500, however late the
        // pointer moved on.
        m_ToolTipEnterTime += kToolTipLinger;
    } else {
        m_ToolTipEnterTime = os::Timer::getTime();
    }
    // Tested again because the GUI_LEFT handler can run code that resets the hover, as clear does.
    if (m_Hovered != nullptr) {
        const boost::intrusive_ptr<IGUIElement> hovered = m_HoveredReference;
        notify(m_Hovered, GUI_HOVERED, m_Hovered, nullptr);
    }
}

void CGUIEnvironment::postDraw(u32 time)
{
    // The difference is unsigned, so it stays right when the clock wraps: a time of 5 after an
    // enter time of 4294967291 gives 10.
    if (time - m_ToolTipEnterTime >= m_ToolTipDelay) {
        showToolTip();
    }
    IGUIElement::postDraw(time);
}

void CGUIEnvironment::showToolTip()
{
    // Nothing is shown for the root, for elements without a tooltip text, or while a tooltip is
    // already up. That last test is what lets postDraw call this in each frame once the delay has
    // passed.
    if (m_Hovered == nullptr || m_Hovered == this || m_ToolTip || m_Hovered->getToolTipText().empty() || !m_Skin) {
        return;
    }
    IGUIFont* font = m_Skin->getFont(IGUISkin::kToolTipFont);
    if (font == nullptr) {
        return;
    }
    const std::wstring& text = m_Hovered->getToolTipText();
    core::dimension2di size = font->getDimension(text.c_str());
    size.Width += 2 * m_Skin->getSize(IGUISkin::kTextDistanceX);
    size.Height += 2 * m_Skin->getSize(IGUISkin::kTextDistanceY);
    // Just above the pointer, moved into the screen when it fits there.
    const s32 x = m_LastHoverPosition.X;
    const s32 y = m_LastHoverPosition.Y;
    // For a pointer at 100, 50 and a padded size of 70 by 16 this gives 100, 33, 170, 48, which
    // ends two pixels above the pointer. Near the top, at y 5, it would span -12 to 3 and is moved
    // down to 0 to 15.
    core::recti rectangle(x, y - size.Height - 1, x + size.Width, y - 2);
    constrainInside(rectangle, m_AbsoluteRect);

    // Measured to fit the text on one line: word wrap, which breaks six
    // pixels inside the width, would break it.
    m_ToolTip = addStaticText(text.c_str(), rectangle, true, false, this, -1, true);
    m_ToolTip->setOverrideColor(m_Skin->getColor(IGUISkin::kToolTipTextColor));
    m_ToolTip->setBackgroundColor(m_Skin->getColor(IGUISkin::kToolTipBackgroundColor));
    m_ToolTip->setOverrideFont(font);
    m_ToolTip->setInternalPart(true);
    const core::recti& placed = m_ToolTip->getRelativePosition();
    // Keeps the place and width and sets the height from the finished element's own text height,
    // which is known only once the override font is in use.
    m_ToolTip->setDesiredRect(core::recti(placed.UpperLeftCorner.X, placed.UpperLeftCorner.Y, placed.LowerRightCorner.X,
                                          placed.UpperLeftCorner.Y + m_ToolTip->getTextHeight()));
}

bool CGUIEnvironment::OnEvent(const zkf::CoreEvent& event)
{
    // An event coming back up from an element while it is being dispatched.
    if (!m_EventStack.empty() && m_EventStack.back() == &event) {
        return false;
    }
    m_EventStack.push_back(&event);
    const bool consumed = dispatch(event);
    m_EventStack.pop_back();
    return consumed;
}

bool CGUIEnvironment::dispatch(const zkf::CoreEvent& event)
{
    if (GUIEvent::isGUIEvent(event)) {
        // Passed up through the whole tree: the application's turn.
        zkf::EventManager* events = zkf::EventManager::GetInstance();
        // Should the manager hand this same event back to the environment, the stack test in
        // OnEvent ends it there with false.
        return events != nullptr && events->SendEvent(event);
    }
    switch (event.mType) {
    case zkf::IET_MOUSE_BTN_DOWN:
    case zkf::IET_MOUSE_BTN_UP:
    case zkf::IET_MOUSE_MOVED:
    case zkf::IET_MOUSE_WHEEL:
        return dispatchMouse(static_cast<const zkf::MouseEvent&>(event));
    case zkf::IET_KEY_PRESSED: {
        const auto& key = static_cast<const zkf::KeyEvent&>(event);
        // Tab is taken before the focused element sees it: Shift reverses the direction and
        // Control moves between groups. If there is nowhere to go or the change is refused, the
        // key falls through and reaches the focused element like other keys.
        if (key.mKeyCode == kTabKey) {
            const bool backwards = (key.mModifiers & zkf::KEY_MODIFIER_SHIFT) != 0;
            const bool groups = (key.mModifiers & zkf::KEY_MODIFIER_CONTROL) != 0;
            const boost::intrusive_ptr<IGUIElement> next = findNextTabElement(backwards, groups);
            if (next && next != m_Focus && setFocus(next)) {
                return true;
            }
        }
        [[fallthrough]];
    }
    case zkf::IET_KEY_RELEASED: {
        // The handler may drop or move the focus, so a local reference keeps the element alive
        // until its call returns. Without a focus the key stays unconsumed.
        const boost::intrusive_ptr<IGUIElement> focus = m_Focus;
        return focus ? focus->OnEvent(event) : false;
    }
    case zkf::IET_TOUCHPAD_BEGAN:
    case zkf::IET_TOUCHPAD_MOVED:
    case zkf::IET_TOUCHPAD_ENDED: {
        // A touch is the left button; the mouse event it becomes is the one
        // elements see and may pass back up, so it goes on the stack too.
        const auto& touch = static_cast<const zkf::TouchEvent&>(event);
        const int type = event.mType == zkf::IET_TOUCHPAD_BEGAN   ? zkf::IET_MOUSE_BTN_DOWN
                         : event.mType == zkf::IET_TOUCHPAD_MOVED ? zkf::IET_MOUSE_MOVED
                                                                  : zkf::IET_MOUSE_BTN_UP;
        zkf::MouseEvent mouse(type);
        mouse.mDevice = touch.mDevice;
        mouse.mTime = touch.mTime;
        mouse.mButton = zkf::MOUSE_BUTTON_LEFT;
        mouse.mX = touch.mX;
        mouse.mY = touch.mY;
        m_EventStack.push_back(&mouse);
        const bool consumed = dispatchMouse(mouse);
        m_EventStack.pop_back();
        return consumed;
    }
    default:
        return false;
    }
}

bool CGUIEnvironment::dispatchMouse(const zkf::MouseEvent& event)
{
    // The hover has to be current before anything else, since the choice of a new focus and the
    // fallback target below both read it.
    updateHoveredElement(core::vector2di(event.mX, event.mY));
    // Only a left press moves the focus. Pressing on the bare root clears it, because setFocus
    // treats the root as no element. With nothing under the pointer an existing focus stays.
    if (event.mType == zkf::IET_MOUSE_BTN_DOWN && event.mButton == zkf::MOUSE_BUTTON_LEFT &&
        ((m_Hovered != nullptr && m_Hovered != m_Focus.get()) || !m_Focus)) {
        setFocus(m_Hovered);
    }
    // The focused element gets mouse events first, even if the pointer is over another one. If it
    // declines but is still focused, or the focus has moved to another element, the event ends
    // here. The hovered element is asked only when there was no focus or the handler gave it up.
    if (m_Focus) {
        const boost::intrusive_ptr<IGUIElement> focus = m_Focus;
        if (focus->OnEvent(event)) {
            return true;
        }
        if (m_Focus) {
            return false;
        }
    }
    if (m_Hovered == nullptr) {
        return false;
    }
    const boost::intrusive_ptr<IGUIElement> hovered = m_HoveredReference;
    // If the root itself is hovered, this call lands in OnEvent, which finds the event on top of
    // the stack and answers false.
    return m_Hovered->OnEvent(event);
}

// Picks the element that Tab should move to, without changing the focus. Among groups the whole
// tree is searched from the order of the focused group. Otherwise the search stays in the group of
// the focused element, or covers the tree if there is none.
boost::intrusive_ptr<IGUIElement> CGUIEnvironment::findNextTabElement(bool backwards, bool groups)
{
    IGUIElement* group = m_Focus ? m_Focus->findTabGroup() : nullptr;
    s32 startOrder = -1;
    IGUIElement* searchRoot = this;
    if (groups) {
        startOrder = group != nullptr ? group->getTabOrder() : -1;
    } else {
        // A focused tab group keeps the start at -1, so the search inside it begins afresh instead
        // of from the group's own order.
        if (m_Focus && !m_Focus->isTabGroup()) {
            startOrder = m_Focus->getTabOrder();
            // An element outside the sequence tabs on from its nearest
            // ancestor inside it.
            for (IGUIElement* ancestor = m_Focus->getParent(); startOrder == -1 && ancestor != nullptr;
                 ancestor = ancestor->getParent()) {
                startOrder = ancestor->getTabOrder();
            }
        }
        if (group != nullptr) {
            searchRoot = group;
        }
    }
    boost::intrusive_ptr<IGUIElement> first;
    boost::intrusive_ptr<IGUIElement> closest;
    searchRoot->findNextTabStop(startOrder, backwards, groups, first, closest, false);
    // The closest stop in the wanted direction is preferred. The first one found is the fallback,
    // which lets tabbing come round again from the end of the sequence.
    if (closest) {
        return closest;
    }
    if (first) {
        return first;
    }
    // With no group to go to, the root is the answer, and setFocus turns that into no focus. A
    // search for single elements gives null instead, so dispatch leaves the focus alone and passes
    // the Tab key on.
    return groups ? this : nullptr;
}

}  // namespace tessel::gui
