// Scene files: the tree under the root as UTF-16 XML, one `node` element
// per node inside the document element `irr_scene`.
#include <string>
#include <string_view>

#include "tessel/io/CAttributes.h"
#include "tessel/io/CXMLAttributesReader.h"
#include "tessel/io/CXMLAttributesWriter.h"
#include "tessel/io/CXMLWriter.h"
#include "tessel/io/IFileSystem.h"
#include "tessel/io/IReadFile.h"
#include "tessel/io/IWriteFile.h"
#include "tessel/io/IXMLReader.h"
#include "tessel/io/IXMLWriter.h"
#include "tessel/os/Printer.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/scene/ISceneNodeFactory.h"
#include "tessel/scene/ISceneUserDataSerializer.h"
#include "tessel/scene/SceneGraphLock.h"

namespace tessel::scene {

namespace {

// The reader compares against these UTF-16 names, while writeSceneNode spells the same names as
// wide literals for its writer. A name changed in one place has to change in the other.
constexpr std::u16string_view kSceneElement = u"irr_scene";
constexpr std::u16string_view kNodeElement = u"node";
constexpr std::u16string_view kAttributesElement = u"attributes";
constexpr std::u16string_view kMaterialsElement = u"materials";
constexpr std::u16string_view kUserDataElement = u"userData";

// Borrows the reader's text without copying it. A missing name becomes an empty view, which equals
// none of the element names.
std::u16string_view nameOf(const io::IXMLReader& reader)
{
    const char16_t* name = reader.getNodeName();
    return name != nullptr ? std::u16string_view(name) : std::u16string_view();
}

// Type names are ASCII: any other unit becomes '?', so that no name in the
// file can pass for another by losing its high bits.
std::string narrowTypeName(const char16_t* text)
{
    std::string narrow;
    for (; text != nullptr && *text != 0; ++text) {
        // Plain truncation would turn U+0141 into 0x41, the letter A; here it becomes '?'.
        narrow.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
    }
    return narrow;
}

std::wstring widenTypeName(const char* name)
{
    std::wstring wide;
    for (; name != nullptr && *name != 0; ++name) {
        // Going through unsigned char keeps a byte above 127 from being sign-extended: 0xE9
        // becomes 0x00E9.
        wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*name)));
    }
    return wide;
}

// Reads one `attributes` element, the reader standing on it, into a new set.
boost::intrusive_ptr<io::IAttributes> readAttributeBlock(io::IXMLReader* reader, video::IVideoDriver* driver)
{
    boost::intrusive_ptr<io::IAttributes> attributes(new io::CAttributes(driver));
    io::CXMLAttributesReader(boost::intrusive_ptr<io::IXMLReader>(reader), true).read(attributes.get());
    return attributes;
}

// Reads up to the end of the element `name` the reader stands on, handing
// every `attributes` block inside it to `onBlock`.
template <class OnBlock>
void readAttributeBlocks(io::IXMLReader* reader, std::u16string_view name, video::IVideoDriver* driver, OnBlock onBlock)
{
    while (reader->read()) {
        const io::EXMLNodeType type = reader->getNodeType();
        if (type == io::EXN_ELEMENT_END && nameOf(*reader) == name) {
            return;
        }
        if (type == io::EXN_ELEMENT && nameOf(*reader) == kAttributesElement) {
            onBlock(readAttributeBlock(reader, driver).get());
        }
    }
}

}  // namespace

bool CSceneManager::saveScene(const char* fileName, ISceneUserDataSerializer* serializer)
{
    if (!m_fileSystem || fileName == nullptr) {
        return false;
    }
    const boost::intrusive_ptr<io::IWriteFile> file = m_fileSystem->createAndWriteFile(fileName);
    if (!file) {
        return false;
    }
    return saveScene(file.get(), serializer);
}

