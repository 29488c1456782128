/*
 * Pins down how JSON values move into and out of validated fields, plain variables and small
 * records, along with the result code each kind of failure gives. Most tests are tables: a row
 * supplies JSON text, a reader or writer runs on it, and both the code and what the target holds
 * afterwards are compared. Reads go through `>>` with a key or an index, writes through `<<` with
 * a key. Two rules recur: a failed operation leaves its target alone, and a field's check affects
 * IsValid() but not the result of a read or write. The last test swaps the clock and puts it back.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "zkwebtools/JsonReader.h"
#include "zkwebtools/JsonWriter.h"
#include "zkwebtools/Result.h"
#include "zkwebtools/Time.h"
#include "zkwebtools/ValidatedFields.h"

namespace {

using zkwebtools::JsonReader;
using zkwebtools::JsonWriter;
using zkwebtools::kResultInvalidArgument;
using zkwebtools::kResultInvalidState;
using zkwebtools::kResultOk;
using zkwebtools::NonEmptyCheck;
using zkwebtools::OptionalField;
using zkwebtools::PositiveCheck;
using zkwebtools::RequiredField;

// Lets a table row pick a field type at run time, since the type itself is a template argument.
// Failure traces print the enumerator's number, so a trace ending in "as kind 3" means
// kOptionalInteger.
enum class FieldKind {
    kRequiredText,
    kOptionalText,
    kRequiredInteger,
    kOptionalInteger,
    kRequiredReal,
    kOptionalReal,
};

// Filled by position, both in the table rows and in ReadKeyInto. Swapping the two bools would
// still compile and silently change what the rows expect.
struct FieldOutcome {
    int32_t code;
    bool set;
    // Independent of `set`: an unset optional field counts as valid, an unset required one does
    // not.
    bool valid;
    std::string text;  // the field's log text
};

template <typename Field>
FieldOutcome ReadKeyInto(const std::string& json)
{
    // A fresh field per call, so `set` can only come from this read.
    Field field;
    const int32_t code = JsonReader(json) >> JsonReader::ByName("k", field);
    return {code, field.IsSet(), field.IsValid(), field.ToText()};
}

FieldOutcome ReadKey(const std::string& json, FieldKind kind)
{
    // Without a default label, a compiler that warns about unhandled enumerators can point out a
    // kind added to FieldKind but not here.
    switch (kind) {
    case FieldKind::kRequiredText:
        return ReadKeyInto<RequiredField<std::string, NonEmptyCheck>>(json);
    case FieldKind::kOptionalText:
        return ReadKeyInto<OptionalField<std::string, NonEmptyCheck>>(json);
    case FieldKind::kRequiredInteger:
        return ReadKeyInto<RequiredField<int32_t, PositiveCheck>>(json);
    case FieldKind::kOptionalInteger:
        return ReadKeyInto<OptionalField<int32_t, PositiveCheck>>(json);
    case FieldKind::kRequiredReal:
        return ReadKeyInto<RequiredField<double, PositiveCheck>>(json);
    case FieldKind::kOptionalReal:
        return ReadKeyInto<OptionalField<double, PositiveCheck>>(json);
    }
    return {};
}

TEST(ValidatedFieldsTest, ReadingByKeyStoresWithoutCheckingAndReportsTheKindOfFailure)
{
    struct Case {
        const char* json;
        FieldKind kind;
        FieldOutcome expected;
    };
    // A value of the right type is stored even when its check rejects it: -4 gives kResultOk, set,
    // not valid. For required fields a missing key is kResultInvalidArgument, while a null member
    // or a root that is no object is kResultInvalidState. Optional fields take all of these as
    // kResultOk and stay unset, but a value of the wrong type still fails. An integer literal may
    // fill a real, yet 2.0 may not fill an integer, and 4294967296 is too large for int32_t.
    // PositiveCheck turns down 0.5 and accepts 1.0.
    const Case cases[] = {
        {R"({"k":"a"})", FieldKind::kRequiredText, {kResultOk, true, true, "a"}},
        {R"({"k":""})", FieldKind::kRequiredText, {kResultOk, true, false, ""}},
        {R"({"k":0})", FieldKind::kRequiredInteger, {kResultOk, true, false, "0"}},
        {R"({"k":-4})", FieldKind::kRequiredInteger, {kResultOk, true, false, "-4"}},
        {R"({"k":-4})", FieldKind::kOptionalInteger, {kResultOk, true, false, "-4"}},
        {R"({"k":7})", FieldKind::kOptionalInteger, {kResultOk, true, true, "7"}},
        {R"({})", FieldKind::kOptionalInteger, {kResultOk, false, true, "0"}},
        {R"({"k":null})", FieldKind::kOptionalInteger, {kResultOk, false, true, "0"}},
        {R"({"k":2})", FieldKind::kRequiredReal, {kResultOk, true, true, "2.00"}},
        {R"({"k":2.0})", FieldKind::kRequiredInteger, {kResultInvalidArgument, false, false, "0"}},
        {R"({"k":0.5})", FieldKind::kRequiredReal, {kResultOk, true, false, "0.50"}},
        {R"({"k":1.0})", FieldKind::kRequiredReal, {kResultOk, true, true, "1.00"}},
        {R"({"k":1.99})", FieldKind::kRequiredReal, {kResultOk, true, true, "1.99"}},
        // Beyond what 32 bits truncate to, still positive.
        {R"({"k":3e9})", FieldKind::kRequiredReal, {kResultOk, true, true, "3000000000.00"}},
        {R"({"k":"1"})", FieldKind::kRequiredInteger, {kResultInvalidArgument, false, false, "0"}},
        {R"({"k":4294967296})", FieldKind::kRequiredInteger, {kResultInvalidArgument, false, false, "0"}},
        {R"({"k":true})", FieldKind::kRequiredReal, {kResultInvalidArgument, false, false, "0.00"}},
        {R"({"k":5})", FieldKind::kRequiredText, {kResultInvalidArgument, false, false, ""}},
        {R"({"k":null})", FieldKind::kRequiredText, {kResultInvalidState, false, false, ""}},
        {R"({})", FieldKind::kRequiredText, {kResultInvalidArgument, false, false, ""}},
        {R"(["k"])", FieldKind::kRequiredText, {kResultInvalidState, false, false, ""}},
        {"", FieldKind::kRequiredText, {kResultInvalidState, false, false, ""}},
        // Optional texts and reals convert by their own kind, as required
        // ones do: a record's "tracking_uid" or "replaced_price" reads.
        {R"({"k":"x"})", FieldKind::kOptionalText, {kResultOk, true, true, "x"}},
        {R"({"k":""})", FieldKind::kOptionalText, {kResultOk, true, false, ""}},
        {R"({"k":1.5})", FieldKind::kOptionalReal, {kResultOk, true, true, "1.50"}},
        {R"({"k":5})", FieldKind::kOptionalText, {kResultInvalidArgument, false, true, ""}},
        {R"({"k":[1]})", FieldKind::kOptionalReal, {kResultInvalidArgument, false, true, "0.00"}},
        {R"(["k"])", FieldKind::kOptionalText, {kResultOk, false, true, ""}},
        {"", FieldKind::kOptionalText, {kResultOk, false, true, ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.json) + " as kind " + std::to_string(static_cast<int>(c.kind)));
        const FieldOutcome outcome = ReadKey(c.json, c.kind);
        // EXPECT rather than ASSERT, so one run reports every differing part of a row and still
        // goes on to the next rows.
        EXPECT_EQ(outcome.code, c.expected.code);
        EXPECT_EQ(outcome.set, c.expected.set);
        EXPECT_EQ(outcome.valid, c.expected.valid);
        EXPECT_EQ(outcome.text, c.expected.text);
    }
}

TEST(ValidatedFieldsTest, AFailedReadLeavesTheFieldAsItWasAndResetEmptiesIt)
{
    RequiredField<std::string, NonEmptyCheck> field;
    field.Set("before");
    // A number cannot fill a text, so the read fails and "before" must survive with its set state.
    EXPECT_EQ(JsonReader(R"({"k":3})") >> JsonReader::ByName("k", field), kResultInvalidArgument);
    EXPECT_EQ(field.Get(), "before");
    EXPECT_TRUE(field.IsValid());
    // Taken before Reset() to show that a copy holds its own value and set state.
    const auto copy = field;
    field.Reset();
    EXPECT_FALSE(field.IsSet());
    EXPECT_EQ(field.Get(), "");
    EXPECT_TRUE(copy.IsSet());
    EXPECT_EQ(copy.Get(), "before");
}

// The four failing reads share `number`, so the single check for 9 after them covers them all.
TEST(ValidatedFieldsTest, PlainTargetsByKeyTellAMissingMemberFromANullReader)
{
    int32_t number = 9;
    EXPECT_EQ(JsonReader("{}") >> JsonReader::ByName("n", number), kResultInvalidArgument);
    // An array has no members to look up, so it is reported like the null reader below, not like
    // an object that lacks "n".
    EXPECT_EQ(JsonReader("[1]") >> JsonReader::ByName("n", number), kResultInvalidState);
    EXPECT_EQ(JsonReader() >> JsonReader::ByName("n", number), kResultInvalidState);
    EXPECT_EQ(JsonReader(R"({"n":3.0})") >> JsonReader::ByName("n", number), kResultInvalidArgument);
    EXPECT_EQ(number, 9);
    uint32_t count = 0;
    EXPECT_EQ(JsonReader(R"({"n":-1})") >> JsonReader::ByName("n", count), kResultInvalidArgument);
    // 4000000000 is above the int32_t maximum of 2147483647 but fits uint32_t, so the read must
    // not pass through a signed 32-bit value.
    EXPECT_EQ(JsonReader(R"({"n":4000000000})") >> JsonReader::ByName("n", count), kResultOk);
    EXPECT_EQ(count, 4000000000u);
    bool flag = false;
    EXPECT_EQ(JsonReader(R"({"n":true})") >> JsonReader::ByName("n", flag), kResultOk);
    EXPECT_TRUE(flag);
}

TEST(ValidatedFieldsTest, ReadingByIndexIntoAText)
{
    struct Case {
        const char* json;
        int32_t index;
        int32_t code;
        const char* text;
    };
    // A position outside the array, past the end or negative, is kResultInvalidArgument, as is an
    // element of the wrong type. A container that is not an array, or a null element, is
    // kResultInvalidState; the object row fails this way at index 0 although it has one member.
    const Case cases[] = {
        {R"(["a","b"])", 1, kResultOk, "b"},
        {R"(["a","b"])", 3, kResultInvalidArgument, "kept"},
        {R"(["a","b"])", -1, kResultInvalidArgument, "kept"},
        {R"({"a":"b"})", 0, kResultInvalidState, "kept"},
        {"", 0, kResultInvalidState, "kept"},
        {"[null]", 0, kResultInvalidState, "kept"},
        {"[1]", 0, kResultInvalidArgument, "kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.json) + " at " + std::to_string(c.index));
        // Set anew for each row, so "kept" in the table means the read did not touch the target.
        std::string text = "kept";
        EXPECT_EQ(JsonReader(c.json) >> JsonReader::ByIndex(c.index, text), c.code);
        EXPECT_EQ(text, c.text);
    }
    // The index an iteration hands out.
    const JsonReader list(R"(["x","y"])");
    std::vector<std::string> texts;
    for (auto it = list.begin(); it != list.end(); ++it) {
        std::string text;
        EXPECT_EQ(list >> JsonReader::ByIndex(it.Index(), text), kResultOk);
        texts.push_back(text);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"x", "y"}));
}

// A record of each reading convention, and a list that writes itself.
struct ReadRecord {
    // Receives the reader of the member or element, not of the document around it. Its code
    // becomes the result of the outer read: for {"r":{}} the key "r" is found, then the missing
    // "v" yields kResultInvalidArgument.
    int32_t read(const JsonReader& reader) { return reader >> JsonReader::ByName("v", value); }
    int32_t value = 0;
};
struct ParseRecord {
    int32_t Parse(const JsonReader& reader) { return reader >> JsonReader::ByName("w", value); }
    std::string value;
};
struct NumberList {
    // Appending is what turns the writer into an array, so an empty list leaves it null. On a
    // negative number it stops with the earlier elements already appended: {1, -1} fails after
    // writing 1, and the caller has to discard that partial array.
    int32_t Serialize(JsonWriter& writer) const
    {
        for (int32_t number : numbers) {
            if (number < 0) {
                return kResultInvalidArgument;
            }
            JsonWriter element;
            element.SetInt(number);
            writer.Append(element);
        }
        return kResultOk;
    }
    std::vector<int32_t> numbers;
};

TEST(ValidatedFieldsTest, RecordsReadFromTheirMemberOrElement)
{
    ReadRecord read;
    EXPECT_EQ(JsonReader(R"({"r":{"v":4}})") >> JsonReader::ByName("r", read), kResultOk);
    EXPECT_EQ(read.value, 4);
    // The null member fails before any "v" is looked up, which is why its code differs from the
    // two cases below.
    EXPECT_EQ(JsonReader(R"({"r":null})") >> JsonReader::ByName("r", read), kResultInvalidState);
    EXPECT_EQ(JsonReader(R"({})") >> JsonReader::ByName("r", read), kResultInvalidArgument);
    EXPECT_EQ(JsonReader(R"({"r":{}})") >> JsonReader::ByName("r", read), kResultInvalidArgument);
    ParseRecord parse;
    EXPECT_EQ(JsonReader(R"({"r":{"w":"x"}})") >> JsonReader::ByName("r", parse), kResultOk);
    EXPECT_EQ(parse.value, "x");

    // "(*it) >> item" over a list's elements.
    const JsonReader list(R"([{"v":1},null,{"v":"no"}])");
    std::vector<int32_t> codes;
    for (auto it = list.begin(); it != list.end(); ++it) {
        ReadRecord item;
        // The element's reader goes straight into the record with no key or index. One bad element
        // does not end the loop: null gives kResultInvalidState, and the text "no" for an integer
        // gives kResultInvalidArgument.
        codes.push_back((*it) >> item);
    }
    EXPECT_EQ(codes, (std::vector<int32_t>{kResultOk, kResultInvalidState, kResultInvalidArgument}));
}

TEST(ValidatedFieldsTest, WritingByKey)
{
    // Static because the lambdas below must convert to plain function pointers, which rules out
    // captures; objects with static storage can be used without one.
    static RequiredField<std::string, NonEmptyCheck> sUnset;
    static RequiredField<std::string, NonEmptyCheck> sEmpty;
    static RequiredField<double, PositiveCheck> sReal;
    static OptionalField<int32_t, PositiveCheck> sCount;
    static NumberList sNoNumbers;
    static NumberList sNumbers;
    static NumberList sBadNumbers;
    sEmpty.Set("");
    sReal.Set(1.5);
    sCount.Set(-2);
    sNumbers.numbers = {1, 2};
    sBadNumbers.numbers = {1, -1};
    struct Case {
        const char* what;
        const char* start;  // the writer's JSON first ("" for null)
        int32_t (*write)(JsonWriter&);
        int32_t code;
        const char* text;
    };
    // Success turns a target that is not an object into one, dropping the old 5 or [0]. Failure
    // leaves the target as it started, so {"a":1} survives both the unset field and the list that
    // breaks off midway. Writing asks only whether a field is set, hence -2 is written despite
    // PositiveCheck. The expected texts end in a newline because ToString() adds one.
    const Case cases[] = {
        {"unset field", "", [](JsonWriter& w) { return w << JsonWriter::ByName("k", sUnset); }, kResultInvalidArgument,
         "null\n"},
        {"unset field into an object", R"({"a":1})", [](JsonWriter& w) { return w << JsonWriter::ByName("k", sUnset); },
         kResultInvalidArgument, "{\"a\":1}\n"},
        {"set but empty text", "", [](JsonWriter& w) { return w << JsonWriter::ByName("k", sEmpty); }, kResultOk,
         "{\"k\":\"\"}\n"},
        {"real into a number", "5", [](JsonWriter& w) { return w << JsonWriter::ByName("k", sReal); }, kResultOk,
         "{\"k\":1.5}\n"},
        {"set integer, check not consulted", "", [](JsonWriter& w) { return w << JsonWriter::ByName("k", sCount); },
         kResultOk, "{\"k\":-2}\n"},
        {"empty list", "", [](JsonWriter& w) { return w << JsonWriter::ByName("k", sNoNumbers); }, kResultOk,
         "{\"k\":null}\n"},
        {"list", "[0]", [](JsonWriter& w) { return w << JsonWriter::ByName("k", sNumbers); }, kResultOk,
         "{\"k\":[1,2]}\n"},
        {"failing list", R"({"a":1})", [](JsonWriter& w) { return w << JsonWriter::ByName("k", sBadNumbers); },
         kResultInvalidArgument, "{\"a\":1}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JsonWriter writer;
        // Skipped for an empty start, leaving the writer in its default null state.
        if (*c.start != '\0') {
            // ASSERT, since the comparisons below mean nothing if the starting JSON was not
            // loaded.
            ASSERT_EQ(writer.SetFromText(c.start), kResultOk);
        }
        EXPECT_EQ(c.write(writer), c.code);
        EXPECT_EQ(writer.ToString(), c.text);
    }
}

TEST(ValidatedFieldsTest, AppendingMakesTheTargetAnArray)
{
    JsonWriter writer;
    writer.SetInt(4);
    JsonWriter element;
    element.SetString("e");
    // The 4 is dropped, not kept as the first element.
    EXPECT_EQ(writer.Append(element), kResultOk);
    // The appended value is the array before the call, so ["e"] becomes ["e",["e"]] and does not
    // contain itself.
    EXPECT_EQ(writer.Append(writer), kResultOk);  // itself, as it was
    EXPECT_EQ(writer.ToString(), "[\"e\",[\"e\"]]\n");
    writer.SetObject();
    EXPECT_EQ(writer.ToString(), "{}\n");
}

int64_t FixedUtcSeconds()
{
    return 1234;
}

TEST(ValidatedFieldsTest, TheUtcClockCanBeReplaced)
{
    zkwebtools::SetUtcClock(&FixedUtcSeconds);
    EXPECT_EQ(zkwebtools::GetUtcSeconds(), 1234);
    // Null brings back the real clock. This must run before the test ends, or later callers of
    // GetUtcSeconds() would keep getting 1234; the EXPECT above does not return early, so it runs
    // even when that check fails.
    zkwebtools::SetUtcClock(nullptr);
    EXPECT_GT(zkwebtools::GetUtcSeconds(), int64_t{1704067200});
}

}  // namespace
