/*
 * Turns assembler text into the tables of an ActionScript bytecode file, with names and labels in
 * place of indices and offsets. The text is split into tokens first, then methods and classes are
 * numbered, then the directives are carried out in line order. A block directive moves the shared
 * line position on to its `end`; constants enter their pools on first use, and branch offsets are
 * filled in when their body ends. The first error is kept with its line and stops the work.
 */
#include "AbcAssembler.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <tuple>

#include "swfcore/script/Avm2Opcodes.h"

namespace abcasm {

namespace {

using swfcore::Avm2Operand;

// `quoted` tells a string from a bare word with the same letters: a bare * is index 0, while "*"
// in quotes is a string of one character.
struct Token {
    std::string text;
    bool quoted = false;
};

// The tables whose entries can be named. Strings and numbers have no kind here because they are
// written as literals.
enum class Sym { Namespace, Set, Multiname, Method, Class };

// A branch offset that is still three zero bytes in the code, to be filled in once every label of
// the body is known.
struct Fixup {
    size_t field;  // where the s24 goes
    size_t base;   // the offset counts from here
    std::string label;
};

// Namespace kinds by their assembler names.
constexpr struct {
    const char* name;
    uint8_t kind;
} kNamespaceKinds[] = {{"namespace", 0x08}, {"private", 0x05},  {"package", 0x16},        {"packageinternal", 0x17},
                       {"protected", 0x18}, {"explicit", 0x19}, {"staticprotected", 0x1A}};

// The kind decides which operands defineMultiname reads after it.
constexpr struct {
    const char* name;
    uint8_t kind;
} kMultinameKinds[] = {{"qname", 0x07},      {"qnamea", 0x0D},      {"rtqname", 0x0F},   {"rtqnamea", 0x10},
                       {"rtqnamel", 0x11},   {"rtqnamela", 0x12},   {"multiname", 0x09}, {"multinamea", 0x0E},
                       {"multinamel", 0x1B}, {"multinamela", 0x1C}, {"typename", 0x1D}};

// These numbers fill the low four bits of a trait's kind byte; trait() adds the flags for final,
// override and metadata above them.
constexpr struct {
    const char* name;
    uint8_t kind;
} kTraitKinds[] = {{"slot", 0},  {"method", 1},   {"getter", 2}, {"setter", 3},
                   {"class", 4}, {"function", 5}, {"const", 6}};

// The pool maps start empty and know nothing of entries already in the file, so it must be given a
// cleared file and run once.
class Assembler {
public:
    Assembler(AbcFile& file, std::string& error) : f(file), mError(error) {}

    bool run(const std::string& text)
    {
        std::istringstream in(text);
        std::string line;
        for (mLine = 0; std::getline(in, line); ++mLine) {
            // Empty lines are kept too, so that an index into `mLines` is also the line number for
            // errors.
            mLines.push_back(tokenize(line));
        }
        if (!mError.empty()) {
            return false;
        }
        // Methods and classes may be named before they are defined.
        for (const auto& tokens : mLines) {
            if (tokens.size() >= 2 && tokens[0].text == "method") {
                // Numbered in order of appearance: the second `method` line is index 1, however
                // early its name is used.
                mSymbols[{Sym::Method, tokens[1].text}] = uint32_t(mMethodCount++);
            } else if (tokens.size() >= 2 && tokens[0].text == "class") {
                mSymbols[{Sym::Class, tokens[1].text}] = uint32_t(mClassCount++);
            }
        }
        // Sized once, before any directive runs, so that each method block can fill its entry in
        // place.
        f.methods.resize(mMethodCount);
        // A block leaves `mLine` on its `end` line, and the step of this loop then goes past it.
        for (mLine = 0; mLine < mLines.size() && mError.empty(); ++mLine) {
            const auto& t = mLines[mLine];
            if (!t.empty()) {
                topLevel(t);
            }
        }
        return mError.empty();
    }

private:
    // Splits at spaces, tabs and carriage returns, and drops the rest of the line from a `;` that
    // is not in quotes: `pushstring "a;b" ; note` gives the two tokens pushstring and a;b.
    std::vector<Token> tokenize(const std::string& line)
    {
        std::vector<Token> tokens;
        size_t i = 0;
        while (i < line.size()) {
            const char c = line[i];
            if (c == ' ' || c == '\t' || c == '\r') {
                ++i;
                continue;
            }
            if (c == ';') {
                break;
            }
            if (c == '"') {
                Token t{"", true};
                ++i;
                while (i < line.size() && line[i] != '"') {
                    if (line[i] == '\\' && i + 1 < line.size()) {
                        ++i;
                        // An escaped n is a line feed and an escaped 0 a zero byte. Any other
                        // escaped character stands for itself, which is how a quote or a backslash
                        // gets into a string.
                        t.text += line[i] == 'n' ? '\n' : line[i] == '0' ? '\0' : line[i];
                    } else {
                        t.text += line[i];
                    }
                    ++i;
                }
                if (i >= line.size()) {
                    fail("unterminated string");
                }
                ++i;
                tokens.push_back(t);
                continue;
            }
            size_t end = i;
            while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != ';' &&
                   line[end] != '\r') {
                ++end;
            }
            tokens.push_back({line.substr(i, end - i), false});
            i = end;
        }
        return tokens;
    }

