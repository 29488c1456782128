/*
 * Parses XML held wholly in memory, as 8-bit or 16-bit text, one node at a time. The constructor
 * has load fill m_buffer and convert lay m_text and m_textEnd over it; read then takes nodes from
 * m_cursor on, with parseNext choosing the parse method by the characters after "<". These methods
 * overwrite a single current node, kept in m_nodeType, m_nodeName and the first m_attributeCount
 * entries of m_attributes, and the getters answer from that. The scans stop on the zero behind the
 * text instead of comparing with m_textEnd, so every path through convert has to leave one there.
 */
#include "CXMLReaderImpl.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "AttributeText.h"
#include "tessel/io/IXMLReader.h"
#include "tessel/os/Printer.h"

namespace tessel::io {

namespace {

// The only entities the reader knows. Any other "&" sequence, numeric
// references other than these two included, stays as it is.
struct SEntity {
    char replacement;
    const char* name;  // with its semicolon
    size_t length;
};

// CXMLWriter escapes line feed and carriage return as "&#10;" and "&#13;", so these two entries
// bring its line breaks back. The order of entries does not matter: each name ends in its
// semicolon, so none is the beginning of another.
constexpr SEntity kEntities[] = {
    {'&', "amp;", 4},   {'<', "lt;", 3},   {'>', "gt;", 3},   {'"', "quot;", 5},
    {'\'', "apos;", 5}, {'\n', "#10;", 4}, {'\r', "#13;", 4},
};

// Stands in for UTF-32 values that are no character: lone surrogates and anything above 0x10FFFF.
constexpr char16_t kReplacementCharacter = 0xFFFD;
// A character the 8-bit reader cannot hold. Taking the low byte instead could
// make a zero, which would end the text, or a markup character.
constexpr char kNarrowReplacement = '?';

template <class CharT>
bool isWhiteSpace(CharT c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// True for an empty range as well, which lets parseNext accept a file that ends right after its
// last tag.
template <class CharT>
bool isWhiteSpaceOnly(const CharT* begin, const CharT* end)
{
    return std::all_of(begin, end, [](CharT c) { return isWhiteSpace(c); });
}

bool isHighSurrogate(u32 unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLowSurrogate(u32 unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Puts the unit together from single bytes, so neither the alignment of the data nor the byte
// order of the machine matters: FE FF read as big-endian is 0xFEFF on any host.
u32 readUnit16(const unsigned char* bytes, bool bigEndian)
{
    return bigEndian ? (u32(bytes[0]) << 8) | bytes[1] : (u32(bytes[1]) << 8) | bytes[0];
}

u32 readUnit32(const unsigned char* bytes, bool bigEndian)
{
    if (bigEndian) {
        // Each byte is widened to u32 before the shift. Left as a promoted int, a first byte of
        // 0x80 or more would be shifted into the sign bit.
        return (u32(bytes[0]) << 24) | (u32(bytes[1]) << 16) | (u32(bytes[2]) << 8) | bytes[3];
    }
    return (u32(bytes[3]) << 24) | (u32(bytes[2]) << 16) | (u32(bytes[1]) << 8) | bytes[0];
}

struct SDetectedFormat {
    ETextFormat format;
    size_t markSize;
};

// `bytes` has at least four readable bytes: the file is followed by zeros.
SDetectedFormat detectFormat(const unsigned char* b)
{
    if (b[0] == 0x00 && b[1] == 0x00 && b[2] == 0xFE && b[3] == 0xFF) {
        return {ETF_UTF32_BE, 4};
    }
    // Has to be tested before the two-byte marks: FF FE 00 00 also begins with FF FE and would
    // otherwise be taken for UTF-16.
    if (b[0] == 0xFF && b[1] == 0xFE && b[2] == 0x00 && b[3] == 0x00) {
        return {ETF_UTF32_LE, 4};
    }
    if (b[0] == 0xFE && b[1] == 0xFF) {
        return {ETF_UTF16_BE, 2};
    }
    if (b[0] == 0xFF && b[1] == 0xFE) {
        return {ETF_UTF16_LE, 2};
    }
    if (b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        return {ETF_UTF8, 3};
    }
    // Without a mark nothing is guessed from the content. UTF-8 text without its mark is reported
    // as ETF_ASCII too, and convert treats both formats alike.
    return {ETF_ASCII, 0};
}

// Converting a float outside the range of s32 is undefined behaviour, so such values are pinned to
// the nearest limit and NaN becomes 0 before the cast.
s32 saturateToInt(f32 value)
{
    if (std::isnan(value)) {
        return 0;
    }
    // The bound is 2^31, which f32 holds exactly; the largest s32, 2147483647, has no f32 of its
    // own. The lower limit, -2^31, does fit, so that test is strict and lets the value itself
    // through to the cast.
    if (value >= 2147483648.0f) {
        return std::numeric_limits<s32>::max();
    }
    if (value < -2147483648.0f) {
        return std::numeric_limits<s32>::min();
    }
    return static_cast<s32>(value);
}

}  // namespace

// Without a callback the members keep their initial values: read returns false because m_text is
// null, and hasError stays false. The source name is copied before load, whose messages print it.
template <class CharT, class Interface>
CXMLReaderImpl<CharT, Interface>::CXMLReaderImpl(IXMLReadCallback* callback, bool deleteCallback)
{
    if (!callback) {
        return;
    }
    const char* name = callback->getName();
    m_sourceName = name ? name : "";
    load(*callback);
    // Reached after a failed load as well, since load reports through m_hasError and not by a
    // result. Nothing refers to the callback from here on: the text lies in m_buffer.
    if (deleteCallback) {
        delete callback;
    }
}

template <class CharT, class Interface>
CXMLReaderImpl<CharT, Interface>::~CXMLReaderImpl() = default;

// Depends on the width of CharT alone; the encoding found in the file is what getSourceFormat
// returns.
template <class CharT, class Interface>
ETextFormat CXMLReaderImpl<CharT, Interface>::getParserFormat() const
{
    return sizeof(CharT) == 1 ? ETF_UTF8 : ETF_UTF16_LE;
}

template <class CharT, class Interface>
void CXMLReaderImpl<CharT, Interface>::loadError(const char* message)
{
    os::Printer::log(message, m_sourceName.c_str(), ELL_ERROR);
    m_hasError = true;
}

template <class CharT, class Interface>
void CXMLReaderImpl<CharT, Interface>::load(IXMLReadCallback& callback)
{
    const s32 size = callback.getSize();
    if (size < 0) {
        loadError("XML file has no size and cannot be read");
        return;
    }
    if (size == 0) {
        loadError("XML file is empty");
        return;
    }

    // The file and four zero bytes, in whole characters, so that text that
    // needs no conversion is parsed where it was read.
    const size_t capacityBytes = static_cast<size_t>(size) + 4;
    // Rounds up to whole characters: a 5-byte file needs 9 bytes with its zeros, which for a
    // 16-bit CharT makes (9 + 1) / 2 = 5 characters, or 10 bytes.
    const size_t capacity = (capacityBytes + sizeof(CharT) - 1) / sizeof(CharT);
    // The size is whatever the callback claims, so a failed allocation becomes a load error and
    // not an exception. The array is left uninitialised; the memset below supplies the zeros that
    // matter.
    std::unique_ptr<CharT[]> raw(new (std::nothrow) CharT[capacity]);
    if (!raw) {
        loadError("XML file is too large to be read");
        return;
    }
    unsigned char* bytes = reinterpret_cast<unsigned char*>(raw.get());

    s32 total = 0;
    // A callback may deliver in pieces, so reading goes on until the size is reached or a call
    // brings nothing.
    while (total < size) {
        const s32 arrived = callback.read(bytes + total, size - total);
        if (arrived <= 0) {
            break;
        }
        // A count larger than the request is cut to the request, so total never passes size and
        // the next write stays inside the buffer.
        total += std::min(arrived, size - total);
    }
    if (total == 0) {
        loadError("XML file could not be read");
        return;
    }
    if (total < size) {
        char text[128];
        std::snprintf(text, sizeof text, "XML file delivered %d of its %d bytes; reading what arrived", total, size);
        os::Printer::log(text, m_sourceName.c_str(), ELL_WARNING);
    }
    // Zeros after what arrived: four bytes, and the rest of the last
    // character. Only these are touched, however large the reported size.
    const size_t delivered = static_cast<size_t>(total);
    // With 10 of 1000 bytes delivered to the 16-bit reader, the buffer has 1004 bytes and 6 of the
    // remaining 994 are cleared. When all 5 bytes of a 5-byte file arrive, only 5 are left and the
    // first bound applies.
    std::memset(bytes + delivered, 0, std::min(capacity * sizeof(CharT) - delivered, 4 + sizeof(CharT)));

    // Moving the pointer leaves the array where it is, so `bytes` stays valid for convert.
    m_buffer = std::move(raw);
    if (!convert(bytes, static_cast<size_t>(total))) {
        m_buffer.reset();
        m_text = m_textEnd = m_cursor = nullptr;
        return;
    }
    m_cursor = m_text;
}

// Sets m_text and m_textEnd over m_buffer, which holds `byteCount` bytes of
// file followed by at least four zero bytes, converting into a new buffer
// where the reader's width needs it.
template <class CharT, class Interface>
bool CXMLReaderImpl<CharT, Interface>::convert(unsigned char* bytes, size_t byteCount)
{
    const SDetectedFormat detected = detectFormat(bytes);
    // A file of nothing but a two-byte mark matches a four-byte mark against
    // the zeros that follow it.
    const size_t dataBytes = byteCount > detected.markSize ? byteCount - detected.markSize : 0;
    const unsigned char* data = bytes + detected.markSize;
    const bool utf16 = detected.format == ETF_UTF16_BE || detected.format == ETF_UTF16_LE;
    const bool utf32 = detected.format == ETF_UTF32_BE || detected.format == ETF_UTF32_LE;
    const bool bigEndian = detected.format == ETF_UTF16_BE || detected.format == ETF_UTF32_BE;

    // A UTF-16 file of 7 bytes has 5 after its mark and is refused here. Past this check the unit
    // counts below divide without a remainder.
    if ((utf16 && dataBytes % 2 != 0) || (utf32 && dataBytes % 4 != 0)) {
        loadError("XML file ends inside a character: its size does not fit its encoding");
        return false;
    }

    size_t length = 0;
    if constexpr (sizeof(CharT) == 1) {
        if (!utf16 && !utf32) {
            // Parsed in place behind the mark, bytes above 0x7F included. The zeros that load
            // appended end the text.
            m_text = m_buffer.get() + detected.markSize;
            length = dataBytes;
        } else {
            const size_t unitSize = utf16 ? 2 : 4;
            const size_t units = dataBytes / unitSize;
            std::unique_ptr<CharT[]> text(new (std::nothrow) CharT[units + 1]);
            if (!text) {
                loadError("XML file is too large to be read");
                return false;
            }
            // `length` falls behind `i` when a pair collapses: the units D83D DE00 become a single
            // "?". The text therefore ends at `length`, not at `units`.
            for (size_t i = 0; i < units; ++i) {
                const unsigned char* at = data + i * unitSize;
                const u32 unit = utf16 ? readUnit16(at, bigEndian) : readUnit32(at, bigEndian);
                // One replacement for a whole surrogate pair.
                if (utf16 && isHighSurrogate(unit) && i + 1 < units && isLowSurrogate(readUnit16(at + 2, bigEndian))) {
                    ++i;
                }
                text[length++] = unit <= 0xFF ? static_cast<CharT>(unit) : kNarrowReplacement;
            }
            text[length] = 0;
            // Frees the raw file that `data` points into, so it can only follow the loop.
            m_buffer = std::move(text);
            m_text = m_buffer.get();
        }
    } else {
        // 16-bit units need no second buffer, and surrogate pairs pass through as they are. UTF-16
        // is only recognised by its two-byte mark, so the text begins exactly one CharT into the
        // buffer.
        if (utf16) {
            const size_t units = dataBytes / 2;
            CharT* text = m_buffer.get() + 1;
            // Decoded where it lies: unit i only ever reads bytes of unit i.
            if (bigEndian || std::endian::native != std::endian::little) {
                // Skipped for little-endian data on a little-endian host, where the bytes already
                // form the units.
                for (size_t i = 0; i < units; ++i) {
                    text[i] = static_cast<CharT>(readUnit16(data + 2 * i, bigEndian));
                }
            }
            m_text = text;
            // No terminator is written here: the zero bytes load put behind the file follow the
            // last unit directly.
            length = units;
        } else {
            const size_t units = utf32 ? dataBytes / 4 : dataBytes;
            // A code point beyond 0xFFFF takes a surrogate pair.
            const size_t capacity = utf32 ? 2 * units + 1 : units + 1;
            std::unique_ptr<CharT[]> text(new (std::nothrow) CharT[capacity]);
            if (!text) {
                loadError("XML file is too large to be read");
                return false;
            }
            for (size_t i = 0; i < units; ++i) {
                if (!utf32) {
                    // One character per byte, without decoding: narrowing
                    // back by the low byte gives the file's bytes again.
                    text[length++] = static_cast<CharT>(data[i]);
                    continue;
                }
                const u32 codePoint = readUnit32(data + 4 * i, bigEndian);
                // Surrogate values are not code points in UTF-32. Copied through, two of them in a
                // row would read as a pair.
                if (codePoint <= 0xFFFF && !isHighSurrogate(codePoint) && !isLowSurrogate(codePoint)) {
                    text[length++] = static_cast<CharT>(codePoint);
                } else if (codePoint >= 0x10000 && codePoint <= 0x10FFFF) {
                    // 0x1F600 gives the offset 0xF600; its upper bits are 0x3D and its lower ten
                    // 0x200, which makes the pair D83D DE00.
                    const u32 offset = codePoint - 0x10000;
                    text[length++] = static_cast<CharT>(0xD800 + (offset >> 10));
                    text[length++] = static_cast<CharT>(0xDC00 + (offset & 0x3FF));
                } else {
                    text[length++] = kReplacementCharacter;
                }
            }
            text[length] = 0;
            m_buffer = std::move(text);
            m_text = m_buffer.get();
        }
    }
    // Set only on success, so after a failed conversion getSourceFormat still returns its initial
    // ETF_ASCII.
    m_textEnd = m_text + length;
    m_sourceFormat = detected.format;
    return true;
}

// False means either the end of the text or an error; hasError tells them apart.
template <class CharT, class Interface>
bool CXMLReaderImpl<CharT, Interface>::read()
{
    if (!m_text || m_hasError) {
        return false;
    }
    // An element such as "<a/>" is reported twice, first as EXN_ELEMENT and then as an
    // EXN_ELEMENT_END made up here, with the same node name and without moving the cursor. This
    // has to come before the end test, because the element may be the last thing in the text.
    if (m_isEmptyElement) {
        m_nodeType = EXN_ELEMENT_END;
        m_isEmptyElement = false;
        m_attributeCount = 0;
        return true;
    }
    if (m_cursor >= m_textEnd) {
        return false;
    }
    return parseNext();
}

// Leaves the current node before it looks, so calling it on an element moves to the following one.
// Nodes of other types on the way are dropped.
template <class CharT, class Interface>
bool CXMLReaderImpl<CharT, Interface>::readNextElement()
{
    do {
        if (!read()) {
            return false;
        }
    } while (m_nodeType != EXN_ELEMENT);
    return true;
}

template <class CharT, class Interface>
bool CXMLReaderImpl<CharT, Interface>::parseError(const char* message, const CharT* construct, const CharT* stop)
{
    // The scans stop at any zero; one that lies before m_textEnd belongs to the file and is not
    // the terminator.
    const bool zeroInText = stop < m_textEnd && *stop == 0;
    const CharT* at = zeroInText ? stop : construct;
    const long line = 1 + std::count(m_text, at, CharT('\n'));
    char text[160];
    std::snprintf(text, sizeof text, "XML parse error at line %ld: %s", line,
                  zeroInText ? "zero character inside the text" : message);
    os::Printer::log(text, m_sourceName.c_str(), ELL_ERROR);

    // Clears the node so the getters do not go on showing a half-parsed one. The result is always
    // false, which lets the parse methods return this call directly.
    m_hasError = true;
    m_nodeType = EXN_NONE;
    m_nodeName.clear();
    m_attributeCount = 0;
    m_isEmptyElement = false;
    m_cursor = m_textEnd;
    return false;
}

template <class CharT, class Interface>
bool CXMLReaderImpl<CharT, Interface>::parseNext()
{
    const CharT* start = m_cursor;
    const CharT* p = start;
    while (*p && *p != '<') {
        ++p;
    }
    if (!*p) {
        if (p < m_textEnd) {
            // The message is empty because parseError puts its own in place for a zero inside the
            // text.
            return parseError("", start, p);
        }
        // White space may follow the last tag; anything else would be lost.
        if (!isWhiteSpaceOnly(start, p)) {
            return parseError("text after the last tag", start, p);
        }
        m_cursor = p;
        return false;
    }

    // A "\r\n" between two tags has two characters and is skipped, while "\n\t\t" has three and
    // comes out as a text node. Skipped white space falls through to the tag behind it.
    if (p != start) {
        // Short runs of white space between tags are layout, not text.
        if (p - start >= 3 || !isWhiteSpaceOnly(start, p)) {
            // The cursor stays on the "<", so the next read finds no text before it and goes
            // straight to the tag.
            m_cursor = p;
            m_nodeType = EXN_TEXT;
            replaceEntities(start, p, m_nodeName);
            return true;
        }
    }

    // The parse methods rely on the cursor being one past the "<" and pass m_cursor - 1 to
    // parseError as the start of the construct. If the text ends here, the zero leads to
    // parseElement, which reports it.
    m_cursor = p + 1;
    switch (*m_cursor) {
    case '/':
        return parseClosingTag();
    case '?':
        return parseDefinition();
    case '!':
        // Whatever starts with "<!" but not "<![" goes to parseComment, a DOCTYPE included.
        // Reading m_cursor[1] is in range because the "!" before it is not the terminator.
        return m_cursor[1] == '[' ? parseCData() : parseComment();
    default:
        return parseElement();
    }
}

// The name is everything up to ">", so "</a >" gives "a " with its space. No stack of open
// elements is kept, and the name is not compared with an opening tag.
template <class CharT, class Interface>
bool CXMLReaderImpl<CharT, Interface>::parseClosingTag()
{
    const CharT* start = m_cursor + 1;
    const CharT* p = start;
    while (*p && *p != '>') {
        ++p;
    }
    if (!*p) {
        return parseError("closing tag without \">\"", m_cursor - 1, p);
    }
    m_nodeType = EXN_ELEMENT_END;
    m_isEmptyElement = false;
    m_attributeCount = 0;
    m_nodeName.assign(start, p);
    m_cursor = p + 1;
    return true;
}

// Ends at the first ">" and keeps nothing of the content.
template <class CharT, class Interface>
bool CXMLReaderImpl<CharT, Interface>::parseDefinition()
{
    const CharT* p = m_cursor;
    while (*p && *p != '>') {
        ++p;
    }
    if (!*p) {
        return parseError("\"<?\" without \">\"", m_cursor - 1, p);
    }
    // The node name keeps the previous node's name.
    m_nodeType = EXN_UNKNOWN;
    m_cursor = p + 1;
    return true;
}

template <class CharT, class Interface>
bool CXMLReaderImpl<CharT, Interface>::parseCData()
{
    // Past "![CDATA[": only the "[" has been checked.
    const CharT* p = m_cursor;
    // "![CDATA[" has 8 characters. The test for zero stops the skip when the text ends sooner.
    for (int i = 0; i < 8 && *p; ++i) {
        ++p;
    }
    const CharT* start = p;
    // p[1] and p[2] are read only after a "]" in front of them, so the look-ahead never goes past
    // the terminator.
    while (*p && !(p[0] == ']' && p[1] == ']' && p[2] == '>')) {
        ++p;
    }
    if (!*p) {
        return parseError("CDATA section without \"]]>\"", m_cursor - 1, p);
    }
    m_nodeType = EXN_CDATA;
    // Copied as it stands: entities are not replaced in CDATA, so "&amp;" keeps its five
    // characters.
    m_nodeName.assign(start, p);
    m_cursor = p + 3;
    return true;
}

template <class CharT, class Interface>
bool CXMLReaderImpl<CharT, Interface>::parseComment()
{
    const CharT* open = m_cursor - 1;
    const CharT* p = m_cursor;
    // Nested "<" and ">" pair up, so a comment ends at the ">" that matches
    // its own "<".
    int depth = 1;
    // The "<" already consumed counts as depth 1. In "<!DOCTYPE a [<!ELEMENT b>]>" the inner "<"
    // raises it to 2, the first ">" brings it back to 1, and the last one ends the node.
    for (; *p; ++p) {
        if (*p == '<') {
            ++depth;
        } else if (*p == '>' && --depth == 0) {
            break;
        }
    }
    if (!*p) {
        return parseError("comment without its closing \">\"", m_cursor - 1, p);
    }
    // The text between "<!--" and "-->"; shorter malformed forms give less.
    const CharT* textBegin = std::min(open + 4, p);
    // In "<!-- a -->" the text runs from offset 4 to 7 and is " a ". In "<!-->" the closing ">" is
    // at offset 4, so p - 2 would lie before the start; the maximum makes the text empty.
    const CharT* textEnd = std::max(p - 2, textBegin);
    m_nodeType = EXN_COMMENT;
    m_nodeName.assign(textBegin, textEnd);
    m_cursor = p + 1;
    return true;
}

template <class CharT, class Interface>
bool CXMLReaderImpl<CharT, Interface>::parseElement()
{
    m_nodeType = EXN_ELEMENT;
    m_isEmptyElement = false;
    m_attributeCount = 0;

    const CharT* nameBegin = m_cursor;
    const CharT* p = nameBegin;
    // Does not stop at "/", so for "<a/>" the name is first "a/"; the slash is taken off after the
    // loop.
    while (*p && !isWhiteSpace(*p) && *p != '>') {
        ++p;
    }
    const CharT* nameEnd = p;

    while (*p != '>') {
        if (!*p) {
            return parseError("element without \">\"", m_cursor - 1, p);
        }
        if (isWhiteSpace(*p)) {
            ++p;
            continue;
        }
        // Handles a slash that follows white space or an attribute, as in "<a />". p moves on to
        // the ">" behind it, which the end of the method steps over as in any other tag.
        if (*p == '/') {
            m_isEmptyElement = true;
            ++p;
            break;
        }

        const CharT* attributeNameBegin = p;
        while (*p && !isWhiteSpace(*p) && *p != '=') {
            ++p;
        }
        if (!*p) {
            return parseError("attribute name without a value", m_cursor - 1, p);
        }
        const CharT* attributeNameEnd = p;
        // Steps over the "=" or the white space that ended the name. The loop below then skips to
        // the opening quote, so a = "1" is read like a="1".
        ++p;
        // A value without quotes cannot be told from the rest of the tag.
        while (*p && *p != '"' && *p != '\'') {
            ++p;
        }
        if (!*p) {
            return parseError("attribute value without quotes", m_cursor - 1, p);
        }
        // Only the same kind of quote closes the value, so the other kind, and ">" too, may stand
        // inside it.
        const CharT quote = *p;
        const CharT* valueBegin = ++p;
        while (*p && *p != quote) {
            ++p;
        }
        if (!*p) {
            return parseError("attribute value without its closing quote", m_cursor - 1, p);
        }
        // The reference holds only until the next appendAttribute, which may move the vector's
        // storage.
        SAttribute& attribute = appendAttribute();
        attribute.name.assign(attributeNameBegin, attributeNameEnd);
        replaceEntities(valueBegin, p, attribute.value);
        ++p;
    }
    // The break after a slash leaves the loop without its test for zero. Without this one, text
    // ending in "/" would put the cursor past the terminator.
    if (!*p) {
        return parseError("element without \">\"", m_cursor - 1, p);
    }

    if (nameEnd != nameBegin && nameEnd[-1] == '/') {
        m_isEmptyElement = true;
        --nameEnd;
    }
    m_nodeName.assign(nameBegin, nameEnd);
    m_cursor = p + 1;
    return true;
}

// Works in one pass and never looks again at what it has produced: "a&amp;lt;b" becomes "a&lt;b"
// and not "a<b".
template <class CharT, class Interface>
void CXMLReaderImpl<CharT, Interface>::replaceEntities(const CharT* begin, const CharT* end, String& out) const
{
    const CharT* amp = std::find(begin, end, CharT('&'));
    if (amp == end) {
        out.assign(begin, end);
        return;
    }
    out.clear();
    const CharT* resume = begin;
    while (amp != end) {
        const CharT* name = amp + 1;
        const size_t available = static_cast<size_t>(end - name);
        const SEntity* match = nullptr;
        for (const SEntity& entity : kEntities) {
            // `end` is a quote or a "<" inside the text, not a zero, so the length check is what
            // keeps the comparison from running past the value.
            if (entity.length <= available &&
                std::equal(entity.name, entity.name + entity.length, name,
                           [](char a, CharT b) { return CharT(static_cast<unsigned char>(a)) == b; })) {
                match = &entity;
                break;
            }
        }
        if (match) {
            out.append(resume, amp);
            out.push_back(static_cast<CharT>(match->replacement));
            resume = name + match->length;
        } else {
            // Copies only the "&" and searches on right behind it, so "&&lt;" still gives "&<".
            out.append(resume, name);
            resume = name;
        }
        amp = std::find(resume, end, CharT('&'));
    }
    out.append(resume, end);
}

// A reused slot still holds the name and value of an earlier element, so the caller has to assign
// both.
template <class CharT, class Interface>
typename CXMLReaderImpl<CharT, Interface>::SAttribute& CXMLReaderImpl<CharT, Interface>::appendAttribute()
{
    if (static_cast<size_t>(m_attributeCount) == m_attributes.size()) {
        m_attributes.emplace_back();
    }
    return m_attributes[static_cast<size_t>(m_attributeCount++)];
}

template <class CharT, class Interface>
const typename CXMLReaderImpl<CharT, Interface>::SAttribute* CXMLReaderImpl<CharT, Interface>::findAttribute(
    const CharT* name) const
{
    if (!name) {
        return nullptr;
    }
    // Bounded by m_attributeCount and not by the size of the vector, whose later slots hold
    // remains of earlier elements. Of two attributes with the same name the first is found; the
    // second can be reached by index.
    for (s32 i = 0; i < m_attributeCount; ++i) {
        if (m_attributes[static_cast<size_t>(i)].name == name) {
            return &m_attributes[static_cast<size_t>(i)];
        }
    }
    return nullptr;
}

// The pointer belongs to the slot's string, and parsing a later element overwrites it; callers
// copy what they need to keep.
template <class CharT, class Interface>
const CharT* CXMLReaderImpl<CharT, Interface>::getAttributeName(s32 index) const
{
    if (index < 0 || index >= m_attributeCount) {
        return nullptr;
    }
    return m_attributes[static_cast<size_t>(index)].name.c_str();
}

// Null means the attribute is missing, while an attribute with an empty value gives an empty
// string.
template <class CharT, class Interface>
const CharT* CXMLReaderImpl<CharT, Interface>::getAttributeValue(const CharT* name) const
{
    const SAttribute* attribute = findAttribute(name);
    return attribute ? attribute->value.c_str() : nullptr;
}

template <class CharT, class Interface>
const CharT* CXMLReaderImpl<CharT, Interface>::getAttributeValue(s32 index) const
{
    if (index < 0 || index >= m_attributeCount) {
        return nullptr;
    }
    return m_attributes[static_cast<size_t>(index)].value.c_str();
}

template <class CharT, class Interface>
const CharT* CXMLReaderImpl<CharT, Interface>::getAttributeValueSafe(const CharT* name) const
{
    // Static, so the pointer handed out outlives the call.
    static constexpr CharT kEmpty[1] = {0};
    const CharT* value = getAttributeValue(name);
    return value ? value : kEmpty;
}

template <class CharT, class Interface>
f32 CXMLReaderImpl<CharT, Interface>::toFloat(const CharT* value) const
{
    if (!value) {
        return 0.0f;
    }
    if constexpr (sizeof(CharT) == 1) {
        return text::parseFloat(value);
    } else {
        // Each character keeps its low byte. Numbers are short: the stack
        // holds them, and only a longer value allocates.
        size_t length = 0;
        while (value[length]) {
            ++length;
        }
        char small[128];
        std::string large;
        char* narrow = small;
        // 127 characters and their zero still fit on the stack; from 128 on the string takes over.
        if (length >= sizeof small) {
            large.resize(length);
            narrow = large.data();
        }
        for (size_t i = 0; i < length; ++i) {
            narrow[i] = static_cast<char>(value[i] & 0xFF);
        }
        // For the string this writes a zero over its own terminator at data() + size(), which the
        // standard allows.
        narrow[length] = 0;
        return text::parseFloat(narrow);
    }
}

template <class CharT, class Interface>
f32 CXMLReaderImpl<CharT, Interface>::getAttributeValueAsFloat(s32 index) const
{
    return toFloat(getAttributeValue(index));
}

template <class CharT, class Interface>
f32 CXMLReaderImpl<CharT, Interface>::getAttributeValueAsFloat(const CharT* name) const
{
    return toFloat(getAttributeValue(name));
}

// Goes through f32, so a fraction is cut towards zero, a missing attribute gives 0, and whole
// numbers beyond 2^24 may come back as a neighbouring value.
template <class CharT, class Interface>
s32 CXMLReaderImpl<CharT, Interface>::getAttributeValueAsInt(s32 index) const
{
    return saturateToInt(getAttributeValueAsFloat(index));
}

template <class CharT, class Interface>
s32 CXMLReaderImpl<CharT, Interface>::getAttributeValueAsInt(const CharT* name) const
{
    return saturateToInt(getAttributeValueAsFloat(name));
}

// The method bodies are visible only here, so these two instantiations are what other sources link
// against; a further character type needs its own line.
template class CXMLReaderImpl<char16_t, IXMLReader>;
template class CXMLReaderImpl<char, IXMLReaderUTF8>;

}  // namespace tessel::io
