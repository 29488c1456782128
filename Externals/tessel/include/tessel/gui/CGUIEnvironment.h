#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/gui/CGUITTFace.h"
#include "tessel/gui/CGUITTFont.h"
#include "tessel/gui/IGUIElement.h"
#include "tessel/gui/IGUIElementFactory.h"
#include "tessel/gui/IGUIEnvironment.h"
#include "tessel/gui/IGUIFont.h"
#include "tessel/gui/IGUISkin.h"
#include "tessel/gui/IGUISpriteBank.h"
#include "zkf/event/EventReceiver.h"

namespace zkf {
struct MouseEvent;
}

namespace tessel::gui {

// The device's GUI environment, itself the root of its element tree. It
// turns the framework's mouse, key and touch events into element events,
// keeps the focused and hovered elements, shows tooltips after the pointer
// rests on an element, and draws the tree once per frame.
//
// The device registers getEventReceiver() for the framework's input events
// and removes it before releasing the environment. The environment is held
// through an intrusive pointer before it handles events: the tree hands out
// intrusive pointers to its root, which is this object. Main thread only.
class CGUIEnvironment : public IGUIEnvironment, public IGUIElement {
public:
    CGUIEnvironment(io::IFileSystem* fileSystem, video::IVideoDriver* driver, COSOperator* osOperator);
    ~CGUIEnvironment() override;

    // The framework input events the environment wants, in the order the
    // device registers them.
    static constexpr int kInputEventTypes[] = {204, 205, 200, 201, 202, 203, 215, 217, 216};
    static constexpr int kReceiverPriority = 200;
    // The framework's key code of Tab.
    static constexpr int kTabKey = 53;
    // The time the pointer rests on an element before its tooltip shows, and
    // the head start the next tooltip gets once one was shown.
    static constexpr u32 kToolTipDelay = 1000;
    static constexpr u32 kToolTipLinger = 500;

    zkf::EventReceiver& getEventReceiver() { return m_Receiver; }
    // Input events the framework delivered so far.
    unsigned getReceivedEventCount() const { return m_Receiver.received; }