bool CSceneManager::saveScene(io::IWriteFile* file, ISceneUserDataSerializer* serializer)
{
    if (file == nullptr) {
        return false;
    }
    // Without a file system the writer is built directly on the file, so this overload works where
    // the one taking a file name returns false.
    const boost::intrusive_ptr<io::IXMLWriter> writer =
        m_fileSystem
            ? m_fileSystem->createXMLWriter(boost::intrusive_ptr<io::IWriteFile>(file))
            : boost::intrusive_ptr<io::IXMLWriter>(new io::CXMLWriter(boost::intrusive_ptr<io::IWriteFile>(file)));
    if (!writer) {
        return false;
    }
    writer->writeXMLHeader();
    const SSceneGraphReadLock lock;
    writeSceneNode(writer.get(), m_rootSceneNode.get(), serializer);
    return true;
}

// Writes the node and then its children inside its own element, so that nesting in the file is the
// parent relation readSceneNode rebuilds. A debug object is left out together with its whole
// subtree.
void CSceneManager::writeSceneNode(io::IXMLWriter* writer, ISceneNode* node, ISceneUserDataSerializer* serializer)
{
    if (writer == nullptr || node == nullptr || node->isDebugObject()) {
        return;
    }
    // The root carries no type: on loading, its element stands for the existing root node, so none
    // is created.
    const bool isRoot = node == m_rootSceneNode.get();
    const wchar_t* elementName = isRoot ? L"irr_scene" : L"node";
    if (isRoot) {
        writer->writeElement(elementName, false);
    } else {
        const char* typeName = nullptr;
        // Searches from the back, so the last factory in the list wins when several know the type.
        // If none does, the type is written empty and the node's children are still saved.
        for (auto factory = m_factories.rbegin(); factory != m_factories.rend() && typeName == nullptr; ++factory) {
            typeName = (*factory)->getTypeName(node->getType());
        }
        const std::wstring type = widenTypeName(typeName);
        writer->writeElement(elementName, false, L"type", type.c_str());
    }
    writer->writeLineBreak();
    writer->writeLineBreak();

    const boost::intrusive_ptr<io::IAttributes> attributes(new io::CAttributes(m_driver.get()));
    node->serializeAttributes(attributes.get(), nullptr);
    if (attributes->getAttributeCount() > 0) {
        io::CXMLAttributesWriter(boost::intrusive_ptr<io::IXMLWriter>(writer), false).write(attributes.get());
        writer->writeLineBreak();
    }

    if (node->getMaterialCount() > 0 && m_currentDriver != nullptr) {
        writer->writeElement(L"materials", false);
        writer->writeLineBreak();
        writer->writeClosingTag(L"materials");
        writer->writeLineBreak();
    }

    if (serializer != nullptr) {
        // A null result means there is no user data for this node, and no element is written.
        const boost::intrusive_ptr<io::IAttributes> userData = serializer->createUserData(node);
        if (userData) {
            writer->writeLineBreak();
            writer->writeElement(L"userData", false);
            writer->writeLineBreak();
            io::CXMLAttributesWriter(boost::intrusive_ptr<io::IXMLWriter>(writer), false).write(userData.get());
            writer->writeClosingTag(L"userData");
            writer->writeLineBreak();
            writer->writeLineBreak();
        }
    }

    // The caller holds the scene-graph lock for the whole walk.
    for (ISceneNode* child = node->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
        writeSceneNode(writer, child, serializer);
    }

    writer->writeClosingTag(elementName);
    writer->writeLineBreak();
    writer->writeLineBreak();
}

bool CSceneManager::loadScene(const char* fileName, ISceneUserDataSerializer* serializer)
{
    const boost::intrusive_ptr<io::IReadFile> file =
        m_fileSystem && fileName != nullptr ? m_fileSystem->createAndOpenFile(fileName) : nullptr;
    if (!file) {
        os::Printer::log("Unable to open scene file", fileName != nullptr ? fileName : "", ELL_ERROR);
        return false;
    }
    return loadScene(file.get(), serializer);
}

