/*
 * Checks how a Tweakable turns registered variables into XML text and how XML text is applied back
 * to them. The tests register addresses of local variables on a Recording, then either compare the
 * text from Xml() or feed a document to ParseXml and look at the locals and at the names heard by
 * OnValueChanged. Registration comes before both, since elements are matched to variables by name
 * and group. Misuse is reported through asserts while the object carries on, so an AssertRecorder
 * watches those calls.
 */
#include "zkf/debugger/Tweakable.h"

#include "zkf/debugger/TweakersModule.h"
#include "zktest/AssertRecorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using zkf::debugger::Tweakable;

const std::string kDeclaration = "<?xml version=\"1.0\"?>\n";

// A tweakable that records the names OnValueChanged hears.
struct Recording : Tweakable {
    std::vector<std::string> changed;
    void OnValueChanged(const char* name) override { changed.push_back(name); }
    std::string Xml()
    {
        std::string out;
        ToXml(out);
        return out;
    }
};

// A root without content is one self-closing element; otherwise the opening tag has a space before
// its bracket. Variables without info, such as b, still get range and desc with empty values.
TEST(TweakableTest, DocumentLayout)
{
    Recording empty;
    EXPECT_EQ(empty.Xml(), kDeclaration + "<attributes />\n");

    Recording t;
    int32_t x = 3;
    bool b = true;
    t.AddVariable("x", &x);
    t.SetVariableInfo("x", "0=a;1=b", "the x");
    t.BeginGroup("g");
    t.AddVariable("b", &b);
    t.EndGroup();
    EXPECT_EQ(t.Xml(), kDeclaration +
                           "<attributes >\n"
                           "<int name=\"x\" value=\"3\" range=\"0=a;1=b\" desc=\"the x\" />\n"
                           "<group name=\"g\" >\n"
                           "<bool name=\"b\" value=\"true\" range=\"\" desc=\"\" />\n"
                           "</group>\n"
                           "</attributes>\n");
}

TEST(TweakableTest, ValuesWrittenByType)
{
    int32_t i = -4;
    float f = 1.5f;
    std::string s = "a b";
    bool b = false;
    uint8_t color[4] = {0x11, 0x22, 0x33, 0x44};
    float colorf[4] = {1, 2, 3, 4};
    float v[4] = {0.5f, 1, 2, 3};
    float m[16] = {};
    m[0] = 1;
    uint32_t colorWord = 0;
    // Copying the bytes keeps their order in memory whatever the machine's byte order. The fourth
    // byte is written first, so 11 22 33 44 becomes 44112233 in the text.
    std::memcpy(&colorWord, color, 4);
    Recording t;
    t.AddVariable("i", &i);
    t.AddVariable("f", &f);
    t.AddVariable("s", &s);
    t.AddVariable("b", &b);
    t.AddColorVariable("c", &colorWord);
    t.AddColorFVariable("cf", colorf);
    t.AddVector2dVariable("v2", v);
    t.AddVector3dVariable("v3", v);
    t.AddVector4dVariable("v4", v);
    t.AddMatrixVariable("m", m);
    t.AddButton("go", [] {});
    const std::string xml = t.Xml();
    // The texts stop before the range attribute. The matrix keeps a separator after its sixteenth
    // number, which the vectors do not have.
    const char* const lines[] = {
        "<int name=\"i\" value=\"-4\" ",
        "<float name=\"f\" value=\"1.500000\" ",
        "<string name=\"s\" value=\"a b\" ",
        "<bool name=\"b\" value=\"false\" ",
        "<color name=\"c\" value=\"44112233\" ",
        "<colorf name=\"cf\" value=\"1.000000, 2.000000, 3.000000, 4.000000\" ",
        "<vector2d name=\"v2\" value=\"0.500000, 1.000000\" ",
        "<vector3d name=\"v3\" value=\"0.500000, 1.000000, 2.000000\" ",
        "<vector4d name=\"v4\" value=\"0.500000, 1.000000, 2.000000, 3.000000\" ",
        "<matrix name=\"m\" value=\"1.000000, 0.000000, 0.000000, 0.000000, 0.000000, 0.000000, 0.000000, 0.000000, "
        "0.000000, 0.000000, 0.000000, 0.000000, 0.000000, 0.000000, 0.000000, 0.000000, \" ",
        "<button name=\"go\" value=\"\" ",
    };
    // A text must not be found before the previous one, which proves that the output follows the
    // order of registration. A missing text gives npos, so the order check also fails for the next
    // text that is present.
    size_t at = 0;
    for (const char* line : lines) {
        const size_t found = xml.find(line);
        EXPECT_NE(found, std::string::npos) << line;
        EXPECT_GE(found, at) << "order: " << line;
        at = found;
    }
}

