/*
 * Checks an XML writer and a parser against exact texts and exact event lists. Each half is first
 * driven alone from a table: builder functions fill an XmlWriter whose whole text is compared, and
 * literal texts go through ParseAll, where a Recorder turns the handler callbacks into strings.
 * One test then sends the writer's output through the parser. The last one cuts awkward tags at
 * each length and hands them over without a terminator, so the parser has only the given length to
 * go by.
 */
#include "zkf/debugger/TweakableXml.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using zkf::debugger::XmlHandler;
using zkf::debugger::XmlParser;
using zkf::debugger::XmlWriter;

const std::string kDeclaration = "<?xml version=\"1.0\"?>\n";

// What the parser reported, one line per event: "start name k=v k=v" in key
// order (without the name's own key) or "end name".
struct Recorder : XmlHandler {
    std::vector<std::string> events;
    void OnStartElement(const Attributes& attributes) override
    {
        // at() throws when the key is missing, so this relies on the parser storing the tag name
        // under kIdKey before it calls the handler.
        std::string line = "start " + attributes.at(kIdKey);
        for (const auto& [key, value] : attributes) {
            if (key != kIdKey)
                line += " " + key + "=" + value;
        }
        events.push_back(line);
    }
    void OnEndElement(const std::string& name) override { events.push_back("end " + name); }
};

std::vector<std::string> ParseAll(const std::string& text)
{
    // The parser is a temporary that works through this pointer, so the recorder has to be a local
    // that is still alive when the events are returned.
    Recorder recorder;
    XmlParser(&recorder).Parse(text);
    return recorder.events;
}

TEST(TweakableXmlTest, WriterLayout)
{
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*build)(XmlWriter&);
        std::string body;
    };
    const Case cases[] = {
        {"nothing", [](XmlWriter&) {}, ""},
        {"leaf without attributes",
         [](XmlWriter& w) {
             // With nothing written between start and end, the element is closed within its own
             // tag and no separate closing tag follows.
             w.StartElement("attributes");
             w.EndElement();
         },
         "<attributes />\n"},
        {"leaf with attributes in order",
         [](XmlWriter& w) {
             w.StartElement("int", {{"name", "x"}, {"value", "7"}, {"range", ""}});
             w.EndElement();
         },
         "<int name=\"x\" value=\"7\" range=\"\" />\n"},
        {"element with children",
         [](XmlWriter& w) {
             // EndElement takes no name and closes the innermost open element: here bool, then
             // group, then int, then attributes. Elements that received a child get a closing tag,
             // the two leaves do not.
             w.StartElement("attributes");
             w.StartElement("group", {{"name", "g"}});
             w.StartElement("bool", {{"name", "b"}});
             w.EndElement();
             w.EndElement();
             w.StartElement("int");
             w.EndElement();
             w.EndElement();
         },
         "<attributes >\n<group name=\"g\" >\n<bool name=\"b\" />\n</group>\n<int />\n</attributes>\n"},
        {"values unchanged, entities too",
         [](XmlWriter& w) {
             // The writer passes values through without escaping, so a caller that wants entities
             // has to supply them, as &lt; is here.
             w.StartElement("s", {{"value", "a&lt;b=\"c"}});
             w.EndElement();
         },
         "<s value=\"a&lt;b=\"c\" />\n"},
        {"end with nothing open", [](XmlWriter& w) { w.EndElement(); }, ""},
    };
    for (const Case& c : cases) {
        XmlWriter writer;
        c.build(writer);
        // The declaration is there even when nothing was built, so the bodies in the table leave
        // it out.
        EXPECT_EQ(writer.GetText(), kDeclaration + c.body) << c.what;
    }
}

