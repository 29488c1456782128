// The environment's element factories, GUI files and own attributes.

#include <string>
#include <string_view>

#include "tessel/gui/CGUIEnvironment.h"
#include "tessel/gui/IGUIElementFactory.h"
#include "tessel/gui/IGUISkin.h"
#include "tessel/io/CAttributes.h"
#include "tessel/io/CXMLAttributesReader.h"
#include "tessel/io/CXMLAttributesWriter.h"
#include "tessel/io/CXMLWriter.h"
#include "tessel/io/EXMLNodeType.h"
#include "tessel/io/IAttributes.h"
#include "tessel/io/IFileSystem.h"
#include "tessel/io/IReadFile.h"
#include "tessel/io/IWriteFile.h"
#include "tessel/io/IXMLReader.h"
#include "tessel/io/IXMLWriter.h"
#include "tessel/os/Printer.h"
#include "tessel/video/IRenderTarget.h"
#include "tessel/video/IVideoDriver.h"

namespace tessel::gui {

namespace {

// writeElement spells the root and element tags itself as wide literals, while readElementAt
// compares against these constants. A change to one side has to be made on the other, or saved
// files no longer load.
constexpr std::u16string_view kRootTag = u"tessel_gui";
constexpr std::u16string_view kElementTag = u"element";
constexpr std::u16string_view kAttributesTag = u"attributes";

// Type names are ASCII; anything else cannot name a kind and shows as '?'.
std::string narrowTypeName(const char16_t* text)
{
    // Works on single UTF-16 units: u"bütton" becomes "b?tton", and a character outside the basic
    // plane becomes two question marks. A null text gives an empty string.
    std::string out;
    for (; text != nullptr && *text != 0; ++text) {
        out += *text < 0x80 ? static_cast<char>(*text) : '?';
    }
    return out;
}

bool isTag(const char16_t* name, std::u16string_view tag)
{
    return name != nullptr && std::u16string_view(name) == tag;
}

}  // namespace

IGUIElementFactory* CGUIEnvironment::getDefaultElementFactory() const
{
    return m_Factories.empty() ? nullptr : m_Factories.front().get();
}

void CGUIEnvironment::registerElementFactory(IGUIElementFactory* factory)
{
    // A null entry would be called through by addElement, so none is added here. Duplicates are
    // kept, and a factory registered twice is asked twice.
    if (factory != nullptr) {
        m_Factories.emplace_back(factory);
    }
}

IGUIElementFactory* CGUIEnvironment::getElementFactory(s32 index) const
{
    return index >= 0 && index < getElementFactoryCount() ? m_Factories[static_cast<size_t>(index)].get() : nullptr;
}

// Asks the factories in the order of their registration and returns the first element that one of
// them makes. Null means that no factory made one, which readElementAt logs. A null parent stands
// for the environment itself.
boost::intrusive_ptr<IGUIElement> CGUIEnvironment::addElement(const char* typeName, IGUIElement* parent)
{
    IGUIElement* under = parent != nullptr ? parent : this;
    // A factory may register another while it works.
    for (size_t i = 0; i < m_Factories.size(); ++i) {
        // The index stays valid when the vector grows and moves its entries, where an iterator
        // would not. The copied pointer keeps the factory alive during the call.
        const boost::intrusive_ptr<IGUIElementFactory> factory = m_Factories[i];
        if (boost::intrusive_ptr<IGUIElement> element = factory->addElementByTypeName(typeName, under)) {
            return element;
        }
    }
    return nullptr;
}

// Falls back to a CAttributes made here when there is no file system or it returns null, so
// callers use the result without a null test.
boost::intrusive_ptr<io::IAttributes> CGUIEnvironment::createAttributes(video::IVideoDriver* driver) const
{
    if (m_FileSystem != nullptr) {
        if (boost::intrusive_ptr<io::IAttributes> attributes = m_FileSystem->createEmptyAttributes(driver)) {
            return attributes;
        }
    }
    return new io::CAttributes(driver);
}

bool CGUIEnvironment::saveGUI(io::IWriteFile* file, IGUIElement* start)
{
    if (file == nullptr) {
        return false;
    }
    const boost::intrusive_ptr<io::IXMLWriter> writer =
        m_FileSystem != nullptr ? m_FileSystem->createXMLWriter(file) : new io::CXMLWriter(file);
    if (!writer) {
        return false;
    }
    writer->writeXMLHeader();
    // A null start saves the whole environment; any other start saves that element and what lies
    // below it.
    writeElement(writer.get(), start != nullptr ? start : this);
    return true;
}

bool CGUIEnvironment::saveGUI(const char* fileName, IGUIElement* start)
{
    if (m_FileSystem == nullptr || fileName == nullptr) {
        return false;
    }
    const boost::intrusive_ptr<io::IWriteFile> file = m_FileSystem->createAndWriteFile(fileName, false);
    if (!file) {
        return false;
    }
    return saveGUI(file.get(), start);
}

bool CGUIEnvironment::loadGUI(io::IReadFile* file, IGUIElement* parent)
{
    if (file == nullptr) {
        os::Printer::log("Unable to open GUI file", ELL_ERROR);
        return false;
    }
    const boost::intrusive_ptr<io::IXMLReader> reader =
        m_FileSystem != nullptr ? m_FileSystem->createXMLReader(file) : io::createXMLReader(file);
    // A file that holds no element at all, or breaks off, is no GUI file
    // either; elements read before a fault stay.
    bool sawElement = false;
    // The flag outlives a load. Left set by an earlier file, it would stop this loop before the
    // first read.
    m_GUIFileTooDeep = false;
    while (reader && !m_GUIFileTooDeep && reader->read()) {
        sawElement = sawElement || reader->getNodeType() == io::EXN_ELEMENT;
        readElementAt(reader.get(), parent, 0);
    }
    // The loop ends in the same way at the end of the file and at a fault, so the reader is asked
    // afterwards which of them it was.
    if (!reader || reader->hasError() || !sawElement) {
        os::Printer::log("GUI is not a valid XML file", file->getFileName(), ELL_ERROR);
        return false;
    }
    if (m_GUIFileTooDeep) {
        os::Printer::log("GUI file nests its elements too deeply", file->getFileName(), ELL_ERROR);
        return false;
    }
    return true;
}

bool CGUIEnvironment::loadGUI(const char* fileName, IGUIElement* parent)
{
    const boost::intrusive_ptr<io::IReadFile> file =
        m_FileSystem != nullptr && fileName != nullptr ? m_FileSystem->createAndOpenFile(fileName) : nullptr;
    if (!file) {
        os::Printer::log("Unable to open gui file", fileName != nullptr ? fileName : "", ELL_ERROR);
        return false;
    }
    return loadGUI(file.get(), parent);
}

// Writes depth first: the opening tag, the attributes, the children by recursion, then the closing
// tag. An element that serializes no attributes gets no tag, and its children are written without
// one around them. The environment is such a case while it has no skin, since its
// serializeAttributes then adds nothing.
void CGUIEnvironment::writeElement(io::IXMLWriter* writer, IGUIElement* element)
{
    if (writer == nullptr || element == nullptr) {
        return;
    }
    // The element stays alive while its attributes and children are written.
    const boost::intrusive_ptr<IGUIElement> held = element != this ? element : nullptr;
    const boost::intrusive_ptr<io::IAttributes> attributes = createAttributes(nullptr);
    element->serializeAttributes(attributes.get());

    const wchar_t* tag = nullptr;
    if (attributes->getAttributeCount() != 0) {
        if (element == this) {
            tag = L"tessel_gui";
            writer->writeElement(tag, false);
        } else {
            tag = L"element";
            const char* typeName = element->getTypeName();
            const std::wstring type(typeName, typeName + std::char_traits<char>::length(typeName));
            writer->writeElement(tag, false, L"type", type.c_str());
        }
        writer->writeLineBreak();
        writer->writeLineBreak();
        io::CXMLAttributesWriter attributeWriter(writer, false);
        attributeWriter.write(attributes.get());
        writer->writeLineBreak();
    }
    // A copy: writing never changes the tree, but an element's attribute
    // writer is outside code.
    const Children children = element->getChildren();
    for (const boost::intrusive_ptr<IGUIElement>& child : children) {
        // Internal parts are left out together with everything below them, because the recursion
        // never enters them.
        if (!child->isInternalPart()) {
            writeElement(writer, child.get());
        }
    }
    if (tag != nullptr) {
        writer->writeClosingTag(tag);
        writer->writeLineBreak();
        writer->writeLineBreak();
    }
}

void CGUIEnvironment::readElement(io::IXMLReader* reader, IGUIElement* parent)
{
    m_GUIFileTooDeep = false;
    readElementAt(reader, parent, 0);
}

// Reads the node the reader stands on and what follows, up to the closing tag. Child elements are
// read by recursion one level deeper; each such call consumes its own closing tag, so the loop
// here carries on with the next sibling.
void CGUIEnvironment::readElementAt(io::IXMLReader* reader, IGUIElement* parent, s32 depth)
{
    if (reader == nullptr) {
        return;
    }
    const io::EXMLNodeType type = reader->getNodeType();
    if (type == io::EXN_NONE || type == io::EXN_ELEMENT_END || type == io::EXN_UNKNOWN) {
        return;
    }
    // Bounds the recursion. Elements at depth kMaxGUIFileDepth - 1 are the last to be created; the
    // next level sets the flag, which ends the loops of the calls still open and that of loadGUI.
    if (depth >= kMaxGUIFileDepth) {
        m_GUIFileTooDeep = true;
        return;
    }
    boost::intrusive_ptr<IGUIElement> current;
    // The root's attributes belong to the environment; a file loaded under a
    // parent keeps the environment as it is and puts its elements there.
    bool applyAttributes = true;
    const char16_t* name = reader->getNodeName();
    if (isTag(name, kRootTag)) {
        if (parent == nullptr) {
            current = this;
        } else {
            current = parent;
            applyAttributes = false;
        }
    } else if (isTag(name, kElementTag)) {
        const std::string typeName = narrowTypeName(reader->getAttributeValue(u"type"));
        // When no element comes back, the loop below still runs. It consumes the content and the
        // closing tag, which would otherwise end the level above too early.
        current = addElement(typeName.c_str(), parent);
        if (!current) {
            os::Printer::log("Could not create GUI element of unknown type", typeName.c_str(), ELL_INFORMATION);
        }
    }
    // The root holds no reference on itself.
    IGUIElement* const element = current.get();
    if (element == this) {
        current = nullptr;
    }

    while (!m_GUIFileTooDeep && reader->read()) {
        const io::EXMLNodeType nodeType = reader->getNodeType();
        const char16_t* nodeName = reader->getNodeName();
        if (nodeType == io::EXN_ELEMENT) {
            if (isTag(nodeName, kAttributesTag)) {
                const boost::intrusive_ptr<io::IAttributes> attributes = createAttributes(m_Driver);
                io::CXMLAttributesReader attributeReader(reader, true);
                // The list is read even when it will not be applied, because reading moves the
                // reader past it. Its nodes would otherwise reach this loop and be logged as
                // unknown.
                attributeReader.read(attributes.get());
                if (element != nullptr && applyAttributes) {
                    element->deserializeAttributes(attributes.get());
                }
            } else if (isTag(nodeName, kElementTag) || isTag(nodeName, kRootTag)) {
                readElementAt(reader, element, depth + 1);
            } else {
                const std::string unknown = narrowTypeName(nodeName);
                os::Printer::log("Found unknown element in tessel GUI file", unknown.c_str(), ELL_INFORMATION);
            }
        } else if (nodeType == io::EXN_ELEMENT_END && (isTag(nodeName, kElementTag) || isTag(nodeName, kRootTag))) {
            // Attribute lists and unknown tags have closing tags too, so only these two names end
            // the level.
            return;
        }
    }
}

void CGUIEnvironment::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    if (out == nullptr || !m_Skin) {
        return;
    }
    out->addEnum("Skin", m_Skin->getType(), GUISkinTypeNames);
    m_Skin->serializeAttributes(out, options);
}

