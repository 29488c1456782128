#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/IReferenceCounted.h"
#include "tessel/core/rect.h"
#include "tessel/core/vector2d.h"
#include "tessel/io/IAttributeExchangingObject.h"

namespace tessel {
class COSOperator;
}
namespace tessel::io {
class IFileSystem;
class IReadFile;
class IWriteFile;
class IXMLReader;
class IXMLWriter;
}  // namespace tessel::io
namespace tessel::video {
class ITexture;
class IVideoDriver;
}  // namespace tessel::video

namespace tessel::gui {

class CGUITTFont;
class IGUIFont;
class IGUIElement;
class IGUIElementFactory;
class IGUISkin;
class IGUISpriteBank;
class IGUIStaticText;
class IGUIButton;
class IGUICheckBox;
class IGUIColorSelectDialog;
class IGUIComboBox;
class IGUIContextMenu;
class IGUIEditBox;
class IGUIFileOpenDialog;
class IGUIImage;
class IGUIInOutFader;
class IGUIListBox;
class IGUIMeshViewer;
class IGUIScrollBar;
class IGUISpinBox;
class IGUITab;
class IGUITabControl;
class IGUITable;
class IGUIToolBar;
class IGUIWindow;

// The engine GUI of one device: an element tree under a root, the focused
// and hovered elements, the skin, and the creation of elements. Its own
// attributes, which GUI files keep under their root, are the skin's kind
// and settings.
class IGUIEnvironment : public virtual io::IAttributeExchangingObject {
public:
    // Lays the tree out again when the render target changed size, then
    // draws it and shows a due tooltip.
    virtual void drawAll() = 0;
    // Null (or the root) for no focus. False when the element already has
    // it or the old or new focus refuses the change.
    virtual bool setFocus(const boost::intrusive_ptr<IGUIElement>& element) = 0;
    virtual boost::intrusive_ptr<IGUIElement> getFocus() const = 0;
    // False, and the focus stays, when `element` is not the focus or
    // refuses to lose it.
    virtual bool removeFocus(const boost::intrusive_ptr<IGUIElement>& element) = 0;
    virtual bool hasFocus(const IGUIElement* element) const = 0;
    virtual video::IVideoDriver* getVideoDriver() const = 0;
    virtual io::IFileSystem* getFileSystem() const = 0;
    virtual COSOperator* getOSOperator() const = 0;
    // Empties the tree; fonts and the skin stay.
    virtual void clear() = 0;
    virtual IGUISkin* getSkin() const = 0;
    virtual void setSkin(IGUISkin* skin) = 0;
    // A new skin of `type` (ESkinType) over the environment's driver, not
    // made current.
    virtual boost::intrusive_ptr<IGUISkin> createSkin(int type) = 0;
    // Depth first from `start` (null: the root), the start included.
    virtual boost::intrusive_ptr<IGUIElement> findElementById(s32 id, IGUIElement* start = nullptr) = 0;
    virtual boost::intrusive_ptr<IGUIElement> findElementByName(const char* name, IGUIElement* start = nullptr) = 0;
    // ---- TrueType fonts and sprite banks ----
    // One face per lower-cased file name, one font per face and pixel size;
    // null when the face cannot be read or the font not made.
    virtual boost::intrusive_ptr<CGUITTFont> getTrueTypeFont(io::IReadFile* file, u32 pixelSize) = 0;
    virtual boost::intrusive_ptr<CGUITTFont> getTrueTypeFont(const char* fileName, u32 pixelSize) = 0;
    // Forgets the font of that file and size, then its face when no other
    // size is left; false when there is no such font.
    virtual bool removeTrueTypeFont(io::IReadFile* file, u32 pixelSize) = 0;
    virtual bool removeTrueTypeFont(const char* fileName, u32 pixelSize) = 0;
    // False while a font of the face is still listed.
    virtual bool removeTrueTypeFace(io::IReadFile* file) = 0;
    virtual bool removeTrueTypeFace(const char* fileName) = 0;
    // Sprite-bank names are lower-cased when added and when looked up. Banks
    // are never read from files: a missing name answers null.
    virtual boost::intrusive_ptr<IGUISpriteBank> getSpriteBank(const char* name) = 0;
    // Null when the name is taken.
    virtual boost::intrusive_ptr<IGUISpriteBank> addEmptySpriteBank(const char* name) = 0;
    // ---- end of TrueType fonts and sprite banks ----
    // ---- bitmap fonts ----
    // One font per key: the read file's name as it is, or the lower-cased
    // file name. A file name is read as a bitmap font description when its
    // first "font" element has the type "bitmap", else as an image. Null,
    // and nothing listed, when the font cannot be loaded.
    virtual boost::intrusive_ptr<IGUIFont> getFont(io::IReadFile* file) = 0;
    virtual boost::intrusive_ptr<IGUIFont> getFont(const char* fileName) = 0;
    // The first listed font: "#DefaultFont", made from the compiled-in image
    // when the BMP loader is there; null while no font is listed.
    virtual boost::intrusive_ptr<IGUIFont> getBuiltInFont() = 0;
    // ---- end of bitmap fonts ----
    virtual boost::intrusive_ptr<IGUIElement> getRootElement() = 0;
    // ---- element creation ----
    // Null `parent`: the root; a null text is not set. Each element links
    // itself under its parent. Kinds whose element class does not exist yet
    // answer null and add nothing.
    virtual boost::intrusive_ptr<IGUIButton> addButton(const core::recti& rectangle, IGUIElement* parent = nullptr,
                                                       s32 id = -1, const wchar_t* text = nullptr,
                                                       const wchar_t* toolTipText = nullptr) = 0;
    virtual boost::intrusive_ptr<IGUIWindow> addWindow(const core::recti& rectangle, bool modal = false,
                                                       const wchar_t* text = nullptr, IGUIElement* parent = nullptr,
                                                       s32 id = -1) = 0;
    virtual boost::intrusive_ptr<IGUIElement> addModalScreen(IGUIElement* parent) = 0;
    virtual boost::intrusive_ptr<IGUIWindow> addMessageBox(const wchar_t* caption, const wchar_t* text = nullptr,
                                                           bool modal = true, s32 flags = 1,
                                                           IGUIElement* parent = nullptr, s32 id = -1) = 0;
    virtual boost::intrusive_ptr<IGUIScrollBar> addScrollBar(bool horizontal, const core::recti& rectangle,
                                                             IGUIElement* parent = nullptr, s32 id = -1) = 0;
    virtual boost::intrusive_ptr<IGUIImage> addImage(const core::recti& rectangle, IGUIElement* parent = nullptr,
                                                     s32 id = -1, const wchar_t* text = nullptr) = 0;
    virtual boost::intrusive_ptr<IGUIImage> addImage(video::ITexture* texture, const core::vector2di& position,
                                                     bool useAlphaChannel = true, IGUIElement* parent = nullptr,
                                                     s32 id = -1, const wchar_t* text = nullptr) = 0;
    virtual boost::intrusive_ptr<IGUICheckBox> addCheckBox(bool checked, const core::recti& rectangle,
                                                           IGUIElement* parent = nullptr, s32 id = -1,
                                                           const wchar_t* text = nullptr) = 0;
    virtual boost::intrusive_ptr<IGUIListBox> addListBox(const core::recti& rectangle, IGUIElement* parent = nullptr,
                                                         s32 id = -1, bool drawBackground = false) = 0;
    virtual boost::intrusive_ptr<IGUIMeshViewer> addMeshViewer(const core::recti& rectangle,
                                                               IGUIElement* parent = nullptr, s32 id = -1,
                                                               const wchar_t* text = nullptr) = 0;
    virtual boost::intrusive_ptr<IGUIFileOpenDialog> addFileOpenDialog(const wchar_t* title = nullptr,
                                                                       bool modal = true, IGUIElement* parent = nullptr,
                                                                       s32 id = -1) = 0;
    virtual boost::intrusive_ptr<IGUIColorSelectDialog> addColorSelectDialog(const wchar_t* title = nullptr,
                                                                             bool modal = true,
                                                                             IGUIElement* parent = nullptr,
                                                                             s32 id = -1) = 0;
    virtual boost::intrusive_ptr<IGUIStaticText> addStaticText(const wchar_t* text, const core::recti& rectangle,
                                                               bool border = false, bool wordWrap = true,
                                                               IGUIElement* parent = nullptr, s32 id = -1,
                                                               bool fillBackground = false) = 0;
    virtual boost::intrusive_ptr<IGUIEditBox> addEditBox(const wchar_t* text, const core::recti& rectangle,
                                                         bool border = true, IGUIElement* parent = nullptr,
                                                         s32 id = -1) = 0;
    virtual boost::intrusive_ptr<IGUISpinBox> addSpinBox(const wchar_t* text, const core::recti& rectangle,
                                                         IGUIElement* parent = nullptr, s32 id = -1) = 0;
    virtual boost::intrusive_ptr<IGUIInOutFader> addInOutFader(const core::recti* rectangle = nullptr,
                                                               IGUIElement* parent = nullptr, s32 id = -1) = 0;
    virtual boost::intrusive_ptr<IGUITabControl> addTabControl(const core::recti& rectangle,
                                                               IGUIElement* parent = nullptr,
                                                               bool fillBackground = false, bool border = true,
                                                               s32 id = -1) = 0;
    virtual boost::intrusive_ptr<IGUITab> addTab(const core::recti& rectangle, IGUIElement* parent = nullptr,
                                                 s32 id = -1) = 0;
    virtual boost::intrusive_ptr<IGUIContextMenu> addContextMenu(const core::recti& rectangle,
                                                                 IGUIElement* parent = nullptr, s32 id = -1) = 0;
    virtual boost::intrusive_ptr<IGUIContextMenu> addMenu(IGUIElement* parent = nullptr, s32 id = -1) = 0;
    virtual boost::intrusive_ptr<IGUIToolBar> addToolBar(IGUIElement* parent = nullptr, s32 id = -1) = 0;
    virtual boost::intrusive_ptr<IGUIComboBox> addComboBox(const core::recti& rectangle, IGUIElement* parent = nullptr,
                                                           s32 id = -1) = 0;
    virtual boost::intrusive_ptr<IGUITable> addTable(const core::recti& rectangle, IGUIElement* parent = nullptr,
                                                     s32 id = -1, bool drawBackground = false) = 0;
    // ---- end of element creation ----
    // ---- element factories and GUI files ----
    virtual IGUIElementFactory* getDefaultElementFactory() const = 0;
    // The environment holds a reference; null is ignored.
    virtual void registerElementFactory(IGUIElementFactory* factory) = 0;
    virtual s32 getElementFactoryCount() const = 0;
    // Null when the index is out of range.
    virtual IGUIElementFactory* getElementFactory(s32 index) const = 0;
    // The first element a factory makes for the type name, asked in
    // registration order; null when none does. Null `parent`: the root.
    virtual boost::intrusive_ptr<IGUIElement> addElement(const char* typeName, IGUIElement* parent = nullptr) = 0;
    // Writes the tree from `start` (null: the root) as a GUI file; false
    // when the file is missing or no XML writer can be made for it.
    virtual bool saveGUI(io::IWriteFile* file, IGUIElement* start = nullptr) = 0;
    virtual bool saveGUI(const char* fileName, IGUIElement* start = nullptr) = 0;
    // Adds the elements of a GUI file to the tree, under `parent` (null: the
    // root); nothing is removed first. False, with a logged error, when the
    // file cannot be opened or is not XML.
    virtual bool loadGUI(io::IReadFile* file, IGUIElement* parent = nullptr) = 0;
    virtual bool loadGUI(const char* fileName, IGUIElement* parent = nullptr) = 0;
    // One element with its descendants, internal parts left out.
    virtual void writeElement(io::IXMLWriter* writer, IGUIElement* element) = 0;
    // The element the reader stands on, with its descendants.
    virtual void readElement(io::IXMLReader* reader, IGUIElement* parent) = 0;
    // ---- end of element factories and GUI files ----
};

}  // namespace tessel::gui