// Registering a name again swaps in the new type and address and clears range and description, but
// the name keeps its first position: adding x, y, x leaves the order x, y.
TEST(TweakableTest, AddingTwiceKeepsOnePlace)
{
    Recording t;
    int32_t first = 1;
    float second = 2;
    int32_t other = 3;
    t.AddVariable("x", &first);
    t.SetVariableInfo("x", "r", "d");
    t.AddVariable("y", &other);
    t.AddVariable("x", &second);
    EXPECT_EQ(t.GetRoot().order, (std::vector<std::string>{"x", "y"}));
    const Tweakable::Variable* x = t.FindVariable("x");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->type, Tweakable::kFloat);
    EXPECT_EQ(x->address, &second);
    EXPECT_EQ(x->range, "");
    EXPECT_EQ(x->description, "");
}

TEST(TweakableTest, ReadingValues)
{
    // The starting values make a write visible: v3 is all nines, so the zeros expected after a
    // short vector can come only from the parse.
    struct Fixture {
        int32_t i = 5;
        float f = 0;
        bool b = true;
        uint8_t color[4] = {1, 2, 3, 4};
        float m[16] = {};
        float v3[3] = {9, 9, 9};
        std::string s;
    };
    struct Case {
        const char* what;
        std::string body;
        void (*check)(const Fixture&);
        std::vector<std::string> changed;
        const char* assertion;  // expected report, or null
    };
    // The registered type, not the element name, decides how the text is read: 2.25 in an int
    // element reaches the float whole, though the mismatch is reported. An int drops the fraction,
    // and True with a capital reads as false. A name is told even when its value stays the same or
    // a matrix is left unwritten, but not when it is unknown.
    const Case cases[] = {
        {"1.5 into an int",
         "<int name=\"i\" value=\"1.5\" />",
         [](const Fixture& x) { EXPECT_EQ(x.i, 1); },
         {"i"},
         nullptr},
        {"True into a bool",
         "<bool name=\"b\" value=\"True\" />",
         [](const Fixture& x) { EXPECT_FALSE(x.b); },
         {"b"},
         nullptr},
        {"float through an int element",
         "<int name=\"f\" value=\"2.25\" />",
         [](const Fixture& x) { EXPECT_FLOAT_EQ(x.f, 2.25f); },
         {"f"},
         "it->second.mType == type"},
        {"colour bytes",
         "<color name=\"c\" value=\"00ff0000\" />",
         [](const Fixture& x) {
             // The first two digits go to byte 3 and the following pairs to bytes 0, 1 and 2, so
             // the ff in the second pair lands in byte 0.
             EXPECT_EQ(x.color[3], 0x00);
             EXPECT_EQ(x.color[0], 0xff);
             EXPECT_EQ(x.color[1], 0x00);
             EXPECT_EQ(x.color[2], 0x00);
         },
         {"c"},
         nullptr},
        {"matrix changes nothing but tells",
         "<matrix name=\"m\" value=\"1, 2, 3\" />",
         [](const Fixture& x) { EXPECT_EQ(x.m[0], 0.0f); },
         {"m"},
         nullptr},
        {"vector takes its first components",
         "<vector3d name=\"v\" value=\" 1.5,2, 3,4\" />",
         [](const Fixture& x) {
             EXPECT_EQ(x.v3[0], 1.5f);
             EXPECT_EQ(x.v3[1], 2.0f);
             EXPECT_EQ(x.v3[2], 3.0f);
         },
         {"v"},
         nullptr},
        {"short vector fills zeros",
         "<vector3d name=\"v\" value=\"7\" />",
         [](const Fixture& x) {
             EXPECT_EQ(x.v3[0], 7.0f);
             EXPECT_EQ(x.v3[1], 0.0f);
         },
         {"v"},
         nullptr},
        {"unknown variable",
         "<int name=\"nope\" value=\"1\" />",
         [](const Fixture& x) { EXPECT_EQ(x.i, 5); },
         {},
         nullptr},
        {"missing group skips its subtree, the parent goes on",
         "<group name=\"absent\" ><int name=\"i\" value=\"8\" /><group name=\"g\" ><string name=\"s\" value=\"no\" "
         "/></group></group><int name=\"i\" value=\"9\" />",
         [](const Fixture& x) {
             // The 8 sits inside the absent group and must not arrive. The nested g is skipped
             // too, although the root has a group g. A single i among the changes shows that only
             // the 9 was applied.
             EXPECT_EQ(x.i, 9);
             EXPECT_EQ(x.s, "");
         },
         {"i"},
         nullptr},
        {"group present",
         "<group name=\"g\" ><string name=\"s\" value=\"yes\" /></group>",
         [](const Fixture& x) { EXPECT_EQ(x.s, "yes"); },
         {"s"},
         nullptr},
        {"unchanged value still tells",
         "<int name=\"i\" value=\"5\" />",
         [](const Fixture& x) { EXPECT_EQ(x.i, 5); },
         {"i"},
         nullptr},
    };
    for (const Case& c : cases) {
        Fixture x;
        uint32_t colorWord = 0;
        std::memcpy(&colorWord, x.color, 4);
        Recording t;
        t.AddVariable("i", &x.i);
        t.AddVariable("f", &x.f);
        t.AddVariable("b", &x.b);
        t.AddColorVariable("c", reinterpret_cast<uint32_t*>(x.color));
        t.AddMatrixVariable("m", x.m);
        t.AddVector3dVariable("v", x.v3);
        t.BeginGroup("g");
        t.AddVariable("s", &x.s);
        t.EndGroup();
        zktest::AssertRecorder asserts;
        t.ParseXml((kDeclaration + "<attributes >\n" + c.body + "</attributes>\n").c_str());
        c.check(x);
        EXPECT_EQ(t.changed, c.changed) << c.what;
        if (c.assertion)
            EXPECT_TRUE(asserts.Saw(c.assertion)) << c.what;
        else
            EXPECT_EQ(asserts.Count(), 0) << c.what;
    }
}