    void fail(const std::string& message)
    {
        if (mError.empty()) {
            mError = "line " + std::to_string(mLine + 1) + ": " + message;
        }
    }

    // Base 0 accepts decimal, hexadecimal and octal: 0x10 is 16 and 010 is 8. The whole token must
    // be used up, so 12x is an error, and a value beyond 64 bits is caught through errno, which is
    // why errno is cleared first.
    int64_t number(const Token& t)
    {
        char* end = nullptr;
        errno = 0;
        const long long v = std::strtoll(t.text.c_str(), &end, 0);
        if (t.quoted || t.text.empty() || *end != '\0' || errno != 0) {
            fail("a number was expected, not '" + t.text + "'");
            return 0;
        }
        return v;
    }

    // strtod also reads words such as nan and inf, so these are valid literals for a double.
    double real(const Token& t)
    {
        char* end = nullptr;
        const double v = std::strtod(t.text.c_str(), &end);
        if (t.quoted || t.text.empty() || *end != '\0') {
            fail("a number was expected, not '" + t.text + "'");
        }
        return v;
    }

    // An operand that is not there gives an empty token, so callers can read on without a check of
    // their own. The token is static because a reference to it is returned. `t` must hold at least
    // its first token, which the message names.
    const Token& arg(const std::vector<Token>& t, size_t i)
    {
        static const Token kNone;
        if (i >= t.size()) {
            fail("'" + t[0].text + "' needs more operands");
            return kNone;
        }
        return t[i];
    }

    // --- pools --------------------------------------------------------------

    uint32_t stringIndex(const std::string& s)
    {
        // Pool indices start at 1, because 0 stands for no entry. emplace leaves an existing key
        // alone, so a value seen before gives back its first index and adds nothing: "a", "b", "a"
        // gives 1, 2, 1. The map and the table must grow together for this to hold.
        auto [it, added] = mStrings.emplace(s, uint32_t(f.strings.size() + 1));
        if (added) {
            f.strings.push_back(s);
        }
        return it->second;
    }
    uint32_t intIndex(int32_t v)
    {
        auto [it, added] = mInts.emplace(v, uint32_t(f.ints.size() + 1));
        if (added) {
            f.ints.push_back(v);
        }
        return it->second;
    }
    uint32_t uintIndex(uint32_t v)
    {
        auto [it, added] = mUInts.emplace(v, uint32_t(f.uints.size() + 1));
        if (added) {
            f.uints.push_back(v);
        }
        return it->second;
    }
    uint32_t doubleIndex(double v)
    {
        // The key is the bit pattern, not the value: NaN has no place in the order a map needs,
        // and 0.0 and -0.0 compare equal though they are different constants.
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        auto [it, added] = mDoubles.emplace(bits, uint32_t(f.doubles.size() + 1));
        if (added) {
            f.doubles.push_back(v);
        }
        return it->second;
    }
    uint32_t namespaceIndex(uint8_t kind, uint32_t name)
    {
        // Every private namespace is its own, even with an equal name.
        if (kind == 0x05) {
            f.namespaces.emplace_back(kind, name);
            return uint32_t(f.namespaces.size());
        }
        auto [it, added] = mNamespaces.emplace(std::make_pair(kind, name), uint32_t(f.namespaces.size() + 1));
        if (added) {
            f.namespaces.emplace_back(kind, name);
        }
        return it->second;
    }
    uint32_t setIndex(const std::vector<uint32_t>& set)
    {
        // The order of the members counts: {1, 2} and {2, 1} are two sets.
        auto [it, added] = mSets.emplace(set, uint32_t(f.sets.size() + 1));
        if (added) {
            f.sets.push_back(set);
        }
        return it->second;
    }
    uint32_t multinameIndex(const Multiname& m)
    {
        // Compares whole entries, so a multiname with the same parts is shared whether it was
        // defined by name or came from a quoted text.
        for (size_t i = 0; i < f.multinames.size(); ++i) {
            if (f.multinames[i] == m) {
                return uint32_t(i + 1);
            }
        }
        f.multinames.push_back(m);
        return uint32_t(f.multinames.size());
    }

