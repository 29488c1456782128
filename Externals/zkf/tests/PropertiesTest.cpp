/*
 * Checks the property store and the typed value record it keeps. Constructing a store makes it the
 * current instance until it is destroyed, so every test builds its own local one and shares
 * nothing with the next. Values go in through overloaded setters and come back either as a lookup,
 * which pairs a status with a copy of the record, or through typed getters with a default. The
 * constructor also adds hw. entries, so a new store is not empty.
 */
#include "zkf/app/Properties.h"
#include "zkf/app/Property.h"
#include "zktest/AssertRecorder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

TEST(Properties, ConstructorRegistersAndRecordsHardware)
{
    zkf::Properties store;
    EXPECT_EQ(zkf::Properties::GetInstance(), &store);
    EXPECT_GE(store.GetInt32("hw.ncpu", 0), 1);
    EXPECT_GT(store.GetInt32("hw.pageSize", 0), 0);
    // The hardware entries are ordinary properties that carry no flags.
    EXPECT_EQ(store.GetProperty("hw.ncpu").property.mFlags, 0);
}

TEST(Properties, SecondStoreIsReportedAndFirstKeepsServing)
{
    // Declared outside the recorder's scope, because the messages are checked after the recorder
    // and both stores are gone.
    std::vector<std::string> messages;
    {
        // Has to outlive both stores, so that it also catches whatever their destructors report.
        // The single message expected below therefore covers the whole life of both.
        zktest::AssertRecorder asserts;
        {
            zkf::Properties first;
            {
                zkf::Properties second;
                EXPECT_EQ(zkf::Properties::GetInstance(), &first);
            }
            // Destroying the second store must not clear the instance pointer, which belongs to
            // the first.
            EXPECT_EQ(zkf::Properties::GetInstance(), &first);
        }
        messages = asserts.messages;
    }
    // The registered store does clear the pointer when it is destroyed, which lets a later test
    // register its own.
    EXPECT_EQ(zkf::Properties::GetInstance(), nullptr);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("sThis == 0"), std::string::npos);
}

// A sequence of setters on "a" and what it leaves behind.
struct SetCase {
    const char* what;
    // Runs on a new store, so the first setter in it creates "a" and fixes the flags.
    std::function<void(zkf::Properties&)> steps;
    zkf::PropertyType type;
    // Flags expected at the end. They come from the call that created the name, whatever later
    // calls pass.
    int32_t flags;
    const char* text;  // ToText without type
};

TEST(Properties, SettersKeepFirstFlagsAndReplaceTheValue)
{
    const SetCase cases[] = {
        {"int32 over int32 keeps the first flags",
         [](zkf::Properties& p) {
             p.SetProperty("a", 5, 9);
             p.SetProperty("a", 7, 0);
         },
         zkf::PROPERTY_TYPE_INT32, 9, "7"},
        {"int64 over string changes the type",
         [](zkf::Properties& p) {
             p.SetProperty("a", "text", 5);
             // The braced int64_t makes the shift 64 bits wide and selects the 64-bit overload. 1
             // << 40 is 1099511627776, too large for an int32 property. The type changes, yet the
             // flags stay 5 and not 14.
             p.SetProperty("a", int64_t{1} << 40, 14);
         },
         zkf::PROPERTY_TYPE_INT64, 5, "1099511627776"},
        {"string over bool",
         [](zkf::Properties& p) {
             p.SetProperty("a", true, 15);
             p.SetProperty("a", std::string("x;y;"), 1);
         },
         zkf::PROPERTY_TYPE_STRING, 15, "x;y;"},
        {"null text sets nothing",
         [](zkf::Properties& p) {
             p.SetProperty("a", -3, 1);
             // The cast selects the text overload. A null text leaves value, type and flags alone,
             // so -3 with flags 1 survives.
             p.SetProperty("a", static_cast<const char*>(nullptr), 0);
         },
         zkf::PROPERTY_TYPE_INT32, 1, "-3"},
        {"general setter takes the flags argument, not the record's",
         [](zkf::Properties& p) {
             zkf::Property property = zkf::Property::FromFloat(2.5f);
             // A value that must not reach the store: the name is new, so the argument 9 becomes
             // its flags.
             property.mFlags = 99;
             p.SetProperty("a", property, 9);
         },
         zkf::PROPERTY_TYPE_FLOAT, 9, "2.5"},
    };
    for (const SetCase& c : cases) {
        SCOPED_TRACE(c.what);
        zkf::Properties store;
        c.steps(store);
        // Without a wanted type the lookup accepts whatever is stored, so the status is found in
        // every case.
        zkf::PropertyLookup lookup = store.GetProperty("a");
        EXPECT_EQ(lookup.status, zkf::PROPERTY_FOUND);
        EXPECT_EQ(lookup.property.mType, c.type);
        EXPECT_EQ(lookup.property.mFlags, c.flags);
        EXPECT_EQ(lookup.property.ToText(), c.text);
    }
}

