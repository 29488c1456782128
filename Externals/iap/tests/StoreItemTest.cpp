/*
 * Reads billing methods, store items and lists of both from JSON and writes them back, comparing
 * codes, field states and log lines. Most tests run a table in which WithMember changes one member
 * of a well-formed text, and each row reads into its own object. The tables tell two failures
 * apart: a member that cannot be read logs the failing statement and resets the record, while a
 * value that reads but is refused returns its code silently and keeps what was read. The list
 * tests build on this, since a refused element is dropped and its neighbours stay.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "LogLines.h"
#include "RecordJson.h"
#include "iap/BillingMethod.h"
#include "iap/BillingMethodArray.h"
#include "iap/PlatformBillingMethod.h"
#include "iap/StoreItemLegacy.h"
#include "iap/StoreItemLegacyArray.h"
#include "zkwebtools/JsonReader.h"
#include "zkwebtools/JsonWriter.h"
#include "zkwebtools/Log.h"

namespace {

using iap::test::Compact;
using iap::test::FieldState;
using iap::test::LogLines;
using iap::test::ReadFromText;
using iap::test::WithMember;

// Both codes are the 32-bit patterns turned into negative numbers, so 0x80000002 compares as
// -2147483646. In the tables the first stands for a missing, mistyped or refused value, the second
// for a null member or for looking up a name in something that is no object.
constexpr int32_t kItemBadArgument = static_cast<int32_t>(0x80000002u);
constexpr int32_t kItemBadState = static_cast<int32_t>(0x80000003u);

const std::string kMethod =
    R"({"type":"ecomm","name":"card","currency":"USD","currency_symbol":"$","price":0.99,"display_price":"$0.99"})";
// Built from kMethod, so it has to stay below it: namespace-scope strings with run-time
// initialisers are set up in the order of their definitions within a source file, and a swap would
// read kMethod before it exists.
const std::string kItem = R"({"title":"Coins","id":"coins_10","description":"Ten coins","amount":10,"type":"coins",)"
                          R"("billing_methods":[)" +
                          kMethod + "]}";

// Log lines are compared whole, so the prefix, the hexadecimal spelling of the code and the
// closing line feed all count. The code is passed as text because the log shows 0x80000002 where
// the return value is a negative number.
std::string MethodLine(const char* code, const std::string& statement)
{
    return std::string("BillingMethod parse failed [") + code + "] on : " + statement + "\n";
}

std::string ItemLine(const char* code, const std::string& statement)
{
    return std::string("StoreItemLegacy parse failed [") + code + "] on : " + statement + "\n";
}

// Rebuilds the source text of the read that failed: "price" and "m_price" give reader >>
// zkwebtools::JsonReader::ByName("price", m_price). The line thus holds both the JSON key and the
// field name, and a row stops matching when either changes in the logged text.
std::string Statement(const char* key, const char* member)
{
    return std::string("reader >> zkwebtools::JsonReader::ByName(\"") + key + "\", " + member + ")";
}

TEST(StoreItemTest, BillingMethodsReadTheirPriceAsARealAboveZero)
{
    struct Case {
        const char* what;
        std::string json;
        int32_t code;
        std::string price;  // m_price ("-" unset)
        std::string type;   // m_type, which a failed read resets
        std::vector<std::string> lines;
    };
    // The price and type columns show how far a read came. An empty currency leaves the type set
    // and the price at "-", so it is refused before the price is stored. A replaced price of -1 is
    // refused later, when 0.99 is already there. Where a line is logged, both columns are "-"
    // because the record was reset. FieldState shows reals with two decimals, hence "0.50" for
    // 0.5.
    const Case cases[] = {
        {"complete", kMethod, 0, "0.99", "ecomm", {}},
        {"a price of a half", WithMember(kMethod, "price", "0.5"), 0, "0.50", "ecomm", {}},
        {"a whole price", WithMember(kMethod, "price", "2"), 0, "2.00", "ecomm", {}},
        {"a price of 0", WithMember(kMethod, "price", "0"), kItemBadArgument, "0.00", "ecomm", {}},
        {"an empty currency", WithMember(kMethod, "currency", R"("")"), kItemBadArgument, "-", "ecomm", {}},
        {"no display price",
         WithMember(kMethod, "display_price", ""),
         kItemBadArgument,
         "-",
         "-",
         {MethodLine("0x80000002", Statement("display_price", "m_display_price"))}},
        {"a price as text",
         WithMember(kMethod, "price", R"("0.99")"),
         kItemBadArgument,
         "-",
         "-",
         {MethodLine("0x80000002", Statement("price", "m_price"))}},
        {"a replaced price below 0",
         WithMember(kMethod, "replaced_price", "-1"),
         kItemBadArgument,
         "0.99",
         "ecomm",
         {}},
        {"a replaced price", WithMember(kMethod, "replaced_price", "1.99"), 0, "0.99", "ecomm", {}},
        {"an empty replaced display price",
         WithMember(kMethod, "replaced_display_price", R"("")"),
         kItemBadArgument,
         "0.99",
         "ecomm",
         {}},
        {"a null member of its own",
         WithMember(kMethod, "sku", "null"),
         kItemBadArgument,
         "-",
         "-",
         {MethodLine("0x80000002", "reader >> zkwebtools::ExcludeItems(excludeMembers, m_extendedFields)")}},
        {"no object", "[]", kItemBadState, "-", "-", {MethodLine("0x80000003", Statement("type", "m_type"))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Has to exist before the read, because it collects the lines written from then on. A new
        // one for each row keeps the lines of one case out of the next.
        LogLines log;
        iap::BillingMethod method;
        EXPECT_EQ(ReadFromText(method, c.json), c.code);
        EXPECT_EQ(FieldState(method.m_price), c.price);
        EXPECT_EQ(FieldState(method.m_type), c.type);
        EXPECT_EQ(log.lines, c.lines);
        // Together with the comparison above, equal counts mean that each collected line was
        // logged at the minor level.
        EXPECT_EQ(log.At(zkwebtools::kLogMinor).size(), c.lines.size());
    }
    iap::BillingMethod method;
    // An unset text field comes back as a null pointer, and further down a name set to "" does
    // too. Users of these getters have to test for null before they treat the result as a string.
    EXPECT_EQ(method.GetTypeText(), nullptr);
    ASSERT_EQ(ReadFromText(method, WithMember(kMethod, "sku", R"("A-1")")), 0);
    EXPECT_STREQ(method.GetTypeText(), "ecomm");
    EXPECT_STREQ(method.GetNameText(), "card");
    std::string text;
    EXPECT_EQ(method.ToJsonText(text), 0);
    // kMethod starts with its type, whereas the writer puts members in name order and ends with a
    // line feed. Compact brings the expected text into that form. The unknown member sku has to be
    // in it, as it is kept in the extended fields.
    EXPECT_EQ(text, Compact(WithMember(kMethod, "sku", R"("A-1")")));
    method.m_name.Set("");
    EXPECT_EQ(method.GetNameText(), nullptr);
    method.ToJsonText(text);
    EXPECT_EQ(text.find("\"name\""), std::string::npos) << text;  // set but empty: left out
}

TEST(StoreItemTest, PlatformBillingMethodsAddTheirContentIds)
{
    const std::string platform = WithMember(kMethod, "content_id", R"("c1")");
    struct Case {
        const char* what;
        std::string json;
        int32_t code;
        std::string contentId;
        std::string type;
        std::vector<std::string> lines;
    };
    // The base accepts kMethod as complete, but here it fails for want of a content id. An empty
    // replaced_content_id passes, unlike an empty replaced_display_price in the base record.
    const Case cases[] = {
        {"complete", platform, 0, "c1", "ecomm", {}},
        {"no content id",
         kMethod,
         kItemBadArgument,
         "-",
         "-",
         {MethodLine("0x80000002", Statement("content_id", "m_content_id"))}},
        {"a replaced content id", WithMember(platform, "replaced_content_id", R"("")"), 0, "c1", "ecomm", {}},
        // Even an unacceptable value of the base is logged and resets.
        {"a price of 0",
         WithMember(platform, "price", "0"),
         kItemBadArgument,
         "-",
         "-",
         {MethodLine("0x80000002", "BillingMethod::read(reader)")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogLines log;
        iap::PlatformBillingMethod method;
        // Filled beforehand so that the rows expecting "-" prove that a failed read clears an old
        // value instead of leaving it in place.
        method.m_content_id.Set("stale");
        EXPECT_EQ(ReadFromText(method, c.json), c.code);
        EXPECT_EQ(FieldState(method.m_content_id), c.contentId);
        EXPECT_EQ(FieldState(method.m_type), c.type);
        EXPECT_EQ(log.lines, c.lines);
    }
    iap::PlatformBillingMethod method;
    ASSERT_EQ(ReadFromText(method, platform), 0);
    std::string text;
    method.ToJsonText(text);
    EXPECT_EQ(text, Compact(platform));
}

TEST(StoreItemTest, BillingMethodListsKeepTheValidOnes)
{
    struct Case {
        const char* what;
        std::string json;
        int32_t code;
        size_t size;
        std::vector<std::string> lines;
    };
    // A price of 0 is refused without a log line, which is why the mixed row below expects an
    // empty log although one element is dropped.
    const std::string invalid = WithMember(kMethod, "price", "0");
    // A bad element costs only itself: three elements with one invalid give code 0 and size 2.
    // Null, alone or as elements, is an empty list and no error. Only a wrong container fails, and
    // of the two failing rows just the object logs a message, one without a line feed.
    const Case cases[] = {
        {"valid, invalid, valid",
         "[" + kMethod + "," + invalid + "," + WithMember(kMethod, "name", R"("wallet")") + "]",
         0,
         2,
         {}},
        {"null", "null", 0, 0, {}},
        {"null elements", "[null,null]", 0, 0, {}},
        {"an object", "{\"a\":" + kMethod + "}", kItemBadArgument, 0, {"BillingMethods expected a json array"}},
        {"not JSON", "[", kItemBadArgument, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogLines log;
        iap::BillingMethodArray methods;
        // The list starts with one element, so the expected sizes show that reading replaces the
        // content. The failing rows expect 0, which means that the old element is gone after an
        // error as well.
        methods.push_back(iap::BillingMethod());
        EXPECT_EQ(methods.ReadText(c.json), c.code);
        EXPECT_EQ(methods.size(), c.size);
        EXPECT_EQ(log.lines, c.lines);
    }
    iap::BillingMethodArray methods;
    ASSERT_EQ(methods.ReadText("[" + kMethod + "," + invalid + "," + WithMember(kMethod, "name", R"("wallet")") + "]"),
              0);
    EXPECT_STREQ(methods[0].GetNameText(), "card");
    // The second valid method has moved up to index 1, so the dropped one leaves no gap or default
    // element behind.
    EXPECT_STREQ(methods[1].GetNameText(), "wallet");
    // A fresh reader holds null: an empty list.
    EXPECT_EQ(methods.read(zkwebtools::JsonReader()), 0);
    EXPECT_TRUE(methods.empty());
}

TEST(StoreItemTest, StoreItemsCheckEachFieldAndNeedABillingMethod)
{
    const std::string invalidMethod = WithMember(kMethod, "price", "0");
    struct Case {
        const char* what;
        std::string json;
        int32_t code;
        std::string name;  // m_name, which a failed read resets
        std::vector<std::string> lines;
    };
    // The name column separates the failures: "Coins" stays when a value is refused, "-" marks a
    // reset. A list of only invalid methods ends like "[]", since dropping them leaves it empty.
    // Null as a member gives kItemBadState although a billing method list read on its own accepts
    // null. The object row expects two lines, the list's own message first and the item's
    // statement after it.
    const Case cases[] = {
        {"complete", kItem, 0, "Coins", {}},
        {"an empty tracking id", WithMember(kItem, "tracking_uid", R"("")"), 0, "Coins", {}},
        {"a bonus of 2", WithMember(kItem, "offline_items_bonus", "2"), 0, "Coins", {}},
        {"an amount of 0", WithMember(kItem, "amount", "0"), kItemBadArgument, "Coins", {}},
        {"an offline bonus of 0", WithMember(kItem, "offline_items_bonus", "0"), kItemBadArgument, "Coins", {}},
        {"a negative promotion", WithMember(kItem, "promo_amount", "-5"), kItemBadArgument, "Coins", {}},
        {"an empty preview", WithMember(kItem, "preview", R"("")"), kItemBadArgument, "Coins", {}},
        {"an empty description", WithMember(kItem, "description", R"("")"), kItemBadArgument, "Coins", {}},
        {"only invalid billing methods",
         WithMember(kItem, "billing_methods", "[" + invalidMethod + "]"),
         kItemBadArgument,
         "Coins",
         {}},
        {"no billing methods", WithMember(kItem, "billing_methods", "[]"), kItemBadArgument, "Coins", {}},
        {"billing methods as an object",
         WithMember(kItem, "billing_methods", "{}"),
         kItemBadArgument,
         "-",
         {"BillingMethods expected a json array",
          ItemLine("0x80000002", Statement("billing_methods", "m_billingMethodArray"))}},
        {"null billing methods",
         WithMember(kItem, "billing_methods", "null"),
         kItemBadState,
         "-",
         {ItemLine("0x80000003", Statement("billing_methods", "m_billingMethodArray"))}},
        {"missing billing methods",
         WithMember(kItem, "billing_methods", ""),
         kItemBadArgument,
         "-",
         {ItemLine("0x80000002", Statement("billing_methods", "m_billingMethodArray"))}},
        {"a numeric title",
         WithMember(kItem, "title", "5"),
         kItemBadArgument,
         "-",
         {ItemLine("0x80000002", Statement("title", "m_name"))}},
        {"an amount as text",
         WithMember(kItem, "amount", R"("10")"),
         kItemBadArgument,
         "-",
         {ItemLine("0x80000002", Statement("amount", "m_amount"))}},
        {"a null member of its own",
         WithMember(kItem, "tag", "null"),
         kItemBadArgument,
         "-",
         {ItemLine("0x80000002", "reader >> zkwebtools::ExcludeItems(excluded, m_extendedFields)")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogLines log;
        iap::StoreItemLegacy item;
        EXPECT_EQ(ReadFromText(item, c.json), c.code);
        EXPECT_EQ(FieldState(item.m_name), c.name);
        EXPECT_EQ(log.lines, c.lines);
    }
}

TEST(StoreItemTest, ProductListsKeepTheItemsThatReadInOrder)
{
    // The amount of 0 makes this item unacceptable, while its id differs from the others, so the
    // resulting ids show which one was dropped.
    const std::string second = WithMember(WithMember(kItem, "id", R"("coins_20")"), "amount", "0");
    const std::string third = WithMember(kItem, "id", R"("coins_50")");
    struct Case {
        const char* what;
        std::string json;
        int32_t code;
        std::vector<std::string> ids;
    };
    // In the object row b stands before a in the text, yet coins_10, stored under a, comes first:
    // elements are taken in name order. A text without items and a plain null share a code of
    // their own, while broken JSON gives kItemBadArgument.
    const Case cases[] = {
        {"the second invalid", "{\"items\":[" + kItem + "," + second + "," + third + "]}", 0, {"coins_10", "coins_50"}},
        {"items as an object", "{\"items\":{\"b\":" + third + ",\"a\":" + kItem + "}}", 0, {"coins_10", "coins_50"}},
        {"null items", R"({"items":[null]})", 0, {}},
        {"no items", R"({"products":[]})", static_cast<int32_t>(0x80000000u), {"kept"}},
        {"null", "null", static_cast<int32_t>(0x80000000u), {"kept"}},
        {"not JSON", "{\"items\":[", kItemBadArgument, {"kept"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        iap::StoreItemLegacyArray products;
        iap::StoreItemLegacy kept;
        // Marks the content from before the read. Successful rows replace it, even with an empty
        // list, and failing rows keep it. This differs from the billing method list, which is
        // empty after a failure.
        kept.m_uid.Set("kept");
        products.push_back(kept);
        EXPECT_EQ(products.ReadText(c.json), c.code);
        std::vector<std::string> ids;
        for (const iap::StoreItemLegacy& item : products) {
            ids.push_back(item.m_uid.Get());
        }
        EXPECT_EQ(ids, c.ids);
    }
}

TEST(StoreItemTest, ProductListsAreWrittenBackWithTheirOwnAndExtendedMembers)
{
    // The members are added one by one so that text, positive and negative whole numbers and a
    // nested object with an array all have to survive the round trip.
    std::string item = WithMember(kItem, "tracking_uid", R"("t-1")");
    item = WithMember(item, "base_amount", "8");
    item = WithMember(item, "virtual_cash_type", R"("gems")");
    item = WithMember(item, "tag", R"({"new":true,"rank":[1,2]})");
    item = WithMember(item, "weight", "-3");
    item = WithMember(
        item, "billing_methods",
        "[" + WithMember(kMethod, "sku", R"("A-1")") + "," + WithMember(kMethod, "replaced_price", "1.5") + "]");
    // Compact is applied to the whole document before reading, so the writer's output can be
    // compared with it directly, line feed included.
    const std::string json = Compact("{\"items\":[" + item + "," + WithMember(kItem, "id", R"("coins_50")") + "]}");
    iap::StoreItemLegacyArray products;
    ASSERT_EQ(products.ReadText(json), 0);
    ASSERT_EQ(products.size(), 2u);
    EXPECT_EQ(products[0].m_billingMethodArray.size(), 2u);
    zkwebtools::JsonWriter writer;
    EXPECT_EQ(products.write(writer), 0);
    EXPECT_EQ(writer.ToString(), json);

    // An item without billing methods writes null for them.
    iap::StoreItemLegacy bare;
    // Only the id is set, and the expected text shows that unset fields are left out altogether,
    // billing methods excepted.
    bare.m_uid.Set("x");
    zkwebtools::JsonWriter bareWriter;
    bare.write(bareWriter);
    EXPECT_EQ(bareWriter.ToString(), "{\"billing_methods\":null,\"id\":\"x\"}\n");
    // Copies carry the billing methods and the kept members.
    const iap::StoreItemLegacy copy = products[0];
    zkwebtools::JsonWriter copyWriter;
    copy.write(copyWriter);
    zkwebtools::JsonWriter originalWriter;
    products[0].write(originalWriter);
    EXPECT_EQ(copyWriter.ToString(), originalWriter.ToString());
}

}  // namespace