    // `*` is 0, `#N` the raw index N, `$name` a defined entry; a quoted text
    // is a string, or where a multiname is wanted the public QName of it.
    uint32_t ref(const Token& t, Sym kind)
    {
        if (!t.quoted && t.text == "*") {
            return 0;
        }
        if (!t.quoted && !t.text.empty() && t.text[0] == '#') {
            return uint32_t(number(Token{t.text.substr(1), false}));
        }
        // Adds what the name needs on the way: the strings, the package namespace and the QName,
        // each only if its pool does not have it yet.
        if (t.quoted && kind == Sym::Multiname) {
            Multiname m;
            m.kind = 0x07;
            m.ns = namespaceIndex(0x16, stringIndex(""));
            m.name = stringIndex(t.text);
            return multinameIndex(m);
        }
        auto it = mSymbols.find({kind, t.text});
        // A quoted text does not match a symbol, even one with the same letters.
        if (t.quoted || it == mSymbols.end()) {
            fail("'" + t.text + "' does not name what is wanted here");
            return 0;
        }
        return it->second;
    }
    // Takes the same bare forms as ref() except for names: strings cannot be defined under a
    // `$name`, so one fails here.
    uint32_t stringRef(const Token& t)
    {
        if (t.quoted) {
            return stringIndex(t.text);
        }
        if (t.text == "*") {
            return 0;
        }
        if (!t.text.empty() && t.text[0] == '#') {
            return uint32_t(number(Token{t.text.substr(1), false}));
        }
        fail("a string was expected, not '" + t.text + "'");
        return 0;
    }

    // A constant value: a kind and, for those that need one, its literal.
    // Gives the value index and kind; `used` the tokens taken.
    std::pair<uint32_t, uint8_t> value(const std::vector<Token>& t, size_t i, size_t& used)
    {
        const std::string& kind = arg(t, i).text;
        // The count includes the kind itself, so that the caller can step over the whole value:
        // `true` takes 1 token, `int 5` takes 2 and `raw 3 1` takes 3.
        used = 1;
        if (kind == "int" || kind == "uint" || kind == "double" || kind == "utf8" || kind == "namespace") {
            used = 2;
            const Token& v = arg(t, i + 1);
            if (kind == "int") {
                return {intIndex(int32_t(number(v))), 0x03};
            }
            if (kind == "uint") {
                return {uintIndex(uint32_t(number(v))), 0x04};
            }
            if (kind == "double") {
                return {doubleIndex(real(v)), 0x06};
            }
            if (kind == "utf8") {
                return {stringRef(v), 0x01};
            }
            const uint32_t ns = ref(v, Sym::Namespace);
            // A namespace constant carries the kind of the namespace it points to. Index 0, or one
            // past the pool, has no entry to read and gets the plain namespace kind.
            const uint8_t nsKind = ns >= 1 && ns <= f.namespaces.size() ? f.namespaces[ns - 1].first : 0x08;
            return {ns, nsKind};
        }
        if (kind == "true") {
            // Constants without a pool entry repeat their kind as the index, since index 0 in a
            // slot trait means that there is no value at all.
            return {0x0B, 0x0B};
        }
        if (kind == "false") {
            return {0x0A, 0x0A};
        }
        if (kind == "null") {
            return {0x0C, 0x0C};
        }
        if (kind == "undefined") {
            return {0x00, 0x00};
        }
        if (kind == "raw") {  // raw index kind
            used = 3;
            return {uint32_t(number(arg(t, i + 1))), uint8_t(number(arg(t, i + 2)))};
        }
        fail("unknown value kind '" + kind + "'");
        return {0, 0};
    }

