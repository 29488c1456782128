#include "tessel/io/CXMLWriter.h"

#include "tessel/io/IWriteFile.h"

namespace tessel::io {

namespace {

struct Entity {
    wchar_t character;
    const wchar_t* text;
};

// Everything else, the apostrophe and the tab included, is written as it is.
constexpr Entity kEscapedCharacters[] = {
    {L'&', L"&amp;"}, {L'<', L"&lt;"}, {L'>', L"&gt;"}, {L'"', L"&quot;"}, {L'\n', L"&#10;"}, {L'\r', L"&#13;"},
};

// Every character of the table lies at or below '>', so most characters of a
// text are passed after one comparison.
constexpr wchar_t kHighestEscaped = L'>';

const wchar_t* findEntity(wchar_t character)
{
    if (character > kHighestEscaped) {
        return nullptr;
    }
    for (const Entity& entity : kEscapedCharacters) {
        if (entity.character == character) {
            return entity.text;
        }
    }
    return nullptr;
}

// Wide text is 32-bit in memory and 16-bit in the file.
void appendUnits(std::vector<u16>& units, wchar_t character)
{
    const u32 codePoint = static_cast<u32>(character);
    if (codePoint <= 0xFFFF) {
        units.push_back(static_cast<u16>(codePoint));
        return;
    }
    if (codePoint > 0x10FFFF) {
        units.push_back(0xFFFD);
        return;
    }
    const u32 offset = codePoint - 0x10000;
    units.push_back(static_cast<u16>(0xD800 + (offset >> 10)));
    units.push_back(static_cast<u16>(0xDC00 + (offset & 0x3FF)));
}

}  // namespace

CXMLWriter::CXMLWriter(boost::intrusive_ptr<IWriteFile> file) : m_file(std::move(file)) {}

// Enough for a few hundred attribute lines inside a deep element.
constexpr std::size_t kCommitUnits = 32 * 1024;

CXMLWriter::~CXMLWriter()
{
    if (m_file) {
        commit(true);
    }
}

void CXMLWriter::writeXMLHeader()
{
    if (!m_file) {
        return;
    }
    // The byte-order mark FF FE as one little-endian unit.
    m_units.push_back(0xFEFF);
    writeRaw(L"<?xml version=\"1.0\"?>");
    writeRaw(L"\r\n");
    m_textWritten = false;
    commit();
}

void CXMLWriter::writeElement(const wchar_t* name, bool empty, const std::vector<std::wstring>& names,
                              const std::vector<std::wstring>& values)
{
    if (!m_file || !name) {
        return;
    }
    beginOpeningTag(name);
    const std::size_t count = names.size() < values.size() ? names.size() : values.size();
    for (std::size_t i = 0; i < count; ++i) {
        writeAttribute(names[i].c_str(), values[i].c_str());
    }
    endOpeningTag(empty);
    commit();
}

void CXMLWriter::writeElement(const wchar_t* name, bool empty, const wchar_t* attr1Name, const wchar_t* attr1Value,
                              const wchar_t* attr2Name, const wchar_t* attr2Value, const wchar_t* attr3Name,
                              const wchar_t* attr3Value, const wchar_t* attr4Name, const wchar_t* attr4Value,
                              const wchar_t* attr5Name, const wchar_t* attr5Value)
{
    if (!m_file || !name) {
        return;
    }
    beginOpeningTag(name);
    writeAttribute(attr1Name, attr1Value);
    writeAttribute(attr2Name, attr2Value);
    writeAttribute(attr3Name, attr3Value);
    writeAttribute(attr4Name, attr4Value);
    writeAttribute(attr5Name, attr5Value);
    endOpeningTag(empty);
    commit();
}

void CXMLWriter::writeComment(const wchar_t* comment)
{
    if (!m_file || !comment) {
        return;
    }
    writeRaw(L"<!--");
    writeEscaped(comment);
    writeRaw(L"-->");
    m_textWritten = true;
    commit();
}

void CXMLWriter::writeClosingTag(const wchar_t* name)
{
    if (!m_file || !name) {
        return;
    }
    --m_depth;
    if (!m_textWritten) {
        writeIndentation();
    }
    writeRaw(L"</");
    writeRaw(name);
    writeRaw(L">");
    m_textWritten = false;
    commit();
    m_file->flush();
}

void CXMLWriter::writeText(const wchar_t* text)
{
    if (!m_file || !text) {
        return;
    }
    writeEscaped(text);
    m_textWritten = true;
    commit();
}

void CXMLWriter::writeLineBreak()
{
    if (!m_file) {
        return;
    }
    writeRaw(L"\r\n");
    commit();
}

void CXMLWriter::beginOpeningTag(const wchar_t* name)
{
    writeIndentation();
    writeRaw(L"<");
    writeRaw(name);
}

void CXMLWriter::writeAttribute(const wchar_t* name, const wchar_t* value)
{
    if (!name || !value) {
        return;
    }
    writeRaw(L" ");
    writeRaw(name);
    writeRaw(L"=\"");
    writeEscaped(value);
    writeRaw(L"\"");
}

void CXMLWriter::endOpeningTag(bool empty)
{
    if (empty) {
        writeRaw(L" />");
    } else {
        writeRaw(L">");
        ++m_depth;
    }
    m_textWritten = false;
}

void CXMLWriter::writeIndentation()
{
    if (m_depth <= 0) {
        return;
    }
    m_units.insert(m_units.end(), static_cast<std::size_t>(m_depth), u16{'\t'});
}

void CXMLWriter::writeRaw(const wchar_t* text)
{
    for (; *text; ++text) {
        appendUnits(m_units, *text);
    }
}

void CXMLWriter::writeEscaped(const wchar_t* text)
{
    for (; *text; ++text) {
        const wchar_t* entity = findEntity(*text);
        if (!entity) {
            appendUnits(m_units, *text);
            continue;
        }
        for (; *entity; ++entity) {
            m_units.push_back(static_cast<u16>(*entity));
        }
    }
}

void CXMLWriter::commit(bool force)
{
    if (m_units.empty() || (!force && m_depth > 0 && m_units.size() < kCommitUnits)) {
        return;
    }
    // The file format is little-endian and so is every target we build for;
    // the units are handed over as they lie in memory.
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
    m_file->write(m_units.data(), static_cast<u32>(m_units.size() * sizeof(u16)));
    m_units.clear();
}

}  // namespace tessel::io