TEST(Properties, NullTextCreatesNoName)
{
    zkf::Properties store;
    // The case above covers an existing name; here the name is new, and a null text must not leave
    // an empty entry behind.
    store.SetProperty("n", static_cast<const char*>(nullptr), 3);
    EXPECT_EQ(store.GetProperty("n").status, zkf::PROPERTY_NOT_FOUND);
}

TEST(Properties, LookupStatusFollowsTheWantedType)
{
    zkf::Properties store;
    store.SetProperty("i", 42, 9);
    store.SetProperty("s", "text", 5);

    struct Case {
        const char* name;
        zkf::PropertyType wanted;
        zkf::PropertyStatus status;
        // Type of the returned copy. On a mismatch this is the stored type, not the wanted one;
        // for a missing name it is the invalid type.
        zkf::PropertyType type;
    };
    const Case cases[] = {
        {"i", zkf::PROPERTY_TYPE_INT32, zkf::PROPERTY_FOUND, zkf::PROPERTY_TYPE_INT32},
        {"i", zkf::PROPERTY_TYPE_ANY, zkf::PROPERTY_FOUND, zkf::PROPERTY_TYPE_INT32},
        {"i", zkf::PROPERTY_TYPE_INT64, zkf::PROPERTY_OTHER_TYPE, zkf::PROPERTY_TYPE_INT32},
        {"s", zkf::PROPERTY_TYPE_STRING, zkf::PROPERTY_FOUND, zkf::PROPERTY_TYPE_STRING},
        {"s", zkf::PROPERTY_TYPE_BOOL, zkf::PROPERTY_OTHER_TYPE, zkf::PROPERTY_TYPE_STRING},
        {"missing", zkf::PROPERTY_TYPE_ANY, zkf::PROPERTY_NOT_FOUND, zkf::PROPERTY_TYPE_INVALID},
        {"missing", zkf::PROPERTY_TYPE_INT32, zkf::PROPERTY_NOT_FOUND, zkf::PROPERTY_TYPE_INVALID},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " wanted " + std::to_string(c.wanted));
        zkf::PropertyLookup lookup = store.GetProperty(c.name, c.wanted);
        EXPECT_EQ(lookup.status, c.status);
        EXPECT_EQ(lookup.property.mType, c.type);
    }
    // A lookup of another type still copies the stored property.
    zkf::PropertyLookup other = store.GetProperty("s", zkf::PROPERTY_TYPE_INT32);
    EXPECT_EQ(other.property.mText, "text");
    EXPECT_EQ(other.property.mFlags, 5);
}

TEST(Properties, TypedGettersFallBackToTheDefault)
{
    zkf::Properties store;
    store.SetProperty("i32", 7);
    // Outside the int32 range, so a store that narrowed the value would fail the check below.
    store.SetProperty("i64", int64_t{-9000000000});
    store.SetProperty("s", "value");

    EXPECT_EQ(store.GetInt32("i32", -1), 7);
    EXPECT_EQ(store.GetInt64("i64", -1), -9000000000);
    EXPECT_EQ(store.GetString("s", "def"), "value");

    EXPECT_EQ(store.GetInt32("s", -1), -1);    // a string property
    EXPECT_EQ(store.GetInt64("i32", -1), -1);  // no widening between types
    EXPECT_EQ(store.GetString("i32", "def"), "def");
    EXPECT_EQ(store.GetInt32("missing", 12), 12);
    EXPECT_EQ(store.GetString("device.wifiMacAddress", "00:00:00:00:00:00"), "00:00:00:00:00:00");
}

