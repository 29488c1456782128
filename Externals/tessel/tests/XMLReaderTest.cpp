/*
 * Tests the XML pull reader by feeding it byte strings and comparing what comes out with exact
 * expectations. Most cases run once per character width: a trait struct picks the factory, open()
 * wraps the bytes in a memory file, and dump() reads to the end and flattens every node into one
 * string, so a single list comparison checks node order, attributes and the final state together.
 * encode() produces the same text in different file encodings, and ScriptedReadFile stands in for
 * sources that misreport their size or deliver in pieces. Where loading itself may log, the
 * RecordingLogger is created before the reader, since the text is taken at construction.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "RecordingLogger.h"
#include "tessel/io/CMemoryReadFile.h"
#include "tessel/io/IReadFile.h"
#include "tessel/io/IXMLReader.h"
#include "zktest/DecimalCommaLocale.h"

using namespace tessel;
using namespace tessel::io;

namespace {

using Bytes = std::string;

// Both reader widths behind one face, so that every document case runs twice.
struct Wide {
    using Char = char16_t;
    using Reader = IXMLReader;
    // Both structs offer create() under the same name, so the templates below can build either
    // reader without knowing which factory function belongs to it.
    static boost::intrusive_ptr<Reader> create(boost::intrusive_ptr<IReadFile> file) { return createXMLReader(file); }
    // The format getParserFormat() has to report for this width, whatever encoding the file itself
    // was in.
    static constexpr ETextFormat kParserFormat = ETF_UTF16_LE;
};

struct Narrow {
    using Char = char;
    using Reader = IXMLReaderUTF8;
    static boost::intrusive_ptr<Reader> create(boost::intrusive_ptr<IReadFile> file)
    {
        // The narrow reader has its own factory, because the two readers are different types and
        // share no create function.
        return createXMLReaderUTF8(file);
    }
    static constexpr ETextFormat kParserFormat = ETF_UTF8;
};

// Width cannot be deduced from the bytes, so callers name it, as in open<Wide>(document). The size
// is passed explicitly, which lets documents contain zero bytes. The file name matters too: the
// malformed cases expect "test.xml" back as the hint of the logged message.
template <class Width>
boost::intrusive_ptr<typename Width::Reader> open(const Bytes& bytes)
{
    // The reader takes the whole text at construction and keeps no reference
    // to the file, so the bytes need only outlive this call.
    return Width::create(createMemoryReadFile(bytes.data(), static_cast<s32>(bytes.size()), "test.xml", false));
}

// Builds a reader-width string by converting one char at a time, which is right only for ASCII.
// The result is a temporary, so callers take c_str() inside the same expression as the reader
// call, where it lives until that call has returned.
template <class CharT>
std::basic_string<CharT> lit(const char* ascii)
{
    return std::basic_string<CharT>(ascii, ascii + std::strlen(ascii));
}

// Printable form of a reader string: ASCII as it is, other units as \uXXXX.
template <class CharT>
std::string show(const CharT* text)
{
    // A missing string prints differently from an empty one, so a null result cannot pass for "".
    if (!text) {
        return "(null)";
    }
    std::string out;
    for (; *text; ++text) {
        // Going through the unsigned type first keeps a plain char from being sign-extended: the
        // byte 0xE9 must come out as 0xE9 and not as 0xFFFFFFE9, or it would print with eight
        // digits.
        const unsigned unit = static_cast<std::make_unsigned_t<CharT>>(*text);
        if (unit < 0x80) {
            out.push_back(static_cast<char>(unit));
            continue;
        }
        // A unit of at most sixteen bits needs seven characters here: the backslash, the u, four
        // digits and the closing zero.
        char escaped[16];
        std::snprintf(escaped, sizeof escaped, "\\u%04X", unit);
        out += escaped;
    }
    return out;
}

// Every node of the document in a compact form, then "END" or "ERROR".
template <class Reader>
std::vector<std::string> dump(Reader& reader)
{
    std::vector<std::string> nodes;
    // read() returns false both at the end of the document and on an error, so the loop alone
    // cannot tell them apart; the last entry does.
    while (reader.read()) {
        // For text, comment and CDATA nodes the node name is the content itself. Definitions do
        // not set it, which is why a declaration shows whatever name came before.
        const std::string name = show(reader.getNodeName());
        switch (reader.getNodeType()) {
        case EXN_ELEMENT: {
            std::string node = "<" + name;
            // Going by index and not by name keeps document order and would show a repeated
            // attribute twice.
            for (s32 i = 0; i < reader.getAttributeCount(); ++i) {
                node += " " + show(reader.getAttributeName(i)) + "=\"" + show(reader.getAttributeValue(i)) + "\"";
            }
            // A self-closing element still gets an end node of its own, so "<a/>" in a document
            // gives the two entries "<a/>" and "</a>".
            nodes.push_back(node + (reader.isEmptyElement() ? "/>" : ">"));
            break;
        }
        case EXN_ELEMENT_END:
            nodes.push_back("</" + name + ">");
            break;
        case EXN_TEXT:
            nodes.push_back("T[" + name + "]");
            break;
        case EXN_COMMENT:
            nodes.push_back("C[" + name + "]");
            break;
        case EXN_CDATA:
            nodes.push_back("D[" + name + "]");
            break;
        case EXN_UNKNOWN:
            nodes.push_back("?[" + name + "]");
            break;
        // A successful read that leaves an unexpected type, EXN_NONE included, lands here and
        // makes the list comparison fail.
        default:
            nodes.push_back("bad node type");
            break;
        }
    }
    // Every list ends with one of these two words, so a document that stops early can never equal
    // one that was read to its end.
    nodes.push_back(reader.hasError() ? "ERROR" : "END");
    return nodes;
}

template <class Width>
std::vector<std::string> dumpDocument(const Bytes& bytes)
{
    // The local pointer keeps the reader alive while dump() runs; the returned strings are copies
    // and do not depend on it.
    auto reader = open<Width>(bytes);
    return dump(*reader);
}

// Encodes code points in one of the file encodings, with its mark.
Bytes encode(ETextFormat format, const std::u32string& text, bool mark = true)
{
    Bytes out;
    // Takes one 16-bit unit and is called only from the UTF-16 branch. The mark U+FEFF becomes FE
    // FF in big-endian and FF FE in little-endian order.
    auto put16 = [&](u32 unit) {
        const char hi = static_cast<char>(unit >> 8), lo = static_cast<char>(unit & 0xFF);
        out += format == ETF_UTF16_BE ? Bytes{hi, lo} : Bytes{lo, hi};
    };
    auto put32 = [&](u32 unit) {
        for (int i = 0; i < 4; ++i) {
            // The shift runs 24, 16, 8, 0 for big-endian and 0, 8, 16, 24 for little-endian, so
            // U+FEFF gives 00 00 FE FF or FF FE 00 00.
            const int shift = format == ETF_UTF32_BE ? 24 - 8 * i : 8 * i;
            out.push_back(static_cast<char>((unit >> shift) & 0xFF));
        }
    };
    switch (format) {
    // ASCII has no mark, so the mark argument has no effect here. Each code point is cut to its
    // low byte, so the text must stay within ASCII.
    case ETF_ASCII:
        for (char32_t c : text) {
            out.push_back(static_cast<char>(c));
        }
        break;
    case ETF_UTF8:
        if (mark) {
            out += "\xEF\xBB\xBF";
        }
        for (char32_t c : text) {
            if (c < 0x80) {
                out.push_back(static_cast<char>(c));
            } else if (c < 0x800) {
                // Two bytes carry 5 and 6 bits: U+00E9 becomes C3 A9.
                out.push_back(static_cast<char>(0xC0 | (c >> 6)));
                out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            } else if (c < 0x10000) {
                // Three bytes carry 4, 6 and 6 bits. Surrogate values are not filtered out on this
                // path.
                out.push_back(static_cast<char>(0xE0 | (c >> 12)));
                out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
                out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            } else {
                // Four bytes carry 3, 6, 6 and 6 bits: U+1F600 becomes F0 9F 98 80.
                out.push_back(static_cast<char>(0xF0 | (c >> 18)));
                out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
                out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
                out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            }
        }
        break;
    case ETF_UTF16_BE:
    case ETF_UTF16_LE:
        if (mark) {
            put16(0xFEFF);
        }
        for (char32_t c : text) {
            if (c >= 0x10000) {
                // The offset above 0x10000 is split into two halves of ten bits. For U+1F600 the
                // offset is 0xF600, its upper half 0x3D and its lower half 0x200, which gives D83D
                // DE00.
                put16(0xD800 + ((c - 0x10000) >> 10));
                put16(0xDC00 + ((c - 0x10000) & 0x3FF));
            } else {
                put16(c);
            }
        }
        break;
    case ETF_UTF32_BE:
    case ETF_UTF32_LE:
        if (mark) {
            put32(0xFEFF);
        }
        for (char32_t c : text) {
            // Values are written without a range check, which lets a test put a lone surrogate or
            // a number past the last code point into a file.
            put32(c);
        }
        break;
    }
    return out;
}

// Widens char by char like lit(), so it too takes ASCII only; tests append other code points to
// the result one at a time.
std::u32string codePoints(const char* ascii)
{
    return std::u32string(ascii, ascii + std::strlen(ascii));
}

// The fixture holds nothing. It exists to carry the type parameter that the typed tests see as
// TypeParam.
template <class Width>
class XMLReaderTest : public ::testing::Test {
};

using Widths = ::testing::Types<Wide, Narrow>;
// Instantiates every TYPED_TEST of this suite for both widths, so an expectation written in one
// has to hold for both readers.
TYPED_TEST_SUITE(XMLReaderTest, Widths);

// The description is printed when a case fails. The node list has to match in full, including its
// final "END".
struct DocumentCase {
    const char* what;
    Bytes document;
    std::vector<std::string> nodes;
};

// The table is built on first use and shared by the runs of both widths.
const std::vector<DocumentCase>& documentCases()
{
    // Some results are easy to misjudge. Between tags, two white-space characters yield no node
    // while three do. In <a b c="1"/> the name b takes the quoted string and c disappears. In the
    // comment with a lone <, that < uses up the first >, so the comment runs on to the second one.
    static const std::vector<DocumentCase> cases = {
        {"declaration first has an empty name", "<?xml version=\"1.0\"?><a/>", {"?[]", "<a/>", "</a>", "END"}},
        {"definition keeps the previous name", "<a><?pi x?></a>", {"<a>", "?[a]", "</a>", "END"}},
        {"self-closing without space, then the next element", "<a/><b/>", {"<a/>", "</a>", "<b/>", "</b>", "END"}},
        {"self-closing with space and an attribute", "<a x=\"1\" />", {"<a x=\"1\"/>", "</a>", "END"}},
        {"apostrophes and double quotes", "<a x='1' y=\"2\"></a>", {"<a x=\"1\" y=\"2\">", "</a>", "END"}},
        {"quotes of the other kind inside a value",
         "<a x='say \"hi\"' y=\"it's\"/>",
         {"<a x=\"say \"hi\"\" y=\"it's\"/>", "</a>", "END"}},
        {"value holding >", "<a x=\"1>2\"/>", {"<a x=\"1>2\"/>", "</a>", "END"}},
        {"attribute without value takes the next quoted string", "<a b c=\"1\"/>", {"<a b=\"1\"/>", "</a>", "END"}},
        {"white space around =", "<a x = \"1\"/>", {"<a x=\"1\"/>", "</a>", "END"}},
        {"two spaces are layout", "<a>  </a>", {"<a>", "</a>", "END"}},
        {"line feed and carriage return are layout", "<a>\n\r</a>", {"<a>", "</a>", "END"}},
        {"three spaces are text", "<a>   </a>", {"<a>", "T[   ]", "</a>", "END"}},
        {"text is not trimmed", "<a> x </a>", {"<a>", "T[ x ]", "</a>", "END"}},
        {"one character of text", "<a>x</a>", {"<a>", "T[x]", "</a>", "END"}},
        {"entities in text", "<a>x &lt; y &amp;&amp; z</a>", {"<a>", "T[x < y && z]", "</a>", "END"}},
        {"closing tag keeps a space before >", "<a></a >", {"<a>", "</a >", "END"}},
        {"comment", "<!-- hi --><a/>", {"C[ hi ]", "<a/>", "</a>", "END"}},
        {"empty comment", "<!----><a/>", {"C[]", "<a/>", "</a>", "END"}},
        {"comment with a lone < runs to the next >",
         "<!-- a < b --> c --><x/>",
         {"C[ a < b --> c ]", "<x/>", "</x>", "END"}},
        {"CDATA keeps markup and entities", "<a><![CDATA[x<y>&amp;]]></a>", {"<a>", "D[x<y>&amp;]", "</a>", "END"}},
        {"empty CDATA", "<a><![CDATA[]]></a>", {"<a>", "D[]", "</a>", "END"}},
        {"white space after the last tag", "<a/>\r\n\t  \n", {"<a/>", "</a>", "END"}},
        {"text before the first tag", "hello<a/>", {"T[hello]", "<a/>", "</a>", "END"}},
        {"nested elements",
         "<r><a k=\"v\"><b/></a></r>",
         {"<r>", "<a k=\"v\">", "<b/>", "</b>", "</a>", "</r>", "END"}},
        {"only white space", "  \n  ", {"END"}},
    };
    return cases;
}

TYPED_TEST(XMLReaderTest, DocumentsGiveTheirNodes)
{
    for (const DocumentCase& test : documentCases()) {
        // EXPECT and not ASSERT, so one failing document does not hide the results of those after
        // it.
        EXPECT_EQ(dumpDocument<TypeParam>(test.document), test.nodes) << test.what;
    }
}

TYPED_TEST(XMLReaderTest, EntitiesInAttributeValues)
{
    struct Case {
        const char* value;
        const char* expected;
    };
    // Replacement is a single pass whose output is not scanned again: "&amp;lt;" ends as "&lt;"
    // and not as "<". Among the numeric references listed, just &#10; and &#13; are decoded; &#65;
    // and &#x41; stay as written, as do unknown names and entities without their semicolon.
    const Case cases[] = {
        {"a&lt;b", "a<b"},    {"&lt;c", "<c"},    {"&lt;", "<"},
        {"&#10;", "\n"},      {"&#13;", "\r"},    {"&amp;&lt;&gt;&quot;&apos;", "&<>\"'"},
        {"&#x41;", "&#x41;"}, {"&#65;", "&#65;"}, {"&foo; &amp", "&foo; &amp"},
        {"&amp;lt;", "&lt;"}, {"x&", "x&"},       {"&&amp;", "&&"},
        {"&lt", "&lt"},
    };
    for (const Case& test : cases) {
        // Values that hold a double quote are written between apostrophes.
        const Bytes document = std::string("<a v='") + test.value + "'/>";
        auto reader = open<TypeParam>(document);
        // The attribute is read only if the element was, because a failed ASSERT leaves the test
        // at once.
        ASSERT_TRUE(reader->read()) << test.value;
        EXPECT_EQ(show(reader->getAttributeValue(0)), test.expected) << test.value;
    }
}

TYPED_TEST(XMLReaderTest, EveryEncodingGivesTheSameNodes)
{
    const std::u32string text =
        codePoints("<?xml version=\"1.0\"?>\n<root a=\"1\" b='x&amp;y'>\n  <child/>\n  text\n</root>\n");
    // The single line feed after the declaration is layout and gives no node, but the line feed
    // and two spaces before <child/> make three characters and so become a text node.
    const std::vector<std::string> expected = {
        "?[]", "<root a=\"1\" b=\"x&y\">", "T[\n  ]", "<child/>", "</child>", "T[\n  text\n]", "</root>", "END"};
    struct Case {
        ETextFormat format;
        bool mark;
    };
    // Without a mark an eight-bit file is reported as ETF_ASCII; the other formats are told by the
    // mark that encode() puts in front.
    const Case cases[] = {
        {ETF_ASCII, false},   {ETF_UTF8, true},     {ETF_UTF16_LE, true},
        {ETF_UTF16_BE, true}, {ETF_UTF32_LE, true}, {ETF_UTF32_BE, true},
    };
    for (const Case& test : cases) {
        auto reader = open<TypeParam>(encode(test.format, text, test.mark));
        EXPECT_EQ(dump(*reader), expected) << test.format;
        EXPECT_EQ(reader->getSourceFormat(), test.format);
        // The parser format follows the reader's width, so it stays the same through all six
        // source encodings.
        EXPECT_EQ(reader->getParserFormat(), TypeParam::kParserFormat);
    }
}

TYPED_TEST(XMLReaderTest, AttributeLookups)
{
    using Char = typename TypeParam::Char;
    // The name x appears twice. Both are kept and counted, so there are four attributes; a lookup
    // by name finds the first, "1", and the second, "3", can be reached only through its index 2.
    auto reader = open<TypeParam>(Bytes("<a x=\"1\" y=\"two\" x=\"3\" e=\"\"/>"));
    ASSERT_TRUE(reader->read());
    ASSERT_EQ(reader->getAttributeCount(), 4);
    EXPECT_EQ(show(reader->getAttributeValue(lit<Char>("x").c_str())), "1");
    EXPECT_EQ(show(reader->getAttributeValue(2)), "3");
    EXPECT_EQ(show(reader->getAttributeValue(lit<Char>("e").c_str())), "");
    // Names compare with case, so X does not find x. An absent name gives null, which differs from
    // the empty string of the present but empty e.
    EXPECT_EQ(reader->getAttributeValue(lit<Char>("X").c_str()), nullptr);
    EXPECT_EQ(reader->getAttributeValue(lit<Char>("z").c_str()), nullptr);
    EXPECT_EQ(reader->getAttributeValue(static_cast<const Char*>(nullptr)), nullptr);
    // Valid indices are 0 to 3 here; the values just outside on both sides give null instead of
    // reading past the list.
    EXPECT_EQ(reader->getAttributeValue(-1), nullptr);
    EXPECT_EQ(reader->getAttributeValue(4), nullptr);
    EXPECT_EQ(reader->getAttributeName(4), nullptr);
    EXPECT_EQ(reader->getAttributeName(-1), nullptr);
    EXPECT_EQ(show(reader->getAttributeName(1)), "y");
    // The Safe variant never gives null for an absent name but an empty string, so its result can
    // be read without a check. It cannot tell an absent attribute from an empty one.
    const Char* safe = reader->getAttributeValueSafe(lit<Char>("z").c_str());
    ASSERT_NE(safe, nullptr);
    EXPECT_EQ(safe[0], Char(0));
    EXPECT_EQ(show(reader->getAttributeValueSafe(lit<Char>("y").c_str())), "two");
}

TYPED_TEST(XMLReaderTest, NumbersFromAttributes)
{
    using Char = typename TypeParam::Char;
    auto reader =
        open<TypeParam>(Bytes("<a p=\"3.9\" n=\"-3.9\" big=\"123456789\" word=\"abc\" lead=\"  2.5xyz\" huge=\"1e10\" "
                              "tiny=\"-1e10\" nan=\"nan\" "
                              "plus=\"+7\" exp=\"1.5e2\"/>"));
    ASSERT_TRUE(reader->read());
    // Both helpers capture the reader by reference and convert the name to the reader's width on
    // each call.
    auto asInt = [&](const char* name) { return reader->getAttributeValueAsInt(lit<Char>(name).c_str()); };
    auto asFloat = [&](const char* name) { return reader->getAttributeValueAsFloat(lit<Char>(name).c_str()); };
    // Conversion to an integer drops the fraction towards zero, so -3.9 gives -3 and not -4. The
    // large value further down shows float precision: near 123 million neighbouring floats are 8
    // apart, and the closest one to 123456789 is 123456792.
    EXPECT_EQ(asInt("p"), 3);
    EXPECT_EQ(asInt("n"), -3);
    // The value passes through a float.
    EXPECT_EQ(asInt("big"), 123456792);
    EXPECT_EQ(asInt("absent"), 0);
    EXPECT_EQ(asInt("word"), 0);
    // Leading blanks are skipped and parsing stops at the first character that does not belong to
    // the number, so "  2.5xyz" is 2.5.
    EXPECT_EQ(asFloat("lead"), 2.5f);
    // 1e10 lies outside the 32-bit range. Such values are clamped to the nearest limit, because
    // casting an out-of-range float to an integer is undefined in C++; the same goes for NaN,
    // which becomes 0.
    EXPECT_EQ(asInt("huge"), std::numeric_limits<s32>::max());
    EXPECT_EQ(asInt("tiny"), std::numeric_limits<s32>::min());
    EXPECT_EQ(asInt("nan"), 0);
    EXPECT_EQ(asInt("plus"), 7);
    EXPECT_EQ(asFloat("exp"), 150.0f);
    EXPECT_EQ(asFloat("absent"), 0.0f);
    // The literal 0 is an index here, not a null name: attribute 0 is p and attribute 1 is n.
    // Indices outside the list give zero, like absent names.
    EXPECT_EQ(reader->getAttributeValueAsFloat(0), 3.9f);
    EXPECT_EQ(reader->getAttributeValueAsInt(1), -3);
    EXPECT_EQ(reader->getAttributeValueAsFloat(99), 0.0f);
    EXPECT_EQ(reader->getAttributeValueAsInt(-1), 0);
}

using zktest::DecimalCommaLocale;

TYPED_TEST(XMLReaderTest, NumbersUseTheCLocaleWhateverTheProcessLocale)
{
    // Stays in scope for the whole test, so the conversions below run under it.
    DecimalCommaLocale locale;
    // Without such a locale the checks would pass whatever the conversion does, so the test is
    // skipped and not counted as a success.
    if (!locale.isActive()) {
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    }
    auto reader = open<TypeParam>(Bytes("<a v=\"0.5\" w=\"1,5\"/>"));
    ASSERT_TRUE(reader->read());
    // A conversion that followed the locale would stop "0.5" at the point and give 0, and would
    // read "1,5" as 1.5. Expecting 0.5 and 1 rules out both.
    EXPECT_EQ(reader->getAttributeValueAsFloat(0), 0.5f);
    EXPECT_EQ(reader->getAttributeValueAsFloat(1), 1.0f);
}

TYPED_TEST(XMLReaderTest, NodeStateBetweenReads)
{
    auto reader = open<TypeParam>(Bytes("<a x=\"1\">text<!--c--><?p?><![CDATA[d]]></a><b/><c/>"));
    // Before the first read() the reader stands on no node.
    EXPECT_EQ(reader->getNodeType(), EXN_NONE);
    ASSERT_TRUE(reader->read());
    // Text, comment, definition and CDATA nodes leave the element's
    // attributes in place; only the next element or end clears them.
    for (EXMLNodeType type : {EXN_TEXT, EXN_COMMENT, EXN_UNKNOWN, EXN_CDATA}) {
        ASSERT_TRUE(reader->read());
        EXPECT_EQ(reader->getNodeType(), type);
        EXPECT_EQ(reader->getAttributeCount(), 1) << type;
    }
    ASSERT_TRUE(reader->read());
    EXPECT_EQ(reader->getNodeType(), EXN_ELEMENT_END);
    EXPECT_EQ(reader->getAttributeCount(), 0);

    // Moves on to <b/>. Its end node comes from the next read() although the document has no
    // separate closing tag, and the empty flag must not carry over to it.
    ASSERT_TRUE(reader->read());
    EXPECT_TRUE(reader->isEmptyElement());
    ASSERT_TRUE(reader->read());
    EXPECT_EQ(reader->getNodeType(), EXN_ELEMENT_END);
    EXPECT_FALSE(reader->isEmptyElement());
    EXPECT_EQ(show(reader->getNodeName()), "b");
    EXPECT_EQ(show(reader->getNodeData()), "b");

    // These two reads take <c/> and its end node, which uses up the document.
    ASSERT_TRUE(reader->read());
    ASSERT_TRUE(reader->read());
    // Reading past the end may be repeated: it keeps returning false and does not turn into an
    // error.
    EXPECT_FALSE(reader->read());
    EXPECT_FALSE(reader->read());
    EXPECT_FALSE(reader->hasError());
}

TYPED_TEST(XMLReaderTest, ReadNextElementSkipsOtherNodes)
{
    auto reader = open<TypeParam>(Bytes("<?xml?><!--c--><a>t<b/></a>  tail  "));
    // Steps over the declaration and the comment to reach <a>; the next call likewise passes the
    // text "t" to reach <b/>.
    ASSERT_TRUE(reader->readNextElement());
    EXPECT_EQ(show(reader->getNodeName()), "a");
    ASSERT_TRUE(reader->readNextElement());
    EXPECT_EQ(show(reader->getNodeName()), "b");
    // The trailing text is an error, which also ends the search.
    tesseltest::RecordingLogger logger;
    EXPECT_FALSE(reader->readNextElement());
    EXPECT_TRUE(reader->hasError());
}

// Has the same shape as DocumentCase, but its lists end in "ERROR". Bytes also allows zero
// characters inside a document.
struct MalformedCase {
    const char* what;
    Bytes document;
    std::vector<std::string> nodes;
};

TYPED_TEST(XMLReaderTest, MalformedDocumentsAreErrors)
{
    // Nodes before the fault are still delivered, while the faulty one is not: "<r><a x=1>" gives
    // "<r>" and then the error. Documents holding a zero character pass their length, 10 for
    // "<a>x\0y</a>", since a string built from the literal alone would end at that zero.
    const MalformedCase cases[] = {
        {"value without quotes", "<r><a x=1></a></r>", {"<r>", "ERROR"}},
        {"value without quotes at the end", "<a x=1/>", {"ERROR"}},
        {"value without its closing quote", "<a x=\"1/>", {"ERROR"}},
        {"attribute name at the end", "<a x", {"ERROR"}},
        {"element without >", "<a", {"ERROR"}},
        {"element after attributes without >", "<a x=\"1\" ", {"ERROR"}},
        {"lone <", "<a/><", {"<a/>", "</a>", "ERROR"}},
        {"closing tag without >", "<a></a", {"<a>", "ERROR"}},
        {"definition without >", "<?xml ", {"ERROR"}},
        {"comment without >", "<a/><!-- abc", {"<a/>", "</a>", "ERROR"}},
        {"comment with an unmatched <", "<!-- a < b --><a/>", {"ERROR"}},
        {"CDATA without ]]>", "<a><![CDATA[abc]]", {"<a>", "ERROR"}},
        {"CDATA cut inside its opening", "<a><![CDA", {"<a>", "ERROR"}},
        {"text after the last tag", "<a/>trailing", {"<a/>", "</a>", "ERROR"}},
        {"text without tags", "just text", {"ERROR"}},
        {"zero character in text", Bytes("<a>x\0y</a>", 10), {"<a>", "ERROR"}},
        {"zero character in a tag", Bytes("<a\0></a>", 8), {"ERROR"}},
        {"zero character after the last tag", Bytes("<a/>\0<b/>", 9), {"<a/>", "</a>", "ERROR"}},
    };
    for (const MalformedCase& test : cases) {
        // A new logger for each case makes its message count start from nothing.
        tesseltest::RecordingLogger logger;
        auto reader = open<TypeParam>(test.document);
        EXPECT_EQ(dump(*reader), test.nodes) << test.what;
        // One fault gives exactly one message. This is an ASSERT because the next lines index into
        // the list.
        ASSERT_EQ(logger.messages.size(), 1u) << test.what;
        EXPECT_EQ(logger.messages[0].level, ELL_ERROR) << test.what;
        EXPECT_EQ(logger.messages[0].hint, "test.xml") << test.what;
        // After an error the state is cleared and stays at the end.
        EXPECT_EQ(reader->getNodeType(), EXN_NONE) << test.what;
        EXPECT_EQ(reader->getAttributeCount(), 0) << test.what;
        EXPECT_FALSE(reader->read()) << test.what;
    }
}

TYPED_TEST(XMLReaderTest, ErrorMessageNamesTheLine)
{
    tesseltest::RecordingLogger logger;
    auto reader = open<TypeParam>(Bytes("<r>\n  <a x=1/>\n</r>"));
    EXPECT_EQ(dump(*reader), (std::vector<std::string>{"<r>", "T[\n  ]", "ERROR"}));
    ASSERT_EQ(logger.messages.size(), 1u);
    EXPECT_NE(logger.messages[0].text.find("line 2"), std::string::npos) << logger.messages[0].text;
    EXPECT_NE(logger.messages[0].text.find("without quotes"), std::string::npos) << logger.messages[0].text;
}

// A read file whose size and deliveries are chosen by the test.
class ScriptedReadFile : public IReadFile {
public:
    // The reported size is independent of the data, so it may be negative or larger than what
    // arrives. The chunk size limits each read and has to be positive, or no read would deliver
    // anything.
    ScriptedReadFile(Bytes data, s32 reportedSize, s32 chunk)
        : m_data(std::move(data)), m_size(reportedSize), m_chunk(chunk)
    {
    }

    // Delivers the smallest of what was asked for, what is left and the chunk size, then moves on
    // by that amount. With 17 bytes and a chunk of 3, large requests yield 3 five times, then 2,
    // then 0.
    s32 read(void* buffer, u32 sizeToRead) override
    {
        const size_t left = m_data.size() - m_pos;
        const size_t count = std::min({static_cast<size_t>(sizeToRead), left, static_cast<size_t>(m_chunk)});
        std::memcpy(buffer, m_data.data() + m_pos, count);
        m_pos += count;
        return static_cast<s32>(count);
    }
    // Asynchronous reads, seeking, cloning and direct data access are all refused, so read() is
    // the only way to the bytes.
    bool readAsync(void*, u32, s32, ReadAsyncCallback, void*) override { return false; }
    bool readAsync(void*, u32, ReadAsyncCallback, void*) override { return false; }
    bool seek(s32, bool) override { return false; }
    boost::intrusive_ptr<IReadFile> clone(bool) override { return nullptr; }
    s32 getSize() const override { return m_size; }
    s32 getPos() const override { return static_cast<s32>(m_pos); }
    // Fixed, because the load failures expect this name as the hint of their message.
    const char* getFileName() const override { return "scripted.xml"; }
    void setFileName(const char*) override {}
    const char* getFullPath() const override { return "scripted.xml"; }
    const void* getData(s32*) const override { return nullptr; }
    bool isMemoryFile() const override { return false; }

private:
    Bytes m_data;
    size_t m_pos = 0;
    // What getSize() claims; nothing here compares it with the length of m_data.
    s32 m_size;
    s32 m_chunk;
};

TYPED_TEST(XMLReaderTest, FilesThatCannotBeLoaded)
{
    // A null file gives no reader at all, while an unusable file gives a reader that is already at
    // its end with the error set.
    EXPECT_EQ(TypeParam::create(nullptr), nullptr);

    struct Case {
        const char* what;
        Bytes data;
        s32 reportedSize;
    };
    // The odd sizes come from the mark plus partial content: 2 + 4 * 2 + 1 = 11 bytes for UTF-16,
    // and 4 + 4 + 1 = 9 for UTF-32. "Nothing delivered" claims 10 bytes, but the first read
    // returns 0.
    const Case cases[] = {
        {"empty", "", 0},
        {"negative size", "<a/>", -1},
        {"nothing delivered", "", 10},
        {"UTF-16 with an odd byte count", Bytes("\xFF\xFE<\0a\0/\0>\0x", 11), 11},
        {"UTF-32 with a partial character", Bytes("\xFF\xFE\0\0<\0\0\0a", 9), 9},
    };
    for (const Case& test : cases) {
        tesseltest::RecordingLogger logger;
        // The chunk of 1 << 20 exceeds each case's data, so chunking plays no part here. The new
        // file is owned by the intrusive pointer it converts to.
        auto reader = TypeParam::create(new ScriptedReadFile(test.data, test.reportedSize, 1 << 20));
        ASSERT_NE(reader, nullptr) << test.what;
        EXPECT_FALSE(reader->read()) << test.what;
        EXPECT_TRUE(reader->hasError()) << test.what;
        EXPECT_EQ(reader->getNodeType(), EXN_NONE) << test.what;
        // The source format stays at ETF_ASCII after a failed load, even for the two cases that
        // begin with a UTF-16 or UTF-32 mark.
        EXPECT_EQ(reader->getSourceFormat(), ETF_ASCII) << test.what;
        ASSERT_EQ(logger.messages.size(), 1u) << test.what;
        EXPECT_EQ(logger.messages[0].level, ELL_ERROR) << test.what;
        EXPECT_EQ(logger.messages[0].hint, "scripted.xml") << test.what;
    }
}

TYPED_TEST(XMLReaderTest, SourcesThatDeliverInChunksOrShort)
{
    const Bytes document = "<a x=\"1\"><b/></a>";
    const std::vector<std::string> nodes = {"<a x=\"1\">", "<b/>", "</b>", "</a>", "END"};
    {
        tesseltest::RecordingLogger logger;
        // The 17 bytes come at most 3 at a time, so the reader has to go on asking after a partial
        // read. The empty log shows that such pieces are not mistaken for a short file.
        auto reader = TypeParam::create(new ScriptedReadFile(document, static_cast<s32>(document.size()), 3));
        EXPECT_EQ(dump(*reader), nodes);
        EXPECT_TRUE(logger.messages.empty());
    }
    {
        // A source that delivers less than its size gives what arrived, with
        // a warning; nothing past the delivered bytes is parsed.
        tesseltest::RecordingLogger logger;
        auto reader =
            TypeParam::create(new ScriptedReadFile(document, static_cast<s32>(document.size()) + 50, 1 << 20));
        EXPECT_EQ(dump(*reader), nodes);
        ASSERT_EQ(logger.messages.size(), 1u);
        EXPECT_EQ(logger.messages[0].level, ELL_WARNING);
    }
    {
        // A hostile size costs address space, not a walk over it.
        tesseltest::RecordingLogger logger;
        // The file claims 16777216 bytes and delivers 17, yet the nodes are the same as before.
        auto reader = TypeParam::create(new ScriptedReadFile(document, 1 << 24, 1 << 20));
        EXPECT_EQ(dump(*reader), nodes);
        EXPECT_EQ(logger.messages.size(), 1u);
    }
}

TYPED_TEST(XMLReaderTest, MarkOnlyFilesHaveNoNodes)
{
    struct Case {
        Bytes data;
        ETextFormat format;
    };
    // The four zeros after the file take part in the detection, so a lone
    // UTF-16 little-endian mark reads as the UTF-32 one.
    const Case cases[] = {
        {"\xEF\xBB\xBF", ETF_UTF8},
        {"\xFE\xFF", ETF_UTF16_BE},
        {"\xFF\xFE", ETF_UTF32_LE},
        {Bytes("\0\0\xFE\xFF", 4), ETF_UTF32_BE},
    };
    for (const Case& test : cases) {
        tesseltest::RecordingLogger logger;
        auto reader = open<TypeParam>(test.data);
        // A file with nothing but a mark simply ends, unlike the file of zero bytes, which counts
        // as an error.
        EXPECT_FALSE(reader->read());
        EXPECT_FALSE(reader->hasError());
        EXPECT_EQ(reader->getSourceFormat(), test.format);
        EXPECT_TRUE(logger.messages.empty());
    }
}

TEST(XMLReaderWideTest, BytesOfEightBitSourcesBecomeOneCharacterEach)
{
    // No decoding: narrowing each character back to its low byte gives the
    // file's bytes, invalid UTF-8 included.
    for (bool mark : {false, true}) {
        // The value is the four bytes C3 A9 FF 80, of which the first two would be one character
        // in UTF-8. With or without a mark they must come out as four characters, and FF must
        // widen to 00FF without sign extension.
        const Bytes document = (mark ? "\xEF\xBB\xBF" : "") + Bytes("<a v=\"\xC3\xA9\xFF\x80\"/>");
        auto reader = open<Wide>(document);
        ASSERT_TRUE(reader->read());
        EXPECT_EQ(show(reader->getAttributeValue(0)), "\\u00C3\\u00A9\\u00FF\\u0080");
    }
}

TEST(XMLReaderWideTest, UTF32BeyondSixteenBitsBecomesSurrogatePairs)
{
    for (ETextFormat format : {ETF_UTF32_LE, ETF_UTF32_BE}) {
        std::u32string text = codePoints("<a v=\"");
        text += U'\U0001F600';
        text += U'\x4E2D';
        // Cast from a number, because a character literal may not name a surrogate or a value
        // above 0x10FFFF. Both are expected to turn into the replacement character U+FFFD.
        text += static_cast<char32_t>(0xD800);
        text += static_cast<char32_t>(0x110000);
        text += static_cast<char32_t>(0x10000);
        text += codePoints("\"/>");
        auto reader = open<Wide>(encode(format, text));
        ASSERT_TRUE(reader->read());
        // In order: U+1F600 as a pair, U+4E2D unchanged, two replacements, and U+10000 as D800
        // DC00, the lowest pair there is.
        EXPECT_EQ(show(reader->getAttributeValue(0)), "\\uD83D\\uDE00\\u4E2D\\uFFFD\\uFFFD\\uD800\\uDC00");
    }
}

TEST(XMLReaderWideTest, UTF16TextIsKeptAsItIs)
{
    for (ETextFormat format : {ETF_UTF16_LE, ETF_UTF16_BE}) {
        std::u32string text = codePoints("<a v=\"");
        // The low byte of U+013C is 3C, the code of "<", so a parser that looked at bytes instead
        // of whole units would see markup inside the value.
        text += U'\x013C';
        text += U'\U0001F600';
        text += codePoints("\"/>");
        auto reader = open<Wide>(encode(format, text));
        ASSERT_TRUE(reader->read());
        EXPECT_EQ(show(reader->getAttributeValue(0)), "\\u013C\\uD83D\\uDE00");
        // The first of these reads takes the end node of the self-closing element, the second
        // finds the end of the document.
        EXPECT_TRUE(reader->read());
        EXPECT_FALSE(reader->read());
        EXPECT_FALSE(reader->hasError());
    }
}

TEST(XMLReaderNarrowTest, WideCharactersBeyondOneByteBecomeQuestionMarks)
{
    // Their low bytes would be a markup character (U+013C gives "<"), a
    // zero (U+0100) or half of a surrogate pair.
    for (ETextFormat format : {ETF_UTF16_LE, ETF_UTF16_BE, ETF_UTF32_LE, ETF_UTF32_BE}) {
        std::u32string text = codePoints("<a v=\"");
        text += U'\x00E9';
        text += U'\x013C';
        text += U'\x0100';
        text += U'\U0001F600';
        text += codePoints("\">");
        text += U'\x0122';
        text += codePoints("</a>");
        auto reader = open<Narrow>(encode(format, text));
        // U+00E9 fits into one byte and is kept. U+013C, U+0100 and U+1F600 give one question mark
        // each, even in UTF-16, where the last takes two units. U+0122, whose low byte is a double
        // quote, does the same in the text.
        EXPECT_EQ(dump(*reader), (std::vector<std::string>{"<a v=\"\\u00E9???\">", "T[?]", "</a>", "END"})) << format;
    }
}

TEST(XMLReaderNarrowTest, UTF8TextIsKeptAsItIs)
{
    // After the mark the value holds a valid pair, C3 A9, then C3 28, which is not a valid
    // sequence, and FF, which cannot occur in UTF-8. All five bytes must survive untouched.
    const Bytes document = "\xEF\xBB\xBF<a v=\"\xC3\xA9\xC3\x28\xFF\"/>";
    auto reader = open<Narrow>(document);
    ASSERT_TRUE(reader->read());
    EXPECT_EQ(std::string(reader->getAttributeValue(0)), "\xC3\xA9\xC3\x28\xFF");
}

}  // namespace