    void drawAll() override;
    bool setFocus(const boost::intrusive_ptr<IGUIElement>& element) override;
    boost::intrusive_ptr<IGUIElement> getFocus() const override { return m_Focus; }
    bool removeFocus(const boost::intrusive_ptr<IGUIElement>& element) override;
    bool hasFocus(const IGUIElement* element) const override { return element == m_Focus.get(); }
    // The device outlives the environment and holds all three.
    video::IVideoDriver* getVideoDriver() const override { return m_Driver; }
    io::IFileSystem* getFileSystem() const override { return m_FileSystem; }
    COSOperator* getOSOperator() const override { return m_OSOperator; }
    void clear() override;
    // The skin the elements and 2D text take their fonts from; a windows
    // metallic skin from the start.
    IGUISkin* getSkin() const override { return m_Skin.get(); }
    void setSkin(IGUISkin* skin) override { m_Skin = skin; }
    boost::intrusive_ptr<IGUISkin> createSkin(int type) override;
    boost::intrusive_ptr<IGUIElement> findElementById(s32 id, IGUIElement* start = nullptr) override;
    boost::intrusive_ptr<IGUIElement> findElementByName(const char* name, IGUIElement* start = nullptr) override;
    boost::intrusive_ptr<CGUITTFont> getTrueTypeFont(io::IReadFile* file, u32 pixelSize) override;
    boost::intrusive_ptr<CGUITTFont> getTrueTypeFont(const char* fileName, u32 pixelSize) override;
    bool removeTrueTypeFont(io::IReadFile* file, u32 pixelSize) override;
    bool removeTrueTypeFont(const char* fileName, u32 pixelSize) override;
    bool removeTrueTypeFace(io::IReadFile* file) override;
    bool removeTrueTypeFace(const char* fileName) override;
    boost::intrusive_ptr<IGUISpriteBank> getSpriteBank(const char* name) override;
    boost::intrusive_ptr<IGUISpriteBank> addEmptySpriteBank(const char* name) override;
    boost::intrusive_ptr<IGUIFont> getFont(io::IReadFile* file) override;
    boost::intrusive_ptr<IGUIFont> getFont(const char* fileName) override;
    boost::intrusive_ptr<IGUIFont> getBuiltInFont() override;
    // The name the built-in font is listed under.
    static constexpr const char* kBuiltInFontName = "#DefaultFont";
    boost::intrusive_ptr<IGUIElement> getRootElement() override { return this; }
    boost::intrusive_ptr<IGUIButton> addButton(const core::recti& rectangle, IGUIElement* parent = nullptr, s32 id = -1,
                                               const wchar_t* text = nullptr,
                                               const wchar_t* toolTipText = nullptr) override;
    boost::intrusive_ptr<IGUIWindow> addWindow(const core::recti& rectangle, bool modal = false,
                                               const wchar_t* text = nullptr, IGUIElement* parent = nullptr,
                                               s32 id = -1) override;
    boost::intrusive_ptr<IGUIElement> addModalScreen(IGUIElement* parent) override;
    boost::intrusive_ptr<IGUIWindow> addMessageBox(const wchar_t* caption, const wchar_t* text = nullptr,
                                                   bool modal = true, s32 flags = 1, IGUIElement* parent = nullptr,
                                                   s32 id = -1) override;
    boost::intrusive_ptr<IGUIScrollBar> addScrollBar(bool horizontal, const core::recti& rectangle,
                                                     IGUIElement* parent = nullptr, s32 id = -1) override;
    boost::intrusive_ptr<IGUIImage> addImage(const core::recti& rectangle, IGUIElement* parent = nullptr, s32 id = -1,
                                             const wchar_t* text = nullptr) override;
    boost::intrusive_ptr<IGUIImage> addImage(video::ITexture* texture, const core::vector2di& position,
                                             bool useAlphaChannel = true, IGUIElement* parent = nullptr, s32 id = -1,
                                             const wchar_t* text = nullptr) override;
    boost::intrusive_ptr<IGUICheckBox> addCheckBox(bool checked, const core::recti& rectangle,
                                                   IGUIElement* parent = nullptr, s32 id = -1,
                                                   const wchar_t* text = nullptr) override;
    boost::intrusive_ptr<IGUIListBox> addListBox(const core::recti& rectangle, IGUIElement* parent = nullptr,
                                                 s32 id = -1, bool drawBackground = false) override;
    boost::intrusive_ptr<IGUIMeshViewer> addMeshViewer(const core::recti& rectangle, IGUIElement* parent = nullptr,
                                                       s32 id = -1, const wchar_t* text = nullptr) override;
    boost::intrusive_ptr<IGUIFileOpenDialog> addFileOpenDialog(const wchar_t* title = nullptr, bool modal = true,
                                                               IGUIElement* parent = nullptr, s32 id = -1) override;
    boost::intrusive_ptr<IGUIColorSelectDialog> addColorSelectDialog(const wchar_t* title = nullptr, bool modal = true,
                                                                     IGUIElement* parent = nullptr,
                                                                     s32 id = -1) override;
    boost::intrusive_ptr<IGUIStaticText> addStaticText(const wchar_t* text, const core::recti& rectangle,
                                                       bool border = false, bool wordWrap = true,
                                                       IGUIElement* parent = nullptr, s32 id = -1,
                                                       bool fillBackground = false) override;
    boost::intrusive_ptr<IGUIEditBox> addEditBox(const wchar_t* text, const core::recti& rectangle, bool border = true,
                                                 IGUIElement* parent = nullptr, s32 id = -1) override;
    boost::intrusive_ptr<IGUISpinBox> addSpinBox(const wchar_t* text, const core::recti& rectangle,
                                                 IGUIElement* parent = nullptr, s32 id = -1) override;
    boost::intrusive_ptr<IGUIInOutFader> addInOutFader(const core::recti* rectangle = nullptr,
                                                       IGUIElement* parent = nullptr, s32 id = -1) override;
    boost::intrusive_ptr<IGUITabControl> addTabControl(const core::recti& rectangle, IGUIElement* parent = nullptr,
                                                       bool fillBackground = false, bool border = true,
                                                       s32 id = -1) override;
    boost::intrusive_ptr<IGUITab> addTab(const core::recti& rectangle, IGUIElement* parent = nullptr,
                                         s32 id = -1) override;
    boost::intrusive_ptr<IGUIContextMenu> addContextMenu(const core::recti& rectangle, IGUIElement* parent = nullptr,
                                                         s32 id = -1) override;
    boost::intrusive_ptr<IGUIContextMenu> addMenu(IGUIElement* parent = nullptr, s32 id = -1) override;
    boost::intrusive_ptr<IGUIToolBar> addToolBar(IGUIElement* parent = nullptr, s32 id = -1) override;
    boost::intrusive_ptr<IGUIComboBox> addComboBox(const core::recti& rectangle, IGUIElement* parent = nullptr,
                                                   s32 id = -1) override;
    boost::intrusive_ptr<IGUITable> addTable(const core::recti& rectangle, IGUIElement* parent = nullptr, s32 id = -1,
                                             bool drawBackground = false) override;

    IGUIElementFactory* getDefaultElementFactory() const override;
    void registerElementFactory(IGUIElementFactory* factory) override;
    s32 getElementFactoryCount() const override { return static_cast<s32>(m_Factories.size()); }
    IGUIElementFactory* getElementFactory(s32 index) const override;
    boost::intrusive_ptr<IGUIElement> addElement(const char* typeName, IGUIElement* parent = nullptr) override;
    bool saveGUI(io::IWriteFile* file, IGUIElement* start = nullptr) override;
    bool saveGUI(const char* fileName, IGUIElement* start = nullptr) override;
    bool loadGUI(io::IReadFile* file, IGUIElement* parent = nullptr) override;
    bool loadGUI(const char* fileName, IGUIElement* parent = nullptr) override;
    void writeElement(io::IXMLWriter* writer, IGUIElement* element) override;
    void readElement(io::IXMLReader* reader, IGUIElement* parent) override;
    // The "Skin" enumeration and the skin's own settings; nothing without a
    // skin. The root element's own attributes are never written.
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    // A "Skin" of another kind makes a new skin of that kind current (a kind
    // the names do not know keeps the skin); then the skin reads its
    // settings, and the root covers the screen again.
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;
    // How deep a GUI file may nest its elements before loading stops.
    static constexpr s32 kMaxGUIFileDepth = 256;

