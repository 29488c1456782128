// mkdata strings SOURCE OUTDIR
// One string table of the game ("ZEPH_TEXT_" + language code) from a UTF-8
// source named after its language ("FR.txt" gives "ZEPH_TEXT_FR"). The source
// holds one entry a line, "KEY<TAB>TEXT"; blank lines and lines starting
// with "#" are skipped; in a text, "\n", "\t" and "\\" stand for a line
// feed, a tab and a backslash (the dialogue scripts hold line feeds).
//
// The table has no header; each entry, in the source's order, is the key's
// length (u32 LE), the key, the text's length (u32 LE), the text and one
// separator byte, which the game reads and ignores.
#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Mkdata.h"

namespace mkdata {

namespace {

constexpr const char* kTableName = "ZEPH_TEXT";

// The languages the game can switch to, in its own order.
constexpr const char* kLanguages[] = {"EN", "FR", "DE", "IT", "ES", "JA", "KO", "CN", "BR", "RU"};

// The game turns French texts into 16-bit units in a buffer of 8192 to
// drop the accents of capitals: a text must fit it, and a character beyond
// U+FFFF (a four-byte sequence) would end the text there.
constexpr size_t kMaxTextCharacters = 8191;

struct Entry {
    std::string key;
    std::string text;
};

// The length of the well-formed UTF-8 sequence at `at` whose character is
// at most U+FFFF, or 0 when there is none (a stray continuation byte, a
// short or overlong sequence, a surrogate, or a four-byte sequence);
// `beyond` tells the last case apart.
size_t SequenceAt(const std::string& text, size_t at, bool& beyond)
{
    beyond = false;
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[at + i]); };
    const auto continuation = [&](size_t i) { return at + i < text.size() && (byte(i) & 0xC0) == 0x80; };
    const uint8_t lead = byte(0);
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        return continuation(1) ? 2 : 0;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (!continuation(1) || !continuation(2)) {
            return 0;
        }
        const uint32_t code = ((lead & 0x0Fu) << 12) | ((byte(1) & 0x3Fu) << 6) | (byte(2) & 0x3Fu);
        return code < 0x800 || (code >= 0xD800 && code <= 0xDFFF) ? 0 : 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4 && continuation(1) && continuation(2) && continuation(3)) {
        const uint32_t code =
            ((lead & 0x07u) << 18) | ((byte(1) & 0x3Fu) << 12) | ((byte(2) & 0x3Fu) << 6) | (byte(3) & 0x3Fu);
        beyond = code >= 0x10000 && code <= 0x10FFFF;
    }
    return 0;
}

// The bytes of the character at `at`, one for a bad byte, to quote it in a
// message.
size_t SequenceLength(const std::string& text, size_t at)
{
    bool beyond = false;
    return std::max<size_t>(1, SequenceAt(text, at, beyond));
}

// Throws unless `line` is UTF-8 the game can show; `where` starts the message.
void CheckUtf8(const std::string& line, const std::string& where)
{
    for (size_t at = 0; at < line.size();) {
        bool beyond = false;
        const size_t length = SequenceAt(line, at, beyond);
        if (beyond) {
            throw Failure(where + ": a character beyond U+FFFF at byte " + std::to_string(at + 1) +
                          " of the line (the game reads texts as 16-bit units)");
        }
        if (length == 0) {
            throw Failure(where + ": invalid UTF-8 at byte " + std::to_string(at + 1) + " of the line");
        }
        at += length;
    }
}

// Characters of valid UTF-8: every byte but the continuation bytes.
size_t CharacterCount(const std::string& text)
{
    return static_cast<size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<uint8_t>(c) & 0xC0) != 0x80; }));
}

// The text of a source line with its escapes replaced.
std::string Unescaped(const std::string& text, const std::string& where)
{
    std::string out;
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '\t') {
            throw Failure(where + ": a second tab; write \\t for a tab in a text");
        }
        if (text[at] != '\\') {
            out += text[at];
            continue;
        }
        if (++at == text.size()) {
            throw Failure(where + ": the line ends in a lone backslash; write \\\\ for a backslash");
        }
        switch (text[at]) {
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case '\\':
            out += '\\';
            break;
        default:
            throw Failure(where + ": unknown escape \\" + text.substr(at, SequenceLength(text, at)) +
                          " (only \\n, \\t and \\\\)");
        }
    }
    return out;
}

