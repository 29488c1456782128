/*
 * Replaces the values of a fixed set of names with "***" in text bound for the log. MaskRecord
 * sends text that opens like a JSON object or array through a parser and lets MaskValue walk the
 * tree; other text, or text that fails to parse, goes to MaskText, which scans the raw characters.
 * MaskValue hands string values back to MaskRecord, so the two call each other until no nested
 * document is left. No state is kept between calls.
 */
#include "LogMask.h"

#include <json/value.h>

#include <cstring>

#include "zkwebtools/JsonReader.h"
#include "zkwebtools/JsonWriter.h"

namespace iap::logmask {

namespace {

constexpr const char* kSecretNames[] = {"token", "access_token", "acces_token", "rdata", "federation_credentials"};
constexpr const char* kMask = "***";

bool IsNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool IsSecretName(const std::string& name)
{
    for (const char* secret : kSecretNames) {
        if (name == secret) {
            return true;
        }
    }
    return false;
}

// The length of the secret name that starts at `at` as a whole word, or 0.
size_t SecretNameAt(const std::string& text, size_t at)
{
    // In "access_token=x" the scan also reaches "token", but the "_" before it makes that a part
    // of a longer word.
    if (at > 0 && IsNameChar(text[at - 1])) {
        return 0;
    }
    for (const char* secret : kSecretNames) {
        const size_t length = std::strlen(secret);
        // The character after the name is tested too, so "token_id" is no match. compare() throws
        // when `at` is beyond the end, so callers must pass a position inside the text.
        if (text.compare(at, length, secret) == 0 && (at + length == text.size() || !IsNameChar(text[at + length]))) {
            return length;
        }
    }
    return 0;
}

size_t SkipBlanks(const std::string& text, size_t at)
{
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) {
        ++at;
    }
    return at;
}

// The end of the value that starts at `at` (after "name=" or "name":), and
// whether it is a JSON string whose quotes are kept around the mask.
size_t ValueEnd(const std::string& text, size_t at, bool json, bool& quoted)
{
    quoted = json && at < text.size() && text[at] == '"';
    if (quoted) {
        size_t end = at + 1;
        while (end < text.size() && text[end] != '"') {
            // A backslash takes the next character with it, so an escaped quote does not end the
            // string. The step of two can pass the end of the text, which is why the return clamps
            // to its size.
            end += text[end] == '\\' ? 2 : 1;
        }
        return end < text.size() ? end + 1 : text.size();
    }
    // Bare JSON values such as numbers end at a comma, a closing bracket or white space;
    // parameters end at the next separator or quote. In "token=abc&x=1" the value stops at "&".
    const char* stops = json ? ",}] \t\r\n" : "&#;\"' \t\r\n";
    const size_t end = text.find_first_of(stops, at);
    return end == std::string::npos ? text.size() : end;
}

// A JSON value with the secrets masked; whether anything changed.
bool MaskValue(Json::Value& value)
{
    bool changed = false;
    if (value.isObject()) {
        for (const std::string& name : value.getMemberNames()) {
            Json::Value& member = value[name];
            if (IsSecretName(name) && !member.isObject() && !member.isArray()) {
                // A member that already holds the mask does not count as a change, which lets
                // MaskRecord hand back the original bytes.
                if (!(member.isString() && member.asString() == kMask)) {
                    member = kMask;
                    changed = true;
                }
            } else {
                // The call stands before the ||, since the other order would skip the remaining
                // members once something had changed.
                changed = MaskValue(member) || changed;
            }
        }
    } else if (value.isArray()) {
        for (Json::Value& element : value) {
            changed = MaskValue(element) || changed;
        }
    } else if (value.isString()) {
        const std::string text = value.asString();
        const std::string masked = MaskRecord(text);
        if (masked != text) {
            value = masked;
            changed = true;
        }
    }
    return changed;
}

}  // namespace

// Copies the stretches between values and puts the mask in place of each value. For
// "a=1&token=xyz&b=2" the name is found at 4, the value runs from 10 to 13, and the result is
// "a=1&token=***&b=2".
std::string MaskText(const std::string& text)
{
    std::string out;
    size_t copied = 0;
    for (size_t at = 0; at < text.size(); ++at) {
        const size_t length = SecretNameAt(text, at);
        if (length == 0) {
            continue;
        }
        size_t value = at + length;
        bool json = false;
        if (value < text.size() && text[value] == '=') {
            // The JSON form needs a quote directly on both sides of the name and then a colon,
            // with blanks allowed around it.
            ++value;
        } else if (at > 0 && text[at - 1] == '"' && value < text.size() && text[value] == '"') {
            value = SkipBlanks(text, value + 1);
            if (value >= text.size() || text[value] != ':') {
                continue;
            }
            value = SkipBlanks(text, value + 1);
            json = true;
        } else {
            continue;
        }
        bool quoted = false;
        const size_t end = ValueEnd(text, value, json, quoted);
        out.append(text, copied, value - copied);
        out += quoted ? "\"***\"" : kMask;
        copied = end;
        // One less than the end, because the loop's own increment then lands on the first
        // character after the value.
        at = end > 0 ? end - 1 : end;
    }
    // A masked value ends behind its name, so zero can only mean that nothing was found.
    if (copied == 0) {
        return text;
    }
    out.append(text, copied, std::string::npos);
    return out;
}

std::string MaskRecord(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos || (text[first] != '{' && text[first] != '[')) {
        return MaskText(text);
    }
    Json::Value value;
    if (zkwebtools::JsonReader::Parse(value, text.data(), text.size()) != 0) {
        return MaskText(text);
    }
    if (!MaskValue(value)) {
        return text;
    }
    // Written again in the compact form, keeping whether a line feed ended it.
    zkwebtools::JsonWriter writer;
    writer.SetValue(value);
    std::string masked = writer.ToString();
    if (text.back() != '\n' && !masked.empty() && masked.back() == '\n') {
        masked.pop_back();
    }
    return masked;
}

}  // namespace iap::logmask