// Digits are placed counting from the end of the text, so a lone 1 lands in the low half of byte
// 2. Characters that are not hex digits count as zero, and capitals are accepted but written back
// in lower case.
TEST(TweakableTest, ColourTextRoundTrip)
{
    struct Case {
        const char* text;
        uint8_t c[4];
        const char* written;
    };
    const Case cases[] = {
        {"00ff0000", {0xff, 0x00, 0x00, 0x00}, "00ff0000"},
        {"80102030", {0x10, 0x20, 0x30, 0x80}, "80102030"},
        {"FFaBcDeF", {0xab, 0xcd, 0xef, 0xff}, "ffabcdef"},
        {"1", {0, 0, 0x01, 0}, "00000001"},
        {"x1", {0, 0, 0x01, 0}, "00000001"},
        {"z0000001", {0, 0, 0x01, 0}, "00000001"},
        // The ninth digit from the end wraps onto the first.
        {"100000002", {0, 0, 0x03, 0}, "00000003"},
        {"", {0, 0, 0, 0}, "00000000"},
    };
    for (const Case& c : cases) {
        // The nines show that ParseColor sets all four bytes, even for an empty text.
        uint8_t bytes[4] = {9, 9, 9, 9};
        Tweakable::ParseColor(c.text, bytes);
        EXPECT_EQ(std::memcmp(bytes, c.c, 4), 0) << c.text;
        uint32_t word = 0;
        std::memcpy(&word, bytes, 4);
        Recording t;
        t.AddColorVariable("c", &word);
        std::string xml;
        t.ToXml(xml);
        EXPECT_NE(xml.find(std::string("value=\"") + c.written + "\""), std::string::npos) << c.text;
    }
}

// Each message tells the name twice, once for the outer parse and once for the parse started
// inside the callback. The guard stops the inner run but not the inner notification, so two
// messages give two runs and four names.
TEST(TweakableTest, ButtonRunsOncePerMessage)
{
    Recording t;
    int runs = 0;
    t.AddButton("go", [&] {
        ++runs;
        // Pressing itself again from inside is refused by the guard.
        t.ParseXml("<attributes ><button name=\"go\" value=\"\" /></attributes>");
    });
    t.ParseXml("<attributes ><button name=\"go\" value=\"\" /></attributes>");
    EXPECT_EQ(runs, 1);
    t.ParseXml("<attributes ><button name=\"go\" value=\"\" /></attributes>");
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(t.changed, (std::vector<std::string>{"go", "go", "go", "go"}));
}

// A reported call can still take effect: a second class name replaces the first, whether it comes
// from SetClassName or from a string element named Tweakable.
TEST(TweakableTest, ReportsMisuse)
{
    zktest::AssertRecorder asserts;
    Recording t;
    t.SetClassName("One");
    t.SetClassName("Two");
    EXPECT_TRUE(asserts.Saw("mClassName.size() == 0"));
    EXPECT_EQ(t.GetClassName(), "Two");
    t.ParseXml("<attributes ><string name=\"Tweakable\" value=\"Three\" /></attributes>");
    EXPECT_TRUE(asserts.Saw("mTweakable->mClassName.size() == 0"));
    EXPECT_EQ(t.GetClassName(), "Three");

    int32_t x = 0;
    // With no group begun, this leaves the object without a current group. The next AddVariable
    // therefore reports too and stores nothing, which is why the root's order stays empty.
    t.EndGroup();
    EXPECT_TRUE(asserts.Saw("mCurrentGroup != NULL"));
    const int before = asserts.Count();
    t.AddVariable("x", &x);
    EXPECT_GT(asserts.Count(), before);
    EXPECT_TRUE(t.GetRoot().order.empty());
    t.Save();
    EXPECT_TRUE(asserts.Saw("mPersistent"));
}

// Construction adds the object to the module and destruction takes it out. Counts are compared
// with the one taken first, because the module is a shared instance that may already hold others.
TEST(TweakableTest, RegisteredWhileAlive)
{
    auto* tweakers = zkf::debugger::TweakersModule::GetInstance();
    const size_t before = tweakers->GetCount();
    {
        Recording t;
        EXPECT_EQ(tweakers->GetCount(), before + 1);
    }
    EXPECT_EQ(tweakers->GetCount(), before);
}

}  // namespace
