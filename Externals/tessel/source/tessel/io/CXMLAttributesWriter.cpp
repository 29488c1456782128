/*
 * Writes an attribute container as XML, in the layout CXMLAttributesReader reads. write puts the
 * outer element around the whole, and writeGroup fills it with the current group's attributes
 * first and its subgroups after them, calling itself for each. The container itself tracks the
 * current group, so every successful enterGroup must be paired with endGroup before the loop goes
 * on.
 */
#include "tessel/io/CXMLAttributesWriter.h"

#include <string>
#include <vector>

#include "AttributeText.h"
#include "tessel/io/IAttributes.h"

namespace tessel::io {

CXMLAttributesWriter::CXMLAttributesWriter(boost::intrusive_ptr<IXMLWriter> writer, bool writeXMLHeader,
                                           const wchar_t* elementName)
    : m_writer(std::move(writer)), m_writeXMLHeader(writeXMLHeader), m_elementName(elementName)
{
}

bool CXMLAttributesWriter::write(IAttributes* attributes)
{
    if (!m_writer || !attributes) {
        return false;
    }
    if (m_writeXMLHeader) {
        m_writer->writeXMLHeader();
    }
    const wchar_t* elementName = m_elementName ? m_elementName : L"attributes";
    m_writer->writeElement(elementName, false);
    m_writer->writeLineBreak();
    writeGroup(attributes);
    m_writer->writeClosingTag(elementName);
    m_writer->writeLineBreak();
    return true;
}

// Works on whichever group the container is in at the time of the call, and leaves it there on
// return.
void CXMLAttributesWriter::writeGroup(IAttributes* attributes)
{
    const std::wstring groupName = text::widen(attributes->getGroupName());
    // A group without a name has no element: its content joins the enclosing
    // element, as the root's does.
    const bool named = !groupName.empty();
    if (named) {
        m_writer->writeElement(L"group", false, L"name", groupName.c_str());
        m_writer->writeLineBreak();
    }

    // The counts are asked again on every turn so that the loops follow the
    // container as it is.
    std::vector<std::wstring> names;
    std::vector<std::wstring> values;
    for (s32 i = 0; i < attributes->getAttributeCount(); ++i) {
        const IAttribute* attribute = attributes->getAttribute(i);
        if (!attribute) {
            continue;
        }
        // m_name and m_value are members so that their storage is reused from one attribute to the
        // next.
        m_name.clear();
        text::appendWide(m_name, attribute->getNameString());
        const std::wstring& name = m_name;
        // Every type but the string array fits in a single "value"; the array needs one XML
        // attribute per string.
        if (attribute->getType() != EAT_STRINGWARRAY) {
            attribute->writeStringW(m_value);
            m_writer->writeElement(attribute->getTypeString(), true, L"name", name.c_str(), L"value", m_value.c_str());
            m_writer->writeLineBreak();
            continue;
        }
        const std::vector<std::wstring> items = attribute->getArray();
        names.assign({L"name", L"count"});
        values.assign({name, text::widen(text::formatInt(static_cast<s32>(items.size())))});
        // The two lists run in parallel. For the strings "a" and "b" they give count="2",
        // value0="a" and value1="b", the keys the reader rebuilds from the count.
        for (std::size_t item = 0; item < items.size(); ++item) {
            names.push_back(L"value" + text::widen(text::formatInt(static_cast<s32>(item))));
            values.push_back(items[item]);
        }
        m_writer->writeElement(attribute->getTypeString(), true, names, values);
        m_writer->writeLineBreak();
    }

    for (s32 i = 0; i < attributes->getGroupCount(); ++i) {
        // A group that could not be entered is skipped without endGroup, which would otherwise
        // leave the group being written.
        if (!attributes->enterGroup(i)) {
            continue;
        }
        writeGroup(attributes);
        attributes->endGroup();
    }

    if (named) {
        m_writer->writeClosingTag(L"group");
        m_writer->writeLineBreak();
    }
}

}  // namespace tessel::io
