/*
 * Turns assembler text into action records in one pass over the lines, then patches the label
 * fields. A line is cut into tokens, its leading labels are noted at the current output size, and
 * its action is appended to the output. A label may be defined further down, so label fields are
 * written as zero and kept as fixups until the last line is read. A fault empties the output and
 * the line table. The debug file writer at the end is separate: it appends little-endian fields to
 * a buffer of its own.
 */
#include "As2Assembler.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

namespace as2asm {

namespace {

// Names must be in lower case, because assemble lowers the action word before it compares; an
// entry with a capital would not match.
struct Mnemonic {
    const char* name;
    uint8_t code;
};

// Actions without data.
constexpr Mnemonic kSimple[] = {
    {"end", 0x00},
    {"nextframe", 0x04},
    {"previousframe", 0x05},
    {"play", 0x06},
    {"stop", 0x07},
    {"togglequality", 0x08},
    {"stopsounds", 0x09},
    {"add", 0x0A},
    {"subtract", 0x0B},
    {"multiply", 0x0C},
    {"divide", 0x0D},
    {"equals", 0x0E},
    {"less", 0x0F},
    {"and", 0x10},
    {"or", 0x11},
    {"not", 0x12},
    {"stringequals", 0x13},
    {"stringlength", 0x14},
    {"stringextract", 0x15},
    {"pop", 0x17},
    {"tointeger", 0x18},
    {"getvariable", 0x1C},
    {"setvariable", 0x1D},
    {"settarget2", 0x20},
    {"stringadd", 0x21},
    {"getproperty", 0x22},
    {"setproperty", 0x23},
    {"clonesprite", 0x24},
    {"removesprite", 0x25},
    {"trace", 0x26},
    {"startdrag", 0x27},
    {"enddrag", 0x28},
    {"stringless", 0x29},
    {"throw", 0x2A},
    {"castop", 0x2B},
    {"implementsop", 0x2C},
    {"randomnumber", 0x30},
    {"mbstringlength", 0x31},
    {"chartoascii", 0x32},
    {"asciitochar", 0x33},
    {"gettime", 0x34},
    {"mbstringextract", 0x35},
    {"mbchartoascii", 0x36},
    {"mbasciitochar", 0x37},
    {"delete", 0x3A},
    {"delete2", 0x3B},
    {"definelocal", 0x3C},
    {"callfunction", 0x3D},
    {"return", 0x3E},
    {"modulo", 0x3F},
    {"newobject", 0x40},
    {"definelocal2", 0x41},
    {"initarray", 0x42},
    {"initobject", 0x43},
    {"typeof", 0x44},
    {"targetpath", 0x45},
    {"enumerate", 0x46},
    {"add2", 0x47},
    {"less2", 0x48},
    {"equals2", 0x49},
    {"tonumber", 0x4A},
    {"tostring", 0x4B},
    {"pushduplicate", 0x4C},
    {"stackswap", 0x4D},
    {"getmember", 0x4E},
    {"setmember", 0x4F},
    {"increment", 0x50},
    {"decrement", 0x51},
    {"callmethod", 0x52},
    {"newmethod", 0x53},
    {"instanceof", 0x54},
    {"enumerate2", 0x55},
    {"bitand", 0x60},
    {"bitor", 0x61},
    {"bitxor", 0x62},
    {"bitlshift", 0x63},
    {"bitrshift", 0x64},
    {"biturshift", 0x65},
    {"strictequals", 0x66},
    {"greater", 0x67},
    {"stringgreater", 0x68},
    {"extends", 0x69},
};

// One token of a line: a quoted string (quoted set) or a bare word.
struct Token {
    std::string text;
    bool quoted = false;
};

// A label reference to fill in once every address is known: the 16-bit
// field at `field` gets the label's address minus `base`.
struct Fixup {
    // Counted from the start of the record's data at first. Once the data is complete, assemble
    // adds the record's place, and from then on this indexes the output.
    size_t field;
    // Zero marks a record that is not placed yet. Afterwards it is the position just past the
    // record, which is at least 5, so the two states can't be confused.
    size_t base;
    std::string label;
    // Kept for the error text: an unknown or distant label is noticed after the last line, when
    // the line counter has moved on.
    int line;
    bool isSize;  // a size (body, block) rather than a signed offset
};

// Low byte first, and bits above 16 are dropped: 258 becomes 02 01. A caller that needs a range
// has to check it beforehand.
void put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// Writing the low half first keeps the whole value little-endian: 0x3F800000 becomes 00 00 80 3F.
void put32(std::vector<uint8_t>& out, uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// No length is written, so the zero byte is what ends the string.
void putString(std::vector<uint8_t>& out, const std::string& s)
{
    out.insert(out.end(), s.begin(), s.end());
    out.push_back(0);
}

// Commas count as space, and so does the carriage return that getline leaves on files with CR LF
// endings. Semicolons start a comment only outside quotes. An empty or comment line gives no
// tokens and still succeeds.
bool tokenize(const std::string& line, std::vector<Token>& tokens, std::string& error)
{
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (std::isspace(static_cast<unsigned char>(c)) || c == ',') {
            ++i;
        } else if (c == ';') {
            break;
        } else if (c == '"') {
            Token t;
            t.quoted = true;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char d = line[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                // An escaped quote is consumed here, so it can't close the string. Besides \n, \t
                // and \x with two hex digits, a backslash yields the next character itself; \x
                // with fewer than two characters left on the line yields a plain x.
                if (d == '\\' && i < line.size()) {
                    const char e = line[i++];
                    if (e == 'n') {
                        d = '\n';
                    } else if (e == 't') {
                        d = '\t';
                    } else if (e == 'x' && i + 2 <= line.size()) {
                        d = char(std::strtol(line.substr(i, 2).c_str(), nullptr, 16));
                        i += 2;
                    } else {
                        d = e;
                    }
                }
                t.text.push_back(d);
            }
            if (!closed) {
                error = "unterminated string";
                return false;
            }
            tokens.push_back(t);
        } else {
            Token t;
            // A quote does not end a bare word, so a"b stays one token; space, a comma or a
            // semicolon does.
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])) && line[i] != ',' &&
                   line[i] != ';') {
                t.text.push_back(line[i++]);
            }
            tokens.push_back(t);
        }
    }
    return true;
}

