/*
 * Finds calls of one macro in shader text and records, for each, the source range it covers and a
 * #define line to stand in its place. The scan hands the text after a keyword to a fresh
 * CMacroCallParser, which moves one cursor through name and property list, collects values as
 * views into the source, and builds the expansion from them. The parser's final cursor position
 * ends the recorded range and is where the scan resumes. The first malformed call stops the whole
 * run.
 */
#include "tessel/video/ShaderPreprocessor.h"

#include <cstring>
#include <string_view>

#include "tessel/core/ProcessBuffer.h"
#include "tessel/os/Printer.h"
#include "tessel/video/CShaderReplacementList.h"
#include "zkf/core/Assert.h"

namespace tessel::video {

namespace {

// The property keys as written in a call, and the word each puts in the
// expansion; the expansion lists them in this order.
struct SPropertyKey {
    std::string_view key;
    std::string_view tag;
    // Chooses the value's grammar: readInteger when true, readIdentifier when false.
    bool integer;
};

constexpr SPropertyKey PROPERTY_KEYS[] = {
    {"semantic", "_sem", false},
    {"texcoord", "_tc", false},
    {"id", "_id", true},
    {"instancing", "_inst", true},
};

// Also the size of m_values, so one index serves both a key and its parsed value.
constexpr size_t PROPERTY_COUNT = std::size(PROPERTY_KEYS);

constexpr char EOF_MESSAGE[] = "unexpected end-of-file when parsing macro arguments";
constexpr char MISSING_MESSAGE[] = "missing '(' after macro identifier";

bool isIdentifierStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool isIdentifierChar(char c)
{
    return isIdentifierStart(c) || (c >= '0' && c <= '9');
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

void reportError(const char* message)
{
    os::Printer::log(message, ELL_ERROR);
}

// Serves one call: m_values starts out empty and is not reset, so a second call needs a new
// parser. The text must outlive it, since names and values are views into that text.
class CMacroCallParser {
public:
    CMacroCallParser(const char* at, const char* end) : m_at(at), m_end(end) {}

    // Parses the call whose keyword ends at the cursor; on success the
    // cursor stands after its closing ')' and `expansion` is set.
    bool parse(char*& expansion)
    {
        std::string_view name;
        // The accepted shape is (name, (key=value, key=value)), with white space allowed around
        // the opening tokens. The steps run left to right and stop at the first failure, leaving
        // the cursor where it failed.
        if (!expect('(') || !readIdentifier(name) || !expect(',') || !readProperties()) {
            return false;
        }
        expansion = buildExpansion(name);
        if (!expansion) {
            return false;
        }
        // Whatever stands between the property list and the next ')' is skipped without being
        // checked.
        while (m_at < m_end && *m_at != ')') {
            ++m_at;
        }
        if (m_at == m_end) {
            reportError("missing closing ')'");
            // The expansion was allocated before the closing ')' was looked for, so this failure
            // has to give it back.
            core::releaseProcessBuffer(expansion);
            return false;
        }
        ++m_at;
        return true;
    }

    const char* position() const { return m_at; }

private:
    void skipSpace()
    {
        while (m_at < m_end && isSpace(*m_at)) {
            ++m_at;
        }
    }

    // Skips white space and takes `wanted`; a ')' instead fails quietly.
    bool expect(char wanted)
    {
        skipSpace();
        if (m_at == m_end) {
            reportError(EOF_MESSAGE);
            return false;
        }
        if (*m_at != wanted) {
            if (*m_at != ')') {
                reportError(MISSING_MESSAGE);
            }
            return false;
        }
        // Success also means that a character follows: white space after the token is skipped and
        // the end of text counts as an error. Callers rely on this to read *m_at straight after a
        // successful call.
        ++m_at;
        skipSpace();
        if (m_at == m_end) {
            reportError(EOF_MESSAGE);
            return false;
        }
        return true;
    }

    bool readIdentifier(std::string_view& out)
    {
        if (m_at == m_end) {
            reportError(EOF_MESSAGE);
            return false;
        }
        if (!isIdentifierStart(*m_at)) {
            reportError("invalid identifier");
            return false;
        }
        const char* start = m_at;
        while (m_at < m_end && isIdentifierChar(*m_at)) {
            ++m_at;
        }
        out = std::string_view(start, static_cast<size_t>(m_at - start));
        return true;
    }

    // Takes decimal digits with no leading zero, so 12 is accepted while 0 and 07 are refused. The
    // digits stay text and are not converted, so no length can overflow.
    bool readInteger(std::string_view& out)
    {
        if (m_at == m_end) {
            reportError(EOF_MESSAGE);
            return false;
        }
        if (*m_at < '1' || *m_at > '9') {
            reportError("integer parsing error");
            return false;
        }
        const char* start = m_at;
        while (m_at < m_end && *m_at >= '0' && *m_at <= '9') {
            ++m_at;
        }
        out = std::string_view(start, static_cast<size_t>(m_at - start));
        return true;
    }

    // A ')' where a property belongs: "missing argument".
    bool atMissingArgument()
    {
        if (m_at < m_end && *m_at == ')') {
            reportError("missing argument");
            return true;
        }
        return false;
    }

    // Reads the bracketed list up to and including its ')'. An empty list fails, and so does a
    // comma followed by ')'. A key given twice keeps its last value.
    bool readProperties()
    {
        skipSpace();
        // The test for ')' comes first because expect would fail on it without a message.
        if (atMissingArgument() || !expect('(')) {
            return false;
        }
        for (;;) {
            if (atMissingArgument()) {
                return false;
            }
            std::string_view key;
            // The cursor is inside the text here, as expect('(') or expect(',') has just
            // succeeded. Having checked the first character, the code can ignore readIdentifier's
            // result below.
            if (!isIdentifierStart(*m_at)) {
                reportError("invalid keyword");
                return false;
            }
            readIdentifier(key);
            size_t property = 0;
            while (property < PROPERTY_COUNT && PROPERTY_KEYS[property].key != key) {
                ++property;
            }
            if (property == PROPERTY_COUNT) {
                reportError("invalid keyword");
                return false;
            }
            std::string_view value;
            if (!expect('=') || !(PROPERTY_KEYS[property].integer ? readInteger(value) : readIdentifier(value))) {
                return false;
            }
            m_values[property] = value;
            if (m_at < m_end && *m_at == ')') {
                ++m_at;
                return true;
            }
            skipSpace();
            if (atMissingArgument() || !expect(',')) {
                return false;
            }
        }
    }

    // Returns a null-terminated string from the process buffer, or null after logging when
    // allocation fails. On success the caller has to release it or pass it on.
    char* buildExpansion(std::string_view name);

    const char* m_at;
    const char* m_end;
    std::string_view m_values[PROPERTY_COUNT];
};

char* CMacroCallParser::buildExpansion(std::string_view name)
{
    constexpr std::string_view DEFINE = "#define ";
    constexpr std::string_view MARKER = "_tesselprops";
    // The 22 is 8 for "#define ", 1 for the space, 12 for the marker and 1 for the terminator.
    // Name foo with semantic=POSITION gives 6 + 22 + 8 + 4 = 40 bytes, for "#define foo
    // foo_tesselprops_semPOSITION". A change to the fixed text must change this number too.
    size_t expansionSize = 2 * name.size() + 22;
    for (size_t i = 0; i < PROPERTY_COUNT; ++i) {
        // Both value readers take at least one character, so an empty view means the property was
        // not given.
        if (!m_values[i].empty()) {
            expansionSize += m_values[i].size() + PROPERTY_KEYS[i].tag.size();
        }
    }
    core::ScopedThreadFlagRestore restore;
    core::setProcessBufferHeapFallbackEnabled(true);
    char* expansion = static_cast<char*>(core::allocProcessBuffer(expansionSize));
    if (!expansion) {
        reportError("out of memory while preprocessing");
        return nullptr;
    }
    char* pos = expansion;
    const auto append = [&pos](std::string_view text) {
        std::memcpy(pos, text.data(), text.size());
        pos += text.size();
    };
    append(DEFINE);
    append(name);
    append(" ");
    append(name);
    append(MARKER);
    for (size_t i = 0; i < PROPERTY_COUNT; ++i) {
        if (!m_values[i].empty()) {
            append(PROPERTY_KEYS[i].tag);
            append(m_values[i]);
        }
    }
    *pos = '\0';
    ZKF_ASSERT(size_t(pos - expansion) == expansionSize - 1);
    return expansion;
}

}  // namespace

// Returns true with an empty list when there are no calls. On failure, entries from calls before
// the bad one remain in the list.
bool preprocessShaderSource(const char* text, size_t length, CShaderReplacementList& list)
{
    list.clear();
    constexpr std::string_view KEYWORD = SHADER_PARAMETER_MACRO;
    const char* const end = text + length;
    const char* at = text;
    // Comparing the remaining length first keeps the keyword view below inside the text, including
    // when the text is shorter than the keyword.
    while (static_cast<size_t>(end - at) >= KEYWORD.size()) {
        // Whole words only: the keyword inside a longer identifier is not a call.
        const bool wordStart = at == text || !isIdentifierChar(at[-1]);
        const char* after = at + KEYWORD.size();
        if (!wordStart || std::string_view(at, KEYWORD.size()) != KEYWORD ||
            (after < end && isIdentifierChar(*after))) {
            ++at;
            continue;
        }
        CMacroCallParser parser(after, end);
        char* expansion = nullptr;
        if (!parser.parse(expansion)) {
            return false;
        }
        // The range runs from the keyword's first character to just past the closing ')'.
        list.add(at, parser.position(), expansion, true);
        at = parser.position();
    }
    return true;
}

}  // namespace tessel::video