// On false, nodes created before the failure stay in the tree; nothing here takes them out again.
bool CSceneManager::loadScene(io::IReadFile* file, ISceneUserDataSerializer* serializer)
{
    if (file == nullptr) {
        os::Printer::log("Unable to open scene file", ELL_ERROR);
        return false;
    }
    const boost::intrusive_ptr<io::IXMLReader> reader =
        m_fileSystem ? m_fileSystem->createXMLReader(boost::intrusive_ptr<io::IReadFile>(file))
                     : io::createXMLReader(boost::intrusive_ptr<io::IReadFile>(file));
    if (!reader) {
        os::Printer::log("Scene is not a valid XML file", file->getFileName(), ELL_ERROR);
        return false;
    }
    while (reader->read()) {
        // The first item read need not be the scene element. If an XML declaration comes first,
        // this call makes no node, and its own loop meets irr_scene and reads it one level down,
        // at depth 1.
        if (!readSceneNode(reader.get(), nullptr, serializer, 0)) {
            return false;
        }
    }
    // A file cut short or malformed has been reported by the reader; what
    // was read of it is not a whole scene.
    return !reader->hasError();
}

// Starts with the reader on an element and reads through that element's end tag, calling itself
// for nested nodes. A null parent means no scene node was made for the enclosing element, so only
// the scene element yields a node. False stops the whole load.
bool CSceneManager::readSceneNode(io::IXMLReader* reader, ISceneNode* parent, ISceneUserDataSerializer* serializer,
                                  u32 depth)
{
    // Bounds the recursion that nesting in the file drives; a depth equal to the limit is still
    // read.
    if (depth > kMaxSceneFileDepth) {
        os::Printer::logf(ELL_ERROR, "Scene file nests its nodes deeper than %u levels", kMaxSceneFileDepth);
        return false;
    }
    boost::intrusive_ptr<ISceneNode> node;
    const std::u16string_view element = nameOf(*reader);
    if (parent == nullptr && element == kSceneElement) {
        node = m_rootSceneNode;
    } else if (parent != nullptr && element == kNodeElement) {
        const std::string typeName = narrowTypeName(reader->getAttributeValue(u"type"));
        node = addSceneNode(typeName.c_str(), parent);
        // Not fatal: the rest of the element is read with no node, and its child nodes, given a
        // null parent, are not created either. A sibling after it is still loaded.
        if (!node) {
            os::Printer::log("Could not create scene node of unknown type", typeName.c_str(), ELL_INFORMATION);
        }
    }

    while (reader->read()) {
        const io::EXMLNodeType type = reader->getNodeType();
        const std::u16string_view name = nameOf(*reader);
        if (type == io::EXN_ELEMENT_END) {
            // Nested nodes consume their own end tag in the recursive call, so the first such tag
            // seen here closes this element.
            if (name == kNodeElement || name == kSceneElement) {
                break;
            }
            continue;
        }
        if (type != io::EXN_ELEMENT) {
            continue;
        }
        if (name == kAttributesElement) {
            // Read even when there is no node, to move the reader past the block.
            const boost::intrusive_ptr<io::IAttributes> attributes = readAttributeBlock(reader, m_driver.get());
            if (node) {
                node->deserializeAttributes(attributes.get(), nullptr);
            }
        } else if (name == kMaterialsElement) {
            // The blocks are read and dropped. Were the element treated as unknown, its inner
            // attributes would reach the branch above and be applied to the node.
            readAttributeBlocks(reader, kMaterialsElement, m_driver.get(), [](io::IAttributes*) {});
        } else if (name == kUserDataElement) {
            // Without a node or serializer the data is still consumed, so its attributes are not
            // taken for the node's own.
            readAttributeBlocks(reader, kUserDataElement, m_driver.get(), [&](io::IAttributes* userData) {
                if (node && serializer != nullptr) {
                    serializer->onReadUserData(node.get(), userData);
                }
            });
        } else if (name == kNodeElement || name == kSceneElement) {
            if (!readSceneNode(reader, node.get(), serializer, depth + 1)) {
                return false;
            }
        } else {
            // The unknown element is only logged, not skipped: the loop goes on into its contents,
            // so a node element inside it becomes a child of this node.
            const std::string narrow = narrowTypeName(std::u16string(name).c_str());
            os::Printer::log("Found unknown element in dazadazu scene file", narrow.c_str(), ELL_INFORMATION);
        }
    }

    // Runs after attributes, user data and children have been read, so a child is reported before
    // its parent and the root last.
    if (node && serializer != nullptr) {
        serializer->onCreateNode(node.get());
    }
    return true;
}

}  // namespace tessel::scene