// Base 0 lets the prefix choose the notation: 0x10 is 16, 010 is octal 8. The whole word must be
// used up, so 12a fails, and errno catches values beyond 64 bits.
bool parseInt(const std::string& text, long long& value)
{
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(text.c_str(), &end, 0);
    return errno == 0 && end != nullptr && *end == '\0';
}

// Overflow is not refused: 1e999 gives infinity. strtod also reads the words inf and nan, so these
// pass too.
bool parseDouble(const std::string& text, double& value)
{
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end != nullptr && *end == '\0';
}

std::string lower(std::string s)
{
    for (char& c : s) {
        // The cast matters because tolower is undefined for negative values, which a plain char
        // can hold for bytes above 127.
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

// Splits "prefix:rest" when the prefix is one of the push types.
bool splitTyped(const std::string& word, std::string& type, std::string& rest)
{
    // Any prefix is split off here; it is pushOperand that matches it against the known types. The
    // prefix is lowered while the rest keeps its case.
    const size_t colon = word.find(':');
    if (colon == std::string::npos) {
        return false;
    }
    type = lower(word.substr(0, colon));
    rest = word.substr(colon + 1);
    return true;
}

// Appends a type byte and then the value. The order of the tests decides the type: quoted text
// first, so "null" in quotes is a string, then the keywords, typed operands, integers, and finally
// doubles.
bool pushOperand(const Token& token, std::vector<uint8_t>& out, std::string& error)
{
    if (token.quoted) {
        out.push_back(0);
        putString(out, token.text);
        return true;
    }
    const std::string word = lower(token.text);
    if (word == "null" || word == "undefined") {
        out.push_back(word == "null" ? 2 : 3);
        return true;
    }
    if (word == "true" || word == "false") {
        out.push_back(5);
        out.push_back(word == "true" ? 1 : 0);
        return true;
    }
    std::string type;
    std::string rest;
    long long n = 0;
    double d = 0;
    // A word with a colon is settled inside this block. It either matches a type and its range or
    // is an error, and never falls through to the plain numbers below.
    if (splitTyped(token.text, type, rest)) {
        if (type == "float" && parseDouble(rest, d)) {
            const float f = float(d);
            uint32_t bits = 0;
            // Copies the bit pattern; a cast would convert the number instead.
            std::memcpy(&bits, &f, 4);
            out.push_back(1);
            put32(out, bits);
            return true;
        }
        if (type == "double" && parseDouble(rest, d)) {
            uint64_t bits = 0;
            std::memcpy(&bits, &d, 8);
            out.push_back(6);
            // The high word goes first although each word is little-endian, so 1.0
            // (0x3FF0000000000000) becomes 00 00 F0 3F 00 00 00 00.
            put32(out, uint32_t(bits >> 32));
            put32(out, uint32_t(bits));
            return true;
        }
        if (parseInt(rest, n)) {
            if ((type == "r" || type == "bool" || type == "c8") && n >= 0 && n <= 255) {
                out.push_back(type == "r" ? 4 : type == "bool" ? 5 : 8);
                out.push_back(uint8_t(n));
                return true;
            }
            // The range spans signed and unsigned 32-bit values, so both int:-1 and int:0xFFFFFFFF
            // write FF FF FF FF.
            if (type == "int" && n >= INT32_MIN && n <= UINT32_MAX) {
                out.push_back(7);
                put32(out, uint32_t(n));
                return true;
            }
            if (type == "c16" && n >= 0 && n <= 0xFFFF) {
                out.push_back(9);
                put16(out, uint32_t(n));
                return true;
            }
        }
        error = "bad push operand '" + token.text + "'";
        return false;
    }
    // Without a prefix the limit is the signed range. A larger integer such as 5000000000 fails
    // here and goes on to be pushed as a double.
    if (parseInt(token.text, n) && n >= INT32_MIN && n <= INT32_MAX) {
        out.push_back(7);
        put32(out, uint32_t(n));
        return true;
    }
    if (parseDouble(token.text, d)) {
        // Goes back through the typed branch so that the word order of doubles is written in one
        // place. The number has just parsed, so the second call succeeds and goes no deeper.
        return pushOperand(Token{"double:" + token.text, false}, out, error);
    }
    error = "bad push operand '" + token.text + "'";
    return false;
}

}  // namespace

std::vector<uint8_t> As2Assembler::doInitActionBody(uint16_t spriteId, const std::vector<uint8_t>& actions)
{
    std::vector<uint8_t> body(actions.size() + 2);
    // The id is stored low byte first, ahead of the first action.
    body[0] = uint8_t(spriteId);
    body[1] = uint8_t(spriteId >> 8);
    std::copy(actions.begin(), actions.end(), body.begin() + 2);
    return body;
}

// Clears the results of an earlier run first, so one assembler can serve several sources.
bool As2Assembler::assemble(const std::string& source, std::vector<uint8_t>& out)
{
    out.clear();
    mError.clear();
    mLineStarts.clear();
    std::map<std::string, size_t> labels;
    std::vector<Fixup> fixups;
    std::istringstream lines(source);
    std::string line;
    int lineNumber = 0;
    bool endedByEnd = false;
    // Captures lineNumber by reference and reports its value at the time of the call. Returning
    // false lets an error site leave with a single return statement.
    const auto fail = [&](const std::string& message) {
        mError = "line " + std::to_string(lineNumber) + ": " + message;
        out.clear();
        mLineStarts.clear();
        return false;
    };
    while (std::getline(lines, line)) {
        ++lineNumber;
        std::vector<Token> tokens;
        std::string error;
        if (!tokenize(line, tokens, error)) {
            return fail(error);
        }
        // Takes off leading labels, of which a line may have several. The colon must be the word's
        // sole one and its last character, so int:7 is not a label, nor is a lone colon. Label
        // names keep their case, unlike action names.
        while (!tokens.empty() && !tokens[0].quoted && tokens[0].text.size() > 1 && tokens[0].text.back() == ':' &&
               tokens[0].text.find(':') == tokens[0].text.size() - 1) {
            const std::string name = tokens[0].text.substr(0, tokens[0].text.size() - 1);
            if (!labels.emplace(name, out.size()).second) {
                return fail("label '" + name + "' defined twice");
            }
            tokens.erase(tokens.begin());
        }
        if (tokens.empty()) {
            continue;
        }
        // Noted after the labels are gone and before any byte is written, so a lone label adds no
        // entry and the offset is that of the line's first byte.
        mLineStarts.push_back(LineStart{lineNumber, int32_t(out.size())});
        const std::string op = lower(tokens[0].text);
        const std::vector<Token> args(tokens.begin() + 1, tokens.end());
        // Lines without an action skip this, so a label or comment after a final end does not
        // cause a second End.
        endedByEnd = op == "end";
        if (op == ".raw") {
            for (const Token& t : args) {
                char* end = nullptr;
                // Base 16 holds even without a 0x prefix: ff is 255, while 1ff is 511 and refused.
                const long v = std::strtol(t.text.c_str(), &end, 16);
                if (t.quoted || end == nullptr || *end != '\0' || v < 0 || v > 255) {
                    return fail("bad byte '" + t.text + "'");
                }
                out.push_back(uint8_t(v));
            }
            continue;
        }
        bool simple = false;
        for (const Mnemonic& m : kSimple) {
            if (op == m.name) {
                if (!args.empty()) {
                    return fail(op + " takes no operands");
                }
                out.push_back(m.code);
                simple = true;
                break;
            }
        }
        // The flag is needed because a continue inside the search loop would only go on to the
        // next table entry.
        if (simple) {
            continue;
        }
        std::vector<uint8_t> data;
        uint8_t code = 0;
        long long n = 0;
        const auto needs = [&](size_t count) { return args.size() == count; };
        // Must be called at the point where the field belongs in the data, since its place is the
        // data size at that moment.
        const auto labelField = [&](const std::string& label, bool isSize) {
            // Filled in after the record is placed: data starts 3 bytes in.
            fixups.push_back(Fixup{data.size(), 0, label, lineNumber, isSize});
            put16(data, 0);
        };
        if (op == "gotoframe" || op == "waitforframe") {
            code = op == "gotoframe" ? 0x81 : 0x8A;
            // The operand count is tested first, which keeps args[0] from being read on a line
            // without operands.
            if (!needs(op == "gotoframe" ? 1 : 2) || !parseInt(args[0].text, n)) {
                return fail(op + " takes a frame number");
            }
            put16(data, uint32_t(n));
            if (code == 0x8A) {
                long long skip = 0;
                parseInt(args[1].text, skip);
                data.push_back(uint8_t(skip));
            }
        } else if (op == "geturl") {
            code = 0x83;
            if (!needs(2) || !args[0].quoted || !args[1].quoted) {
                return fail("geturl takes a url and a target string");
            }
            putString(data, args[0].text);
            putString(data, args[1].text);
        } else if (op == "storeregister" || op == "waitforframe2" || op == "geturl2") {
            code = op == "storeregister" ? 0x87 : op == "waitforframe2" ? 0x8D : 0x9A;
            if (!needs(1) || !parseInt(args[0].text, n) || n < 0 || n > 255) {
                return fail(op + " takes one byte");
            }
            data.push_back(uint8_t(n));
        } else if (op == "constantpool") {
            code = 0x88;
            // The count can't wrap around unnoticed: a string takes at least one byte, so a count
            // above 65535 also makes the data too long for the check below.
            put16(data, uint32_t(args.size()));
            for (const Token& t : args) {
                if (!t.quoted) {
                    return fail("constantpool takes strings");
                }
                putString(data, t.text);
            }
        } else if (op == "settarget" || op == "gotolabel") {
            code = op == "settarget" ? 0x8B : 0x8C;
            if (!needs(1) || !args[0].quoted) {
                return fail(op + " takes a string");
            }
            putString(data, args[0].text);
        } else if (op == "push") {
            code = 0x96;
            for (const Token& t : args) {
                if (!pushOperand(t, data, error)) {
                    return fail(error);
                }
            }
        } else if (op == "jump" || op == "if" || op == "with") {
            code = op == "jump" ? 0x99 : op == "if" ? 0x9D : 0x94;
            if (!needs(1) || args[0].quoted) {
                return fail(op + " takes a label");
            }
            // A with body is a forward size, while jump and if take a signed offset that may lead
            // back.
            labelField(args[0].text, op == "with");
        } else if (op == "call") {
            // Has no data but still gets a zero length, as its code is written through the shared
            // record path: 9E 00 00.
            code = 0x9E;
        } else if (op == "gotoframe2") {
            code = 0x9F;
            if (args.empty() || args.size() > 2 || !parseInt(args[0].text, n)) {
                return fail("gotoframe2 takes flags and an optional scene bias");
            }
            data.push_back(uint8_t(n));
            if (args.size() == 2) {
                long long bias = 0;
                parseInt(args[1].text, bias);
                put16(data, uint32_t(bias));
            }
        } else if (op == "definefunction" || op == "definefunction2") {
            const bool two = op == "definefunction2";
            code = two ? 0x8E : 0x9B;
            size_t arrow = 0;
            // Finds the bare arrow; a quoted "->" remains a parameter name. Without an arrow the
            // index ends at args.size(), which the check below refuses.
            while (arrow < args.size() && !(args[arrow].text == "->" && !args[arrow].quoted)) {
                ++arrow;
            }
            const size_t fixed = two ? 3 : 1;
            if (args.empty() || !args[0].quoted || arrow + 1 >= args.size() || arrow < fixed) {
                return fail(op + " takes a name, parameters and -> label");
            }
            putString(data, args[0].text);
            // What lies between the fixed operands and the arrow are the parameters: for "f" a ->
            // fend the arrow is at 2, one operand is fixed, and the count is 1.
            put16(data, uint32_t(arrow - fixed));
            if (two) {
                long long regs = 0;
                long long flags = 0;
                if (!parseInt(args[1].text, regs) || !parseInt(args[2].text, flags)) {
                    return fail("definefunction2 takes a register count and flags");
                }
                data.push_back(uint8_t(regs));
                put16(data, uint32_t(flags));
            }
            for (size_t i = fixed; i < arrow; ++i) {
                if (two) {
                    const size_t colon = args[i].text.find(':');
                    long long reg = 0;
                    if (colon == std::string::npos || !parseInt(args[i].text.substr(0, colon), reg)) {
                        return fail("definefunction2 parameters are register:name");
                    }
                    data.push_back(uint8_t(reg));
                    putString(data, args[i].text.substr(colon + 1));
                } else {
                    putString(data, args[i].text);
                }
            }
            // An explicit size takes the place of the label, which must still be written but is
            // then not looked up. If the number doesn't parse, the label is used.
            if (arrow + 2 < args.size() && args[arrow + 2].text.rfind("size=", 0) == 0 &&
                parseInt(args[arrow + 2].text.substr(5), n)) {
                put16(data, uint32_t(n));
            } else {
                labelField(args[arrow + 1].text, true);
            }
        } else {
            return fail("unknown action '" + tokens[0].text + "'");
        }
        if (data.size() > 0xFFFF) {
            return fail("record longer than 65535 bytes");
        }
        // Skips the code byte and the two length bytes. For a jump after one byte of output this
        // is 4, so its field lands at 4 and its base at 6; a label at 0 then gives -6, stored as
        // FA FF.
        const size_t recordData = out.size() + 3;
        for (Fixup& f : fixups) {
            if (f.base == 0 && f.line == lineNumber) {
                f.field += recordData;
                f.base = recordData + data.size();
            }
        }
        out.push_back(code);
        put16(out, uint32_t(data.size()));
        out.insert(out.end(), data.begin(), data.end());
    }
    // Labels after the last action already hold this position, so a jump to one of them lands on
    // the added End.
    if (appendEnd && !endedByEnd) {
        out.push_back(0);
    }
    for (const Fixup& f : fixups) {
        const auto found = labels.find(f.label);
        if (found == labels.end()) {
            // Moves the counter back so that fail names the line with the reference.
            lineNumber = f.line;
            return fail("unknown label '" + f.label + "'");
        }
        const long long delta = (long long)found->second - (long long)f.base;
        // Sizes are unsigned and reach 65535 but can't be negative; offsets run from -32768 to
        // 32767.
        if (f.isSize ? (delta < 0 || delta > 0xFFFF) : (delta < INT16_MIN || delta > INT16_MAX)) {
            lineNumber = f.line;
            return fail("label '" + f.label + "' out of reach");
        }
        out[f.field] = uint8_t(delta);
        out[f.field + 1] = uint8_t(uint32_t(delta) >> 8);
    }
    return true;
}

SwdWriter::SwdWriter() : mBytes{'F', 'W', 'D', kVersion} {}

void SwdWriter::put32(int32_t value)
{
    // The cast to unsigned comes before the shift so that negative values give their plain bytes:
    // -1 becomes four times FF.
    for (int i = 0; i < 4; ++i) {
        mBytes.push_back(uint8_t(uint32_t(value) >> (8 * i)));
    }
}

// Both strings follow the three fixed fields and end with a zero byte, with no length or padding
// between them.
void SwdWriter::addScript(int32_t module, const std::string& name, const std::string& text)
{
    put32(0);
    put32(module);
    put32(0);
    mBytes.insert(mBytes.end(), name.begin(), name.end());
    mBytes.push_back(0);
    mBytes.insert(mBytes.end(), text.begin(), text.end());
    mBytes.push_back(0);
}

void SwdWriter::addOffset(int32_t module, int32_t line, int32_t offset)
{
    put32(1);
    put32(module);
    put32(line);
    put32(offset);
}

void SwdWriter::addDebugId(const std::vector<uint8_t>& id16)
{
    put32(3);
    // Writes exactly 16 bytes: a shorter id is filled up with zeros, and a longer one is cut.
    for (size_t i = 0; i < 16; ++i) {
        mBytes.push_back(i < id16.size() ? id16[i] : 0);
    }
}

}  // namespace as2asm