TEST(Properties, MapIsInByteOrder)
{
    // The names go in out of order on purpose, so insertion order cannot pass for sorted order.
    zkf::Properties store;
    store.SetProperty("b", 1);
    store.SetProperty("\xC3\xA9", 2);  // above every ASCII byte
    store.SetProperty("B", 3);
    store.SetProperty("a.b", 4);
    store.SetProperty("a", 5);

    std::vector<std::string> names;
    for (const auto& entry : store.GetMap()) {
        // Skips the constructor's own hw. entries, which would otherwise appear in the list.
        // Position 0 makes rfind a prefix test.
        if (entry.first.rfind("hw.", 0) != 0)
            names.push_back(entry.first);
    }
    // Capitals come before small letters, and a name comes before its own extensions, as "a"
    // before "a.b". Bytes compare as unsigned: taken as signed, \xC3 would be negative and come
    // first.
    EXPECT_EQ(names, (std::vector<std::string>{"B", "a", "a.b", "b", "\xC3\xA9"}));
}

struct ToTextCase {
    zkf::Property property;
    const char* plain;
    const char* typed;
};

TEST(Property, ToTextOfEveryType)
{
    // Neither this type nor the corrupt one below has a value to print. ToText must give an empty
    // text for them and leave out the type prefix as well.
    zkf::Property any;
    any.mType = zkf::PROPERTY_TYPE_ANY;
    zkf::Property corrupt;
    corrupt.mType = static_cast<zkf::PropertyType>(77);

    // The smallest int32 is written as a subtraction because 2147483648 does not fit an int.
    // Floats use the short general form, so 0.1f prints as 0.1 without its rounding error and
    // 1.0e7f switches to an exponent.
    const ToTextCase cases[] = {
        {zkf::Property::FromInt32(-2147483647 - 1), "-2147483648", "(int32) -2147483648"},
        {zkf::Property::FromInt64(int64_t{1} << 62), "4611686018427387904", "(int64) 4611686018427387904"},
        {zkf::Property::FromFloat(0.1f), "0.1", "(float) 0.1"},
        {zkf::Property::FromFloat(1.0e7f), "1e+07", "(float) 1e+07"},
        {zkf::Property::FromBool(true), "1", "(bool) 1"},
        {zkf::Property::FromBool(false), "0", "(bool) 0"},
        {zkf::Property::FromString("a;b"), "a;b", "(string) a;b"},
        {zkf::Property::FromString(""), "", "(string) "},
        {any, "", ""},
        {zkf::Property(), "", ""},  // invalid, the empty result of a lookup
        {corrupt, "", ""},
    };
    for (const ToTextCase& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(c.property.ToText(false), c.plain);
        EXPECT_EQ(c.property.ToText(true), c.typed);
    }
}

TEST(Property, AccessorsGiveZeroForOtherTypes)
{
    // Text that looks like a number, to show that the accessors do not parse: AsInt32 gives 0, not
    // 5.
    zkf::Property text = zkf::Property::FromString("5");
    EXPECT_EQ(text.AsInt32(), 0);
    EXPECT_FALSE(text.AsBool());
    EXPECT_EQ(text.AsString(), "5");
    EXPECT_EQ(zkf::Property::FromInt32(5).AsString(), "");
    // Even int32 to int64 is not converted. A 0 can thus mean either a stored zero or another
    // type, and only mType tells them apart.
    EXPECT_EQ(zkf::Property::FromInt32(5).AsInt64(), 0);
    EXPECT_FLOAT_EQ(zkf::Property::FromFloat(1.5f).AsFloat(), 1.5f);
}

}  // namespace