    // The root's handler, where every event an element passes up ends.
    bool OnEvent(const zkf::CoreEvent& event) override;
    // Shows a due tooltip, then the children's post-drawing.
    void postDraw(u32 time) override;

    // The element under the pointer at the last hover update (the root on
    // empty screen); null before the first.
    IGUIElement* getHovered() const { return m_Hovered; }
    void updateHoveredElement(const core::vector2di& position);
    // The element Tab (or Shift-Tab) moves to; null when there is none.
    boost::intrusive_ptr<IGUIElement> findNextTabElement(bool backwards, bool groups);
    // The tooltip shown now, or the one shown last until the pointer moves on.
    IGUIStaticText* getToolTip() const { return m_ToolTip.get(); }
    u32 getToolTipEnterTime() const { return m_ToolTipEnterTime; }

private:
    class CReceiver : public zkf::EventReceiver {
    public:
        explicit CReceiver(CGUIEnvironment& owner) : m_Owner(owner) {}
        bool OnEvent(const zkf::CoreEvent& event) override;
        unsigned received = 0;

    private:
        CGUIEnvironment& m_Owner;
    };

    bool dispatch(const zkf::CoreEvent& event);
    bool dispatchMouse(const zkf::MouseEvent& event);
    // Sends a GUI event of `kind` to `target`; true when it was consumed.
    static bool notify(IGUIElement* target, int kind, IGUIElement* caller, IGUIElement* other);
    void setHovered(IGUIElement* element);
    // The face of `key`, read from `file` (or the file of that name) when it
    // is not listed yet; null when it cannot be read.
    CGUITTFace* trueTypeFace(const std::string& key, io::IReadFile* file, const char* fileName);
    boost::intrusive_ptr<CGUITTFont> trueTypeFont(const std::string& key, CGUITTFace* face, u32 pixelSize);
    bool removeTrueTypeFont(const std::string& key, u32 pixelSize);
    bool removeTrueTypeFace(const std::string& key);
    void showToolTip();
    // Lists the font made from the compiled-in image; logs when it cannot.
    void loadBuiltInFont();
    boost::intrusive_ptr<IGUIFont> findFont(const std::string& key) const;
    void addFont(const std::string& key, const boost::intrusive_ptr<IGUIFont>& font);

    // A new, empty container, through the file system when there is one.
    boost::intrusive_ptr<io::IAttributes> createAttributes(video::IVideoDriver* driver) const;
    // readElement below `depth` levels of a file being loaded.
    void readElementAt(io::IXMLReader* reader, IGUIElement* parent, s32 depth);

    CReceiver m_Receiver;
    // The default factory first. Factories live as long as the environment.
    std::vector<boost::intrusive_ptr<IGUIElementFactory>> m_Factories;
    // Set when a file nests deeper than kMaxGUIFileDepth; loading stops.
    bool m_GUIFileTooDeep = false;
    u32 m_ToolTipEnterTime = 0;
    u32 m_ToolTipDelay = kToolTipDelay;
    boost::intrusive_ptr<IGUIStaticText> m_ToolTip;
    io::IFileSystem* m_FileSystem;
    video::IVideoDriver* m_Driver;
    COSOperator* m_OSOperator;
    // The hovered element is often the root, this very object, which must
    // hold no reference on itself: the reference is held only for others.
    IGUIElement* m_Hovered = nullptr;
    boost::intrusive_ptr<IGUIElement> m_HoveredReference;
    boost::intrusive_ptr<IGUIElement> m_Focus;
    core::vector2di m_LastHoverPosition{0, 0};
    boost::intrusive_ptr<IGUISkin> m_Skin;
    // Keyed by lower-cased names (and pixel sizes).
    std::map<std::string, boost::intrusive_ptr<CGUITTFace>> m_TrueTypeFaces;
    std::map<std::pair<std::string, u32>, boost::intrusive_ptr<CGUITTFont>> m_TrueTypeFonts;
    std::map<std::string, boost::intrusive_ptr<IGUISpriteBank>> m_SpriteBanks;
    // Sorted by key: "#DefaultFont" comes before every file name that starts
    // with a letter, a digit, a dot or a slash.
    std::vector<std::pair<std::string, boost::intrusive_ptr<IGUIFont>>> m_Fonts;
    // The events being dispatched, innermost last: an event an element passes
    // back up to the root is not dispatched again.
    std::vector<const zkf::CoreEvent*> m_EventStack;
};

}  // namespace tessel::gui
