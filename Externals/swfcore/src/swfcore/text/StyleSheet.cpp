/*
 * Turns style sheet text into a map from class name to declarations, which findRule serves. The
 * parser looks only for rules that begin with a dot and passes each block to
 * parse_css_declarations, which splits it at colons and semicolons. The sheet owns the declaration
 * maps, so a pointer from findRule is good only until the next parse or the sheet's destruction.
 */
#include "swfcore/text/StyleSheet.h"

#include <cstring>

namespace swfcore {

namespace {

bool is_blank(char c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

// Where a property name starts, looking back from its end.
bool is_name_boundary(char c)
{
    return c == '{' || c == '\t' || c == '\n' || c == ' ' || c == ',' || c == ';';
}

}  // namespace

StyleSheet::StyleSheet(Player* player) : ASObject(player) {}

StyleSheet::~StyleSheet()
{
    clearRules();
}

void StyleSheet::clearRules()
{
    for (const auto& entry : mRules) {
        delete entry.value;
    }
    mRules.clear();
}

void StyleSheet::parse(const char* text)
{
    clearRules();
    const int32_t n = int32_t(std::strlen(text));
    for (int32_t i = 0; i < n; ++i) {
        if (text[i] != '.') {
            continue;
        }
        const char* open = std::strchr(text + i, '{');
        if (open == nullptr) {
            return;
        }
        const char* close = std::strchr(open + 1, '}');
        if (close == nullptr) {
            return;
        }
        const char* nameEnd = open;
        while (nameEnd > text + i + 1 && is_blank(nameEnd[-1])) {
            --nameEnd;
        }
        const String name(text + i + 1, int32_t(nameEnd - (text + i + 1)));
        // The block keeps its opening brace and drops the closing one. The brace is a name
        // boundary, so "{color:red" yields the name "color".
        const String block(open, int32_t(close - open));
        auto* declarations = new TextAttributeMap();
        parse_css_declarations(*declarations, block.c_str());
        const int32_t existing = mRules.find(name);
        // A class defined twice keeps only its later block; the declarations are not merged. The
        // earlier map is freed here because nothing else owns it.
        if (existing >= 0) {
            delete mRules.entryAt(existing).value;
            mRules.entryAt(existing).value = declarations;
        } else {
            mRules.set(name, declarations);
        }
        // The loop increment then steps past the closing brace, so dots inside a block, as in
        // "1.5", never start a rule.
        i = int32_t(close - text);
    }
}

const TextAttributeMap* StyleSheet::findRule(const String& className) const
{
    const int32_t at = mRules.find(className);
    return at >= 0 ? mRules.entryAt(at).value : nullptr;
}

void parse_css_declarations(TextAttributeMap& declarations, const char* text)
{
    const char* end = text + std::strlen(text);
    const char* at = text;
    for (const char* colon = std::strchr(at, ':'); colon != nullptr; colon = std::strchr(at, ':')) {
        const char* nameEnd = colon;
        while (nameEnd > text && is_blank(nameEnd[-1])) {
            --nameEnd;
        }
        const char* nameStart = nameEnd;
        while (nameStart > text && !is_name_boundary(nameStart[-1])) {
            --nameStart;
        }
        const char* value = colon + 1;
        while (*value == ' ') {
            ++value;
        }
        const char* valueEnd = std::strchr(value, ';');
        if (valueEnd == nullptr) {
            valueEnd = end;
        }
        declarations.set(String(nameStart, int32_t(nameEnd - nameStart)), String(value, int32_t(valueEnd - value)));
        if (valueEnd == end) {
            return;
        }
        // The search resumes behind the semicolon, so a further colon inside a value stays part of
        // that value.
        at = valueEnd + 1;
    }
}

}  // namespace swfcore