    // --- directives ---------------------------------------------------------

    void topLevel(const std::vector<Token>& t)
    {
        const std::string& d = t[0].text;
        if (d == "version") {
            // The minor number comes first, as in the file: `version 16 46` is major 46, minor 16.
            f.minor = uint16_t(number(arg(t, 1)));
            f.major = uint16_t(number(arg(t, 2)));
        } else if (d == "count") {
            countOverride(t);
        } else if (d == "int") {
            // The pool directives add a value without using it, so a text can settle the order of
            // the indices before any code adds to the pool.
            intIndex(int32_t(number(arg(t, 1))));
        } else if (d == "uint") {
            uintIndex(uint32_t(number(arg(t, 1))));
        } else if (d == "double") {
            doubleIndex(real(arg(t, 1)));
        } else if (d == "string") {
            stringRef(arg(t, 1));
        } else if (d == "ns") {
            defineNamespace(t);
        } else if (d == "nsset") {
            std::vector<uint32_t> set;
            // The members start after the set's own name: `nsset $s $a $b` has two.
            for (size_t i = 2; i < t.size(); ++i) {
                set.push_back(ref(t[i], Sym::Namespace));
            }
            define(arg(t, 1), Sym::Set, setIndex(set));
        } else if (d == "mn") {
            defineMultiname(t);
        } else if (d == "method") {
            methodBlock(ref(arg(t, 1), Sym::Method));
        } else if (d == "body") {
            bodyBlock(ref(arg(t, 1), Sym::Method));
        } else if (d == "class") {
            classBlock(ref(arg(t, 1), Sym::Class));
        } else if (d == "script") {
            scriptBlock();
        } else if (d == "metadata") {
            metadataBlock(stringRef(arg(t, 1)));
        } else {
            fail("unknown directive '" + d + "'");
        }
    }

    // For namespaces, sets and multinames; methods and classes were numbered by run() and do not
    // pass through here. The `$` needs at least one character after it. If a name comes twice, the
    // first index stands and the second line is the error.
    void define(const Token& name, Sym kind, uint32_t index)
    {
        if (name.quoted || name.text.size() < 2 || name.text[0] != '$') {
            fail("a name starting with $ was expected, not '" + name.text + "'");
            return;
        }
        if (!mSymbols.emplace(std::make_pair(kind, name.text), index).second) {
            fail("'" + name.text + "' is defined twice");
        }
    }

    void countOverride(const std::vector<Token>& t)
    {
        // In the order of CountField, whose values index both this list and `countOverride`, so
        // the two must change together.
        static constexpr const char* kFields[] = {"ints",       "uints",   "doubles",    "strings",
                                                  "namespaces", "nssets",  "multinames", "methods",
                                                  "metadata",   "classes", "scripts",    "bodies"};
        for (int i = 0; i < int(CountField::Size); ++i) {
            if (arg(t, 1).text == kFields[i]) {
                // Only the number is stored; the table it belongs to keeps its entries.
                f.countOverride[i] = uint32_t(number(arg(t, 2)));
                return;
            }
        }
        fail("unknown count '" + arg(t, 1).text + "'");
    }

    // Reads the name, the kind and the text, as in `ns $p package "a.b"`. Two lines with equal
    // kind and text give two names for one entry, except for private namespaces.
    void defineNamespace(const std::vector<Token>& t)
    {
        for (const auto& k : kNamespaceKinds) {
            if (arg(t, 2).text == k.name) {
                define(arg(t, 1), Sym::Namespace, namespaceIndex(k.kind, stringRef(arg(t, 3))));
                return;
            }
        }
        fail("unknown namespace kind '" + arg(t, 2).text + "'");
    }