// Every entry of the source, checked; `what` names it in messages.
std::vector<Entry> ParseSource(const std::string& source, const std::string& what)
{
    std::vector<Entry> entries;
    std::map<std::string, size_t> firstLine;
    size_t lineNumber = 0;
    for (size_t at = 0; at < source.size();) {
        const size_t end = std::min(source.find('\n', at), source.size());
        std::string line = source.substr(at, end - at);
        at = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const std::string where = what + ":" + std::to_string(lineNumber);
        CheckUtf8(line, where);
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) {
            throw Failure(where + ": no tab between the key and the text");
        }
        Entry entry{line.substr(0, tab), ""};
        if (entry.key.empty()) {
            throw Failure(where + ": the key is empty");
        }
        // Keys are what the game's code names, plain ASCII without spaces.
        for (const char c : entry.key) {
            if (c <= ' ' || c > '~') {
                throw Failure(where + ": the key \"" + entry.key + "\" holds a character other than printable ASCII");
            }
        }
        entry.text = Unescaped(line.substr(tab + 1), where);
        if (CharacterCount(entry.text) > kMaxTextCharacters) {
            throw Failure(where + ": the text has " + std::to_string(CharacterCount(entry.text)) +
                          " characters, more than " + std::to_string(kMaxTextCharacters));
        }
        const auto [first, added] = firstLine.emplace(entry.key, lineNumber);
        if (!added) {
            throw Failure(where + ": duplicate key " + entry.key + " (first on line " + std::to_string(first->second) +
                          ")");
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

void PutU32(Bytes& out, size_t value, const std::string& what)
{
    if (value > 0xFFFFFFFFu) {
        throw Failure(what + ": longer than a 32-bit length");
    }
    PutS32(out, static_cast<int32_t>(static_cast<uint32_t>(value)));
}

}  // namespace

Bytes BuildStringTable(const std::string& source, const std::string& what)
{
    Bytes out;
    for (const Entry& entry : ParseSource(source, what)) {
        PutU32(out, entry.key.size(), entry.key);
        out.insert(out.end(), entry.key.begin(), entry.key.end());
        PutU32(out, entry.text.size(), entry.key);
        out.insert(out.end(), entry.text.begin(), entry.text.end());
        PutU8(out, 0);
    }
    return out;
}

std::string WriteStringTable(const std::string& sourcePath, const std::string& directory)
{
    const std::string file = std::filesystem::path(sourcePath).filename().string();
    const std::string code = file.substr(0, file.find('.'));
    if (std::find_if(std::begin(kLanguages), std::end(kLanguages),
                     [&](const char* language) { return code == language; }) == std::end(kLanguages)) {
        std::string known;
        for (const char* language : kLanguages) {
            known += std::string(known.empty() ? "" : ", ") + language;
        }
        throw Failure(sourcePath + ": name the file after its language (" + known + "), as in FR.txt");
    }
    // The whole table is built before anything is written, and written
    // beside its place before it takes the name, so bad input or a failed
    // write never leaves a table the game would read half of.
    const Bytes table = BuildStringTable(ReadTextFile(sourcePath), sourcePath);
    const std::string path = directory + "/" + kTableName + "_" + code;
    const std::string partial = path + ".partial";
    try {
        WriteWholeFile(partial, table);
        std::error_code error;
        std::filesystem::rename(partial, path, error);
        if (error) {
            throw Failure("cannot write " + path + ": " + error.message());
        }
    } catch (const Failure&) {
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        throw;
    }
    return path;
}

int RunStrings(const std::vector<std::string>& arguments)
{
    if (arguments.size() != 2) {
        throw Failure("usage: mkdata strings SOURCE OUTDIR");
    }
    MakeDirectories(arguments[1]);
    WriteStringTable(arguments[0], arguments[1]);
    return 0;
}

}  // namespace mkdata
