/*
 * Checks how attribute containers are written to XML and read back. The round-trip tests fill a
 * container, write it to an in-memory file and parse those bytes into a second container, then
 * compare values and, in some, the bytes of a second write. Other tests feed hand-written XML to
 * the reader to pin down its rules on unknown elements, missing values, stray group ends, broken
 * markup and null arguments. A container has a current group that lookups and additions apply to,
 * so several checks are about where that cursor stands after a read.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "RecordingLogger.h"
#include "TestTextureDriver.h"
#include "VectorWriteFile.h"
#include "tessel/io/CAttributes.h"
#include "tessel/io/CMemoryReadFile.h"
#include "tessel/io/CXMLAttributesReader.h"
#include "tessel/io/CXMLAttributesWriter.h"
#include "tessel/io/CXMLWriter.h"
#include "tessel/io/IXMLReader.h"

using namespace tessel;
using namespace tessel::io;

namespace {

boost::intrusive_ptr<CAttributes> makeContainer()
{
    return boost::intrusive_ptr<CAttributes>(new CAttributes);
}

// Copies the bytes out while the local reference still keeps the file alive. A failed write is
// reported with EXPECT_TRUE, because the ASSERT macros need a function that returns void.
std::vector<u8> writeBytes(IAttributes* attributes)
{
    boost::intrusive_ptr<tesseltest::VectorWriteFile> file(new tesseltest::VectorWriteFile);
    CXMLAttributesWriter writer(new CXMLWriter(file), true);
    EXPECT_TRUE(writer.write(attributes));
    return file->data;
}

boost::intrusive_ptr<IXMLReader> makeReader(const std::vector<u8>& bytes)
{
    return createXMLReader(createMemoryReadFile(bytes.data(), static_cast<s32>(bytes.size()), "test.xml", false));
}

// Each character becomes one byte of the file, with no change of encoding.
boost::intrusive_ptr<IXMLReader> makeReader(const std::string& text)
{
    return makeReader(std::vector<u8>(text.begin(), text.end()));
}

// Reads `text` (one byte per character) into `attributes`.
bool readText(const std::string& text, IAttributes* attributes)
{
    // False goes with an XML reader that has not been advanced yet. The tests that pass true first
    // read up to an element themselves.
    CXMLAttributesReader reader(makeReader(text), false);
    return reader.read(attributes);
}

// Adds the same set of named attributes to whatever group is current, so calling it at the root
// and again in a group puts equal names on two levels. Where components differ, as in 1, 2, -3, 4,
// a swapped order or a lost sign would show. Textures have their own test, with a driver.
void fillEveryType(IAttributes* attributes)
{
    // The null ends the list of literals, which is passed without a count.
    static const char* const kLiterals[] = {"first", "second", nullptr};
    // The zero byte would expose handling as a terminated string, and the bytes from 0x80 up a
    // mix-up with signed or 7-bit characters.
    static const u8 kBytes[] = {0x00, 0x7F, 0x80, 0xFF};
    attributes->addInt("int", -7);
    attributes->addFloat("float", 1.25f);
    attributes->addBool("bool", true);
    attributes->addStringW("string", L"text with spaces");
    attributes->addEnum("enum", "second", kLiterals);
    attributes->addColor("color", video::SColor(4, 1, 2, 3));
    attributes->addColorf("colorf", video::SColorf(0.5f, 0.25f, 1.0f, 0.75f));
    attributes->addVector2d("vector2d", core::vector2df(1.5f, -2.0f));
    attributes->addVector3d("vector3d", core::vector3df(1, 2, 3));
    attributes->addVector4d("vector4d", core::vector4df(1, 2, 3, 4));
    attributes->addVector2di("vector2di", core::vector2di(-1, 2));
    attributes->addVector3di("vector3di", core::vector3di(1, -2, 3));
    attributes->addVector4di("vector4di", core::vector4d<s32>(1, 2, -3, 4));
    attributes->addRect("rect", core::recti(1, 2, 3, 4));
    attributes->addMatrix2("matrix2", core::matrix2(1, 2, 3, 4));
    core::matrix3 m3;
    m3.M[4] = 5.5f;
    attributes->addMatrix3("matrix3", m3);
    core::matrix4 m4;
    m4[12] = 10.0f;
    attributes->addMatrix("matrix", m4);
    attributes->addQuaternion("quaternion", core::quaternion(0.5f, 0.5f, 0.5f, 0.5f));
    attributes->addBox3d("box3d", core::aabbox3df(-1, -2, -3, 1, 2, 3));
    attributes->addPlane("plane", core::plane3df(0, 0, 1, 2.5f));
    attributes->addTriangle(
        "triangle", core::triangle3df(core::vector3df(1, 0, 0), core::vector3df(0, 1, 0), core::vector3df(0, 0, 1)));
    attributes->addLine2d("line2d", core::line2df(1, 2, 3, 4));
    attributes->addLine3d("line3d", core::line3df(1, 2, 3, 4, 5, 6));
    // The empty middle string must keep its place and not shorten the array.
    attributes->addArray("stringwarray", {L"one", L"", L"three"});
    attributes->addBinary("binary", kBytes, sizeof kBytes);
}

}  // namespace

TEST(XMLAttributesTest, EveryTypeRoundTripsToTheSameBytes)
{
    auto original = makeContainer();
    fillEveryType(original.get());
    original->beginGroup("outer");
    fillEveryType(original.get());
    original->beginGroup("inner");
    original->addInt("deep", 3);
    original->endGroup();
    original->endGroup();
    const std::vector<u8> first = writeBytes(original.get());

    auto reread = makeContainer();
    CXMLAttributesReader reader(makeReader(first), false);
    ASSERT_TRUE(reader(reread.get()));
    EXPECT_EQ(reread->getAttributeCount(), original->getAttributeCount());
    // Covers the root group, where both cursors stand. The loop does not enter the nested groups;
    // the byte comparison at the end covers those.
    for (s32 i = 0; i < original->getAttributeCount(); ++i) {
        EXPECT_EQ(reread->getAttributeType(i), original->getAttributeType(i)) << original->getAttributeName(i);
        EXPECT_EQ(reread->getStringW(i), original->getStringW(i)) << original->getAttributeName(i);
    }
    EXPECT_EQ(reread->getMatrix3("matrix3").M[4], 5.5f);
    EXPECT_EQ(reread->getVector4di("vector4di"), core::vector4d<s32>(1, 2, -3, 4));
    u8 bytes[4] = {};
    reread->getBinary("binary", bytes, sizeof bytes);
    EXPECT_EQ(bytes[2], 0x80);
    EXPECT_STREQ(reread->getEnum("enum"), "second");
    EXPECT_EQ(reread->getArray("stringwarray"), (std::vector<std::wstring>{L"one", L"", L"three"}));
    EXPECT_STREQ(reread->getGroupName(), "");

    // Writing the second container again also compares the order of attributes, the group
    // structure and the number format.
    EXPECT_EQ(writeBytes(reread.get()), first);
}

// A texture travels as its registered name and comes back as the same
// texture of the reading container's driver.
TEST(XMLAttributesTest, TexturesReadBackThroughTheDriver)
{
    boost::intrusive_ptr<tesseltest::TestTextureDriver> driver(new tesseltest::TestTextureDriver);
    boost::intrusive_ptr<video::ITexture> wood = driver->textures.addTexture("wood.png", video::STextureDesc());
    boost::intrusive_ptr<CAttributes> original(new CAttributes(driver.get()));
    original->addTexture("Diffuse", wood);
    const std::vector<u8> first = writeBytes(original.get());

    // Uses the same driver as the original, since the XML holds just the texture's name and the
    // driver has to resolve it.
    boost::intrusive_ptr<CAttributes> reread(new CAttributes(driver.get()));
    CXMLAttributesReader reader(makeReader(first), false);
    ASSERT_TRUE(reader(reread.get()));
    // Compares pointers, so another texture with the same name would fail.
    EXPECT_EQ(reread->getTexture("Diffuse"), wood);
    EXPECT_EQ(writeBytes(reread.get()), first);
}

// A name that holds markup characters travels escaped and reads back as it
// was, for attributes and groups alike; so does a value.
TEST(XMLAttributesTest, MarkupCharactersInNamesAndValuesSurvive)
{
    // The entry "&amp;" would come back as a bare & if the writer left its ampersand unescaped or
    // the reader decoded twice. The line break must return as itself and not as a space, and the
    // last name has bytes above 0x7F.
    const char* const kNames[] = {"a\"b", "<tag>", "x&y", "&amp;", "line\nbreak", "\xE9t\xE9"};
    auto original = makeContainer();
    for (const char* name : kNames) {
        // Each name is used for a group and for the attribute inside it, which covers both ways of
        // writing a name.
        original->beginGroup(name);
        original->addStringW(name, L"\"<&>'\t\r\n&lt;");
        original->endGroup();
    }
    auto reread = makeContainer();
    CXMLAttributesReader reader(makeReader(writeBytes(original.get())), false);
    ASSERT_TRUE(reader.read(reread.get()));
    ASSERT_EQ(reread->getGroupCount(), 6);
    for (s32 i = 0; i < 6; ++i) {
        ASSERT_TRUE(reread->enterGroup(i));
        EXPECT_STREQ(reread->getGroupName(), kNames[i]);
        EXPECT_STREQ(reread->getAttributeName(0), kNames[i]);
        EXPECT_EQ(reread->getStringW(0), L"\"<&>'\t\r\n&lt;");
        // Goes back to the root, because enterGroup takes an index into the current group.
        reread->endGroup();
    }
}

// The XML reader decodes each entity once; the string is taken as it then
// stands, so text that literally reads "&lt;" does not turn into "<".
TEST(XMLAttributesTest, EntitiesAreDecodedOnce)
{
    auto attributes = makeContainer();
    // Decoding once turns &amp;lt; into the text &lt; and the closing &lt; into <, while the
    // numeric references &#38; and &#47; stay as written. A second pass would also turn the
    // leading &lt; into <.
    ASSERT_TRUE(
        readText("<attributes><string name=\"s\" value=\"&amp;lt;&#38;&#47;&lt;\" /></attributes>", attributes.get()));
    EXPECT_EQ(attributes->getStringW("s"), L"&lt;&#38;&#47;<");
}

TEST(XMLAttributesTest, CharactersBeyondSixteenBitsRoundTrip)
{
    auto original = makeContainer();
    // U+1F600 takes two UTF-16 units, D83D and DE00, so code that treats one unit as one character
    // would split or lose it.
    original->addStringW("s", L"a\U0001F600b");
    auto reread = makeContainer();
    CXMLAttributesReader reader(makeReader(writeBytes(original.get())), false);
    ASSERT_TRUE(reader.read(reread.get()));
    EXPECT_EQ(reread->getStringW("s"), L"a\U0001F600b");
}

TEST(XMLAttributesTest, ElementRules)
{
    auto attributes = makeContainer();
    // One document holds many cases, so an element that is skipped or handled wrongly can also
    // disturb those after it. The elements mystery and userPointer must be passed over without
    // failing the read, as must the comment and the loose text.
    ASSERT_TRUE(
        readText("<?xml version=\"1.0\"?>\n<attributes>\n"
                 "<int name=\"i\" value=\"12\" />\n"
                 "<enum name=\"e\" value=\"free text\" />\n"
                 "<stringwarray name=\"a\" count=\"2\" value1=\"y\" value0=\"x\" />\n"
                 "<stringwarray name=\"short\" count=\"3\" value0=\"only\" />\n"
                 "<stringwarray name=\"negative\" count=\"-4\" />\n"
                 "<mystery name=\"skipped\" value=\"1\" />\n"
                 "<userPointer name=\"p\" value=\"0x10\" />\n"
                 "<float value=\"2.5\" />\n"
                 "<bool name=\"b\" />\n"
                 "<!-- a comment --> some text\n"
                 "<group name=\"empty\" />\n"
                 "<group name=\"g\"><group name=\"h\"><int name=\"in\" value=\"1\"/></group></group>\n"
                 "<int name=\"after\" value=\"2\" />\n"
                 "</attributes>\n",
                 attributes.get()));
    EXPECT_EQ(attributes->getInt("i"), 12);
    EXPECT_STREQ(attributes->getEnum("e"), "free text");
    // Filled beforehand, so an empty list afterwards shows that getEnumLiterals clears it and that
    // the XML brought no literals along.
    std::vector<std::string> literals{"untouched"};
    attributes->getEnumLiterals("e", literals);
    EXPECT_TRUE(literals.empty());
    // The strings are placed by the number in valueN and not by their order in the element: value1
    // comes first in the text but lands second.
    EXPECT_EQ(attributes->getArray("a"), (std::vector<std::wstring>{L"x", L"y"}));
    // A count of 3 with value0 alone leaves the other two entries empty; the negative count below
    // gives an empty array, not a missing attribute.
    EXPECT_EQ(attributes->getArray("short"), (std::vector<std::wstring>{L"only", L"", L""}));
    EXPECT_TRUE(attributes->existsAttribute("negative"));
    EXPECT_TRUE(attributes->getArray("negative").empty());
    EXPECT_FALSE(attributes->existsAttribute("skipped"));
    EXPECT_FALSE(attributes->existsAttribute("p"));
    // A missing name gives an empty name; a missing value the empty text.
    EXPECT_EQ(attributes->getFloat(""), 2.5f);
    // The attribute is created even without a value, and the empty text then reads as false.
    EXPECT_TRUE(attributes->existsAttribute("b"));
    EXPECT_FALSE(attributes->getBool("b"));
    // Found at the root, so the two closing group tags brought the cursor all the way back.
    EXPECT_EQ(attributes->getInt("after"), 2);

    // The self-closing group must be left at once. Had it stayed open, g would have ended up
    // inside it and the root would have one group.
    ASSERT_EQ(attributes->getGroupCount(), 2);
    ASSERT_TRUE(attributes->enterGroup(0));
    EXPECT_STREQ(attributes->getGroupName(), "empty");
    EXPECT_EQ(attributes->getAttributeCount(), 0);
    EXPECT_EQ(attributes->getGroupCount(), 0);
    attributes->endGroup();
    // beginGroup with an existing name has to enter that group and not start a fresh one,
    // otherwise the value in h would not be found.
    attributes->beginGroup("g");
    attributes->beginGroup("h");
    EXPECT_EQ(attributes->getInt("in"), 1);
}

TEST(XMLAttributesTest, TheOuterElementEndsTheReadAtAnyDepth)
{
    auto attributes = makeContainer();
    auto xml =
        makeReader(std::string("<scene><state><group name=\"g\"><int name=\"i\" value=\"1\" /></state>"
                               "<int name=\"outside\" value=\"2\" /><next /></scene>"));
    // The first read stops on scene and the second on state. The attributes reader is then told to
    // check that it stands on its outer element, which the third argument names.
    ASSERT_TRUE(xml->read());
    ASSERT_TRUE(xml->read());
    CXMLAttributesReader reader(xml, true, L"state");
    ASSERT_TRUE(reader.read(attributes.get()));
    EXPECT_FALSE(attributes->existsAttribute("outside"));
    // An unclosed group leaves the cursor inside it.
    EXPECT_STREQ(attributes->getGroupName(), "g");
    EXPECT_EQ(attributes->getInt("i"), 1);
    // The caller goes on parsing right after the outer element.
    ASSERT_TRUE(xml->read());
    // The next node is the int that follows the closing state tag, so the reader consumed nothing
    // beyond its own element.
    EXPECT_EQ(std::u16string(xml->getNodeName()), u"int");
}

TEST(XMLAttributesTest, CheckElementRefusesAnotherElementAndClears)
{
    auto attributes = makeContainer();
    // Leaves the cursor inside a group, so the checks below show that the cursor returns to the
    // root as well as the content being dropped.
    attributes->beginGroup("old");
    attributes->addInt("old", 1);
    auto xml = makeReader(std::string("<other><int name=\"i\" value=\"1\" /></other>"));
    ASSERT_TRUE(xml->read());
    CXMLAttributesReader reader(xml, true);
    // The cursor is on other, not on the outer element expected, so the read is refused. The
    // container is cleared all the same: a caller cannot count on its earlier content after a
    // failed read.
    EXPECT_FALSE(reader.read(attributes.get()));
    EXPECT_STREQ(attributes->getGroupName(), "");
    EXPECT_EQ(attributes->getAttributeCount(), 0);
    EXPECT_EQ(attributes->getGroupCount(), 0);
}

// A closing group tag at the root has no group to leave. It must neither end the read nor move the
// cursor, so the int after it still lands in the root.
TEST(XMLAttributesTest, StrayGroupEndsStayInsideTheRead)
{
    auto attributes = makeContainer();
    ASSERT_TRUE(readText("<attributes></group><int name=\"i\" value=\"1\" /></attributes>", attributes.get()));
    EXPECT_EQ(attributes->getInt("i"), 1);
}

TEST(XMLAttributesTest, ParseErrorsFailTheRead)
{
    tesseltest::RecordingLogger logger;
    auto attributes = makeContainer();
    // Attributes read before the fault stay in the container although the result is false, so
    // callers have to check the result and not the content.
    EXPECT_FALSE(
        readText("<attributes><int name=\"i\" value=\"1\" /><int name=broken /></attributes>", attributes.get()));
    EXPECT_EQ(attributes->getInt("i"), 1);
    // Text without any element counts as a failure, unlike the missing end tag below.
    EXPECT_FALSE(readText("", attributes.get()));
    // The end of well-formed text without the outer element's end is no
    // fault of the XML.
    EXPECT_TRUE(readText("<attributes><int name=\"i\" value=\"1\" />", attributes.get()));
    EXPECT_EQ(attributes->getInt("i"), 1);
}

// The count is capped by the number of XML attributes on the element, so memory use follows the
// size of the text and not a number written in it. The cap includes name and count themselves,
// which is why two empty strings follow the one real value.
TEST(XMLAttributesTest, HostileStringCountIsBoundedByTheElement)
{
    tesseltest::RecordingLogger logger;
    auto attributes = makeContainer();
    ASSERT_TRUE(readText("<attributes><stringwarray name=\"a\" count=\"2000000000\" value0=\"x\" /></attributes>",
                         attributes.get()));
    // Three XML attributes: name, count, value0.
    EXPECT_EQ(attributes->getArray("a"), (std::vector<std::wstring>{L"x", L"", L""}));
    // Capping is reported as one warning, and the read still succeeds.
    ASSERT_EQ(logger.messages.size(), 1u);
    EXPECT_EQ(logger.messages[0].level, ELL_WARNING);
}

TEST(XMLAttributesTest, NullReaderOrContainer)
{
    auto attributes = makeContainer();
    attributes->addInt("i", 1);
    // Even without an XML reader the container is emptied before the read fails, so the int added
    // above is gone.
    EXPECT_FALSE(CXMLAttributesReader(nullptr, false).read(attributes.get()));
    EXPECT_EQ(attributes->getAttributeCount(), 0);
    // A null container is refused with false, although the XML itself is well formed.
    EXPECT_FALSE(CXMLAttributesReader(makeReader(std::string("<attributes />")), false).read(nullptr));
}