    void defineMultiname(const std::vector<Token>& t)
    {
        Multiname m;
        bool known = false;
        for (const auto& k : kMultinameKinds) {
            if (arg(t, 2).text == k.name) {
                m.kind = k.kind;
                known = true;
            }
        }
        if (!known) {
            fail("unknown multiname kind '" + arg(t, 2).text + "'");
            return;
        }
        // What is written here depends on what the instruction finds on the stack at run time. A
        // QName has both namespace and name, an RTQName gets its namespace from the stack and
        // gives only a name, and a MultinameL gets its name from the stack and gives only a set.
        switch (m.kind) {
        case 0x07:
        case 0x0D:
            m.ns = ref(arg(t, 3), Sym::Namespace);
            m.name = stringRef(arg(t, 4));
            break;
        case 0x0F:
        case 0x10:
            m.name = stringRef(arg(t, 3));
            break;
        case 0x09:
        case 0x0E:
            m.name = stringRef(arg(t, 3));
            m.set = ref(arg(t, 4), Sym::Set);
            break;
        case 0x1B:
        case 0x1C:
            m.set = ref(arg(t, 3), Sym::Set);
            break;
        case 0x1D:
            // The first entry is the generic type and those after it are its arguments, so a
            // vector of int has two.
            for (size_t i = 3; i < t.size(); ++i) {
                m.params.push_back(ref(t[i], Sym::Multiname));
            }
            if (m.params.empty()) {
                fail("a type name needs its base name");
            }
            break;
        // The forms with both namespace and name on the stack have nothing to read.
        default:
            break;
        }
        // Named only after its operands are read, so a multiname cannot refer to itself.
        define(arg(t, 1), Sym::Multiname, multinameIndex(m));
    }

    // The lines of a block up to its "end".
    template <class Line>
    void block(Line&& line)
    {
        // Kept for the error below: without an `end` the loop runs to the last line, and the
        // message should name the line that opened the block.
        const size_t start = mLine;
        for (++mLine; mLine < mLines.size() && mError.empty(); ++mLine) {
            const auto& t = mLines[mLine];
            if (t.empty()) {
                continue;
            }
            if (t[0].text == "end" && !t[0].quoted) {
                return;
            }
            line(t);
        }
        // An error inside the block leads here as well; fail() then keeps the earlier message.
        mLine = start;
        fail("the block has no 'end'");
    }

    void methodBlock(uint32_t index)
    {
        MethodInfo& m = f.methods[index];
        // Set only by a `paramcount` line, which lets the stored count differ from the number of
        // types. Without one it is the number of `param` lines.
        std::optional<uint32_t> paramCount;
        block([&](const std::vector<Token>& t) {
            const std::string& d = t[0].text;
            if (d == "name") {
                m.name = stringRef(arg(t, 1));
            } else if (d == "return") {
                m.returnType = ref(arg(t, 1), Sym::Multiname);
            } else if (d == "param") {
                m.paramTypes.push_back(ref(arg(t, 1), Sym::Multiname));
            } else if (d == "optional") {
                size_t used = 0;
                m.options.push_back(value(t, 1, used));
                // This line and `paramname` set the flag that announces their list. A `flags` line
                // only adds bits, so it cannot take these away.
                m.flags |= 0x08;
            } else if (d == "paramname") {
                m.paramNames.push_back(stringRef(arg(t, 1)));
                m.flags |= 0x80;
            } else if (d == "flags") {
                m.flags |= uint8_t(number(arg(t, 1)));
            } else if (d == "paramcount") {
                paramCount = uint32_t(number(arg(t, 1)));
            } else {
                fail("unknown method line '" + d + "'");
            }
        });
        m.paramCount = paramCount.value_or(uint32_t(m.paramTypes.size()));
        // The names are stored without a count of their own, so a reader takes one for each
        // parameter and a missing name would shift all that follows. This also catches the bit
        // being set by `flags` with no names given.
        if ((m.flags & 0x80) != 0 && m.paramNames.size() != m.paramTypes.size()) {
            fail("a method with parameter names names every parameter");
        }
    }

