/*
 * Fixes the behaviour of JsonReader and JsonWriter with tables of small JSON texts: inserting by
 * name, typed reading, and carrying members the caller does not know from a reader to a writer.
 * Failures come back as result codes, and the code for a missing value depends on the call, so the
 * tests compare exact codes. They also compare the complete written text, which ends in a newline
 * and lists members in name order. Where a call is refused, the tests check what the target holds
 * afterwards.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

#include "zkwebtools/JsonReader.h"
#include "zkwebtools/JsonWriter.h"
#include "zkwebtools/Result.h"

namespace {

using zkwebtools::ExcludeItems;
using zkwebtools::ExtendedFields;
using zkwebtools::JsonReader;
using zkwebtools::JsonVariant;
using zkwebtools::JsonWriter;
using zkwebtools::kResultInvalidArgument;
using zkwebtools::kResultInvalidState;
using zkwebtools::kResultOk;

// Each row starts with a fresh writer, loads the starting JSON if there is one, performs one
// insertion and compares both the result code and the whole text.
TEST(JsonTest, WriterInsertions)
{
    // Lambdas without captures reach these through their static storage.
    static const char* sAbsent = nullptr;
    static const char* sText = "value";
    struct Case {
        const char* what;
        std::string start;  // the target's JSON before the insertion ("" for null)
        // A plain function pointer, which only a lambda without captures converts to.
        int32_t (*insert)(JsonWriter&);
        int32_t result;
        std::string text;
    };
    // Inserting into an array or a scalar replaces it with an object: "[1,2]" becomes {"n":"s"}. A
    // refusal does not always leave the target as it was: an absent C string still turns "[1,2]"
    // into {}, while JSON text that does not parse leaves {"a":1} unchanged.
    const Case cases[] = {
        {"absent C string", "", [](JsonWriter& w) { return w << JsonWriter::ByName("n", sAbsent); },
         kResultInvalidArgument, "null\n"},
        {"absent C string into an array", "[1,2]", [](JsonWriter& w) { return w << JsonWriter::ByName("n", sAbsent); },
         kResultInvalidArgument, "{}\n"},
        {"pointer to an absent C string", "", [](JsonWriter& w) { return w << JsonWriter::ByName("n", &sAbsent); },
         kResultInvalidArgument, "null\n"},
        {"C string", "", [](JsonWriter& w) { return w << JsonWriter::ByName("n", sText); }, kResultOk,
         "{\"n\":\"value\"}\n"},
        {"pointer to a C string", "", [](JsonWriter& w) { return w << JsonWriter::ByName("n", &sText); }, kResultOk,
         "{\"n\":\"value\"}\n"},
        {"string into an array", "[1,2]", [](JsonWriter& w) { return w << JsonWriter::ByName("n", std::string("s")); },
         kResultOk, "{\"n\":\"s\"}\n"},
        {"literal into a scalar", "5", [](JsonWriter& w) { return w << JsonWriter::ByName("n", "lit"); }, kResultOk,
         "{\"n\":\"lit\"}\n"},
        {"second insert under one name", "{\"n\":1,\"m\":2}",
         [](JsonWriter& w) { return w << JsonWriter::ByName("n", 2.5); }, kResultOk, "{\"m\":2,\"n\":2.5}\n"},
        {"integer", "", [](JsonWriter& w) { return w << JsonWriter::ByName("n", int64_t{-7}); }, kResultOk,
         "{\"n\":-7}\n"},
        {"unsigned", "", [](JsonWriter& w) { return w.Insert("n", uint64_t{18446744073709551615u}); }, kResultOk,
         "{\"n\":18446744073709551615}\n"},
        {"JSON text", "", [](JsonWriter& w) { return w.InsertJson("n", "[true,null]"); }, kResultOk,
         "{\"n\":[true,null]}\n"},
        {"JSON text that does not parse", "{\"a\":1}", [](JsonWriter& w) { return w.InsertJson("n", "[1,"); },
         kResultInvalidArgument, "{\"a\":1}\n"},
        {"variant of kind 0", "",
         [](JsonWriter& w) {
             return w.Insert("n", JsonVariant{"1", 0});
         },
         kResultInvalidArgument, "null\n"},
        {"integer variant not a number", "",
         [](JsonWriter& w) {
             // The whole text must be a number; the leading "1" of "1x" is not enough.
             return w.Insert("n", JsonVariant{"1x", 1});
         },
         kResultInvalidArgument, "null\n"},
        {"variant of an unknown kind", "",
         [](JsonWriter& w) {
             // Unlike kind 0, an unknown kind is not refused: the member is written as null and
             // the call succeeds.
             return w.Insert("n", JsonVariant{"x", 9});
         },
         kResultOk, "{\"n\":null}\n"},
        {"member writer", "", [](JsonWriter& w) { return w.Member("a").Member("b").SetBool(true); }, kResultOk,
         "{\"a\":{\"b\":true}}\n"},
        {"nameless member", "{}", [](JsonWriter& w) { return w.Member(nullptr).SetInt(3); }, kResultOk, "{}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JsonWriter writer;
        // An empty start leaves the new writer at its null value, which prints as "null".
        if (!c.start.empty()) {
            ASSERT_EQ(writer.SetFromText(c.start), kResultOk);
        }
        EXPECT_EQ(c.insert(writer), c.result);
        // Checked after refusals too, since the state they leave behind is part of what the table
        // fixes.
        EXPECT_EQ(writer.ToString(), c.text);
    }
}

TEST(JsonTest, WriterStates)
{
    JsonWriter writer;
    // A new writer holds null and answers yes to both questions, so it can still become either.
    // Once it holds {}, only IsObject is true.
    EXPECT_TRUE(writer.IsObject());
    EXPECT_TRUE(writer.IsArray());
    // The cast selects the C string form. This and the next two refusals must not spoil the
    // writer, which accepts "{}" right after them.
    EXPECT_EQ(writer.SetFromText(static_cast<const char*>(nullptr)), kResultInvalidArgument);
    EXPECT_EQ(writer.SetFromText("not json"), kResultInvalidArgument);
    EXPECT_EQ(writer.SetString(static_cast<const char*>(nullptr)), kResultInvalidArgument);
    EXPECT_EQ(writer.SetFromText("{}"), kResultOk);
    EXPECT_TRUE(writer.IsObject());
    EXPECT_FALSE(writer.IsArray());
    std::string text = "old";
    // The text replaces "old" instead of being appended to it.
    EXPECT_EQ(writer.ToString(text), kResultOk);
    EXPECT_EQ(text, "{}\n");
    // A copy of a writer works on its own value.
    JsonWriter copy = writer;
    // The insertion must not show up in the original, so a copy cannot share the value it was made
    // from.
    copy.Insert("only", 1);
    EXPECT_EQ(writer.ToString(), "{}\n");
    EXPECT_EQ(copy.ToString(), "{\"only\":1}\n");
}

TEST(JsonTest, ReaderValues)
{
    const JsonReader reader(
        "// comments are allowed\n"
        "{\"int\": -5, \"big\": 5000000000, \"uint\": 18446744073709551615, \"real\": 1.25,"
        " \"text\": \"s\", \"flag\": true, \"none\": null, \"list\": [1, 2]}");
    ASSERT_TRUE(reader.IsNotNull());
    EXPECT_EQ(reader.Size(), 8u);
    EXPECT_EQ(reader.GetMember("list").Size(), 2u);

    struct Case {
        const char* member;
        int32_t intResult;
        int32_t uintResult;
        int32_t doubleResult;
        int32_t stringResult;
    };
    // In this table "bad" means a value is there but has the wrong type or does not fit, and
    // "none" means it is null or absent.
    const int32_t ok = kResultOk, bad = kResultInvalidArgument, none = kResultInvalidState;
    // Integers are range-checked and not wrapped: 5000000000 exceeds both 32-bit types (the
    // unsigned limit is 4294967295), and -5 is refused as unsigned. The real 1.25 is not cut to 1,
    // while any of the numbers can be read as double. Booleans do not turn into numbers or
    // strings.
    const Case cases[] = {
        {"int", ok, bad, ok, bad},        {"big", bad, bad, ok, bad},         {"uint", bad, bad, ok, bad},
        {"real", bad, bad, ok, bad},      {"text", bad, bad, bad, ok},        {"flag", bad, bad, bad, bad},
        {"none", none, none, none, none}, {"absent", none, none, none, none}, {"list", bad, bad, bad, bad},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        // Looking up an absent name still yields a reader; the absence only shows in the result of
        // the typed read.
        const JsonReader member = reader.GetMember(c.member);
        int32_t i = 0;
        uint32_t u = 0;
        double d = 0;
        std::string s;
        EXPECT_EQ(member.GetInt(i), c.intResult);
        EXPECT_EQ(member.GetUInt(u), c.uintResult);
        EXPECT_EQ(member.GetDouble(d), c.doubleResult);
        EXPECT_EQ(member.GetString(s), c.stringResult);
    }
    // The type of the argument sets the range, so the value refused for int32_t above is accepted
    // here.
    int64_t wide = 0;
    EXPECT_EQ(reader.GetMember("big").GetInt(wide), kResultOk);
    EXPECT_EQ(wide, 5000000000);
    double real = 0;
    EXPECT_EQ(reader.GetMember("int").GetDouble(real), kResultOk);
    EXPECT_EQ(real, -5.0);

    // Null members: absent names, null values, arrays and nameless lookups.
    EXPECT_FALSE(reader.GetMember("absent").IsNotNull());
    EXPECT_FALSE(reader.GetMember(nullptr).IsNotNull());
    // Lookups can be chained through null values, or through an array as in the next line: each
    // step gives another null reader, so one check at the end is enough.
    EXPECT_FALSE(reader.GetMember("none").GetMember("x").IsNotNull());
    EXPECT_FALSE(reader.GetMember("list").GetMember("x").IsNotNull());
    // The list has two elements, so index 2 is the first one past its end and gives a null reader.
    EXPECT_FALSE(reader.GetMember("list").GetElement(2).IsNotNull());
    int32_t element = 0;
    EXPECT_EQ(reader.GetMember("list").GetElement(1).GetInt(element), kResultOk);
    EXPECT_EQ(element, 2);

    std::string text;
    EXPECT_EQ(reader.GetMemberString("text", text), kResultOk);
    EXPECT_EQ(text, "s");
    // This shortcut reports an absent member as an invalid argument, whereas GetMember followed by
    // GetString reports an invalid state. It keeps the invalid state for a reader that is not an
    // object, such as the list below.
    EXPECT_EQ(reader.GetMemberString("absent", text), kResultInvalidArgument);
    EXPECT_EQ(reader.GetMemberString("flag", text), kResultInvalidArgument);
    EXPECT_EQ(reader.GetMember("list").GetMemberString("x", text), kResultInvalidState);

    bool flag = false;
    int32_t number = 0;
    EXPECT_EQ(reader >> zkwebtools::ByName("flag", flag), kResultOk);
    EXPECT_TRUE(flag);
    EXPECT_EQ(reader >> zkwebtools::ByName("int", number), kResultOk);
    EXPECT_EQ(number, -5);

    int32_t index = 0;
    const JsonReader list = reader.GetMember("list");
    for (auto at = list.begin(); at != list.end(); ++at) {
        EXPECT_EQ(at.Index(), index++);
    }
    // Members of an object have names and no positions, so their iterator gives -1, while array
    // positions count from 0.
    EXPECT_EQ(reader.begin().Index(), -1);

    EXPECT_EQ(JsonReader().Parse(static_cast<const char*>(nullptr)), kResultInvalidArgument);
    EXPECT_EQ(JsonReader().Parse("{"), kResultInvalidArgument);
}

// Extraction into this type runs through its own Read, both directly and by member name.
struct Point {
    int32_t x = 0;
    int32_t y = 0;
    int32_t Read(const JsonReader& reader)
    {
        const int32_t result = reader >> zkwebtools::ByName("x", x);
        // The first failure ends the reading: its code is returned and y keeps its old value.
        return result != kResultOk ? result : reader >> zkwebtools::ByName("y", y);
    }
};

TEST(JsonTest, ObjectsReadThemselves)
{
    Point point;
    EXPECT_EQ(JsonReader("{\"p\":{\"x\":3,\"y\":4}}") >> zkwebtools::ByName("p", point), kResultOk);
    EXPECT_EQ(point.x, 3);
    EXPECT_EQ(point.y, 4);
    EXPECT_EQ(JsonReader() >> point, kResultInvalidState);
    // The code comes from reading x as an integer and passes through Read unchanged.
    EXPECT_EQ(JsonReader("{\"x\":\"no\"}") >> point, kResultInvalidArgument);
}

TEST(JsonTest, VariantsRoundTrip)
{
    struct Case {
        std::string in;
        int32_t kind;
        // The text the variant holds: strings without quotes or escapes, reals with two decimals,
        // and arrays as JSON text with a trailing newline.
        std::string text;
        // The JSON written back from that text. It can differ from the input: 1.256 is held as
        // "1.26" and returns as 1.26, while 1.5 is held as "1.50" and returns as 1.5.
        std::string out;
    };
    const Case cases[] = {
        {"1.256", JsonVariant::kReal, "1.26", "1.26"},
        {"1.5", JsonVariant::kReal, "1.50", "1.5"},
        {"-42", JsonVariant::kInt, "-42", "-42"},
        {"18446744073709551615", JsonVariant::kUInt, "18446744073709551615", "18446744073709551615"},
        {"false", JsonVariant::kBool, "false", "false"},
        {"\"s\\n\"", JsonVariant::kString, "s\n", "\"s\\n\""},
        {"[1,{\"a\":null}]", JsonVariant::kOther, "[1,{\"a\":null}]\n", "[1,{\"a\":null}]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        JsonVariant variant;
        // The value is wrapped in an object so that scalars can be tested as members too.
        ASSERT_EQ(JsonReader("{\"v\":" + c.in + "}").GetMember("v").GetVariant(variant), kResultOk);
        EXPECT_EQ(variant.kind, c.kind);
        EXPECT_EQ(variant.text, c.text);
        JsonWriter writer;
        EXPECT_EQ(writer.Insert("v", variant), kResultOk);
        EXPECT_EQ(writer.ToString(), "{\"v\":" + c.out + "}\n");
        std::string text;
        // Only the string kind is handed out as a string. The other kinds hold text as well, but
        // are refused and not converted.
        EXPECT_EQ(zkwebtools::GetString(variant, text),
                  c.kind == JsonVariant::kString ? kResultOk : kResultInvalidArgument);
    }
    JsonVariant variant;
    // A null value gives no variant and counts as an invalid argument, not as the invalid state
    // the typed getters report.
    EXPECT_EQ(JsonReader("[null]").GetElement(0).GetVariant(variant), kResultInvalidArgument);
}

// A caller names the members it handles itself, and extraction collects the rest. Writing those
// back next to its own members lets JSON from a newer source pass through without loss.
TEST(JsonTest, ExtractionKeepsUnknownMembers)
{
    const JsonReader reader("{\"id\":1,\"name\":\"n\",\"extra\":[1],\"score\":2.5}");
    const char* known[] = {"id", "name"};
    const char* everything[] = {"id", "name", "extra", "score"};
    const char* withAbsent[] = {"id", nullptr};

    ExtendedFields fields;
    // The value already held under this name must give way to the one read from the JSON.
    fields.Set("extra", "stale");
    EXPECT_EQ(reader >> ExcludeItems(std::begin(known), std::end(known), fields), kResultOk);
    ASSERT_EQ(fields.size(), 2u);
    // Values are kept as JSON text including the newline the writer adds, so they can be parsed
    // again when written back.
    EXPECT_EQ(fields.Find("extra")->second, "[1]\n");
    EXPECT_EQ(fields.begin()->first, "extra");
    EXPECT_EQ(fields.Find("score")->second, "2.5\n");
    EXPECT_EQ(fields.Find("id"), fields.end());

    // ... and writes them back.
    JsonWriter writer;
    writer.Insert("id", 1);
    EXPECT_EQ(writer << fields, kResultOk);
    // "id" was inserted first yet comes out between the others, because members are written in
    // name order.
    EXPECT_EQ(writer.ToString(), "{\"extra\":[1],\"id\":1,\"score\":2.5}\n");
    ExtendedFields broken;
    broken.Set("ok", "1");
    broken.Set("bad", "{");
    JsonWriter partial;
    // A field that does not parse makes the whole write fail, but it is not rolled back: "ok"
    // remains in the writer.
    EXPECT_EQ(partial << broken, kResultInvalidArgument);
    EXPECT_EQ(partial.ToString(), "{\"ok\":1}\n");

    std::map<std::string, JsonVariant> variants;
    EXPECT_EQ(reader >> ExcludeItems(std::begin(known), std::end(known), variants), kResultOk);
    ASSERT_EQ(variants.size(), 2u);
    // As a variant the real is held with two decimals, where ExtendedFields above keeps "2.5\n".
    // Both forms write 2.5 back.
    EXPECT_EQ(variants["score"].text, "2.50");
    JsonWriter fromVariants;
    EXPECT_EQ(fromVariants << variants, kResultOk);
    EXPECT_EQ(fromVariants.ToString(), "{\"extra\":[1],\"score\":2.5}\n");

    struct Case {
        const char* what;
        std::string text;
        const char* const* first;
        const char* const* last;
        int32_t result;
    };
    // Only an object can be extracted from, so bad JSON and arrays give an invalid state.
    // Excluding every member succeeds with an empty result, whereas a null list, or a null name
    // within it, is an invalid argument.
    const Case cases[] = {
        {"not JSON", "not json", std::begin(known), std::end(known), kResultInvalidState},
        {"an array", "[1]", std::begin(known), std::end(known), kResultInvalidState},
        {"every member excluded", reader.GetValue().toStyledString(), std::begin(everything), std::end(everything),
         kResultOk},
        {"absent list", "{\"a\":1}", nullptr, nullptr, kResultInvalidArgument},
        {"absent name", "{\"a\":1}", std::begin(withAbsent), std::end(withAbsent), kResultInvalidArgument},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExtendedFields out;
        std::map<std::string, JsonVariant> outVariants;
        EXPECT_EQ(JsonReader(c.text) >> ExcludeItems(c.first, c.last, out), c.result);
        EXPECT_EQ(JsonReader(c.text) >> ExcludeItems(c.first, c.last, outVariants), c.result);
        // Holds for all rows, so a failed extraction leaves no partial result in either kind of
        // target.
        EXPECT_TRUE(out.empty());
        EXPECT_TRUE(outVariants.empty());
    }

    ExtendedFields all;
    // Without ExcludeItems every member is taken, and a string keeps its JSON quotes, as "name"
    // shows below.
    EXPECT_EQ(reader >> all, kResultOk);
    EXPECT_EQ(all.size(), 4u);
    EXPECT_EQ(all.Find("name")->second, "\"n\"\n");
}

}  // namespace