void CGUIEnvironment::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    if (in == nullptr) {
        return;
    }
    if (in->existsAttribute("Skin")) {
        const s32 kind = in->getEnumIndex("Skin", GUISkinTypeNames);
        // A new skin is made only for a different kind; a file that names the present kind adjusts
        // the existing skin. A negative index keeps the present skin, which still takes the
        // settings below.
        if (kind >= 0 && (!m_Skin || kind != m_Skin->getType())) {
            const boost::intrusive_ptr<IGUISkin> skin = createSkin(kind);
            setSkin(skin.get());
        }
        if (m_Skin) {
            m_Skin->deserializeAttributes(in, options);
        }
    }
    // The size comes from the render target and not from the attributes: a target of 800 by 600
    // gives the rectangle 0, 0, 800, 600, and no driver or no target gives an empty one. Both
    // rectangles are equal because the environment is the root of the tree.
    const video::IRenderTarget* target = m_Driver != nullptr ? m_Driver->getCurrentRenderTarget() : nullptr;
    const core::dimension2di size = target != nullptr ? target->getSize() : core::dimension2di(0, 0);
    m_RelativeRect = core::recti(0, 0, size.Width, size.Height);
    m_AbsoluteRect = m_RelativeRect;
}

}  // namespace tessel::gui