    Trait trait(const std::vector<Token>& t)
    {
        Trait tr;
        bool known = false;
        for (const auto& k : kTraitKinds) {
            if (arg(t, 1).text == k.name) {
                tr.kind = k.kind;
                known = true;
            }
        }
        if (!known) {
            fail("unknown trait kind '" + arg(t, 1).text + "'");
            return tr;
        }
        // After the kind and the name come the options, in any order, as in `trait slot $x type $t
        // value int 5`.
        tr.name = ref(arg(t, 2), Sym::Multiname);
        for (size_t i = 3; i < t.size() && mError.empty(); ++i) {
            const std::string& key = t[i].text;
            if (key == "id") {
                tr.id = uint32_t(number(arg(t, ++i)));
            } else if (key == "type") {
                // `type`, `method` and `class` write the same field, because the trait's kind
                // decides what its index points to. The last one given wins.
                tr.index = ref(arg(t, ++i), Sym::Multiname);
            } else if (key == "method") {
                tr.index = ref(arg(t, ++i), Sym::Method);
            } else if (key == "class") {
                tr.index = ref(arg(t, ++i), Sym::Class);
            } else if (key == "value") {
                size_t used = 0;
                std::tie(tr.valueIndex, tr.valueKind) = value(t, i + 1, used);
                // `i` is on the word `value`; adding the tokens used puts it on the last of them,
                // and the loop steps to the next option. With `value int 5` at 5 to 7, `i` becomes
                // 7.
                i += used;
            } else if (key == "final") {
                tr.kind |= 0x10;
            } else if (key == "override") {
                tr.kind |= 0x20;
            } else if (key == "meta") {
                // Metadata has no names, so it is given by its index.
                tr.metadata.push_back(uint32_t(number(arg(t, ++i))));
                tr.kind |= 0x40;
            } else {
                fail("unknown trait option '" + key + "'");
            }
        }
        return tr;
    }

    uint32_t labelOffset(const std::map<std::string, size_t>& labels, const std::string& name)
    {
        auto it = labels.find(name);
        if (it == labels.end()) {
            fail("unknown label '" + name + "'");
            return 0;
        }
        return uint32_t(it->second);
    }

    // Encodes the lines in one pass, then settles what needs all the labels: branch offsets and
    // exception ranges. Labels belong to this body alone, so another body can use the same ones.
    void bodyBlock(uint32_t method)
    {
        MethodBody b;
        b.method = method;
        std::map<std::string, size_t> labels;
        std::vector<Fixup> fixups;
        // Held back with their line numbers, since a `catch` may stand above the labels it names.
        std::vector<std::pair<size_t, std::vector<Token>>> catches;
        // Seven bits a byte, lowest first, with the top bit set while more follow: 300 gives 0xAC
        // 0x02. Zero still takes one byte, hence the loop that tests at its end.
        auto u30 = [&](uint32_t v) {
            do {
                const uint8_t low = v & 0x7F;
                v >>= 7;
                b.code.push_back(v != 0 ? (low | 0x80) : low);
            } while (v != 0);
        };
        // Leaves room for the three bytes at once, so that labels further down already get their
        // final offsets.
        auto s24At = [&](size_t base, const Token& label) {
            fixups.push_back({b.code.size(), base, label.text});
            b.code.insert(b.code.end(), 3, 0);
        };
        block([&](const std::vector<Token>& t) {
            const std::string& d = t[0].text;
            // A label is a lone word with a colon at its end and marks where the next instruction
            // starts. After the last instruction it marks the end of the code, which a `catch`
            // range can use.
            if (d.size() > 1 && d.back() == ':' && t.size() == 1) {
                if (!labels.emplace(d.substr(0, d.size() - 1), b.code.size()).second) {
                    fail("label '" + d + "' is defined twice");
                }
            } else if (d == "maxstack") {
                b.maxStack = uint32_t(number(arg(t, 1)));
            } else if (d == "locals") {
                b.localCount = uint32_t(number(arg(t, 1)));
            } else if (d == "initscope") {
                b.initScopeDepth = uint32_t(number(arg(t, 1)));
            } else if (d == "maxscope") {
                b.maxScopeDepth = uint32_t(number(arg(t, 1)));
            } else if (d == "catch") {
                catches.emplace_back(mLine, t);
            } else if (d == "trait") {
                b.traits.push_back(trait(t));
            } else {
                instruction(t, b, u30, s24At);
            }
        });
        for (const Fixup& fx : fixups) {
            // Signed and stored lowest byte first. A jump at 10 counts from 14, so a label at 4
            // gives -10, stored as F6 FF FF.
            const int32_t offset = int32_t(labelOffset(labels, fx.label)) - int32_t(fx.base);
            b.code[fx.field] = uint8_t(offset);
            b.code[fx.field + 1] = uint8_t(offset >> 8);
            b.code[fx.field + 2] = uint8_t(offset >> 16);
        }
        const size_t line = mLine;
        for (const auto& [at, t] : catches) {
            // Errors below are reported on the line of the `catch`; afterwards `mLine` goes back
            // to the `end`, from where run() continues.
            mLine = at;
            ExceptionInfo e;
            // The labels are written without their colon: `catch from to handler * *`. The first
            // `*` catches every type, the second leaves the caught value without a variable name.
            e.from = labelOffset(labels, arg(t, 1).text);
            e.to = labelOffset(labels, arg(t, 2).text);
            e.target = labelOffset(labels, arg(t, 3).text);
            e.type = ref(arg(t, 4), Sym::Multiname);
            e.name = ref(arg(t, 5), Sym::Multiname);
            b.exceptions.push_back(e);
        }
        mLine = line;
        f.bodies.push_back(std::move(b));
    }