TEST(TweakableXmlTest, ParserEvents)
{
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> events;
    };
    // The odd rows follow from how an attribute is read: its name is the text between the last
    // space (or the tag start) and the =, its value the next quoted text. In b=2 c="3" the name b
    // is therefore paired with 3, and c is used up on the way.
    const Case cases[] = {
        {"declaration skipped, self-closing tag is a start only",
         kDeclaration + "<attributes />\n",
         {"start attributes"}},
        {"closing tag gives an end", "<a ></a>", {"start a", "end a"}},
        {"name up to the slash without a space", "<leaf/>", {"start leaf"}},
        {"name to the end of the tag", "<leaf>", {"start leaf"}},
        {"value holding = reads back whole", "<s value=\"a=b\" n=\"1\" />", {"start s n=1 value=a=b"}},
        {"value ends at a double quote", "<s value=\"a\"b\" />", {"start s value=a"}},
        {"apostrophes quote too", "<s value='it \"is\"' />", {"start s value=it \"is\""}},
        {"entities stay as they are", "<s value=\"&lt;\" />", {"start s value=&lt;"}},
        {"space before = gives an empty name", "<s a =\"1\" />", {"start s =1"}},
        {"later attribute of the same name wins", "<s a=\"1\" a=\"2\" />", {"start s a=2"}},
        {"text outside tags ignored", "junk <a x=\"1\" /> middle <b /> tail", {"start a x=1", "start b"}},
        {"no space before = reads from the tag start", "<a=\"1\" />", {"start a=\"1\" a=1"}},
        {"= first in the tag", "<=\"v\">", {"start =\"v\" =v"}},
        {"unquoted value takes the next quoted text", "<s a=\"1\" b=2 c=\"3\" />", {"start s a=1 b=3"}},
        {"missing opening quote keeps earlier attributes", "<s a=\"1\" b=2 />", {"start s a=1"}},
        {"missing closing quote ends the tag's attributes", "<s a=\"1\" b=\"2 />", {"start s a=1"}},
        {"missing > ends the walk", "<a /><b x=\"1\"", {"start a"}},
        {"lone < at the end", "<a /><", {"start a"}},
        {"empty closing tag", "</>", {"end "}},
        {"empty text", "", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseAll(c.text), c.events) << c.what;
}

TEST(TweakableXmlTest, WrittenDocumentReadsBack)
{
    XmlWriter writer;
    writer.StartElement("attributes");
    writer.StartElement("group", {{"name", "g"}});
    writer.StartElement("float", {{"name", "f"}, {"value", "1.500000"}, {"range", "0=a;1=b"}, {"desc", ""}});
    writer.EndElement();
    writer.EndElement();
    writer.EndElement();
    // The float is a leaf and so yields a start without an end. Its attributes were written as
    // name, value, range, desc but come back sorted by key, and the range keeps its inner = signs.
    const std::vector<std::string> expected = {
        "start attributes", "start group name=g", "start float desc= name=f range=0=a;1=b value=1.500000",
        "end group",        "end attributes",
    };
    EXPECT_EQ(ParseAll(writer.GetText()), expected);
}

// Tag texts cut at every length, each in a block of exactly that size, so
// that a read before or past the text is caught by the address sanitizer.
TEST(TweakableXmlTest, NeverReadsOutsideTheText)
{
    // The samples put =, quotes, spaces and slashes right at the edges of a tag, where looking
    // back for a name or ahead for a quote comes closest to leaving the text.
    const std::string samples[] = {"<a=\"1\" b='2' c =\"3\" />", "<=\"\"=", "< x=\"=\" y= />", "</a></", "<?x?><b>"};
    for (const std::string& sample : samples) {
        for (size_t length = 0; length <= sample.size(); ++length) {
            // Length 0 still gets one byte, which the copy leaves unset.
            std::unique_ptr<char[]> block(new char[length == 0 ? 1 : length]);
            std::memcpy(block.get(), sample.data(), length);
            Recorder recorder;
            XmlParser(&recorder).Parse(block.get(), length);
            XmlHandler::Attributes attributes;
            // ParseTag also takes text with its brackets on, or none at all, and must still leave
            // a name entry, since a handler may look it up without checking.
            XmlParser::ParseTag(std::string(block.get(), length), attributes);
            EXPECT_EQ(attributes.count(XmlHandler::kIdKey), 1u);
        }
    }
}

}  // namespace
