#include "tessel/io/CXMLWriter.h"

#include <algorithm>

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

// Every character of the table lies below 64, so one bit test tells whether
// a character needs an entity; digits, spaces and signs, most of a numeric
// value, lie there too and must not pay a search of the table.
constexpr u64 escapedMask()
{
    u64 mask = 0;
    for (const Entity& entity : kEscapedCharacters) {
        mask |= u64{1} << static_cast<u32>(entity.character);
    }
    return mask;
}
constexpr u64 kEscapedMask = escapedMask();

const wchar_t* findEntity(wchar_t character)
{
    const u32 code = static_cast<u32>(character);
    if (code >= 64 || ((kEscapedMask >> code) & 1u) == 0) {
        return nullptr;
    }
    for (const Entity& entity : kEscapedCharacters) {
        if (entity.character == character) {
            return entity.text;
        }
    }
    return nullptr;
}

// Wide text is 32-bit in memory and 16-bit in the file: at most two units a
// character.
constexpr std::size_t kMostUnitsPerCharacter = 2;
// An entity is at most six units ("&quot;").
constexpr std::size_t kMostUnitsPerEscapedCharacter = 6;

// Names and values are short: a plain loop measures them quicker than a call
// to the library's vector search.
std::size_t lengthOf(const wchar_t* text)
{
    std::size_t length = 0;
    while (text[length]) {
        ++length;
    }
    return length;
}

u16* putUnits(u16* out, wchar_t character)
{
    const u32 codePoint = static_cast<u32>(character);
    if (codePoint <= 0xFFFF) {
        *out++ = static_cast<u16>(codePoint);
        return out;
    }
    if (codePoint > 0x10FFFF) {
        *out++ = 0xFFFD;
        return out;
    }
    const u32 offset = codePoint - 0x10000;
    *out++ = static_cast<u16>(0xD800 + (offset >> 10));
    *out++ = static_cast<u16>(0xDC00 + (offset & 0x3FF));
    return out;
}

u16* putRaw(u16* out, const wchar_t* text, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i) {
        out = putUnits(out, text[i]);
    }
    return out;
}

u16* putEscaped(u16* out, const wchar_t* text, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i) {
        const wchar_t* entity = findEntity(text[i]);
        if (!entity) {
            out = putUnits(out, text[i]);
            continue;
        }
        for (; *entity; ++entity) {
            *out++ = static_cast<u16>(*entity);
        }
    }
    return out;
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
    *reserveUnits(1) = 0xFEFF;
    ++m_used;
    writeMarkup(L"<?xml version=\"1.0\"?>");
    writeMarkup(L"\r\n");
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
    writeMarkup(L"<!--");
    writeEscaped(comment);
    writeMarkup(L"-->");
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
    writeMarkup(L"</");
    writeRaw(name);
    writeMarkup(L">");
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
    writeMarkup(L"\r\n");
    commit();
}

void CXMLWriter::beginOpeningTag(const wchar_t* name)
{
    writeIndentation();
    writeMarkup(L"<");
    writeRaw(name);
}

void CXMLWriter::writeAttribute(const wchar_t* name, const wchar_t* value)
{
    if (!name || !value) {
        return;
    }
    // ' name="value"': room for all of it is made once.
    const std::size_t nameLength = lengthOf(name);
    const std::size_t valueLength = lengthOf(value);
    u16* const start =
        reserveUnits(4 + nameLength * kMostUnitsPerCharacter + valueLength * kMostUnitsPerEscapedCharacter);
    u16* out = start;
    *out++ = u16{' '};
    out = putRaw(out, name, nameLength);
    *out++ = u16{'='};
    *out++ = u16{'"'};
    out = putEscaped(out, value, valueLength);
    *out++ = u16{'"'};
    m_used += static_cast<std::size_t>(out - start);
}

void CXMLWriter::endOpeningTag(bool empty)
{
    if (empty) {
        writeMarkup(L" />");
    } else {
        writeMarkup(L">");
        ++m_depth;
    }
    m_textWritten = false;
}

void CXMLWriter::writeIndentation()
{
    if (m_depth <= 0) {
        return;
    }
    const std::size_t count = static_cast<std::size_t>(m_depth);
    std::fill_n(reserveUnits(count), count, u16{'\t'});
    m_used += count;
}

void CXMLWriter::writeRaw(const wchar_t* text)
{
    const std::size_t length = lengthOf(text);
    u16* const start = reserveUnits(length * kMostUnitsPerCharacter);
    m_used += static_cast<std::size_t>(putRaw(start, text, length) - start);
}

void CXMLWriter::writeEscaped(const wchar_t* text)
{
    const std::size_t length = lengthOf(text);
    u16* const start = reserveUnits(length * kMostUnitsPerEscapedCharacter);
    m_used += static_cast<std::size_t>(putEscaped(start, text, length) - start);
}

void CXMLWriter::growUnits(std::size_t count)
{
    const std::size_t capacity = std::max(m_used + count, m_capacity * 2);
    std::unique_ptr<u16[]> units(new u16[capacity]);
    std::copy_n(m_units.get(), m_used, units.get());
    m_units = std::move(units);
    m_capacity = capacity;
}

void CXMLWriter::commit(bool force)
{
    if (m_used == 0 || (!force && m_depth > 0 && m_used < kCommitUnits)) {
        return;
    }
    // The file format is little-endian and so is every target we build for;
    // the units are handed over as they lie in memory.
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
    m_file->write(m_units.get(), static_cast<u32>(m_used * sizeof(u16)));
    m_used = 0;
}

}  // namespace tessel::io