    template <class U30, class S24>
    void instruction(const std::vector<Token>& t, MethodBody& b, U30& u30, S24& s24At)
    {
        // Writes the opcode byte and then the operands in the order the opcode table lists them.
        // `i` is the next token to read and has to end up just past the last one.
        const swfcore::Avm2Opcode* op = swfcore::find_avm2_opcode(std::string_view(t[0].text));
        if (op == nullptr || t[0].quoted) {
            fail("unknown instruction '" + t[0].text + "'");
            return;
        }
        const size_t start = b.code.size();
        b.code.push_back(op->code);
        size_t i = 1;
        for (Avm2Operand kind : op->operands) {
            switch (kind) {
            case Avm2Operand::None:
                break;
            case Avm2Operand::U8:
                b.code.push_back(uint8_t(number(arg(t, i++))));
                break;
            case Avm2Operand::U30:
            case Avm2Operand::ExceptionIndex:
                // An exception is given by number, where 0 is the first `catch` line of the body.
                u30(uint32_t(number(arg(t, i++))));
                break;
            case Avm2Operand::S24: {
                const Token& label = arg(t, i++);
                // A branch counts from the end of its instruction: one opcode byte and three
                // offset bytes.
                s24At(start + 4, label);
                break;
            }
            case Avm2Operand::IntIndex:
            case Avm2Operand::UIntIndex:
            case Avm2Operand::DoubleIndex: {
                const Token& v = arg(t, i++);
                // With `#` the number is a pool index, without it a value that is added to the
                // pool if needed: `pushint #3` pushes the third entry, `pushint 3` the number 3.
                if (!v.text.empty() && v.text[0] == '#') {
                    u30(uint32_t(number(Token{v.text.substr(1), false})));
                } else if (kind == Avm2Operand::IntIndex) {
                    u30(intIndex(int32_t(number(v))));
                } else if (kind == Avm2Operand::UIntIndex) {
                    u30(uintIndex(uint32_t(number(v))));
                } else {
                    u30(doubleIndex(real(v)));
                }
                break;
            }
            case Avm2Operand::StringIndex:
                u30(stringRef(arg(t, i++)));
                break;
            case Avm2Operand::NamespaceIndex:
                u30(ref(arg(t, i++), Sym::Namespace));
                break;
            case Avm2Operand::MultinameIndex:
                u30(ref(arg(t, i++), Sym::Multiname));
                break;
            case Avm2Operand::MethodIndex:
                u30(ref(arg(t, i++), Sym::Method));
                break;
            case Avm2Operand::ClassIndex:
                u30(ref(arg(t, i++), Sym::Class));
                break;
            case Avm2Operand::Switch: {
                // Unlike a branch, a switch counts its offsets from its own opcode byte. The
                // default label comes first, then the cases.
                s24At(start, arg(t, i++));
                if (t.size() <= i) {
                    fail("lookupswitch needs at least one case");
                    return;
                }
                // The file stores the number of cases less one, which is why one case is the
                // least. For `lookupswitch d a b c` there are 5 tokens and `i` is 2, so 2 is
                // written and three offsets follow.
                u30(uint32_t(t.size() - i - 1));
                for (; i < t.size(); ++i) {
                    s24At(start, t[i]);
                }
                break;
            }
            }
        }
        // Missing operands leave `i` past the end and get here too, but arg() has already recorded
        // that error.
        if (i != t.size()) {
            fail("too many operands for '" + t[0].text + "'");
        }
    }

