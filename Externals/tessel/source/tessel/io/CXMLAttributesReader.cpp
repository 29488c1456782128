#include "tessel/io/CXMLAttributesReader.h"

#include <string>
#include <string_view>
#include <vector>

#include "AttributeText.h"
#include "tessel/io/IAttributes.h"
#include "tessel/os/Printer.h"

namespace tessel::io {

namespace {

using AddFromText = void (*)(IAttributes* attributes, const char* name, const wchar_t* text);

struct TextFormType {
    std::u16string_view typeName;
    AddFromText add;
};

#define TESSEL_TEXT_FORM(typeName, Name)                                                                              \
    TextFormType                                                                                                      \
    {                                                                                                                 \
        u"" typeName,                                                                                                 \
            [](IAttributes* attributes, const char* name, const wchar_t* text) { attributes->add##Name(name, text); } \
    }

// The types whose value is read back through their text form. Light and
// user-pointer values stand for objects of the running program and are not
// read back; the container has no add operation for number lists, so
// those elements are skipped as well. Textures are named by their text and
// looked up through the container's driver.
constexpr TextFormType kTextFormTypes[] = {
    TESSEL_TEXT_FORM("int", Int),
    TESSEL_TEXT_FORM("float", Float),
    TESSEL_TEXT_FORM("bool", Bool),
    TESSEL_TEXT_FORM("color", Color),
    TESSEL_TEXT_FORM("colorf", Colorf),
    TESSEL_TEXT_FORM("vector2d", Vector2d),
    TESSEL_TEXT_FORM("vector3d", Vector3d),
    TESSEL_TEXT_FORM("vector4d", Vector4d),
    TESSEL_TEXT_FORM("vector2di", Vector2di),
    TESSEL_TEXT_FORM("vector3di", Vector3di),
    TESSEL_TEXT_FORM("vector4di", Vector4di),
    TESSEL_TEXT_FORM("rect", Rect),
    TESSEL_TEXT_FORM("matrix2", Matrix2),
    TESSEL_TEXT_FORM("matrix3", Matrix3),
    TESSEL_TEXT_FORM("matrix", Matrix),
    TESSEL_TEXT_FORM("quaternion", Quaternion),
    TESSEL_TEXT_FORM("box3d", Box3d),
    TESSEL_TEXT_FORM("plane", Plane),
    TESSEL_TEXT_FORM("triangle", Triangle),
    TESSEL_TEXT_FORM("line2d", Line2d),
    TESSEL_TEXT_FORM("line3d", Line3d),
    TESSEL_TEXT_FORM("binary", Binary),
    TESSEL_TEXT_FORM("texture", Texture),
};

#undef TESSEL_TEXT_FORM

AddFromText findTextForm(std::u16string_view typeName)
{
    for (const TextFormType& type : kTextFormTypes) {
        if (type.typeName == typeName) {
            return type.add;
        }
    }
    return nullptr;
}

std::u16string_view view(const char16_t* text)
{
    return text ? std::u16string_view(text) : std::u16string_view();
}

// The file holds 16-bit units; characters beyond them arrive as surrogate
// pairs and are joined again. A lone surrogate is kept as it is.
std::wstring toWide(const char16_t* text)
{
    std::wstring wide;
    if (!text) {
        return wide;
    }
    for (; *text; ++text) {
        const char16_t unit = *text;
        const char16_t next = text[1];
        if (unit >= 0xD800 && unit <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
            wide.push_back(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00)));
            ++text;
            continue;
        }
        wide.push_back(static_cast<wchar_t>(unit));
    }
    return wide;
}

// Each unit keeps its low 8 bits, as narrow attribute text does.
std::string toNarrow(const char16_t* text)
{
    std::string narrow;
    for (; text && *text; ++text) {
        narrow.push_back(static_cast<char>(*text & 0xFF));
    }
    return narrow;
}

std::u16string toUnits(const wchar_t* text)
{
    std::u16string units;
    for (; *text; ++text) {
        units.push_back(static_cast<char16_t>(*text));
    }
    return units;
}

}  // namespace

CXMLAttributesReader::CXMLAttributesReader(boost::intrusive_ptr<IXMLReader> reader, bool checkElement,
                                           const wchar_t* elementName)
    : m_reader(std::move(reader)), m_checkElement(checkElement), m_elementName(elementName)
{
}

bool CXMLAttributesReader::read(IAttributes* attributes)
{
    if (!attributes) {
        return false;
    }
    attributes->clear();
    if (!m_reader) {
        return false;
    }

    const std::u16string elementName = toUnits(m_elementName ? m_elementName : L"attributes");
    if (m_checkElement && view(m_reader->getNodeName()) != elementName) {
        return false;
    }

    // Group ends are matched against the groups this read opened, so that a
    // stray one never walks above the level the read started at.
    s32 openGroups = 0;
    while (m_reader->read()) {
        switch (m_reader->getNodeType()) {
        case EXN_ELEMENT:
            readAttribute(attributes, openGroups);
            break;
        case EXN_ELEMENT_END: {
            const std::u16string_view name = view(m_reader->getNodeName());
            if (name == elementName) {
                return true;
            }
            if (name == u"group" && openGroups > 0) {
                attributes->endGroup();
                --openGroups;
            }
            break;
        }
        default:
            break;
        }
    }
    return !m_reader->hasError();
}

void CXMLAttributesReader::readAttribute(IAttributes* attributes, s32& openGroups)
{
    const std::u16string_view type = view(m_reader->getNodeName());
    const std::string name = toNarrow(m_reader->getAttributeValue(u"name"));
    const char16_t* value = m_reader->getAttributeValue(u"value");

    if (type == u"group") {
        attributes->beginGroup(name.c_str());
        ++openGroups;
        return;
    }
    if (type == u"string") {
        // The XML reader has already replaced the entities; the value is
        // taken as it stands, so a literal "&lt;" stays "&lt;".
        attributes->addStringW(name.c_str(), toWide(value).c_str());
        return;
    }
    if (type == u"enum") {
        attributes->addEnum(name.c_str(), toNarrow(value).c_str(), nullptr);
        return;
    }
    if (type == u"stringwarray") {
        s32 count = m_reader->getAttributeValueAsInt(u"count");
        // Every string is an attribute of the element, so a larger count can
        // only come from a damaged file; it is not allowed to fill memory
        // with empty strings.
        const s32 present = m_reader->getAttributeCount();
        if (count > present) {
            os::Printer::logf(ELL_WARNING, "Attribute XML: \"%s\" claims %d strings but has %d attributes",
                              name.c_str(), count, present);
            count = present;
        }
        std::vector<std::wstring> items;
        for (s32 i = 0; i < count; ++i) {
            std::u16string key = u"value";
            for (char digit : text::formatInt(i)) {
                key.push_back(static_cast<char16_t>(digit));
            }
            items.push_back(toWide(m_reader->getAttributeValue(key.c_str())));
        }
        attributes->addArray(name.c_str(), items);
        return;
    }
    const AddFromText add = findTextForm(type);
    if (!add) {
        return;
    }
    add(attributes, name.c_str(), toWide(value).c_str());
}

}  // namespace tessel::io
