/*
 * Tests XML output by comparing it unit by unit, down to tabs and line ends. CXMLWriter produces
 * the markup as little-endian UTF-16, and CXMLAttributesWriter walks an attribute container and
 * drives such a writer. Most tests build an Output, write to it and then look at what its file
 * received. Text inside an open element may still be held by the writer, so a test closes its
 * elements or lets the writer go before it checks the file.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "VectorWriteFile.h"
#include "tessel/io/CAttributes.h"
#include "tessel/io/CXMLAttributesWriter.h"
#include "tessel/io/CXMLWriter.h"

using namespace tessel;
using namespace tessel::io;
using tesseltest::VectorWriteFile;

namespace {

// The member order matters: the file is created first because the writer's initialiser uses it,
// and it is released last, so a writer that still holds output can deliver it on destruction.
struct Output {
    boost::intrusive_ptr<VectorWriteFile> file{new VectorWriteFile};
    boost::intrusive_ptr<CXMLWriter> writer{new CXMLWriter(file)};
};

// Runs one container through a new writer and returns the units written. The file is read while
// the writer still exists, so write() itself must have brought everything out. A null element name
// gives the default outer element, "attributes".
std::wstring writeAttributes(IAttributes* attributes, bool header = false, const wchar_t* elementName = nullptr)
{
    Output out;
    CXMLAttributesWriter attributesWriter(out.writer, header, elementName);
    EXPECT_TRUE(attributesWriter.write(attributes));
    return out.file->units();
}

}  // namespace

TEST(XMLWriterTest, WorkedExampleGoldenBytes)
{
    // endGroup() has to come before the write, because writing starts from the group the container
    // currently stands in.
    boost::intrusive_ptr<CAttributes> attributes(new CAttributes);
    attributes->addInt("Id", 7);
    attributes->addBool("Visible", true);
    attributes->beginGroup("Render States");
    attributes->addStringW("Note", L"a<b");
    attributes->addArray("Lines", {L"x", L"y"});
    attributes->endGroup();

    Output out;
    CXMLAttributesWriter attributesWriter(out.writer, true);
    // Uses the call operator, while the other tests go through write().
    EXPECT_TRUE(attributesWriter(attributes.get()));

    // The byte order mark is added by hand, as the text passed to utf16le() holds only what
    // follows it.
    std::vector<u8> expected = {0xFF, 0xFE};
    const std::vector<u8> body = tesseltest::utf16le(
        L"<?xml version=\"1.0\"?>\r\n"
        L"<attributes>\r\n"
        L"\t<int name=\"Id\" value=\"7\" />\r\n"
        L"\t<bool name=\"Visible\" value=\"true\" />\r\n"
        L"\t<group name=\"Render States\">\r\n"
        L"\t\t<string name=\"Note\" value=\"a&lt;b\" />\r\n"
        L"\t\t<stringwarray name=\"Lines\" count=\"2\" value0=\"x\" value1=\"y\" />\r\n"
        L"\t</group>\r\n"
        L"</attributes>\r\n");
    expected.insert(expected.end(), body.begin(), body.end());
    EXPECT_EQ(out.file->data, expected);
    // One flush per closing tag: the group's and the outer element's.
    EXPECT_EQ(out.file->flushes, 2);
}

TEST(XMLWriterTest, EmptyContainerWithHeader)
{
    boost::intrusive_ptr<CAttributes> attributes(new CAttributes);
    EXPECT_EQ(writeAttributes(attributes.get(), true),
              L"\xFEFF<?xml version=\"1.0\"?>\r\n<attributes>\r\n</attributes>\r\n");
    // Without the header there is no byte order mark either. An empty container still writes both
    // its opening and its closing tag.
    EXPECT_EQ(writeAttributes(attributes.get(), false, L"state"), L"<state>\r\n</state>\r\n");
}

TEST(XMLWriterTest, GroupsNestAndUnnamedGroupsMerge)
{
    // The output order differs from the order of the calls: the attributes of a level come before
    // its named groups, so "root", added last, is written first and "inA" precedes group b. The
    // unnamed group writes no tags, and its content appears at the parent's depth in the group's
    // own place.
    boost::intrusive_ptr<CAttributes> attributes(new CAttributes);
    attributes->beginGroup("a");
    attributes->beginGroup("b");
    attributes->addInt("deep", 1);
    attributes->endGroup();
    attributes->addInt("inA", 2);
    attributes->endGroup();
    attributes->beginGroup("");
    attributes->addInt("merged", 3);
    attributes->endGroup();
    attributes->addInt("root", 4);

    EXPECT_EQ(writeAttributes(attributes.get()),
              L"<attributes>\r\n"
              L"\t<int name=\"root\" value=\"4\" />\r\n"
              L"\t<group name=\"a\">\r\n"
              L"\t\t<int name=\"inA\" value=\"2\" />\r\n"
              L"\t\t<group name=\"b\">\r\n"
              L"\t\t\t<int name=\"deep\" value=\"1\" />\r\n"
              L"\t\t</group>\r\n"
              L"\t</group>\r\n"
              L"\t<int name=\"merged\" value=\"3\" />\r\n"
              L"</attributes>\r\n");
}

TEST(XMLWriterTest, WritesFromTheCurrentGroupAndLeavesTheCursorThere)
{
    boost::intrusive_ptr<CAttributes> attributes(new CAttributes);
    // Does not appear in the output, since it lies outside the group that is current when writing
    // starts. That group still writes its own tags inside the outer element.
    attributes->addInt("outside", 1);
    attributes->beginGroup("g");
    attributes->addInt("inside", 2);
    EXPECT_EQ(writeAttributes(attributes.get()),
              L"<attributes>\r\n"
              L"\t<group name=\"g\">\r\n"
              L"\t\t<int name=\"inside\" value=\"2\" />\r\n"
              L"\t</group>\r\n"
              L"</attributes>\r\n");
    // Writing walks through the container, so it has to put the cursor back where the caller left
    // it.
    EXPECT_STREQ(attributes->getGroupName(), "g");
}

TEST(XMLWriterTest, StringArrayWithoutStringsHasOnlyItsCount)
{
    boost::intrusive_ptr<CAttributes> attributes(new CAttributes);
    attributes->addArray("none", {});
    EXPECT_EQ(writeAttributes(attributes.get()),
              L"<attributes>\r\n\t<stringwarray name=\"none\" count=\"0\" />\r\n</attributes>\r\n");
}

// Names travel as attribute values, so they are escaped like any value and
// read back unchanged; high bytes widen to U+FF80..U+FFFF.
TEST(XMLWriterTest, AttributeAndGroupNamesAreEscaped)
{
    boost::intrusive_ptr<CAttributes> attributes(new CAttributes);
    attributes->beginGroup("<g&\">");
    attributes->addInt("a\"b<c&d", 1);
    // As a signed char the byte 0xE9 is -23, which is 0xFFE9 in sixteen bits.
    attributes->addInt("\xE9", 2);
    attributes->endGroup();
    EXPECT_EQ(writeAttributes(attributes.get()),
              L"<attributes>\r\n"
              L"\t<group name=\"&lt;g&amp;&quot;&gt;\">\r\n"
              L"\t\t<int name=\"a&quot;b&lt;c&amp;d\" value=\"1\" />\r\n"
              L"\t\t<int name=\"\xFFE9\" value=\"2\" />\r\n"
              L"\t</group>\r\n"
              L"</attributes>\r\n");
}

TEST(XMLWriterTest, EscapesValuesTextsAndComments)
{
    struct Case {
        const wchar_t* text;
        const wchar_t* written;
    };
    // Existing entities are not recognised: the & of "&amp;" is escaped again. Line feed and
    // carriage return become numeric references, while the apostrophe and the tab pass through.
    const Case cases[] = {
        {L"plain", L"plain"},           {L"&<>\"", L"&amp;&lt;&gt;&quot;"}, {L"it's\there", L"it's\there"},
        {L"a\nb\rc", L"a&#10;b&#13;c"}, {L"&amp;", L"&amp;amp;"},           {L"", L""},
    };
    for (const Case& c : cases) {
        Output out;
        // The element is written as empty, so nothing stays open and the file can be checked
        // without a closing tag. The same text then goes through all three positions, which must
        // escape alike.
        out.writer->writeElement(L"e", true, L"v", c.text);
        out.writer->writeText(c.text);
        out.writer->writeComment(c.text);
        EXPECT_EQ(out.file->units(),
                  std::wstring(L"<e v=\"") + c.written + L"\" />" + c.written + L"<!--" + c.written + L"-->")
            << "text: " << testing::PrintToString(std::wstring(c.text));
    }
}

TEST(XMLWriterTest, ElementRules)
{
    // Element and attribute names are written as given, so "a<b" and "x<y" keep their <; only
    // values, texts and comments are escaped.
    Output out;
    // A pair with a null name or value is left out; an empty value is kept.
    out.writer->writeElement(L"a<b", false, L"x<y", L"1", L"skipped", nullptr, nullptr, L"skipped", L"empty", L"");
    // writeElement() does not end its line, so each line break in the expected text comes from a
    // call like this one.
    out.writer->writeLineBreak();
    // The list form stops at the shorter list.
    out.writer->writeElement(L"list", true, std::vector<std::wstring>{L"p", L"q", L"r"},
                             std::vector<std::wstring>{L"1", L"2"});
    out.writer->writeLineBreak();
    // Text content keeps its closing tag on the same line.
    out.writer->writeElement(L"text");
    out.writer->writeText(L"t");
    out.writer->writeClosingTag(L"text");
    out.writer->writeLineBreak();
    out.writer->writeElement(L"note");
    out.writer->writeComment(L"c");
    out.writer->writeClosingTag(L"note");
    out.writer->writeLineBreak();
    // Null names, texts and comments do nothing, and leave the depth alone.
    out.writer->writeElement(nullptr);
    // If this call lowered the depth, the closing tag of "a<b" below would no longer match its
    // opening.
    out.writer->writeClosingTag(nullptr);
    out.writer->writeText(nullptr);
    out.writer->writeComment(nullptr);
    out.writer->writeClosingTag(L"a<b");
    out.writer->writeLineBreak();
    EXPECT_EQ(out.file->units(),
              L"<a<b x<y=\"1\" empty=\"\">\r\n"
              L"\t<list p=\"1\" q=\"2\" />\r\n"
              L"\t<text>t</text>\r\n"
              L"\t<note><!--c--></note>\r\n"
              L"</a<b>\r\n");
}

TEST(XMLWriterTest, UnbalancedClosingTagsWriteNoIndentation)
{
    // The first closing tag has no opening tag to match. Even after that, w is written without a
    // tab although z is open, and it has already reached the file.
    Output out;
    out.writer->writeClosingTag(L"x");
    out.writer->writeElement(L"y", true);
    out.writer->writeElement(L"z");
    out.writer->writeElement(L"w", true);
    EXPECT_EQ(out.file->units(), L"</x><y /><z><w />");
}

TEST(XMLWriterTest, CharactersBeyondSixteenBitsBecomeSurrogatePairs)
{
    Output out;
    out.writer->writeText(L"\U0001F600");
    out.writer->writeText(std::wstring(1, static_cast<wchar_t>(0x110000)).c_str());
    // U+1F600 is the pair D83D DE00, stored low byte first as 3D D8 00 DE. The value 0x110000 is
    // no code point and becomes U+FFFD, stored as FD FF; it needs a wchar_t of 32 bits.
    EXPECT_EQ(out.file->data, (std::vector<u8>{0x3D, 0xD8, 0x00, 0xDE, 0xFD, 0xFF}));
}

TEST(XMLWriterTest, NullFileWritesNothing)
{
    // A writer without a file accepts every call and drops the output.
    boost::intrusive_ptr<CXMLWriter> writer(new CXMLWriter(nullptr));
    writer->writeXMLHeader();
    writer->writeElement(L"a", false, L"n", L"v");
    writer->writeText(L"t");
    writer->writeComment(L"c");
    writer->writeClosingTag(L"a");
    writer->writeLineBreak();
    boost::intrusive_ptr<CAttributes> attributes(new CAttributes);
    CXMLAttributesWriter attributesWriter(writer, true);
    // The result tells whether there was a container and a writer to work with, not whether any
    // bytes were stored: a missing file still gives true, a null container or null writer gives
    // false.
    EXPECT_TRUE(attributesWriter.write(attributes.get()));
    EXPECT_FALSE(attributesWriter.write(nullptr));
    EXPECT_FALSE(CXMLAttributesWriter(nullptr, true).write(attributes.get()));
}

// Markup inside an open element gathers in the writer; the file has every
// byte as soon as the document is back at the top level, or when the writer
// goes with an element still open.
TEST(XMLWriterTest, OutputReachesTheFileAtTheTopLevelAndWhenTheWriterGoes)
{
    Output out;
    out.writer->writeElement(L"root", false);
    out.writer->writeLineBreak();
    out.writer->writeElement(L"leaf", true, L"name", L"a");
    EXPECT_TRUE(out.file->data.empty());
    // Closing the outermost element brings the depth back to zero, and that releases everything
    // gathered since <root>.
    out.writer->writeClosingTag(L"root");
    EXPECT_EQ(out.file->units(), L"<root>\r\n\t<leaf name=\"a\" /></root>");

    boost::intrusive_ptr<VectorWriteFile> file(new VectorWriteFile);
    {
        // Lives on the stack, so it is destroyed at the closing brace while the file, held
        // outside, remains readable. The destructor hands over what was gathered but adds no
        // closing tag.
        CXMLWriter unfinished(file);
        unfinished.writeElement(L"open", false);
        unfinished.writeText(L"text");
    }
    EXPECT_EQ(file->units(), L"<open>text");
}