    void classBlock(uint32_t index)
    {
        // A class has its instance part and its static part in two tables under one index, so they
        // grow together.
        if (f.instances.size() <= index) {
            f.instances.resize(index + 1);
            f.classes.resize(index + 1);
        }
        // These references hold for the whole block, since none of its lines adds to either table.
        InstanceInfo& c = f.instances[index];
        InitTraits& s = f.classes[index];
        block([&](const std::vector<Token>& t) {
            const std::string& d = t[0].text;
            if (d == "name") {
                c.name = ref(arg(t, 1), Sym::Multiname);
            } else if (d == "super") {
                c.superName = ref(arg(t, 1), Sym::Multiname);
            } else if (d == "flag") {
                const std::string& flag = arg(t, 1).text;
                c.flags |= flag == "sealed" ? 0x01 : flag == "final" ? 0x02 : flag == "interface" ? 0x04 : 0;
            } else if (d == "protectedns") {
                c.protectedNs = ref(arg(t, 1), Sym::Namespace);
                // This bit announces the namespace; a reader skips the field without it, so both
                // are set together.
                c.flags |= 0x08;
            } else if (d == "interface") {
                c.interfaces.push_back(ref(arg(t, 1), Sym::Multiname));
            } else if (d == "iinit") {
                c.iinit = ref(arg(t, 1), Sym::Method);
            } else if (d == "cinit") {
                s.init = ref(arg(t, 1), Sym::Method);
            } else if (d == "itrait") {
                // An `itrait` belongs to each object of the class, a `ctrait` to the class itself.
                c.traits.push_back(trait(t));
            } else if (d == "ctrait") {
                s.traits.push_back(trait(t));
            } else {
                fail("unknown class line '" + d + "'");
            }
        });
    }

    // Scripts have no names and are numbered by the order of their blocks. That order matters: the
    // last script is the entry point of the file.
    void scriptBlock()
    {
        InitTraits s;
        block([&](const std::vector<Token>& t) {
            if (t[0].text == "init") {
                s.init = ref(arg(t, 1), Sym::Method);
            } else if (t[0].text == "trait") {
                s.traits.push_back(trait(t));
            } else {
                fail("unknown script line '" + t[0].text + "'");
            }
        });
        f.scripts.push_back(std::move(s));
    }

    void metadataBlock(uint32_t name)
    {
        Metadata m;
        m.name = name;
        block([&](const std::vector<Token>& t) {
            if (t[0].text != "item") {
                fail("unknown metadata line '" + t[0].text + "'");
                return;
            }
            // A key given as `*` is index 0 and marks a value without a key.
            m.items.emplace_back(stringRef(arg(t, 1)), stringRef(arg(t, 2)));
        });
        f.metadata.push_back(std::move(m));
    }

    AbcFile& f;
    std::string& mError;
    std::vector<std::vector<Token>> mLines;
    // The line at work, counted from 0. run(), block() and bodyBlock() move it, and fail() reads
    // it, so it must be right before anything that can fail.
    size_t mLine = 0;
    size_t mMethodCount = 0;
    size_t mClassCount = 0;
    // Each kind of entry has its own names.
    std::map<std::pair<Sym, std::string>, uint32_t> mSymbols;
    // From here on, each map leads from a value to its pool index, counted from 1. Private
    // namespaces are left out of theirs, as they are not shared.
    std::map<std::string, uint32_t> mStrings;
    std::map<int32_t, uint32_t> mInts;
    std::map<uint32_t, uint32_t> mUInts;
    std::map<uint64_t, uint32_t> mDoubles;
    std::map<std::pair<uint8_t, uint32_t>, uint32_t> mNamespaces;
    std::map<std::vector<uint32_t>, uint32_t> mSets;
};

}  // namespace

bool AbcAssembler::assemble(const std::string& text, AbcFile& file, std::string& error)
{
    // Both are cleared first: the pool indices are worked out for empty tables, and run() takes an
    // empty error as success. After a failure the file holds what was built up to the error.
    file = AbcFile();
    error.clear();
    Assembler assembler(file, error);
    return assembler.run(text);
}

}  // namespace abcasm
